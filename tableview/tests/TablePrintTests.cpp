// The table's page plan (page rows, page columns, what is printed and what
// is skipped), one page drawn in 0.01 mm with its guide marks, and the
// view's print call-backs as the host's print engine makes them.
#include <gtest/gtest.h>

#include "PrintEngine.h"
#include "PrintJob.h"
#include "source/TableFormView.h"
#include "TableViewObject.h"
#include "paint/CellFont.h"
#include "paint/TablePainter.h"

#include <kvcom/object.h>
#include <kvgdi/gdi.h>
#include <kvgdi/wingdi.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

namespace tavrin::test {
namespace {

using model::CLineView;
using model::CMasterView;

// A row needs both flags to be printed here; one that is only visible takes no space on the page.
constexpr int kPrintable = model::LVF_VISIBLE | model::LVF_PRINTABLE;

std::unique_ptr<CLineView> Row(int id, int height, int flags = kPrintable, COLORREF fill = 0xFFFFFF)
{
    auto row = std::make_unique<CLineView>();
    row->lineViewId = id;
    row->flags = flags;
    row->grid.AddColumnLine(0);
    row->grid.AddColumnLine(100);
    row->grid.ResetCellMap();
    row->grid.FillCellMap(0, 0, 0, 1, 1);
    row->grid.PlaceColumns(10000);
    row->grid.SetRows({0, height});
    model::SCellView cell;
    // The ID 0 and the rectangle (0, 0, 1, 1) repeat the numbers given to FillCellMap, so that the
    // cell and the map agree.
    cell.SetViewCellID(0);
    cell.SetGridRect(RECT{0, 0, 1, 1});
    cell.SetBackColor(fill);
    row->cellViews.push_back(cell);
    return row;
}

// A table without a window whose selection holds the rows it is told.
class PlanView : public CTableFormView {
public:
    PlanView(const kit::SPlanWay& plan, model::CTextMeasure& measure) : CTableFormView(plan, measure) {}
    bool PrintsSelectedLine(int master, int line) const noexcept override
    {
        // The pairs hold master and line IDs, so {1, 2} stands for the row with ID 2 in the master
        // with ID 1.
        return selected.count({master, line}) > 0;
    }
    // The list holds pointers, so the returned reference stays valid when more masters are added,
    // until the list is cleared.
    CMasterView& AddMaster(int id)
    {
        Model().MasterViews().push_back(std::make_unique<CMasterView>());
        Model().MasterViews().back()->masterViewId = id;
        return *Model().MasterViews().back();
    }
    std::set<std::pair<int, int>> selected;
};

std::string Pieces(const STablePrintPlan& plan)
{
    std::string out = std::to_string(plan.pagesAcross) + "x" + std::to_string(plan.pagesDown) + ":";
    for (const STablePrintPiece& p : plan.pieces)
        out += " p" + std::to_string(p.page) + "/" + std::to_string(p.master) + "." + std::to_string(p.line) + "@" +
               std::to_string(p.offset) + "+" + std::to_string(p.width);
    return out;
}

class TablePrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateObject(&engine), S_OK);
        view.SetPrintEngine(engine.Get());
    }
    void Margins(int left, int top, int right, int bottom)
    {
        const RECT m{left, top, right, bottom};
        ASSERT_EQ(engine->SetUserMargins(&m), S_OK);
    }
    kv::ComPtr<kvhost::CPrintEngine> engine;  // A4 portrait, margins of 20 mm
    kit::SPlanWay plan;  // no plan: the pages are built from the rows alone
    paint::CDcTextMeasure measure;
    // Declared last and so destroyed first, while the plan, the measure and the engine it was
    // given still exist.
    PlanView view{plan, measure};
};

TEST_F(TablePrint, PagePlans)
{
    // A4 is 21000 x 29700; with 20 mm margins 17000 x 25700 are printable.
    struct Case {
        const char* name;
        // When set, the printable width replaces the line width: 40000 becomes a single piece of
        // 17000.
        bool fit;
        int lineWidth;
        // Used on the left and the right: 1500 leaves 21000 - 3000 = 18000, so a width of 25000
        // splits into 18000 and 7000.
        int sideMargin;
        bool selectionOnly;
        // The heights are chosen around the 25700 that a page holds. 20000 + 6000 exceeds it. With
        // the gap of 500 after a master, 25000 + 500 + 300 = 25800 needs a second page row, while
        // 25000 + 500 + 200 = 25700 just fits, so the limit itself still counts as fitting.
        std::vector<std::vector<std::pair<int, int>>> masters;  // rows: {height, flags}
        const char* expected;
    } cases[] = {
        {"fit to paper: one column of the printable width", true, 40000, 2000, false,
         {{{1000, kPrintable}, {2000, kPrintable}}},
         "1x1: p0/1.1@0+17000 p0/1.2@0+17000"},
        {"wider than the paper: pieces of 18000 and 7000", false, 25000, 1500, false,
         {{{1000, kPrintable}}},
         "2x1: p0/1.1@0+18000 p1/1.1@18000+7000"},
        {"a row taller than the page stays on its empty page row", false, 10000, 2000, false,
         {{{30000, kPrintable}, {1000, kPrintable}}},
         "1x2: p0/1.1@0+10000 p1/1.2@0+10000"},
        {"a row that does not fit below others starts a page row", false, 10000, 2000, false,
         {{{20000, kPrintable}, {6000, kPrintable}}},
         "1x2: p0/1.1@0+10000 p1/1.2@0+10000"},
        {"rows not printable leave no space; each master adds 5 mm", true, 0, 2000, false,
         {{{25000, kPrintable}, {5000, model::LVF_VISIBLE}}, {{300, kPrintable}}},
         "1x2: p0/1.1@0+17000 p1/2.1@0+17000"},
        {"without the gap the next master would fit", true, 0, 2000, false,
         {{{25000, kPrintable}, {5000, model::LVF_VISIBLE}}, {{200, kPrintable}}},
         "1x1: p0/1.1@0+17000 p0/2.1@0+17000"},
        {"selection only: the selected rows", true, 0, 2000, true,
         {{{1000, kPrintable}, {1000, kPrintable}, {1000, kPrintable}}},
         "1x1: p0/1.2@0+17000"},
        {"no table width: one page column", false, 0, 2000, false, {{{1000, kPrintable}}}, "1x1: p0/1.1@0+0"},
    };
    for (const Case& c : cases) {
        // All cases share one view, so the masters of the case before have to go first.
        view.Model().MasterViews().clear();
        view.selected = {{1, 2}};
        view.Model().SetFitToPaper(c.fit);
        view.Model().SetLineWidth(c.lineWidth);
        Margins(c.sideMargin, 2000, c.sideMargin, 2000);
        // Master IDs count from 1 in each case and line IDs from 1 in each master, as the expected
        // texts and the selected pair {1, 2} assume.
        int masterId = 0;
        for (const auto& rows : c.masters) {
            CMasterView& master = view.AddMaster(++masterId);
            int lineId = 0;
            for (auto [height, flags] : rows)
                master.lineViews.push_back(Row(++lineId, height, flags));
        }
        STablePrintPlan plan;
        ASSERT_EQ(view.BuildPrintPlan(c.selectionOnly, plan), S_OK) << c.name;
        EXPECT_EQ(Pieces(plan), c.expected) << c.name;
    }
}

// An engine whose margins leave no room to print, as a damaged page set-up
// could give them.
class NoRoomEngine : public kvhost::CPrintEngine {
public:
    // The side margins add up to 11000 + 10000 = 21000, the whole width of the A4 paper, so the
    // printable width is 0.
    HRESULT GetUserMargins(RECT* margins) noexcept override
    {
        *margins = RECT{11000, 2000, 10000, 2000};
        return S_OK;
    }

protected:
    // Protected, so that the object can only live through its COM references and not on the stack.
    ~NoRoomEngine() override = default;
};

TEST_F(TablePrint, NoPrintableWidthGivesNoPlan)
{
    kv::ComPtr<NoRoomEngine> noRoom;
    ASSERT_EQ(kv::CreateObject(&noRoom), S_OK);
    view.SetPrintEngine(noRoom.Get());
    // Without fitting, the width of 25000 must be cut into pieces of the printable width, which is
    // impossible when that is 0; the plan has to fail instead.
    view.Model().SetFitToPaper(false);
    view.Model().SetLineWidth(25000);
    view.AddMaster(1).lineViews.push_back(Row(1, 1000));
    STablePrintPlan plan;
    EXPECT_EQ(view.BuildPrintPlan(false, plan), E_FAIL);
    // Also lets go of the local engine before the test ends. Without any engine there is no paper
    // size, so the plan fails too.
    view.SetPrintEngine(nullptr);
    EXPECT_EQ(view.BuildPrintPlan(false, plan), E_FAIL);
}

// A page drawn into a bitmap of the paper at the screen's resolution.
class PagePicture {
public:
    explicit PagePicture(int width = 21000, int height = 29700)
    {
        KvGdiInstall();
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        // An inch is 2540 hundredths of a millimetre. At 96 dots per inch, 21000 becomes 794
        // pixels and 29700 becomes 1123.
        const int cx = MulDiv(width, GetDeviceCaps(screen, LOGPIXELSX), 2540);
        const int cy = MulDiv(height, GetDeviceCaps(screen, LOGPIXELSY), 2540);
        bitmap = CreateCompatibleBitmap(screen, cx, cy);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, cx, cy};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Set only after the white fill, whose rectangle is in pixels. From here on y runs
        // negative down the page.
        kvhost::SetPaperMapping(dc);
    }
    ~PagePicture()
    {
        // The bitmap has to leave the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    // Whether any pixel of the logical segment from (x, y1) to (x, y2) is not white.
    bool MarkedDown(int x, int y1, int y2) const
    {
        // The ends are converted to pixels while the paper mapping still holds; MM_TEXT then lets
        // GetPixel take them as they are. The mapping is put back at the end, so the page can be
        // examined again.
        POINT p[2] = {{x, y1}, {x, y2}};
        LPtoDP(dc, p, 2);
        SetMapMode(dc, MM_TEXT);
        bool marked = false;
        // The order of the two ends does not matter. One pixel to either side is also examined,
        // because rounding may shift a thin line by that much.
        for (int y = std::min(p[0].y, p[1].y); y <= std::max(p[0].y, p[1].y); ++y)
            for (int dx = -1; dx <= 1; ++dx)
                marked = marked || (GetPixel(dc, p[0].x + dx, y) & 0xFFFFFF) != 0xFFFFFF;
        kvhost::SetPaperMapping(dc);
        return marked;
    }
    COLORREF At(int x, int y) const
    {
        POINT p{x, y};
        LPtoDP(dc, &p, 1);
        SetMapMode(dc, MM_TEXT);
        const COLORREF colour = GetPixel(dc, p.x, p.y) & 0xFFFFFF;
        kvhost::SetPaperMapping(dc);
        return colour;
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(TablePrint, PagesOfTwoColumnsMarkWhereTheyJoin)
{
    Margins(1500, 2000, 1500, 2000);
    view.Model().SetFitToPaper(false);
    view.Model().SetLineWidth(25000);
    CMasterView& master = view.AddMaster(1);
    for (int i = 1; i <= 3; ++i) {
        master.lineViews.push_back(Row(i, 1500, kPrintable, 0xC0FFC0));
        // Row() placed the columns for 10000; they are placed again so that each row covers the
        // full table width of 25000 and runs on to the second page.
        master.lineViews.back()->grid.PlaceColumns(25000);
    }
    STablePrintPlan plan;
    ASSERT_EQ(view.BuildPrintPlan(false, plan), S_OK);
    ASSERT_EQ(plan.pagesAcross, 2);
    const int W = 21000, H = 29700;
    struct Case {
        int across;
        bool leftMarks, rightMarks;
        const char* picture;
    } cases[] = {{0, false, true, "table_print_page1.png"}, {1, true, false, "table_print_page2.png"}};
    // The painter reads the rows from the view's model, while the division into pages comes from
    // the plan, so the model must not change between the two.
    const paint::CTablePainter painter(view.Model(), view.Selection());
    kit::SPrintPage paper;
    ASSERT_EQ(kit::ReadPrintPage(view.PrintEngine(), paper), S_OK);
    for (const Case& c : cases) {
        PagePicture page;
        ASSERT_EQ(painter.DrawPrintPage(page.dc, &paper, c.across, 0, plan), S_OK);
        // The marks are sought inside the top margin, which reaches down to -2000, and then in the
        // bottom margin, from -27600 to -29600. The left page must have them only on its right
        // side and the right page only on its left, where the two join.
        EXPECT_EQ(page.MarkedDown(1500, -100, -1900), c.leftMarks) << c.across;
        EXPECT_EQ(page.MarkedDown(1500, 2000 - H + 100, -H + 100), c.leftMarks) << c.across;
        EXPECT_EQ(page.MarkedDown(W - 1500, -100, -1900), c.rightMarks) << c.across;
        // The rows fill from the top margin down, in their colour.
        EXPECT_EQ(page.At(5000, -2000 - 700), 0xC0FFC0u) << c.across;
        // Three rows end at -6500, so -7200 must still be white.
        EXPECT_EQ(page.At(5000, -2000 - 3 * 1500 - 700), 0xFFFFFFu) << c.across;
        // The pictures are for looking at and are written only when the variable names a
        // directory; nothing compares them.
        if (const char* dir = std::getenv("TAVRIN_PRINT_PICTURES")) {
            SelectObject(page.dc, page.old);
            KvSaveBitmapPng(page.bitmap, (std::string(dir) + "/" + c.picture).c_str());
            // Selected again after saving, so that the destructor finds the bitmap in the device
            // context and old holds the one to put back.
            page.old = SelectObject(page.dc, page.bitmap);
        }
    }
    PagePicture empty;
    // Page row 5 lies beyond the plan and has nothing to draw, which counts as success. The last
    // check shows that this comes before the test for a null device context.
    EXPECT_EQ(painter.DrawPrintPage(empty.dc, &paper, 0, 5, plan), S_OK);
    EXPECT_EQ(painter.DrawPrintPage(nullptr, &paper, 0, 0, plan), E_FAIL);
    EXPECT_EQ(painter.DrawPrintPage(empty.dc, nullptr, 0, 0, plan), E_FAIL);
    EXPECT_EQ(painter.DrawPrintPage(nullptr, &paper, 0, 5, plan), S_OK);
}

TEST(TablePrintSite, CallBacksOfTheView)
{
    kv::ComPtr<CTableFormViewObject> view;
    ASSERT_EQ(kv::CreateObject(&view), S_OK);
    ASSERT_TRUE(view->Source().PrintEngine());
    kv::ComPtr<IPrintSupportSite> site;
    ASSERT_EQ(view->QueryInterface(IPrintSupportSite::iid, site.PutVoid()), S_OK);
    // A marker that is not null, to show that a failed PreparePrint sets the plan to null and does
    // not leave the old value.
    void* plan = reinterpret_cast<void*>(1);
    EXPECT_EQ(site->PreparePrint(nullptr, FALSE, &plan), E_FAIL);
    EXPECT_EQ(plan, nullptr);
    int across = 0, down = 0;
    EXPECT_EQ(site->GetPageCount(nullptr, &across, &down, nullptr), E_FAIL);
    EXPECT_EQ(site->DrawPage(nullptr, 0, 0, nullptr), E_FAIL);
    // Ending a print that never got a plan must succeed, since PreparePrint may have failed.
    EXPECT_EQ(site->EndPrint(nullptr, nullptr), S_OK);
    kv::Bstr name;
    ASSERT_EQ(site->GetDocName(&name, nullptr), S_OK);
    EXPECT_EQ(name.View(), u"KVT Table Form");
    kv::Bstr form;
    EXPECT_TRUE(FAILED(site->GetFormName(&form)));  // no site, no form

    HDC dc = CreateCompatibleDC(nullptr);
    // The calls follow the order of a print: PreparePrint makes the plan, GetPageCount and
    // DrawPage get it back, and EndPrint comes last, after which the pointer is no longer used.
    ASSERT_EQ(site->PreparePrint(dc, FALSE, &plan), S_OK);
    ASSERT_TRUE(plan);
    EXPECT_EQ(site->GetPageCount(dc, &across, &down, plan), S_OK);
    // A table without rows still counts as one page, which DrawPage must accept.
    EXPECT_EQ(across * down, 1);
    EXPECT_EQ(site->DrawPage(dc, 0, 0, plan), S_OK);
    EXPECT_EQ(site->EndPrint(dc, plan), S_OK);
    DeleteDC(dc);
}

}  // namespace
}  // namespace tavrin::test
