#include "StreamIO.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvcom/unknown.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

namespace ostrel {

namespace {

// Deeper trees than this are taken for damage.
constexpr int kMaxLoadDepth = 200;

constexpr ULONG kSystemTimeBytes = 16;
// Bytes asked of a lending stream at a time: the fields of a cell or a job.
constexpr ULONG kPeekBytes = 512;
constexpr ULONG kGuidBytes = 16;

// Texts are read and written as their units lie in memory.
static_assert(std::endian::native == std::endian::little);

}  // namespace

bool CLoadDepth::TooDeep() const noexcept { return kv::ClassObjectBatch::Depth() > kMaxLoadDepth; }

CStreamWriter::CStreamWriter(IStream* s) noexcept : m_s(s), m_asStream(*this)
{
    if (s && s->QueryInterface(common::IStreamRoom::iid, m_room.PutVoid()) != S_OK)
        m_room = nullptr;
}

void CStreamWriter::Gather(ULONG want) noexcept
{
    uint8_t* room = nullptr;
    ULONG count = 0;
    if (m_room && SUCCEEDED(m_room->ReserveRoom(std::max(want, ULONG(kStageBytes)), &room, &count)) && room &&
        count >= want) {
        m_buf = room;
        m_cap = count;
        m_lent = true;
    } else {
        // A stream that cannot lend room now may fail its write too: that
        // write's answer is the one told.
        m_buf = m_stage;
        m_cap = kStageBytes;
        m_lent = false;
    }
    m_used = 0;
}

HRESULT CStreamWriter::Flush() noexcept
{
    const ULONG n = ULONG(m_used);
    const bool lent = m_lent;
    m_buf = nullptr;
    m_cap = 0;
    m_used = 0;
    m_lent = false;
    if (lent) {
        // The fields lie in the stream's room: they are its bytes once told.
        if (n)
            m_room->CommitRoom(n);
        return S_OK;
    }
    return n ? common::WriteExact(m_s, m_stage, n) : S_OK;
}

HRESULT CStreamWriter::LongBytes(const void* p, ULONG n) noexcept
{
    KV_TRY(Flush());
    if (n < kStageBytes) {
        Gather(n);
        std::memcpy(m_buf, p, n);
        m_used = n;
        return S_OK;
    }
    return common::WriteExact(m_s, p, n);
}

HRESULT CStreamWriter::CAsStream::QueryInterface(REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != ISequentialStream::iid && riid != IStream::iid)
        return E_NOINTERFACE;
    *ppv = static_cast<IStream*>(this);
    return S_OK;
}

HRESULT CStreamWriter::CAsStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept
{
    if (pcbWritten)
        *pcbWritten = 0;
    if (!pv && cb)
        return STG_E_INVALIDPOINTER;
    KV_TRY(m_w.Bytes(pv, cb));
    if (pcbWritten)
        *pcbWritten = cb;
    return S_OK;
}

HRESULT CStreamWriter::CAsStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept
{
    const HRESULT hr = m_w.Flush();
    if (FAILED(hr) && pcbRead)
        *pcbRead = 0;
    return FAILED(hr) ? hr : m_w.m_s->Read(pv, cb, pcbRead);
}

HRESULT CStreamWriter::CAsStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept
{
    return Forward(&IStream::Seek, move, origin, newPos);
}

HRESULT CStreamWriter::CAsStream::SetSize(ULARGE_INTEGER size) noexcept
{
    return Forward(&IStream::SetSize, size);
}

HRESULT CStreamWriter::CAsStream::CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                                         ULARGE_INTEGER* pcbWritten) noexcept
{
    return Forward(&IStream::CopyTo, pstm, cb, pcbRead, pcbWritten);
}

HRESULT CStreamWriter::CAsStream::Commit(DWORD flags) noexcept
{
    return Forward(&IStream::Commit, flags);
}

HRESULT CStreamWriter::CAsStream::Revert() noexcept
{
    return Forward(&IStream::Revert);
}

HRESULT CStreamWriter::CAsStream::LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept
{
    return Forward(&IStream::LockRegion, offset, cb, type);
}

HRESULT CStreamWriter::CAsStream::UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept
{
    return Forward(&IStream::UnlockRegion, offset, cb, type);
}

HRESULT CStreamWriter::CAsStream::Stat(STATSTG* st, DWORD flags) noexcept
{
    return Forward(&IStream::Stat, st, flags);
}

HRESULT CStreamWriter::CAsStream::Clone(IStream** out) noexcept
{
    return Forward(&IStream::Clone, out);
}

HRESULT CStreamWriter::CountedTextSlowly(std::u16string_view s) noexcept
{
    if (s.size() > 0x7FFFFFFF / 2)
        return E_FAIL;
    // The count is an i32 here, written as the shared writer writes its u32.
    return LengthAndUnits(uint32_t(s.size()), s, false);
}

HRESULT CStreamWriter::OleText(const OLECHAR* s) noexcept
{
    if (!s)
        return U32(0);
    std::u16string_view v(s);
    if (v.size() >= 0x7FFFFFFF / 2)
        return E_FAIL;
    return LengthAndUnits(uint32_t((v.size() + 1) * 2), v, true);
}

HRESULT CStreamWriter::LengthAndUnits(uint32_t length, std::u16string_view units, bool terminated) noexcept
{
    KV_TRY(U32(length));
    KV_TRY(Bytes(units.data(), ULONG(units.size() * 2)));
    return terminated ? U16(0) : S_OK;
}

HRESULT CStreamWriter::Index(int index) noexcept
{
    // Lines keep cache indices as unsigned 16-bit numbers.
    if (index < 0 || index > 0xFFFF)
        return E_FAIL;
    return U16(uint16_t(index));
}

HRESULT CStreamWriter::GuidOrIndex(IDataCache* cache, const GUID& g) noexcept
{
    if (!cache)
        return Guid(g);
    if (cache == m_indexCache && g == m_indexGuid)
        return U16(m_guidIndex);
    int index = -1;
    KV_TRY(cache->SetGUID(g, &index));
    KV_TRY(Index(index));
    m_indexCache = cache;
    m_indexGuid = g;
    m_guidIndex = uint16_t(index);
    return S_OK;
}

HRESULT CStreamWriter::OleTextOrIndex(IDataCache* cache, BSTR s) noexcept
{
    if (!cache)
        return OleText(s);
    const OLECHAR* text = s ? s : u"";
    int index = -1;
    HRESULT hr = cache->SetBSTR(const_cast<BSTR>(text), &index);
    return FAILED(hr) ? hr : Index(index);
}

// Fields are copied as they lie: these records have no padding.
static_assert(sizeof(GUID) == kGuidBytes && sizeof(SYSTEMTIME) == kSystemTimeBytes);

CStreamReader::CStreamReader(IStream* s) noexcept : m_s(s)
{
    if (s && s->QueryInterface(common::IStreamBytes::iid, m_bytes.PutVoid()) != S_OK)
        m_bytes = nullptr;
}

bool CStreamReader::LendSlowly(ULONG want, const uint8_t*& bytes, ULONG& count) noexcept
{
    if (!m_bytes)
        return false;
    const uint8_t* p = nullptr;
    ULONG n = 0;
    Advance();
    if (FAILED(m_bytes->Peek(std::max(kPeekBytes, want), &p, &n))) {
        Forget();
        return false;
    }
    m_lent = p;
    m_lentCount = p ? n : 0;
    bytes = m_lent;
    count = m_lentCount;
    return true;
}

HRESULT CStreamReader::BytesSlowly(void* p, ULONG n) noexcept
{
    if (n == 0)
        return S_OK;
    // A field the stream can lend whole is taken from its bytes; what it
    // cannot (a long field, or the stream's end) is read.
    const uint8_t* lent = nullptr;
    ULONG count = 0;
    if (n <= kPeekBytes && Lend(n, lent, count) && count >= n) {
        std::memcpy(p, lent, n);
        Skip(n);
        return S_OK;
    }
    Forget();
    const HRESULT hr = common::ReadExact(m_s, p, n);
    if (SUCCEEDED(hr))
        m_pos += n;
    else
        m_posKnown = false;
    return hr;
}

uint64_t CStreamReader::Remaining() noexcept
{
    // A line asks at every count; the stream's size is asked once, and its
    // position once after each reader of its own.
    if (m_size == kSizeUnknown) {
        Forget();
        STATSTG st{};
        if (FAILED(m_s->Stat(&st, STATFLAG_NONAME)))
            return UINT64_MAX;
        m_size = st.cbSize.QuadPart;
    }
    if (!m_posKnown) {
        Forget();
        ULARGE_INTEGER pos{};
        LARGE_INTEGER zero{};
        if (FAILED(m_s->Seek(zero, STREAM_SEEK_CUR, &pos)))
            return UINT64_MAX;
        m_pos = pos.QuadPart;
        m_posKnown = true;
    }
    return m_size > m_pos ? m_size - m_pos : 0;
}

HRESULT CStreamReader::Count(int32_t& n, uint64_t minEntryBytes) noexcept
{
    HRESULT hr = I32(n);
    if (FAILED(hr))
        return hr;
    if (n < 0)
        return E_FAIL;
    // Entries the bytes lent hold (none, as most of a line's lists) do not
    // ask the stream where it stands, which lets its bytes go.
    if (minEntryBytes && !Holds(uint64_t(n) * minEntryBytes))
        return E_FAIL;
    return S_OK;
}

HRESULT CStreamReader::CountedText(std::u16string& s, int32_t maxUnits) noexcept
{
    int32_t n = 0;
    HRESULT hr = Count(n, 2);
    if (FAILED(hr))
        return hr;
    if (n > maxUnits)
        return E_FAIL;
    if (n == 0) {
        s.clear();
        return S_OK;
    }
    KV_TRY(common::Guarded([&] {
        // The units are copied where they lie when the stream lends them
        // all, else read straight into a new text (little-endian, as this
        // machine); the text changes only when every unit arrived.
        const ULONG bytes = ULONG(n) * 2;
        const uint8_t* lent = nullptr;
        ULONG count = 0;
        if (bytes <= kPeekBytes && Lend(bytes, lent, count) && count >= bytes) {
            s.resize(size_t(n));
            std::memcpy(s.data(), lent, bytes);
            Skip(bytes);
            return S_OK;
        }
        std::u16string text(size_t(n), u'\0');
        hr = Bytes(text.data(), ULONG(text.size() * 2));
        if (FAILED(hr))
            return hr;
        s = std::move(text);
        return S_OK;
    }));
    return S_OK;
}

HRESULT CStreamReader::OleText(kv::Bstr& s) noexcept
{
    uint32_t n = 0;
    HRESULT hr = U32(n);
    if (FAILED(hr))
        return hr;
    s.Empty();
    if (n == 0)
        return S_OK;
    if (n < 2 || n >= kMaxOleTextBytes || (n & 1) || n > Remaining())
        return E_FAIL;
    KV_TRY(common::Guarded([&] {
        std::u16string text(n / 2, u'\0');
        hr = Bytes(text.data(), n);
        if (FAILED(hr))
            return hr;
        // The text ends at its first null, as the writer's terminator says.
        s = std::u16string_view(text.c_str());
        return S_OK;
    }));
    return S_OK;
}

HRESULT CStreamReader::GuidOrIndex(IDataCache* cache, GUID& g) noexcept
{
    if (!cache)
        return Guid(g);
    uint16_t index = 0;
    HRESULT hr = U16(index);
    return FAILED(hr) ? hr : cache->GetGUID(index, &g);
}

HRESULT CStreamReader::TextOrIndex(IDataCache* cache, std::u16string& s) noexcept
{
    if (!cache)
        return CountedText(s);
    uint16_t index = 0;
    HRESULT hr = U16(index);
    if (FAILED(hr))
        return hr;
    kv::Bstr b;
    hr = cache->GetBSTR(index, &b);
    if (FAILED(hr))
        return hr;
    s = b.Str();
    return S_OK;
}

HRESULT CStreamReader::OleTextOrIndex(IDataCache* cache, kv::Bstr& s) noexcept
{
    if (!cache)
        return OleText(s);
    uint16_t index = 0;
    HRESULT hr = U16(index);
    if (FAILED(hr))
        return hr;
    return cache->GetBSTR(index, &s);
}

}  // namespace ostrel
