// What every resource data type shares: the data-object faces (IData with the
// holder's site, _IData and its dispatch table), the stream envelope, undo
// records and comparison. A type supplies a State (a value with Write, Read
// and ==) and its faces; Derived gives kClsid, kTypeID, Number() and
// kNumberIsCount (the scalar a cell shows for it).
#pragma once

#include "ResourceStream.h"
#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/ResourceData.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <charconv>
#include <cmath>
#include <span>
#include <utility>

namespace kvres {

// A number as a cell shows it: a count whole, an amount with two decimals.
std::u16string NumberText(double v, bool whole);

template <class Derived, class State, class... Faces>
class CResourceData : public kv::ComImpl<Derived, Faces..., IPersistMemberData, IPersistUndo> {
    using Primary = typename kv::ComImpl<Derived, Faces..., IPersistMemberData, IPersistUndo>::PrimaryInterface;

public:
    static std::span<const kv::DispMember> DispTable()
    {
        static const kv::DispMember t[] = {
            kv::DispGet<Derived, &Derived::get_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispPut<Derived, &Derived::put_Value>(DISPID_IDATA_VALUE, u"Value"),
            kv::DispGet<Derived, &Derived::get_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispPut<Derived, &Derived::put_Int>(DISPID_IDATA_INT, u"Int"),
            kv::DispGet<Derived, &Derived::get_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispPut<Derived, &Derived::put_Double>(DISPID_IDATA_DOUBLE, u"Double"),
            kv::DispGet<Derived, &Derived::get_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispPut<Derived, &Derived::put_String>(DISPID_IDATA_STRING, u"String"),
            kv::DispGet<Derived, &Derived::get_type>(DISPID_IDATA_TYPE, u"type"),
            kv::DispMethodRet<Derived, &Derived::IsEqual>(DISPID_IDATA_ISEQUAL, u"IsEqual"),
            kv::DispMethod<Derived, &Derived::CopyTo>(DISPID_IDATA_COPYTO, u"CopyTo"),
            kv::DispMethodRet<Derived, &Derived::Clone>(DISPID_IDATA_CLONE, u"Clone"),
            kv::DispMethod<Derived, &Derived::ForceRecalc>(DISPID_IDATA_FORCERECALC, u"ForceRecalc"),
        };
        return t;
    }

    // --- IData and IPersistMemberData: one Load and Save serve both.
    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override
    {
        m_site = site;  // the holder holds us, not the other way round
        m_cookie = site ? cookie : 0;
        return S_OK;
    }
    HRESULT GetClassID(GUID* clsid) noexcept override
    {
        if (!clsid)
            return E_INVALIDARG;
        *clsid = Derived::kClsid;
        return S_OK;
    }
    HRESULT Save(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        HRESULT hr = Payload(bytes);
        return FAILED(hr) ? hr : WriteEnvelope(s, bytes);
    }
    HRESULT Load(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        HRESULT hr = ReadEnvelope(s, bytes);
        if (FAILED(hr))
            return kv::SetError(hr, IData::iid, u"Данные ресурса повреждены или неполны.");
        if (FAILED(hr = Parse(bytes)))
            return kv::SetError(hr, IData::iid, u"Данные ресурса повреждены или неполны.");
        m_modified = true;
        return S_OK;
    }

    // --- _IData: the value is the whole state; the scalar faces show one number.
    HRESULT get_Value(VARIANT* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        VariantInit(v);
        const double n = Self()->Number();
        if (Derived::kNumberIsCount) {
            v->vt = VT_I4;
            v->lVal = LONG(n);
        } else {
            v->vt = VT_R8;
            v->dblVal = n;
        }
        return S_OK;
    }
    HRESULT put_Value(VARIANT) noexcept override { return E_NOTIMPL; }
    HRESULT get_Int(int* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        const double n = std::round(Self()->Number());
        *v = std::fabs(n) < 2147483647.0 ? int(n) : 0;
        return S_OK;
    }
    HRESULT put_Int(int) noexcept override { return E_NOTIMPL; }
    HRESULT get_Double(double* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        *v = Self()->Number();
        return S_OK;
    }
    HRESULT put_Double(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_String(BSTR* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        *v = nullptr;
        try {
            std::u16string t = NumberText(Self()->Number(), Derived::kNumberIsCount);
            *v = SysAllocStringLen(t.data(), UINT(t.size()));
        } catch (const std::bad_alloc&) {
        }
        return *v ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int* t) noexcept override
    {
        if (!t)
            return E_INVALIDARG;
        *t = Derived::kTypeID;
        return S_OK;
    }
    HRESULT IsEqual(_IData* other, VARIANT_BOOL* result) noexcept override
    {
        if (!other || !result)
            return E_INVALIDARG;
        const Derived* o = Same(other);
        *result = o && o->m_state == m_state ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT CopyTo(_IData* target) noexcept override
    {
        Derived* o = Same(target);
        if (!o)
            return E_INVALIDARG;
        if (o == Self())
            return S_OK;
        try {
            o->m_state = m_state;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        o->Changed();
        return S_OK;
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
        try {
            p->m_state = m_state;
        } catch (const std::bad_alloc&) {
            static_cast<Primary*>(p)->Release();
            return E_OUTOFMEMORY;
        }
        *copy = static_cast<_IData*>(p);
        return S_OK;
    }
    HRESULT ForceRecalc() noexcept override
    {
        Changed();
        return S_OK;
    }

    // --- IPersistUndo: the record is the stream payload.
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override
    {
        if (!id)
            return E_INVALIDARG;
        if (m_undoID == 0 && buffer) {
            HRESULT hr = buffer->NewObjectID(&m_undoID);
            if (FAILED(hr))
                return hr;
        }
        *id = m_undoID;
        return S_OK;
    }
    HRESULT SetUndoID(int id) noexcept override
    {
        m_undoID = id;
        return S_OK;
    }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override
    {
        if (!buffer)
            return E_INVALIDARG;
        int id = 0;
        HRESULT hr = GetUndoID(buffer, &id);
        if (FAILED(hr))
            return hr;
        if ((flags & UNDO_SAVE_IF_MODIFIED) && !m_modified)
            return S_OK;
        if ((flags & UNDO_BEGIN_OBJECT) && FAILED(hr = buffer->BeginObject(id)))
            return hr;
        std::vector<uint8_t> bytes;
        if (FAILED(hr = Payload(bytes)) || FAILED(hr = WriteUndoRecord(buffer, bytes)))
            return hr;
        m_modified = false;
        return S_OK;
    }
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override
    {
        if (!storage)
            return E_INVALIDARG;
        if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(m_undoID) != S_OK)
            return S_FALSE;
        kv::ComPtr<IUndoBuffer> buffer;
        HRESULT hr = storage->OpenObject(m_undoID, &buffer);
        if (FAILED(hr))
            return hr;
        std::vector<uint8_t> bytes;
        if (FAILED(hr = ReadUndoRecord(buffer, bytes)) || FAILED(hr = Parse(bytes)))
            return hr;
        m_modified = false;
        Notify();
        return S_OK;
    }

    const State& Value() const noexcept { return m_state; }

protected:
    Derived* Self() noexcept { return static_cast<Derived*>(this); }
    const Derived* Self() const noexcept { return static_cast<const Derived*>(this); }

    // Every change of the value: remembered for undo and told to the holder.
    void Changed() noexcept
    {
        m_modified = true;
        Notify();
    }
    void Notify() noexcept
    {
        if (m_site)
            m_site->OnDataChange(m_cookie, static_cast<_IData*>(Self()));
    }

    // Runs an edit of the state; `f` answers S_OK when it changed the value,
    // S_FALSE when there was nothing to change (the caller sees S_OK), or an
    // error. Exceptions stay inside.
    template <class F>
    HRESULT Edit(F&& f) noexcept
    {
        HRESULT hr;
        try {
            hr = f(m_state);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        if (hr == S_OK)
            Changed();
        return hr == S_FALSE ? S_OK : hr;
    }
    // A cached value brought up to date by a query: kept for undo and the
    // stream, but no change of the holder's data.
    void Refreshed(State s) noexcept
    {
        if (!(s == m_state)) {
            m_state = std::move(s);
            m_modified = true;
        }
    }

    State m_state;

private:
    HRESULT Payload(std::vector<uint8_t>& out) const noexcept
    {
        try {
            ByteWriter w;
            m_state.Write(w);
            out = w.Bytes();
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    // The value changes only when the whole payload reads back cleanly.
    HRESULT Parse(const std::vector<uint8_t>& bytes) noexcept
    {
        try {
            State s;
            ByteReader r(bytes.data(), bytes.size());
            if (!s.Read(r) || !r.AtEnd())
                return STG_E_DOCFILECORRUPT;
            m_state = std::move(s);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // `p` when it is an object of this very class (checked by class ID
    // before the cast is trusted).
    static Derived* Same(IUnknown* p) noexcept
    {
        if (!p)
            return nullptr;
        kv::ComPtr<IData> data;
        GUID clsid{};
        if (p->QueryInterface(IData::iid, data.PutVoid()) != S_OK || FAILED(data->GetClassID(&clsid)) ||
            clsid != Derived::kClsid)
            return nullptr;
        kv::ComPtr<Primary> face;
        if (p->QueryInterface(Primary::iid, face.PutVoid()) != S_OK)
            return nullptr;
        return static_cast<Derived*>(face.Get());
    }

    IDataSite* m_site = nullptr;
    ULONG m_cookie = 0;
    int m_undoID = 0;
    bool m_modified = true;
};

// The class object of a resource data type: creates it and tells its data
// type ID and name.
template <class T>
class CDataFactory : public kv::ComImpl<CDataFactory<T>, IClassFactory, IDataTypeInfo> {
public:
    static constexpr bool kLocksModule = false;
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) noexcept override
    {
        return kv::CreatorOf<T>(outer, riid, ppv);
    }
    HRESULT LockServer(BOOL lock) noexcept override
    {
        lock ? kv::Module().Lock() : kv::Module().Unlock();
        return S_OK;
    }
    HRESULT GetTypeID(int* id) noexcept override
    {
        if (!id)
            return E_POINTER;
        *id = T::kTypeID;
        return S_OK;
    }
    HRESULT GetTypeName(BSTR* name) noexcept override
    {
        if (!name)
            return E_POINTER;
        *name = SysAllocString(T::kTypeName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

protected:
    ~CDataFactory() override = default;
};

template <class T>
HRESULT DataClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<CDataFactory<T>>(riid, ppv);
}

}  // namespace kvres
