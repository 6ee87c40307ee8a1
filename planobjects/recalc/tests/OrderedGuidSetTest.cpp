// The ordered GUID sets, which number their GUIDs through one table per
// thread: each set still answers as a list of its own GUIDs in the order of
// their first insertion, whatever the others do, through clears, takes and
// copies, and when the numbering is emptied or replaced between them.
#include "recalc/JobLines.h"

#include "common/testing/NumberedGuid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace osgard::test {
namespace {

using common::testing::NumberedGuid;

// Sets driven by random steps beside plain lists kept the obvious way.
TEST(OrderedGuidSet, EachSetKeepsItsOwnOrderedListThroughSharedNumbers)
{
    std::mt19937 random(7);
    constexpr size_t kSets = 4;
    std::vector<COrderedGuidSet> sets(kSets);
    std::vector<std::vector<GUID>> lists(kSets);
    for (int step = 0; step < 20000; ++step) {
        size_t s = random() % kSets;
        unsigned what = random() % 100;
        if (what < 90) {
            GUID id = NumberedGuid(random() % 300);
            bool fresh = std::find(lists[s].begin(), lists[s].end(), id) == lists[s].end();
            if (fresh)
                lists[s].push_back(id);
            ASSERT_EQ(sets[s].Add(id), fresh);
        } else if (what < 94) {
            EXPECT_EQ(sets[s].Take(), lists[s]);
            lists[s].clear();
        } else if (what < 96) {
            sets[s].clear();
            lists[s].clear();
        } else if (what < 98) {
            // Every set empty: the numbering is emptied before its next use.
            for (size_t i = 0; i < kSets; ++i) {
                sets[i].clear();
                lists[i].clear();
            }
        } else {
            size_t from = random() % kSets;
            sets[s] = COrderedGuidSet(sets[from]);
            lists[s] = lists[from];
        }
        for (size_t i = 0; i < kSets; ++i)
            ASSERT_TRUE(sets[i] == lists[i]) << "set " << i << " at step " << step;
        GUID probe = NumberedGuid(random() % 300);
        ASSERT_EQ(sets[s].Contains(probe),
                  std::find(lists[s].begin(), lists[s].end(), probe) != lists[s].end());
    }
}

}  // namespace
}  // namespace osgard::test
