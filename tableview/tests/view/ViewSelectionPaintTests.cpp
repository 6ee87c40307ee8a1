// The selection as it is painted: each kind in its colours over the fixture,
// the single cell with its focus frames, the empty master green or maroon.
#include "ViewInputFixture.h"

#include "gui/tests/support/PngCompare.h"

#include <kvgdi/gdi.h>

namespace tavrin::view::test {
namespace {

class ViewSelectionPaint : public ViewInput {
protected:
    // The view window as a PNG compared with its reference.
    long Differs(const std::string& name)
    {
        kv::win::PumpMessages();
        const std::string rendered = gui::test::OutputPath("tavrin_" + name + ".png");
        if (!KvRenderWindowToPng(view->Window(), rendered.c_str()))
            return -1;
        return gui::test::DifferingPixels(rendered, std::string(TAVRIN_VIEW_RENDER) + "/" + name + ".png");
    }
    COLORREF Pixel(int x, int y)
    {
        kv::win::PumpMessages();
        HBITMAP picture = KvRenderWindowToBitmap(view->Window());
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        const COLORREF colour = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
        return colour;
    }
};

TEST_F(ViewSelectionPaint, EachKindMatchesItsPicture)
{
    Shown(520, 300);
    const int m0 = MasterId(0), m1 = MasterId(1);
    const int row = Rows(m0)[1], next = Rows(m0)[2];
    const std::vector<int> cells = Cells(m0, row);
    ASSERT_GE(cells.size(), 2u);
    CTableSelection& selection = view->Source().Selection();
    struct Case {
        const char* name;
        std::vector<SSelItem> clicks;  // the first selected, the others toggled
    } cases[] = {
        {"selection_cell", {{m0, row, cells[1]}}},
        {"selection_cells", {{m0, row, cells[0]}, {m0, next, cells[1]}}},
        {"selection_lines", {{m0, row, -1}, {m0, next, -1}}},
        {"selection_master", {{m1, -1, -1}}},
        {"selection_all", {kAllSelItem}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection.Select(c.clicks.front());
        for (size_t i = 1; i < c.clicks.size(); ++i)
            selection.Toggle(c.clicks[i]);
        EXPECT_LE(Differs(c.name), 40);
    }
}

TEST_F(ViewSelectionPaint, SelectedCellsTakeTheKindsColours)
{
    Shown(520, 300);
    const int m = MasterId(0), row = Rows(m)[1];
    const int cell = Cells(m, row)[1];
    RECT r{};
    ASSERT_TRUE(view->Model().GetCellRect(m, row, cell, &r));
    // Inside the cell, away from its text and frames.
    const int x = r.right - 4, y = r.bottom - 3;
    CTableSelection& selection = view->Source().Selection();
    const COLORREF own = Pixel(x, y);
    struct Case {
        const char* name;
        SSelItem item;
        COLORREF fill;
    } cases[] = {
        {"a line", {m, row, -1}, 0x800000},
        {"its master", {m, -1, -1}, 0x008000},
        {"everything", kAllSelItem, 0x000080},
        {"the cell alone", {m, row, cell}, own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection.Select(c.item);
        EXPECT_TRUE(gui::test::ColourNear(Pixel(x, y), c.fill, 8)) << std::hex << Pixel(x, y);
    }
    // The single cell's frames: solid 2 pixels inside, dotted 1 pixel inside
    // (its first dot lies at the corner).
    EXPECT_TRUE(gui::test::ColourNear(Pixel((r.left + r.right) / 2, r.top + 2), 0x000000, 60));
    EXPECT_TRUE(gui::test::ColourNear(Pixel(r.left + 1, r.top + 1), 0x000000, 60));
}

TEST_F(ViewSelectionPaint, EmptyMasterTurnsGreenAsAMasterAndMaroonWithEverything)
{
    Shown(520, 300);
    const int m = MasterId(1);
    view->Model().MasterViews()[1]->lineViews.clear();
    view->UpdateExtents();
    RECT body{};
    ASSERT_TRUE(view->Model().GetMasterRect(m, &body));
    // Left of the centred text, inside the frame.
    const int x = body.left + 4, y = (body.top + body.bottom) / 2;
    CTableSelection& selection = view->Source().Selection();
    struct Case {
        const char* name;
        SSelItem item;
        COLORREF fill;
    } cases[] = {
        {"nothing", kNoSelItem, 0xFFFFFF},
        {"the master", {m, -1, -1}, 0x008000},
        {"everything", kAllSelItem, 0x000080},
        {"the other master", {MasterId(0), -1, -1}, 0xFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection.Select(c.item);
        view->InvalidateWindowRect(nullptr, false);
        EXPECT_TRUE(gui::test::ColourNear(Pixel(x, y), c.fill, 8)) << std::hex << Pixel(x, y);
    }
}

}  // namespace
}  // namespace tavrin::view::test
