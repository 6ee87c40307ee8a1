// Byte formats of the resource data types: a little-endian payload built and
// parsed in memory. The holder's stream carries it after a version byte as one
// length-prefixed block, an undo record as that block alone
// (ResourceDataBase.h).
#pragma once

#include <kvcom/unknown.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kvres {

inline constexpr uint8_t kEnvelopeVersion = 1;

class ByteWriter {
public:
    void U8(uint8_t v) { m_bytes.push_back(v); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v);
    void F64(double v);
    void Guid(const GUID& g);
    void Time(const SYSTEMTIME& t);
    void Text(std::u16string_view s);  // u32 length in UTF-16 units, then the units
    const std::vector<uint8_t>& Bytes() const noexcept { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Every read checks what is left; after the first failure every read fails.
class ByteReader {
public:
    ByteReader(const uint8_t* p, size_t n) noexcept : m_p(p), m_n(n) {}
    bool U8(uint8_t& v) noexcept;
    bool U16(uint16_t& v) noexcept;
    bool U32(uint32_t& v) noexcept;
    bool I32(int32_t& v) noexcept;
    bool I64(int64_t& v) noexcept;
    bool F64(double& v) noexcept;  // refuses NaN and infinities
    bool Guid(GUID& g) noexcept;
    bool Time(SYSTEMTIME& t) noexcept;
    bool Text(std::u16string& s);
    // A count of items that take at least minItemSize bytes each: refused
    // when the rest of the payload cannot hold that many.
    bool Count(uint32_t& n, size_t minItemSize) noexcept;
    bool AtEnd() const noexcept { return m_ok && m_pos == m_n; }

private:
    bool Take(void* out, size_t n) noexcept;
    const uint8_t* m_p;
    size_t m_n;
    size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace kvres
