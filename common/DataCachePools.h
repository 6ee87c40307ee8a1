// The pools of a data cache (GUIDs, texts and 60-byte font records stored
// once and named by an index) with the operations of IDataCache and the one
// reader and writer of their stream: the host's DataCache and the estimate
// converter's cache both keep their entries here (host/FORMATS.md, "DataCache").
#pragma once

#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include "common/GuidHash.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace common {

inline constexpr size_t kFontRecordSize = 60;

// Line streams name an entry by an unsigned 16-bit index: a pool never grows
// beyond what they can name, and a stored count beyond it is damage.
inline constexpr size_t kMaxCacheEntries = 0x10000;

class DataCachePools {
public:
    using FontRecord = std::array<uint8_t, kFontRecordSize>;

    DataCachePools() noexcept;
    // A copy is pools of their own: it takes the entries, not the identity.
    DataCachePools(const DataCachePools& other);
    DataCachePools& operator=(const DataCachePools& other);

    // Names these pools and their entries as they stand: it changes when a
    // load replaces them (appending keeps every index an entry had), so an
    // index learnt of pools with this identity stays their index.
    const GUID& Identity() const noexcept { return m_identity; }

    // E_INVALIDARG for a null out-pointer or an index outside the pool.
    HRESULT GetGUID(int index, GUID* value) const noexcept;
    HRESULT GetBSTR(int index, BSTR* value) const noexcept;
    HRESULT GetLOGFONT(int index, unsigned char* font) const noexcept;
    // A text of the pool where it lies, as GetBSTR would copy it; valid
    // until the pools change.
    HRESULT TextAt(int index, std::u16string_view& text) const noexcept;
    // The index of an equal entry (searched from the first), or of the value
    // appended; E_INVALIDARG for a null argument. A text ends at its first
    // null, and the comparison is exact.
    HRESULT SetGUID(const GUID& value, int* index) noexcept;
    HRESULT SetBSTR(const OLECHAR* value, int* index) noexcept;
    HRESULT SetLOGFONT(const unsigned char* font, int* index) noexcept;

    // Makes each pool exactly the stored list. Counts and lengths that are
    // negative, beyond kMaxCacheEntries or beyond what the stream still holds
    // are refused before anything is allocated; a refused load leaves the
    // pools as they were.
    HRESULT Load(IStream* stream) noexcept;
    HRESULT Save(IStream* stream) const noexcept;

private:
    // Brings an index up to its pool: the entries not yet indexed are added,
    // an equal entry already there keeping the first index.
    void IndexGuids();
    void IndexStrings();

    std::vector<GUID> m_guids;
    std::vector<std::u16string> m_strings;
    std::vector<FontRecord> m_fonts;
    // A save names the same few GUIDs and texts millions of times: each is
    // found through these, built on the first Set after a load.
    std::unordered_map<GUID, int, GuidHash> m_guidIndex;
    // The texts' index: open addressing over the pool, a slot holding an
    // entry's index plus one (0: empty), at most half of the slots taken.
    std::vector<uint32_t> m_stringSlots;
    // The slot of an equal text, or the empty slot where it would go.
    uint32_t& StringSlot(std::u16string_view text) noexcept;
    size_t m_guidsIndexed = 0;
    size_t m_stringsIndexed = 0;
    GUID m_identity{};
};

// Lends a cache's texts where they lie (DataCachePools::TextAt): a loading
// line compares a cell's name with the one it had before without a copy.
struct IDataCacheTexts : IUnknown {
    KV_INTERFACE_ID(IUnknown, "5E1D0B8A-2C47-4F63-9A85-7B3E6D1C4F20");
    virtual HRESULT TextAt(int index, const char16_t** text, ULONG* length) noexcept = 0;  // 3
    // DataCachePools::Identity: a saving line that knows a cell's name and
    // class indices in a cache of this identity writes them without asking.
    virtual HRESULT Identity(GUID* identity) noexcept = 0;  // 4
};

class ByteWriter;

// A data object class whose stream form a saving line writes itself, with
// no call through the object: every object of the class shows the same
// table first in its _IData face, and that table names the class.
struct DirectDataSave {
    const void* table = nullptr;  // the first word of an object's _IData face
    GUID clsid{};
    // IData::Save's bytes of `data`, an _IData face beginning with `table`.
    void (*save)(const void* data, ByteWriter& w) = nullptr;
};

// Lent by the cache of the host whose data objects those are: a line saved
// into that cache writes their cells' values in one piece with the entry.
struct IDataDirectSaves : IUnknown {
    KV_INTERFACE_ID(IUnknown, "38B5B5BA-652B-4026-B19E-854527B7E09B");
    // The classes, in a table that lives as long as the process.
    virtual HRESULT DirectSaves(const DirectDataSave** saves, ULONG* count) noexcept = 0;  // 3
};

// The eight operations of IDataCache over one set of pools, for an interface
// with IDataCache's slots: list DataCacheOperations<IDataCache> (or an
// interface of the same slots under another identifier) in kv::ComImpl.
template <class Interface>
class DataCacheOperations : public Interface {
public:
    HRESULT GetGUID(int index, GUID* value) noexcept override { return m_pools.GetGUID(index, value); }
    HRESULT SetGUID(GUID value, int* index) noexcept override { return m_pools.SetGUID(value, index); }
    HRESULT GetBSTR(int index, BSTR* value) noexcept override { return m_pools.GetBSTR(index, value); }
    HRESULT SetBSTR(BSTR value, int* index) noexcept override { return m_pools.SetBSTR(value, index); }
    HRESULT GetLOGFONT(int index, unsigned char* font) noexcept override { return m_pools.GetLOGFONT(index, font); }
    HRESULT SetLOGFONT(unsigned char* font, int* index) noexcept override { return m_pools.SetLOGFONT(font, index); }
    HRESULT Load(IStream* stream) noexcept override { return m_pools.Load(stream); }
    HRESULT Save(IStream* stream) noexcept override { return m_pools.Save(stream); }

protected:
    const DataCachePools& Pools() const noexcept { return m_pools; }

private:
    DataCachePools m_pools;
};

}  // namespace common
