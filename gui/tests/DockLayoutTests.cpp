// The dock layout without windows: rows and columns when the docking area
// changes, drop targets and frames, drops, sizing bars, and the invariants
// that hold after any sequence of them.
#include "bands/DockLayout.h"

#include "idl/QMGUILibrary.h"

#include <gtest/gtest.h>

#include <random>

namespace gui::test {
namespace {

using dwnd::CDockLayout;
using dwnd::DockBand;

// One bit for each side; the lowest is the left side, which a test below clears with ~1u.
constexpr unsigned kAllSides = 0xF;

// Bands with fixed natural sizes: thickness across the row, length along it.
class Layout : public ::testing::Test {
protected:
    struct Natural {
        int thickness, length;
    };
    // The callback looks up the band's natural size by index whenever the layout asks, and swaps
    // it by side: {22, 50} is 22 wide and 50 high in a column, 50 wide and 22 high in a row.
    Layout()
        : layout([this](size_t band, int side) {
              Natural n = naturals[band];
              return side == GDS_LEFT || side == GDS_RIGHT ? SIZE{n.thickness, n.length} : SIZE{n.length, n.thickness};
          })
    {
    }
    // Adds to both lists together, because the callback uses the band's index for naturals as
    // well. The index returned stays valid until the lists are cleared.
    size_t Add(int side, RECT docked, Natural natural = {22, 50}, unsigned sides = kAllSides)
    {
        DockBand band;
        band.side = side;
        band.docked = docked;
        band.sides = sides;
        layout.bands.push_back(band);
        naturals.push_back(natural);
        return layout.bands.size() - 1;
    }
    // To be called after the last Add: the rows and columns are worked out from the docked
    // rectangles first, and only then fitted to the area.
    void Start(RECT area)
    {
        layout.RebuildStructure();
        layout.ChangeDockingArea(area);
    }
    // The docked frame with the cursor at point, dropped there.
    bool DropAt(size_t band, POINT point)
    {
        // No frame means that the band may not dock at this point; the layout is then left as it
        // was.
        auto frame = layout.DockedFrame(band, point, false);
        if (!frame)
            return false;
        layout.Drop(band, *frame);
        return true;
    }
    static POINT Centre(const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; }

    std::vector<Natural> naturals;
    CDockLayout layout;
};

// The width doubles from 300 to 600, so 100 and 200 become 200 and 400. The row's thickness of 24
// does not grow with the area.
TEST_F(Layout, ATopRowGrowsInProportionAndStillEndsAtTheRightEdge)
{
    size_t a = Add(GDS_TOP, {0, 0, 100, 24});
    size_t b = Add(GDS_TOP, {100, 0, 300, 24});
    Start({0, 0, 300, 200});
    layout.ChangeDockingArea({0, 0, 600, 200});
    const auto& bands = layout.bands;
    EXPECT_EQ(bands[a].docked.left, 0);
    EXPECT_EQ(bands[a].docked.right, 200);
    EXPECT_EQ(bands[b].docked.left, 200);
    EXPECT_EQ(bands[b].docked.right, 600);
    EXPECT_EQ(layout.workspace.top, 24);
}

// Shrinking from 400 to 80 would leave the first band 100 * 80 / 400 = 20 pixels, so the minimum
// of 40 takes over and the second band starts right below it.
TEST_F(Layout, ALeftColumnKeepsFortyPixelsPerBand)
{
    size_t a = Add(GDS_LEFT, {0, 0, 24, 100}, {22, 10});
    size_t b = Add(GDS_LEFT, {0, 100, 24, 400}, {22, 10});
    Start({0, 0, 300, 400});
    layout.ChangeDockingArea({0, 0, 300, 80});
    EXPECT_EQ(layout.bands[a].docked.bottom - layout.bands[a].docked.top, 40);
    EXPECT_GE(layout.bands[b].docked.bottom - layout.bands[b].docked.top, 40);
    EXPECT_EQ(layout.bands[b].docked.top, layout.bands[a].docked.bottom);
}

TEST_F(Layout, DropsOnStripsMakeNewRows)
{
    size_t top = Add(GDS_TOP, {0, 0, 400, 24});
    size_t left = Add(GDS_LEFT, {0, 24, 24, 300});
    // Floating bands have an empty docked rectangle; their place comes from the drop.
    size_t dragged = Add(GDS_FLOATING, {}, {20, 60});
    size_t second = Add(GDS_FLOATING, {}, {20, 60});
    Start({0, 0, 400, 300});

    // The top strip of the top band: a new row above it, which moves down.
    ASSERT_TRUE(DropAt(dragged, {200, 4}));
    EXPECT_EQ(layout.bands[dragged].side, GDS_TOP);
    EXPECT_EQ(layout.bands[dragged].docked.top, 0);
    // A natural thickness of 20 takes 22 pixels, 2 of them for the sizing strip. The old row of 24
    // moves below it and ends at 22 + 24 = 46, where the column begins.
    EXPECT_EQ(layout.bands[dragged].docked.bottom, 22);
    EXPECT_EQ(layout.bands[top].docked.top, 22);
    EXPECT_EQ(layout.bands[left].docked.top, 46) << "the column starts below the rows";

    // The workspace's left strip: a new innermost column.
    RECT w = layout.workspace;
    // Uses a copy of the workspace, taken after the first drop. The new column starts at 24, where
    // the first one ends, and takes 20 + 2 pixels, so the workspace begins at 46.
    ASSERT_TRUE(DropAt(second, {w.left + 3, (w.top + w.bottom) / 2}));
    EXPECT_EQ(layout.bands[second].side, GDS_LEFT);
    EXPECT_EQ(layout.bands[second].docked.left, 24);
    EXPECT_EQ(layout.bands[second].docked.right, 46);
    EXPECT_EQ(layout.workspace.left, 46);
}

TEST_F(Layout, ForbiddenSidesAndSingleBandsGetNoDockedFrame)
{
    size_t menu = Add(GDS_TOP, {0, 0, 400, 24});
    layout.bands[menu].single = true;
    size_t left = Add(GDS_LEFT, {0, 24, 24, 300});
    // Every side but the left is allowed, so a refusal below comes from the side or from the
    // single band, not from a band that can dock nowhere.
    size_t noLeft = Add(GDS_FLOATING, {}, {20, 60}, kAllSides & ~1u);
    Start({0, 0, 400, 300});
    // Tries the outer strip of the left column, its middle and the left strip of the workspace,
    // the three ways to reach the left side.
    for (POINT p : {POINT{4, 150}, POINT{12, 150}, POINT{layout.workspace.left + 2, 150}})
        EXPECT_FALSE(layout.DockedFrame(noLeft, p, false)) << p.x;
    // The same band and x, 16 pixels apart in y: inside the row the single band keeps others out,
    // on its top strip a separate row is offered.
    EXPECT_FALSE(layout.DockedFrame(noLeft, {200, 20}, false)) << "into the menu band's row";
    EXPECT_TRUE(layout.DockedFrame(noLeft, {200, 4}, false)) << "a row of its own above it";
    EXPECT_FALSE(layout.DockedFrame(noLeft, {200, 4}, true)) << "Ctrl keeps it floating";
    (void)left;
}

TEST_F(Layout, SizingBarsKeepTheirMargins)
{
    size_t a = Add(GDS_TOP, {0, 0, 200, 30}, {22, 50});
    size_t b = Add(GDS_TOP, {200, 0, 400, 30}, {22, 60});
    Start({0, 0, 400, 300});
    // Between neighbours: the right one gives up to its natural length + 13.
    ASSERT_TRUE(layout.BeginSplit(a));
    // Kind 1 is a bar between two bands of a row, kind 2 the bar that changes the thickness of the
    // whole row.
    EXPECT_EQ(layout.SplitKind(), 1);
    // MoveSplit answers the distance really moved, not the one asked for. The right band may
    // shrink from 200 to 60 + 13 = 73, so the bar stops after 127 pixels, at 327.
    EXPECT_EQ(layout.MoveSplit(500), 200 - 73);
    EXPECT_EQ(layout.bands[b].docked.right - layout.bands[b].docked.left, 73);
    // Already at the limit, so even one more pixel moves nothing.
    EXPECT_EQ(layout.MoveSplit(1), 0);
    // Distances count from where the bar stands now, 327, and not from where the split began. It
    // stops at 50 + 2 + 13 = 65.
    EXPECT_EQ(layout.MoveSplit(-1000), -(327 - 65));
    EXPECT_EQ(layout.bands[a].docked.right, 65) << "50 + its strip + 13";
    layout.EndSplit();

    // The row's thickness: down to the natural thickness + 2, up to a workspace of 65.
    ASSERT_TRUE(layout.BeginSplit(b));
    EXPECT_EQ(layout.SplitKind(), 2);
    // The row is 30 thick and may go down to 22 + 2 = 24, hence 6 pixels.
    EXPECT_EQ(layout.MoveSplit(-100), -6);
    // The split was begun on the other band, yet this one follows, because all bands of a row
    // share its thickness.
    EXPECT_EQ(layout.bands[a].docked.bottom, 24);
    // From 24 the row can grow by 211 to 235, which leaves 300 - 235 = 65 for the workspace.
    EXPECT_EQ(layout.MoveSplit(1000), 300 - 24 - 65);
    EXPECT_EQ(layout.workspace.bottom - layout.workspace.top, 65);
}

// Every docked band at least its natural size, no overlaps at a side, rows
// contiguous from the window edge, a workspace of more than 64 pixels that
// is exactly what the rows leave.
void ExpectInvariants(const CDockLayout& layout, const std::vector<SIZE>& naturalTop,
                      const std::vector<SIZE>& naturalLeft, const std::string& step)
{
    const RECT area = layout.dockingArea;
    // Starts as the whole docking area and is cut down by each docked band in the loop; what
    // remains must equal the layout's own workspace.
    RECT expected = area;
    for (size_t i = 0; i < layout.bands.size(); ++i) {
        const DockBand& b = layout.bands[i];
        if (b.side == GDS_FLOATING)
            continue;
        bool vertical = b.side == GDS_LEFT || b.side == GDS_RIGHT;
        SIZE natural = vertical ? naturalLeft[i] : naturalTop[i];
        // Compares the window's rectangle and not the docked one, which also includes the sizing
        // strip and would hide a window that is up to 2 pixels too small.
        RECT w = layout.WindowRect(i);
        EXPECT_GE(w.right - w.left, natural.cx) << step << " band " << i;
        EXPECT_GE(w.bottom - w.top, natural.cy) << step << " band " << i;
        // Starts after i, so each pair is tested once. Rectangles that only share an edge do not
        // intersect, so neighbours pass.
        for (size_t j = i + 1; j < layout.bands.size(); ++j) {
            RECT overlap{};
            if (layout.bands[j].side == b.side)
                EXPECT_FALSE(IntersectRect(&overlap, &b.docked, &layout.bands[j].docked)) << step << " " << i << "/" << j;
        }
        // Each band touches the window edge or a band of the same side.
        bool attached = (b.side == GDS_LEFT && b.docked.left == area.left) ||
                        (b.side == GDS_RIGHT && b.docked.right == area.right) ||
                        (b.side == GDS_TOP && b.docked.top == area.top) ||
                        (b.side == GDS_BOTTOM && b.docked.bottom == area.bottom);
        // The loop also meets the band itself, which does no harm: its own opposite edges coincide
        // only if it has no thickness, and the size checks above rule that out.
        for (auto& o : layout.bands)
            if (o.side == b.side)
                attached = attached || (b.side == GDS_LEFT && o.docked.right == b.docked.left) ||
                           (b.side == GDS_RIGHT && o.docked.left == b.docked.right) ||
                           (b.side == GDS_TOP && o.docked.bottom == b.docked.top) ||
                           (b.side == GDS_BOTTOM && o.docked.top == b.docked.bottom);
        EXPECT_TRUE(attached) << step << " band " << i;
        // The innermost column decides, so the largest right edge counts, whatever the order of
        // the bands in the list.
        if (b.side == GDS_LEFT)
            expected.left = std::max(expected.left, b.docked.right);
        if (b.side == GDS_RIGHT)
            expected.right = std::min(expected.right, b.docked.left);
        if (b.side == GDS_TOP)
            expected.top = std::max(expected.top, b.docked.bottom);
        if (b.side == GDS_BOTTOM)
            expected.bottom = std::min(expected.bottom, b.docked.top);
    }
    EXPECT_TRUE(EqualRect(&expected, &layout.workspace)) << step;
    EXPECT_GT(layout.workspace.right - layout.workspace.left, 64) << step;
    EXPECT_GT(layout.workspace.bottom - layout.workspace.top, 64) << step;
}

// Runs 40 seeds of 60 random steps on four bands and checks the invariants after every step, so a
// failure points to the operation that broke them.
TEST_F(Layout, InvariantsHoldOverRandomDragsDropsBarsAndResizes)
{
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // Seeded with the loop's number, so the seed named in a message gives the same sequence
        // again with the same standard library.
        std::mt19937 random(seed);
        auto pick = [&](int from, int to) { return std::uniform_int_distribution<int>(from, to)(random); };
        // All seeds share one fixture object, so bands, natural sizes and area are reset. Bands
        // and naturals must be cleared together to keep their indexes matched.
        layout.bands.clear();
        naturals.clear();
        layout.dockingArea = RECT{};
        // The mask runs from 1 to 15, so each band may dock on at least one side.
        for (int i = 0; i < 4; ++i)
            Add(GDS_FLOATING, {}, {pick(18, 26), pick(30, 60)}, unsigned(pick(1, 15)));
        layout.bands[0].single = pick(0, 1) == 1;
        Start({0, 0, 500, 400});
        std::vector<SIZE> top, left;
        for (auto& n : naturals) {
            // The same numbers as the callback gives, prepared for both directions: length by
            // thickness in a row, thickness by length in a column.
            top.push_back(SIZE{n.length, n.thickness});
            left.push_back(SIZE{n.thickness, n.length});
        }
        for (int step = 0; step < 60; ++step) {
            std::string where = "seed " + std::to_string(seed) + " step " + std::to_string(step);
            size_t band = size_t(pick(0, 3));
            int operation = pick(0, 5);
            where += " operation " + std::to_string(operation) + " band " + std::to_string(band);
            // Three of the six operations are drops, so about half the steps try to dock a band
            // and the layout fills up enough for the others to matter.
            switch (operation) {
            case 0:
            case 1:
            case 2: {
                const RECT& a = layout.dockingArea;
                // The right and bottom edges are exclusive, hence the - 1. Drops at places where
                // the band may not dock are expected, so the result is ignored.
                DropAt(band, {pick(a.left, a.right - 1), pick(a.top, a.bottom - 1)});
                break;
            }
            case 3:
                if (layout.bands[band].side != GDS_FLOATING)
                    layout.Float(band, RECT{10, 10, 80, 40});
                break;
            case 4:
                // A band without a bar to drag, such as a floating one, makes this step do
                // nothing.
                if (layout.BeginSplit(band)) {
                    layout.MoveSplit(pick(-120, 120));
                    // A second move within the same split starts from wherever the limits stopped
                    // the first one.
                    layout.MoveSplit(pick(-40, 40));
                    layout.EndSplit();
                }
                break;
            default: layout.ChangeDockingArea({0, 0, pick(400, 640), pick(360, 480)}); break;
            }
            ExpectInvariants(layout, top, left, where);
            // The checks are not fatal, so the test stops here itself; later steps would only
            // repeat the first failure.
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace gui::test
