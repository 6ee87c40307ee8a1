// CCellLayout: where each cell ID stands among a line's cells. Every line of a
// type numbers its cells alike, so a layout is kept once per process for all
// lines whose cells carry the same IDs in the same order, and a lookup by ID
// reads one entry of a small shared table instead of the line's own cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

class CCellLayout {
public:
    // Past this many layouts (only strange files get there) lines go without one.
    static constexpr size_t kMostShared = 1 << 12;

    // The shared layout of the IDs `idOf(0) .. idOf(count - 1)`, in that order;
    // null when none is kept (IDs too far apart for a table, too many
    // layouts, no memory): the line then searches its cells.
    template <class IdOf>
    static const CCellLayout* Of(size_t count, IdOf&& idOf) noexcept
    {
        try {
            std::vector<int>& ids = Scratch();
            ids.resize(count);
            for (size_t i = 0; i < count; ++i)
                ids[i] = idOf(i);
            return Shared(ids);
        } catch (...) {
            return nullptr;
        }
    }

    // The position of the first cell with this ID, or -1.
    int Find(int id) const noexcept
    {
        const uint64_t at = uint64_t(int64_t(id) - m_first);
        return at < m_positions.size() ? m_positions[size_t(at)] : -1;
    }

private:
    CCellLayout(const std::vector<int>& ids, int low, int high);
    // The IDs of the layout asked for, gathered without an allocation per line.
    static std::vector<int>& Scratch() noexcept;
    // Throws std::bad_alloc.
    static const CCellLayout* Shared(const std::vector<int>& ids);

    int64_t m_first = 0;
    // By ID - m_first: the first position with that ID, or -1.
    std::vector<int> m_positions;
};

}  // namespace ostrel
