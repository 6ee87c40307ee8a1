// The host's basic data types: the value objects behind cells and form
// properties (IntegerData, DoubleData, StringData, BooleanData, DateTimeData,
// GuidData). Each answers IData, _IData, IPersistUndo and writes a stream of
// its own (FORMATS.md).
#pragma once

#include "idl/CellValues.h"
#include "idl/Data.h"
#include "common/ByteIO.h"
#include "common/DataCachePools.h"
#include "common/DataObject.h"
#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/ptr.h>

#include <span>
#include <string>
#include <vector>

namespace kvhost {

// The stream form of a data object (IData::Save) as bytes, and back.
HRESULT SaveToBytes(IData* d, std::vector<BYTE>& out) noexcept;
HRESULT LoadFromBytes(IData* d, const std::vector<BYTE>& bytes) noexcept;

// What every basic data type shares: the site, undo and the dispatch table.
// Derived supplies its value through kClsid, kTypeID, AssignFrom and the
// members of KVHOST_DATA_VALUE_MEMBERS (LoadValue reads into a scratch copy
// first).
// DispFace is _IData or an interface derived from it, ValueFace IData or one
// derived from it: each base interface appears once. Extra lists the
// interfaces a type offers besides.
template <class Derived, class DispFace = _IData, class ValueFace = IData, class... Extra>
class CDataBase : public kv::ComImpl<Derived, DispFace, ValueFace, IPersistUndo, Extra...> {
public:
    static std::span<const kv::DispMember> DispTable()
    {
        static const kv::DispMember t[] = {
            kv::DispGet<Derived, &Derived::get_Value>(0, u"Value"),
            kv::DispPut<Derived, &Derived::put_Value>(0, u"Value"),
            kv::DispGet<Derived, &Derived::get_Int>(1, u"Int"),
            kv::DispPut<Derived, &Derived::put_Int>(1, u"Int"),
            kv::DispGet<Derived, &Derived::get_Double>(2, u"Double"),
            kv::DispPut<Derived, &Derived::put_Double>(2, u"Double"),
            kv::DispGet<Derived, &Derived::get_String>(3, u"String"),
            kv::DispPut<Derived, &Derived::put_String>(3, u"String"),
            kv::DispGet<Derived, &Derived::get_type>(4, u"type"),
            kv::DispMethodRet<Derived, &Derived::IsEqual>(5, u"IsEqual"),
            kv::DispMethod<Derived, &Derived::CopyTo>(6, u"CopyTo"),
            kv::DispMethodRet<Derived, &Derived::Clone>(7, u"Clone"),
            kv::DispMethod<Derived, &Derived::ForceRecalc>(8, u"ForceRecalc"),
        };
        return t;
    }

    // IData: a version byte, then the value.
    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override { return m_site.Set(site, cookie); }
    HRESULT GetClassID(GUID* clsid) noexcept override { return common::Out(clsid, Derived::kClsid); }
    HRESULT Load(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        BYTE version = 0;
        HRESULT hr = common::ReadExact(s, &version, 1);
        if (FAILED(hr))
            return hr;
        if (version != kVersion)
            return STG_E_OLDFORMAT;
        m_site.Count();
        return Self()->LoadValue(s);  // keeps the old value on failure
    }
    HRESULT Save(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        // The version and the value reach the stream in one write: a plan
        // writes thousands of these.
        uint8_t room[kSaveRoomBytes];
        common::ByteWriter f(room, sizeof room);
        SaveForm(f);
        if (SUCCEEDED(f.Status()))
            return common::WriteExact(s, room, ULONG(f.Position()));
        // A value longer than the room (a long text) goes field by field.
        common::ByteWriter w(s);
        SaveForm(w);
        return w.Status();
    }
    // Save's bytes: the version, then the value.
    void SaveForm(common::ByteWriter& w) const
    {
        w.U8(kVersion);
        static_cast<const Derived*>(this)->SaveValue(w);
    }

    // _IData
    HRESULT get_type(int* t) noexcept override { return common::Out(t, Derived::kTypeID); }
    HRESULT IsEqual(_IData* other, VARIANT_BOOL* result) noexcept override
    {
        if (!other || !result)
            return E_INVALIDARG;
        *result = VARIANT_FALSE;
        kv::ComPtr<IData> d;
        GUID cls{};
        if (other->QueryInterface(IID_IData, d.PutVoid()) == S_OK && SUCCEEDED(d->GetClassID(&cls)) && cls == Derived::kClsid) {
            std::vector<BYTE> a, b;
            if (SUCCEEDED(SaveToBytes(this, a)) && SUCCEEDED(SaveToBytes(d.Get(), b)))
                *result = a == b ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        kv::Bstr x, y;
        if (SUCCEEDED(Self()->get_String(&x)) && SUCCEEDED(other->get_String(&y)))
            *result = std::u16string_view(x.Get() ? x.Get() : u"") == std::u16string_view(y.Get() ? y.Get() : u"")
                          ? VARIANT_TRUE
                          : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CopyTo(_IData* target) noexcept override
    {
        if (!target)
            return E_INVALIDARG;
        kv::Variant v;
        HRESULT hr = Self()->get_Value(&v);
        return FAILED(hr) ? hr : target->put_Value(v);
    }
    HRESULT Clone(_IData** copy) noexcept override
    {
        if (!copy)
            return E_INVALIDARG;
        *copy = nullptr;
        Derived* p = nullptr;
        HRESULT hr = kv::CreateObject(&p);
        if (FAILED(hr))
            return hr;
        p->AssignFrom(*Self());
        *copy = static_cast<_IData*>(p);
        return S_OK;
    }
    HRESULT ForceRecalc() noexcept override
    {
        Changed();
        return S_OK;
    }

    // IPersistUndo: the record is the stream form as one block.
    HRESULT GetUndoID(IUndoBuffer* buf, int* id) noexcept override { return m_undo.GetID(buf, id); }
    HRESULT SetUndoID(int id) noexcept override { return m_undo.SetID(id); }
    HRESULT SaveUndo(IUndoBuffer* buf, int flags) noexcept override
    {
        return m_undo.SaveBlock(buf, flags, [this](std::vector<BYTE>& bytes) { return SaveToBytes(this, bytes); });
    }
    HRESULT LoadUndo(IUndoStorage* st, int flags) noexcept override
    {
        return m_undo.LoadBlock(st, flags, [this](const std::vector<BYTE>& bytes) {
            HRESULT hr = LoadFromBytes(this, bytes);
            if (FAILED(hr))
                return hr;
            m_undo.modified = false;
            Notify();
            return S_OK;
        });
    }

protected:
    static constexpr BYTE kVersion = 1;
    // Every value but a long text fits.
    static constexpr size_t kSaveRoomBytes = 256;

    Derived* Self() noexcept { return static_cast<Derived*>(this); }
    // Every change of the value: mark it for undo and tell the owner.
    void Changed() noexcept
    {
        m_undo.modified = true;
        Notify();
    }
    void Notify() noexcept { m_site.Tell(static_cast<_IData*>(this)); }
    // field = v, told as a change only when it is one.
    template <class T>
    HRESULT Assign(T& field, T v) noexcept
    {
        if (!(v == field)) {
            field = std::move(v);
            Changed();
        }
        return S_OK;
    }

    common::DataSite m_site;
    common::UndoSlot m_undo;
};

// The members each basic type defines for itself in DataTypes.cpp: the
// scalar faces of _IData and its value's stream form.
#define KVHOST_DATA_VALUE_MEMBERS                        \
    HRESULT get_Value(VARIANT* v) noexcept override;     \
    HRESULT put_Value(VARIANT v) noexcept override;      \
    HRESULT get_Int(int* v) noexcept override;           \
    HRESULT put_Int(int v) noexcept override;            \
    HRESULT get_Double(double* v) noexcept override;     \
    HRESULT put_Double(double v) noexcept override;      \
    HRESULT get_String(BSTR* v) noexcept override;       \
    HRESULT put_String(BSTR v) noexcept override;        \
    void SaveValue(common::ByteWriter& w) const;         \
    HRESULT LoadValue(IStream* s) noexcept;

// ---------------------------------------------------------------------------

class CIntegerData : public CDataBase<CIntegerData> {
public:
    static constexpr const CLSID& kClsid = CLSID_IntegerData;
    static constexpr int kTypeID = DT_INTEGER;
    KVHOST_DATA_VALUE_MEMBERS
    void AssignFrom(const CIntegerData& o) noexcept { m_value = o.m_value; }

protected:
    ~CIntegerData() override = default;

private:
    int m_value = 0;
};

class CDoubleData : public CDataBase<CDoubleData, INumberFormat, IData, IDataChangeCount> {
public:
    static constexpr const CLSID& kClsid = CLSID_DoubleData;
    static constexpr int kTypeID = DT_DOUBLE;
    KVHOST_DATA_VALUE_MEMBERS
    HRESULT GetFlags(int* f) noexcept override;
    HRESULT SetFlags(int f) noexcept override;
    HRESULT GetDisplayDecimals(int* d) noexcept override;
    HRESULT SetDisplayDecimals(int d) noexcept override;
    HRESULT GetDecimals(int* d) noexcept override;
    HRESULT SetDecimals(int d) noexcept override;
    // IDataChangeCount: every write of a field below is counted.
    uint32_t ChangeCount() noexcept override { return m_site.Changes(); }
    void AssignFrom(const CDoubleData& o) noexcept
    {
        m_site.Count();
        m_value = o.m_value;
        m_display = o.m_display;
        m_decimals = o.m_decimals;
        m_flags = o.m_flags;
    }

protected:
    ~CDoubleData() override = default;

private:
    double Rounded(double v) const noexcept;
    double m_value = 0;
    int m_display = -1;
    int m_decimals = -1;
    int m_flags = 0;
};

class CStringData : public CDataBase<CStringData, _IData, IData, ITextView, IDataChangeCount> {
public:
    static constexpr const CLSID& kClsid = CLSID_StringData;
    static constexpr int kTypeID = DT_STRING;
    KVHOST_DATA_VALUE_MEMBERS
    // ITextView: the text get_String copies.
    HRESULT ViewText(LPCOLESTR* ppszText, UINT* pcchText) noexcept override;
    // IDataChangeCount: every change of the text is counted.
    uint32_t ChangeCount() noexcept override { return m_site.Changes(); }
    void AssignFrom(const CStringData& o)
    {
        m_site.Count();
        m_value = o.m_value;
        m_number = o.m_number;
    }

    // What get_Double makes of a text: whether the whole text is a finite
    // number, and the number a failed read still hands out (a leading part's
    // value, an infinity) or none.
    struct TextNumber {
        bool known = false;  // false: not read since the text last changed
        bool ok = false;
        bool written = false;
        double value = 0;
    };

protected:
    ~CStringData() override = default;

private:
    // Every change of the text goes through here, so the number read from
    // it is read again after any change.
    HRESULT SetText(std::u16string t) noexcept
    {
        m_number.known = false;
        return Assign(m_value, std::move(t));
    }

    std::u16string m_value;
    TextNumber m_number;  // read from m_value on demand
};

class CBooleanData : public CDataBase<CBooleanData> {
public:
    static constexpr const CLSID& kClsid = CLSID_BooleanData;
    static constexpr int kTypeID = DT_BOOLEAN;
    KVHOST_DATA_VALUE_MEMBERS
    void AssignFrom(const CBooleanData& o) noexcept { m_value = o.m_value; }

protected:
    ~CBooleanData() override = default;

private:
    bool m_value = false;
};

class CDateTimeData : public CDataBase<CDateTimeData, IDateTimeFormat, IDateTimeData> {
public:
    static constexpr const CLSID& kClsid = CLSID_DateTimeData;
    static constexpr int kTypeID = DT_DATETIME;
    KVHOST_DATA_VALUE_MEMBERS
    HRESULT GetValue(SYSTEMTIME* v) noexcept override;
    HRESULT SetValue(SYSTEMTIME v) noexcept override;
    HRESULT IsSet() noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT GetStyle(int* s) noexcept override;
    HRESULT SetStyle(int s) noexcept override;
    HRESULT get_Year(int* v) noexcept override { return Part(v, m_value.wYear); }
    HRESULT put_Year(int v) noexcept override { return SetPart(&SYSTEMTIME::wYear, v); }
    HRESULT get_Month(int* v) noexcept override { return Part(v, m_value.wMonth); }
    HRESULT put_Month(int v) noexcept override { return SetPart(&SYSTEMTIME::wMonth, v); }
    HRESULT get_Day(int* v) noexcept override { return Part(v, m_value.wDay); }
    HRESULT put_Day(int v) noexcept override { return SetPart(&SYSTEMTIME::wDay, v); }
    HRESULT get_Hour(int* v) noexcept override { return Part(v, m_value.wHour); }
    HRESULT put_Hour(int v) noexcept override { return SetPart(&SYSTEMTIME::wHour, v); }
    HRESULT get_Minute(int* v) noexcept override { return Part(v, m_value.wMinute); }
    HRESULT put_Minute(int v) noexcept override { return SetPart(&SYSTEMTIME::wMinute, v); }
    HRESULT get_IsSet(VARIANT_BOOL* v) noexcept override;
    HRESULT Clear() noexcept override { return Reset(); }
    HRESULT get_Date(DATE* v) noexcept override;
    HRESULT put_Date(DATE v) noexcept override;
    HRESULT GetFormat(BSTR* f) noexcept override;
    void AssignFrom(const CDateTimeData& o) noexcept
    {
        m_set = o.m_set;
        m_value = o.m_value;
        m_style = o.m_style;
    }
    // A SYSTEMTIME this type accepts: a real calendar date and time.
    static bool Valid(const SYSTEMTIME& t) noexcept;
    // The day of the week kept with a valid date: the one its OLE date gives.
    static WORD KeptDayOfWeek(const SYSTEMTIME& t) noexcept;

protected:
    ~CDateTimeData() override = default;

private:
    HRESULT Part(int* out, WORD v) noexcept;
    HRESULT SetPart(WORD SYSTEMTIME::*field, int v) noexcept;
    bool m_set = false;
    SYSTEMTIME m_value{};
    int m_style = DTF_DATE;
};

class CGuidData : public CDataBase<CGuidData, _IData, IGuidData> {
public:
    static constexpr const CLSID& kClsid = CLSID_GuidData;
    static constexpr int kTypeID = DT_GUID;
    KVHOST_DATA_VALUE_MEMBERS
    HRESULT GetGUID(GUID* v) noexcept override;
    HRESULT SetGUID(GUID v) noexcept override;
    void AssignFrom(const CGuidData& o) noexcept { m_value = o.m_value; }

protected:
    ~CGuidData() override = default;

private:
    GUID m_value{};
};

// Creates a basic data object of `clsid` in this library (no registry),
// or answers REGDB_E_CLASSNOTREG.
HRESULT CreateBasicData(REFCLSID clsid, _IData** out) noexcept;
// The stored form of a basic data object whose text value is `text`.
HRESULT InitialValueBytes(REFCLSID clsid, std::u16string_view text, std::vector<BYTE>& out) noexcept;
// The basic data types' stream forms as a saving line writes them itself
// (the host's data cache lends them, IDataDirectSaves).
std::span<const common::DirectDataSave> BasicDataDirectSaves() noexcept;

}  // namespace kvhost
