// Small stand-ins for what lines meet in a plan: an integer data type, line
// type information, an owner that records what it hears, a data cache and
// an undo driver. Registered in-process so lines can create them by CLSID.
#pragma once

#include <kvcom/dispatch.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "HostTypes.h"
#include "common/DataCachePools.h"
#include "common/testing/DataFakes.h"
#include "idl/Data.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/Undo.h"

#include "common/testing/MemoryStreams.h"

#include <map>
#include <string>
#include <vector>

namespace ostrel::test {

// Memory streams are the shared ones (CreateStreamOnHGlobal).
using common::testing::Contents;
using common::testing::LendingStreamOf;
using common::testing::Position;
using common::testing::Rewind;
using common::testing::StreamOf;

inline constexpr CLSID CLSID_TestIntData = kv::MakeGuid("5E0D3C4A-1F2B-4C5D-8E9F-0A1B2C3D4E01");
inline constexpr GUID kJobType = kv::MakeGuid("5E0D3C4A-1F2B-4C5D-8E9F-0A1B2C3D4E11");
inline constexpr GUID kResourceType = kv::MakeGuid("5E0D3C4A-1F2B-4C5D-8E9F-0A1B2C3D4E12");

// Registers the test data type and the line class in this process (once).
void RegisterTestClasses();

// An integer value; reports to its site only when the value changes.
class CTestData : public kv::ComImpl<CTestData, _IData, IData, IPersistUndo> {
public:
    static std::span<const kv::DispMember> DispTable();
    int Value() const noexcept { return m_Value; }

    HRESULT get_Value(VARIANT* p) noexcept override;
    HRESULT put_Value(VARIANT v) noexcept override;
    HRESULT get_Int(int* p) noexcept override;
    HRESULT put_Int(int v) noexcept override;
    HRESULT get_Double(double* p) noexcept override;
    HRESULT put_Double(double v) noexcept override { return put_Int(int(v)); }
    HRESULT get_String(BSTR* p) noexcept override;
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int* p) noexcept override;
    HRESULT IsEqual(_IData* other, VARIANT_BOOL* result) noexcept override;
    HRESULT CopyTo(_IData* target) noexcept override;
    HRESULT Clone(_IData** clone) noexcept override;
    HRESULT ForceRecalc() noexcept override;

    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override;
    HRESULT GetClassID(GUID* clsid) noexcept override;
    HRESULT Load(IStream* s) noexcept override;
    HRESULT Save(IStream* s) noexcept override;

    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;

protected:
    ~CTestData() override = default;

private:
    int m_Value = 0;
    kv::ComPtr<IDataSite> m_Site;
    ULONG m_Cookie = 0;
    int m_UndoID = 0;
};

struct CellDef {
    int id;
    std::u16string name;
    int initValue;
    int flags;
    bool hasInitValue = true;
};

struct TypeDef {
    GUID typeID;
    std::u16string name;
    int flags = 0;
    std::vector<CellDef> cells;
    std::vector<std::pair<std::u16string, std::u16string>> scripts;
    std::vector<std::u16string> pages;
    std::vector<std::u16string> modules;  // ProgIDs
};

// Line type information built from a definition.
kv::ComPtr<ILineTypeInfo> MakeTypeInfo(const TypeDef& def);

// The owner of a tree's top line (a master's part): records every report
// as a line of text and answers type lookups from its catalogue.
class COwner : public kv::ComImpl<COwner, ILineSite> {
public:
    std::vector<std::string> events;
    std::map<std::u16string, kv::ComPtr<ILineTypeInfo>> types;
    // Names the GUIDs in event texts; others print as "?".
    std::map<GUID, std::string> names;

    std::string Name(const GUID& g) const;

    HRESULT OnCellDataChanged(ULONG cookie, GUID line, int cell) noexcept override;
    HRESULT OnSubLineAdded(ULONG cookie, GUID line, int flags) noexcept override;
    HRESULT OnSubLineRemoved(ULONG cookie, IUnknown* line, GUID host) noexcept override;
    HRESULT OnSubLineMoved(ULONG cookie, GUID line, GUID oldPos, GUID newPos) noexcept override;
    HRESULT OnLineLevelChanged(ULONG cookie, GUID line, GUID oldHost, GUID newHost) noexcept override;
    HRESULT GetLineTypeInfo(ULONG cookie, GUID type, ILineTypeInfo** info) noexcept override;
    HRESULT GetLineTypeInfoByName(ULONG cookie, BSTR name, ILineTypeInfo** info) noexcept override;
    HRESULT GetLevel(ULONG cookie, int* level) noexcept override;
    HRESULT GetHost(ULONG cookie, IUnknown** host) noexcept override;
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_NOTIMPL; }
    HRESULT GetFormProperty(BSTR, _IData**) noexcept override { return E_NOTIMPL; }

protected:
    ~COwner() override = default;
};

// A data cache that lends its texts as the host's does, with no identity:
// a loading line checks the names and classes its cells had at every line.
class CDataCache : public kv::ComImpl<CDataCache, IDataCache, common::IDataCacheTexts> {
public:
    std::vector<GUID> guids;
    std::vector<std::u16string> texts;

    HRESULT GetGUID(int index, GUID* g) noexcept override;
    HRESULT SetGUID(GUID g, int* index) noexcept override;
    HRESULT GetBSTR(int index, BSTR* s) noexcept override;
    HRESULT SetBSTR(BSTR s, int* index) noexcept override;
    HRESULT GetLOGFONT(int, unsigned char*) noexcept override { return E_NOTIMPL; }
    HRESULT SetLOGFONT(unsigned char*, int*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT TextAt(int index, const char16_t** text, ULONG* length) noexcept override;
    HRESULT Identity(GUID* identity) noexcept override { return *identity = GUID{}, S_OK; }

protected:
    ~CDataCache() override = default;
};

template <class T, class... A>
kv::ComPtr<T> Make(A&&... args)
{
    return common::testing::NewFake<T>(std::forward<A>(args)...);
}

}  // namespace ostrel::test
