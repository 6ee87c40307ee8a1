// Field-by-field reading and writing of line streams, with the checks that
// keep a damaged stream from sizing allocations or reading past its end.
#pragma once

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "idl/QMDataSetLibrary.h"

#include <cstdint>
#include <string>

namespace ostrel {

// Longest OLE text a reader accepts, in bytes with the terminator.
inline constexpr uint32_t kMaxOleTextBytes = 0x100000;

class CStreamWriter {
public:
    explicit CStreamWriter(IStream* s) noexcept : m_s(s) {}
    HRESULT Bytes(const void* p, ULONG n) noexcept;
    HRESULT U8(uint8_t v) noexcept { return Bytes(&v, 1); }
    HRESULT U16(uint16_t v) noexcept;
    HRESULT I32(int32_t v) noexcept;
    HRESULT U32(uint32_t v) noexcept;
    HRESULT Guid(const GUID& g) noexcept;
    // i32 number of UTF-16 units, then the units.
    HRESULT CountedText(std::u16string_view s) noexcept;
    // u32 number of bytes with the terminator, then the text; null is 0 alone.
    HRESULT OleText(const OLECHAR* s) noexcept;
    // With a cache a u16 index, without one the 16 bytes.
    HRESULT GuidOrIndex(IDataCache* cache, const GUID& g) noexcept;
    // With a cache a u16 index, without one counted text.
    HRESULT TextOrIndex(IDataCache* cache, std::u16string_view s) noexcept;
    // With a cache a u16 index, without one OLE text (keeps null apart from empty).
    HRESULT OleTextOrIndex(IDataCache* cache, BSTR s) noexcept;

private:
    HRESULT Index(int index) noexcept;
    IStream* m_s;
};

class CStreamReader {
public:
    explicit CStreamReader(IStream* s) noexcept : m_s(s) {}
    IStream* Stream() const noexcept { return m_s; }
    HRESULT Bytes(void* p, ULONG n) noexcept;
    HRESULT U8(uint8_t& v) noexcept { return Bytes(&v, 1); }
    HRESULT U16(uint16_t& v) noexcept;
    HRESULT I32(int32_t& v) noexcept;
    HRESULT U32(uint32_t& v) noexcept;
    HRESULT Guid(GUID& g) noexcept;
    HRESULT CountedText(std::u16string& s) noexcept;
    HRESULT OleText(kv::Bstr& s) noexcept;
    HRESULT GuidOrIndex(IDataCache* cache, GUID& g) noexcept;
    HRESULT TextOrIndex(IDataCache* cache, std::u16string& s) noexcept;
    HRESULT OleTextOrIndex(IDataCache* cache, kv::Bstr& s) noexcept;
    // An i32 count of entries at least minEntryBytes long each: negative
    // counts and counts the rest of the stream cannot hold are refused.
    HRESULT Count(int32_t& n, uint64_t minEntryBytes) noexcept;
    // Bytes left after the current position; unknown streams answer UINT64_MAX.
    uint64_t Remaining() noexcept;

private:
    IStream* m_s;
};

}  // namespace ostrel
