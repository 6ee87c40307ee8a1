// What every resource data type shares: the data-object faces (IData with the
// holder's site, _IData and its dispatch table), the stream envelope, undo
// records and comparison. A type supplies a State (a value with Write, Read
// and ==) and its faces; Derived gives kClsid, kTypeID, Number() and
// kNumberIsCount (the scalar a cell shows for it).
#pragma once

#include "ResourceStream.h"
#include "common/Guarded.h"
#include "idl/Data.h"
#include "common/DataObject.h"
#include "common/NumberText.h"
#include "idl/Host.h"
#include "idl/ResourceData.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/errorinfo.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <charconv>
#include <cmath>
#include <concepts>
#include <cstring>
#include <span>
#include <utility>

namespace kvres {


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

    // --- IData and IPersistMemberData: one Load and Save serve both. The
    // stream holds a version byte, then the payload as one block.
    HRESULT SetSite(IDataSite* site, ULONG cookie) noexcept override { return m_site.Set(site, cookie); }
    HRESULT GetClassID(GUID* clsid) noexcept override { return common::Out(clsid, Derived::kClsid); }
    HRESULT Save(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        // A payload that fits is laid out on the stack after the version and
        // its length, and the three reach the stream in one write: a plan
        // writes thousands of these.
        uint8_t room[kSaveRoomBytes];
        // A state that lays its payload out itself (the bytes its Write
        // writes) does so straight after the envelope's head.
        if constexpr (requires(const State& st, uint8_t* out, size_t n) {
                          { st.Lay(out, n) } -> std::same_as<size_t>;
                      }) {
            if (const size_t n = m_state.Lay(room + kEnvelopeHeadBytes, sizeof room - kEnvelopeHeadBytes)) {
                LayHead(room, n);
                return common::WriteExact(s, room, ULONG(kEnvelopeHeadBytes + n));
            }
            // One that tells its size first is laid out in a block of its own
            // when the room is too small (a resource's list of all its jobs).
            if constexpr (requires(const State& st) {
                              { st.Bytes() } -> std::same_as<size_t>;
                          }) {
                const size_t n = m_state.Bytes();
                if (n <= common::kMaxBlockSize)
                    return common::Guarded([&] {
                        std::vector<uint8_t> bytes(kEnvelopeHeadBytes + n);
                        if (m_state.Lay(bytes.data() + kEnvelopeHeadBytes, n) != n)
                            return E_FAIL;
                        LayHead(bytes.data(), n);
                        return common::WriteExact(s, bytes.data(), ULONG(bytes.size()));
                    });
            }
        }
        HRESULT hr = common::Guarded([&] {
            ByteWriter f(room + kEnvelopeHeadBytes, sizeof room - kEnvelopeHeadBytes);
            m_state.Write(f);
            if (FAILED(f.Status()))
                return S_FALSE;
            ByteWriter head(room, kEnvelopeHeadBytes);
            head.U8(kEnvelopeVersion);
            head.U32(uint32_t(f.Position()));
            return common::WriteExact(s, room, ULONG(kEnvelopeHeadBytes + f.Position()));
        });
        if (hr != S_FALSE)
            return hr;
        std::vector<uint8_t> bytes;
        hr = Payload(bytes);
        if (SUCCEEDED(hr) && SUCCEEDED(hr = common::WriteExact(s, &kEnvelopeVersion, 1)))
            hr = common::WriteBlock(s, bytes);
        return hr;
    }
    HRESULT Load(IStream* s) noexcept override
    {
        if (!s)
            return E_INVALIDARG;
        HRESULT hr = LoadLent(s);
        if (hr == S_FALSE) {
            uint8_t version = 0;
            std::vector<uint8_t> bytes;
            hr = common::ReadExact(s, &version, 1);
            if (SUCCEEDED(hr) && version != kEnvelopeVersion)
                hr = STG_E_DOCFILECORRUPT;
            if (SUCCEEDED(hr) && SUCCEEDED(hr = common::ReadBlock(s, bytes)))
                hr = Parse(bytes);
        }
        if (FAILED(hr))
            return kv::SetError(hr, IData::iid, u"Данные ресурса повреждены или неполны.");
        m_undo.modified = true;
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
    HRESULT get_Double(double* v) noexcept override { return common::Out(v, Self()->Number()); }
    HRESULT put_Double(double) noexcept override { return E_NOTIMPL; }
    HRESULT get_String(BSTR* v) noexcept override
    {
        if (!v)
            return E_INVALIDARG;
        *v = nullptr;
        return common::Guarded([&] {
            std::u16string t = common::PlainNumberText(Self()->Number(), Derived::kNumberIsCount);
            *v = SysAllocStringLen(t.data(), UINT(t.size()));
            return *v ? S_OK : E_OUTOFMEMORY;
        });
    }
    HRESULT put_String(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(int* t) noexcept override { return common::Out(t, Derived::kTypeID); }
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
        HRESULT hr = common::Guarded([&] {
            o->m_state = m_state;
            o->StateReplaced();
            return S_OK;
        });
        if (SUCCEEDED(hr))
            o->Changed();
        return hr;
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
        if (FAILED(hr = common::Guarded([&] {
                p->m_state = m_state;
                return S_OK;
            }))) {
            static_cast<Primary*>(p)->Release();
            return hr;
        }
        *copy = static_cast<_IData*>(p);
        return S_OK;
    }
    HRESULT ForceRecalc() noexcept override
    {
        Changed();
        return S_OK;
    }

    // --- IPersistUndo: the record is the payload as one block.
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override { return m_undo.GetID(buffer, id); }
    HRESULT SetUndoID(int id) noexcept override { return m_undo.SetID(id); }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override
    {
        return m_undo.SaveBlock(buffer, flags, [this](std::vector<uint8_t>& bytes) { return Payload(bytes); });
    }
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override
    {
        return m_undo.LoadBlock(storage, flags, [this](const std::vector<uint8_t>& bytes) {
            HRESULT hr = Parse(bytes);
            if (FAILED(hr))
                return hr;
            m_undo.modified = false;
            Notify();
            return S_OK;
        });
    }

    const State& Value() const noexcept { return m_state; }
    // Called when the state was set from outside (a stream, an undo record,
    // another object's CopyTo): a type that keeps what its state was worked
    // out from forgets it here.
    void StateReplaced() noexcept {}

protected:
    Derived* Self() noexcept { return static_cast<Derived*>(this); }
    const Derived* Self() const noexcept { return static_cast<const Derived*>(this); }

    // Every change of the value: remembered for undo and told to the holder.
    void Changed() noexcept
    {
        m_undo.modified = true;
        Notify();
    }
    void Notify() noexcept { m_site.Tell(static_cast<_IData*>(Self())); }

    // Runs an edit of the state; `f` answers S_OK when it changed the value,
    // S_FALSE when there was nothing to change (the caller sees S_OK), or an
    // error. Exceptions stay inside.
    template <class F>
    HRESULT Edit(F&& f) noexcept
    {
        HRESULT hr = common::Guarded([&] { return f(m_state); });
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
            m_undo.modified = true;
        }
    }

    State m_state;

private:
    // The version byte and the block's length before the payload in the stream.
    static constexpr size_t kEnvelopeHeadBytes = 1 + 4;
    // Every payload of a job's resources fits; a resource's list of all its
    // jobs may not.
    static constexpr size_t kSaveRoomBytes = 1024;

    // The envelope's head of a payload of `n` bytes (at most
    // common::kMaxBlockSize): the version and the length, little-endian as
    // ByteWriter::U32 writes it.
    static void LayHead(uint8_t* out, size_t n) noexcept
    {
        const uint32_t length = uint32_t(n);
        out[0] = kEnvelopeVersion;
        std::memcpy(out + 1, &length, 4);
    }
    HRESULT Payload(std::vector<uint8_t>& out) const noexcept
    {
        return common::Guarded([&] {
            ByteWriter w;
            m_state.Write(w);
            out = w.TakeBytes();
            return S_OK;
        });
    }
    // The envelope read from the bytes the stream lends, when they hold all
    // of it (a plan's thousands of resource cells each take a few hundred
    // bytes); S_FALSE, nothing taken, when the stream lends none or too few,
    // or the version is not this one.
    HRESULT LoadLent(IStream* s) noexcept
    {
        constexpr ULONG kHead = 1 + 4;
        kv::ComPtr<common::IStreamBytes> lender;
        const uint8_t* p = nullptr;
        ULONG n = 0;
        if (s->QueryInterface(common::IStreamBytes::iid, lender.PutVoid()) != S_OK ||
            FAILED(lender->Peek(common::IStreamBytes::kMostPeeked, &p, &n)) || !p || n < kHead ||
            p[0] != kEnvelopeVersion)
            return S_FALSE;
        const uint32_t size = uint32_t(p[1]) | uint32_t(p[2]) << 8 | uint32_t(p[3]) << 16 | uint32_t(p[4]) << 24;
        if (size > n - kHead)
            return S_FALSE;
        const HRESULT hr = Parse({p + kHead, size});
        lender->Advance(kHead + size);
        return hr;
    }
    // The value changes only when the whole payload reads back cleanly.
    HRESULT Parse(std::span<const uint8_t> bytes) noexcept
    {
        return common::Guarded([&] {
            State s;
            ByteReader r(bytes.data(), bytes.size());
            if (!s.Read(r) || !r.AtEnd())
                return STG_E_DOCFILECORRUPT;
            m_state = std::move(s);
            Self()->StateReplaced();
            return S_OK;
        });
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

    common::DataSite m_site;
    common::UndoSlot m_undo;
};

// The class object of a resource data type: creates it and tells its data
// type ID and name.
using common::DataClassObject;

}  // namespace kvres
