#include "CellLayout.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ostrel {

namespace {

struct SIdsHash {
    size_t operator()(const std::vector<int>& ids) const noexcept
    {
        uint64_t h = 0xCBF29CE484222325ull ^ ids.size();
        for (int id : ids)
            h = (h ^ uint32_t(id)) * 0x100000001B3ull;
        return size_t(h);
    }
};

struct SSharedLayouts {
    std::mutex mutex;
    // Layouts never move or go: lines point at them.
    std::unordered_map<std::vector<int>, std::unique_ptr<const CCellLayout>, SIdsHash> layouts;
};

// Never destroyed: lines may still be released by other libraries' destructors at exit.
SSharedLayouts& SharedLayouts()
{
    static auto* layouts = new SSharedLayouts;
    return *layouts;
}

// A table is kept while it stays this small beside the number of cells.
bool TableFits(int64_t span, size_t count) noexcept
{
    return span <= std::max<int64_t>(1024, 4 * int64_t(count));
}

}  // namespace

CCellLayout::CCellLayout(const std::vector<int>& ids, int low, int high) : m_first(low)
{
    if (ids.empty())
        return;
    m_positions.assign(size_t(int64_t(high) - m_first + 1), -1);
    for (size_t i = 0; i < ids.size(); ++i) {
        int& at = m_positions[size_t(int64_t(ids[i]) - m_first)];
        if (at < 0)
            at = int(i);
    }
}

std::vector<int>& CCellLayout::Scratch() noexcept
{
    thread_local std::vector<int> ids;
    return ids;
}

const CCellLayout* CCellLayout::Shared(const std::vector<int>& ids)
{
    if (ids.size() > size_t(INT32_MAX))
        return nullptr;
    int low = 0, high = 0;
    if (!ids.empty()) {
        const auto [lowest, highest] = std::minmax_element(ids.begin(), ids.end());
        low = *lowest;
        high = *highest;
        if (!TableFits(int64_t(high) - low + 1, ids.size()))
            return nullptr;
    }
    SSharedLayouts& shared = SharedLayouts();
    std::lock_guard lock(shared.mutex);
    if (auto it = shared.layouts.find(ids); it != shared.layouts.end())
        return it->second.get();
    if (shared.layouts.size() >= kMostShared)
        return nullptr;
    std::unique_ptr<const CCellLayout> layout(new CCellLayout(ids, low, high));
    const CCellLayout* kept = layout.get();
    shared.layouts.emplace(ids, std::move(layout));
    return kept;
}

}  // namespace ostrel
