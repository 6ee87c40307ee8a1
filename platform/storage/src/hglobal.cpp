// Global memory blocks and the stream and byte array over them.
#include "internal.h"

#include <kvcom/object.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace kv::storage {

namespace {

// The record behind one handle. GlobalAlloc makes it and enters it in the map, the other Global
// functions look it up there under g_mutex, and GlobalFree ends it. The stream and byte array
// classes below keep a handle through SharedBlock rather than an address, and ask for the address
// afresh on each operation, because a resize may move the bytes.
struct Block {
    uint8_t* data = nullptr;
    // The size callers see through GlobalSize. It never exceeds capacity, and both may be 0 while
    // data is not null, since at least one byte is always allocated.
    size_t size = 0;
    size_t capacity = 0;
    // As passed to GlobalAlloc. The GMEM_MOVEABLE bit decides what the handle is and how Resize
    // allocates.
    UINT flags = 0;
    int locks = 0;
};

// Every live handle, so that a stale or foreign handle is refused rather
// than followed. A GMEM_FIXED block's handle is its address.
std::mutex g_mutex;
std::unordered_map<HGLOBAL, Block*>& Blocks()
{
    // Never deleted, so a handle freed while static objects are destroyed at exit still finds a
    // live map.
    static auto* m = new std::unordered_map<HGLOBAL, Block*>;
    return *m;
}

// Callers hold g_mutex. The handle is compared as a value and not followed, so a stale one gives
// null.
Block* Find(HGLOBAL h)
{
    auto& m = Blocks();
    auto it = m.find(h);
    return it == m.end() ? nullptr : it->second;
}

// Grows or shrinks a block; growth is geometric so that a stream written a
// little at a time does not copy itself over and over. New bytes are zero.
bool Resize(Block& b, size_t size)
{
    // A movable block is reallocated only when it outgrows its capacity; a fixed one on every
    // resize, even a shrink, and to the exact size.
    if (size > b.capacity || (b.flags & GMEM_MOVEABLE) == 0) {
        size_t cap = size;
        // With capacity 100, a size of 101 gives a capacity of 150, while a size of 400 gives 400.
        if ((b.flags & GMEM_MOVEABLE) && size > b.capacity)
            cap = std::max(size, b.capacity + b.capacity / 2);
        // At least one byte is asked for, since realloc with 0 may free the block and return null,
        // which would read as a failure. On a real failure the old bytes and the record stay as
        // they were.
        auto* p = static_cast<uint8_t*>(std::realloc(b.data, std::max<size_t>(cap, 1)));
        if (!p)
            return false;
        b.data = p;
        b.capacity = cap;
    }
    // Zeroing starts at the old size, not the old capacity: a movable block cut from 100 bytes to
    // 40 keeps its old bytes 40 to 99, and they must be cleared when it grows again.
    if (size > b.size)
        std::memset(b.data + b.size, 0, size - b.size);
    b.size = size;
    return true;
}

}  // namespace

// The address holds until the block is next resized or freed. The mutex covers the lookup, not the
// caller's later use of the bytes.
bool GlobalBlock(HGLOBAL h, uint8_t*& data, size_t& size) noexcept
{
    std::lock_guard lock(g_mutex);
    Block* b = Find(h);
    if (!b)
        return false;
    data = b->data;
    size = b->size;
    return true;
}

// The result stays null unless a name was really copied, so a STATSTG can be handed back after a
// failure without a stray pointer. The caller frees the copy with CoTaskMemFree.
HRESULT CopyStatName(std::u16string_view name, DWORD grfStatFlag, LPOLESTR& out) noexcept
{
    out = nullptr;
    if (grfStatFlag & STATFLAG_NONAME)
        return S_OK;
    // The view carries no terminator, so one more unit is allocated and set below: a name of 8
    // units takes 9.
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((name.size() + 1) * sizeof(OLECHAR)));
    if (!p)
        return E_OUTOFMEMORY;
    std::copy(name.begin(), name.end(), p);
    p[name.size()] = 0;
    out = p;
    return S_OK;
}

// With size 100, STREAM_SEEK_END and -30 give 70; from position 10, -11 is refused. A target past
// the end is allowed. On false, out is not set.
bool SeekTarget(uint64_t pos, uint64_t size, LARGE_INTEGER move, DWORD origin, uint64_t& out) noexcept
{
    uint64_t base;
    switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = pos; break;
    case STREAM_SEEK_END: base = size; break;
    default: return false;
    }
    int64_t d = move.QuadPart;
    if (d < 0) {
        // Negating as unsigned is defined for the smallest int64_t too, where -d would overflow.
        // For d = -5 it gives 5.
        uint64_t back = uint64_t(0) - uint64_t(d);
        if (back > base)
            return false;
        out = base - back;
    } else {
        // Compared by subtraction, so that the test itself cannot wrap.
        if (uint64_t(d) > UINT64_MAX - base)
            return false;
        out = base + uint64_t(d);
    }
    return true;
}

namespace {

// The block of a memory stream (shared with its clones) or byte array.
struct SharedBlock {
    // SetSize replaces this when a fixed block moves, so a stream and its clones have to share
    // this object; a handle kept by each of them would go stale.
    HGLOBAL h = nullptr;
    // When true, the block is freed with the last object that shares it. When false, the handle
    // outlives the objects and stays the caller's to free.
    bool deleteOnRelease = false;
    ~SharedBlock()
    {
        if (deleteOnRelease)
            GlobalFree(h);
    }
    bool Get(uint8_t*& data, size_t& size) const noexcept { return GlobalBlock(h, data, size); }
    // Goes through GlobalReAlloc so that the handle map stays in step with the block. When that
    // answers null, h is left as it was.
    bool SetSize(uint64_t size) noexcept
    {
        if (size > SIZE_MAX)
            return false;
        // The flag does not change the kind of block: GlobalReAlloc goes by the flags given at
        // allocation.
        HGLOBAL n = GlobalReAlloc(h, size_t(size), GMEM_MOVEABLE);
        if (!n)
            return false;
        h = n;  // a fixed block moves with its address
        return true;
    }
    // Copies cb bytes in at offset, growing the block as needed.
    HRESULT WriteAt(uint64_t offset, const void* pv, ULONG cb) noexcept
    {
        uint8_t* data;
        size_t size;
        // Asked before the zero-length case, so writing nothing to a freed block still answers
        // E_HANDLE.
        if (!Get(data, size))
            return E_HANDLE;
        // A write of nothing past the end does not grow the block.
        if (cb == 0)
            return S_OK;
        uint64_t end = offset + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        // A write past the end grows the block to where the write ends, and Resize zeroes the gap:
        // size 10, offset 20 and 5 bytes give size 25 with bytes 10 to 19 zero.
        if (end > size && !SetSize(end))
            return E_OUTOFMEMORY;
        // Fetched again, because SetSize may have moved the bytes and replaced the handle; the
        // address taken above would then dangle.
        Get(data, size);
        std::memcpy(data + offset, pv, cb);
        return S_OK;
    }
    // Gives what there is: size 100, offset 90 and cb 20 copy 10 bytes. A freed block and an
    // offset at or past the end both give 0, so the caller cannot tell them apart.
    ULONG ReadAt(uint64_t offset, void* pv, ULONG cb) const noexcept
    {
        uint8_t* data;
        size_t size;
        if (!Get(data, size) || offset >= size)
            return 0;
        ULONG n = ULONG(std::min<uint64_t>(cb, size - offset));
        std::memcpy(pv, data + offset, n);
        return n;
    }
    uint64_t Size() const noexcept
    {
        uint8_t* data;
        // Starts at 0 because Get leaves it alone when the handle is unknown; such a block counts
        // as empty.
        size_t size = 0;
        Get(data, size);
        return size;
    }
};

// Each stream has its own position over the shared block, so a clone sees the other's writes but
// seeks alone. The position may lie past the end: a read there gives nothing, a write there grows
// the block.
class CHGlobalStream final : public ComImpl<CHGlobalStream, IStream, IKvHGlobalOwner> {
public:
    explicit CHGlobalStream(std::shared_ptr<SharedBlock> block, uint64_t pos = 0)
        : m_block(std::move(block)), m_pos(pos)
    {
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        // Cleared first, so that the error returns below leave a defined count.
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        ULONG n = m_block->ReadAt(m_pos, pv, cb);
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        // A short read answers S_FALSE, which is a success code, and the count tells how much
        // came. Asking for 0 bytes gives S_OK even at the end.
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // All or nothing: when this fails, the position stays and the count remains 0.
        HRESULT hr = m_block->WriteAt(m_pos, pv, cb);
        if (FAILED(hr))
            return hr;
        m_pos += cb;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override
    {
        uint64_t to;
        // The size matters only for STREAM_SEEK_END. Seeking past the end moves the position and
        // leaves the block alone.
        if (!SeekTarget(m_pos, m_block->Size(), move, origin, to))
            return STG_E_INVALIDFUNCTION;
        m_pos = to;
        if (newPos)
            newPos->QuadPart = to;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override
    {
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        // The position is not adjusted, even when the block becomes shorter than it.
        return m_block->SetSize(size.QuadPart) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead, ULARGE_INTEGER* pcbWritten) noexcept override;
    // Writes reach the block at once, so there is nothing left to commit, and Revert undoes
    // nothing.
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD) noexcept override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        // The reset above leaves the name null whatever the flag asks for: a memory stream has no
        // name.
        st->type = STGTY_STREAM;
        st->cbSize.QuadPart = m_block->Size();
        st->grfMode = STGM_READWRITE;
        return S_OK;
    }
    HRESULT Clone(IStream** pp) noexcept override
    {
        if (!pp)
            return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        return CreateObjectAs<CHGlobalStream>(pp, m_block, m_pos);
    }
    // The handle as it is now. It differs from the one given at creation once a fixed block has
    // moved.
    HGLOBAL OwnedHGlobal() noexcept override { return m_block->h; }

protected:
    ~CHGlobalStream() override = default;

private:
    std::shared_ptr<SharedBlock> m_block;
    uint64_t m_pos;
};

}  // namespace

// Copies in bounded pieces through the target's own Write, so the target may
// be any stream (even a clone of this one).
HRESULT CopyStreamRange(IStream* from, IStream* to, uint64_t cb, uint64_t& read, uint64_t& written) noexcept
{
    // Set before anything can fail, so the counts hold on every return. After a failed write, read
    // includes the piece already taken from the source while written may not.
    read = written = 0;
    try {
        // At most 1 MiB at a time: 2.5 MiB go as 1, 1 and 0.5. With cb 0 the buffer is empty and
        // the loop does not run.
        std::vector<uint8_t> buf(size_t(std::min<uint64_t>(cb, 1 << 20)));
        while (read < cb) {
            ULONG want = ULONG(std::min<uint64_t>(buf.size(), cb - read));
            ULONG got = 0;
            HRESULT hr = from->Read(buf.data(), want, &got);
            if (FAILED(hr))
                return hr;
            read += got;
            // Read may answer S_FALSE with some bytes or none, so the count decides whether there
            // is something to write.
            if (got) {
                ULONG put = 0;
                hr = to->Write(buf.data(), got, &put);
                written += put;
                if (FAILED(hr))
                    return hr;
            }
            // A short read is taken as the end of the source, so a very large cb simply copies the
            // rest of the stream.
            if (got < want)
                break;
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// Reads through this stream's own Read, so its position moves on by the bytes read. The counts are
// filled in on failure too.
HRESULT CHGlobalStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                               ULARGE_INTEGER* pcbWritten) noexcept
{
    if (!pstm)
        return STG_E_INVALIDPOINTER;
    uint64_t r, w;
    HRESULT hr = CopyStreamRange(this, pstm, cb.QuadPart, r, w);
    if (pcbRead)
        pcbRead->QuadPart = r;
    if (pcbWritten)
        pcbWritten->QuadPart = w;
    return hr;
}

// The same block as under a stream, but with the offset given in each call, so the object has no
// position to share or lose.
class CHGlobalLockBytes final : public ComImpl<CHGlobalLockBytes, ILockBytes, IKvHGlobalOwner> {
public:
    explicit CHGlobalLockBytes(std::shared_ptr<SharedBlock> block) : m_block(std::move(block)) {}

    HRESULT ReadAt(ULARGE_INTEGER off, void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        ULONG n = m_block->ReadAt(off.QuadPart, pv, cb);
        if (pcbRead)
            *pcbRead = n;
        // A short or empty read is S_OK here, unlike in the stream; the caller has to look at the
        // count.
        return S_OK;
    }
    HRESULT WriteAt(ULARGE_INTEGER off, const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        HRESULT hr = m_block->WriteAt(off.QuadPart, pv, cb);
        if (SUCCEEDED(hr) && pcbWritten)
            *pcbWritten = cb;
        return hr;
    }
    HRESULT Flush() noexcept override { return S_OK; }
    HRESULT SetSize(ULARGE_INTEGER cb) noexcept override
    {
        if (cb.QuadPart > SIZE_MAX / 2)
            return STG_E_MEDIUMFULL;
        return m_block->SetSize(cb.QuadPart) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT Stat(STATSTG* st, DWORD) noexcept override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        *st = STATSTG{};
        st->type = STGTY_LOCKBYTES;
        st->cbSize.QuadPart = m_block->Size();
        st->grfMode = STGM_READWRITE;
        return S_OK;
    }
    HGLOBAL OwnedHGlobal() noexcept override { return m_block->h; }

protected:
    ~CHGlobalLockBytes() override = default;

private:
    std::shared_ptr<SharedBlock> m_block;
};

// Checks the given handle, or allocates a block when there is none. The fields of out are filled
// last: after a refusal its destructor has no handle and no flag to act on, so it does not free a
// handle it never took over.
HRESULT MakeBlock(HGLOBAL h, BOOL deleteOnRelease, std::shared_ptr<SharedBlock>& out) noexcept
{
    try {
        out = std::make_shared<SharedBlock>();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (!h) {
        // Movable, so that the handle stays the same however far the object grows the block.
        h = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (!h)
            return E_OUTOFMEMORY;
    } else {
        uint8_t* d;
        size_t s;
        if (!GlobalBlock(h, d, s))
            return E_INVALIDARG;
    }
    out->h = h;
    out->deleteOnRelease = deleteOnRelease != FALSE;
    return S_OK;
}

// Asks for the interface instead of casting, so a stream or byte array of another kind answers
// E_INVALIDARG. The handle is lent: the object goes on using it.
template <class Owner>
HRESULT HGlobalOf(IUnknown* p, HGLOBAL* ph) noexcept
{
    if (!ph)
        return E_INVALIDARG;
    *ph = nullptr;
    if (!p)
        return E_INVALIDARG;
    IKvHGlobalOwner* owner = nullptr;
    if (FAILED(p->QueryInterface(IKvHGlobalOwner::iid, reinterpret_cast<void**>(&owner))))
        return E_INVALIDARG;
    *ph = owner->OwnedHGlobal();
    owner->Release();
    return S_OK;
}

// A new object of class Object over the block of an HGLOBAL (a new block for
// none), handed out through its interface.
template <class Object, class Interface>
HRESULT NewOnHGlobal(HGLOBAL h, BOOL deleteOnRelease, Interface** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::shared_ptr<SharedBlock> block;
    HRESULT hr = MakeBlock(h, deleteOnRelease, block);
    if (FAILED(hr))
        return hr;
    return CreateObjectAs<Object>(out, std::move(block));
}

}  // namespace
}  // namespace kv::storage

using namespace kv::storage;

extern "C" {

// Makes the record and the bytes as two allocations and enters the handle last. A movable block's
// handle is its record, which stays put while the bytes move.
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) noexcept
{
    auto* b = new (std::nothrow) Block;
    if (!b)
        return nullptr;
    b->flags = uFlags;
    // Blocks are always zeroed: GMEM_ZEROINIT costs nothing here and
    // stale heap bytes never reach a file.
    b->data = static_cast<uint8_t*>(std::calloc(std::max<size_t>(dwBytes, 1), 1));
    if (!b->data) {
        delete b;
        return nullptr;
    }
    b->size = b->capacity = dwBytes;
    HGLOBAL h = (uFlags & GMEM_MOVEABLE) ? static_cast<HGLOBAL>(b) : static_cast<HGLOBAL>(b->data);
    try {
        // Locked just for the insertion; until then no other thread can know the handle.
        std::lock_guard lock(g_mutex);
        Blocks()[h] = b;
    } catch (...) {
        // The insertion can throw. The record and the bytes have no other owner yet, so both are
        // freed here.
        std::free(b->data);
        delete b;
        return nullptr;
    }
    return h;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) noexcept
{
    std::lock_guard lock(g_mutex);
    Block* b = Find(hMem);
    if (!b)
        return nullptr;
    if (b->flags & GMEM_MOVEABLE)
        return Resize(*b, dwBytes) ? hMem : nullptr;
    // A fixed block's handle is its address, which may move.
    if (!Resize(*b, dwBytes))
        return nullptr;
    HGLOBAL h = b->data;
    // The map is keyed by the address, so a moved block has to be entered anew: Find would refuse
    // the new handle and still accept the old address, which the heap may give out again.
    if (h != hMem) {
        try {
            Blocks().erase(hMem);
            Blocks()[h] = b;
        } catch (...) {
            return nullptr;
        }
    }
    return h;
}

LPVOID GlobalLock(HGLOBAL hMem) noexcept
{
    std::lock_guard lock(g_mutex);
    Block* b = Find(hMem);
    if (!b)
        return nullptr;
    ++b->locks;
    return b->data;
}

// TRUE means that locks remain: after two GlobalLock calls the first unlock gives TRUE and the
// second FALSE. An unknown handle or one that is not locked gives FALSE as well.
BOOL GlobalUnlock(HGLOBAL hMem) noexcept
{
    std::lock_guard lock(g_mutex);
    Block* b = Find(hMem);
    if (!b || b->locks == 0)
        return FALSE;
    return --b->locks > 0 ? TRUE : FALSE;
}

// The size asked for, not the capacity. 0 stands for an unknown handle as well as for an empty
// block.
SIZE_T GlobalSize(HGLOBAL hMem) noexcept
{
    std::lock_guard lock(g_mutex);
    Block* b = Find(hMem);
    return b ? b->size : 0;
}

// Null is the answer for success. A handle that is not in the map is returned as it came, and
// nothing is freed.
HGLOBAL GlobalFree(HGLOBAL hMem) noexcept
{
    if (!hMem)
        return nullptr;
    std::lock_guard lock(g_mutex);
    auto& m = Blocks();
    auto it = m.find(hMem);
    if (it == m.end())
        return hMem;
    std::free(it->second->data);
    delete it->second;
    m.erase(it);
    return nullptr;
}

// A null hGlobal makes a new block. Without fDeleteOnRelease it outlives the stream, so the caller
// has to fetch it with GetHGlobalFromStream and free it.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) noexcept
{
    return NewOnHGlobal<CHGlobalStream>(hGlobal, fDeleteOnRelease, ppstm);
}

HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, ILockBytes** pplkbyt) noexcept
{
    return NewOnHGlobal<CHGlobalLockBytes>(hGlobal, fDeleteOnRelease, pplkbyt);
}

HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) noexcept
{
    return HGlobalOf<CHGlobalStream>(pstm, phglobal);
}

HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, HGLOBAL* phglobal) noexcept
{
    return HGlobalOf<CHGlobalLockBytes>(plkbyt, phglobal);
}

}  // extern "C"
