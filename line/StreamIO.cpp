#include "StreamIO.h"

#include <cstring>
#include <vector>

namespace ostrel {

namespace {

// Deeper trees than this are taken for damage.
constexpr int kMaxLoadDepth = 200;
thread_local int t_loadDepth = 0;

// A stream that ends early is damaged, not a success: S_FALSE from a short
// read becomes an error so callers checking FAILED() refuse the stream.
HRESULT ShortRead(HRESULT hr) noexcept
{
    return FAILED(hr) ? hr : STG_E_READFAULT;
}

template <class T>
void PutLE(uint8_t* out, T v) noexcept
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = uint8_t(uint64_t(v) >> (8 * i));
}

template <class T>
T GetLE(const uint8_t* in) noexcept
{
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(in[i]) << (8 * i);
    return T(v);
}

constexpr size_t kSystemTimeFields = 8;

// One unsigned number, little-endian.
template <class T>
HRESULT WriteLE(CStreamWriter& w, T v) noexcept
{
    uint8_t b[sizeof(T)];
    PutLE(b, v);
    return w.Bytes(b, sizeof b);
}

template <class T>
HRESULT ReadLE(CStreamReader& r, T& v) noexcept
{
    uint8_t b[sizeof(T)];
    HRESULT hr = r.Bytes(b, sizeof b);
    if (SUCCEEDED(hr))
        v = GetLE<T>(b);
    return hr;
}

}  // namespace

CLoadDepth::CLoadDepth() noexcept { ++t_loadDepth; }
CLoadDepth::~CLoadDepth() { --t_loadDepth; }
bool CLoadDepth::TooDeep() const noexcept { return t_loadDepth > kMaxLoadDepth; }

HRESULT CStreamWriter::Bytes(const void* p, ULONG n) noexcept
{
    if (n == 0)
        return S_OK;
    ULONG written = 0;
    HRESULT hr = m_s->Write(p, n, &written);
    if (FAILED(hr))
        return hr;
    return written == n ? S_OK : STG_E_WRITEFAULT;
}

HRESULT CStreamWriter::U16(uint16_t v) noexcept
{
    return WriteLE(*this, v);
}

HRESULT CStreamWriter::U32(uint32_t v) noexcept
{
    return WriteLE(*this, v);
}

HRESULT CStreamWriter::I32(int32_t v) noexcept
{
    return U32(uint32_t(v));
}

HRESULT CStreamWriter::Double(double v) noexcept
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return WriteLE(*this, bits);
}

HRESULT CStreamWriter::Guid(const GUID& g) noexcept
{
    uint8_t b[16];
    PutLE(b, g.Data1);
    PutLE(b + 4, g.Data2);
    PutLE(b + 6, g.Data3);
    std::memcpy(b + 8, g.Data4, 8);
    return Bytes(b, 16);
}

HRESULT CStreamWriter::SystemTime(const SYSTEMTIME& st) noexcept
{
    const WORD f[kSystemTimeFields] = {st.wYear, st.wMonth,  st.wDayOfWeek, st.wDay,
                                       st.wHour, st.wMinute, st.wSecond,    st.wMilliseconds};
    uint8_t b[2 * kSystemTimeFields];
    for (size_t i = 0; i < kSystemTimeFields; ++i)
        PutLE(b + 2 * i, f[i]);
    return Bytes(b, sizeof b);
}

HRESULT CStreamWriter::CountedText(std::u16string_view s) noexcept
{
    if (s.size() > 0x7FFFFFFF / 2)
        return E_FAIL;
    HRESULT hr = I32(int32_t(s.size()));
    if (FAILED(hr))
        return hr;
    try {
        std::vector<uint8_t> b(s.size() * 2);
        for (size_t i = 0; i < s.size(); ++i)
            PutLE(b.data() + 2 * i, uint16_t(s[i]));
        return Bytes(b.data(), ULONG(b.size()));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CStreamWriter::OleText(const OLECHAR* s) noexcept
{
    if (!s)
        return U32(0);
    std::u16string_view v(s);
    HRESULT hr = U32(uint32_t((v.size() + 1) * 2));
    for (size_t i = 0; SUCCEEDED(hr) && i <= v.size(); ++i)
        hr = U16(i < v.size() ? uint16_t(v[i]) : 0);
    return hr;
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
    if (n == 0)
        return S_OK;
    ULONG read = 0;
    HRESULT hr = m_s->Read(p, n, &read);
    if (hr != S_OK || read != n)
        return ShortRead(hr);
    return S_OK;
}

HRESULT CStreamReader::U16(uint16_t& v) noexcept
{
    return ReadLE(*this, v);
}

HRESULT CStreamReader::U32(uint32_t& v) noexcept
{
    return ReadLE(*this, v);
}

HRESULT CStreamReader::I32(int32_t& v) noexcept
{
    uint32_t u = 0;
    HRESULT hr = U32(u);
    if (SUCCEEDED(hr))
        v = int32_t(u);
    return hr;
}

HRESULT CStreamReader::Double(double& v) noexcept
{
    uint64_t bits = 0;
    HRESULT hr = ReadLE(*this, bits);
    if (SUCCEEDED(hr))
        std::memcpy(&v, &bits, 8);
    return hr;
}

HRESULT CStreamReader::Guid(GUID& g) noexcept
{
    uint8_t b[16];
    HRESULT hr = Bytes(b, 16);
    if (FAILED(hr))
        return hr;
    g.Data1 = GetLE<uint32_t>(b);
    g.Data2 = GetLE<uint16_t>(b + 4);
    g.Data3 = GetLE<uint16_t>(b + 6);
    std::memcpy(g.Data4, b + 8, 8);
    return S_OK;
}

HRESULT CStreamReader::SystemTime(SYSTEMTIME& st) noexcept
{
    uint8_t b[2 * kSystemTimeFields];
    HRESULT hr = Bytes(b, sizeof b);
    if (FAILED(hr))
        return hr;
    WORD* f[kSystemTimeFields] = {&st.wYear, &st.wMonth,  &st.wDayOfWeek, &st.wDay,
                                  &st.wHour, &st.wMinute, &st.wSecond,    &st.wMilliseconds};
    for (size_t i = 0; i < kSystemTimeFields; ++i)
        *f[i] = GetLE<uint16_t>(b + 2 * i);
    return S_OK;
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
        s.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            s[size_t(i)] = char16_t(GetLE<uint16_t>(raw.data() + size_t(i) * 2));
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
        std::u16string text(n / 2 - 1, u'\0');
        for (size_t i = 0; i < text.size(); ++i)
            text[i] = char16_t(GetLE<uint16_t>(raw.data() + i * 2));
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
