// Typed cell reads and writes over a cell's data object.
#include "common/CellAccess.h"

#include "common/CellData.h"
#include "idl/Data.h"
#include "idl/Host.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

namespace common {

namespace {

// `use` on the cell's data object, or the lookup's failure.
template <class Key, class F>
HRESULT WithData(ILine* line, Key key, F&& use)
{
    // The local pointer keeps the data object referenced while `use` runs; the raw pointer handed
    // to `use` must not be kept beyond that call.
    kv::ComPtr<_IData> data;
    const HRESULT hr = LineCellData(line, key, data.GetAddressOf());
    // LineCellData succeeds only with a non-null object, so the callbacks use `d` untested. The
    // answer of `use`, S_FALSE included, goes back unchanged.
    return FAILED(hr) ? hr : use(data.Get());
}

// Key is int or const char16_t* and picks the LineCellData overload, so one body serves lookups by
// ID and by name.
template <class Key>
HRESULT ReadDate(ILine* line, Key key, SYSTEMTIME* out) noexcept
{
    // Tested before the lookup, so a null `out` gives E_INVALIDARG even when the cell is missing
    // too; DataDate passes `out` on unchecked.
    if (!out)
        return E_INVALIDARG;
    return WithData(line, key, [&](_IData* d) { return DataDate(d, out); });
}

template <class Key>
HRESULT WriteDate(ILine* line, Key key, const SYSTEMTIME& value) noexcept
{
    return WithData(line, key, [&](_IData* d) { return PutDataDate(d, value); });
}

template <class Key>
HRESULT ReadGuid(ILine* line, Key key, GUID* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    return WithData(line, key, [&](_IData* d) { return DataGuid(d, out); });
}

template <class Key>
HRESULT WriteGuid(ILine* line, Key key, const GUID& value) noexcept
{
    return WithData(line, key, [&](_IData* d) { return PutDataGuid(d, value); });
}

// Not noexcept, unlike ReadDate and ReadGuid: filling `out` may allocate and throw.
template <class Key>
HRESULT ReadText(ILine* line, Key key, std::u16string& out)
{
    return WithData(line, key, [&](_IData* d) {
        // Read into a local, so `out` keeps its old text until get_String has succeeded.
        kv::Bstr read;
        HRESULT hr = d->get_String(&read);
        if (FAILED(hr))
            return hr;
        // Null and empty differ: null gives S_FALSE and leaves `out` alone, while a non-null text
        // of length 0 empties `out` with S_OK. S_FALSE passes SUCCEEDED, so a caller that must
        // know whether `out` was filled compares with S_OK.
        if (!read.Get())
            return S_FALSE;
        out = read.Str();
        return S_OK;
    });
}

}  // namespace

HRESULT DataDate(_IData* data, SYSTEMTIME* out) noexcept
{
    kv::ComPtr<IDateTimeData> date;
    // Tested left to right: no object, a refused query, a query that succeeded without a pointer.
    // Each becomes E_FAIL, so the query's own code is not passed on.
    if (!data || FAILED(data->QueryInterface(IDateTimeData::iid, date.PutVoid())) || !date)
        return E_FAIL;
    return date->GetValue(out);
}

HRESULT PutDataDate(_IData* data, const SYSTEMTIME& value) noexcept
{
    kv::ComPtr<IDateTimeData> date;
    if (!data || FAILED(data->QueryInterface(IDateTimeData::iid, date.PutVoid())) || !date)
        return E_FAIL;
    return date->SetValue(value);
}

HRESULT DataGuid(_IData* data, GUID* out) noexcept
{
    kv::ComPtr<IGuidData> guid;
    if (!data || FAILED(data->QueryInterface(IGuidData::iid, guid.PutVoid())) || !guid)
        return E_FAIL;
    GUID read{};
    const HRESULT hr = guid->GetGUID(&read);
    // GetGUID wrote to a local, so a failed read can't disturb *out. With a null `out` the copy is
    // skipped and the answer still tells whether the GUID could be read.
    if (SUCCEEDED(hr) && out)
        *out = read;
    return hr;
}

HRESULT PutDataGuid(_IData* data, const GUID& value) noexcept
{
    kv::ComPtr<IGuidData> guid;
    if (!data || FAILED(data->QueryInterface(IGuidData::iid, guid.PutVoid())) || !guid)
        return E_FAIL;
    return guid->SetGUID(value);
}

HRESULT GetCellInt(ILine* line, int cellID, int* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellID, [&](_IData* d) { return d->get_Int(out); }); }
HRESULT GetCellInt(ILine* line, const char16_t* cellName, int* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellName, [&](_IData* d) { return d->get_Int(out); }); }
HRESULT PutCellInt(ILine* line, int cellID, int value) noexcept
{ return WithData(line, cellID, [&](_IData* d) { return d->put_Int(value); }); }
// A null cellName is not tested here; LineCellData refuses it with E_INVALIDARG.
HRESULT PutCellInt(ILine* line, const char16_t* cellName, int value) noexcept
{ return WithData(line, cellName, [&](_IData* d) { return d->put_Int(value); }); }

HRESULT GetCellDouble(ILine* line, int cellID, double* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellID, [&](_IData* d) { return d->get_Double(out); }); }
HRESULT GetCellDouble(ILine* line, const char16_t* cellName, double* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellName, [&](_IData* d) { return d->get_Double(out); }); }
HRESULT PutCellDouble(ILine* line, int cellID, double value) noexcept
{ return WithData(line, cellID, [&](_IData* d) { return d->put_Double(value); }); }
HRESULT PutCellDouble(ILine* line, const char16_t* cellName, double value) noexcept
{ return WithData(line, cellName, [&](_IData* d) { return d->put_Double(value); }); }

HRESULT GetCellDate(ILine* line, int cellID, SYSTEMTIME* out) noexcept { return ReadDate(line, cellID, out); }
HRESULT GetCellDate(ILine* line, const char16_t* cellName, SYSTEMTIME* out) noexcept { return ReadDate(line, cellName, out); }
HRESULT PutCellDate(ILine* line, int cellID, const SYSTEMTIME& value) noexcept { return WriteDate(line, cellID, value); }
HRESULT PutCellDate(ILine* line, const char16_t* cellName, const SYSTEMTIME& value) noexcept { return WriteDate(line, cellName, value); }

HRESULT GetCellGuid(ILine* line, int cellID, GUID* out) noexcept { return ReadGuid(line, cellID, out); }
HRESULT GetCellGuid(ILine* line, const char16_t* cellName, GUID* out) noexcept { return ReadGuid(line, cellName, out); }
HRESULT PutCellGuid(ILine* line, int cellID, const GUID& value) noexcept { return WriteGuid(line, cellID, value); }
HRESULT PutCellGuid(ILine* line, const char16_t* cellName, const GUID& value) noexcept { return WriteGuid(line, cellName, value); }

// The data object fills *out directly, with no S_FALSE for a null text as in GetCellText, so after
// S_OK the caller must still test for null.
HRESULT GetCellString(ILine* line, int cellID, BSTR* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellID, [&](_IData* d) { return d->get_String(out); }); }
HRESULT GetCellString(ILine* line, const char16_t* cellName, BSTR* out) noexcept
{ return !out ? E_INVALIDARG : WithData(line, cellName, [&](_IData* d) { return d->get_String(out); }); }
// The value is passed on as it is, null included; by COM convention an input BSTR stays the
// caller's to free.
HRESULT PutCellString(ILine* line, int cellID, BSTR value) noexcept
{ return WithData(line, cellID, [&](_IData* d) { return d->put_String(value); }); }
HRESULT PutCellString(ILine* line, const char16_t* cellName, BSTR value) noexcept
{ return WithData(line, cellName, [&](_IData* d) { return d->put_String(value); }); }

HRESULT GetCellText(ILine* line, int cellID, std::u16string& out) { return ReadText(line, cellID, out); }
HRESULT GetCellText(ILine* line, const char16_t* cellName, std::u16string& out) { return ReadText(line, cellName, out); }

}  // namespace common
