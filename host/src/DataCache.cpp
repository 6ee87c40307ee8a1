/*
 * Keeps three pools, of GUIDs, texts and font records, where a value's position is the index that
 * callers hold. The Set methods go through Intern, which gives equal values one index, and the Get
 * methods check an index before reading. Entries are only appended, so an index stays good until
 * Load replaces all three pools at once. Save writes the pools in the order in which Load reads
 * them.
 */
#include "DataCache.h"

#include "Stream.h"
#include "TypeInfos.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstring>

namespace kvhost {

namespace {

// Line streams keep indices as unsigned 16-bit numbers: a pool never grows
// beyond what they can name, and a stored count beyond it is damage.
constexpr size_t kMaxEntries = 0x10000;
// Bounds the length of a single text, at 16,777,216 units, so a damaged length cannot ask for
// unlimited memory.
constexpr uint32_t kMaxStringUnits = 1u << 24;

template <class Pool, class Value>
HRESULT Intern(Pool& pool, const Value& v, int* index) noexcept
{
    // The search comes before the size check, so a full pool still finds what it holds. Storing A,
    // B and A again gives 0, 1 and 0. It is linear, so each call costs more as the pool grows.
    auto it = std::find(pool.begin(), pool.end(), v);
    if (it != pool.end()) {
        *index = int(it - pool.begin());
        return S_OK;
    }
    // At 65,536 entries the last index is 65,535, the largest an unsigned 16-bit number can hold.
    if (pool.size() >= kMaxEntries)
        return E_OUTOFMEMORY;
    try {
        pool.push_back(v);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    *index = int(pool.size() - 1);
    return S_OK;
}

HRESULT ReadCount(IStream* s, uint32_t& n) noexcept
{
    int32_t v = 0;
    HRESULT hr = ReadValue(s, v);
    if (FAILED(hr))
        return hr;
    // The sign is tested first, because a negative count cast to size_t would become a huge one.
    // Exactly 65,536 is still accepted, as a full pool has that many.
    if (v < 0 || size_t(v) > kMaxEntries)
        return STG_E_DOCFILECORRUPT;
    n = uint32_t(v);
    return S_OK;
}

}  // namespace

HRESULT CDataCache::GetGUID(int index, GUID* value) noexcept
{
    if (!value || index < 0 || size_t(index) >= m_guids.size())
        return E_INVALIDARG;
    *value = m_guids[size_t(index)];
    return S_OK;
}

HRESULT CDataCache::SetGUID(GUID value, int* index) noexcept
{
    if (!index)
        return E_INVALIDARG;
    return Intern(m_guids, value, index);
}

HRESULT CDataCache::GetBSTR(int index, BSTR* value) noexcept
{
    if (!value || index < 0 || size_t(index) >= m_strings.size())
        return E_INVALIDARG;
    return OutBstr(m_strings[size_t(index)], value);
}

HRESULT CDataCache::SetBSTR(BSTR value, int* index) noexcept
{
    if (!value || !index)
        return E_INVALIDARG;
    // Building the string may throw before Intern is entered, so Intern's own handler would not
    // catch it.
    try {
        // Callers hand plain null-terminated texts too: the terminator ends it.
        return Intern(m_strings, std::u16string(value, kv::StrLen(value)), index);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDataCache::GetLOGFONT(int index, unsigned char* font) noexcept
{
    if (!font || index < 0 || size_t(index) >= m_fonts.size())
        return E_INVALIDARG;
    // No size is passed, so the caller's buffer must have room for kFontRecordSize bytes.
    // SetLOGFONT reads as many from its argument.
    std::memcpy(font, m_fonts[size_t(index)].data(), kFontRecordSize);
    return S_OK;
}

HRESULT CDataCache::SetLOGFONT(unsigned char* font, int* index) noexcept
{
    if (!font || !index)
        return E_INVALIDARG;
    std::array<unsigned char, kFontRecordSize> f;
    std::memcpy(f.data(), font, kFontRecordSize);
    return Intern(m_fonts, f, index);
}

HRESULT CDataCache::Load(IStream* s) noexcept
{
    if (!s)
        return E_INVALIDARG;
    // Everything is read into new pools first: a damaged stream leaves the
    // cache as it was.
    try {
        BYTE version = 0;
        HRESULT hr = ReadValue(s, version);
        if (FAILED(hr))
            return hr;
        uint32_t n = 0;
        std::vector<GUID> guids;
        if (FAILED(hr = ReadCount(s, n)))
            return hr;
        for (uint32_t i = 0; i < n; ++i) {
            GUID g{};
            if (FAILED(hr = ReadValue(s, g)))
                return hr;
            // Entries are appended as read, with no merging of equal ones: saved indices are
            // positions, and dropping a duplicate would shift those after it.
            guids.push_back(g);
        }
        std::vector<std::u16string> strings;
        if (FAILED(hr = ReadCount(s, n)))
            return hr;
        for (uint32_t i = 0; i < n; ++i) {
            std::u16string t;
            if (FAILED(hr = ReadText(s, t, kMaxStringUnits)))
                return hr;
            strings.push_back(std::move(t));
        }
        std::vector<std::array<unsigned char, kFontRecordSize>> fonts;
        if (FAILED(hr = ReadCount(s, n)))
            return hr;
        for (uint32_t i = 0; i < n; ++i) {
            std::array<unsigned char, kFontRecordSize> f;
            if (FAILED(hr = ReadExact(s, f.data(), kFontRecordSize)))
                return hr;
            fonts.push_back(f);
        }
        // These moves allocate nothing, so the three pools change together or not at all.
        m_guids = std::move(guids);
        m_strings = std::move(strings);
        m_fonts = std::move(fonts);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CDataCache::Save(IStream* s) noexcept
{
    if (!s)
        return E_INVALIDARG;
    HRESULT hr = WriteValue(s, BYTE(1));
    if (FAILED(hr))
        return hr;
    // The cast to a signed 32-bit count loses nothing, as no pool exceeds 65,536 entries. A write
    // that fails midway leaves the stream partly written.
    if (FAILED(hr = WriteValue(s, int32_t(m_guids.size()))))
        return hr;
    for (const GUID& g : m_guids)
        if (FAILED(hr = WriteValue(s, g)))
            return hr;
    if (FAILED(hr = WriteValue(s, int32_t(m_strings.size()))))
        return hr;
    for (const auto& t : m_strings)
        if (FAILED(hr = WriteText(s, t)))
            return hr;
    if (FAILED(hr = WriteValue(s, int32_t(m_fonts.size()))))
        return hr;
    for (const auto& f : m_fonts)
        if (FAILED(hr = WriteExact(s, f.data(), kFontRecordSize)))
            return hr;
    return S_OK;
}

}  // namespace kvhost
