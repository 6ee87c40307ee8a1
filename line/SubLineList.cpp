// The sub-line list shared by every line class: see SubLineList.h.
#include "SubLineList.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include "HostTypes.h"
#include "LineColl.h"
#include "StreamIO.h"
#include "common/Guarded.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ostrel {

namespace {

// Frees the array and zeroes the struct, so the same variable can be filled or freed again. The
// array must come from the COM task allocator or be null, which CoTaskMemFree accepts.
void FreeUuids(tagCAUUID& a) noexcept
{
    CoTaskMemFree(a.pElems);
    a = {};
}

// Gives up both what the array refers to and the array itself: each non-null element is released
// first, then the memory goes. Code that has taken over the references must free only the array,
// or null the elements it took, before coming here.
void FreeUnks(tagCAUNK& a) noexcept
{
    for (ULONG i = 0; i < a.cElems; ++i)
        if (a.pElems[i])
            a.pElems[i]->Release();
    CoTaskMemFree(a.pElems);
    a = {};
}

// A null line yields GUID_NULL, as the local starts zeroed. The line is asked on every call;
// entries keep no copy of the ID, so a SetID on a line needs no update of the list.
GUID IdOf(ILine* line) noexcept
{
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

// Asks the line itself for its present type. This can differ from the type kept in the entry,
// which is as old as the last TakeType; a null line yields GUID_NULL.
GUID TypeOf(ILine* line) noexcept
{
    GUID id{};
    if (line)
        line->GetType(&id);
    return id;
}

// The process's table of sub-line types: an entry keeps its type as a place
// in it. The types come in chunks that never move, so a place is read without
// a lock; the first chunk is static and its first place GUID_NULL, the type
// of an entry not yet typed.
constexpr uint32_t kTypeChunkBits = 8;
constexpr uint32_t kTypeChunkSize = uint32_t(1) << kTypeChunkBits;
// 256 chunks of 256 types give 65536 places, GUID_NULL's place 0 among them. Types past that
// number get kUnlistedType.
constexpr uint32_t kMostTypeChunks = 256;
// The place of a type the table had no room for: its entry asks its line.
constexpr uint32_t kUnlistedType = UINT32_MAX;

GUID g_firstTypeChunk[kTypeChunkSize];
// Only the first slot is filled at start; the others stay null until PlaceOfType needs them.
std::atomic<GUID*> g_typeChunks[kMostTypeChunks] = {g_firstTypeChunk};

// The writers' side of the table: the mutex guards the map, the count and the filling of chunks.
// Readers that already hold a place go through TypeAt and touch none of this.
struct STypeTable {
    std::mutex mutex;
    std::unordered_map<GUID, uint32_t, common::GuidHash> places{{GUID_NULL, 0}};
    // The next free place. It starts at 1 because place 0 belongs to GUID_NULL, which the map
    // lists from the start.
    uint32_t count = 1;
};

// Throws std::bad_alloc.
STypeTable& Types()
{
    // Allocated once and not deleted, so lines that are still being used or destroyed while the
    // process shuts down find the table in place.
    static auto* types = new STypeTable;
    return *types;
}

// The place must be one that PlaceOfType gave out, and not kUnlistedType, whose high bits point
// far outside the chunk array. The high bits choose the chunk and the low eight the slot: place
// 300 is chunk 1, slot 44.
const GUID& TypeAt(uint32_t place) noexcept
{
    // The acquire load pairs with the release store in PlaceOfType, so a reader that sees the
    // chunk's pointer also sees its initialised contents.
    return g_typeChunks[place >> kTypeChunkBits].load(std::memory_order_acquire)[place & (kTypeChunkSize - 1)];
}

// Gives the same place for the same type for the life of the process, adding the type on first
// sight. When the table is full or memory runs out the answer is kUnlistedType, and callers then
// fall back to asking the line.
uint32_t PlaceOfType(const GUID& type) noexcept
{
    // A thread reads the sub-lines of a few types one after another: the
    // last few places it was given are asked first, with no lock.
    struct SRecent {
        GUID type;
        uint32_t place;
    };
    // The zeroed elements are already valid answers: each says that GUID_NULL has place 0.
    thread_local SRecent recent[4]{};
    thread_local unsigned next = 0;
    for (const SRecent& r : recent)
        if (r.type == type)
            return r.place;
    uint32_t place = kUnlistedType;
    try {
        STypeTable& t = Types();
        std::lock_guard<std::mutex> lock(t.mutex);
        auto it = t.places.find(type);
        if (it != t.places.end()) {
            place = it->second;
        } else {
            // Returns without touching the recent places, so those hold real places only and an
            // unlisted type is looked up again each time.
            if (t.count == kTypeChunkSize * kMostTypeChunks)
                return kUnlistedType;
            // The relaxed load is enough here, since slots are written only under the mutex held
            // now.
            std::atomic<GUID*>& slot = g_typeChunks[t.count >> kTypeChunkBits];
            GUID* chunk = slot.load(std::memory_order_relaxed);
            if (!chunk) {
                chunk = new GUID[kTypeChunkSize]{};
                // The chunk is published zeroed and before its new type is written. No reader
                // looks at the new slot yet, because its place has not been handed to anyone.
                slot.store(chunk, std::memory_order_release);
            }
            // The count moves only after the map has taken the type. If emplace throws, the place
            // stays free and the next new type overwrites this slot.
            chunk[t.count & (kTypeChunkSize - 1)] = type;
            t.places.emplace(type, t.count);
            place = t.count++;
        }
    } catch (const std::bad_alloc&) {
        return kUnlistedType;
    }
    // The four remembered places are replaced in turn: slots 0, 1, 2, 3, then 0 again. The
    // counter's wrap-around does no harm, as its range is a multiple of 4.
    recent[next++ % 4] = {type, place};
    return place;
}

}  // namespace

static_assert(sizeof(SSubLine) == 16, "a sub-line entry is its line, its type's place and its restore mark");

// ---------------------------------------------------------------------------
// Entries and the type index

// Outside the first chunk of the table: rare, and kept out of the counts'
// and walks' loops.
[[gnu::noinline]] static bool IsOfTypeBeyondFirstChunk(const SSubLine& s, const GUID& type) noexcept
{
    return s.type == kUnlistedType ? TypeOf(s.line) == type : TypeAt(s.type) == type;
}

// Compares the kept type, not the line's present one, so the usual case costs no call into the
// line. Places below 256 are read straight from the static chunk; kUnlistedType is larger than
// that and so goes the slow way with the later chunks.
inline bool CSubLineList::IsOfType(const SSubLine& s, const GUID& type) noexcept
{
    if (s.type < kTypeChunkSize) [[likely]]
        return g_firstTypeChunk[s.type] == type;
    return IsOfTypeBeyondFirstChunk(s, type);
}

// Refreshes the entry's kept type from its line. The type itself is returned as well, so that the
// caller can set its type bit even when the table had no place for it.
GUID CSubLineList::TakeType(SSubLine& s) noexcept
{
    const GUID type = TypeOf(s.line);
    s.type = PlaceOfType(type);
    return type;
}

const std::vector<SSubLine> CSubLineList::kNoEntries;

// Swaps in a whole new list and hands the old one back, references included, so the caller decides
// when the old lines are released. An empty list without capacity drops the block altogether; an
// empty one with capacity keeps it.
std::vector<SSubLine> CSubLineList::Replace(std::vector<SSubLine> entries) noexcept
{
    if (!m_p && entries.empty())
        return entries;
    // Advanced before the swap as well as in Reindex, because the branch that drops the block does
    // not pass through Reindex.
    kv::AdvanceSerial(kv::SharedSerial::LineTrees);
    // As the caller's list of the entries was made, the block is: a plan's
    // load or undo runs out of memory before it comes here.
    Block().entries.swap(entries);
    if (m_p->entries.empty() && m_p->entries.capacity() == 0)
        m_p.reset();
    else
        Reindex();
    return entries;
}

// Must follow any change that shifts positions, such as an insert in the middle, an erase or a
// move, because the index stores positions and not lines. It also clears type bits left by lines
// that are gone, which appending alone cannot do.
void CSubLineList::Reindex() noexcept
{
    if (!m_p)
        return;
    // The entries' types are taken anew: a walk by type may find other lines.
    kv::AdvanceSerial(kv::SharedSerial::LineTrees);
    m_p->typeBits = 0;
    for (SSubLine& s : m_p->entries)
        m_p->typeBits |= TypeBit(TakeType(s));
    BuildIndex();
}

// Builds the index from the entries' kept types, or drops it when the list is shorter than
// kIndexedFrom. Running out of memory is no failure: the index is reset, and counts and walks go
// over the entries instead.
void CSubLineList::BuildIndex() noexcept
{
    if (!m_p)
        return;
    std::unique_ptr<std::vector<STypeIndexEntry>>& index = m_p->index;
    const std::vector<SSubLine>& entries = m_p->entries;
    index.reset();
    if (entries.size() < kIndexedFrom)
        return;
    try {
        index = std::make_unique<std::vector<STypeIndexEntry>>();
        for (size_t i = 0; i < entries.size(); ++i) {
            const GUID type = entries[i].type == kUnlistedType ? TypeOf(entries[i].line) : TypeAt(entries[i].type);
            // Searches the index being built, since index refers to m_p->index. The pointer found
            // is used at once, as a later push_back may move the elements.
            STypeIndexEntry* e = FindType(type);
            if (!e) {
                index->push_back({type, {}});
                e = &index->back();
            }
            // Entries are visited in order, so each type's positions ascend and a walk through the
            // index meets the lines in list order.
            e->positions.push_back(int(i));
        }
    } catch (const std::bad_alloc&) {
        index.reset();
    }
}

// A linear search: the index has one element per distinct type, not per line. Null means either
// that there is no index or that no entry has the type, so callers must tell the two apart first.
CSubLineList::STypeIndexEntry* CSubLineList::FindType(const GUID& type) noexcept
{
    if (m_p && m_p->index)
        for (STypeIndexEntry& e : *m_p->index)
            if (e.type == type)
                return &e;
    return nullptr;
}

const CSubLineList::STypeIndexEntry* CSubLineList::FindType(const GUID& type) const noexcept
{
    if (m_p && m_p->index)
        for (const STypeIndexEntry& e : *m_p->index)
            if (e.type == type)
                return &e;
    return nullptr;
}

// Counts this level only, by the kept types. With an index the answer is the length of one
// position list; without one every entry is compared.
size_t CSubLineList::CountOfType(const GUID& type) const noexcept
{
    const SBlock* b = m_p.get();
    // A clear bit proves that no entry has the type and saves the search. A set bit proves
    // nothing, since several types can share a bit, so the real comparison still follows.
    if (!b || !(b->typeBits & TypeBit(type)))
        return 0;
    if (!b->index || b->index->empty()) {
        size_t n = 0;
        for (const SSubLine& s : b->entries)
            n += IsOfType(s, type) ? 1 : 0;
        return n;
    }
    const STypeIndexEntry* e = FindType(type);
    return e ? e->positions.size() : 0;
}

// Visits this level's lines of one type in list order, using the index when there is one. False
// means the visitor asked to stop; true means the walk ran to its end, also when nothing matched.
template <class Visit>
bool CSubLineList::ForEachOfType(const GUID& type, Visit&& visit) const noexcept
{
    const SBlock* b = m_p.get();
    if (!b || !(b->typeBits & TypeBit(type)))
        return true;
    if (!b->index || b->index->empty()) {
        for (const SSubLine& s : b->entries)
            if (IsOfType(s, type) && !visit(s.line.Get()))
                return false;
        return true;
    }
    // Positions are checked against the present size before use, so one past the end of the list
    // is skipped.
    if (const STypeIndexEntry* e = FindType(type))
        for (int pos : e->positions)
            if (size_t(pos) < Entries().size() && !visit(Entries()[size_t(pos)].line.Get()))
                return false;
    return true;
}

// The cheap path for a line added at the end: no other position shifts, so only its own is
// recorded. The position must be the last one, or the ascending order of the type's list is lost.
void CSubLineList::AppendToIndex(size_t position) noexcept
{
    const GUID type = TakeType(m_p->entries[position]);
    m_p->typeBits |= TypeBit(type);
    if (!Indexed()) {
        // The list has just reached the indexed size, or an earlier build ran out of memory; in
        // both cases the whole index is made now, the new entry included.
        if (m_p->entries.size() >= kIndexedFrom)
            BuildIndex();
        return;
    }
    try {
        STypeIndexEntry* e = FindType(type);
        if (!e) {
            m_p->index->push_back({type, {}});
            e = &m_p->index->back();
        }
        e->positions.push_back(int(position));
    } catch (const std::bad_alloc&) {
        // A half-updated index would miss this line, so all of it goes. Lookups then walk the
        // entries until a later change builds it again.
        m_p->index.reset();
    }
}

// Looks at direct sub-lines only and asks each for its ID in turn. The first match wins if two
// lines share an ID; -1 means the line is not on this level, though it may be deeper.
int CSubLineList::Find(const GUID& id) const noexcept
{
    for (size_t i = 0; i < Entries().size(); ++i)
        if (IdOf(Entries()[i].line) == id)
            return int(i);
    return -1;
}

// The cookie a sub-line gets is its own interface pointer value; the site
// object never looks lines up by it.
HRESULT CSubLineList::SiteSubLine(const SSubLineOwner& o, ILine* line) noexcept
{
    return line->SetSite(o.siteForSubLines, ULONG(reinterpret_cast<uintptr_t>(line)));
}

// Decides whether a line counts under a type name, ignoring case. An empty name matches every
// line. Where the owner's rules set one name for all sub-lines, that name is compared and the line
// is not asked.
bool CSubLineList::CountsUnder(const SSubLineOwner& o, ILine* line, std::u16string_view name) noexcept
{
    if (name.empty())
        return true;
    if (o.rules.everySubLineIs)
        return kv::EqualsNoCase(name, o.rules.everySubLineIs);
    kv::Bstr typeName;
    line->GetTypeName(&typeName);
    return kv::EqualsNoCase(typeName.View(), name);
}

// ---------------------------------------------------------------------------
// Counting and listing

HRESULT CSubLineList::CountSubLines(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept
{
    if (!piCount)
        return E_INVALIDARG;
    const SBlock* b = m_p.get();
    if (!b) {
        *piCount = 0;
        return S_OK;
    }
    // GUID_NULL stands for any type here and in the listing methods. The first level is counted
    // from the kept types; deeper levels are added by each sub-line's own count of its whole tree.
    int count = int(guidTypeID == GUID_NULL ? b->entries.size() : CountOfType(guidTypeID));
    if (!bOnlyFirstLevel)
        for (const SSubLine& s : b->entries) {
            int sub = 0;
            if (SUCCEEDED(s.line->GetSubLineCount(guidTypeID, &sub, 0)))
                count += sub;
        }
    *piCount = count;
    return S_OK;
}

// Lists IDs depth first, each line before its own sub-lines. The caller's struct must be
// initialised, because whatever array it holds is freed first; it stays empty when nothing matches
// or memory runs out.
HRESULT CSubLineList::GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    FreeUuids(*pIDs);
    int count = 0;
    GetSubLineCount(guidTypeID, &count, bOnlyFirstLevel);
    if (count <= 0)
        return S_OK;
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(size_t(count) * sizeof(GUID)));
    if (!ids)
        return E_OUTOFMEMORY;
    std::fill(ids, ids + count, GUID_NULL);
    // A sub-line whose type changed after it was listed can make the count
    // stale: never write past what was counted.
    size_t n = 0;
    auto put = [&](const GUID& g) {
        if (n < size_t(count))
            ids[n++] = g;
    };
    for (const SSubLine& s : Entries()) {
        if (guidTypeID == GUID_NULL || TypeOf(s.line) == guidTypeID)
            put(IdOf(s.line));
        if (!bOnlyFirstLevel) {
            tagCAUUID sub{};
            if (SUCCEEDED(s.line->GetSubLineIDs(guidTypeID, &sub, 0)))
                for (ULONG i = 0; i < sub.cElems; ++i)
                    put(sub.pElems[i]);
            FreeUuids(sub);
        }
    }
    pIDs->cElems = ULONG(n);
    pIDs->pElems = ids;
    return S_OK;
}

// Replaces the caller's array with one that holds a reference to each line, which the caller must
// release. The struct must be initialised on entry, as its old contents are released first.
// Finding nothing is S_OK with an empty struct.
HRESULT CSubLineList::GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    if (!pLines)
        return E_INVALIDARG;
    FreeUnks(*pLines);
    if (bOnlyFirstLevel) {
        // The count is known beforehand: straight into the caller's array.
        const size_t count = guidTypeID == GUID_NULL ? Entries().size() : CountOfType(guidTypeID);
        if (count == 0)
            return S_OK;
        auto* items = static_cast<IUnknown**>(CoTaskMemAlloc(count * sizeof(IUnknown*)));
        if (!items)
            return E_OUTOFMEMORY;
        size_t n = 0;
        auto take = [&](ILine* line) {
            items[n++] = line;
            line->AddRef();
        };
        if (guidTypeID != GUID_NULL) {
            ForEachOfType(guidTypeID, [&](ILine* line) {
                // The array was sized from the count taken above, so lines beyond it are not
                // written.
                if (n < count)
                    take(line);
                return true;
            });
        } else {
            for (const SSubLine& s : Entries())
                take(s.line.Get());
        }
        if (n == 0) {
            CoTaskMemFree(items);
            return S_OK;
        }
        pLines->cElems = ULONG(n);
        pLines->pElems = items;
        return S_OK;
    }
    // The whole tree is gathered in one pass into one vector, a sub-line's
    // own sub-lines through its walk where it offers one (no array of its
    // own to copy), and copied once into the caller's array: no count of the
    // tree beforehand.
    struct SGathered {
        std::vector<IUnknown*> lines;  // each holds a reference
        bool outOfMemory = false;
    } found;
    // The pointer is stored before the reference is taken: if push_back throws, there is no extra
    // reference to undo.
    auto take = [&found](IUnknown* unk) {
        found.lines.push_back(unk);
        unk->AddRef();
    };
    // This callback runs inside another line's walk, so no exception may leave it. It notes the
    // lack of memory in the shared state and stops the walk; the loop below turns the flag back
    // into an exception.
    const PFN_VISIT_SUBLINE takeVisited = [](void* context, ILine* line) noexcept {
        auto& gathered = *static_cast<SGathered*>(context);
        if (!line)
            return true;  // left out of the list, as a foreign list's empty element
        try {
            gathered.lines.push_back(line);
        } catch (const std::bad_alloc&) {
            gathered.outOfMemory = true;
            return false;
        }
        line->AddRef();
        return true;
    };
    const HRESULT gathered = common::Guarded([&] {
        found.lines.reserve(Entries().size());
        for (const SSubLine& s : Entries()) {
            if (guidTypeID == GUID_NULL || TypeOf(s.line) == guidTypeID)
                take(s.line.Get());
            // Below a sub-line: nothing when it holds none, else its walk, or
            // its list when it offers none.
            int direct = 0;
            if (SUCCEEDED(s.line->GetSubLineCount(GUID_NULL, &direct, 1)) && direct == 0)
                continue;
            kv::ComPtr<ISubLineWalk> walk;
            if (s.line->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) == S_OK && walk) {
                walk->WalkSubLines(guidTypeID, 0, takeVisited, &found);
                if (found.outOfMemory)
                    throw std::bad_alloc();
                continue;
            }
            tagCAUNK sub{};
            if (FAILED(s.line->GetSubLines(guidTypeID, &sub, 0)) || sub.cElems == 0) {
                FreeUnks(sub);
                continue;
            }
            try {
                // Room is made before any reference changes hands, so the push_backs below cannot
                // throw halfway. Growing to at least twice the size keeps copying low over many
                // small lists: with 100 lines held in full capacity and 3 to add, room is made for
                // 200.
                const size_t needed = found.lines.size() + sub.cElems;
                if (needed > found.lines.capacity())
                    found.lines.reserve(std::max(needed, 2 * found.lines.size()));
            } catch (...) {
                FreeUnks(sub);
                throw;
            }
            for (ULONG i = 0; i < sub.cElems; ++i)
                if (sub.pElems[i])
                    found.lines.push_back(sub.pElems[i]);
            // The references now belong to the gathered list, so only the array is freed. FreeUnks
            // here would release lines still in use.
            CoTaskMemFree(sub.pElems);
        }
        return S_OK;
    }, E_OUTOFMEMORY);
    if (FAILED(gathered)) {
        // The caller gets nothing on failure, so every reference gathered so far is given back.
        for (IUnknown* unk : found.lines)
            unk->Release();
        return gathered;
    }
    if (found.lines.empty())
        return S_OK;
    auto* items = static_cast<IUnknown**>(CoTaskMemAlloc(found.lines.size() * sizeof(IUnknown*)));
    if (!items) {
        for (IUnknown* unk : found.lines)
            unk->Release();
        return E_OUTOFMEMORY;
    }
    // The pointers are copied without AddRef: the references pass to the caller's array, and the
    // vector does not release them when it goes.
    std::copy(found.lines.begin(), found.lines.end(), items);
    pLines->cElems = ULONG(found.lines.size());
    pLines->pElems = items;
    return S_OK;
}

// Visits the lines depth first without building an array for lines that offer the walk. S_FALSE
// means the visitor stopped it, and that answer is passed up through every level so the outer
// walks stop too. The visitor takes no reference unless it adds its own.
HRESULT CSubLineList::WalkSubLines(GUID guidTypeID, int bOnlyFirstLevel, PFN_VISIT_SUBLINE visit,
                                   void* context) noexcept
{
    if (!visit)
        return E_INVALIDARG;
    if (bOnlyFirstLevel && guidTypeID != GUID_NULL)
        return ForEachOfType(guidTypeID, [&](ILine* line) { return visit(context, line); }) ? S_OK : S_FALSE;
    // A type asked for is told by the entries' kept types, as the first
    // level's walk tells it: the lines of other types are not asked theirs.
    const bool any = guidTypeID == GUID_NULL;
    for (const SSubLine& s : Entries()) {
        if ((any || IsOfType(s, guidTypeID)) && !visit(context, s.line.Get()))
            return S_FALSE;
        if (bOnlyFirstLevel)
            continue;
        // Below a sub-line: nothing when it holds none (most sub-lines are
        // leaves, and asking costs less than a query), else its own walk, or
        // its list when it offers none.
        int direct = 0;
        if (SUCCEEDED(s.line->GetSubLineCount(GUID_NULL, &direct, 1)) && direct == 0)
            continue;
        kv::ComPtr<ISubLineWalk> walk;
        if (s.line->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) == S_OK && walk) {
            const HRESULT hr = walk->WalkSubLines(guidTypeID, 0, visit, context);
            if (FAILED(hr) || hr == S_FALSE)
                return hr;
            continue;
        }
        tagCAUNK sub{};
        if (FAILED(s.line->GetSubLines(guidTypeID, &sub, 0)))
            continue;
        bool going = true;
        for (ULONG i = 0; i < sub.cElems && going; ++i) {
            if (!sub.pElems[i])
                continue;  // left out of the list, as GetSubLines does
            kv::ComPtr<ILine> line;
            sub.pElems[i]->QueryInterface(IID_ILine, line.PutVoid());
            // An element that does not offer ILine reaches the visitor as a null line, so visitors
            // must accept null, as takeVisited does.
            going = visit(context, line.Get());
        }
        // Runs also when the visitor stopped early, since the list's references have to be
        // released either way.
        FreeUnks(sub);
        if (!going)
            return S_FALSE;
    }
    return S_OK;
}

// Unlike the count by type ID, this has no index to use: each line is tested by CountsUnder, and
// the deeper levels by the sub-lines' own rules.
HRESULT CSubLineList::GetSubLineCountByTypeName(const SSubLineOwner& o, const OLECHAR* pwcTypeName, int* piCount,
                                                int bOnlyFirstLevel) noexcept
{
    if (!pwcTypeName || !piCount)
        return E_INVALIDARG;
    std::u16string_view name(pwcTypeName);
    int count = 0;
    for (const SSubLine& s : Entries()) {
        if (CountsUnder(o, s.line, name))
            ++count;
        if (!bOnlyFirstLevel) {
            int sub = 0;
            if (SUCCEEDED(s.line->GetSubLineCountByTypeName(pwcTypeName, &sub, 0)))
                count += sub;
        }
    }
    *piCount = count;
    return S_OK;
}

// Works in two passes, a count to size the array and then the filling. Every write is checked
// against the count, so a list that changed in between gives at most the number counted.
HRESULT CSubLineList::GetSubLinesByTypeName(const SSubLineOwner& o, const OLECHAR* pwcTypeName, tagCAUNK* pLines,
                                            int bOnlyFirstLevel) noexcept
{
    if (!pwcTypeName || !pLines)
        return E_INVALIDARG;
    FreeUnks(*pLines);
    int count = 0;
    GetSubLineCountByTypeName(o, pwcTypeName, &count, bOnlyFirstLevel);
    if (count <= 0)
        return S_OK;
    auto* items = static_cast<IUnknown**>(CoTaskMemAlloc(size_t(count) * sizeof(IUnknown*)));
    if (!items)
        return E_OUTOFMEMORY;
    std::u16string_view name(pwcTypeName);
    size_t n = 0;
    for (const SSubLine& s : Entries()) {
        if (n < size_t(count) && CountsUnder(o, s.line, name)) {
            IUnknown* unk = nullptr;
            if (s.line->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)) == S_OK)
                items[n++] = unk;
        }
        if (!bOnlyFirstLevel) {
            tagCAUNK sub{};
            if (SUCCEEDED(s.line->GetSubLinesByTypeName(pwcTypeName, &sub, 0)))
                for (ULONG i = 0; i < sub.cElems; ++i) {
                    if (n < size_t(count)) {
                        items[n++] = sub.pElems[i];
                        // The reference moves into the result, and the null keeps FreeUnks from
                        // releasing it. Elements that found no room are still released there.
                        sub.pElems[i] = nullptr;
                    }
                }
            FreeUnks(sub);
        }
    }
    pLines->cElems = ULONG(n);
    pLines->pElems = items;
    if (n == 0) {
        CoTaskMemFree(items);
        *pLines = {};
    }
    return S_OK;
}

// Searches depth first: a line is compared before its own sub-lines, and the whole tree under it
// before the next line. The caller owns the reference returned; an ID not found is E_INVALIDARG
// with a null result.
HRESULT CSubLineList::GetSubLine(GUID guidID, ILine** ppLine) noexcept
{
    if (!ppLine)
        return E_POINTER;
    *ppLine = nullptr;
    if (Entries().empty())
        return E_INVALIDARG;
    for (const SSubLine& s : Entries()) {
        if (IdOf(s.line) == guidID)
            return s.line.CopyTo(ppLine);
        if (s.line->GetSubLine(guidID, ppLine) == S_OK)
            return S_OK;
    }
    return E_INVALIDARG;
}

// ---------------------------------------------------------------------------
// Insertion

HRESULT CSubLineList::TypeInfoFor(const SSubLineOwner& o, const INSERT_SUBLINE_STRUCT& s,
                                  kv::ComPtr<ILineTypeInfo>& info) noexcept
{
    info = nullptr;
    if (s.pTypeMgr) {
        if (s.guidLineTypeID != GUID_NULL)
            s.pTypeMgr->GetLineTypeInfo(s.guidLineTypeID, &info);
        else if (s.pwcLineTypeName)
            s.pTypeMgr->GetLineTypeInfoByName(s.pwcLineTypeName, &info);
    } else if (o.site) {
        if (s.guidLineTypeID != GUID_NULL) {
            o.site->GetLineTypeInfo(o.cookie, s.guidLineTypeID, &info);
        } else if (s.pwcLineTypeName) {
            // The owner takes a BSTR: hand it a real one.
            kv::Bstr name(s.pwcLineTypeName);
            o.site->GetLineTypeInfoByName(o.cookie, name, &info);
        }
    }
    return info ? S_OK : E_FAIL;
}

// Gives new IDs to a line and to its whole tree. The old IDs are listed first and each is then
// looked up and replaced. Two sub-lines with the same old ID both get a new one: after the first
// is changed, the second lookup finds the other.
HRESULT CSubLineList::AssignNewIDs(ILine* line) noexcept
{
    GUID id{};
    CoCreateGuid(&id);
    HRESULT hr = line->SetID(id);
    if (FAILED(hr))
        return hr;
    tagCAUUID ids{};
    hr = line->GetSubLineIDs(GUID_NULL, &ids, 0);
    for (ULONG i = 0; SUCCEEDED(hr) && i < ids.cElems; ++i) {
        kv::ComPtr<ILine> sub;
        hr = line->GetSubLine(ids.pElems[i], &sub);
        if (SUCCEEDED(hr)) {
            CoCreateGuid(&id);
            hr = sub->SetID(id);
        }
    }
    FreeUuids(ids);
    return hr;
}

// Runs the steps its flags ask for in a fixed order: find the position, create, init, load, new
// IDs, insert, site, notify, OnCreate, return values. A failure before the insertion leaves this
// list as it was. The position is settled first, so a bad one fails before any line is made.
HRESULT CSubLineList::InsertSubLine(const SSubLineOwner& o, INSERT_SUBLINE_STRUCT* pISS) noexcept
{
    if (!pISS)
        return E_INVALIDARG;
    INSERT_SUBLINE_STRUCT& s = *pISS;

    // The end of the list is the default. It also holds for ISP_BEFORE and ISP_AFTER when no
    // position line is given.
    size_t position = Entries().size();
    if (s.iFlags & ISS_INSERT) {
        if (s.iPos == ISP_FIRST) {
            position = 0;
        } else if ((s.iPos == ISP_BEFORE || s.iPos == ISP_AFTER) && s.guidPosLineID != GUID_NULL) {
            int found = Find(s.guidPosLineID);
            if (found < 0) {
                // Not a direct sub-line: the line that holds it does the insertion.
                kv::ComPtr<ILine> posLine;
                if (o.self->GetSubLine(s.guidPosLineID, &posLine) != S_OK)
                    return E_FAIL;
                kv::ComPtr<IUnknown> host;
                kv::ComPtr<ILine> hostLine;
                posLine->GetHost(&host);
                if (!host || host->QueryInterface(o.rules.hostInterface, hostLine.PutVoid()) != S_OK)
                    return E_FAIL;
                // The whole request is passed on, so creation, loading and notification happen in
                // that line and nothing more is done here.
                return hostLine->InsertSubLine(pISS);
            }
            position = size_t(found) + (s.iPos == ISP_AFTER ? 1 : 0);
        }
    }

    kv::ComPtr<ILineTypeInfo> info;
    // The result is not checked, because not every request needs type information. The steps that
    // do, creating without a CLSID and initialising, fail on their own when it is null.
    TypeInfoFor(o, s, info);

    kv::ComPtr<ILine> line;
    if (s.iFlags & ISS_CREATE) {
        CLSID clsid = s.clsid;
        if (clsid == GUID_NULL) {
            if (!info)
                return E_FAIL;
            HRESULT hr = info->GetCLSID(&clsid);
            if (FAILED(hr))
                return hr;
        }
        // A sub-line read from a stream is made as the load makes its lines.
        HRESULT hr = CreateLoadedObject(clsid, IID_ILine, line.PutVoid());
        if (FAILED(hr))
            return hr;
        if (!line)
            return E_FAIL;
    } else {
        if (!s.pLine)
            return E_FAIL;
        line = s.pLine;
    }

    if (s.iFlags & ISS_INIT) {
        if (!info)
            return E_FAIL;
        HRESULT hr = line->Init(info);
        if (FAILED(hr))
            return hr;
    }
    if (s.iFlags & ISS_LOAD) {
        if (!s.pStream)
            return E_FAIL;
        HRESULT hr = line->Load(s.pStream, s.pDataCache);
        if (FAILED(hr))
            return hr;
        // Applies only to a loaded line, whose IDs come from the stream and could repeat those of
        // lines already in the document.
        if (s.iFlags & ISS_NEW_IDS) {
            hr = AssignNewIDs(line);
            if (FAILED(hr))
                return hr;
        }
    }

    if (s.iFlags & ISS_INSERT) {
        KV_TRY(common::Guarded([&] {
            SSubLine entry;
            entry.line = line;
            std::vector<SSubLine>& entries = Block().entries;
            // The position was found before the line was created, initialised and loaded. If the
            // list is shorter by now, the line goes to the end: position 5 with 3 entries left
            // inserts at 3.
            bool atEnd = position >= entries.size();
            entries.insert(entries.begin() + std::ptrdiff_t(std::min(position, entries.size())), std::move(entry));
            kv::AdvanceSerial(kv::SharedSerial::LineTrees);
            if (atEnd)
                AppendToIndex(entries.size() - 1);
            else
                Reindex();
            return S_OK;
        }));
        o.modified = true;
        // The line gets its site only once it is in the list, and before the notification and the
        // OnCreate script, so both meet a line that is already in place.
        SiteSubLine(o, line);
        if ((s.iFlags & ISS_NOTIFY) && o.site) {
            kv::ComPtr<ILineSite> owner = o.site;
            owner->OnSubLineAdded(o.cookie, IdOf(line), s.iFlags);
        }
    }
    if ((s.iFlags & ISS_ON_CREATE) && o.rules.runsOnCreate)
        line->ExecuteScript(kv::Bstr(u"OnCreate"));
    if ((s.iFlags & ISS_RETURN_LINE) && s.ppRetLine)
        line.CopyTo(s.ppRetLine);
    if (s.iFlags & ISS_RETURN_ID)
        s.guidRetID = IdOf(line);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Removal, moves and level changes

HRESULT CSubLineList::RemoveSubLine(const SSubLineOwner& o, GUID guidID, ILine** ppLine) noexcept
{
    int found = Find(guidID);
    if (found < 0) {
        // Copy the list: a removal below may call back into this line.
        std::vector<kv::ComPtr<ILine>> subs;
        KV_TRY(common::Guarded([&] {
            for (const SSubLine& s : Entries())
                subs.push_back(s.line);
            return S_OK;
        }));
        for (auto& sub : subs)
            if (sub->RemoveSubLine(guidID, ppLine) == S_OK)
                return S_OK;
        return E_INVALIDARG;
    }
    // The list's reference goes with the entry; this one keeps the line alive
    // until the notifications and the hand-over are done.
    kv::ComPtr<ILine> removed = m_p->entries[size_t(found)].line;
    removed->SetSite(nullptr, 0);
    m_p->entries.erase(m_p->entries.begin() + found);
    o.modified = true;
    Reindex();
    if (o.site) {
        kv::ComPtr<ILineSite> owner = o.site;
        // The line itself is reported with its former parent's ID. The lines under it left with it
        // and are reported with GUID_NULL.
        owner->OnSubLineRemoved(o.cookie, removed, o.lineID);
        tagCAUNK subtree{};
        if (SUCCEEDED(removed->GetSubLines(GUID_NULL, &subtree, 0)))
            for (ULONG i = 0; i < subtree.cElems; ++i)
                owner->OnSubLineRemoved(o.cookie, subtree.pElems[i], GUID_NULL);
        FreeUnks(subtree);
    }
    if (ppLine)
        removed.CopyTo(ppLine);
    return S_OK;
}

// Moves a line within this level only; both it and the position line must be direct sub-lines.
// Unlike an insertion, ISP_BEFORE and ISP_AFTER without a position line are refused.
HRESULT CSubLineList::MoveSubLine(const SSubLineOwner& o, GUID guidID, GUID guidPosID, int iPos) noexcept
{
    int from = Find(guidID);
    if (from < 0)
        return E_INVALIDARG;
    // The site is told positions as the ID of the line that follows, with GUID_NULL for the end.
    // Both IDs are read before the list changes.
    GUID oldPos = size_t(from) + 1 < Entries().size() ? IdOf(Entries()[size_t(from) + 1].line) : GUID_NULL;
    size_t target = Entries().size();
    if (iPos == ISP_FIRST) {
        target = 0;
    } else if (iPos == ISP_BEFORE || iPos == ISP_AFTER) {
        int pos = guidPosID == GUID_NULL ? -1 : Find(guidPosID);
        if (pos < 0)
            return E_INVALIDARG;
        target = size_t(pos) + (iPos == ISP_AFTER ? 1 : 0);
    }
    // Right before itself and right after itself are where the line already stands, so nothing is
    // changed and nobody is notified.
    if (target == size_t(from) || target == size_t(from) + 1)
        return S_OK;
    GUID newPos = target < Entries().size() ? IdOf(Entries()[target].line) : GUID_NULL;
    std::vector<SSubLine>& entries = m_p->entries;
    SSubLine entry = std::move(entries[size_t(from)]);
    entries.erase(entries.begin() + from);
    // Erasing the line shifted everything behind it down by one. In A B C D, moving A after C
    // gives target 3; with A out, the target becomes 2 and the result is B C A D.
    if (target > size_t(from))
        --target;
    entries.insert(entries.begin() + std::ptrdiff_t(target), std::move(entry));
    o.modified = true;
    Reindex();
    if (o.site) {
        kv::ComPtr<ILineSite> owner = o.site;
        owner->OnSubLineMoved(o.cookie, guidID, oldPos, newPos);
    }
    return S_OK;
}

// With bDir set, the line becomes the last sub-line of its previous sibling; without it, the line
// moves up to stand right after this one in the host. If P holds X and Y, moving Y down puts it
// under X, and moving it up again puts it back after X in P.
HRESULT CSubLineList::ChangeLineLevel(const SSubLineOwner& o, GUID guidLineID, int bDir, int bTestOnly) noexcept
{
    int index = Find(guidLineID);
    kv::ComPtr<ILine> newParent;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_INSERT;
    if (bDir) {
        // The first line has no previous sibling to go under, and -1 means it is not a direct
        // sub-line.
        if (index <= 0)
            return E_FAIL;
        newParent = Entries()[size_t(index) - 1].line;
        s.iPos = ISP_LAST;
    } else {
        int level = -1;
        o.self->GetLevel(&level);
        if (!o.site || level <= 0 || index < 0)
            return E_FAIL;
        kv::ComPtr<IUnknown> host;
        o.site->GetHost(o.cookie, &host);
        if (!host || host->QueryInterface(o.rules.hostInterface, newParent.PutVoid()) != S_OK)
            return E_FAIL;
        s.guidPosLineID = o.lineID;
        s.iPos = ISP_AFTER;
    }
    // All conditions checked here are met and nothing has been changed, so a test ends with
    // success.
    if (bTestOnly)
        return S_OK;
    kv::ComPtr<ILine> moved = Entries()[size_t(index)].line;
    s.pLine = moved;
    // Inserted in the new place before it leaves the old one, so a refusal leaves this list
    // untouched. ISS_NOTIFY is not set: the site hears of a level change below, not of an added
    // line.
    if (FAILED(newParent->InsertSubLine(&s)))
        return E_FAIL;
    // The new parent has sited the line already; only the entry leaves here.
    index = -1;
    // Searched again by pointer, as the insertion ran other lines' code and the old index may no
    // longer fit.
    for (size_t i = 0; i < Entries().size(); ++i)
        if (Entries()[i].line.Get() == moved.Get())
            index = int(i);
    if (index >= 0)
        m_p->entries.erase(m_p->entries.begin() + index);
    o.modified = true;
    Reindex();
    if (o.site) {
        kv::ComPtr<ILineSite> owner = o.site;
        // The moved line is reported with its old and new parent; the lines under it keep their
        // parents and are reported with GUID_NULL for both.
        owner->OnLineLevelChanged(o.cookie, guidLineID, o.lineID, IdOf(newParent));
        tagCAUUID ids{};
        if (SUCCEEDED(moved->GetSubLineIDs(GUID_NULL, &ids, 0)))
            for (ULONG i = 0; i < ids.cElems; ++i)
                owner->OnLineLevelChanged(o.cookie, ids.pElems[i], GUID_NULL, GUID_NULL);
        FreeUuids(ids);
    }
    return S_OK;
}

// The list is emptied first, so any code called back from the lines below already sees no
// sub-lines. Each line then empties its own tree and loses its site, and the references go with
// the local list. With no owner given, nothing is marked modified and no site is notified.
HRESULT CSubLineList::RemoveAllSubLines() noexcept
{
    std::vector<SSubLine> subs = Replace({});
    for (SSubLine& s : subs) {
        s.line->RemoveAllSubLines();
        s.line->SetSite(nullptr, 0);
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// Script face of the list

HRESULT CSubLineList::get_SubLines(const SSubLineOwner& o, const VARIANT& varType, _ILines** ppLines) noexcept
{
    if (!ppLines)
        return E_POINTER;
    *ppLines = nullptr;
    // A script may pass its argument by reference.
    const VARIANT& v = kv::disp::Deref(varType);
    if (v.vt != VT_I2 && v.vt != VT_BSTR)
        return DISP_E_BADVARTYPE;
    // The collection is made from a copy of the list with references of its own, so lines added or
    // removed later do not disturb a script that is going through it.
    return common::Guarded([&] {
        std::vector<kv::ComPtr<ILine>> lines;
        for (const SSubLine& s : Entries())
            lines.push_back(s.line);
        return kv::CreateInstance<CLineColl>(IID__ILines, reinterpret_cast<void**>(ppLines), std::move(lines),
                                             o.rules.describeBadIndex);
    });
}

// The script's way to a new line: the type is resolved by name through the site, and InsertSubLine
// does the rest with notification and OnCreate. It therefore fails for an owner without a site.
HRESULT CSubLineList::AddSubLine(const SSubLineOwner& o, BSTR bstrTypeName, int iPos, const VARIANT& varPosLine,
                                 _ILine** ppNewLine) noexcept
{
    if (ppNewLine)
        *ppNewLine = nullptr;
    if (!o.site)
        return E_FAIL;
    kv::ComPtr<ILineTypeInfo> info;
    HRESULT hr = o.site->GetLineTypeInfoByName(o.cookie, bstrTypeName, &info);
    if (FAILED(hr))
        return hr;
    if (!info)
        return E_FAIL;
    GUID posLine = GUID_NULL;
    const VARIANT& v = kv::disp::Deref(varPosLine);
    // An argument that is no line leaves GUID_NULL, and InsertSubLine then appends the line when
    // asked for before or after.
    if (v.vt == VT_DISPATCH && v.pdispVal) {
        kv::ComPtr<ILine> pos;
        if (v.pdispVal->QueryInterface(IID_ILine, pos.PutVoid()) == S_OK)
            posLine = IdOf(pos);
    }
    kv::ComPtr<ILine> newLine;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_ON_CREATE | ISS_RETURN_LINE;
    // If the type ID cannot be had it stays GUID_NULL from the initialiser, and TypeInfoFor goes
    // by the name set next.
    info->GetTypeID(&s.guidLineTypeID);
    s.pwcLineTypeName = bstrTypeName;
    s.guidPosLineID = posLine;
    s.iPos = iPos;
    s.ppRetLine = &newLine;
    hr = InsertSubLine(o, &s);
    if (FAILED(hr))
        return hr;
    if (ppNewLine && newLine)
        newLine->QueryInterface(IID__ILine, reinterpret_cast<void**>(ppNewLine));
    return S_OK;
}

// Accepts only objects that offer the interface the owner's rules name as deletable. The removal
// goes by ID, so a line deeper in the tree is found too, and an object from elsewhere ends as
// E_INVALIDARG.
HRESULT CSubLineList::DelSubLine(const SSubLineOwner& o, _ILine* pDelLine) noexcept
{
    if (!pDelLine)
        return E_POINTER;
    kv::ComPtr<IUnknown> member;
    kv::ComPtr<ILine> line;
    if (pDelLine->QueryInterface(o.rules.deletableInterface, member.PutVoid()) != S_OK ||
        pDelLine->QueryInterface(IID_ILine, line.PutVoid()) != S_OK)
        return E_FAIL;
    return RemoveSubLine(o, IdOf(line), nullptr);
}

}  // namespace ostrel
