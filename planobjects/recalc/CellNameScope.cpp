/*
 * Answers name-to-ID lookups from per-thread state, in three stages. A small table indexed by a
 * mix of the name's address and the line type is tried first, then the map kept for the life of
 * the thread, then the map that lives with the outermost scope. A hit in either map fills the
 * table slot, so a repeated ask needs no hashing of the text. Scopes only count their depth, and
 * the last one to close empties the scope map and the slots that point into it.
 */
#include "recalc/CellNameScope.h"

#include "common/GuidHash.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>

namespace osgard {

namespace {

struct SCellNameKey {
    GUID type;
    std::u16string name;
    bool operator==(const SCellNameKey& o) const noexcept { return type == o.type && name == o.name; }
};

struct SCellNameLookup {
    GUID type;
    std::u16string_view name;
};

struct SCellNameHash {
    using is_transparent = void;
    // Both key forms hash through here, because a lookup by view finds a stored key only if equal
    // type and text give equal hashes.
    size_t Hash(const GUID& type, std::u16string_view name) const noexcept
    {
        return common::GuidHash{}(type) ^ (std::hash<std::u16string_view>{}(name) * 0x9E3779B97F4A7C15ull);
    }
    size_t operator()(const SCellNameKey& k) const noexcept { return Hash(k.type, k.name); }
    size_t operator()(const SCellNameLookup& k) const noexcept { return Hash(k.type, k.name); }
};

struct SCellNameEqual {
    using is_transparent = void;
    bool operator()(const SCellNameKey& a, const SCellNameKey& b) const noexcept { return a == b; }
    bool operator()(const SCellNameLookup& a, const SCellNameKey& b) const noexcept
    {
        return a.type == b.type && a.name == b.name;
    }
    bool operator()(const SCellNameKey& a, const SCellNameLookup& b) const noexcept { return (*this)(b, a); }
};

// The last answers by where the name lies: callers pass the same literal
// again and again, and the text is compared before an answer is given.
// `kept` is the name as a map below keeps it (its nodes do not move), valid
// while the entry is.
struct SRecentCellName {
    const char16_t* at = nullptr;
    const char16_t* kept = nullptr;
    GUID type{};
    int id = -1;
    bool forGood = false;
};

// Stops safely on unequal lengths: "ab" against a kept "abc" differs at the third place, where 0
// meets 'c', and "abc" against "ab" fails the final test.
bool KeptNameIs(const char16_t* a, const char16_t* b) noexcept
{
    for (; *b; ++a, ++b)
        if (*a != *b)
            return false;
    return *a == 0;
}

using CCellNameMap = std::unordered_map<SCellNameKey, int, SCellNameHash, SCellNameEqual>;

// The last answers of the thread, by slot: constant-initialised, so that
// reaching them costs no initialisation check.
constexpr size_t kRecentSlots = 256;
thread_local SRecentCellName t_recent[kRecentSlots];

size_t RecentSlot(const GUID& type, const char16_t* name) noexcept
{
    const uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(name)) ^ (uint64_t(type.Data1) << 20);
    // The shift leaves the top 8 bits, 0 to 255, which just covers the 256 slots; a larger table
    // would need a smaller shift.
    return size_t((key * 0x9E3779B97F4A7C15ull) >> 56) & (kRecentSlots - 1);
}

struct SThreadCellNames {
    int depth = 0;
    CCellNameMap ids;      // while a scope lives
    CCellNameMap forGood;  // for the life of the thread

    void Clear() noexcept
    {
        ids.clear();
        // These slots hold pointers into the names just freed, and a null `at` matches no name, so
        // `kept` is not read again.
        for (SRecentCellName& r : t_recent)
            if (!r.forGood)
                r.at = nullptr;
    }
    void Keep(CCellNameMap& map, const GUID& lineType, const char16_t* name, int id) noexcept
    {
        try {
            // An entry already there stays as it is: keeping 7 after 5 for the same type and name
            // leaves 5.
            map.emplace(SCellNameKey{lineType, std::u16string(name)}, id);
        } catch (const std::bad_alloc&) {
            // Not kept: the line is asked again next time.
        }
    }
};

SThreadCellNames& ThreadCellNames() noexcept
{
    static thread_local SThreadCellNames state;
    return state;
}

}  // namespace

CCellNameScope::CCellNameScope()
{
    ++ThreadCellNames().depth;
}

CCellNameScope::~CCellNameScope()
{
    SThreadCellNames& state = ThreadCellNames();
    if (--state.depth == 0)
        state.Clear();
}

bool CCellNameScope::Find(const GUID& lineType, const char16_t* name, int& id, bool* forGood) noexcept
{
    if (!name)
        return false;
    SRecentCellName& recent = t_recent[RecentSlot(lineType, name)];
    // The address is compared first, so `kept` is read only in a filled slot. The text check
    // catches a buffer reused for another name.
    if (recent.at == name && recent.type == lineType && KeptNameIs(name, recent.kept)) {
        id = recent.id;
        if (forGood)
            *forGood = recent.forGood;
        return true;
    }
    SThreadCellNames& state = ThreadCellNames();
    const SCellNameLookup key{lineType, std::u16string_view(name)};
    bool lasting = true;
    auto it = state.forGood.end();
    if (!state.forGood.empty())
        it = state.forGood.find(key);
    // The scope map is asked only when the lasting one has no entry, so a lasting ID wins over a
    // scope's.
    if (it == state.forGood.end()) {
        if (state.depth == 0 || state.ids.empty())
            return false;
        it = state.ids.find(key);
        if (it == state.ids.end())
            return false;
        lasting = false;
    }
    id = it->second;
    if (forGood)
        *forGood = lasting;
    recent.at = name;
    recent.kept = it->first.name.c_str();
    recent.type = lineType;
    recent.id = id;
    recent.forGood = lasting;
    return true;
}

void CCellNameScope::Keep(const GUID& lineType, const char16_t* name, int id) noexcept
{
    SThreadCellNames& state = ThreadCellNames();
    // Without a scope, no destructor would empty the map, and the ID could reach a later scope on
    // another plan.
    if (state.depth == 0 || !name)
        return;
    state.Keep(state.ids, lineType, name, id);
}

void CCellNameScope::KeepForGood(const GUID& lineType, const char16_t* name, int id) noexcept
{
    if (name)
        ThreadCellNames().Keep(ThreadCellNames().forGood, lineType, name, id);
}

}  // namespace osgard
