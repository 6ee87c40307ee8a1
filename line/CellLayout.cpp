#include "CellLayout.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ostrel {

namespace {

// The identities of a layout's shared keys, in order.
using SKeyIdentities = std::vector<uintptr_t>;

struct SIdentitiesHash {
    size_t operator()(const SKeyIdentities& keys) const noexcept
    {
        uint64_t h = 0xCBF29CE484222325ull ^ keys.size();
        for (uintptr_t key : keys)
            h = (h ^ uint64_t(key)) * 0x100000001B3ull;
        return size_t(h ^ (h >> 29));
    }
};

struct SSharedLayouts {
    std::mutex mutex;
    // Layouts never move or go: lines point at them.
    std::unordered_map<SKeyIdentities, std::unique_ptr<const CCellLayout>, SIdentitiesHash> layouts;
};

// Never destroyed: lines may still be released by other libraries' destructors at exit.
SSharedLayouts& SharedLayouts()
{
    static auto* layouts = new SSharedLayouts;
    return *layouts;
}

struct SThreadLayouts {
    // The identities of the layout asked for, gathered without an allocation per line.
    SKeyIdentities scratch;
    // The shared layouts this thread was given last, the latest first: a
    // plan's lines come in runs of a few types, which then need neither the
    // identities gathered nor the shared set's lock.
    std::array<const CCellLayout*, 8> recent{};

    void Note(const CCellLayout* layout) noexcept
    {
        auto at = std::find(recent.begin(), recent.end() - 1, layout);
        std::move_backward(recent.begin(), at, at + 1);
        recent.front() = layout;
    }
};

SThreadLayouts& ThisThread() noexcept
{
    thread_local SThreadLayouts layouts;
    return layouts;
}

// A shared layout of exactly these keys: the same shared records in the same order.
bool SameKeys(const CCellLayout& layout, std::span<const CCellKey> keys) noexcept
{
    const std::span<const CCellKey> own = layout.Keys();
    if (own.size() != keys.size())
        return false;
    for (size_t i = 0; i < own.size(); ++i)
        if (own[i].Identity() != keys[i].Identity())
            return false;
    return true;
}

// A table is kept while it stays this small beside the number of cells.
bool TableFits(int64_t span, size_t count) noexcept
{
    return span <= std::max<int64_t>(1024, 4 * int64_t(count));
}

}  // namespace

CCellLayout::CCellLayout(std::span<const CCellKey> keys) : m_Keys(keys.begin(), keys.end())
{
    if (m_Keys.empty() || m_Keys.size() > size_t(INT32_MAX))
        return;
    const auto [lowest, highest] = std::minmax_element(
        m_Keys.begin(), m_Keys.end(), [](const CCellKey& a, const CCellKey& b) { return a.Id() < b.Id(); });
    const int64_t low = lowest->Id(), high = highest->Id();
    if (!TableFits(high - low + 1, m_Keys.size()))
        return;
    m_First = low;
    m_Positions.assign(size_t(high - low + 1), -1);
    for (size_t i = 0; i < m_Keys.size(); ++i) {
        int& at = m_Positions[size_t(int64_t(m_Keys[i].Id()) - m_First)];
        if (at < 0)
            at = int(i);
    }
    m_bTable = true;
}

int CCellLayout::Search(int id) const noexcept
{
    for (size_t i = 0; i < m_Keys.size(); ++i)
        if (m_Keys[i].Id() == id)
            return int(i);
    return -1;
}

CCellLayoutRef CCellLayout::Of(std::span<const CCellKey> keys)
{
    CCellLayoutRef ref;
    if (keys.empty())
        return ref;
    SThreadLayouts& mine = ThisThread();
    for (const CCellLayout* recent : mine.recent) {
        if (!recent)
            break;
        if (SameKeys(*recent, keys)) {
            mine.Note(recent);
            ref.m_p = reinterpret_cast<uintptr_t>(recent);
            return ref;
        }
    }
    SKeyIdentities& ids = mine.scratch;
    ids.clear();
    bool shared = true;
    for (const CCellKey& key : keys) {
        shared = shared && key.Shared();
        ids.push_back(key.Identity());
    }
    if (shared) {
        SSharedLayouts& all = SharedLayouts();
        std::lock_guard lock(all.mutex);
        if (auto it = all.layouts.find(ids); it != all.layouts.end()) {
            mine.Note(it->second.get());
            ref.m_p = reinterpret_cast<uintptr_t>(it->second.get());
            return ref;
        }
        if (all.layouts.size() < kMostShared) {
            std::unique_ptr<const CCellLayout> layout(new CCellLayout(keys));
            const CCellLayout* kept = layout.get();
            all.layouts.emplace(ids, std::move(layout));
            mine.Note(kept);
            ref.m_p = reinterpret_cast<uintptr_t>(kept);
            return ref;
        }
    }
    ref.m_p = reinterpret_cast<uintptr_t>(new CCellLayout(keys)) | CCellLayoutRef::kOwned;
    return ref;
}

CCellLayoutRef::CCellLayoutRef(const CCellLayoutRef& other) : m_p(0)
{
    *this = other;
}

CCellLayoutRef& CCellLayoutRef::operator=(const CCellLayoutRef& other)
{
    if (this == &other)
        return *this;
    uintptr_t p = other.m_p;
    if (p & kOwned)
        p = reinterpret_cast<uintptr_t>(new CCellLayout(*other.Get())) | kOwned;
    Drop();
    m_p = p;
    return *this;
}

CCellLayoutRef& CCellLayoutRef::operator=(CCellLayoutRef&& other) noexcept
{
    if (this != &other) {
        Drop();
        m_p = other.m_p;
        other.m_p = 0;
    }
    return *this;
}

void CCellLayoutRef::Drop() noexcept
{
    if (m_p & kOwned)
        delete Get();
    m_p = 0;
}

}  // namespace ostrel
