// The top line's index of lines by GUID: what is entered is found until it
// is erased, through growth and through the moves an erase makes.
#include "LineGuidIndex.h"

#include "common/testing/NumberedGuid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace ostrel::test {
namespace {

using common::testing::NumberedGuid;

// Stand-ins for the lines: only their addresses are kept.
ILine* LineOf(std::vector<char>& lines, uint32_t n) { return reinterpret_cast<ILine*>(&lines[n]); }

TEST(LineGuidIndex, FindsWhatIsEnteredUntilItIsErased)
{
    // An eraseEvery of 0 means that nothing is erased; the erase loop tests for it first, since a
    // step of 0 would never end.
    const struct {
        const char* name;
        uint32_t count;
        size_t reserved;
        uint32_t eraseEvery;
    } cases[] = {
        {"a few, no erase", 5, 0, 0},
        {"grown from nothing, every second erased", 1000, 0, 2},
        {"reserved, every third erased", 3000, 3000, 3},
        {"all erased", 200, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One byte more than there are entries gives an address that no entry uses, which the
        // repeated insertion below offers as its line.
        std::vector<char> lines(c.count + 1);
        CLineGuidIndex index;
        index.Reserve(c.reserved);
        for (uint32_t n = 0; n < c.count; ++n) {
            auto [slot, fresh] = index.TryEmplace(NumberedGuid(n), LineOf(lines, n));
            ASSERT_TRUE(fresh);
            ASSERT_EQ(*slot, LineOf(lines, n));
        }
        // The second insertion of the same GUID must hand back the slot with the first line in it,
        // not replace it with the new address.
        auto [again, fresh] = index.TryEmplace(NumberedGuid(0), LineOf(lines, c.count));
        EXPECT_FALSE(fresh) << "an ID entered twice keeps its slot";
        EXPECT_EQ(*again, LineOf(lines, 0));
        size_t kept = c.count;
        // Erasing starts at 0: with 3000 entries and a step of 3 it takes 0, 3, up to 2997, which
        // is 1000 entries, and 2000 stay.
        for (uint32_t n = 0; c.eraseEvery && n < c.count; n += c.eraseEvery) {
            ASSERT_TRUE(index.Erase(NumberedGuid(n)));
            EXPECT_FALSE(index.Erase(NumberedGuid(n)));
            --kept;
        }
        EXPECT_EQ(index.Size(), kept);
        for (uint32_t n = 0; n < c.count; ++n) {
            // The same rule as in the erase loop, so the survivors are looked up among the gaps. A
            // lookup that stopped too early at a gap would miss one of them.
            const bool erased = c.eraseEvery && n % c.eraseEvery == 0;
            ILine** found = index.Find(NumberedGuid(n));
            ILine* expected = erased ? nullptr : LineOf(lines, n);
            EXPECT_EQ(found ? *found : nullptr, expected) << n;
        }
        // This GUID was never entered, so it must be missing even where nothing was erased.
        EXPECT_EQ(index.Find(NumberedGuid(c.count + 7)), nullptr);
    }
}

}  // namespace
}  // namespace ostrel::test
