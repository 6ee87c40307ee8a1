#include "StreamIO.h"

#include "common/ByteIO.h"

#include <cstring>
#include <vector>

namespace ostrel {

namespace {

// Deeper trees than this are taken for damage.
constexpr int kMaxLoadDepth = 200;
thread_local int t_loadDepth = 0;

constexpr ULONG kSystemTimeBytes = 16;
constexpr ULONG kGuidBytes = 16;

// Lays fields out in memory with the shared writer, then writes them to the
// stream in one call.
template <class Fill>
HRESULT WriteFields(CStreamWriter& w, Fill&& fill) noexcept
{
    return common::Guarded([&] {
        common::ByteWriter fields;
        fill(fields);
        return w.Bytes(fields.Bytes().data(), ULONG(fields.Bytes().size()));
    });
}

// Reads n bytes in one call, then takes the fields out of them with the
// shared reader.
template <ULONG N, class Take>
HRESULT ReadFields(CStreamReader& r, Take&& take) noexcept
{
    uint8_t b[N];
    HRESULT hr = r.Bytes(b, N);
    if (FAILED(hr))
        return hr;
    common::ByteReader fields(b, N);
    take(fields);
    return fields.Status();
}

// UTF-16 units from their little-endian bytes.
void TakeUnits(const std::vector<uint8_t>& raw, std::u16string& out)
{
    common::ByteReader units(raw);
    out.resize(raw.size() / 2);
    for (char16_t& c : out) {
        uint16_t u = 0;
        units.U16(u);
        c = char16_t(u);
    }
}

}  // namespace

CLoadDepth::CLoadDepth() noexcept { ++t_loadDepth; }
CLoadDepth::~CLoadDepth() { --t_loadDepth; }
bool CLoadDepth::TooDeep() const noexcept { return t_loadDepth > kMaxLoadDepth; }

HRESULT CStreamWriter::Bytes(const void* p, ULONG n) noexcept
{
    return n == 0 ? S_OK : common::WriteExact(m_s, p, n);
}

HRESULT CStreamWriter::U16(uint16_t v) noexcept
{
    return WriteFields(*this, [&](common::ByteWriter& f) { f.U16(v); });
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
    return WriteFields(*this, [&](common::ByteWriter& f) { f.F64(v); });
}

HRESULT CStreamWriter::Guid(const GUID& g) noexcept
{
    return WriteFields(*this, [&](common::ByteWriter& f) { f.Guid(g); });
}

HRESULT CStreamWriter::SystemTime(const SYSTEMTIME& st) noexcept
{
    return WriteFields(*this, [&](common::ByteWriter& f) { f.Time(st); });
}

HRESULT CStreamWriter::CountedText(std::u16string_view s) noexcept
{
    if (s.size() > 0x7FFFFFFF / 2)
        return E_FAIL;
    // The count is an i32 here, written as the shared writer writes its u32.
    return WriteFields(*this, [&](common::ByteWriter& f) { f.Text(s); });
}

HRESULT CStreamWriter::OleText(const OLECHAR* s) noexcept
{
    if (!s)
        return U32(0);
    std::u16string_view v(s);
    return WriteFields(*this, [&](common::ByteWriter& f) {
        f.U32(uint32_t((v.size() + 1) * 2));
        for (char16_t c : v)
            f.U16(uint16_t(c));
        f.U16(0);
    });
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

HRESULT CStreamWriter::TextOrIndex(IDataCache* cache, std::u16string_view s) noexcept
{
    if (!cache)
        return CountedText(s);
    std::u16string text(s);
    int index = -1;
    HRESULT hr = cache->SetBSTR(const_cast<BSTR>(text.c_str()), &index);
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

HRESULT CStreamReader::Bytes(void* p, ULONG n) noexcept
{
    return n == 0 ? S_OK : common::ReadExact(m_s, p, n);
}

HRESULT CStreamReader::U16(uint16_t& v) noexcept
{
    return ReadFields<2>(*this, [&](common::ByteReader& f) { f.U16(v); });
}

HRESULT CStreamReader::U32(uint32_t& v) noexcept
{
    return common::ReadLE32(m_s, v);
}

HRESULT CStreamReader::I32(int32_t& v) noexcept
{
    return common::ReadLE32(m_s, v);
}

// Any bit pattern is taken, as the line's own fields may hold one.
HRESULT CStreamReader::Double(double& v) noexcept
{
    return ReadFields<8>(*this, [&](common::ByteReader& f) {
        int64_t bits = 0;
        if (f.I64(bits))
            std::memcpy(&v, &bits, 8);
    });
}

HRESULT CStreamReader::Guid(GUID& g) noexcept
{
    return ReadFields<kGuidBytes>(*this, [&](common::ByteReader& f) { f.Guid(g); });
}

HRESULT CStreamReader::SystemTime(SYSTEMTIME& st) noexcept
{
    return ReadFields<kSystemTimeBytes>(*this, [&](common::ByteReader& f) { f.Time(st); });
}

uint64_t CStreamReader::Remaining() noexcept
{
    STATSTG st{};
    ULARGE_INTEGER pos{};
    LARGE_INTEGER zero{};
    if (FAILED(m_s->Stat(&st, STATFLAG_NONAME)) || FAILED(m_s->Seek(zero, STREAM_SEEK_CUR, &pos)))
        return UINT64_MAX;
    return st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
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
    try {
        std::vector<uint8_t> raw(size_t(n) * 2);
        hr = Bytes(raw.data(), ULONG(raw.size()));
        if (FAILED(hr))
            return hr;
        TakeUnits(raw, s);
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
        std::vector<uint8_t> raw(n);
        hr = Bytes(raw.data(), n);
        if (FAILED(hr))
            return hr;
        raw.resize(n - 2);
        std::u16string text;
        TakeUnits(raw, text);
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
