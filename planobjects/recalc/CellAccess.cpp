#include "recalc/CellAccess.h"

#include "recalc/CellNameScope.h"

#include "common/CellAccess.h"
#include "common/CivilDays.h"
#include "common/Guarded.h"
#include "helpers/Numeric.h"

#include "idl/CellValues.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <cstring>

#include <new>
#include <string>
#include <string_view>

namespace osgard {

namespace {

bool FindCellID(ILine* line, ICellValues* values, const char16_t* name, int& id, bool* byType = nullptr);

// The data object of a cell, asked of the line (ICellValues) when it offers
// that, so that no cell object is made; E_NOTIMPL when it does not.
HRESULT DataByID(ILine* line, int id, kv::ComPtr<_IData>& data)
{
    kv::ComPtr<ICellValues> values;
    if (line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values)
        return E_NOTIMPL;
    return values->ReadCellData(id, data.ReleaseAndGetAddressOf());
}

// The data object of the cell a name stands for, found by the ID the line
// gives for the name; false when the line gives none or has no cell of that ID.
bool DataByNamedID(ILine* line, const char16_t* name, kv::ComPtr<_IData>& data, HRESULT& hr)
{
    kv::ComPtr<ICellValues> values;
    int id = -1;
    if (!name || line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values ||
        !FindCellID(line, values.Get(), name, id))
        return false;
    hr = values->ReadCellData(id, data.ReleaseAndGetAddressOf());
    if (FAILED(hr)) {
        data = nullptr;
        return false;
    }
    return true;
}

// The data object of a cell: the lookup's failure is answered unchanged; a
// cell that answers with no object gives that success code and a null data.
template <class Key>
HRESULT CellData(ILine* line, Key key, kv::ComPtr<_IData>& data)
{
    HRESULT hr;
    if constexpr (std::is_same_v<Key, int>) {
        hr = DataByID(line, key, data);
        if (hr != E_NOTIMPL)
            return hr;
    } else if (DataByNamedID(line, key, data, hr)) {
        return hr;
    }
    kv::ComPtr<ICell> cell;
    if constexpr (std::is_same_v<Key, int>) {
        hr = line->GetCellByID(key, cell.GetAddressOf());
    } else {
        kv::Bstr name(key);
        if (!name.Get())
            throw std::bad_alloc();
        hr = line->GetCellByName(name, cell.GetAddressOf());
    }
    if (FAILED(hr))
        return hr;
    if (!cell)
        return E_FAIL;
    return cell->GetData(data.GetAddressOf());
}

template <class Key, class F>
HRESULT WithData(ILine* line, Key key, F&& f)
{
    kv::ComPtr<_IData> data;
    HRESULT hr = CellData(line, key, data);
    if (FAILED(hr) || !data)
        return hr;
    return f(data.Get());
}

template <class Key>
HRESULT GetDate(ILine* line, Key key, SYSTEMTIME* out)
{
    return WithData(line, key, [&](_IData* d) { return common::DataDate(d, out); });
}

template <class Key>
HRESULT PutDate(ILine* line, Key key, SYSTEMTIME value)
{
    return WithData(line, key, [&](_IData* d) { return common::PutDataDate(d, value); });
}

// The day of the week a date cell keeps for `st` (0 Sunday .. 6 Saturday),
// the one its OLE date gives; false for what has no OLE date.
bool KeptDayOfWeek(const SYSTEMTIME& st, WORD* dayOfWeek)
{
    if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
        st.wDay > common::CivilDaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
        st.wSecond > 59)
        return false;
    *dayOfWeek = WORD(common::WeekdaySundayFirst(common::DaysFromCivil(st.wYear, st.wMonth, st.wDay)));
    return true;
}

template <class Key>
HRESULT GetGuid(ILine* line, Key key, GUID* out)
{
    return WithData(line, key, [&](_IData* d) { return common::DataGuid(d, out); });
}

// A text read answered `hr` and `s`: the text into `out`, `s` freed.
HRESULT TakeText(HRESULT hr, BSTR s, std::u16string& out)
{
    if (FAILED(hr) || !s) {
        SysFreeString(s);
        return E_FAIL;
    }
    try {
        out.assign(s, SysStringLen(s));
    } catch (...) {
        SysFreeString(s);
        throw;
    }
    SysFreeString(s);
    return S_OK;
}

template <class Key>
HRESULT GetText(ILine* line, Key key, std::u16string& out)
{
    return WithData(line, key, [&](_IData* d) {
        BSTR s = nullptr;
        HRESULT hr = d->get_String(&s);
        return TakeText(hr, s, out);
    });
}

// A read by the line itself when it offers one (ICellValues): no cell and
// no data object is made. False when the read is left to the cell's data
// object; `hr` then holds nothing.
template <class F>
bool ReadByLine(ILine* line, F&& read, HRESULT& hr)
{
    kv::ComPtr<ICellValues> values;
    if (line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values)
        return false;
    hr = read(values.Get());
    return hr != E_NOTIMPL;
}

// The ID of a named cell, as the line tells it (the line looks a name up by
// comparing it with each cell's name in turn). Every job line has the same
// cells in every plan, so a name's answer on one job line serves every job
// line: the answers are kept for good per thread (-1 for a name no job line
// has). Other lines' answers are kept per line type while a CCellNameScope
// lives. `byType` tells whether the answer came from another line of the
// type under a scope.
bool FindCellID(ILine* line, ICellValues* values, const char16_t* name, int& id, bool* byType)
{
    GUID type{};
    const bool typed = SUCCEEDED(line->GetType(&type));
    bool forGood = false;
    if (typed && CCellNameScope::Find(type, name, id, &forGood)) {
        if (byType && !forGood)
            *byType = true;
        return id != -1;
    }
    int found = -1;
    if (values->FindCellID(name, &found) != S_OK)
        found = -1;
    if (typed) {
        kv::ComPtr<IPlanJobLine> job;
        if (line->QueryInterface(IPlanJobLine::iid, job.PutVoid()) == S_OK && job)
            CCellNameScope::KeepForGood(type, name, found);
        else
            CCellNameScope::Keep(type, name, found);
    }
    id = found;
    return id != -1;
}

// The same for a cell named by its name: the line tells the cell's ID.
template <class F>
bool ReadByLine(ILine* line, const char16_t* name, F&& read, HRESULT& hr)
{
    kv::ComPtr<ICellValues> values;
    int id = 0;
    bool byType = false;
    if (!name || line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values ||
        !FindCellID(line, values.Get(), name, id, &byType))
        return false;
    hr = read(values.Get(), id);
    // An ID kept for the type that this line lacks: the line looks the name up itself.
    if (byType && FAILED(hr))
        return false;
    return hr != E_NOTIMPL;
}

// A write by the line itself (ICellValues) to a cell named by its name, the
// ID found as the data object's lookup finds it; false when the write is
// left to that lookup: the line gives no ID for the name, leaves the write to
// the object, or has no cell of the ID (the same answer as a value it
// refuses, which the object then refuses again, changing nothing).
template <class F>
bool PutByLine(ILine* line, const char16_t* name, F&& put, HRESULT& hr)
{
    kv::ComPtr<ICellValues> values;
    int id = -1;
    if (!name || line->QueryInterface(IID_ICellValues, values.PutVoid()) != S_OK || !values ||
        !FindCellID(line, values.Get(), name, id))
        return false;
    hr = put(values.Get(), id);
    return hr != E_NOTIMPL && hr != E_INVALIDARG;
}

// A read by the line's values (`values` may be null), or by the cell's data
// object when the line leaves the read to it.
template <class Read, class ByObject>
HRESULT ReadByValues(ICellValues* values, Read&& read, ByObject&& byObject)
{
    if (values) {
        if (HRESULT hr = read(values); hr != E_NOTIMPL)
            return hr;
    }
    return byObject();
}

}  // namespace

HRESULT GetCellData(ILine* line, const char16_t* name, _IData** out)
{
    if (!line || !out)
        return E_INVALIDARG;
    return common::Guarded([&] {
        return WithData(line, name, [&](_IData* d) { d->AddRef(); *out = d; return S_OK; });
    });
}
HRESULT GetCellDataByID(ILine* line, int id, _IData** out)
{
    if (!line || !out)
        return E_INVALIDARG;
    return WithData(line, id, [&](_IData* d) { d->AddRef(); *out = d; return S_OK; });
}
HRESULT GetCellDate(ILine* line, const char16_t* name, SYSTEMTIME* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellDate(id, out); }, hr))
        return hr;
    return common::Guarded([&] { return GetDate(line, name, out); });
}
HRESULT GetCellDateByID(ILine* line, int id, SYSTEMTIME* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    return CLineCells(line).GetDate(id, out);
}
HRESULT PutCellDate(ILine* line, const char16_t* name, const SYSTEMTIME* value)
{
    if (!line || !value)
        return E_INVALIDARG;
    return common::Guarded([&] {
        HRESULT hr;
        if (PutByLine(line, name, [&](ICellValues* v, int id) { return v->PutCellDate(id, value); }, hr))
            return hr;
        return PutDate(line, name, *value);
    });
}
HRESULT PutCellDateByID(ILine* line, int id, const SYSTEMTIME* value)
{
    if (!line || !value)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, [&](ICellValues* v) { return v->PutCellDate(id, value); }, hr))
        return hr;
    return PutDate(line, id, *value);
}
HRESULT UpdateCellDateByID(ILine* line, int id, const SYSTEMTIME* value)
{
    if (!line || !value)
        return E_INVALIDARG;
    return CLineCells(line).UpdateDate(id, value);
}
HRESULT CLineCells::UpdateDate(int id, const SYSTEMTIME* value) const
{
    if (!m_pLine || !value)
        return E_INVALIDARG;
    ILine* line = m_pLine;
    if (m_pValues) {
        // A line that compares and writes the date itself, reading it once.
        if (const HRESULT hr = m_pValues->UpdateCellDate(id, value); hr != E_NOTIMPL)
            return hr;
    }
    if (value->wYear != 0) {
        // A date cell keeps the day of the week its calendar gives, whatever
        // it was handed: compare with the value as it would be kept.
        SYSTEMTIME kept = *value;
        SYSTEMTIME held{};
        if (KeptDayOfWeek(kept, &kept.wDayOfWeek) && m_pValues && m_pValues->ReadCellDate(id, &held) == S_OK &&
            std::memcmp(&held, &kept, sizeof kept) == 0)
            return S_OK;
    }
    if (m_pValues) {
        // The cell's data asked of the values already at hand, as PutDate would.
        kv::ComPtr<_IData> data;
        const HRESULT hr = m_pValues->ReadCellData(id, data.GetAddressOf());
        if (hr != E_NOTIMPL)
            return FAILED(hr) || !data ? hr : common::PutDataDate(data.Get(), *value);
    }
    return PutDate(line, id, *value);
}
HRESULT GetCellInt(ILine* line, const char16_t* name, int* out)
{
    if (!line || !out || !name)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellInt(id, out); }, hr))
        return hr;
    return common::Guarded([&] { return WithData(line, name, [&](_IData* d) { return d->get_Int(out); }); });
}
HRESULT GetCellIntByID(ILine* line, int id, int* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    return CLineCells(line).GetInt(id, out);
}
HRESULT PutCellInt(ILine* line, const char16_t* name, int value)
{
    if (!line || !name)
        return E_INVALIDARG;
    return common::Guarded([&] { return WithData(line, name, [&](_IData* d) { return d->put_Int(value); }); });
}
HRESULT PutCellIntByID(ILine* line, int id, int value)
{
    if (!line)
        return E_INVALIDARG;
    return CLineCells(line).PutInt(id, value);
}
HRESULT UpdateCellIntByID(ILine* line, int id, int value)
{
    if (!line)
        return E_INVALIDARG;
    return CLineCells(line).UpdateInt(id, value);
}
HRESULT GetCellString(ILine* line, const char16_t* name, BSTR* out)
{
    if (!line || !name)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellString(id, out); }, hr))
        return FAILED(hr) ? E_FAIL : S_OK;
    return common::Guarded([&] {
        return WithData(line, name, [&](_IData* d) { return FAILED(d->get_String(out)) ? E_FAIL : S_OK; });
    });
}
HRESULT GetCellStringByID(ILine* line, int id, BSTR* out)
{
    if (!line)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, [&](ICellValues* v) { return v->ReadCellString(id, out); }, hr))
        return FAILED(hr) || !out || !*out ? E_FAIL : S_OK;
    return WithData(line, id, [&](_IData* d) {
        HRESULT hr = d->get_String(out);
        return FAILED(hr) || !out || !*out ? E_FAIL : S_OK;
    });
}
HRESULT PutCellString(ILine* line, const char16_t* name, BSTR value)
{
    if (!line || !name)
        return E_INVALIDARG;
    return common::Guarded([&] { return WithData(line, name, [&](_IData* d) { return d->put_String(value); }); });
}
HRESULT PutCellStringByID(ILine* line, int id, BSTR value)
{
    if (!line)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, [&](ICellValues* v) { return v->PutCellString(id, value); }, hr))
        return hr;
    return WithData(line, id, [&](_IData* d) { return d->put_String(value); });
}
HRESULT GetCellText(ILine* line, const char16_t* name, std::u16string& out)
{
    if (!line || !name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        BSTR s = nullptr;
        HRESULT hr;
        if (!ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellString(id, &s); }, hr))
            return GetText(line, name, out);
        return TakeText(hr, s, out);
    });
}
HRESULT GetCellTextByID(ILine* line, int id, std::u16string& out)
{
    if (!line)
        return E_INVALIDARG;
    return CLineCells(line).GetText(id, out);
}
HRESULT PutCellText(ILine* line, const char16_t* name, const std::u16string& value)
{
    if (!line || !name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        kv::Bstr copy(value);
        return WithData(line, name, [&](_IData* d) { return d->put_String(copy); });
    });
}
HRESULT PutCellTextByID(ILine* line, int id, const std::u16string& value)
{
    if (!line)
        return E_INVALIDARG;
    return common::Guarded([&] {
        kv::Bstr copy(value);
        return PutCellStringByID(line, id, copy);
    });
}
HRESULT GetCellDouble(ILine* line, const char16_t* name, double* out)
{
    if (!line || !out || !name)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellDouble(id, out); }, hr))
        return hr;
    return common::Guarded([&] { return WithData(line, name, [&](_IData* d) { return d->get_Double(out); }); });
}
HRESULT GetCellDoubleByID(ILine* line, int id, double* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, [&](ICellValues* v) { return v->ReadCellDouble(id, out); }, hr))
        return hr;
    return WithData(line, id, [&](_IData* d) { return d->get_Double(out); });
}
HRESULT GetCellDoubleRoundedByID(ILine* line, int id, double* out, int decimals)
{
    if (!line || !out)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, [&](ICellValues* v) { return v->ReadCellDouble(id, out); }, hr)) {
        if (SUCCEEDED(hr))
            *out = RoundTo(*out, decimals);
        return hr;
    }
    return WithData(line, id, [&](_IData* d) {
        HRESULT hr = d->get_Double(out);
        if (SUCCEEDED(hr))
            *out = RoundTo(*out, decimals);
        return hr;
    });
}
HRESULT PutCellDouble(ILine* line, const char16_t* name, double value)
{
    if (!line || !name)
        return E_INVALIDARG;
    return common::Guarded([&] { return WithData(line, name, [&](_IData* d) { return d->put_Double(value); }); });
}
HRESULT PutCellDoubleByID(ILine* line, int id, double value)
{
    if (!line)
        return E_INVALIDARG;
    return CLineCells(line).PutDouble(id, value);
}
HRESULT GetCellGuid(ILine* line, const char16_t* name, GUID* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    HRESULT hr;
    if (ReadByLine(line, name, [&](ICellValues* v, int id) { return v->ReadCellGuid(id, out); }, hr))
        return hr;
    return common::Guarded([&] { return GetGuid(line, name, out); });
}
HRESULT GetCellGuidByID(ILine* line, int id, GUID* out)
{
    if (!line || !out)
        return E_INVALIDARG;
    return CLineCells(line).GetGuid(id, out);
}

CLineCells::CLineCells(ILine* line) noexcept : m_pLine(line)
{
    if (line && line->QueryInterface(IID_ICellValues, m_pValues.PutVoid()) != S_OK)
        m_pValues = nullptr;
}
HRESULT CLineCells::GetData(int id, _IData** out) const
{
    if (!m_pLine || !out)
        return E_INVALIDARG;
    if (!m_pValues)
        return GetCellDataByID(m_pLine, id, out);
    // As DataByID and WithData answer with the line's values.
    kv::ComPtr<_IData> data;
    const HRESULT hr = m_pValues->ReadCellData(id, data.GetAddressOf());
    if (hr == E_NOTIMPL)
        return GetCellDataByID(m_pLine, id, out);
    if (FAILED(hr) || !data)
        return hr;
    *out = data.Detach();
    return S_OK;
}
HRESULT CLineCells::GetDate(int id, SYSTEMTIME* out) const
{
    if (!m_pLine || !out)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->ReadCellDate(id, out); },
        [&] { return osgard::GetDate(m_pLine, id, out); });
}
HRESULT CLineCells::GetInt(int id, int* out) const
{
    if (!m_pLine || !out)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->ReadCellInt(id, out); },
        [&] { return WithData(m_pLine, id, [&](_IData* d) { return d->get_Int(out); }); });
}
HRESULT CLineCells::GetDouble(int id, double* out) const
{
    if (!m_pLine || !out)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->ReadCellDouble(id, out); },
        [&] { return WithData(m_pLine, id, [&](_IData* d) { return d->get_Double(out); }); });
}
HRESULT CLineCells::GetString(int id, BSTR* out) const
{
    if (!m_pLine)
        return E_INVALIDARG;
    auto taken = [&](HRESULT hr) { return FAILED(hr) || !out || !*out ? E_FAIL : S_OK; };
    return ReadByValues(
        m_pValues.Get(),
        [&](ICellValues* v) {
            const HRESULT hr = v->ReadCellString(id, out);
            return hr == E_NOTIMPL ? hr : taken(hr);
        },
        [&] { return WithData(m_pLine, id, [&](_IData* d) { return taken(d->get_String(out)); }); });
}
HRESULT CLineCells::GetGuid(int id, GUID* out) const
{
    if (!m_pLine || !out)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->ReadCellGuid(id, out); },
        [&] { return osgard::GetGuid(m_pLine, id, out); });
}
HRESULT CLineCells::GetText(int id, std::u16string& out) const
{
    if (!m_pLine)
        return E_INVALIDARG;
    return common::Guarded([&] {
        BSTR s = nullptr;
        return ReadByValues(
            m_pValues.Get(),
            [&](ICellValues* v) {
                const HRESULT hr = v->ReadCellString(id, &s);
                return hr == E_NOTIMPL ? hr : TakeText(hr, s, out);
            },
            [&] { return osgard::GetText(m_pLine, id, out); });
    });
}
bool CLineCells::ViewText(int id, std::u16string_view& out) const noexcept
{
    LPCOLESTR text = nullptr;
    UINT length = 0;
    if (!m_pValues || m_pValues->ViewCellString(id, &text, &length) != S_OK)
        return false;
    out = text ? std::u16string_view(text, length) : std::u16string_view();
    return true;
}
bool CLineCells::ReadStamps(const int* ids, unsigned count, uint64_t& line,
                            kv::ComPtr<IDataChangeCount>* counters) const noexcept
{
    IDataChangeCount* taken[8] = {};
    if (!m_pValues || count > std::size(taken) || m_pValues->ReadCellStamps(ids, count, &line, taken) != S_OK)
        return false;
    for (unsigned i = 0; i < count; ++i)
        counters[i].Attach(taken[i]);
    return true;
}
HRESULT CLineCells::UpdateInt(int id, int value) const
{
    if (!m_pLine)
        return E_INVALIDARG;
    // Read as a real number: an integer cell answers its value exactly, and a
    // real-number cell holding a fraction is not taken for the rounded value.
    double held = 0;
    if (m_pValues && m_pValues->ReadCellDouble(id, &held) == S_OK && held == double(value))
        return S_OK;
    return PutInt(id, value);
}
HRESULT CLineCells::PutInt(int id, int value) const
{
    if (!m_pLine)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->PutCellInt(id, value); },
        [&] { return WithData(m_pLine, id, [&](_IData* d) { return d->put_Int(value); }); });
}
HRESULT CLineCells::PutDouble(int id, double value) const
{
    if (!m_pLine)
        return E_INVALIDARG;
    return ReadByValues(
        m_pValues.Get(), [&](ICellValues* v) { return v->PutCellDouble(id, value); },
        [&] { return WithData(m_pLine, id, [&](_IData* d) { return d->put_Double(value); }); });
}
HRESULT PutCellGuid(ILine* line, const char16_t* name, const GUID* value)
{
    if (!line || !value)
        return E_INVALIDARG;
    return common::Guarded([&] {
        return WithData(line, name, [&](_IData* d) { return common::PutDataGuid(d, *value); });
    });
}

std::u16string CellText(ILine* line, const char16_t* name)
{
    std::u16string text;
    GetCellText(line, name, text);
    return text;
}
double CellReal(ILine* line, const char16_t* name)
{
    double value = 0;
    if (FAILED(GetCellDouble(line, name, &value)))
        value = 0;
    return value;
}

bool GetFormPropertyData(IForm* form, const char16_t* name, _IData** out)
{
    if (!form || !name)
        return false;
    kv::ComPtr<IProperty> prop;
    if (FAILED(form->GetPropertyByName(name, prop.GetAddressOf())) || !prop)
        return false;
    kv::ComPtr<_IData> data;
    if (FAILED(prop->GetDataCell(data.GetAddressOf())) || !data)
        return false;
    if (out)
        *out = data.Detach();
    return true;
}

bool FormDate(IForm* form, const char16_t* name, SYSTEMTIME* out)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IDateTimeData> date;
    if (!form || !GetFormPropertyData(form, name, data.GetAddressOf()) || !data ||
        data->QueryInterface(IDateTimeData::iid, date.PutVoid()) != S_OK || !date)
        return false;
    if (date->IsSet() != 1)
        return false;
    SYSTEMTIME st{};
    if (FAILED(date->GetValue(&st)))
        return false;
    if (out)
        *out = st;
    return true;
}

int GetProjectDates(IForm* form, SYSTEMTIME* start, SYSTEMTIME* finish)
{
    try {
        const bool hasStart = FormDate(form, u"StartDate", start);
        const bool hasFinish = FormDate(form, u"FinishDate", finish);
        return hasStart && hasFinish ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

int LeadingInt(std::u16string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    long long v = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + (text[i] - u'0');
        if (v > 0x7fffffffLL)
            v = 0x7fffffffLL;
    }
    return int(negative ? -v : v);
}

}  // namespace osgard
