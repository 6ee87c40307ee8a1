/*
 * Keeps GUIDs, texts and font records in three append-only lists and names each entry by its
 * position. Setting a GUID or a text first brings that pool's hash index up to date, then returns
 * the position found or appends the value; fonts are few enough fields to be searched in order.
 * Loading builds all three lists aside and swaps them in only once the whole stream has been read,
 * dropping the indexes and taking a new identity. Saving writes the lists in the order loading
 * reads them: version, GUIDs, texts, fonts.
 */
#include "common/DataCachePools.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"
#include "common/StreamLength.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>

namespace common {

namespace {

constexpr uint8_t kCacheVersion = 1;
// 16,777,216 units, or 32 MiB, is the longest single text a load accepts.
constexpr uint32_t kMaxStringUnits = 1u << 24;

template <class Pool, class Value>
HRESULT Intern(Pool& pool, const Value& v, int* index) noexcept
{
    auto it = std::find(pool.begin(), pool.end(), v);
    if (it != pool.end()) {
        *index = int(it - pool.begin());
        return S_OK;
    }
    // Tested after the search, so a full pool still finds the entries it has.
    if (pool.size() >= kMaxCacheEntries)
        return E_OUTOFMEMORY;
    // push_back may throw while this function is noexcept, so the growth runs inside Guarded.
    return Guarded([&] {
        pool.push_back(v);
        *index = int(pool.size() - 1);
        return S_OK;
    });
}

template <class Pool>
bool InPool(const Pool& pool, int index) noexcept
{
    return index >= 0 && size_t(index) < pool.size();
}

// Reads the "Cache" fields, checking each count and length beside its read
// against the format's limits and the bytes the stream still holds.
class CacheReader {
public:
    explicit CacheReader(IStream* s) noexcept : m_in(s), m_left(BytesLeft(s)) {}

    // n items of itemSize bytes each must still be there.
    bool Fits(uint64_t n, uint64_t itemSize) noexcept
    {
        // Skipped when the stream could not tell its length. The product cannot overflow: Count's
        // limits keep n at 2^24 or less, and the largest item is 60 bytes.
        if (m_left && n * itemSize > *m_left)
            return m_in.Fail(STG_E_DOCFILECORRUPT);
        return true;
    }
    bool Raw(void* p, size_t n) noexcept
    {
        if (!Fits(n, 1) || !m_in.Raw(p, n))
            return false;
        // Only a read that succeeded is taken off the bytes left, so Fits measures later counts
        // against what really remains.
        if (m_left)
            *m_left -= n;
        return true;
    }
    bool Count(uint32_t& n, size_t itemSize, uint32_t limit) noexcept
    {
        int32_t stored = 0;
        if (!Raw(&stored, 4))
            return false;
        // The sign is tested before the cast, which would turn -1 into 4294967295.
        if (stored < 0 || uint32_t(stored) > limit)
            return m_in.Fail(STG_E_DOCFILECORRUPT);
        n = uint32_t(stored);
        // A count of 3 fonts needs 180 bytes; with 100 left it fails here, before the caller
        // resizes its vector.
        return Fits(n, itemSize);
    }
    HRESULT Status() const noexcept { return m_in.Status(); }

private:
    ByteReader m_in;
    std::optional<uint64_t> m_left;
};

}  // namespace

HRESULT DataCachePools::GetGUID(int index, GUID* value) const noexcept
{
    if (!value || !InPool(m_guids, index))
        return E_INVALIDARG;
    *value = m_guids[size_t(index)];
    return S_OK;
}

HRESULT DataCachePools::GetBSTR(int index, BSTR* value) const noexcept
{
    if (!value || !InPool(m_strings, index))
        return E_INVALIDARG;
    // The caller gets a copy of its own, to be freed with SysFreeString.
    const std::u16string& text = m_strings[size_t(index)];
    *value = SysAllocStringLen(text.data(), UINT(text.size()));
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT DataCachePools::TextAt(int index, std::u16string_view& text) const noexcept
{
    if (!InPool(m_strings, index))
        return E_INVALIDARG;
    text = m_strings[size_t(index)];
    return S_OK;
}

HRESULT DataCachePools::GetLOGFONT(int index, unsigned char* font) const noexcept
{
    if (!font || !InPool(m_fonts, index))
        return E_INVALIDARG;
    // The caller's buffer must have room for all 60 bytes.
    std::memcpy(font, m_fonts[size_t(index)].data(), kFontRecordSize);
    return S_OK;
}

void DataCachePools::IndexGuids()
{
    // emplace leaves an existing key alone, so a loaded pool A, B, A finds A at 0. The counter
    // moves only after the insert, so an entry whose insert threw is tried again next time.
    for (; m_guidsIndexed < m_guids.size(); ++m_guidsIndexed)
        m_guidIndex.emplace(m_guids[m_guidsIndexed], int(m_guidsIndexed));
}

// Needs a table that is not empty, has a power-of-two size and keeps at least one empty slot: the
// mask is built from the size, and the probe ends only at a match or an empty slot.
uint32_t& DataCachePools::StringSlot(std::u16string_view text) noexcept
{
    // Texts of cells run to dozens of units: hashed and compared eight bytes at a time.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const size_t size = text.size() * sizeof(char16_t);
    // The length goes into the seed because the tail below is padded with zeros, which alone would
    // not tell a short text from one ending in null units.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    size_t at = 0;
    for (; at + 8 <= size; at += 8) {
        uint64_t w;
        // memcpy, since the text is only sure to be aligned for char16_t.
        std::memcpy(&w, bytes + at, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        // A multiplication carries differences upwards only; the shift brings them back to the low
        // bits, which choose the slot.
        h ^= h >> 32;
    }
    if (at < size) {
        uint64_t w = 0;
        // The 2, 4 or 6 bytes left over; the rest of w stays zero.
        std::memcpy(&w, bytes + at, size - at);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 32;
    }
    const size_t mask = m_stringSlots.size() - 1;
    for (size_t i = size_t(h ^ (h >> 29)) & mask;; i = (i + 1) & mask) {
        uint32_t& slot = m_stringSlots[i];
        if (slot == 0)
            return slot;
        const std::u16string& entry = m_strings[slot - 1];
        // Equal lengths are checked first, so memcmp never reads past the end of the entry.
        if (entry.size() == text.size() && std::memcmp(entry.data(), text.data(), size) == 0)
            return slot;
    }
}

void DataCachePools::IndexStrings()
{
    if (m_stringsIndexed == m_strings.size())
        return;
    // Keeps at least half of the slots empty, which keeps probes short and lets them end.
    if (m_strings.size() * 2 > m_stringSlots.size()) {
        // Built anew, twice as large as the pool needs at least.
        size_t slots = 64;
        // With 33 texts, 66 exceeds 64, and the size doubles from 64 to 256; the next rebuild
        // comes at 129 texts.
        while (slots < m_strings.size() * 4)
            slots *= 2;
        // A slot's place depends on the table's size, so the old slots are useless and indexing
        // starts again from the first text.
        m_stringSlots.assign(slots, 0);
        m_stringsIndexed = 0;
    }
    for (; m_stringsIndexed < m_strings.size(); ++m_stringsIndexed)
        if (uint32_t& slot = StringSlot(m_strings[m_stringsIndexed]); slot == 0)
            slot = uint32_t(m_stringsIndexed + 1);
}

HRESULT DataCachePools::SetGUID(const GUID& value, int* index) noexcept
{
    if (!index)
        return E_INVALIDARG;
    return Guarded([&] {
        IndexGuids();
        if (auto it = m_guidIndex.find(value); it != m_guidIndex.end()) {
            *index = it->second;
            return S_OK;
        }
        if (m_guids.size() >= kMaxCacheEntries)
            return E_OUTOFMEMORY;
        m_guids.push_back(value);
        // Should this throw, the new GUID stays in the pool unindexed, and the IndexGuids at the
        // start of the next call picks it up before searching.
        IndexGuids();
        *index = int(m_guids.size() - 1);
        return S_OK;
    });
}

HRESULT DataCachePools::SetBSTR(const OLECHAR* value, int* index) noexcept
{
    if (!value || !index)
        return E_INVALIDARG;
    return Guarded([&] {
        IndexStrings();
        const std::u16string_view text(value, kv::StrLen(value));
        // The table is still empty while the pool has no texts, and StringSlot must not be called
        // then.
        if (!m_stringSlots.empty()) {
            if (const uint32_t slot = StringSlot(text); slot != 0) {
                *index = int(slot - 1);
                return S_OK;
            }
        }
        if (m_strings.size() >= kMaxCacheEntries)
            return E_OUTOFMEMORY;
        m_strings.emplace_back(text);
        IndexStrings();
        *index = int(m_strings.size() - 1);
        return S_OK;
    });
}

HRESULT DataCachePools::SetLOGFONT(const unsigned char* font, int* index) noexcept
{
    if (!font || !index)
        return E_INVALIDARG;
    // The whole record is compared, so fonts that differ in any one byte become two entries.
    FontRecord record;
    std::memcpy(record.data(), font, kFontRecordSize);
    return Intern(m_fonts, record, index);
}

namespace {

// A new identity; should the system give none, pools stay without one
// (GUID_NULL), which no saving line takes for known.
GUID NewIdentity() noexcept
{
    GUID id{};
    if (FAILED(CoCreateGuid(&id)))
        id = GUID{};
    return id;
}

}  // namespace

DataCachePools::DataCachePools() noexcept : m_identity(NewIdentity()) {}

// The indexes start empty and are built by the copy's first Set.
DataCachePools::DataCachePools(const DataCachePools& other)
    : m_guids(other.m_guids), m_strings(other.m_strings), m_fonts(other.m_fonts), m_identity(NewIdentity())
{
}

DataCachePools& DataCachePools::operator=(const DataCachePools& other)
{
    // Assigning pools to themselves changes nothing, so they keep their identity too.
    if (this == &other)
        return *this;
    m_guids = other.m_guids;
    m_strings = other.m_strings;
    m_fonts = other.m_fonts;
    // The indexes describe the old entries; both they and their counters must go, or a Set would
    // return positions of values no longer there.
    m_guidIndex.clear();
    m_stringSlots.clear();
    m_guidsIndexed = 0;
    m_stringsIndexed = 0;
    m_identity = NewIdentity();
    return *this;
}

HRESULT DataCachePools::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return Guarded([&] {
        CacheReader in(stream);
        uint8_t version = 0;  // any value reads the same
        uint32_t n = 0;
        in.Raw(&version, 1);

        std::vector<GUID> guids;
        // When the count is refused the vector stays empty and the loop below does nothing.
        if (in.Count(n, sizeof(GUID), kMaxCacheEntries))
            guids.resize(n);
        for (GUID& g : guids)
            in.Raw(&g, sizeof g);

        std::vector<std::u16string> strings;
        // Four bytes is the least a text can take: its length alone, when it is empty.
        if (in.Count(n, 4, kMaxCacheEntries))
            strings.resize(n);
        for (std::u16string& text : strings) {
            uint32_t units = 0;
            if (!in.Count(units, 2, kMaxStringUnits))
                break;
            // In pieces: a stream that cannot tell its size still makes the
            // text grow only as its units arrive.
            constexpr uint32_t kPiece = 4096;
            // A text of 10000 units arrives as 4096, 4096 and 1808.
            for (uint32_t done = 0; done < units;) {
                const uint32_t k = std::min(units - done, kPiece);
                text.resize(done + k);
                if (!in.Raw(text.data() + done, size_t(k) * 2))
                    break;
                done += k;
            }
        }

        std::vector<FontRecord> fonts;
        if (in.Count(n, kFontRecordSize, kMaxCacheEntries))
            fonts.resize(n);
        for (FontRecord& f : fonts)
            in.Raw(f.data(), kFontRecordSize);

        // The one check for all the reads above; until here only local lists have changed, so a
        // failure leaves the pools intact.
        KV_TRY(in.Status());
        m_guids = std::move(guids);
        m_strings = std::move(strings);
        m_fonts = std::move(fonts);
        m_guidIndex.clear();
        m_stringSlots.clear();
        m_guidsIndexed = 0;
        m_stringsIndexed = 0;
        m_identity = NewIdentity();
        return S_OK;
    });
}

HRESULT DataCachePools::Save(IStream* stream) const noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // The order and widths must match Load. A write that fails ends the save, with the bytes
    // already written left in the stream.
    KV_TRY(WriteValue(stream, kCacheVersion));
    KV_TRY(WriteLE32(stream, uint32_t(m_guids.size())));
    for (const GUID& g : m_guids)
        KV_TRY(WriteValue(stream, g));
    KV_TRY(WriteLE32(stream, uint32_t(m_strings.size())));
    for (const std::u16string& text : m_strings)
        KV_TRY(WriteText(stream, text));
    KV_TRY(WriteLE32(stream, uint32_t(m_fonts.size())));
    for (const FontRecord& f : m_fonts)
        KV_TRY(WriteExact(stream, f.data(), ULONG(kFontRecordSize)));
    return S_OK;
}

}  // namespace common
