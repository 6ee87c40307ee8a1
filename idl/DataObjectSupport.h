// What the data objects of every library share, whatever value they hold
// (the host's basic types, the calendar, the resource types, the time
// division): out-pointer answers, the holder's site, exact stream reads and
// writes, the length-prefixed block, the undo bookkeeping behind
// IPersistUndo and the class object that also tells the data type.
// Header only: include it where a data object is implemented.
#pragma once

#include "idl/Data.h"
#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

namespace kvdata {

// Runs f; nothing thrown escapes, running out of memory is E_OUTOFMEMORY.
template <class F>
HRESULT Guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// *out = value; E_INVALIDARG for a null out-pointer.
template <class T, class V>
HRESULT Out(T* out, const V& value) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = value;
    return S_OK;
}

// The holder a data object tells about its changes (IData::SetSite). The
// holder keeps the object, so the site is kept without a reference.
class DataSite {
public:
    HRESULT Set(IDataSite* site, ULONG cookie) noexcept
    {
        m_site = site;
        m_cookie = site ? cookie : 0;
        return S_OK;
    }
    // The object stays alive through the call even when the holder lets go
    // of it in there.
    void Tell(_IData* data) noexcept
    {
        if (!m_site)
            return;
        data->AddRef();
        m_site->OnDataChange(m_cookie, data);
        data->Release();
    }

private:
    IDataSite* m_site = nullptr;
    ULONG m_cookie = 0;
};

// Exact reads and writes, the same over a stream and an undo record: a short
// stream read is STG_E_READFAULT, a short write STG_E_WRITEFAULT; an undo
// record refuses a read past its end by itself.
inline HRESULT ReadExact(IStream* s, void* p, ULONG n) noexcept
{
    ULONG got = 0;
    HRESULT hr = s->Read(p, n, &got);
    if (FAILED(hr))
        return hr;
    return got == n ? S_OK : STG_E_READFAULT;
}
inline HRESULT WriteExact(IStream* s, const void* p, ULONG n) noexcept
{
    ULONG written = 0;
    HRESULT hr = s->Write(p, n, &written);
    if (FAILED(hr))
        return hr;
    return written == n ? S_OK : STG_E_WRITEFAULT;
}
inline HRESULT ReadExact(IUndoBuffer* b, void* p, ULONG n) noexcept
{
    HRESULT hr = b->Read(p, n);
    return FAILED(hr) ? hr : S_OK;
}
inline HRESULT WriteExact(IUndoBuffer* b, const void* p, ULONG n) noexcept
{
    HRESULT hr = b->Write(p, n);
    return FAILED(hr) ? hr : S_OK;
}

// A 32-bit integer, little-endian.
template <class Sink>
HRESULT WriteLE32(Sink* s, uint32_t v) noexcept
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    return WriteExact(s, b, 4);
}
template <class Source, class Int>
HRESULT ReadLE32(Source* s, Int& v) noexcept
{
    static_assert(sizeof(Int) == 4);
    uint8_t b[4];
    HRESULT hr = ReadExact(s, b, 4);
    if (SUCCEEDED(hr))
        v = Int(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    return hr;
}

// No data object's block comes near this; a longer length is damage.
inline constexpr uint32_t kMaxBlockSize = 64u << 20;

// A block: its length (u32, little-endian), then its bytes.
template <class Sink>
HRESULT WriteBlock(Sink* s, std::span<const uint8_t> bytes) noexcept
{
    if (bytes.size() > kMaxBlockSize)
        return E_FAIL;
    HRESULT hr = WriteLE32(s, uint32_t(bytes.size()));
    if (SUCCEEDED(hr) && !bytes.empty())
        hr = WriteExact(s, bytes.data(), ULONG(bytes.size()));
    return hr;
}

// Reads a block in pieces, so that a damaged length cannot make it allocate
// more than the source really holds. STG_E_DOCFILECORRUPT for a length over
// kMaxBlockSize, the failing read's answer for a source cut short.
template <class Source>
HRESULT ReadBlock(Source* s, std::vector<uint8_t>& out) noexcept
{
    constexpr uint32_t kPiece = 64 * 1024;
    uint32_t n = 0;
    HRESULT hr = ReadLE32(s, n);
    if (FAILED(hr))
        return hr;
    if (n > kMaxBlockSize)
        return STG_E_DOCFILECORRUPT;
    return Guarded([&] {
        out.clear();
        HRESULT r = S_OK;
        while (SUCCEEDED(r) && out.size() < n) {
            const size_t at = out.size();
            out.resize(at + std::min<size_t>(kPiece, n - at));
            r = ReadExact(s, out.data() + at, ULONG(out.size() - at));
        }
        return r;
    });
}

// The undo side of a data object: its ID with the undo driver and whether it
// changed since its last record (set at construction).
struct UndoSlot {
    int id = 0;
    bool modified = true;

    // IPersistUndo::GetUndoID: the ID, taken from the buffer when there is
    // none yet and a buffer is given (0 otherwise).
    HRESULT GetID(IUndoBuffer* buffer, int* out) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        if (id == 0 && buffer) {
            HRESULT hr = buffer->NewObjectID(&id);
            if (FAILED(hr))
                return hr;
        }
        *out = id;
        return S_OK;
    }
    HRESULT SetID(int v) noexcept
    {
        id = v;
        return S_OK;
    }

    // IPersistUndo::SaveUndo around the object's record: takes an ID first.
    // When the flags ask only for a change and there was none, nothing is
    // written and the answer is `unchanged`. Otherwise the object is begun
    // when the flags say so, write(buffer) puts the record, and a record
    // written whole clears `modified`.
    template <class Write>
    HRESULT Save(IUndoBuffer* buffer, int flags, Write&& write, HRESULT unchanged = S_OK) noexcept
    {
        if (!buffer)
            return E_INVALIDARG;
        int own = 0;
        HRESULT hr = GetID(buffer, &own);
        if (FAILED(hr))
            return hr;
        if ((flags & UNDO_SAVE_IF_MODIFIED) && !modified)
            return unchanged;
        if ((flags & UNDO_BEGIN_OBJECT) && FAILED(hr = buffer->BeginObject(own)))
            return hr;
        if (FAILED(hr = Guarded([&] { return write(buffer); })))
            return hr;
        modified = false;
        return S_OK;
    }

    // IPersistUndo::LoadUndo around the object's record: E_POINTER for a
    // null storage; S_OK without reading when the storage keeps no record for
    // the ID and the flags do not ask to read anyway. Otherwise the record is
    // opened and read(record) answers; it also decides what `modified`
    // becomes.
    template <class Read>
    HRESULT Load(IUndoStorage* storage, int flags, Read&& read) noexcept
    {
        if (!storage)
            return E_POINTER;
        if (!(flags & UNDO_LOAD_ALWAYS) && storage->HasObject(id) != S_OK)
            return S_OK;
        kv::ComPtr<IUndoBuffer> record;
        HRESULT hr = storage->OpenObject(id, &record);
        if (FAILED(hr))
            return hr;
        if (!record)
            return E_FAIL;
        return Guarded([&] { return read(record.Get()); });
    }

    // The same for an object whose whole record is one block: bytes(v) fills
    // the block to save, take(v) takes back a block read whole.
    template <class Bytes>
    HRESULT SaveBlock(IUndoBuffer* buffer, int flags, Bytes&& bytes, HRESULT unchanged = S_OK) noexcept
    {
        return Save(
            buffer, flags,
            [&](IUndoBuffer* record) {
                std::vector<uint8_t> v;
                HRESULT hr = bytes(v);
                return FAILED(hr) ? hr : WriteBlock(record, v);
            },
            unchanged);
    }
    template <class Take>
    HRESULT LoadBlock(IUndoStorage* storage, int flags, Take&& take) noexcept
    {
        return Load(storage, flags, [&](IUndoBuffer* record) {
            std::vector<uint8_t> v;
            HRESULT hr = ReadBlock(record, v);
            return FAILED(hr) ? hr : take(v);
        });
    }
};

// The class object of a data type: creates T (no aggregation) and tells its
// type ID and name (IDataTypeInfo) from T::kTypeID and T::kTypeName.
template <class T>
class DataTypeFactory : public kv::ComImpl<DataTypeFactory<T>, IClassFactory, IDataTypeInfo> {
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
    HRESULT GetTypeID(int* id) noexcept override { return Out(id, T::kTypeID); }
    HRESULT GetTypeName(BSTR* name) noexcept override
    {
        if (!name)
            return E_INVALIDARG;
        *name = SysAllocString(T::kTypeName);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

protected:
    ~DataTypeFactory() override = default;
};

template <class T>
HRESULT DataClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::CreateInstance<DataTypeFactory<T>>(riid, ppv);
}

}  // namespace kvdata
