// Copies of line arrays hold their own references and arrays.
#include "CaunkCursor.h"

#include "FakePlan.h"

#include <gtest/gtest.h>

#include <vector>

namespace reports::test {

namespace {

// AddRef and Release cancel out, and Release returns the count that remains, so the result is the
// number of references held elsewhere, the test's own ComPtr included.
ULONG References(IUnknown* p)
{
    p->AddRef();
    return p->Release();
}

}  // namespace

TEST(CaunkCursor, CopiesHoldTheirOwnReferences)
{
    kv::ComPtr<filtertest::CFakeLine> a = filtertest::CFakeLine::Make(GUID{});
    kv::ComPtr<filtertest::CFakeLine> b = filtertest::CFakeLine::Make(GUID{});
    IUnknown* elements[] = {a.Get(), nullptr, b.Get()};
    const tagCAUNK source{3, elements};
    const ULONG before = References(a.Get());
    {
        CaunkCursor cursor(source, 2);
        EXPECT_EQ(References(a.Get()), before + 1);
        EXPECT_EQ(cursor.Current(), b.Get());
        std::vector<CaunkCursor> list(3, cursor);  // copies in a growing list
        list.push_back(cursor);
        // Five holders above the baseline: the cursor, the three copies the vector was built with
        // and the one pushed. A reference lost or leaked while the vector grows would shift this
        // count.
        EXPECT_EQ(References(a.Get()), before + 5);
        // The old array gives up its reference to a and the new one-element array takes one, so
        // the total stays at five.
        list[0] = CaunkCursor(tagCAUNK{1, elements}, 0);
        EXPECT_EQ(References(a.Get()), before + 5);
        EXPECT_EQ(list[0].Lines().cElems, 1u);
        EXPECT_NE(list[1].Lines().pElems, cursor.Lines().pElems);
        list[1] = list[1];
        // Position 3 equals the element count, one past the last, and reads as null.
        cursor.SetPosition(3);
        EXPECT_EQ(cursor.Current(), nullptr);
    }
    EXPECT_EQ(References(a.Get()), before);
    tagCAUNK empty = CopyCaunk(tagCAUNK{0, nullptr});
    EXPECT_EQ(empty.pElems, nullptr);
    FreeCaunk(empty);
}

}  // namespace reports::test
