// One fixture of types for the designer's tests: the document's types (a
// form allowing the master types M1 and M2, master types M1, M2 and M3, two
// line types with cells, categories) in the host's type manager, and the
// table view types over them (master view types for M1, M2, M3 and one
// bound to nothing; a line view type of M1 with cells); the designer's
// resources registered for this program, the drawing layer installed, and
// a top-level window to own what the tests open.
#pragma once

#include <gtest/gtest.h>

#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>
#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace tavrin::designer::test {

inline constexpr GUID kForm = kv::MakeGuid("6A000000-0000-4000-8000-0000000000F1");
inline constexpr GUID kEmptyForm = kv::MakeGuid("6A000000-0000-4000-8000-0000000000F0");
inline constexpr GUID kM1 = kv::MakeGuid("6A000000-0000-4000-8000-0000000000A1");
inline constexpr GUID kM2 = kv::MakeGuid("6A000000-0000-4000-8000-0000000000A2");
inline constexpr GUID kM3 = kv::MakeGuid("6A000000-0000-4000-8000-0000000000A3");
inline constexpr GUID kL1 = kv::MakeGuid("6A000000-0000-4000-8000-0000000000B1");
inline constexpr GUID kL2 = kv::MakeGuid("6A000000-0000-4000-8000-0000000000B2");
inline constexpr GUID kLinesProperty = kv::MakeGuid("6A000000-0000-4000-8000-0000000000E1");
inline constexpr GUID kMainCategory = kv::MakeGuid("6A000000-0000-4000-8000-0000000000C1");
inline constexpr GUID kOtherCategory = kv::MakeGuid("6A000000-0000-4000-8000-0000000000C2");

// An object of interface I held on the stack of a test: it answers for
// IUnknown and I and counts its references (the test checks them).
template <class I>
class StackObject : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IUnknown || iid == m_iid ? static_cast<I*>(this) : nullptr;
        if (!*out)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++refs; }
    ULONG Release() noexcept override { return --refs; }

    ULONG refs = 1;

protected:
    explicit StackObject(const IID& iid) : m_iid(iid) {}

private:
    IID m_iid;
};

// A designer site that records its calls (its interface has no ID of its
// own: it answers only for IUnknown).
class RecordingSite : public StackObject<ITMPropertyPageSite> {
public:
    RecordingSite() : StackObject(IID_IUnknown) {}
    HRESULT ElementChanged(int cookie) noexcept override
    {
        changed.push_back(cookie);
        return S_OK;
    }
    HRESULT ShowElement(int cookie, GUID id) noexcept override
    {
        shown.emplace_back(cookie, id);
        return S_OK;
    }

    std::vector<int> changed;
    std::vector<std::pair<int, GUID>> shown;
};

// Deletes the cells a new line view type starts with.
void ClearCells(ILineTblViewTypeInfo* line);

class DesignerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::u16string NameOf(IUnknown* type);
    // The view types: index 0 M1 ("Вид сметы"), 1 M2 ("Вид акта"), 2 M3
    // ("Вид прочего"), 3 bound to nothing ("Вид пустой").
    kv::ComPtr<IMasterTblViewTypeInfo> MasterView(size_t index);
    // Line view type of M1's view bound to L1 with three cells.
    kv::ComPtr<ILineTblViewTypeInfo> LineView();
    kv::ComPtr<ICellTblViewTypeInfo> Cell(int id);

    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ITableFormViewTypeManager> views;
    GUID formViewID{};
    std::vector<GUID> masterViewIDs;
    GUID lineViewID{};
    std::vector<int> cellIDs;
    HWND owner = nullptr;

private:
    long m_live = 0;
};

}  // namespace tavrin::designer::test
