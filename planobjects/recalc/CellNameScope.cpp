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
struct SRecentCellName {
    const char16_t* at = nullptr;
    GUID type{};
    std::u16string name;
    int id = -1;
};

bool KeptNameIs(const char16_t* a, const std::u16string& b) noexcept
{
    size_t i = 0;
    for (; i < b.size(); ++i)
        if (a[i] != b[i])
            return false;
    return a[i] == 0;
}

struct SThreadCellNames {
    int depth = 0;
    std::unordered_map<SCellNameKey, int, SCellNameHash, SCellNameEqual> ids;
    SRecentCellName recent[64];

    static size_t Slot(const GUID& type, const char16_t* name) noexcept
    {
        return size_t((reinterpret_cast<uintptr_t>(name) >> 1) ^ type.Data1 ^ (type.Data1 >> 7)) & 63;
    }
    void Clear() noexcept
    {
        ids.clear();
        for (SRecentCellName& r : recent)
            r.at = nullptr;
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

bool CCellNameScope::Find(const GUID& lineType, const char16_t* name, int& id) noexcept
{
    SThreadCellNames& state = ThreadCellNames();
    if (state.depth == 0 || !name || state.ids.empty())
        return false;
    SRecentCellName& recent = state.recent[SThreadCellNames::Slot(lineType, name)];
    if (recent.at == name && recent.type == lineType && KeptNameIs(name, recent.name)) {
        id = recent.id;
        return true;
    }
    auto it = state.ids.find(SCellNameLookup{lineType, std::u16string_view(name)});
    if (it == state.ids.end())
        return false;
    id = it->second;
    try {
        recent.name = it->first.name;
        recent.at = name;
        recent.type = lineType;
        recent.id = id;
    } catch (const std::bad_alloc&) {
        recent.at = nullptr;
    }
    return true;
}

void CCellNameScope::Keep(const GUID& lineType, const char16_t* name, int id) noexcept
{
    SThreadCellNames& state = ThreadCellNames();
    if (state.depth == 0 || !name)
        return;
    try {
        state.ids.emplace(SCellNameKey{lineType, std::u16string(name)}, id);
    } catch (const std::bad_alloc&) {
        // Not kept: the line is asked again next time.
    }
}

}  // namespace osgard
