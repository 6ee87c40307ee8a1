// Little-endian bytes, read and written field by field in one way whatever
// carries them: exact reads and writes over a stream or an undo record, the
// length-prefixed block, and ByteReader / ByteWriter over a stream, an undo
// record or a buffer in memory. A reader or writer keeps its first failure:
// every later call fails too, so a format reads as a flat list of fields with
// one check at the end.
#pragma once

#include "common/Guarded.h"
#include "idl/Undo.h"

#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Every stored format is little-endian, as this machine: texts' units are
// read and written as they lie in memory.
static_assert(std::endian::native == std::endian::little);

// Exact reads and writes: a short stream read is STG_E_READFAULT, a short
// write STG_E_WRITEFAULT; an undo record refuses a read past its end by itself.
inline HRESULT ReadExact(IStream* s, void* p, ULONG n) noexcept
{
    if (!s)
        return E_INVALIDARG;
    ULONG got = 0;
    HRESULT hr = s->Read(p, n, &got);
    if (FAILED(hr))
        return hr;
    return got == n ? S_OK : STG_E_READFAULT;
}
inline HRESULT WriteExact(IStream* s, const void* p, ULONG n) noexcept
{
    if (!s)
        return E_INVALIDARG;
    ULONG written = 0;
    HRESULT hr = s->Write(p, n, &written);
    if (FAILED(hr))
        return hr;
    return written == n ? S_OK : STG_E_WRITEFAULT;
}
inline HRESULT ReadExact(IUndoBuffer* b, void* p, ULONG n) noexcept
{
    if (!b)
        return E_INVALIDARG;
    HRESULT hr = b->Read(p, n);
    return FAILED(hr) ? hr : S_OK;
}
inline HRESULT WriteExact(IUndoBuffer* b, const void* p, ULONG n) noexcept
{
    if (!b)
        return E_INVALIDARG;
    HRESULT hr = b->Write(p, n);
    return FAILED(hr) ? hr : S_OK;
}

// A stream that lends its bytes where they lie: a reader of many small
// fields takes them from memory, with one call for the lot instead of a Read
// for each. Peek answers the bytes from the position on, at least
// min(want, kMostPeeked, what the stream holds from its position) of them;
// they stay valid until the next call on the stream other than Advance.
// Advance moves the position on by n of the bytes last lent; the rest of
// them stay lent, so a reader takes field after field from one Peek.
struct IStreamBytes : IUnknown {
    KV_INTERFACE_ID(IUnknown, "C125E3C7-6C59-438E-AF78-4FA031A863A3");
    static constexpr ULONG kMostPeeked = 4096;
    virtual HRESULT Peek(ULONG want, const uint8_t** bytes, ULONG* count) noexcept = 0;  // 3
    virtual void Advance(ULONG n) noexcept = 0;                                          // 4
};

// A stream that lends room at its position (kvstorage/storage.h): the
// storage's streams lend their own bytes.
using IStreamRoom = kv::IStreamRoom;

// A plain value in its in-memory bytes (the machine is little-endian, as
// every stored format): integers, GUIDs and other records without padding.
template <class Source, class T>
HRESULT ReadValue(Source* s, T& v) noexcept
{
    return ReadExact(s, &v, ULONG(sizeof(T)));
}
template <class Sink, class T>
HRESULT WriteValue(Sink* s, const T& v) noexcept
{
    return WriteExact(s, &v, ULONG(sizeof(T)));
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

// A counted UTF-16 text: its length in code units (u32), then the units.
// Texts longer than `limit` units are STG_E_DOCFILECORRUPT; the text grows as
// its bytes arrive, so a damaged length cannot make it allocate more than the
// source holds.
template <class Source>
HRESULT ReadText(Source* s, std::u16string& out, ULONG limit = 1u << 24) noexcept
{
    uint32_t n = 0;
    HRESULT hr = ReadValue(s, n);
    if (FAILED(hr))
        return hr;
    if (n > limit)
        return STG_E_DOCFILECORRUPT;
    return Guarded([&] {
        constexpr uint32_t kPiece = 4096;
        std::u16string t;
        for (uint32_t left = n; left;) {
            const uint32_t k = std::min(left, kPiece);
            const size_t at = t.size();
            t.resize(at + k);
            if (HRESULT r = ReadExact(s, t.data() + at, k * 2); FAILED(r))
                return r;
            left -= k;
        }
        out = std::move(t);
        return S_OK;
    });
}
template <class Sink>
HRESULT WriteText(Sink* s, std::u16string_view text) noexcept
{
    const uint32_t n = uint32_t(text.size());
    HRESULT hr = WriteValue(s, n);
    return FAILED(hr) ? hr : WriteExact(s, text.data(), n * 2);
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

// The stream forms of the host's number and date values, after their data
// type's version byte, laid out in room of the caller's: the data objects and
// a line's values held without them write the same bytes, each in one piece.
// A number: the value, then its display and kept decimals and its flags.
inline constexpr size_t kNumberFormBytes = 8 + 3 * 4;
inline void PutNumberForm(uint8_t* out, double value, int32_t display, int32_t decimals, int32_t flags) noexcept
{
    std::memcpy(out, &value, 8);
    std::memcpy(out + 8, &display, 4);
    std::memcpy(out + 12, &decimals, 4);
    std::memcpy(out + 16, &flags, 4);
}
// A date: whether it is set, the record's eight fields in order, the style.
inline constexpr size_t kDateFormBytes = 1 + 16 + 4;
inline void PutDateForm(uint8_t* out, bool set, const SYSTEMTIME& t, int32_t style) noexcept
{
    static_assert(sizeof(SYSTEMTIME) == 16);
    out[0] = set ? 1 : 0;
    std::memcpy(out + 1, &t, 16);
    std::memcpy(out + 17, &style, 4);
}

// Writes fields little-endian into its own buffer (Bytes()), or straight into
// a stream or an undo record. Writing into the buffer throws std::bad_alloc
// when memory runs out; writing elsewhere keeps the first failure in Status().
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(IStream* stream) noexcept : m_stream(stream) {}
    explicit ByteWriter(IUndoBuffer* record) noexcept : m_record(record) {}
    // Into `n` bytes of room: a field that does not fit fails with
    // STG_E_MEDIUMFULL; Position() tells how much was written.
    ByteWriter(uint8_t* room, size_t n) noexcept : m_room(room), m_roomSize(n) {}

    void Raw(const void* p, size_t n)
    {
        if (FAILED(m_status) || n == 0)
            return;
        if (m_stream)
            m_status = WriteExact(m_stream, p, ULONG(n));
        else if (m_record)
            m_status = WriteExact(m_record, p, ULONG(n));
        else if (m_room) {
            if (m_roomSize - m_roomUsed < n) {
                // Nothing fits after the first field that did not.
                m_roomSize = m_roomUsed;
                m_status = STG_E_MEDIUMFULL;
                return;
            }
            std::memcpy(m_room + m_roomUsed, p, n);
            m_roomUsed += n;
        } else
            m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
    // A field of N bytes: into room copied in place, else as Raw. Room that
    // is full or failed has no bytes left, so one comparison tells.
    template <size_t N>
    void Put(const uint8_t (&b)[N])
    {
        if (m_roomSize - m_roomUsed >= N) {
            std::memcpy(m_room + m_roomUsed, b, N);
            m_roomUsed += N;
            return;
        }
        Raw(b, N);
    }
    // A field of N bytes that `lay(out)` lays out: straight into room where
    // it fits, else on the stack and written as Raw. (Fields stored one by
    // one on the stack and then copied whole make the copy wait on them.)
    template <size_t N, class Layout>
    void PutLaid(Layout&& lay)
    {
        if (m_roomSize - m_roomUsed >= N) {
            lay(m_room + m_roomUsed);
            m_roomUsed += N;
            return;
        }
        uint8_t b[N];
        lay(b);
        Raw(b, N);
    }
    void U8(uint8_t v)
    {
        const uint8_t b[1] = {v};
        Put(b);
    }
    void U16(uint16_t v)
    {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Put(b);
    }
    void U32(uint32_t v)
    {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Put(b);
    }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v)
    {
        if constexpr (std::endian::native == std::endian::little) {
            PutLaid<8>([&](uint8_t* out) { std::memcpy(out, &v, 8); });
            return;
        }
        uint8_t b[8];
        for (int i = 0; i < 8; ++i)
            b[i] = uint8_t(uint64_t(v) >> (8 * i));
        Put(b);
    }
    void F64(double v)
    {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        I64(int64_t(bits));
    }
    // Data1, Data2 and Data3 little-endian, then the eight bytes of Data4.
    void Guid(const GUID& g)
    {
        // On a little-endian machine the GUID lies in memory as it is stored.
        if constexpr (std::endian::native == std::endian::little) {
            static_assert(sizeof(GUID) == 16);
            PutLaid<16>([&](uint8_t* out) { std::memcpy(out, &g, 16); });
            return;
        }
        uint8_t b[16] = {uint8_t(g.Data1),       uint8_t(g.Data1 >> 8), uint8_t(g.Data1 >> 16),
                         uint8_t(g.Data1 >> 24), uint8_t(g.Data2),      uint8_t(g.Data2 >> 8),
                         uint8_t(g.Data3),       uint8_t(g.Data3 >> 8)};
        std::memcpy(b + 8, g.Data4, 8);
        Put(b);
    }
    // The eight 16-bit fields in their declared order.
    void Time(const SYSTEMTIME& t)
    {
        if constexpr (std::endian::native == std::endian::little) {
            static_assert(sizeof(SYSTEMTIME) == 16);
            PutLaid<16>([&](uint8_t* out) { std::memcpy(out, &t, 16); });
            return;
        }
        uint8_t b[16];
        int i = 0;
        for (WORD w : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds}) {
            b[i++] = uint8_t(w);
            b[i++] = uint8_t(w >> 8);
        }
        Put(b);
    }
    // Its length in UTF-16 units (u32), then the units (little-endian, as they lie in memory).
    void Text(std::u16string_view s)
    {
        const uint32_t n = uint32_t(s.size());
        const size_t units = size_t(n) * sizeof(char16_t);
        if (m_roomSize - m_roomUsed >= 4 + units) {
            // Into room in one piece: the length, then the units.
            const uint8_t b[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
            std::memcpy(m_room + m_roomUsed, b, 4);
            if (units)
                std::memcpy(m_room + m_roomUsed + 4, s.data(), units);
            m_roomUsed += 4 + units;
            return;
        }
        U32(n);
        Raw(s.data(), units);
    }
    HRESULT Status() const noexcept { return m_status; }
    // Bytes written into room so far.
    size_t Position() const noexcept { return m_roomUsed; }
    const std::vector<uint8_t>& Bytes() const noexcept { return m_bytes; }
    std::vector<uint8_t> TakeBytes() noexcept { return std::move(m_bytes); }

private:
    IStream* m_stream = nullptr;
    IUndoBuffer* m_record = nullptr;
    std::vector<uint8_t> m_bytes;
    uint8_t* m_room = nullptr;
    size_t m_roomSize = 0;
    size_t m_roomUsed = 0;
    HRESULT m_status = S_OK;
};

// Reads fields little-endian from a buffer, a stream or an undo record.
// Every read answers false once a read failed; Status() keeps that failure:
// the source's own answer, STG_E_READFAULT for a buffer cut short and
// STG_E_DOCFILECORRUPT for a value the format cannot hold.
class ByteReader {
public:
    ByteReader(const uint8_t* p, size_t n) noexcept : m_p(p), m_n(n) {}
    explicit ByteReader(std::span<const uint8_t> bytes) noexcept : m_p(bytes.data()), m_n(bytes.size()) {}
    explicit ByteReader(IStream* stream) noexcept : m_stream(stream) {}
    explicit ByteReader(IUndoBuffer* record) noexcept : m_record(record) {}

    bool Raw(void* out, size_t n) noexcept
    {
        if (FAILED(m_status))
            return false;
        if (m_stream)
            m_status = ReadExact(m_stream, out, ULONG(n));
        else if (m_record)
            m_status = ReadExact(m_record, out, ULONG(n));
        else if (m_n - m_pos < n)
            m_status = STG_E_READFAULT;
        else {
            if (n)
                std::memcpy(out, m_p + m_pos, n);
            m_pos += n;
        }
        return SUCCEEDED(m_status);
    }
    // A field of N bytes: from a buffer copied in place, else as Raw. The
    // buffer's case is a few instructions and always inlined: a plan's load
    // takes millions of fields this way, and a call each (through another
    // library's copy) cost more than the field.
    template <size_t N>
    [[gnu::always_inline]] bool Take(uint8_t (&b)[N]) noexcept
    {
        if (m_p && m_n - m_pos >= N && SUCCEEDED(m_status)) {
            std::memcpy(b, m_p + m_pos, N);
            m_pos += N;
            return true;
        }
        return RawSlowly(b, N);
    }
    [[gnu::always_inline]] bool U8(uint8_t& v) noexcept
    {
        uint8_t b[1];
        if (!Take(b))
            return false;
        v = b[0];
        return true;
    }
    [[gnu::always_inline]] bool U16(uint16_t& v) noexcept
    {
        uint8_t b[2];
        if (!Take(b))
            return false;
        v = uint16_t(b[0] | b[1] << 8);
        return true;
    }
    [[gnu::always_inline]] bool U32(uint32_t& v) noexcept
    {
        uint8_t b[4];
        if (!Take(b))
            return false;
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    [[gnu::always_inline]] bool I32(int32_t& v) noexcept
    {
        uint32_t u;
        if (!U32(u))
            return false;
        v = int32_t(u);
        return true;
    }
    [[gnu::always_inline]] bool I64(int64_t& v) noexcept
    {
        uint8_t b[8];
        if (!Take(b))
            return false;
        uint64_t u = 0;
        for (int i = 7; i >= 0; --i)
            u = u << 8 | b[i];
        v = int64_t(u);
        return true;
    }
    // Refuses NaN and infinities: no stored number is one.
    bool F64(double& v) noexcept
    {
        int64_t bits;
        if (!I64(bits))
            return false;
        std::memcpy(&v, &bits, 8);
        return std::isfinite(v) || Fail(STG_E_DOCFILECORRUPT);
    }
    bool Guid(GUID& g) noexcept
    {
        uint32_t d1;
        uint16_t d2, d3;
        uint8_t d4[8];
        if (!U32(d1) || !U16(d2) || !U16(d3) || !Take(d4))
            return false;
        std::memcpy(g.Data4, d4, 8);
        g.Data1 = d1;
        g.Data2 = d2;
        g.Data3 = d3;
        return true;
    }
    bool Time(SYSTEMTIME& t) noexcept
    {
        WORD* fields[] = {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond,
                          &t.wMilliseconds};
        for (WORD* f : fields) {
            uint16_t v;
            if (!U16(v))
                return false;
            *f = v;
        }
        return true;
    }
    // A text as ByteWriter::Text writes it. From a buffer the length is
    // checked against what is left; from a stream or a record against
    // `limit`, and the text grows as its units arrive.
    bool Text(std::u16string& s, uint32_t limit = 1u << 24)
    {
        uint32_t n;
        if (!(InMemory() ? Count(n, 2) : U32(n)))
            return false;
        if (!InMemory() && n > limit)
            return Fail(STG_E_DOCFILECORRUPT);
        constexpr uint32_t kPiece = 4096;
        s.clear();
        for (uint32_t left = n; left && Ok();) {
            const uint32_t k = std::min(left, kPiece);
            const size_t at = s.size();
            s.resize(at + k);
            for (uint32_t i = 0; i < k; ++i) {
                uint16_t c = 0;
                U16(c);
                s[at + i] = char16_t(c);
            }
            left -= k;
        }
        return Ok();
    }
    // From a buffer, the next n bytes where they lie, and the reader moves
    // past them; null, and the reader failed, when fewer are left or the
    // source is a stream or a record.
    const uint8_t* InPlace(size_t n) noexcept
    {
        if (!Ok())
            return nullptr;
        if (!InMemory() || m_n - m_pos < n) {
            Fail(STG_E_READFAULT);
            return nullptr;
        }
        const uint8_t* p = m_p + m_pos;
        m_pos += n;
        return p;
    }
    bool FromBuffer() const noexcept { return InMemory(); }
    // Bytes taken from a buffer so far.
    size_t Position() const noexcept { return m_pos; }
    // A count of items that take at least minItemSize bytes each: from a
    // buffer, refused when the rest cannot hold that many.
    bool Count(uint32_t& n, size_t minItemSize) noexcept
    {
        if (!U32(n))
            return false;
        // More items than the bytes left could hold: n * size > left, the
        // product taken whole (it fits in 64 bits while the size fits in
        // 32) rather than dividing what is left, which a text read pays at
        // every cell.
        if (InMemory() && minItemSize &&
            (minItemSize <= UINT32_MAX ? uint64_t(n) * minItemSize > m_n - m_pos : n > (m_n - m_pos) / minItemSize))
            return Fail(STG_E_DOCFILECORRUPT);
        return true;
    }

    // Marks the source as damaged: this and every later read answer false.
    bool Fail(HRESULT why = STG_E_DOCFILECORRUPT) noexcept
    {
        if (SUCCEEDED(m_status))
            m_status = why;
        return false;
    }
    bool Ok() const noexcept { return SUCCEEDED(m_status); }
    HRESULT Status() const noexcept { return m_status; }
    // Everything of a buffer read and nothing failed.
    bool AtEnd() const noexcept { return Ok() && InMemory() && m_pos == m_n; }

private:
    bool InMemory() const noexcept { return !m_stream && !m_record; }
    // Raw out of line, so that the inlined fields stay small.
    [[gnu::noinline]] bool RawSlowly(void* out, size_t n) noexcept { return Raw(out, n); }

    const uint8_t* m_p = nullptr;
    size_t m_n = 0;
    size_t m_pos = 0;
    IStream* m_stream = nullptr;
    IUndoBuffer* m_record = nullptr;
    HRESULT m_status = S_OK;
};

}  // namespace common
