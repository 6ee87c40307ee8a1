/*
 * Turns numbers, GUIDs, times and texts into little-endian bytes and back. The writer builds its
 * wider values from U8 by shifting, so the layout does not depend on the machine. The reader draws
 * its bytes through Take, which checks the bounds and remembers the first failure; after that
 * every further read fails too. Fields carry no tags, so they must be read in the order they were
 * written.
 */
#include "ResourceStream.h"

#include <cmath>
#include <cstring>

namespace kvres {

void ByteWriter::U16(uint16_t v)
{
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
}

void ByteWriter::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(v >> (8 * i)));
}

void ByteWriter::I64(int64_t v)
{
    // Shifted as unsigned, so a negative number gives its two's complement bytes: -2 becomes FE
    // and then seven times FF.
    for (int i = 0; i < 8; ++i)
        U8(uint8_t(uint64_t(v) >> (8 * i)));
}

void ByteWriter::F64(double v)
{
    // The bit pattern is kept, so a finite value comes back exactly.
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    I64(int64_t(bits));
}

void ByteWriter::Guid(const GUID& g)
{
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (uint8_t b : g.Data4)
        U8(b);
}

void ByteWriter::Time(const SYSTEMTIME& t)
{
    for (WORD w : {t.wYear, t.wMonth, t.wDayOfWeek, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds})
        U16(w);
}

void ByteWriter::Text(std::u16string_view s)
{
    // The length counts UTF-16 units, not bytes: "ab" takes 4 + 4 bytes, an empty text 4.
    U32(uint32_t(s.size()));
    for (char16_t c : s)
        U16(uint16_t(c));
}

bool ByteReader::Take(void* out, size_t n) noexcept
{
    // Compared with what is left rather than as m_pos + n, which could overflow.
    if (!m_ok || m_n - m_pos < n)
        return m_ok = false;
    std::memcpy(out, m_p + m_pos, n);
    m_pos += n;
    return true;
}

bool ByteReader::U8(uint8_t& v) noexcept { return Take(&v, 1); }

bool ByteReader::U16(uint16_t& v) noexcept
{
    uint8_t b[2];
    if (!Take(b, 2))
        return false;
    v = uint16_t(b[0] | b[1] << 8);
    return true;
}

bool ByteReader::U32(uint32_t& v) noexcept
{
    uint8_t b[4];
    if (!Take(b, 4))
        return false;
    v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

bool ByteReader::I32(int32_t& v) noexcept
{
    uint32_t u;
    if (!U32(u))
        return false;
    v = int32_t(u);
    return true;
}

bool ByteReader::I64(int64_t& v) noexcept
{
    uint8_t b[8];
    if (!Take(b, 8))
        return false;
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = u << 8 | b[i];
    v = int64_t(u);
    return true;
}

bool ByteReader::F64(double& v) noexcept
{
    int64_t bits;
    if (!I64(bits))
        return false;
    std::memcpy(&v, &bits, 8);
    // Marks the reader as failed, so the caller's whole payload is refused.
    if (!std::isfinite(v))
        return m_ok = false;
    return true;
}

bool ByteReader::Guid(GUID& g) noexcept
{
    uint32_t d1;
    uint16_t d2, d3;
    if (!U32(d1) || !U16(d2) || !U16(d3) || !Take(g.Data4, 8))
        return false;
    g.Data1 = d1;
    g.Data2 = d2;
    g.Data3 = d3;
    return true;
}

bool ByteReader::Time(SYSTEMTIME& t) noexcept
{
    WORD* fields[] = {&t.wYear, &t.wMonth, &t.wDayOfWeek, &t.wDay, &t.wHour, &t.wMinute, &t.wSecond, &t.wMilliseconds};
    for (WORD* f : fields) {
        uint16_t v;
        if (!U16(v))
            return false;
        *f = v;
    }
    return true;
}

bool ByteReader::Text(std::u16string& s)
{
    uint32_t n;
    if (!Count(n, 2))
        return false;
    s.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        uint16_t c;
        // The result can be ignored: Count has already made sure that 2 * n bytes are left.
        U16(c);
        s[i] = char16_t(c);
    }
    return m_ok;
}

bool ByteReader::Count(uint32_t& n, size_t minItemSize) noexcept
{
    if (!U32(n))
        return false;
    // Divides instead of multiplying, so a huge count cannot overflow: with 40 bytes left and
    // items of 16, at most 2 pass.
    if (minItemSize && n > (m_n - m_pos) / minItemSize)
        return m_ok = false;
    return true;
}

}  // namespace kvres
