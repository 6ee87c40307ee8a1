// Field-by-field reading and writing of the job line stream (little-endian,
// no padding), with the checks that keep a damaged stream from sizing
// allocations or reading past its end.
#pragma once

#include <kvstorage/storage.h>

#include "idl/QMDataSetLibrary.h"

#include <cstdint>
#include <string>

namespace brask {

// Longest text a reader accepts, in UTF-16 units.
inline constexpr int32_t kMaxTextUnits = 0x800000;

class CStreamWriter {
public:
    explicit CStreamWriter(IStream* s) noexcept : m_s(s) {}
    HRESULT Bytes(const void* p, ULONG n) noexcept;
    HRESULT U8(uint8_t v) noexcept { return Bytes(&v, 1); }
    HRESULT U16(uint16_t v) noexcept;
    HRESULT I32(int32_t v) noexcept;
    HRESULT Double(double v) noexcept;
    HRESULT Guid(const GUID& g) noexcept;
    HRESULT Record(const SYSTEMTIME& st) noexcept;
    // int32 number of UTF-16 units, then the units.
    HRESULT Text(std::u16string_view s) noexcept;

private:
    IStream* m_s;
};

class CStreamReader {
public:
    explicit CStreamReader(IStream* s) noexcept : m_s(s) {}
    // A stream that ends early is damaged: a short read is an error, not S_FALSE.
    HRESULT Bytes(void* p, ULONG n) noexcept;
    HRESULT U8(uint8_t& v) noexcept { return Bytes(&v, 1); }
    HRESULT U16(uint16_t& v) noexcept;
    HRESULT I32(int32_t& v) noexcept;
    HRESULT Double(double& v) noexcept;
    HRESULT Guid(GUID& g) noexcept;
    HRESULT Record(SYSTEMTIME& st) noexcept;
    HRESULT Text(std::u16string& s) noexcept;
    // An int32 count of entries at least minEntryBytes long each: negative
    // counts and counts the rest of the stream cannot hold are refused.
    HRESULT Count(int32_t& n, uint64_t minEntryBytes) noexcept;
    // Bytes left after the current position; streams that cannot tell answer UINT64_MAX.
    uint64_t Remaining() noexcept;

private:
    IStream* m_s;
};

}  // namespace brask
