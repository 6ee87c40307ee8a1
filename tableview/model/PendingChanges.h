// SPendingChanges: the change items a table view has collected from the
// host's change batches and not applied yet. Each set keeps a key once; the
// order of a walk is not significant.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/types.h>

#include <array>
#include <cstring>
#include <set>
#include <utility>

namespace tavrin {

// Orders pairs of GUIDs by their bytes.
struct GuidPairLess {
    bool operator()(const std::pair<GUID, GUID>& a, const std::pair<GUID, GUID>& b) const noexcept
    {
        int c = std::memcmp(&a.first, &b.first, sizeof(GUID));
        if (c != 0)
            return c < 0;
        return std::memcmp(&a.second, &b.second, sizeof(GUID)) < 0;
    }
};

struct SPendingChanges {
    using GuidPairs = std::set<std::pair<GUID, GUID>, GuidPairLess>;
    // (master view ID, line view ID, cell view ID or -1)
    using IdTriples = std::set<std::array<int, 3>>;

    GuidPairs insertedMasters;  // (master, GUID_NULL)
    GuidPairs removedMasters;   // (master, GUID_NULL)
    GuidPairs insertedLines;    // (master, line)
    GuidPairs removedLines;
    GuidPairs changedLines;
    IdTriples changedCells;
    IdTriples linesToLayOut;  // cell view ID -1

    void Clear() noexcept
    {
        insertedMasters.clear();
        removedMasters.clear();
        insertedLines.clear();
        removedLines.clear();
        changedLines.clear();
        changedCells.clear();
        linesToLayOut.clear();
    }
    bool Empty() const noexcept
    {
        return insertedMasters.empty() && removedMasters.empty() && insertedLines.empty() &&
               removedLines.empty() && changedLines.empty() && changedCells.empty() && linesToLayOut.empty();
    }
};

}  // namespace tavrin
