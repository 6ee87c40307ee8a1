// The calendar on paper through a fake print engine: page plans as tables,
// the refused A5 sheet, the document name, the calls without an engine, and
// pages drawn into a PDF printer context read back by poppler's tools.
#include "FakeCalData.h"

#include "draw/CalPrintPlan.h"
#include "draw/CalPrintSupport.h"
#include "draw/MonthView.h"

#include "common/testing/CommandOutput.h"
#include "common/testing/PrintEngineStub.h"
#include "common/ui/AnsiText.h"
#include "PictureCheck.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace orvane::test {
namespace {

using common::testing::PrintEngineStub;

// Drives the print support object with a source and an engine held in memory, and checks both the
// numbers it answers and the pages it draws. The fixture ties one source to one support object per
// test; a test then changes paper, margins, layout, font or calendar in the source and asks again,
// so answers must follow the source's present state. Plans are reckoned in hundredths of a
// millimetre from u, the unit of the font: a month is 14u by 16u, with 500 between months. Drawn
// pages are read back as text or as pixels.
struct FakeSource : CCalPrintSource {
    CCalViewDataInfo* PrintData() override { return &data; }
    IPrintEngine* PrintEngine() override { return engine.Get(); }
    ICalendarSettings* PrintCalendar() override
    {
        // The caller gets a reference of its own, hence the AddRef, while the engine and the data
        // are lent without one. The calendar is null in all tests but the one on day types.
        if (calendar)
            calendar->AddRef();
        return calendar.Get();
    }
    int LayoutIndex() override { return layout; }
    int HeaderKind() override { return header; }
    bool SelectCurDate() override { return false; }
    // The caller owns the returned string and has to free it, as the test on names does with
    // SysFreeString.
    HRESULT FormName(BSTR* name) override
    {
        *name = SysAllocString(u"План работ");
        return S_OK;
    }
    caltest::CFakeCalData data;
    kv::ComPtr<PrintEngineStub> engine;
    kv::ComPtr<ICalendarSettings> calendar;
    int layout = 0;
    int header = 0;
};

class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrintEngineStub* engine = nullptr;
        ASSERT_EQ(kv::CreateObject(&engine), S_OK);
        // Attach takes over the reference that CreateObject handed out, so no Release is needed
        // here.
        source.engine.Attach(engine);
        CCalPrintSupport* made = nullptr;
        ASSERT_EQ(kv::CreateObject(&made), S_OK);
        support.Attach(made);
        support->Attach(&source);
        // Gives u = 706 to each test that sets no font height of its own; the figures in the plan
        // tests rest on it.
        source.data.font.lfHeight = 20;
    }
    // The support object holds a plain pointer to the source, so the link is cut while both are
    // still alive.
    void TearDown() override { support->Detach(); }

    std::pair<int, int> Pages()
    {
        // Starts from -1, which no expected count uses, so a call that leaves its outputs alone
        // cannot pass for a right answer.
        int across = -1, down = -1;
        EXPECT_EQ(support->GetPageCount(nullptr, &across, &down, nullptr), S_OK);
        return {across, down};
    }

    // Declared before the support object and therefore destroyed after it.
    FakeSource source;
    kv::ComPtr<CCalPrintSupport> support;
};

// A point is 1/72 inch and an inch 2540 units: 20 x 2540 / 72 = 705.6, rounded to 706, and 12
// points give 423.3, so 423. The middle line is the width of a month at 20 points.
TEST_F(PrintTest, UnitsOfTheFont)
{
    EXPECT_EQ(PrintUnit(20), 706);
    EXPECT_EQ(14 * PrintUnit(20), 9884);
    EXPECT_EQ(PrintUnit(12), 423);
}

TEST_F(PrintTest, PageCountsOfTheLayouts)
{
    // 20 points (u = 706), the four-line header, margins of 10 mm.
    const struct {
        int layout;
        SIZE paper;
        int across, down;
    } cases[] = {
        {0, {21000, 29700}, 3, 3},
        {0, {29700, 21000}, 2, 4},
        {1, {29700, 21000}, 2, 3},
        {2, {29700, 21000}, 2, 3},
        {3, {21000, 29700}, 3, 3},
        {0, {42000, 59400}, 1, 1},  // A2: the whole year on one sheet
        {1, {59400, 42000}, 1, 2},  // 7060 + 3 x 11296 + 2 x 500 = 41948: more than the 40000 printable
    };
    // Second case, traced: 27700 x 19000 is printable. Labels and gap take 1412 + 500, two months
    // with their gap end at 22180, and a third would end at 32564, so there are two pages across.
    // Downwards the first row starts at 8u = 5648 and ends at 16944; another 500 + 11296 does not
    // fit, so each of the four rows takes a page.
    for (const auto& c : cases) {
        source.layout = c.layout;
        source.engine->paper = c.paper;
        EXPECT_EQ(Pages(), std::make_pair(c.across, c.down)) << c.layout << " " << c.paper.cx << "x" << c.paper.cy;
    }
}

TEST_F(PrintTest, AFirstMonthThatDoesNotFitStartsACountedPage)
{
    // A printable width just below 14u + 2u + 500: the label column stays on
    // the first page, every month column gets a page of its own.
    const int u = 706;
    // Without margins the paper size is the printable size, so the engine's answer can be compared
    // with the plan made directly below.
    source.engine->margins = RECT{0, 0, 0, 0};
    source.engine->paper = SIZE{16 * u + 500 - 1, 59400};
    SCalPrintPlan plan;
    // The first month would start at 2u + 500 = 1912 and end at 11796, one unit beyond the width
    // of 11795. It moves to page 1 at left 0, and page 0 keeps the labels alone.
    ASSERT_EQ(MakeCalPrintPlan(0, 0, 20, 16 * u + 500 - 1, 59400, plan), S_OK);
    EXPECT_EQ(plan.columnPage, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(plan.columnLeft, (std::vector<int>{0, 0, 0}));
    // Pages are numbered from 0, so a last column on page 3 means four pages, the one without a
    // month included.
    EXPECT_EQ(Pages().first, 4);
    // One unit wider and the first month ends exactly on the edge, which still counts as fitting;
    // the label page and the first month's page become one.
    source.engine->paper = SIZE{16 * u + 500, 59400};
    EXPECT_EQ(Pages().first, 3);
}

TEST_F(PrintTest, NoMonthIsSplitBetweenPages)
{
    const int u = 706;
    for (int layout = 0; layout < 4; ++layout) {
        // The last size is narrower and lower than a month (9884 x 11296). It reaches the case
        // where a month cannot fit at all and is allowed only at the very start of a page.
        for (SIZE printable : {SIZE{19000, 27700}, SIZE{27700, 19000}, SIZE{12000, 12000}, SIZE{9000, 9000}}) {
            SCalPrintPlan plan;
            ASSERT_EQ(MakeCalPrintPlan(layout, 0, 20, printable.cx, printable.cy, plan), S_OK);
            // A month either ends within the printable width or begins at 0, where moving it to a
            // further page would gain nothing. The rows below keep the same rule with their
            // height.
            for (size_t c = 0; c < plan.columnLeft.size(); ++c)
                EXPECT_TRUE(plan.columnLeft[c] + 14 * u <= printable.cx || plan.columnLeft[c] == 0)
                    << layout << " column " << c;
            for (size_t r = 0; r < plan.rowTop.size(); ++r)
                EXPECT_TRUE(plan.rowTop[r] + 16 * u <= printable.cy || plan.rowTop[r] == 0) << layout << " row " << r;
            // A month larger than the page: a page of its own, counted.
            EXPECT_EQ(plan.pagesAcross, plan.columnPage.back() + 1);
            EXPECT_EQ(plan.pagesDown, plan.rowPage.back() + 1);
        }
    }
}

TEST_F(PrintTest, ASheetOfA5IsRefusedOnOnePage)
{
    // At 20 points the month columns alone would need several pages on either sheet, so a single
    // page can only come from the refusal. Both orientations count as A5.
    for (SIZE a5 : {SIZE{14800, 21000}, SIZE{21000, 14800}}) {
        source.engine->paper = a5;
        EXPECT_EQ(Pages(), std::make_pair(1, 1));
    }
}

TEST_F(PrintTest, NamesAndCallsWithoutAnEngine)
{
    // Ending a print that was never prepared is no error.
    EXPECT_EQ(support->EndPrint(nullptr, nullptr), S_OK);  // before any PreparePrint
    BSTR name = nullptr;
    ASSERT_EQ(support->GetDocName(&name, nullptr), S_OK);
    EXPECT_EQ(kv::ToUtf8(name), "KVT Calendar Form");
    SysFreeString(name);
    // Unlike the document name, which is fixed, this one comes from the source's FormName.
    ASSERT_EQ(support->GetFormName(&name), S_OK);
    EXPECT_EQ(kv::ToUtf8(name), "План работ");
    SysFreeString(name);
    void* plan = nullptr;
    EXPECT_EQ(support->PreparePrint(nullptr, FALSE, &plan), S_OK);

    // From here on the source answers a null engine. Preparing, counting and the document name
    // fail, while drawing a page still reports success.
    source.engine = nullptr;
    int across = 0, down = 0;
    EXPECT_EQ(support->PreparePrint(nullptr, FALSE, &plan), E_FAIL);
    EXPECT_EQ(support->GetPageCount(nullptr, &across, &down, nullptr), E_FAIL);
    EXPECT_EQ(support->GetDocName(&name, nullptr), E_FAIL);
    EXPECT_EQ(support->DrawPage(nullptr, 0, 0, nullptr), S_OK);
}

TEST_F(PrintTest, MarginsAsLargeAsThePaperLeaveNoPages)
{
    // Left and right margins add up to 21000, the full width of the A4 sheet: a printable width of
    // exactly zero is already a failure.
    source.engine->margins = RECT{10500, 1000, 10500, 1000};
    int across = 0, down = 0;
    EXPECT_EQ(support->GetPageCount(nullptr, &across, &down, nullptr), E_FAIL);
    // Here the height goes below zero: 15000 + 15000 against 29700.
    source.engine->margins = RECT{1000, 15000, 1000, 15000};
    EXPECT_EQ(support->GetPageCount(nullptr, &across, &down, nullptr), E_FAIL);
}

// Prints every page into a PDF file and answers the text of each page.
std::vector<std::string> PrintedTexts(CCalPrintSupport* support, SIZE paper, const std::string& name)
{
    // The process id in the name keeps test runs going on at the same time from writing to one
    // file.
    const std::string pdf = ::testing::TempDir() + name + "-" + std::to_string(::getpid()) + ".pdf";
    HDC dc = KvCreatePrinterDC(pdf.c_str(), paper.cx, paper.cy, 150);
    EXPECT_NE(dc, nullptr);
    DOCINFOW info{sizeof info, u"KVT Calendar Form"};
    StartDocW(dc, &info);
    int across = 0, down = 0;
    EXPECT_EQ(support->GetPageCount(dc, &across, &down, nullptr), S_OK);
    // Pages go out row by row, so page (a, b) lands at index b x across + a of the result. The
    // tests pick their pages by this order.
    for (int b = 0; b < down; ++b)
        for (int a = 0; a < across; ++a) {
            StartPage(dc);
            support->DrawPage(dc, a, b, nullptr);
            EndPage(dc);
        }
    EndDoc(dc);
    DeleteDC(dc);
    std::vector<std::string> pages;
    // pdftotext counts pages from 1. If the page count failed, both numbers are still 0, the loop
    // does not run and the caller's size check fails.
    for (int page = 1; page <= across * down; ++page) {
        const std::string command =
            "/usr/bin/pdftotext -q -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' -";
        pages.push_back(common::testing::CommandOutput(command));
    }
    std::remove(pdf.c_str());
    return pages;
}

TEST_F(PrintTest, PagesCarryTheYearAndTheirMonths)
{
    common::test::InstallDrawing();
    source.engine->paper = SIZE{29700, 21000};
    // Each column holds a quarter. Two months and a gap take 2 x 9884 + 500 = 20268 of the 27700
    // printable, so April, heading the second column, is on the first page.
    source.layout = 1;  // quarters in columns: 2 x 3 pages on A4 landscape
    const auto pages = PrintedTexts(support.Get(), source.engine->paper, "calendar");
    ASSERT_EQ(pages.size(), 6u);
    EXPECT_NE(pages[0].find("2031 год"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Дата начала проекта: 01.03.2031"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Апрель"), std::string::npos) << pages[0];
    // Three quarters fit across the first page column, the fourth goes to the second.
    EXPECT_EQ(pages[0].find("Октябрь"), std::string::npos) << pages[0];
    // Index 1 is the second page across in the top row of pages. The title belongs to the first
    // page only and must not be repeated here.
    EXPECT_NE(pages[1].find("Октябрь"), std::string::npos) << pages[1];
    EXPECT_EQ(pages[1].find("2031 год"), std::string::npos) << pages[1];
}

TEST_F(PrintTest, AGroupLabelMovesToTheNextPageWithItsRow)
{
    common::test::InstallDrawing();
    // Row 1 ends at 5648 + 11296 = 16944. Row 2 would end at 28740, past 27700, and opens a new
    // page, where row 3 still fits and ends at 23092; row 4 opens the third.
    source.layout = 0;  // A4 portrait: quarter rows on pages down 0, 1, 1, 2
    const auto pages = PrintedTexts(support.Get(), source.engine->paper, "calendar-rows");
    ASSERT_EQ(pages.size(), 9u);
    // Justified labels may come out letter by letter: count them without the blanks.
    auto count = [](std::string text, const std::string& word) {
        // Works on its own copy of the text, so the page keeps its blanks for the month search and
        // the failure output.
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    };
    // The first page column of each page row: its labels and its first month (the title on the first).
    const struct {
        size_t page;
        int labels;
        const char* month;
    } rows[] = {{0, 1, "2031 год"}, {3, 2, "Апрель"}, {6, 1, "Октябрь"}};
    // With three pages across, indices 0, 3 and 6 are the left pages of the three page rows. The
    // labels add up to 1 + 2 + 1, one for each quarter.
    for (const auto& r : rows) {
        EXPECT_EQ(count(pages[r.page], "Квартал"), r.labels) << pages[r.page];
        EXPECT_NE(pages[r.page].find(r.month), std::string::npos) << pages[r.page];
    }
    EXPECT_EQ(count(pages[1], "Квартал"), 0) << "labels stay in the first page column";
}

TEST_F(PrintTest, DayTypesComeFromTheProjectCalendar)
{
    common::test::InstallDrawing();
    ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, source.calendar.PutVoid()),
              S_OK);
    // The week starts on Monday, so the last two entries are Saturday and Sunday.
    const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                         CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
    ASSERT_EQ(source.calendar->SetWeek(GUID{}, week), S_OK);
    int textID = 0;
    ASSERT_EQ(source.calendar->AddHolidayText(kv::Bstr(u"Новый год"), &textID), S_OK);
    ASSERT_EQ(source.calendar->AddHoliday(1, 1, textID), S_OK);
    // One page of A3 portrait at 12 points holds the whole year.
    source.data.font.lfHeight = 12;
    source.engine->paper = SIZE{29700, 42000};
    // Makes sure that page (0, 0) holds the whole year before January is looked up at fixed places
    // on it. At 12 points the months end at 1346 + 3 x 5922 + 2 x 500 = 20112, within 27700.
    ASSERT_EQ(Pages(), std::make_pair(1, 1));
    const std::string base = ::testing::TempDir() + "calendar-days-" + std::to_string(::getpid());
    HDC dc = KvCreatePrinterDC((base + ".pdf").c_str(), 29700, 42000, 100);
    ASSERT_NE(dc, nullptr);
    DOCINFOW info{sizeof info, u"KVT Calendar Form"};
    StartDocW(dc, &info);
    StartPage(dc);
    support->DrawPage(dc, 0, 0, nullptr);
    EndPage(dc);
    EndDoc(dc);
    DeleteDC(dc);
    // With -singlefile the picture is named base.png, without a page number. The 100 dpi must
    // match the 100 in the pixel lookup below.
    const std::string command = "/usr/bin/pdftoppm -r 100 -png -singlefile '" + base + ".pdf' '" + base + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    HBITMAP page = KvLoadBitmapFromFile((base + ".png").c_str());
    ASSERT_NE(page, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, page);
    // January: u = 423, its first column at 10 mm + 2u + 500 and its week rows
    // 10 mm + Hd + 4u + 4u down; 1 January 2031 is a Wednesday (column 2).
    const int u = 423;
    // Samples a point u/3 inside the cell's top left corner, clear of its border. For column 2,
    // week 0: x = 1000 + 846 + 500 + 1692 + 141 = 4179, which at 100 dpi is pixel 165; y = 6217 is
    // pixel 245.
    auto pixel = [&](int column, int week) {
        const int x = 1000 + 2 * u + 500 + column * 2 * u + u / 3;
        const int y = 1000 + 4 * u + 4 * u + 4 * u + week * 2 * u + u / 3;
        return GetPixel(mem, MulDiv(x, 100, 2540), MulDiv(y, 100, 2540));
    };
    // The holiday wins over the weekday, as 1 January is a Wednesday, set as a working day above.
    EXPECT_EQ(pixel(2, 0), RGB(0, 255, 0)) << "1 January, a holiday";
    EXPECT_EQ(pixel(3, 0), RGB(255, 255, 255)) << "2 January, a working day";
    EXPECT_EQ(pixel(5, 0), RGB(255, 0, 0)) << "4 January, a Saturday off";
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(page);
    std::remove((base + ".pdf").c_str());
    std::remove((base + ".png").c_str());
}

TEST_F(PrintTest, OnA5OnlyTheRefusalIsPrinted)
{
    common::test::InstallDrawing();
    source.engine->paper = SIZE{14800, 21000};
    // At 10 points u is 353 and April would fit on this page: its row ends at 2824 + 5648 + 500 +
    // 5648 = 14620 of 19000. Its absence below thus shows that the sheet size, not lack of room,
    // stops the months.
    source.data.font.lfHeight = 10;
    const auto pages = PrintedTexts(support.Get(), source.engine->paper, "calendar-a5");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NE(pages[0].find("Выберите"), std::string::npos) << pages[0];
    EXPECT_EQ(pages[0].find("Апрель"), std::string::npos) << pages[0];
}


TEST_F(PrintTest, PrintHeaderReservesItsLinesAndDrawsOnlyTheFourLineOne)
{
    // 20 points: a line is 706 hundredths of a millimetre.
    common::test::InstallDrawing();
    source.data.legendShown = true;
    // Kind 1 keeps two lines free but leaves them blank; the other kinds, an invalid -1 among
    // them, take no room.
    const struct {
        int kind;
        int reserved;
        bool drawn;
    } cases[] = {{0, 4 * 706, true}, {1, 2 * 706, false}, {2, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's context because a fresh memory context holds only a monochrome
        // bitmap, and the drawing would lose its colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 200);
        ReleaseDC(nullptr, screen);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 800, 200};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetMapMode(dc, MM_HIMETRIC);
        EXPECT_EQ(DrawPrintHeader(&source.data, c.kind, dc, 0, 0, 21000, 4 * 706), c.reserved) << c.kind;
        // GetPixel takes logical coordinates, so the mapping goes back to pixels before the scan.
        SetMapMode(dc, MM_TEXT);
        int inked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 800; ++x)
                inked += GetPixel(dc, x, y) != RGB(255, 255, 255);
        EXPECT_EQ(inked > 0, c.drawn) << c.kind << ": " << inked;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Without a context the four-line header still says what it takes.
    EXPECT_EQ(DrawPrintHeader(&source.data, 0, nullptr, 0, 0, 21000, 0), 4 * 706);
    // With no data there is nothing to reserve either, even for the four-line kind.
    EXPECT_EQ(DrawPrintHeader(nullptr, 0, nullptr, 0, 0, 21000, 0), 0);
}
}  // namespace
}  // namespace orvane::test
