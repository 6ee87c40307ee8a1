#include "StreamIO.h"

#include "common/ByteIO.h"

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

// Fixed-size fields are laid out on the stack, little-endian, and written in
// one call: a line writes millions of them.
class CFixedFields {
public:
    void U16(uint16_t v) noexcept
    {
        m_b[m_n++] = uint8_t(v);
        m_b[m_n++] = uint8_t(v >> 8);
    }
    void U32(uint32_t v) noexcept
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void U64(uint64_t v) noexcept
    {
        U32(uint32_t(v));
        U32(uint32_t(v >> 32));
    }
    void Raw(const uint8_t* p, size_t n) noexcept
    {
        std::memcpy(m_b + m_n, p, n);
        m_n += n;
    }
    HRESULT WriteTo(CStreamWriter& w) const noexcept { return w.Bytes(m_b, ULONG(m_n)); }

private:
    uint8_t m_b[16] = {};
    size_t m_n = 0;
};

// Texts are read and written as their units lie in memory.
static_assert(std::endian::native == std::endian::little);

}  // namespace

bool CLoadDepth::TooDeep() const noexcept { return kv::ClassObjectBatch::Depth() > kMaxLoadDepth; }

HRESULT CStreamWriter::Bytes(const void* p, ULONG n) noexcept
{
    return n == 0 ? S_OK : common::WriteExact(m_s, p, n);
}

HRESULT CStreamWriter::U16(uint16_t v) noexcept
{
    CFixedFields f;
    f.U16(v);
    return f.WriteTo(*this);
}

HRESULT CStreamWriter::U32(uint32_t v) noexcept
{
    return common::WriteLE32(m_s, v);
}

HRESULT CStreamWriter::I32(int32_t v) noexcept
{
    return U32(uint32_t(v));
}

HRESULT CStreamWriter::Double(double v) noexcept
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    CFixedFields f;
    f.U64(bits);
    return f.WriteTo(*this);
}

HRESULT CStreamWriter::Guid(const GUID& g) noexcept
{
    CFixedFields f;
    f.U32(g.Data1);
    f.U16(g.Data2);
    f.U16(g.Data3);
    f.Raw(g.Data4, 8);
    return f.WriteTo(*this);
}

HRESULT CStreamWriter::SystemTime(const SYSTEMTIME& st) noexcept
{
    CFixedFields f;
    for (WORD v : {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds})
        f.U16(v);
    return f.WriteTo(*this);
}

HRESULT CStreamWriter::CountedText(std::u16string_view s) noexcept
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
    // A short text goes in one write from the stack, a long one in three.
    uint8_t b[256];
    const size_t unitBytes = units.size() * 2;
    const size_t total = 4 + unitBytes + (terminated ? 2 : 0);
    if (total <= sizeof b) {
        for (int i = 0; i < 4; ++i)
            b[i] = uint8_t(length >> (8 * i));
        if (unitBytes)
            std::memcpy(b + 4, units.data(), unitBytes);
        if (terminated)
            b[4 + unitBytes] = b[5 + unitBytes] = 0;
        return Bytes(b, ULONG(total));
    }
    KV_TRY(U32(length));
    KV_TRY(Bytes(units.data(), ULONG(unitBytes)));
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
    int index = -1;
    HRESULT hr = cache->SetGUID(g, &index);
    return FAILED(hr) ? hr : Index(index);
}

HRESULT CStreamWriter::TextOrIndex(IDataCache* cache, const std::u16string& s) noexcept
{
    if (!cache)
        return CountedText(s);
    int index = -1;
    HRESULT hr = cache->SetBSTR(const_cast<BSTR>(s.c_str()), &index);
    return FAILED(hr) ? hr : Index(index);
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
    if (minEntryBytes && uint64_t(n) * minEntryBytes > Remaining())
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
    try {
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
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
    try {
        std::u16string text(n / 2, u'\0');
        hr = Bytes(text.data(), n);
        if (FAILED(hr))
            return hr;
        // The text ends at its first null, as the writer's terminator says.
        s = std::u16string_view(text.c_str());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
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
