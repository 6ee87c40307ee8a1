/*
 * Turns integers, doubles, GUIDs, SYSTEMTIMEs and UTF-16 text into little-endian bytes on an
 * IStream and back. The typed methods pack their values into byte buffers and pass them to Bytes,
 * which alone calls the stream's Write or Read and turns a short transfer into an error. Values
 * carry no tags, so a reader must make the calls that match the writer's, in the same order. A
 * failed call can leave the stream partway through a value.
 */
#include "StreamIO.h"

#include <cstring>
#include <vector>

namespace brask {

namespace {

template <class T>
void PutLE(uint8_t* out, T v) noexcept
{
    // Shifting instead of copying memory keeps the byte order the same on any host: 0x1234 goes
    // out as 34 12.
    for (size_t i = 0; i < sizeof(T); ++i)
        out[i] = uint8_t(uint64_t(v) >> (8 * i));
}

template <class T>
T GetLE(const uint8_t* in) noexcept
{
    uint64_t v = 0;
    // Each byte is widened to 64 bits before the shift, as a shift by up to 56 would overflow an
    // int.
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(in[i]) << (8 * i);
    return T(v);
}

}  // namespace

HRESULT CStreamWriter::Bytes(const void* p, ULONG n) noexcept
{
    if (n == 0)
        return S_OK;
    ULONG written = 0;
    HRESULT hr = m_s->Write(p, n, &written);
    if (FAILED(hr))
        return hr;
    // A stream may report success yet take fewer bytes; that counts as a full medium.
    return written == n ? S_OK : STG_E_MEDIUMFULL;
}

HRESULT CStreamWriter::U16(uint16_t v) noexcept
{
    uint8_t b[2];
    PutLE(b, v);
    return Bytes(b, 2);
}

HRESULT CStreamWriter::I32(int32_t v) noexcept
{
    uint8_t b[4];
    PutLE(b, uint32_t(v));
    return Bytes(b, 4);
}

HRESULT CStreamWriter::Double(double v) noexcept
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    uint8_t b[8];
    PutLE(b, bits);
    return Bytes(b, 8);
}

HRESULT CStreamWriter::Guid(const GUID& g) noexcept
{
    uint8_t b[16];
    PutLE(b, g.Data1);
    PutLE(b + 4, g.Data2);
    PutLE(b + 6, g.Data3);
    // Data4 is a byte array already, so it has no byte order to convert.
    std::memcpy(b + 8, g.Data4, 8);
    return Bytes(b, 16);
}

HRESULT CStreamWriter::Record(const SYSTEMTIME& st) noexcept
{
    const WORD f[8] = {st.wYear, st.wMonth, st.wDayOfWeek, st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds};
    uint8_t b[16];
    for (int i = 0; i < 8; ++i)
        PutLE(b + 2 * i, f[i]);
    return Bytes(b, 16);
}

HRESULT CStreamWriter::Text(std::u16string_view s) noexcept
{
    // The count is in UTF-16 units, not bytes: "ab" gives 2, then four bytes. An empty text is the
    // count alone.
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

HRESULT CStreamReader::Bytes(void* p, ULONG n) noexcept
{
    if (n == 0)
        return S_OK;
    ULONG read = 0;
    HRESULT hr = m_s->Read(p, n, &read);
    // Read may return S_FALSE at the stream's end, which FAILED does not catch, so anything but
    // S_OK with the full length is an error.
    if (hr != S_OK || read != n)
        return FAILED(hr) ? hr : STG_E_READFAULT;
    return S_OK;
}

HRESULT CStreamReader::U16(uint16_t& v) noexcept
{
    uint8_t b[2];
    HRESULT hr = Bytes(b, 2);
    if (SUCCEEDED(hr))
        v = GetLE<uint16_t>(b);
    return hr;
}

HRESULT CStreamReader::I32(int32_t& v) noexcept
{
    uint8_t b[4];
    HRESULT hr = Bytes(b, 4);
    if (SUCCEEDED(hr))
        v = int32_t(GetLE<uint32_t>(b));
    return hr;
}

HRESULT CStreamReader::Double(double& v) noexcept
{
    uint8_t b[8];
    HRESULT hr = Bytes(b, 8);
    if (SUCCEEDED(hr)) {
        const uint64_t bits = GetLE<uint64_t>(b);
        std::memcpy(&v, &bits, 8);
    }
    return hr;
}

HRESULT CStreamReader::Guid(GUID& g) noexcept
{
    uint8_t b[16];
    HRESULT hr = Bytes(b, 16);
    if (SUCCEEDED(hr)) {
        g.Data1 = GetLE<uint32_t>(b);
        g.Data2 = GetLE<uint16_t>(b + 4);
        g.Data3 = GetLE<uint16_t>(b + 6);
        std::memcpy(g.Data4, b + 8, 8);
    }
    return hr;
}

HRESULT CStreamReader::Record(SYSTEMTIME& st) noexcept
{
    uint8_t b[16];
    HRESULT hr = Bytes(b, 16);
    if (FAILED(hr))
        return hr;
    WORD* f[8] = {&st.wYear, &st.wMonth, &st.wDayOfWeek, &st.wDay, &st.wHour, &st.wMinute, &st.wSecond, &st.wMilliseconds};
    for (int i = 0; i < 8; ++i)
        *f[i] = GetLE<uint16_t>(b + 2 * i);
    return S_OK;
}

uint64_t CStreamReader::Remaining() noexcept
{
    STATSTG st{};
    ULARGE_INTEGER pos{};
    LARGE_INTEGER zero{};
    // When the size or position can't be had, the largest value lets Count's length check pass.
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
    // Refuses a count the rest of the stream can't hold before a caller allocates for it: 3
    // entries of 2 bytes with 5 bytes left fail, as 6 > 5.
    if (minEntryBytes && uint64_t(n) * minEntryBytes > Remaining())
        return STG_E_READFAULT;
    return S_OK;
}

HRESULT CStreamReader::Text(std::u16string& s) noexcept
{
    int32_t n = 0;
    HRESULT hr = Count(n, 2);
    if (FAILED(hr))
        return hr;
    // Still bounds the allocation when Remaining could not tell the length.
    if (n > kMaxTextUnits)
        return E_FAIL;
    try {
        std::vector<uint8_t> raw(size_t(n) * 2);
        hr = Bytes(raw.data(), ULONG(raw.size()));
        if (FAILED(hr))
            return hr;
        std::u16string text(size_t(n), u'\0');
        for (int32_t i = 0; i < n; ++i)
            text[size_t(i)] = char16_t(GetLE<uint16_t>(raw.data() + 2 * i));
        // The caller's string changes only once the whole text is read.
        s = std::move(text);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

}  // namespace brask
