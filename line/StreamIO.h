// Field-by-field reading and writing of line streams (little-endian, no
// padding), with the checks that keep a damaged stream from sizing
// allocations or reading past its end. Every line class of the tree writes
// its stream with these, the job line included.
#pragma once

#include <kvcom/batch.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "idl/QMDataSetLibrary.h"

#include <cstdint>
#include <string>

namespace ostrel {

// Longest OLE text a reader accepts, in bytes with the terminator.
inline constexpr uint32_t kMaxOleTextBytes = 0x100000;
// Longest counted text a reader accepts unless its caller sets a limit.
inline constexpr int32_t kMaxCountedTextUnits = INT32_MAX;

// Counts the nesting of stream loads on this thread: every level of a line
// tree nests a load call, and a damaged stream must not exhaust the stack.
// The count is the process's class-object batch, which the lines of every
// library share: a job line's sub-lines nest in the same load as the job.
class CLoadDepth {
public:
    CLoadDepth() noexcept = default;
    CLoadDepth(const CLoadDepth&) = delete;
    CLoadDepth& operator=(const CLoadDepth&) = delete;
    // Deeper than any plan: the stream is taken for damage.
    bool TooDeep() const noexcept;

private:
    kv::ClassObjectBatch m_batch;
};

// Creates an object of a class that a stream names, as CoCreateInstance
// would. While a load runs on this thread (a CLoadDepth is held), the class
// objects it asks for are kept until the outermost load ends: a plan's
// thousands of lines and cells of a few classes then look each class up once.
inline HRESULT CreateLoadedObject(REFCLSID clsid, REFIID iid, void** ppv) noexcept
{
    return kv::CreateInBatch(clsid, iid, ppv);
}

class CStreamWriter {
public:
    explicit CStreamWriter(IStream* s) noexcept : m_s(s) {}
    HRESULT Bytes(const void* p, ULONG n) noexcept;
    HRESULT U8(uint8_t v) noexcept { return Bytes(&v, 1); }
    HRESULT U16(uint16_t v) noexcept;
    HRESULT I32(int32_t v) noexcept;
    HRESULT U32(uint32_t v) noexcept;
    HRESULT Double(double v) noexcept;
    HRESULT Guid(const GUID& g) noexcept;
    // The eight 16-bit fields in their order.
    HRESULT SystemTime(const SYSTEMTIME& st) noexcept;
    // i32 number of UTF-16 units, then the units.
    HRESULT CountedText(std::u16string_view s) noexcept;
    // u32 number of bytes with the terminator, then the text; null is 0 alone.
    HRESULT OleText(const OLECHAR* s) noexcept;
    // With a cache a u16 index, without one the 16 bytes.
    HRESULT GuidOrIndex(IDataCache* cache, const GUID& g) noexcept;
    // With a cache a u16 index, without one counted text.
    HRESULT TextOrIndex(IDataCache* cache, const std::u16string& s) noexcept;
    // With a cache a u16 index, without one OLE text (keeps null apart from empty).
    HRESULT OleTextOrIndex(IDataCache* cache, BSTR s) noexcept;

private:
    HRESULT Index(int index) noexcept;
    // A text's length field, its units and, when asked, a null unit.
    HRESULT LengthAndUnits(uint32_t length, std::u16string_view units, bool terminated) noexcept;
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
    HRESULT Double(double& v) noexcept;
    HRESULT Guid(GUID& g) noexcept;
    HRESULT SystemTime(SYSTEMTIME& st) noexcept;
    // A text of more than maxUnits units is refused.
    HRESULT CountedText(std::u16string& s, int32_t maxUnits = kMaxCountedTextUnits) noexcept;
    HRESULT OleText(kv::Bstr& s) noexcept;
    HRESULT GuidOrIndex(IDataCache* cache, GUID& g) noexcept;
    HRESULT TextOrIndex(IDataCache* cache, std::u16string& s) noexcept;
    HRESULT OleTextOrIndex(IDataCache* cache, kv::Bstr& s) noexcept;
    // An i32 count of entries at least minEntryBytes long each: negative
    // counts and counts the rest of the stream cannot hold are refused.
    HRESULT Count(int32_t& n, uint64_t minEntryBytes) noexcept;
    // Bytes left after the current position; unknown streams answer UINT64_MAX.
    // The stream's size is taken to stay as it was when first asked.
    uint64_t Remaining() noexcept;

private:
    static constexpr uint64_t kSizeUnknown = UINT64_MAX;
    IStream* m_s;
    uint64_t m_size = kSizeUnknown;  // the stream's size, asked on the first Remaining()
};

}  // namespace ostrel
