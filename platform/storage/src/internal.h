// Pieces shared by the memory objects and the compound-file objects.
#pragma once

#include <kvcom/object.h>
#include <kvstorage/storage.h>

#include <string_view>
#include <utility>

namespace kv::storage {

// The address and size of a global block without taking a lock (the
// objects of this library hold their blocks for their whole life).
bool GlobalBlock(HGLOBAL h, uint8_t*& data, size_t& size) noexcept;

// Implemented by the memory stream and the memory byte array, so that the
// block can be handed back to whoever asks for it.
struct IKvHGlobalOwner : IUnknown {
    KV_INTERFACE_ID(IUnknown, "6B1C3F52-0E7A-4C55-9E33-5A0D2C7B41E1");
    virtual HGLOBAL OwnedHGlobal() noexcept = 0;
};

// A new object of class Object made from `args`, handed out through one of
// its interfaces; `out` is left as it is when the object is not made.
template <class Object, class Interface, class... Args>
HRESULT CreateObjectAs(Interface** out, Args&&... args) noexcept
{
    Object* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, std::forward<Args>(args)...);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

// A STATSTG name: a CoTaskMemAlloc copy, or null with STATFLAG_NONAME.
HRESULT CopyStatName(std::u16string_view name, DWORD grfStatFlag, LPOLESTR& out) noexcept;

// Streams of this library hold at most this many bytes: the files keep
// stream sizes in 32 bits.
constexpr uint64_t kMaxStreamSize = 0xFFFFFFFFull;

// Start position plus offset for Seek, or false when it would fall before 0
// or beyond what a position can hold.
bool SeekTarget(uint64_t pos, uint64_t size, LARGE_INTEGER move, DWORD origin, uint64_t& out) noexcept;

// Copies up to cb bytes from the current position of one stream to another
// in bounded pieces, through their own Read and Write.
HRESULT CopyStreamRange(IStream* from, IStream* to, uint64_t cb, uint64_t& read, uint64_t& written) noexcept;

}  // namespace kv::storage
