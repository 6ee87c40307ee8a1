// In-memory lines, data and a form that are just enough of the line contract
// for the filter processor: cells found by ID and name, sub-lines of a type at
// one or every depth, integer, text and date data, form properties, and the
// master and site through which the engine finds its form.
#pragma once

#include "common/testing/DataFakes.h"
#include "common/testing/LineStub.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <map>
#include <string>
#include <vector>

namespace filtertest {

// A value cell's data: an integer or a text, read back in either form.
class CFakeValue : public common::testing::DataStub<CFakeValue> {
public:
    static kv::ComPtr<CFakeValue> Int(int v);
    static kv::ComPtr<CFakeValue> Text(std::u16string v);

    HRESULT get_Int(int* v) noexcept override;
    HRESULT put_Int(int v) noexcept override;
    HRESULT get_String(BSTR* v) noexcept override;
    HRESULT put_String(BSTR v) noexcept override;

    bool m_bText = false;
    int m_nValue = 0;
    std::u16string m_Text;
    int m_nWrites = 0;

protected:
    ~CFakeValue() override = default;
};

// A date cell's data; an unset one answers GetValue with E_FAIL.
class CFakeDate : public common::testing::DataStub<CFakeDate, IDateTimeData> {
public:
    static kv::ComPtr<CFakeDate> Make(const SYSTEMTIME* value);

    HRESULT SetSite(IDataSite*, ULONG) noexcept override { return S_OK; }
    HRESULT GetClassID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT GetValue(SYSTEMTIME* v) noexcept override;
    HRESULT SetValue(SYSTEMTIME v) noexcept override;
    HRESULT IsSet() noexcept override { return m_bSet ? 1 : 0; }
    HRESULT Reset() noexcept override { return m_bSet = false, S_OK; }

    bool m_bSet = false;
    SYSTEMTIME m_Value{};

protected:
    ~CFakeDate() override = default;
};

class CFakeLine : public common::testing::LineStub<CFakeLine> {
public:
    static kv::ComPtr<CFakeLine> Make(const GUID& type);

    // Adds (or replaces) a cell; answers this line for chaining.
    CFakeLine* Cell(int id, const char16_t* name, _IData* data);
    CFakeLine* IntCell(int id, const char16_t* name, int value);
    CFakeLine* TextCell(int id, const char16_t* name, std::u16string value);
    CFakeLine* DateCell(int id, const char16_t* name, const SYSTEMTIME* value);
    CFakeLine* Add(CFakeLine* sub);
    // The integer of a cell, -1 when the line lacks it.
    int IntOf(const char16_t* name) const;
    int WritesOf(const char16_t* name) const;

    HRESULT GetID(GUID* id) noexcept override;
    HRESULT SetID(GUID id) noexcept override { return m_guidID = id, S_OK; }
    HRESULT GetType(GUID* type) noexcept override;
    HRESULT GetCellByID(int id, ICell** cell) noexcept override;
    HRESULT GetCellByName(BSTR name, ICell** cell) noexcept override;
    HRESULT GetSubLines(GUID type, tagCAUNK* lines, int onlyFirstLevel) noexcept override;

protected:
    ~CFakeLine() override = default;

private:
    struct SCell {
        int id;
        std::u16string name;
        kv::ComPtr<_IData> data;
    };
    const SCell* Find(int id) const;
    const SCell* Find(std::u16string_view name) const;
    void Collect(const GUID& type, bool onlyFirstLevel, std::vector<IUnknown*>& out);

    GUID m_guidType{};
    GUID m_guidID{};
    std::vector<SCell> m_Cells;
    std::vector<kv::ComPtr<CFakeLine>> m_SubLines;
};

// A form that is its own (single) master and the recalc module's site, so
// that the engine finds it the way it finds the host's form.
class CFakeForm : public kv::ComImpl<CFakeForm, IForm, IMaster, IRecalcModuleSite> {
public:
    static kv::ComPtr<CFakeForm> Make();

    // Adds (or replaces) an integer property; answers its data.
    CFakeValue* IntProperty(const char16_t* name, int value);
    void RemoveProperty(const char16_t* name);
    // The value of an integer property, -1 when the form lacks it.
    int IntOf(const char16_t* name) const;

    // IForm and IMaster share these.
    HRESULT GetID(GUID* id) noexcept override;
    HRESULT SetID(GUID) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetName(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown** host) noexcept override;
    HRESULT ExecuteScript(LPCOLESTR, IOuterObjects*) noexcept override { return S_OK; }
    HRESULT Recalc(IUnknown*) noexcept override { return S_OK; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept override;
    // IForm
    HRESULT GetTypeInfo(IFormTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IFormTypeInfo*, int) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IUnknown*, ULONG) noexcept override { return S_OK; }
    HRESULT GetMasterIndex(GUID, int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMaster(GUID, IMaster**) noexcept override { return E_NOTIMPL; }
    HRESULT InsertMaster(INSERT_MASTER_STRUCT*) noexcept override { return E_NOTIMPL; }
    HRESULT RemoveMaster(GUID, IMaster**) noexcept override { return E_NOTIMPL; }
    HRESULT MoveMaster(GUID, GUID, int) noexcept override { return E_NOTIMPL; }
    // IMaster
    HRESULT GetTypeInfo(IMasterTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IMasterTypeInfo*, int) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IMasterSite*, ULONG) noexcept override { return S_OK; }
    // IRecalcModuleSite
    HRESULT GetMaster(DWORD cookie, IUnknown** master) noexcept override;

protected:
    ~CFakeForm() override = default;

private:
    std::map<std::u16string, kv::ComPtr<CFakeValue>> m_Properties;
};

}  // namespace filtertest
