// The grid's plain parts: column widths, the row-number column, the hit test
// and cell rectangles, the word wrap of cells and the row cache.
#include <gtest/gtest.h>

#include "GridLayout.h"
#include "GridRowCache.h"
#include "GridTextWrap.h"

#include <functional>
#include <string>

namespace hestrum::test {
namespace {

// Checks the grid's arithmetic and its row cache without creating a window. Row heights, text
// widths and row data come in through small callables, so the expected numbers can be worked out
// by hand. The geometry tests start from SmallGrid() and alter single fields of it. The cache
// keeps its rows between calls, so in those tests each expected count depends on the calls made
// before it.
TEST(GridLayout, ColumnWidthsFollowTheirUnitAndNeverGoBelowTwenty)
{
    struct Case {
        const char* name;
        int size, unit, available, expected;
    };
    // The available room is already without the number column: 25 per cent of 400 is 100. With 96
    // pixels to the inch, 2540 hundredths of a millimetre give 96. The lower limit applies last,
    // so -50 pixels and half of -30 both end as 20.
    const Case cases[] = {
        {"pixels as they are", 150, 2, 400, 150},
        {"ten pixels are widened", 10, 2, 400, 20},
        {"25 per cent of 420 less a 20-pixel number column", 25, 1, 400, 100},
        {"per cent of no room", 50, 1, -30, 20},
        {"a unit of 7 counts as 100 pixels", 33, 7, 400, 100},
        {"an inch in hundredths of a millimetre", 2540, 3, 400, 96},
        {"a negative pixel size", -50, 2, 400, 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnPixelWidth(c.size, c.unit, c.available, 96), c.expected) << c.name;
}

TEST(GridLayout, ADraggedWidthIsStoredInTheColumnsUnit)
{
    struct Case {
        const char* name;
        int width, unit, available;
        bool stored;
        int expected;
    };
    // The reverse of ColumnPixelWidth: 100 of 400 pixels is stored as 25 per cent, and 96 pixels
    // as 2540. A room of 0 cannot be divided by, so nothing is stored for it.
    const Case cases[] = {
        {"pixels", 57, 2, 400, true, 57},
        {"per cent of the room", 100, 1, 400, true, 25},
        {"hundredths of a millimetre", 96, 3, 400, true, 2540},
        {"another unit keeps nothing", 80, 7, 400, false, 0},
        {"per cent without room keeps nothing", 80, 1, 0, false, 0},
    };
    for (const Case& c : cases) {
        int size = 0;
        EXPECT_EQ(ColumnSizeForWidth(c.width, c.unit, c.available, 96, size), c.stored) << c.name;
        // The size is compared only when the function says it stored one; for the refusals the
        // expected 0 is just a filler.
        if (c.stored) {
            EXPECT_EQ(size, c.expected) << c.name;
        }
    }
}

TEST(GridLayout, RowNumberColumnFitsTheDigitsOfTheRowCountOrTheNumeroSign)
{
    // The width is the larger of digits times the third argument and the second argument, plus 4.
    // Five digits of 7 give 35 + 4, a sign 40 wide gives 44, and a count of 0 still takes one
    // digit: 7 + 4 = 11.
    EXPECT_EQ(RowNumberColumnWidth(12345, 12, 7), 5 * 7 + 4);
    EXPECT_EQ(RowNumberColumnWidth(12345, 40, 7), 44);
    EXPECT_EQ(RowNumberColumnWidth(0, 5, 7), 11);
    EXPECT_EQ(RowNumberColumnWidth(10, 5, 7), 18);
}

// Header 20 high, number column 30 wide, columns of 50 and 60, rows 18 high.
CGridGeometry SmallGrid()
{
    // Unscrolled, the columns cover x 30 to 80 and 80 to 140, and the rows y 20 to 38, 38 to 56
    // and 56 to 74. The expected values of the tests below follow from these edges, so a change
    // here shifts them all.
    CGridGeometry g;
    g.headerHeight = 20;
    g.rowNumberWidth = 30;
    g.columnWidths = {50, 60};
    g.rowCount = 3;
    g.lastWholeRow = 2;
    return g;
}

int Rows18(int) { return 18; }

TEST(GridLayout, HitTestFindsBordersHeadersRowNumbersAndCells)
{
    struct Case {
        const char* name;
        int headerHeight, topRow, offset, x, y;
        GridHit kind;
        int row, column;
    };
    // The first border lies at x 80: 78 and 81 still hit it, 82 does not. The last row ends at 74,
    // and that edge no longer belongs to it. An offset of 25 moves the first column's left edge
    // from 30 to 5, so x 3 is in the number column and x 6 in a cell.
    const Case cases[] = {
        {"left of the columns in the header", 20, 0, 0, 10, 5, GridHit::Nothing, -1, -1},
        {"first title", 20, 0, 0, 40, 5, GridHit::Header, -1, 0},
        {"two left of the first border", 20, 0, 0, 78, 5, GridHit::Border, -1, 0},
        {"one right of the first border", 20, 0, 0, 81, 5, GridHit::Border, -1, 0},
        {"past the border slack", 20, 0, 0, 82, 5, GridHit::Header, -1, 1},
        {"past the last column", 20, 0, 0, 200, 5, GridHit::Nothing, -1, -1},
        {"a row number", 20, 0, 0, 10, 25, GridHit::RowNumber, 0, -1},
        {"a cell of the second row", 20, 0, 0, 40, 40, GridHit::Cell, 1, 0},
        {"below the last row", 20, 0, 0, 40, 74, GridHit::Nothing, -1, -1},
        {"without a header rows start at the top", 0, 0, 0, 40, 5, GridHit::Cell, 0, 0},
        {"from the top row down", 20, 1, 0, 100, 25, GridHit::Cell, 1, 1},
        {"scrolled: the number column moves too", 20, 0, 25, 3, 25, GridHit::RowNumber, 0, -1},
        {"scrolled: the first column begins at 5", 20, 0, 25, 6, 25, GridHit::Cell, 0, 0},
    };
    for (const Case& c : cases) {
        CGridGeometry g = SmallGrid();
        g.headerHeight = c.headerHeight;
        g.topRow = c.topRow;
        g.offset = c.offset;
        const GridHitResult hit = g.HitTest(c.x, c.y, Rows18);
        EXPECT_EQ(hit.kind, c.kind) << c.name;
        // For GridHit::Nothing only the kind is checked, so callers should not read a row or
        // column from such a result.
        if (hit.kind != GridHit::Nothing) {
            EXPECT_EQ(hit.row, c.row) << c.name;
            EXPECT_EQ(hit.column, c.column) << c.name;
        }
    }
}

TEST(GridLayout, RowsOutsideTheCountOrUncachedTakeNoPartInTheHitTest)
{
    CGridGeometry g = SmallGrid();
    // An uncached first row takes no room: the point lands on the second.
    const GridHitResult hit = g.HitTest(40, 25, [](int row) { return row == 0 ? -1 : 18; });
    EXPECT_EQ(hit.kind, GridHit::Cell);
    EXPECT_EQ(hit.row, 1);
    // No rows: nothing below the header, and a negative top row reads no row.
    g.rowCount = 0;
    g.topRow = -1;
    // Counts the height requests, because a result of Nothing alone would not show that row -1 was
    // never asked for.
    int asked = 0;
    EXPECT_EQ(g.HitTest(40, 25, [&](int) { return ++asked, 18; }).kind, GridHit::Nothing);
    EXPECT_EQ(asked, 0);
}

TEST(GridLayout, CellRectanglesOfShownRowsOnly)
{
    CGridGeometry g = SmallGrid();
    auto same = [](RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; };
    // Left is 30 + 50 = 80 and top is 20 + 18 = 38; right and bottom add the column's 60 and the
    // row's 18.
    EXPECT_TRUE(same(g.CellRect(1, 1, Rows18), RECT{80, 38, 140, 56}));
    g.offset = 10;
    EXPECT_TRUE(same(g.CellRect(0, 0, Rows18), RECT{20, 20, 70, 38}));
    g.topRow = 1;
    // A cell that is not shown gets a rectangle of one pixel at the origin instead of an empty
    // one.
    EXPECT_TRUE(same(g.CellRect(0, 0, Rows18), RECT{0, 0, 1, 1}));  // above the top row
    // Row 1 is now the top row, so it takes the place right under the header that row 0 had
    // before.
    EXPECT_TRUE(same(g.CellRect(1, 0, Rows18), RECT{20, 20, 70, 38}));
    g.lastWholeRow = 1;
    EXPECT_TRUE(same(g.CellRect(2, 0, Rows18), RECT{0, 0, 1, 1}));  // not shown whole
    EXPECT_TRUE(same(g.CellRect(1, 2, Rows18), RECT{0, 0, 1, 1}));  // no such column
}

// Every character 7 pixels wide.
int Mono(std::string_view text) { return int(text.size()) * 7; }

TEST(GridTextWrap, LinesBreakAfterWordsAndInsideWordsTooWide)
{
    struct Case {
        const char* name;
        const char* text;
        int width;
        std::vector<int> boundaries;
    };
    // Line i runs from boundaries[i] to boundaries[i + 1], so there is one entry more than there
    // are lines, and none for empty text. The space after a word stays on that word's line but
    // does not count against the width: "ab cd" is 35 wide and fits in 35, and the next line
    // starts at 6. A character wider than the line still gets a line of its own, so the wrap moves
    // forward.
    const Case cases[] = {
        {"empty text: no lines", "", 30, {}},
        {"only spaces: one line", "    ", 30, {0, 4}},
        {"a word too wide breaks at the last character that fits", "abcdefghij", 30, {0, 4, 8, 10}},
        {"not even one character fits", "abc", 5, {0, 1, 2, 3}},
        {"words joined while they fit; exactly the width ends the join", "ab cd ef", 35, {0, 6, 8}},
        {"a join that would be wider is not made", "ab cd ef", 34, {0, 3, 6, 8}},
        {"everything fits on one line", "ab cd ef", 100, {0, 8}},
        {"leading spaces stay with the first word", "  ab cd", 28, {0, 5, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapText(c.text, c.width, Mono).boundaries, c.boundaries) << c.name;
}

TEST(GridTextWrap, LineWidthsAreTenThousandthsOfTheWrapWidthWithoutTrailingSpaces)
{
    // The lines are "ab cd " and "ef   ". Without their trailing spaces they measure 35 and 14,
    // which makes 10000 and 4000. The one-character case below would come to 1000000 and is held
    // at 65535, the largest 16-bit value.
    const WrappedText wrapped = WrapText("ab cd ef   ", 35, Mono);
    ASSERT_EQ(wrapped.LineCount(), 2);
    EXPECT_EQ(wrapped.widths[0], 10000);
    EXPECT_EQ(wrapped.widths[1], 14 * 10000 / 35);
    // A line far wider than the width (one character) is capped.
    EXPECT_EQ(WrapText("W", 1, [](std::string_view) { return 100; }).widths[0], 65535);
}

// A source of `rows` rows whose row 13 cannot be read; it counts its reads.
struct CountingReader {
    // Raised before the check for row 13, so failed reads count too.
    int reads = 0;
    // Writes texts[0] without a check, so the caller has to size row.texts before the call. The
    // key is twice the index, which lets a test see which row was read.
    bool operator()(int index, GridRow& row)
    {
        ++reads;
        if (index == 13)
            return false;
        row.texts[0] = std::u16string(u"r") + char16_t(u'0' + index % 10);
        row.key = index * 2;
        return true;
    }
};

TEST(GridRowCache, RowsAreReadOnceAndOnlyInsideTheSource)
{
    CGridRowCache cache;
    cache.Reset(1000000);
    CountingReader source;
    // std::ref ties the reader to this object; a copied callable would count in the copy, and
    // source.reads would stay 0.
    CGridRowCache::Reader reader = std::ref(source);

    GridRow* row = cache.Get(500000, 2, reader);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->texts.size(), 2u);
    EXPECT_EQ(row->texts[0], u"r0");
    EXPECT_EQ(row->key, 1000000);
    // The reader does not set the height, so a row just read has -1, the same value the hit test
    // above treats as taking no room.
    EXPECT_EQ(row->height, -1);
    EXPECT_EQ(cache.Get(500000, 2, reader), row);
    EXPECT_EQ(cache.Get(-1, 2, reader), nullptr);
    EXPECT_EQ(cache.Get(1000000, 2, reader), nullptr);
    // The second Get was answered from the cache, and the two indices outside the source were
    // refused before the reader was called.
    EXPECT_EQ(source.reads, 1);

    // The batch before the first missing row, and the one after the last painted.
    EXPECT_EQ(cache.Fill(500000 - kRowsReadBefore, 500000, 2, 7, reader), kRowsReadBefore);
    // Both ends of a range are included. The call above covered kRowsReadBefore + 1 rows, but row
    // 500000 was cached already, so it was neither read nor counted again.
    EXPECT_EQ(cache.Fill(500001, 500000 + kRowsReadAfter, 2, 7, reader), kRowsReadAfter);
    EXPECT_EQ(source.reads, 1 + kRowsReadBefore + kRowsReadAfter);
    EXPECT_EQ(cache.CachedCount(), 1 + kRowsReadBefore + kRowsReadAfter);
    EXPECT_EQ(cache.Find(500000)->lastUse, 7u);  // the cached row got the stamp too

    // A batch at the edges reads only rows that exist.
    EXPECT_EQ(cache.Fill(999990, 999990 + kRowsReadAfter, 2, 7, reader), 10);

    // A row that cannot be read stays missing.
    EXPECT_EQ(cache.Get(13, 2, reader), nullptr);
    // Find takes no reader, so it can only answer from what is cached.
    EXPECT_EQ(cache.Find(13), nullptr);

    // A look-up for a key does not keep the row.
    GridRow peeked;
    // The row goes into the caller's own GridRow, so the result does not depend on the cache
    // holding it.
    EXPECT_TRUE(cache.Peek(20, 2, reader, peeked));
    EXPECT_EQ(peeked.key, 40);
    EXPECT_EQ(cache.Find(20), nullptr);
}

TEST(GridRowCache, IdleRowsAreDroppedExceptKeptStampedAndRecentOnes)
{
    CGridRowCache cache;
    cache.Reset(10);
    CountingReader source;
    CGridRowCache::Reader reader = std::ref(source);
    cache.Fill(0, 9, 1, 1000, reader);
    cache.Find(4)->lastUse = 500;  // stamped by the last painting, long ago
    // Rows still stamped 1000 are now one millisecond past the idle limit.
    const DWORD now = 1000 + kRowIdleMs + 1;
    cache.Find(5)->lastUse = now - (kRowIdleMs - 1);  // used just under a minute ago
    // The second argument is the stamp of the last painting. Row 4 carries exactly that stamp and
    // stays although it is older than the limit; rows 2 and 7 stay through the callable, and row 5
    // through its age.
    cache.DiscardIdle(now, 500, [](int row) { return row == 2 || row == 7; });
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(cache.Find(row) != nullptr, row == 2 || row == 4 || row == 5 || row == 7) << row;

    // Painting reads the dropped rows again.
    const int before = source.reads;
    // Rows 0, 1, 3, 6, 8 and 9 were dropped, so six are read and the four kept ones are not.
    EXPECT_EQ(cache.Fill(0, 9, 1, now, reader), 6);
    EXPECT_EQ(source.reads, before + 6);
}

}  // namespace
}  // namespace hestrum::test
