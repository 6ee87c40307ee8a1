// Small stand-ins for the objects around a data type (memory streams and the
// undo driver come from common/testing): a holder's site, and a job with one resource sub-line on a
// form that keeps the calendar.
#pragma once

#include "common/ByteIO.h"
#include "common/testing/FormStub.h"
#include "common/testing/LineStub.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"
#include "idl/Calendar.h"
#include "idl/CellValues.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/ResourceData.h"
#include "idl/Undo.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace restest {

inline SYSTEMTIME Date(int y, int m, int d, int h = 0, int min = 0)
{
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    t.wHour = WORD(h);
    t.wMinute = WORD(min);
    return t;
}

// A data type's saved bytes: the envelope (version 1, the body's length) and the body.
inline std::vector<uint8_t> Enveloped(const std::vector<uint8_t>& body)
{
    // A body of 3 bytes gives 8 bytes: the version, the length 3 in four bytes, then the body. The
    // length leaves out the envelope's own 5 bytes.
    common::ByteWriter envelope;
    envelope.U8(1);
    envelope.U32(uint32_t(body.size()));
    std::vector<uint8_t> bytes = envelope.TakeBytes();
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A failure is reported with EXPECT, as ASSERT cannot be used in a function that returns a value.
// The test goes on and may meet a null pointer.
template <class I>
kv::ComPtr<I> Create(const char16_t* progID)
{
    kv::ComPtr<I> p;
    EXPECT_EQ(kv::CreateByProgId(progID, I::iid, p.PutVoid()), S_OK) << kv::LastActivationError();
    return p;
}

template <class I>
kv::ComPtr<I> As(IUnknown* p)
{
    kv::ComPtr<I> out;
    EXPECT_EQ(p->QueryInterface(I::iid, out.PutVoid()), S_OK);
    return out;
}

using common::testing::Rest;
using common::testing::StreamOf;

inline std::vector<uint8_t> Saved(IUnknown* data)
{
    kv::ComPtr<IData> d;
    EXPECT_EQ(data->QueryInterface(IData::iid, d.PutVoid()), S_OK);
    kv::ComPtr<IStream> s = StreamOf({});
    EXPECT_EQ(d->Save(s), S_OK);
    return common::testing::AllBytes(s);
}

// The undo driver: one record per object ID.
using UndoStore = common::testing::RecordingUndo;

// The changed data is neither looked at nor held. lastCookie starts at 0, so a cookie of 0 means
// something only together with `changes`.
class CountingSite : public kv::ComImpl<CountingSite, IDataSite> {
public:
    HRESULT OnDataChange(ULONG cookie, _IData*) noexcept override
    {
        ++changes;
        lastCookie = cookie;
        return S_OK;
    }
    int changes = 0;
    ULONG lastCookie = 0;

protected:
    ~CountingSite() override = default;
};

class FakeCell : public kv::ComImpl<FakeCell, ICell> {
public:
    // The cell holds its data, so a cell handed out earlier still works after the line drops or
    // replaces that data.
    explicit FakeCell(_IData* data) : m_data(data) {}
    HRESULT GetID(int* id) noexcept override
    {
        *id = 0;
        return S_OK;
    }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetData(_IData** data) noexcept override
    {
        *data = m_data;
        if (m_data)
            m_data->AddRef();
        return S_OK;
    }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }

protected:
    ~FakeCell() override = default;

private:
    kv::ComPtr<_IData> m_data;
};

// A line with named cells holding the host's basic data objects. Offered,
// it reads them by ID too (ICellValues), each name's ID its place in
// kCellNames, as every line of a type has the same IDs (counted from the end
// for lines of the type as another plan may define it: NumberBackwards).
class FakeLine : public common::testing::LineStub<FakeLine> {
public:
    // The order is part of the numbering: "Price" is ID 1 counted forwards and ID 5 backwards (7
    // names, 6 - 1). A name added here moves the backward IDs.
    static constexpr const char16_t* kCellNames[] = {u"Rate",   u"Price", u"StartDate", u"FinishDate",
                                                     u"Volume", u"Cost",  u"JobID"};
    explicit FakeLine(GUID id) : m_id(id) {}
    void OfferValues(bool offer) { m_offerValues = offer; }
    // Reads of this cell by ID are left to its data object (E_NOTIMPL).
    void LeaveToData(const char16_t* name) { m_leftToData = name; }
    int valueReads = 0;  // reads by ID answered
    void NumberBackwards() { m_backwards = true; }
    // The place in kCellNames of a cell ID, and back.
    int PlaceOf(int id) const { return m_backwards ? int(std::size(kCellNames)) - 1 - id : id; }
    // Counting from the end is its own inverse, so one formula serves both ways: place 2 gives ID
    // 4, and ID 4 gives place 2.
    int IDOf(int place) const { return PlaceOf(place); }
    // The type is the same for lines numbered forwards and backwards, so a test can show a reader
    // two lines of one type whose IDs differ. IDs remembered by type alone would then read the
    // wrong cell.
    HRESULT GetType(GUID* type) noexcept override
    {
        *type = kv::MakeGuid("F0000000-0000-0000-0000-00000000000F");
        return S_OK;
    }
    HRESULT QueryInterfaceExtra(REFIID riid, void** ppv) noexcept;
    // The data of the cell of an ID, null when the line has none or leaves the read to it.
    _IData* ValueData(int id)
    {
        // From here `id` is a place in kCellNames. It can be negative: ID 7 on a line numbered
        // backwards gives -1, so the sign is checked before the cast to size_t.
        id = PlaceOf(id);
        if (id < 0 || size_t(id) >= std::size(kCellNames) || m_leftToData == kCellNames[id])
            return nullptr;
        auto it = m_cells.find(kCellNames[id]);
        // A borrowed pointer: the map keeps the reference, so it is good only until the cell is
        // set again or dropped.
        return it == m_cells.end() ? nullptr : it->second.Get();
    }
    void SetHost(IUnknown* host) { m_host = host; }  // not held, as a real site
    // Puts a new data object in the cell, so cells handed out before keep the old one. A failed
    // ASSERT leaves only this function, and the test runs on with the cell unchanged.
    void SetDouble(const char16_t* name, double v)
    {
        kv::ComPtr<_IData> d;
        ASSERT_EQ(CoCreateInstance(CLSID_DoubleData, nullptr, CLSCTX_ALL, IID__IData, d.PutVoid()), S_OK);
        d->put_Double(v);
        m_cells[name] = d;
    }
    void SetDate(const char16_t* name, SYSTEMTIME t)
    {
        kv::ComPtr<IDateTimeData> d;
        ASSERT_EQ(CoCreateInstance(CLSID_DateTimeData, nullptr, CLSCTX_ALL, IDateTimeData::iid, d.PutVoid()), S_OK);
        d->SetValue(t);
        kv::ComPtr<_IData> data;
        d->QueryInterface(IID__IData, data.PutVoid());
        m_cells[name] = data;
    }
    void SetGuid(const char16_t* name, GUID g)
    {
        kv::ComPtr<IGuidData> d;
        ASSERT_EQ(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, d.PutVoid()), S_OK);
        d->SetGUID(g);
        kv::ComPtr<_IData> data;
        d->QueryInterface(IID__IData, data.PutVoid());
        m_cells[name] = data;
    }
    // The cell is then gone for both ways of reading, since FindCellID also asks GetCellByName.
    // Dropping an absent name does nothing.
    void Drop(const char16_t* name) { m_cells.erase(name); }

    HRESULT GetID(GUID* id) noexcept override
    {
        *id = m_id;
        return S_OK;
    }
    HRESULT GetHost(IUnknown** host) noexcept override
    {
        *host = m_host;
        // m_host is a bare pointer, so the host must still be alive at this call. The reference
        // added here belongs to the caller.
        if (m_host)
            m_host->AddRef();
        return S_OK;
    }
    HRESULT GetCellByName(BSTR name, ICell** cell) noexcept override
    {
        *cell = nullptr;
        auto it = m_cells.find(std::u16string(name ? name : u""));
        if (it == m_cells.end())
            return E_INVALIDARG;
        FakeCell* c = nullptr;
        kv::CreateObject(&c, it->second.Get());
        *cell = c;
        return S_OK;
    }

protected:
    ~FakeLine() override = default;

private:
    GUID m_id;
    IUnknown* m_host = nullptr;
    std::map<std::u16string, kv::ComPtr<_IData>> m_cells;
    bool m_offerValues = false;
    std::u16string m_leftToData;
    bool m_backwards = false;
};

// The by-ID reads of a FakeLine, as a tear-off.
class FakeCellValues : public kv::ComImpl<FakeCellValues, ICellValues> {
public:
    explicit FakeCellValues(FakeLine* line) : m_line(line) {}
    HRESULT ReadCellInt(int, int*) noexcept override { return E_NOTIMPL; }
    HRESULT ReadCellDouble(int id, double* v) noexcept override
    {
        // A cell the line lacks gives E_INVALIDARG, one named in LeaveToData gives E_NOTIMPL.
        // Neither moves valueReads, so a test can tell a read by ID from one made by name.
        if (!Known(id))
            return E_INVALIDARG;
        _IData* data = m_line->ValueData(id);
        return data ? Count(data->get_Double(v)) : E_NOTIMPL;
    }
    HRESULT ReadCellDate(int id, SYSTEMTIME* v) noexcept override
    {
        if (!Known(id))
            return E_INVALIDARG;
        kv::ComPtr<IDateTimeData> date;
        _IData* data = m_line->ValueData(id);
        if (!data || data->QueryInterface(IDateTimeData::iid, date.PutVoid()) != S_OK)
            return E_NOTIMPL;
        return Count(date->GetValue(v));
    }
    HRESULT ReadCellGuid(int, GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT ReadCellString(int, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT ViewCellString(int, LPCOLESTR*, UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateCellDate(int, const SYSTEMTIME*) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellInt(int, int) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellDouble(int, double) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellString(int, BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellDate(int, const SYSTEMTIME*) noexcept override { return E_NOTIMPL; }
    HRESULT PutCellGuid(int, const GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT ReadCellStamps(const int*, UINT, uint64_t*, IDataChangeCount**) noexcept override { return E_NOTIMPL; }
    HRESULT FindCellID(LPCOLESTR name, int* id) noexcept override
    {
        // Finds the name's place, then gives out the line's own number for it: "Cost", place 5, is
        // ID 1 on a line numbered backwards. A listed name whose cell is not set fails like an
        // unknown one. `name` must not be null, as the string view reads it.
        for (size_t i = 0; i < std::size(FakeLine::kCellNames); ++i)
            if (std::u16string_view(name) == FakeLine::kCellNames[i] && Known(m_line->IDOf(int(i)))) {
                *id = m_line->IDOf(int(i));
                return S_OK;
            }
        return E_INVALIDARG;
    }
    HRESULT ReadCellData(int, _IData**) noexcept override { return E_NOTIMPL; }

protected:
    ~FakeCellValues() override = default;

private:
    // Whether the line has the cell of the ID.
    bool Known(int id)
    {
        id = m_line->PlaceOf(id);
        kv::ComPtr<ICell> cell;
        kv::Bstr name(id >= 0 && size_t(id) < std::size(FakeLine::kCellNames) ? FakeLine::kCellNames[id] : u"");
        return SUCCEEDED(m_line->GetCellByName(name, &cell));
    }
    HRESULT Count(HRESULT hr)
    {
        // Counts a read once the data object was asked, even when its answer is a failure.
        ++m_line->valueReads;
        return hr;
    }
    // Keeps the line alive while a reader holds only this object. The line holds no pointer back,
    // so no cycle arises.
    kv::ComPtr<FakeLine> m_line;
};

// Defined here because it needs the whole of FakeCellValues. Each successful call makes a new one,
// and its first reference goes to the caller through `ppv`.
inline HRESULT FakeLine::QueryInterfaceExtra(REFIID riid, void** ppv) noexcept
{
    if (!m_offerValues || riid != ICellValues::iid)
        return E_NOINTERFACE;
    FakeCellValues* values = nullptr;
    HRESULT hr = kv::CreateObject(&values, this);
    if (SUCCEEDED(hr))
        *ppv = static_cast<ICellValues*>(values);
    return hr;
}

class FakeProperty : public kv::ComImpl<FakeProperty, IProperty> {
public:
    explicit FakeProperty(_IData* data) : m_data(data) {}
    HRESULT GetID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetType(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetDataCell(_IData** data) noexcept override
    {
        *data = m_data;
        // No null check, unlike FakeCell: FakeForm makes a property only when it has a calendar.
        m_data->AddRef();
        return S_OK;
    }
    HRESULT GetDataSet(ILine**) noexcept override { return E_NOTIMPL; }

protected:
    ~FakeProperty() override = default;

private:
    kv::ComPtr<_IData> m_data;
};

// A form that only keeps its "Calendar" property.
class FakeForm : public common::testing::FormStub<FakeForm> {
public:
    explicit FakeForm(_IData* calendar) : m_calendar(calendar) {}
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** p) noexcept override
    {
        *p = nullptr;
        // A form built with null answers as if it had no such property. With a calendar, `name`
        // must not be null.
        if (!m_calendar || std::u16string_view(name) != u"Calendar")
            return E_INVALIDARG;
        FakeProperty* prop = nullptr;
        kv::CreateObject(&prop, m_calendar.Get());
        *p = prop;
        return S_OK;
    }

protected:
    ~FakeForm() override = default;

private:
    kv::ComPtr<_IData> m_calendar;
};

// Attach takes over the reference CreateObject gives. An assignment from `p` would add a second
// one, and the object would never be destroyed.
template <class T, class... Args>
kv::ComPtr<T> Make(Args&&... args)
{
    T* p = nullptr;
    EXPECT_EQ(kv::CreateObject(&p, std::forward<Args>(args)...), S_OK);
    kv::ComPtr<T> out;
    out.Attach(p);
    return out;
}

}  // namespace restest
