// The line stream, version 1: the line, its cells, scripts, modules, pages
// and, after each sub-line's class ID, the sub-line's own stream.
#include "Line.h"
#include "ProcessKept.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>

#include "SiteObject.h"
#include "common/ByteIO.h"
#include "common/DataCachePools.h"
#include "common/GuidHash.h"
#include "common/Guarded.h"
#include "StreamIO.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <utility>
#include <set>
#include <span>
#include <type_traits>
#include <unordered_map>

namespace ostrel {

namespace {

constexpr uint8_t kLineStreamVersion = 1;
constexpr uint8_t kCellEntryVersion = 1;
constexpr size_t kMaxCount16 = 0xFFFF;

// The component category "QM Data Objects" of every registered data type.
constexpr GUID CATID_QMDataObjects = kv::MakeGuid("52292294-A146-4b03-8574-FECFDEE550EC");

// A class ID read from a stream names a data object only when the class is
// registered as one; the answers are kept, as streams repeat a few classes.
bool IsDataObjectClass(const CLSID& clsid)
{
    thread_local std::set<GUID> known;
    if (known.count(clsid))
        return true;
    if (!kv::ClassImplements(clsid, CATID_QMDataObjects))
        return false;
    known.insert(clsid);
    return true;
}

// What the cells of a line type were the last time a line of that type was
// read, by position: lines of one type repeat the same cells, so a cell
// whose ID, name, flags and class match the one before takes its key and
// class as they were, without the key's shared set or the class checks.
// The cache indices its name and class had are kept too: in a cache of the
// same identity the same indices name the same entries, which then need no
// look.
using SLikelyForms = std::array<SLikelyForm, 8>;
struct SCellMemo {
    // What every cell read compares comes first, the key's ID and flags
    // copied beside the marks: the key's record lies elsewhere on the heap.
    int32_t id = 0;     // key.Id()
    int32_t flags = 0;  // key.Flags()
    bool kept = false;  // false: nothing kept
    bool indicesKnown = false;
    CellValueKind kind = CellValueKind::None;  // None: a data object of another class
    uint16_t nameIndex = 0;
    uint16_t classIndex = 0;
    // Set while the cell is kept with the cache's indices and holds a basic
    // value: `head` is then its ID and indices as a stream lays them out
    // after the version byte (little-endian, as this machine). Settle()
    // tells both after any of the fields above changes.
    bool plain = false;
    uint64_t head = 0;
    CCellKey key;
    CLSID clsid{};
    SLikelyForms forms{};  // the shared forms the cell held last, the latest first

    void Settle() noexcept
    {
        plain = kept && indicesKnown && kind != CellValueKind::None;
        head = uint64_t(uint32_t(id)) | uint64_t(nameIndex) << 32 | uint64_t(classIndex) << 48;
    }
};
constexpr size_t kMostMemoTypes = 256;

template <class Cell>
struct SCellMemos {
    GUID cacheIdentity{};  // of the cache the known indices are in
    std::vector<Cell> cells;
    // The shared layout of the keys the cells kept, from the first on, as
    // many as it counts; null when not known (a read cell's key changes them).
    const CCellLayout* layout = nullptr;
    // A save's: the indices of the line type's ID and name, and of the class
    // of the sub-line last written, in the cache of that identity.
    struct SSavedIndices {
        std::u16string typeName;
        uint16_t typeIndex = 0;
        uint16_t typeNameIndex = 0;
        bool typeKnown = false;
        CLSID subLineClass{};
        uint16_t subLineClassIndex = 0;
        bool subLineKnown = false;
    } saved;
};

// What this thread keeps of a line type's cells, at least `cells` of them,
// for a cache of this identity: indices known in another cache are
// forgotten. Null past kMostMemoTypes types; throws std::bad_alloc. Never
// destroyed, as the keys' shared set: lines may still be loaded or saved late.
template <class Cell>
struct SCellMemoTable {
    std::unordered_map<GUID, SCellMemos<Cell>, common::GuidHash> byType;
    // The types met last, tried before the map: a plan's lines come in a
    // few types by turns (the map's entries stay where they are).
    struct SRecent {
        GUID typeID{};
        SCellMemos<Cell>* memos = nullptr;
    };
    std::array<SRecent, 8> recent{};
    size_t next = 0;
};

template <class Cell>
SCellMemos<Cell>* CellMemoOf(const GUID& typeID, const GUID& cacheIdentity, size_t cells)
{
    thread_local auto* table = KeptForProcess(new SCellMemoTable<Cell>);
    SCellMemos<Cell>* found = nullptr;
    for (const auto& r : table->recent)
        if (r.memos && r.typeID == typeID) {
            found = r.memos;
            break;
        }
    if (!found) {
        auto& memos = table->byType;
        auto it = memos.find(typeID);
        if (it == memos.end()) {
            if (memos.size() >= kMostMemoTypes)
                return nullptr;
            it = memos.emplace(typeID, SCellMemos<Cell>{}).first;
        }
        found = &it->second;
        table->recent[table->next++ % table->recent.size()] = {typeID, found};
    }
    SCellMemos<Cell>& kept = *found;
    if (kept.cacheIdentity != cacheIdentity) {
        for (Cell& c : kept.cells) {
            c.indicesKnown = false;
            if constexpr (std::is_same_v<Cell, SCellMemo>)
                c.Settle();
        }
        kept.saved.typeKnown = false;
        kept.saved.subLineKnown = false;
        kept.cacheIdentity = cacheIdentity;
    }
    if (kept.cells.size() < cells)
        kept.cells.resize(cells);
    return &kept;
}

// The most of a cell's bytes taken from the stream in one piece: its
// fields, a number or a date, a short text.
constexpr ULONG kCellPeekBytes = 512;
// A cell's fields before its value with a data cache: version, ID, name and class indices.
constexpr ULONG kCellHeadBytes = 1 + 4 + 2 + 2;

// Smallest number of bytes each entry kind takes in a stream, to bound
// counts by what the stream can still hold.
constexpr uint64_t kMinScriptBytes = 4;  // two u16 indices, or two OLE text lengths of 0
constexpr uint64_t kMinModuleBytes = 12;
constexpr uint64_t kMinPageBytes = 4;
constexpr uint64_t kMinCellBytes = 1 + 4 + 2 + 2 + 4;
constexpr uint64_t kMinSubLineBytes = 2 + 1 + 16;

// The types of lines read last with a data cache, by the cache indices of
// their ID and name: a plan's lines are of a few types, and in a cache of the
// same identity the same indices name the same entries, so a line whose
// indices and flags are those of a type kept takes that type, without the
// texts or the shared set of types. A type is kept in the place its ID's
// index gives.
struct STypeMemo {
    GUID cacheIdentity{};  // GUID_NULL: nothing kept
    uint16_t idIndex = 0;
    uint16_t nameIndex = 0;
    int32_t flags = 0;
    CLineTypeKey type;
};
// The fields of a line's type with a data cache: the ID's and the name's
// indices around the flags.
constexpr ULONG kTypeFieldBytes = 2 + 4 + 2;

constexpr size_t kTypeMemos = 16;

// Never destroyed, as the memos.
STypeMemo& TypeMemo(uint16_t idIndex) noexcept
{
    thread_local auto* memos = KeptForProcess(new STypeMemo[kTypeMemos]);
    return memos[idIndex % kTypeMemos];
}

// The keys of the cells of the line being read, in a vector this thread
// reuses from line to line; a line read while another's keys are held (a
// data object that reads lines) takes a vector of its own.
// Room for the cells of the line being read, which its thread reuses from
// line to line, as CKeysRead (a line read while another's are held takes
// room of its own).
class CCellsRead {
public:
    CCellsRead() noexcept : m_spare(Spare()) { std::swap(m_row, m_spare); }
    ~CCellsRead()
    {
        Clear();
        std::swap(m_row, m_spare);
        std::free(m_row.cells);
    }
    CCellsRead(const CCellsRead&) = delete;
    CCellsRead& operator=(const CCellsRead&) = delete;

    // `count` cells as a new cell is; throws std::bad_alloc.
    SLineCell* Make(size_t count)
    {
        Clear();
        if (count > m_row.capacity) {
            void* room = std::malloc(count * sizeof(SLineCell));
            if (!room)
                throw std::bad_alloc();
            std::free(m_row.cells);
            m_row.cells = static_cast<SLineCell*>(room);
            m_row.capacity = count;
        }
        for (size_t i = 0; i < count; ++i)
            new (&m_row.cells[i]) SLineCell();
        m_row.count = count;
        return m_row.cells;
    }
    // The cells' bytes were taken (CLineCells::Take): none is destroyed here.
    void Forget() noexcept { m_row.count = 0; }

private:
    struct SRow {
        SLineCell* cells = nullptr;
        size_t count = 0;
        size_t capacity = 0;
    };
    void Clear() noexcept
    {
        for (size_t i = 0; i < m_row.count; ++i)
            m_row.cells[i].~SLineCell();
        m_row.count = 0;
    }
    // Never destroyed, as the memos: lines may still be read late.
    static SRow& Spare() noexcept
    {
        thread_local auto* spare = KeptForProcess(new SRow);
        return *spare;
    }
    SRow& m_spare;
    SRow m_row;
};

class CKeysRead {
public:
    CKeysRead() noexcept : m_spare(Spare()) { m_keys.swap(m_spare); }
    ~CKeysRead()
    {
        m_keys.clear();
        m_keys.swap(m_spare);
    }
    CKeysRead(const CKeysRead&) = delete;
    CKeysRead& operator=(const CKeysRead&) = delete;
    std::vector<CCellKey>* operator->() noexcept { return &m_keys; }
    std::vector<CCellKey>& operator*() noexcept { return m_keys; }

private:
    // Never destroyed, as the memos: lines may still be read late.
    static std::vector<CCellKey>& Spare() noexcept
    {
        thread_local auto* spare = KeptForProcess(new std::vector<CCellKey>);
        return *spare;
    }
    std::vector<CCellKey>& m_spare;
    std::vector<CCellKey> m_keys;
};

}  // namespace

struct SLoadedLine {
    GUID lineID{};
    CLineTypeKey type;
    CLineCells cells;
    CCellLayoutRef layout;  // the cells' keys
    // The type's scripts, modules and pages, as the line keeps them (Line.h):
    // null when there are none.
    std::unique_ptr<SLineExtras> extras;
    std::vector<kv::ComPtr<ILine>> subLines;
    // The positions of the cells read with a data object, in order, while
    // they are few: the only ones to site (else every cell is looked at).
    static constexpr size_t kMostListedObjects = 8;
    uint16_t objects[kMostListedObjects];
    size_t objectCount = 0;  // past kMostListedObjects: not listed
};

// ---------------------------------------------------------------------------
// Save

namespace {

// A cell's fields before its value with a data cache, laid out at `out`.
// The fields are little-endian, as this machine.
inline void LayCellHead(uint8_t* out, int32_t id, uint16_t nameIndex, uint16_t classIndex) noexcept
{
    static_assert(std::endian::native == std::endian::little);
    out[0] = kCellEntryVersion;
    std::memcpy(out + 1, &id, 4);
    std::memcpy(out + 5, &nameIndex, 2);
    std::memcpy(out + 7, &classIndex, 2);
}

// The data-cache indices of the cells of a line type the last time a line of
// that type was written into a cache, by position: lines of one type repeat
// the same cells, and a cache keeps an entry's index while it has the same
// identity, so a cell whose key and class match the one before takes the
// indices it had without asking the cache. The cache learns nothing new
// then: both entries are in it already.
struct SSavedCell {
    // Keeps the key's record: a key shared by many lines is known by its
    // record's identity, which no other key has while this one is held (a
    // key of a record of its own is never the same as its copy here).
    CCellKey key;
    CLSID clsid{};
    uint16_t nameIndex = 0;
    uint16_t classIndex = 0;
    bool indicesKnown = false;
    CellValueKind kind = CellValueKind::None;  // the basic data type of clsid, or None
    // While the indices are known: the cell's fields before its value and
    // its key's flags, as they are written (LayCellHead).
    uint8_t head[kCellHeadBytes] = {};
    int32_t flags = 0;
    // The table of the data object the cell had last (null: none), the
    // cache's list of direct writes it was looked up in, and what was found.
    const void* objectTable = nullptr;
    const common::DirectDataSave* directSaves = nullptr;
    const common::DirectDataSave* direct = nullptr;
};

// A cell's fields before its value with a data cache, in one piece.
inline void PutCellHead(common::ByteWriter& f, int32_t id, uint16_t nameIndex, uint16_t classIndex)
{
    f.PutLaid<kCellHeadBytes>([&](uint8_t* out) { LayCellHead(out, id, nameIndex, classIndex); });
}
// A held value's whole entry with a data cache at most: its fields, the
// value of fixed size and the key's flags.
constexpr size_t kMostHeldCellBytes = kCellHeadBytes + CCellValue::kMostFixedBytes + 4;

class CSavedCellIndices {
public:
    CSavedCellIndices(IDataCache* cache, const GUID& typeID, size_t cells) noexcept : m_cache(cache)
    {
        if (!cache)
            return;
        kv::ComPtr<common::IDataDirectSaves> direct;
        ULONG count = 0;
        if (cache->QueryInterface(common::IDataDirectSaves::iid, direct.PutVoid()) == S_OK &&
            FAILED(direct->DirectSaves(&m_direct, &count)))
            m_direct = nullptr;
        m_directCount = m_direct ? count : 0;
        kv::ComPtr<common::IDataCacheTexts> texts;
        GUID identity{};
        if (cache->QueryInterface(common::IDataCacheTexts::iid, texts.PutVoid()) != S_OK ||
            FAILED(texts->Identity(&identity)) || identity == GUID{})
            return;
        try {
            m_memos = CellMemoOf<SSavedCell>(typeID, identity, cells);
            m_saved = m_memos ? &m_memos->cells : nullptr;
        } catch (const std::bad_alloc&) {
            m_memos = nullptr;
            m_saved = nullptr;
        }
    }

    // The indices of the line type's ID and name in the cache (asked in that order).
    HRESULT TypeOf(const GUID& typeID, const std::u16string& name, uint16_t& typeIndex, uint16_t& nameIndex) noexcept
    {
        auto* kept = m_memos ? &m_memos->saved : nullptr;
        if (kept && kept->typeKnown && kept->typeName == name) {
            typeIndex = kept->typeIndex;
            nameIndex = kept->typeNameIndex;
            return S_OK;
        }
        KV_TRY(GuidIndex(typeID, typeIndex));
        KV_TRY(TextIndex(name, nameIndex));
        if (kept) {
            try {
                kept->typeName = name;
                kept->typeIndex = typeIndex;
                kept->typeNameIndex = nameIndex;
                kept->typeKnown = true;
            } catch (const std::bad_alloc&) {
                kept->typeKnown = false;
            }
        }
        return S_OK;
    }

    // The index of a sub-line's class in the cache.
    HRESULT SubLineClassOf(const CLSID& clsid, uint16_t& index) noexcept
    {
        auto* kept = m_memos ? &m_memos->saved : nullptr;
        if (kept && kept->subLineKnown && kept->subLineClass == clsid) {
            index = kept->subLineClassIndex;
            return S_OK;
        }
        KV_TRY(GuidIndex(clsid, index));
        if (kept) {
            kept->subLineClass = clsid;
            kept->subLineClassIndex = index;
            kept->subLineKnown = true;
        }
        return S_OK;
    }

    // The cells kept by position, empty when none are: valid until a line
    // of the type is written anew (a data object's write may do that).
    std::span<const SSavedCell> Kept() const noexcept
    {
        return m_saved ? std::span<const SSavedCell>(*m_saved) : std::span<const SSavedCell>();
    }
    // What is kept of the cell at this position where it had the same key
    // and a value of this basic kind before (its indices known), or null
    // when the indices are to be asked (Of). Taken from a copy of Kept(),
    // which the cell's bytes laid out in place cannot be taken to change.
    static const SSavedCell* KnownHeld(std::span<const SSavedCell> kept, size_t at, const CCellKey& key,
                                       CellValueKind kind) noexcept
    {
        if (at >= kept.size())
            return nullptr;
        const SSavedCell& k = kept[at];
        if (!k.indicesKnown || k.kind != kind || k.key.Identity() != key.Identity())
            return nullptr;
        return &k;
    }

    // The indices of the cell's name and class in the cache.
    HRESULT Of(size_t at, const CCellKey& key, const CLSID& clsid, uint16_t& nameIndex, uint16_t& classIndex) noexcept
    {
        SSavedCell* kept = m_saved && at < m_saved->size() ? &(*m_saved)[at] : nullptr;
        if (kept && kept->indicesKnown && kept->key.Identity() == key.Identity() && kept->clsid == clsid) {
            nameIndex = kept->nameIndex;
            classIndex = kept->classIndex;
            return S_OK;
        }
        KV_TRY(TextIndex(key.Name(), nameIndex));
        KV_TRY(GuidIndex(clsid, classIndex));
        if (kept) {
            try {
                kept->key = key;
                kept->clsid = clsid;
                kept->nameIndex = nameIndex;
                kept->classIndex = classIndex;
                kept->kind = CCellValue::KindOfClass(clsid);
                LayCellHead(kept->head, key.Id(), nameIndex, classIndex);
                kept->flags = key.Flags();
                kept->indicesKnown = true;
            } catch (const std::bad_alloc&) {
                kept->indicesKnown = false;
            }
        }
        return S_OK;
    }

    // How the cache's host writes this data object's stream form itself, or
    // null: its class is told by the table its _IData face shows first.
    // The cell at this position had an object of the same class before
    // most often: the answer then is the one found for it.
    const common::DirectDataSave* DirectSaveOf(size_t at, const _IData* data) const noexcept
    {
        const void* table = nullptr;
        std::memcpy(&table, data, sizeof table);
        SSavedCell* kept = m_saved && at < m_saved->size() ? &(*m_saved)[at] : nullptr;
        if (kept && table && kept->objectTable == table && kept->directSaves == m_direct)
            return kept->direct;
        const common::DirectDataSave* found = nullptr;
        for (ULONG i = 0; i < m_directCount; ++i)
            if (m_direct[i].table == table && table) {
                found = &m_direct[i];
                break;
            }
        if (kept) {
            kept->objectTable = table;
            kept->directSaves = m_direct;
            kept->direct = found;
        }
        return found;
    }

private:
    // A cache index as the stream holds it, in 16 bits.
    static HRESULT Narrow(int at, uint16_t& index) noexcept
    {
        if (at < 0 || at > 0xFFFF)
            return E_FAIL;
        index = uint16_t(at);
        return S_OK;
    }
    HRESULT GuidIndex(const GUID& g, uint16_t& index) noexcept
    {
        int at = -1;
        KV_TRY(m_cache->SetGUID(g, &at));
        return Narrow(at, index);
    }
    HRESULT TextIndex(const std::u16string& text, uint16_t& index) noexcept
    {
        int at = -1;
        KV_TRY(m_cache->SetBSTR(const_cast<BSTR>(text.c_str()), &at));
        return Narrow(at, index);
    }

    IDataCache* m_cache;
    SCellMemos<SSavedCell>* m_memos = nullptr;
    std::vector<SSavedCell>* m_saved = nullptr;
    const common::DirectDataSave* m_direct = nullptr;
    ULONG m_directCount = 0;
};

}  // namespace

HRESULT CLine::Save(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    // The counts are 16-bit in the stream: more entries would make a stream
    // that cannot be read back.
    if (m_Cells.size() > kMaxCount16 || m_SubLines.size() > kMaxCount16)
        return E_FAIL;
    return common::Guarded([&] {
        return WriteLine(pStream, pDataCache);
    });
}

HRESULT CLine::WriteLine(IStream* pStream, IDataCache* cache) noexcept
{
    // The cells' block is fetched while the writer and the indices are set up.
    m_Cells.Prefetch();
    CStreamWriter w(pStream);
    CSavedCellIndices indices(cache, m_Type.Id(), m_Cells.size());
    KV_TRY(w.U8(kLineStreamVersion));
    KV_TRY(w.Guid(m_LineID));
    if (cache) {
        uint16_t typeIndex = 0, nameIndex = 0;
        KV_TRY(indices.TypeOf(m_Type.Id(), m_Type.Name(), typeIndex, nameIndex));
        KV_TRY(w.U16(typeIndex));
        KV_TRY(w.I32(m_Type.Flags()));
        KV_TRY(w.U16(nameIndex));
    } else {
        KV_TRY(w.Guid(m_Type.Id()));
        KV_TRY(w.I32(m_Type.Flags()));
        KV_TRY(w.CountedText(m_Type.Name()));
    }

    KV_TRY(w.U16(uint16_t(m_Cells.size())));
    const size_t cells = m_Cells.size();
    const CCellKey* keys = cells ? m_Layout->Keys().data() : nullptr;
    const CLineCells::CView lineCells = m_Cells.View();
    std::span<const SSavedCell> kept = indices.Kept();
    // The data objects of a line lie apart on the heap, and a cell's write
    // begins with a read of its object's table: all of them are fetched at
    // once before the first is written.
    for (size_t at = 0; at < cells; ++at)
        if (const _IData* object = lineCells[at].Data())
            __builtin_prefetch(object);
    for (size_t at = 0; at < cells; ++at) {
        const SLineCell& c = lineCells[at];
        const CCellKey& key = keys[at];
        if (!c.Data() && !c.value.Held() && !c.value.Unmade())
            return E_POINTER;
        if (cache && c.value.Held()) {
            // A held value at a place whose indices are known: no class to
            // tell, and one of fixed size laid out whole where it goes.
            if (const SSavedCell* known = CSavedCellIndices::KnownHeld(kept, at, key, c.value.Kind())) {
                if (c.value.Kind() != CellValueKind::String) {
                    KV_TRY(w.Laid<kMostHeldCellBytes>([&](uint8_t* out) {
                        std::memcpy(out, known->head, kCellHeadBytes);
                        const size_t n = kCellHeadBytes + c.value.LayFixed(out + kCellHeadBytes);
                        std::memcpy(out + n, &known->flags, 4);
                        return n + 4;
                    }));
                    continue;
                }
                KV_TRY(w.Fields([&](common::ByteWriter& f) {
                    f.PutLaid<kCellHeadBytes>([&](uint8_t* out) { std::memcpy(out, known->head, kCellHeadBytes); });
                    c.value.Write(f);
                    f.I32(known->flags);
                }));
                continue;
            }
        }
        // An object whose class writes its form here is written as a held value is.
        const common::DirectDataSave* direct = cache && c.Data() ? indices.DirectSaveOf(at, c.Data()) : nullptr;
        kv::ComPtr<IData> data;
        if (c.Data() && !direct && c.Data()->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        CLSID clsid = direct ? direct->clsid : c.value.Class();
        if (data)
            KV_TRY(data->GetClassID(&clsid));
        if (cache) {
            uint16_t nameIndex = 0, classIndex = 0;
            KV_TRY(indices.Of(at, key, clsid, nameIndex, classIndex));
            if (!data) {
                // A held value, an unmade object or one written here: the
                // whole entry in one piece.
                KV_TRY(w.Fields([&](common::ByteWriter& f) {
                    PutCellHead(f, key.Id(), nameIndex, classIndex);
                    if (direct)
                        direct->save(c.Data(), f);
                    else
                        c.value.Write(f);
                    f.I32(key.Flags());
                }));
                continue;
            }
            KV_TRY(w.Fields([&](common::ByteWriter& f) { PutCellHead(f, key.Id(), nameIndex, classIndex); }));
        } else {
            KV_TRY(w.U8(kCellEntryVersion));
            KV_TRY(w.I32(key.Id()));
            KV_TRY(w.CountedText(key.Name()));
            KV_TRY(w.Guid(clsid));
        }
        if (data) {
            KV_TRY(data->Save(w.AsStream()));
            kept = indices.Kept();
        } else {
            KV_TRY(w.Fields([&](common::ByteWriter& f) { c.value.Write(f); }));
        }
        KV_TRY(w.I32(key.Flags()));
    }

    KV_TRY(w.I32(int32_t(Scripts().size())));
    for (const SLineScript& s : Scripts()) {
        KV_TRY(w.OleTextOrIndex(cache, s.name));
        KV_TRY(w.OleTextOrIndex(cache, s.text));
    }
    KV_TRY(w.I32(int32_t(Modules().size())));
    for (const SLineModule& m : Modules()) {
        KV_TRY(w.OleText(m.name));
        KV_TRY(w.OleText(m.progId));
        KV_TRY(w.I32(m.iFlags));
    }
    KV_TRY(w.I32(int32_t(PropPages().size())));
    for (const kv::Bstr& p : PropPages())
        KV_TRY(w.OleText(p));

    KV_TRY(w.U16(uint16_t(m_SubLines.size())));
    const SSubLine* const subLinesEnd = m_SubLines.end();
    for (const SSubLine* next = m_SubLines.begin(); next != subLinesEnd;) {
        const SSubLine& s = *next++;
        if (next != subLinesEnd)
            PrefetchLine(next->line.Get());
        if (!s.line)
            return E_FAIL;
        CLSID clsid{};
        KV_TRY(s.line->GetClassID(&clsid));
        if (cache) {
            uint16_t index = 0;
            KV_TRY(indices.SubLineClassOf(clsid, index));
            KV_TRY(w.U16(index));
        } else {
            KV_TRY(w.Guid(clsid));
        }
        KV_TRY(w.Flush());
        KV_TRY(s.line->Save(pStream, cache));
    }
    return w.Flush();
}

// ---------------------------------------------------------------------------
// Load: everything is read first and replaces the line's state only when the
// whole stream could be read, so a refused stream leaves no half-built tree.

// The cells of one line as they are read: where the stream and the data
// cache lend their bytes, a cell that repeats the one its type had at its
// position is known by its fields before the value, without its name's
// text or its class's checks. A basic value is then taken from memory with
// its cell in one piece; a data object reads itself as ever.
namespace {
thread_local bool t_cellsBeingRead = false;  // a line's cells are being read on this thread
}  // namespace

struct CLine::SCellRun {
    kv::ComPtr<common::IDataCacheTexts> texts;
    SCellMemos<SCellMemo>* memos = nullptr;
    std::vector<SCellMemo>* memo = nullptr;  // memos' cells
    // The forms cells of data objects may share; null where the stream lends nothing.
    CCellForms* forms = nullptr;
    bool m_indicesKept = false;  // the cache has an identity: indices may be kept

    // `texts` and `identity` are the cache's (null and GUID_NULL without them).
    SCellRun(CStreamReader& r, kv::ComPtr<common::IDataCacheTexts> cacheTexts, const GUID& identity,
             const GUID& typeID, size_t cells) noexcept
        : texts(std::move(cacheTexts))
    {
        if (!texts || !r.Lends())
            return;
        m_indicesKept = identity != GUID{};
        forms = CCellForms::OfThread();
        // A line read while another line's cells are (by a data object of
        // one of them) keeps to itself: the outer line's known cells take
        // their keys from their places' memos when its cells are all read.
        if (t_cellsBeingRead)
            return;
        try {
            memos = CellMemoOf<SCellMemo>(typeID, identity, cells);
            memo = memos ? &memos->cells : nullptr;
        } catch (const std::bad_alloc&) {
            memos = nullptr;
            memo = nullptr;
        }
    }

    // Marks this thread's cells being read while it lives.
    class CReading {
    public:
        CReading() noexcept : m_was(t_cellsBeingRead) { t_cellsBeingRead = true; }
        ~CReading() { t_cellsBeingRead = m_was; }
        CReading(const CReading&) = delete;
        CReading& operator=(const CReading&) = delete;

    private:
        bool m_was;
    };

    // The cell's fields before its value, when they are those its type had
    // at this position: the memo of that cell, the fields' bytes being the
    // first kCellHeadBytes of `f`. Null when the cell is to be read field by
    // field.
    SCellMemo* Known(IDataCache* cache, size_t at, const uint8_t* head, size_t count) noexcept
    {
        if (!memo || at >= memo->size() || count < kCellHeadBytes)
            return nullptr;
        SCellMemo& m = (*memo)[at];
        if (!m.kept)
            return nullptr;
        // The version byte, the ID and the two indices (little-endian, as
        // this machine), taken where they lie.
        int32_t id = 0;
        uint16_t nameIndex = 0, classIndex = 0;
        std::memcpy(&id, head + 1, 4);
        std::memcpy(&nameIndex, head + 5, 2);
        std::memcpy(&classIndex, head + 7, 2);
        if (id != m.id)
            return nullptr;
        if (!m.indicesKnown || nameIndex != m.nameIndex || classIndex != m.classIndex) {
            CLSID clsid{};
            if (FAILED(cache->GetGUID(classIndex, &clsid)) || clsid != m.clsid)
                return nullptr;
            const char16_t* name = nullptr;
            ULONG nameLength = 0;
            if (FAILED(texts->TextAt(nameIndex, &name, &nameLength)) ||
                std::u16string_view(name, nameLength) != m.key.Name())
                return nullptr;
            m.indicesKnown = m_indicesKept;
            m.nameIndex = nameIndex;
            m.classIndex = classIndex;
            m.Settle();
        }
        return &m;
    }

    // The known cells from `at` on whose fields are the ones their places
    // kept with this cache's indices and whose basic values and flags lie
    // whole in the bytes lent: taken one after another in one piece, their
    // keys left to their places' memos (ReadCell's S_FALSE), the reader
    // moved past them once. How many; `more` is set where the run stopped
    // only because the bytes lent ran short of a cell's peek (the next run
    // asks the stream for more, as a cell read alone would), else the cell
    // it stopped at holds nothing and ReadCell reads it.
    size_t TakeKnownRun(CStreamReader& r, SLineCell* cells, size_t at, size_t count, bool& more) noexcept
    {
        more = false;
        const uint8_t* lent = nullptr;
        ULONG lentCount = 0;
        if (!memo || !r.Lend(kCellPeekBytes, lent, lentCount))
            return 0;
        // Below this many bytes lent the reader asks the stream again (Lend).
        constexpr size_t kPeekAgain = std::min(kCellPeekBytes, common::IStreamBytes::kMostPeeked);
        const SCellMemo* const memos = memo->data();
        const size_t end = std::min(count, memo->size());
        const uint8_t* p = lent;
        size_t left = lentCount;
        size_t i = at;
        for (; i < end; ++i) {
            const SCellMemo& m = memos[i];
            if (left < kCellHeadBytes || !m.plain)
                break;
            uint64_t head = 0;
            std::memcpy(&head, p + 1, 8);
            if (head != m.head)
                break;
            const uint8_t* value = p + kCellHeadBytes;
            const size_t valueBytes = left - kCellHeadBytes;
            SLineCell& cell = cells[i];
            const size_t used = cell.value.TakePlain(value, valueBytes, m.kind);
            if (!used)
                break;
            int32_t flags = 0;
            if (valueBytes - used < 4 || (std::memcpy(&flags, value + used, 4), flags != m.flags)) {
                cell.value.Clear();
                break;
            }
            p = value + used + 4;
            left = valueBytes - used - 4;
            if (left < kPeekAgain) {
                ++i;
                more = true;
                break;
            }
        }
        r.Skip(ULONG(p - lent));
        return i - at;
    }

    // The key a known cell left to its place's memo (ReadCell's S_FALSE).
    // Throws std::bad_alloc.
    void KeepKnownKey(std::vector<CCellKey>& keys, size_t at) const { keys[at] = (*memo)[at].key; }

    // The layout of the line's keys. `allKnown`: every cell was known, its
    // key left to its place's memo, and the layout kept for them is taken
    // when there is one; else `keys` hold each cell's key. Throws std::bad_alloc.
    CCellLayoutRef LayoutOf(std::vector<CCellKey>& keys, bool allKnown) const
    {
        if (allKnown) {
            if (memos->layout && memos->layout->Count() == keys.size())
                return CCellLayoutRef::OfShared(memos->layout);
            for (size_t i = 0; i < keys.size(); ++i)
                KeepKnownKey(keys, i);
        }
        CCellLayoutRef layout = CCellLayout::Of(keys);
        if (allKnown)
            memos->layout = layout.Shared();
        return layout;
    }

    // A cell read field by field is what its type's position keeps next.
    void Keep(size_t at, const CLSID& clsid, const SLineCell& cell, const CCellKey& key) noexcept
    {
        if (!memo || at >= memo->size())
            return;
        SCellMemo& m = (*memo)[at];
        memos->layout = nullptr;
        try {
            m.key = key;
            m.id = key.Id();
            m.flags = key.Flags();
            m.clsid = clsid;
            m.kind = cell.value.Held() ? cell.value.Kind() : CellValueKind::None;
            m.indicesKnown = false;
            m.kept = true;
        } catch (const std::bad_alloc&) {
            m.kept = false;
        }
        m.Settle();
    }
};

namespace {

// A cell's data object of a class that is not a basic type, read from the stream.
HRESULT LoadCellObject(const CLSID& clsid, IStream* stream, SLineCell& cell) noexcept
{
    kv::ComPtr<_IData> data;
    HRESULT hr = CreateLoadedObject(clsid, IID__IData, data.PutVoid());
    if (FAILED(hr))
        return hr;
    if (!data)
        return E_FAIL;
    kv::ComPtr<IData> idata;
    if (data->QueryInterface(IID_IData, idata.PutVoid()) != S_OK)
        return E_NOINTERFACE;
    if (FAILED(hr = idata->Load(stream)))
        return hr;
    if (hr != S_OK)
        return STG_E_READFAULT;
    cell.SetData(std::move(data));
    return S_OK;
}

// The same, where a cell whose stream bytes are a form its class shares
// keeps the form unmade (CCellForms): a known form is taken without an
// object; else the object reads itself, and when its bytes can become a form
// of the class it gives way to the form.
// `likely`, where given, are the forms cells at the same place of the line's
// type held last, the latest first: tried first, and the form found put first.
HRESULT ReadCellObject(CStreamReader& r, CCellForms* forms, const CLSID& clsid, SLineCell& cell,
                       SLikelyForms* likely = nullptr) noexcept
{
    constexpr ULONG kMostFormBytes = 256;
    const uint8_t* lent = nullptr;
    ULONG count = 0;
    if (!forms || !r.Lend(kMostFormBytes, lent, count))
        return LoadCellObject(clsid, r.Stream(), cell);
    if (const SCellForm* form = likely ? forms->Find(clsid, lent, count, *likely) : forms->Find(clsid, lent, count)) {
        r.Skip(ULONG(CCellForms::Size(form)));
        cell.value.SetUnmade(form);
        if (likely) {
            auto at = std::find_if(likely->begin(), likely->end() - 1,
                                   [form](const SLikelyForm& l) { return l.form == form; });
            std::move_backward(likely->begin(), at, at + 1);
            likely->front() = CCellForms::Likely(form);
        }
        return S_OK;
    }
    if (!forms->Learning(clsid))
        return LoadCellObject(clsid, r.Stream(), cell);
    uint8_t bytes[kMostFormBytes];
    const ULONG copied = std::min(count, kMostFormBytes);
    std::memcpy(bytes, lent, copied);
    IStream* stream = r.Stream();
    LARGE_INTEGER zero{};
    ULARGE_INTEGER before{}, after{};
    if (FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &before)))
        return LoadCellObject(clsid, stream, cell);
    KV_TRY(LoadCellObject(clsid, stream, cell));
    if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &after)) && after.QuadPart > before.QuadPart &&
        after.QuadPart - before.QuadPart <= copied) {
        if (const SCellForm* form = forms->Learn(clsid, {bytes, size_t(after.QuadPart - before.QuadPart)}))
            cell.value.SetUnmade(form);
    }
    return S_OK;
}

}  // namespace

// S_FALSE: the cell was known by its place and its key left to the place's
// memo (`key` untouched); S_OK: `key` is the cell's.
HRESULT CLine::ReadCell(CStreamReader& r, IDataCache* cache, SLineCell& cell, CCellKey& key, SCellRun& run,
                        size_t at) noexcept
{
    HRESULT hr = S_OK;
    const uint8_t* lent = nullptr;
    ULONG count = 0;
    if (run.memo && r.Lend(kCellPeekBytes, lent, count)) {
        if (SCellMemo* known = run.Known(cache, at, lent, count)) {
            if (known->kind != CellValueKind::None) {
                // A basic value and the flags after it, taken whole when the
                // bytes lent hold them and the flags are the ones kept: the
                // value where it lies, else through the value's read.
                const uint8_t* value = lent + kCellHeadBytes;
                const size_t valueBytes = count - kCellHeadBytes;
                int32_t flags = 0;
                if (const size_t used = cell.value.TakePlain(value, valueBytes, known->kind)) {
                    if (valueBytes - used >= 4) {
                        std::memcpy(&flags, value + used, 4);
                        if (flags == known->flags) {
                            // The key is the one its place kept.
                            r.Skip(ULONG(kCellHeadBytes + used + 4));
                            return S_FALSE;
                        }
                    }
                } else {
                    common::ByteReader f(value, valueBytes);
                    if (SUCCEEDED(cell.value.Read(f, known->kind)) && f.I32(flags) && flags == known->flags) {
                        r.Skip(ULONG(kCellHeadBytes + f.Position()));
                        return S_FALSE;
                    }
                }
                cell.value.Clear();
            } else {
                // A data object reads itself after the fields known.
                r.Skip(kCellHeadBytes);
                if (FAILED(hr = ReadCellObject(r, run.forms, known->clsid, cell, &known->forms)))
                    return hr;
                int32_t flags = 0;
                if (FAILED(hr = r.I32(flags)))
                    return hr;
                if (flags == known->flags)
                    return S_FALSE;  // the key is the one its place kept
                KV_TRY(common::Guarded([&] {
                    key.Assign(known->key.Id(), known->key.Name(), flags);
                    return S_OK;
                }));
                return S_OK;
            }
        }
    }
    uint8_t version = 0;
    int32_t id = 0;
    std::u16string name;
    if (FAILED(hr = r.U8(version)) || FAILED(hr = r.I32(id)) || FAILED(hr = r.TextOrIndex(cache, name)))
        return hr;
    CLSID clsid{};
    if (FAILED(hr = r.GuidOrIndex(cache, clsid)))
        return hr;
    // Only classes registered by this installation as data types are read.
    if (!IsDataObjectClass(clsid))
        return REGDB_E_CLASSNOTREG;
    if (const CellValueKind kind = CCellValue::KindOfClass(clsid); kind != CellValueKind::None) {
        // A basic data type's value is held without its object.
        common::ByteReader valueReader(r.Stream());
        if (FAILED(hr = cell.value.Read(valueReader, kind)))
            return hr;
    } else if (FAILED(hr = ReadCellObject(r, run.forms, clsid, cell)))
        return hr;
    int32_t flags = 0;
    if (FAILED(hr = r.I32(flags)))
        return hr;
    KV_TRY(common::Guarded([&] {
        key.Assign(id, name, flags);
        return S_OK;
    }));
    run.Keep(at, clsid, cell, key);
    return S_OK;
}

HRESULT CLine::ReadLine(IStream* pStream, IDataCache* cache, SLoadedLine& out) noexcept
{
    CStreamReader r(pStream);
    uint8_t version = 0;
    KV_TRY(r.U8(version));
    KV_TRY(r.Guid(out.lineID));
    // The cache's texts and identity, for the type and the cells.
    kv::ComPtr<common::IDataCacheTexts> texts;
    GUID identity{};
    if (cache && cache->QueryInterface(common::IDataCacheTexts::iid, texts.PutVoid()) == S_OK) {
        if (FAILED(texts->Identity(&identity)))
            identity = GUID{};
    } else
        texts = nullptr;
    GUID typeID{};
    int32_t typeFlags = 0;
    std::u16string typeName;
    STypeMemo* typeMemo = nullptr;
    bool typeKnown = false;  // out.type is the memo's type
    uint16_t idIndex = 0, nameIndex = 0;
    const uint8_t* lent = nullptr;
    ULONG lentCount = 0;
    const bool indicesSeen = texts && identity != GUID{} && r.Lend(kTypeFieldBytes, lent, lentCount) &&
                             lentCount >= kTypeFieldBytes;
    if (indicesSeen) {
        std::memcpy(&idIndex, lent, 2);
        std::memcpy(&typeFlags, lent + 2, 4);
        std::memcpy(&nameIndex, lent + 6, 2);
        typeMemo = &TypeMemo(idIndex);
        if (typeMemo->cacheIdentity == identity && typeMemo->idIndex == idIndex && typeMemo->nameIndex == nameIndex &&
            typeMemo->flags == typeFlags) {
            KV_TRY(common::Guarded([&] {
                out.type.CopyFrom(typeMemo->type);
                return S_OK;
            }));
            typeID = out.type.Id();
            typeKnown = true;
            r.Skip(kTypeFieldBytes);
        }
    }
    if (!typeKnown) {
        KV_TRY(r.GuidOrIndex(cache, typeID));
        KV_TRY(r.I32(typeFlags));
        KV_TRY(r.TextOrIndex(cache, typeName));
    }

    uint16_t cells = 0;
    KV_TRY(r.U16(cells));
    if (!r.Holds(cells * kMinCellBytes))
        return E_FAIL;
    {
        CKeysRead keys;
        CCellsRead row;
        SLineCell* read = nullptr;
        try {
            read = row.Make(cells);
            keys->resize(cells);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        SCellRun run(r, texts, identity, typeID, cells);
        SCellRun::CReading reading;
        // While every cell so far was known its key stays with its place's
        // memo; the first cell that was not takes the keys before it from
        // there (no other place's memo changed yet), and each known cell's
        // after it is taken as it is read.
        bool allKnown = cells > 0;
        for (size_t i = 0; i < cells;) {
            bool more = false;
            const size_t taken = run.TakeKnownRun(r, read, i, cells, more);
            if (!allKnown) {
                try {
                    for (size_t k = i; k < i + taken; ++k)
                        run.KeepKnownKey(*keys, k);
                } catch (const std::bad_alloc&) {
                    return E_OUTOFMEMORY;
                }
            }
            i += taken;
            if (more || i == cells)
                continue;
            const HRESULT hr = ReadCell(r, cache, read[i], (*keys)[i], run, i);
            if (FAILED(hr))
                return hr;
            // A cell gets a data object here only.
            if (read[i].Data() && out.objectCount++ < SLoadedLine::kMostListedObjects)
                out.objects[out.objectCount - 1] = uint16_t(i);
            try {
                if (hr == S_FALSE) {
                    if (!allKnown)
                        run.KeepKnownKey(*keys, i);
                } else if (allKnown) {
                    allKnown = false;
                    for (size_t k = 0; k < i; ++k)
                        run.KeepKnownKey(*keys, k);
                }
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            }
            ++i;
        }
        try {
            // The line's block, made to measure: the cells that hold nothing
            // but their kind are left out of it.
            out.cells = CLineCells::Take(read, cells);
            row.Forget();
            out.layout = run.LayoutOf(*keys, allKnown);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    std::vector<SLineScript> scripts;
    std::vector<SLineModule> modules;
    std::vector<kv::Bstr> pages;
    int32_t count = 0;
    // A line without scripts, modules and pages (most of a plan's) holds
    // three counts of 0 in a row: passed over at once where they are lent.
    constexpr ULONG kNoPartsBytes = 3 * 4;
    const uint8_t* parts = nullptr;
    ULONG partsLent = 0;
    bool noParts = false;
    if (r.Lend(kNoPartsBytes, parts, partsLent) && partsLent >= kNoPartsBytes) {
        uint64_t low = 0;
        uint32_t high = 0;
        std::memcpy(&low, parts, 8);
        std::memcpy(&high, parts + 8, 4);
        noParts = (low | high) == 0;
    }
    if (noParts) {
        r.Skip(kNoPartsBytes);
    } else {
        KV_TRY(r.Count(count, kMinScriptBytes));
        for (int32_t i = 0; i < count; ++i) {
            SLineScript s;
            KV_TRY(r.OleTextOrIndex(cache, s.name));
            KV_TRY(r.OleTextOrIndex(cache, s.text));
            scripts.push_back(std::move(s));
        }
        KV_TRY(r.Count(count, kMinModuleBytes));
        for (int32_t i = 0; i < count; ++i) {
            SLineModule m;
            KV_TRY(r.OleText(m.name));
            KV_TRY(r.OleText(m.progId));
            KV_TRY(r.I32(m.iFlags));
            // A module whose class is no longer registered is left out; the
            // stream goes on after its fields.
            CLSID clsid{};
            if (m.progId && SUCCEEDED(CLSIDFromProgID(m.progId, &clsid)) &&
                SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, m.object.PutVoid())) && m.object)
                modules.push_back(std::move(m));
        }
        KV_TRY(r.Count(count, kMinPageBytes));
        for (int32_t i = 0; i < count; ++i) {
            kv::Bstr page;
            KV_TRY(r.OleText(page));
            pages.push_back(std::move(page));
        }
    }
    KV_TRY(common::Guarded([&] {
        if (!typeKnown)
            out.type.Assign(typeID, typeFlags, typeName);
        if (std::unique_ptr<SLineTypeParts> parts =
                MakeTypeParts(std::move(scripts), std::move(modules), std::move(pages))) {
            out.extras = std::make_unique<SLineExtras>();
            out.extras->typeParts = std::move(parts);
        }
        return S_OK;
    }));
    if (!typeKnown && typeMemo) {
        // The next line of this type takes it by its indices.
        typeMemo->cacheIdentity = GUID{};
        try {
            typeMemo->type.CopyFrom(out.type);
            typeMemo->idIndex = idIndex;
            typeMemo->nameIndex = nameIndex;
            typeMemo->flags = typeFlags;
            typeMemo->cacheIdentity = identity;
        } catch (const std::bad_alloc&) {
        }
    }

    uint16_t subs = 0;
    KV_TRY(r.U16(subs));
    if (subs && !r.Holds(subs * kMinSubLineBytes))
        return E_FAIL;
    for (uint16_t i = 0; i < subs; ++i) {
        CLSID clsid{};
        KV_TRY(r.GuidOrIndex(cache, clsid));
        kv::ComPtr<ILine> line;
        KV_TRY(CreateLoadedObject(clsid, IID_ILine, line.PutVoid()));
        if (!line)
            return E_FAIL;
        const HRESULT loaded = line->Load(r.Stream(), cache);
        KV_TRY(loaded);
        if (loaded != S_OK)
            return STG_E_READFAULT;
        out.subLines.push_back(std::move(line));
    }
    return S_OK;
}

void CLine::CommitLoaded(SLoadedLine& loaded) noexcept
{
    SetID(loaded.lineID);
    m_Type = std::move(loaded.type);

    DetachCells();
    if (loaded.objectCount <= SLoadedLine::kMostListedObjects) {
        // Only the cells read with a data object are sited, in their order.
        ReplaceCells(std::move(loaded.cells), std::move(loaded.layout), false);
        for (size_t k = 0; k < loaded.objectCount; ++k)
            SiteCell(loaded.objects[k]);
    } else {
        ReplaceCells(std::move(loaded.cells), std::move(loaded.layout));
    }

    // The held values' undo IDs went with the cells.
    m_pExtras.swap(loaded.extras);

    std::vector<SSubLine> subs;
    subs.reserve(loaded.subLines.size());
    for (auto& line : loaded.subLines) {
        SSubLine entry;
        entry.line = line;
        subs.push_back(std::move(entry));
    }
    for (SSubLine& s : m_SubLines.Replace(std::move(subs)))
        s.line->SetSite(nullptr, 0);
    for (SSubLine& s : m_SubLines)
        SiteSubLine(s.line);
}

HRESULT CLine::Load(IStream* pStream, IDataCache* pDataCache) noexcept
{
    if (!pStream)
        return E_INVALIDARG;
    CLoadDepth depth;
    if (depth.TooDeep())
        return E_FAIL;
    return common::Guarded([&] {
        SLoadedLine loaded;
        HRESULT hr = ReadLine(pStream, pDataCache, loaded);
        if (FAILED(hr))
            return hr;
        CommitLoaded(loaded);
        return S_OK;
    });
}

}  // namespace ostrel
