// A small in-memory plan for the calendar view's tests: job lines with date
// and text cells under a data set, masters with named properties, and a data
// form with properties found by ID and by name.
#pragma once

#include "common/testing/DataFakes.h"
#include "common/testing/FormStub.h"
#include "common/testing/LineStub.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <optional>
#include <string>
#include <vector>

namespace caltest {

SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0);

// A cell's data: an integer, a text, or a date (an unset one reads as E_FAIL).
class CFixtureData : public common::testing::DataStub<CFixtureData, IDateTimeData> {
public:
    static kv::ComPtr<CFixtureData> Int(int v);
    static kv::ComPtr<CFixtureData> Text(std::u16string v);
    static kv::ComPtr<CFixtureData> DateValue(const SYSTEMTIME& v);

    HRESULT get_Int(int* v) noexcept override;
    HRESULT get_String(BSTR* v) noexcept override;
    HRESULT SetSite(IDataSite*, ULONG) noexcept override { return S_OK; }
    HRESULT GetClassID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT GetValue(SYSTEMTIME* v) noexcept override;
    HRESULT SetValue(SYSTEMTIME) noexcept override { return E_NOTIMPL; }
    HRESULT IsSet() noexcept override { return m_date ? 1 : 0; }
    HRESULT Reset() noexcept override { return E_NOTIMPL; }

    std::optional<int> m_int;
    std::optional<std::u16string> m_text;
    std::optional<SYSTEMTIME> m_date;

protected:
    ~CFixtureData() override = default;
};

class CFixtureLine : public common::testing::LineStub<CFixtureLine> {
public:
    static kv::ComPtr<CFixtureLine> Make(const GUID& type);
    // A job line with its number, name and (when given) dates.
    static kv::ComPtr<CFixtureLine> Job(const GUID& type, const char16_t* number, const char16_t* name,
                                        const SYSTEMTIME* start, const SYSTEMTIME* finish);

    CFixtureLine* Cell(const char16_t* name, _IData* data);
    CFixtureLine* Add(CFixtureLine* sub);

    HRESULT GetType(GUID* type) noexcept override;
    HRESULT GetCellByName(BSTR name, ICell** cell) noexcept override;
    HRESULT GetSubLines(GUID type, tagCAUNK* lines, int onlyFirstLevel) noexcept override;
    HRESULT GetSubLineCount(GUID type, int* count, int onlyFirstLevel) noexcept override;
    HRESULT GetID(GUID* id) noexcept override { return id ? (*id = m_id, S_OK) : E_POINTER; }

    GUID m_id{};  // zero unless a test gives the line its own

protected:
    ~CFixtureLine() override = default;

private:
    void Collect(const GUID& type, bool onlyFirstLevel, std::vector<IUnknown*>& out);

    GUID m_type{};
    std::vector<std::pair<std::u16string, kv::ComPtr<_IData>>> m_cells;
    std::vector<kv::ComPtr<CFixtureLine>> m_subLines;
};

// A property with a data cell or a data set.
class CFixtureProperty : public kv::ComImpl<CFixtureProperty, IProperty> {
public:
    HRESULT GetID(GUID* id) noexcept override { return id ? (*id = m_id, S_OK) : E_POINTER; }
    HRESULT GetType(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) noexcept override
    {
        return name ? (*name = SysAllocStringLen(m_name.data(), UINT(m_name.size())), S_OK) : E_POINTER;
    }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetDataCell(_IData** data) noexcept override;
    HRESULT GetDataSet(ILine** line) noexcept override;

    GUID m_id{};
    std::u16string m_name;
    kv::ComPtr<_IData> m_cell;
    kv::ComPtr<ILine> m_set;

protected:
    ~CFixtureProperty() override = default;
};

// Properties found by ID and by name, shared by the master and the form.
struct PropertyList {
    CFixtureProperty* Add(const GUID& id, const char16_t* name, _IData* cell, ILine* set);
    HRESULT ByID(const GUID& id, IProperty** out) const noexcept;
    HRESULT ByName(LPCOLESTR name, IProperty** out) const noexcept;
    std::vector<kv::ComPtr<CFixtureProperty>> items;
};

class CFixtureMaster : public kv::ComImpl<CFixtureMaster, IMaster> {
public:
    HRESULT GetID(GUID* id) noexcept override { return id ? (*id = m_id, S_OK) : E_POINTER; }
    HRESULT SetID(GUID) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetName(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IMasterTypeInfo*, int) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IMasterSite*, ULONG) noexcept override { return S_OK; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByID(GUID id, IProperty** p) noexcept override { return m_props.ByID(id, p); }
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** p) noexcept override { return m_props.ByName(name, p); }
    HRESULT ExecuteScript(LPCOLESTR, IOuterObjects*) noexcept override { return S_OK; }
    HRESULT Recalc(IUnknown*) noexcept override { return S_OK; }
    HRESULT GetTypeInfo(IMasterTypeInfo**) noexcept override { return E_NOTIMPL; }

    GUID m_id{};
    PropertyList m_props;

protected:
    ~CFixtureMaster() override = default;
};

class CFixtureForm : public common::testing::FormStub<CFixtureForm> {
public:
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override;
    HRESULT GetMaster(GUID id, IMaster** master) noexcept override;
    HRESULT GetPropertyByID(GUID id, IProperty** p) noexcept override { return m_props.ByID(id, p); }
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** p) noexcept override { return m_props.ByName(name, p); }

    std::vector<kv::ComPtr<CFixtureMaster>> m_masters;
    PropertyList m_props;

protected:
    ~CFixtureForm() override = default;
};

// The fixture plan: a form whose first master holds the job data set.
struct FixturePlan {
    static constexpr GUID kJobType = kv::MakeGuid("A1D3C6E0-5B7F-4C21-9E84-3F6A2B1D0C57");
    static constexpr GUID kStartProp = kv::MakeGuid("B2E4D7F1-6C80-4D32-8F95-406B3C2E1D68");
    static constexpr GUID kFinishProp = kv::MakeGuid("C3F5E802-7D91-4E43-9A06-517C4D3F2E79");

    FixturePlan();
    // Adds a job line under the data set; null dates leave the cell empty.
    CFixtureLine* AddJob(const char16_t* number, const char16_t* name, const SYSTEMTIME* start,
                         const SYSTEMTIME* finish);

    kv::ComPtr<CFixtureForm> form;
    kv::ComPtr<CFixtureMaster> master;
    kv::ComPtr<CFixtureLine> dataSet;
};

}  // namespace caltest
