// Field-by-field reading and writing of line streams (little-endian, no
// padding), with the checks that keep a damaged stream from sizing
// allocations or reading past its end. Every line class of the tree writes
// its stream with these, the job line included.
#pragma once

#include "CompactText.h"

#include <kvcom/batch.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "common/ByteIO.h"
#include "common/Guarded.h"
#include "idl/QMDataSetLibrary.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

namespace ostrel {

// Longest OLE text a reader accepts, in bytes with the terminator.
inline constexpr uint32_t kMaxOleTextBytes = 0x100000;
// Longest counted text a reader accepts unless its caller sets a limit.
inline constexpr int32_t kMaxCountedTextUnits = INT32_MAX;

// Counts the nesting of stream loads on this thread: every level of a line
// tree nests a load call, and a damaged stream must not exhaust the stack.
// The count is the process's class-object batch, which the lines of every
// library share: a job line's sub-lines nest in the same load as the job.
class CLoadDepth {
public:
    CLoadDepth() noexcept = default;
    CLoadDepth(const CLoadDepth&) = delete;
    CLoadDepth& operator=(const CLoadDepth&) = delete;
    // Deeper than any plan: the stream is taken for damage.
    bool TooDeep() const noexcept;

private:
    kv::ClassObjectBatch m_batch;
};

// Creates an object of a class that a stream names, as CoCreateInstance
// would. While a load runs on this thread (a CLoadDepth is held), the class
// objects it asks for are kept until the outermost load ends: a plan's
// thousands of lines and cells of a few classes then look each class up once.
inline HRESULT CreateLoadedObject(REFCLSID clsid, REFIID iid, void** ppv) noexcept
{
    return kv::CreateInBatch(clsid, iid, ppv);
}

// The lines of a tree lie apart on the heap: a sub-line to be written next
// has its object's first bytes fetched while the one before is written (a
// job line's reach its sub-line list).
inline void PrefetchLine(const void* line) noexcept
{
    constexpr size_t kLineObjectBytes = 1024;
    if (const char* p = static_cast<const char*>(line))
        for (size_t at = 0; at < kLineObjectBytes; at += 64)
            __builtin_prefetch(p + at);
}

// Writes the fields of a line stream. The fields gather in the room the
// stream lends at its position (common::IStreamRoom), or where it lends none
// in a stage of the writer's own, and reach the stream in one write per run
// of them, as a line writes thousands of fields of a few bytes each. Flush()
// writes what is gathered: it must come before anything else writes into the
// stream (a data object, a sub-line) and at the end. A writer that goes with
// fields still gathered drops them, which happens only on the way out of a
// failed write.
class CStreamWriter {
public:
    // The small fields are laid out where they are written: a job line
    // writes some hundred of them.
    explicit CStreamWriter(IStream* s) noexcept;
    CStreamWriter(const CStreamWriter&) = delete;
    CStreamWriter& operator=(const CStreamWriter&) = delete;

    // Writes what is gathered into the stream.
    HRESULT Flush() noexcept;
    // The writer as a stream, for a data object that writes itself between
    // the fields: its writes are gathered with them, and any other call on it
    // writes what is gathered first and then is the stream's own. Valid while
    // the writer is; it counts no references.
    IStream* AsStream() noexcept { return &m_asStream; }
    HRESULT Bytes(const void* p, ULONG n) noexcept
    {
        if (n <= m_cap - m_used) {
            if (n)
                std::memcpy(m_buf + m_used, p, n);
            m_used += n;
            return S_OK;
        }
        return LongBytes(p, n);
    }
    [[gnu::always_inline]] HRESULT U8(uint8_t v) noexcept
    {
        const uint8_t b[1] = {v};
        return Put(b);
    }
    [[gnu::always_inline]] HRESULT U16(uint16_t v) noexcept
    {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        return Put(b);
    }
    [[gnu::always_inline]] HRESULT I32(int32_t v) noexcept { return U32(uint32_t(v)); }
    [[gnu::always_inline]] HRESULT U32(uint32_t v) noexcept
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        return Put(b);
    }
    [[gnu::always_inline]] HRESULT Double(double v) noexcept
    {
        uint8_t b[8];
        std::memcpy(b, &v, 8);  // little-endian, as every stored format
        return Put(b);
    }
    // Data1, Data2 and Data3 little-endian, then Data4: the GUID as it lies in memory.
    [[gnu::always_inline]] HRESULT Guid(const GUID& g) noexcept
    {
        static_assert(sizeof(GUID) == 16);
        uint8_t b[16];
        std::memcpy(b, &g, 16);
        return Put(b);
    }
    // The eight 16-bit fields in their order, as they lie in memory.
    [[gnu::always_inline]] HRESULT SystemTime(const SYSTEMTIME& st) noexcept
    {
        static_assert(sizeof(SYSTEMTIME) == 16);
        uint8_t b[16];
        std::memcpy(b, &st, 16);
        return Put(b);
    }
    // i32 number of UTF-16 units, then the units.
    [[gnu::always_inline]] HRESULT CountedText(std::u16string_view s) noexcept
    {
        // A job line writes a dozen short texts: in one piece where they fit.
        const size_t room = m_cap - m_used;
        if (room >= 4 && s.size() <= (room - 4) / 2) {
            const uint32_t n = uint32_t(s.size());
            const uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            std::memcpy(m_buf + m_used, b, 4);
            if (n)
                std::memcpy(m_buf + m_used + 4, s.data(), size_t(n) * 2);  // little-endian, as they lie
            m_used += 4 + size_t(n) * 2;
            return S_OK;
        }
        return CountedTextSlowly(s);
    }
    // u32 number of bytes with the terminator, then the text; null is 0 alone.
    HRESULT OleText(const OLECHAR* s) noexcept;
    // With a cache a u16 index, without one the 16 bytes.
    HRESULT GuidOrIndex(IDataCache* cache, const GUID& g) noexcept;
    // With a cache a u16 index, without one OLE text (keeps null apart from empty).
    HRESULT OleTextOrIndex(IDataCache* cache, BSTR s) noexcept;
    // Fields of at most Most bytes that `lay(out)` lays out in place,
    // answering how many it laid out.
    template <size_t Most, class Layout>
    HRESULT Laid(Layout&& lay) noexcept
    {
        static_assert(Most <= kStageBytes);
        if (m_cap - m_used < Most) {
            KV_TRY(Flush());
            Gather(Most);
        }
        m_used += lay(m_buf + m_used);
        return S_OK;
    }
    // The fields `layout` writes into a common::ByteWriter, gathered in one
    // piece; fields longer than the stage go straight into the stream
    // (`layout` then runs again and must write the same).
    template <class Layout>
    HRESULT Fields(Layout&& layout) noexcept
    {
        for (;;) {
            if (!m_buf)
                Gather(kStageBytes);
            common::ByteWriter f(m_buf + m_used, m_cap - m_used);
            layout(f);
            if (SUCCEEDED(f.Status())) {
                m_used += f.Position();
                return S_OK;
            }
            if (m_used == 0)
                break;
            KV_TRY(Flush());
        }
        KV_TRY(Flush());  // lets the room lent go: the fields go straight into the stream
        common::ByteWriter f(m_s);
        layout(f);
        return f.Status();
    }

private:
    static constexpr size_t kStageBytes = 1024;

    class CAsStream final : public IStream {
    public:
        explicit CAsStream(CStreamWriter& w) noexcept : m_w(w) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
        ULONG AddRef() noexcept override { return 2; }
        ULONG Release() noexcept override { return 1; }
        HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
        HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
        HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override;
        HRESULT SetSize(ULARGE_INTEGER size) noexcept override;
        HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                       ULARGE_INTEGER* pcbWritten) noexcept override;
        HRESULT Commit(DWORD flags) noexcept override;
        HRESULT Revert() noexcept override;
        HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
        HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
        HRESULT Stat(STATSTG* st, DWORD flags) noexcept override;
        HRESULT Clone(IStream** out) noexcept override;

    private:
        // The stream's own method, called once what is gathered is written.
        template <class... Params, class... Args>
        HRESULT Forward(HRESULT (IStream::*method)(Params...) noexcept, Args... args) noexcept
        {
            const HRESULT hr = m_w.Flush();
            return FAILED(hr) ? hr : (m_w.m_s->*method)(args...);
        }
        CStreamWriter& m_w;
    };

    template <size_t N>
    [[gnu::always_inline]] HRESULT Put(const uint8_t (&b)[N]) noexcept
    {
        static_assert(N <= kStageBytes);
        if (m_cap - m_used < N) {
            KV_TRY(Flush());
            Gather(N);
        }
        std::memcpy(m_buf + m_used, b, N);
        m_used += N;
        return S_OK;
    }
    // Where the next fields gather, after a Flush(): at least `want` bytes
    // (no more than kStageBytes) of the stream's room, or the stage.
    void Gather(ULONG want) noexcept;
    // Bytes that do not fit beside what is gathered.
    HRESULT LongBytes(const void* p, ULONG n) noexcept;
    HRESULT Index(int index) noexcept;
    // CountedText where the text does not fit beside what is gathered.
    HRESULT CountedTextSlowly(std::u16string_view s) noexcept;
    // A text's length field, its units and, when asked, a null unit.
    HRESULT LengthAndUnits(uint32_t length, std::u16string_view units, bool terminated) noexcept;

    IStream* m_s;
    kv::ComPtr<common::IStreamRoom> m_room;  // null: the stream lends no room
    CAsStream m_asStream;
    uint8_t* m_buf = nullptr;  // where the fields gather: the room lent, the stage, or null before the first
    size_t m_cap = 0;          // bytes at m_buf
    size_t m_used = 0;         // bytes gathered at m_buf
    bool m_lent = false;       // m_buf is the stream's room
    // The GUID last written as an index and its index in that cache: a
    // line's sub-lines repeat a few classes, and a cache keeps an entry's
    // index while the line is written.
    const IDataCache* m_indexCache = nullptr;
    GUID m_indexGuid{};
    uint16_t m_guidIndex = 0;
    uint8_t m_stage[kStageBytes];
};

// Reads a line stream's fields. Where the stream lends its bytes
// (common::IStreamBytes) the small fields are taken from them, with no call
// of the stream's Read each: a plan's load reads millions of fields. Bytes
// lent stay valid until another reader calls the stream, so the stream goes
// to other readers (a sub-line, a data object) through Stream() only, which
// lets them go. The stream is told how far the fields taken from its bytes
// went when it is called next, handed on, or the reader goes, not at each field.
class CStreamReader {
public:
    explicit CStreamReader(IStream* s) noexcept;
    ~CStreamReader() { Forget(); }
    CStreamReader(const CStreamReader&) = delete;
    CStreamReader& operator=(const CStreamReader&) = delete;

    // The stream at the position of the fields read so far, for a reader of
    // its own; the bytes lent to this reader are let go.
    IStream* Stream() noexcept
    {
        Forget();
        m_posKnown = false;
        return m_s;
    }
    // Inlined into every field's read: with the field's size known the copy
    // is a load and a store (a job line reads some sixty fields).
    [[gnu::always_inline]] HRESULT Bytes(void* p, ULONG n) noexcept
    {
        if (n == 0 || n > m_lentCount)
            return BytesSlowly(p, n);
        std::memcpy(p, m_lent, n);
        Skip(n);
        return S_OK;
    }
    [[gnu::always_inline]] HRESULT U8(uint8_t& v) noexcept { return Bytes(&v, 1); }
    [[gnu::always_inline]] HRESULT U16(uint16_t& v) noexcept { return Field(v); }
    [[gnu::always_inline]] HRESULT I32(int32_t& v) noexcept { return Field(v); }
    [[gnu::always_inline]] HRESULT U32(uint32_t& v) noexcept { return Field(v); }
    // Any bit pattern is taken, as the line's own fields may hold one.
    [[gnu::always_inline]] HRESULT Double(double& v) noexcept { return Field(v); }
    [[gnu::always_inline]] HRESULT Guid(GUID& g) noexcept { return Field(g); }
    // The eight 16-bit fields in their order.
    [[gnu::always_inline]] HRESULT SystemTime(SYSTEMTIME& st) noexcept { return Field(st); }
    // A text of more than maxUnits units is refused.
    HRESULT CountedText(std::u16string& s, int32_t maxUnits = kMaxCountedTextUnits) noexcept;
    HRESULT OleText(kv::Bstr& s) noexcept;
    HRESULT GuidOrIndex(IDataCache* cache, GUID& g) noexcept;
    HRESULT TextOrIndex(IDataCache* cache, std::u16string& s) noexcept;
    HRESULT OleTextOrIndex(IDataCache* cache, kv::Bstr& s) noexcept;
    // An i32 count of entries at least minEntryBytes long each: negative
    // counts and counts the rest of the stream cannot hold are refused.
    HRESULT Count(int32_t& n, uint64_t minEntryBytes) noexcept;
    // Bytes left after the current position; unknown streams answer UINT64_MAX.
    // The stream's size is taken to stay as it was when first asked.
    uint64_t Remaining() noexcept;
    // Whether `n` bytes are left after the current position (n <= Remaining()):
    // bytes lent are the stream's from the position on, so the stream is
    // asked only when fewer are lent.
    bool Holds(uint64_t n) noexcept { return n <= m_lentCount || n <= Remaining(); }

    // The bytes from the position on, at least min(want,
    // common::IStreamBytes::kMostPeeked, what the stream holds) of them,
    // where the stream lends them; false (nothing lent) where it does not.
    // Skip(n) then moves past n of them.
    bool Lend(ULONG want, const uint8_t*& bytes, ULONG& count) noexcept
    {
        if (!m_lent || m_lentCount < std::min(want, common::IStreamBytes::kMostPeeked))
            return LendSlowly(want, bytes, count);
        bytes = m_lent;
        count = m_lentCount;
        return true;
    }
    bool Lends() const noexcept { return m_bytes != nullptr; }
    void Skip(ULONG n) noexcept
    {
        m_taken += n;
        m_lent += n;
        m_lentCount -= n;
        m_pos += n;
    }

private:
    static constexpr uint64_t kSizeUnknown = UINT64_MAX;
    // Fields are taken as they lie in memory: every stored format is little-endian, as this machine.
    template <class T>
    [[gnu::always_inline]] HRESULT Field(T& v) noexcept
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return Bytes(&v, ULONG(sizeof v));
    }
    HRESULT BytesSlowly(void* p, ULONG n) noexcept;
    // Asks the stream for its bytes from the position on.
    bool LendSlowly(ULONG want, const uint8_t*& bytes, ULONG& count) noexcept;
    // Lets the bytes lent go, the stream moved past those taken.
    void Forget() noexcept
    {
        Advance();
        m_lent = nullptr;
        m_lentCount = 0;
    }
    // Moves the stream past the bytes taken from it since it was last called.
    void Advance() noexcept
    {
        if (m_taken) {
            m_bytes->Advance(m_taken);
            m_taken = 0;
        }
    }

    IStream* m_s;
    kv::ComPtr<common::IStreamBytes> m_bytes;  // null: the stream lends nothing
    const uint8_t* m_lent = nullptr;
    ULONG m_lentCount = 0;
    ULONG m_taken = 0;  // bytes lent and taken that the stream has not been told of
    uint64_t m_size = kSizeUnknown;  // the stream's size, asked on the first Remaining()
    uint64_t m_pos = 0;              // the stream's position, while m_posKnown
    bool m_posKnown = false;
};

}  // namespace ostrel
