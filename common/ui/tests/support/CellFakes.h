// Small stand-ins for what a cell list shows: data objects that keep a text
// (or an integer), cells and document properties over them, their
// enumerators, a data-type registry and a property page for data objects
// that bring their own page. Registered in-process by RegisterCellFakes.
#pragma once

#include "common/testing/DataFakes.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>

#include <string>
#include <vector>

namespace common::test {

inline constexpr CLSID CLSID_FakeDataPage = kv::MakeGuid("6A1D2E30-4B5C-4D6E-8F70-8192A3B4C5D6");

// Type IDs the fake registry names; any other is unknown.
enum FakeType : int { kNoType = 0, kIntegerType = 1, kRealType = 2, kTextType = 3, kUnnamedType = 99 };

// A value kept as text. An integer value refuses texts that are no number.
class CFakeData : public common::testing::DataStub<CFakeData, IData, ISpecifyPropertyPages> {
public:
    int type = kTextType;
    std::u16string text;
    bool hasPages = false;  // answers ISpecifyPropertyPages
    bool namesNoPage = false;  // ... whose GetPages names nothing

    HRESULT QueryInterfaceExtra(REFIID, void**) noexcept { return E_NOINTERFACE; }
    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (riid == ISpecifyPropertyPages::iid && !hasPages) {
            if (ppv)
                *ppv = nullptr;
            return E_NOINTERFACE;
        }
        return ComImpl::QueryInterface(riid, ppv);
    }

    HRESULT get_String(BSTR* p) noexcept override;
    HRESULT put_String(BSTR value) noexcept override;
    HRESULT get_type(int* p) noexcept override { return p ? (*p = type, S_OK) : E_POINTER; }

    HRESULT SetSite(IDataSite*, ULONG) noexcept override { return S_OK; }
    HRESULT GetClassID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }

    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CFakeData() override = default;
};

struct FakeEntry {
    std::u16string name;
    kv::ComPtr<CFakeData> data;  // null: the entry has no data object
    int propertyType = PROPERTY_DATA_CELL;
};

// Entries handed out as cells of a line (IEnumCell over ICell) or as
// properties of a document (IEnumProperty over IProperty).
template <class Enum, class Item>
class CFakeEnum : public kv::ComImpl<CFakeEnum<Enum, Item>, Enum> {
public:
    std::vector<FakeEntry> entries;
    HRESULT Next(ULONG celt, Item** rgelt, ULONG* fetched) noexcept override
    {
        if (fetched)
            *fetched = 0;
        if (m_at >= entries.size())
            return S_FALSE;
        *rgelt = NewItem(entries[m_at++]);
        if (fetched)
            *fetched = 1;
        return S_OK;
    }
    HRESULT Skip(ULONG celt) noexcept override { return m_at += celt, S_OK; }
    HRESULT Reset() noexcept override { return m_at = 0, S_OK; }
    HRESULT Clone(Enum**) noexcept override { return E_NOTIMPL; }
    HRESULT GetAt(int index, Item** out) noexcept override
    {
        *out = nullptr;
        if (index < 0 || size_t(index) >= entries.size())
            return E_INVALIDARG;
        *out = NewItem(entries[size_t(index)]);
        return S_OK;
    }

protected:
    ~CFakeEnum() override = default;

private:
    static Item* NewItem(const FakeEntry& entry);
    size_t m_at = 0;
};

using CFakeCells = CFakeEnum<IEnumCell, ICell>;
using CFakeProperties = CFakeEnum<IEnumProperty, IProperty>;
template <>
ICell* CFakeCells::NewItem(const FakeEntry& entry);
template <>
IProperty* CFakeProperties::NewItem(const FakeEntry& entry);

kv::ComPtr<CFakeData> FakeData(int type, std::u16string text, bool hasPages = false);

// Registers the fake data-type registry and the fake page (once).
void RegisterCellFakes();

}  // namespace common::test
