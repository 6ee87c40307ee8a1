// The cell layout: one per process for the lines whose cells have the same
// keys, and a line's own once no more are shared.
#include "CellLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace ostrel::test {
namespace {

std::u16string NameOf(int n)
{
    const std::string name = "Cell" + std::to_string(n);
    return std::u16string(name.begin(), name.end());
}

// Two cells: one every layout has, and one of ID 1000 + n named after n.
std::vector<CCellKey> KeysOf(int n)
{
    std::vector<CCellKey> keys(2);
    keys[0].Assign(7, u"Common", 0);
    keys[1].Assign(1000 + n, NameOf(n), 1);
    return keys;
}

bool FindsItsCells(const CCellLayoutRef& layout, int n)
{
    return layout.Count() == 2 && layout->Find(7) == 0 && layout->Find(1000 + n) == 1 && layout->Find(8) == -1 &&
           layout->Key(1).Id() == 1000 + n && layout->Key(1).Flags() == 1 && layout->Key(1).Name() == NameOf(n);
}

TEST(CellLayout, SharedByTheSameKeysAndOwnPastTheSharedOnes)
{
    // In a child process: the layouts made to pass the limit stay for the life of the process.
    EXPECT_EXIT(
        {
            bool ok = true;
            const CCellLayoutRef first = CCellLayout::Of(KeysOf(0));
            ok = ok && FindsItsCells(first, 0) && CCellLayout::Of(KeysOf(0)).Get() == first.Get();
            for (int n = 1; n < int(CCellLayout::kMostShared); ++n)
                ok = ok && CCellLayout::Of(KeysOf(n));
            const int past = int(CCellLayout::kMostShared) + 1;
            const CCellLayoutRef own = CCellLayout::Of(KeysOf(past));
            const CCellLayoutRef copy = own;
            ok = ok && FindsItsCells(own, past) && FindsItsCells(copy, past) && copy.Get() != own.Get() &&
                 CCellLayout::Of(KeysOf(past)).Get() != own.Get();
            // The layouts shared before stay shared.
            ok = ok && CCellLayout::Of(KeysOf(0)).Get() == first.Get() && CCellLayout::Of({}).Count() == 0;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ostrel::test
