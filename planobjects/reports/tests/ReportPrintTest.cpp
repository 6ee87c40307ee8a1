// The report laid out on pages and drawn into a PDF through a print engine
// that stands in for the host's: it calls the print object back in the
// documented order on a printer device context over a PDF file.
#include "ReportOnPrint.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>

#include "common/testing/CommandOutput.h"
#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace reports::test {

namespace fs = std::filesystem;

namespace {


// The whole job runs inside PrintPreview before it returns, so after PrintReport a test can read
// the finished PDF and docName at once. A site has to be set first, since PrintPreview calls it
// without checking.
class CFakeEngine : public kv::ComImpl<CFakeEngine, IPrintEngine> {
public:
    HRESULT Init(int) noexcept override { return S_OK; }
    HRESULT SetSite(IPrintSupportSite* site) noexcept override
    {
        m_site = site;  // not held: the site holds the engine
        return S_OK;
    }
    HRESULT CanPrint() noexcept override { return S_OK; }
    HRESULT GetPaperSize(int size[2]) noexcept override
    {
        size[0] = paper[0];
        size[1] = paper[1];
        return S_OK;
    }
    HRESULT SetPaperSize(const int size[2]) noexcept override
    {
        paper[0] = size[0];
        paper[1] = size[1];
        return S_OK;
    }
    HRESULT SetOrientation(int) noexcept override { return S_OK; }
    HRESULT GetUserMargins(RECT* out) noexcept override
    {
        *out = margins;
        return S_OK;
    }
    HRESULT SetUserMargins(const RECT* in) noexcept override
    {
        margins = *in;
        return S_OK;
    }
    // With the scale not implemented, the print object has to lay out its pages without one from
    // the engine.
    HRESULT GetPrintScale(double*, double*) noexcept override { return E_NOTIMPL; }
    HRESULT SetPrintScale(double, double) noexcept override { return E_NOTIMPL; }
    HRESULT PageSetup(HWND) noexcept override { return S_OK; }
    HRESULT Print(HWND owner, BOOL) noexcept override { return PrintPreview(owner, 0); }
    // The plan pointer that PreparePrint may fill is passed unchanged to the later calls and ends
    // with EndPrint. The result of PreparePrint decides whether pages are drawn and is what the
    // caller gets back; EndPrint, EndDoc and DeleteDC run either way, so the device context is
    // released after a failure too.
    HRESULT PrintPreview(HWND, int) noexcept override
    {
        HDC dc = KvCreatePrinterDC(pdf.c_str(), paper[0], paper[1], 100);
        DOCINFOW info{};
        info.cbSize = sizeof info;
        StartDocW(dc, &info);
        void* plan = nullptr;
        HRESULT hr = m_site->PreparePrint(dc, FALSE, &plan);
        // Starting from zero means that a page count that isn't filled in draws nothing.
        int across = 0, down = 0;
        m_site->GetPageCount(dc, &across, &down, plan);
        BSTR name = nullptr;
        m_site->GetDocName(&name, plan);
        // The name is copied before the string is freed, as the caller owns a BSTR it receives. A
        // null name becomes an empty text.
        docName = name ? name : u"";
        SysFreeString(name);
        // Pages go across first and then down, the same order in which the print object lists them
        // in Pages().
        for (int d = 0; d < down && SUCCEEDED(hr); ++d)
            for (int a = 0; a < across; ++a) {
                StartPage(dc);
                m_site->DrawPage(dc, a, d, plan);
                EndPage(dc);
            }
        m_site->EndPrint(dc, plan);
        EndDoc(dc);
        DeleteDC(dc);
        return hr;
    }
    HRESULT LoadSettings(IStream*) noexcept override { return S_OK; }
    HRESULT SaveSettings(IStream*) noexcept override { return S_OK; }

    // The sizes are in hundredths of a millimetre: 210 by 297 mm is A4. Margins of 1000 on both
    // sides leave 19000 of the width and 27700 of the height.
    int paper[2] = {21000, 29700};
    RECT margins{1000, 1000, 1000, 1000};
    std::string pdf;
    std::u16string docName;

protected:
    ~CFakeEngine() override = default;

private:
    IPrintSupportSite* m_site = nullptr;
};

// Builds a flat column whose rows are named after the caption and counted from 0, such as "a/0"
// and "a/1", so a test can tell from a cell's text which column and row it came from.
CReportCell Column(const std::string& caption, int32_t width, int rows)
{
    CReportCell column(caption, kFormatCenter, width, 18, CaptionBorders(), 25.0, 25.0);
    for (int r = 0; r < rows; ++r)
        column.children.emplace_back(caption + "/" + std::to_string(r), kFormatLeft, width, 18, AllThinBorders(), 25.0,
                                     25.0);
    return column;
}

class ReportPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::SetUserLanguage("ru");
        // The process number keeps test processes that run at the same time out of each other's
        // folder, which TearDown deletes.
        dir = fs::path(::testing::TempDir()) / ("report-print-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        kv::CreateObject(engine.GetAddressOf());
        kv::CreateObject(printer.GetAddressOf());
        engine->pdf = (dir / "report.pdf").string();
        report.m_template.Name = kv::ToAnsi(u"Отчёт по работам");
        printer->SetReport(&report);
        printer->AttachEngine(engine.Get());
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        kv::SetUserLanguage("");
    }
    // A page holds one block per printed column, and the block's own text is the column caption;
    // the rows are its children.
    std::vector<std::string> BlockCaptions(size_t page) const
    {
        std::vector<std::string> out;
        for (const CReportCell& block : printer->Pages().children.at(page).children)
            out.push_back(block.GetText());
        return out;
    }

    fs::path dir;
    kv::ComPtr<CFakeEngine> engine;
    kv::ComPtr<CReportOnPrint> printer;
    CGenerateReport report;
};

}  // namespace

TEST_F(ReportPrint, ColumnsPastThePrintableWidthStartANewStrip)
{
    // 355 units print 8975 wide with the millimetre; two fit in 19000.
    report.Table() = {Column("a", 355, 2), Column("b", 355, 2), Column("c", 355, 2)};
    ASSERT_EQ(printer->PrintReport(), S_OK);
    int across = 0, down = 0;
    // The layout outlives the print job, so the count can be asked for without a device context or
    // plan.
    printer->GetPageCount(nullptr, &across, &down, nullptr);
    // One block is 355 * 25 + 100 = 8975 wide. Two come to 17950 and fit in 19000; a third would
    // make 26925, so "c" opens the second strip.
    EXPECT_EQ(across, 2);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(BlockCaptions(0), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(BlockCaptions(1), (std::vector<std::string>{"c"}));
    EXPECT_EQ(engine->docName, u"Отчёт по работам");

    // The first column is now repeated on the second strip. "a" and "c" together are again 17950
    // wide, so the number of strips does not grow.
    report.m_template.FirstParamEachPage = 1;
    ASSERT_EQ(printer->PrintReport(), S_OK);
    EXPECT_EQ(BlockCaptions(1), (std::vector<std::string>{"a", "c"}));
    const CReportCell& repeated = printer->Pages().children.at(1).children.at(0);
    // The repeated block brings its rows along, not just its caption; without them the rows of "c"
    // could not be told apart.
    ASSERT_EQ(repeated.children.size(), 2u);
    EXPECT_EQ(repeated.children[1].GetText(), "a/1");
}

TEST_F(ReportPrint, PageRowsRepeatTheCaptionsAndComeStripByStrip)
{
    report.Table() = {Column("a", 355, 150), Column("b", 355, 150), Column("c", 355, 150)};
    ASSERT_EQ(printer->PrintReport(), S_OK);
    int across = 0, down = 0;
    printer->GetPageCount(nullptr, &across, &down, nullptr);
    ASSERT_EQ(across, 2);
    // The rows alone are 150 * 18 * 25 = 67500 high against 27700 of printable height. The exact
    // number of pages also depends on what else takes up height, so the test sets only a lower
    // bound.
    ASSERT_GE(down, 2);
    ASSERT_EQ(printer->Pages().children.size(), size_t(across * down));
    // Strip 0 row 0, strip 1 row 0, strip 0 row 1, ...
    EXPECT_EQ(BlockCaptions(1), (std::vector<std::string>{"c"}));
    EXPECT_EQ(BlockCaptions(2), (std::vector<std::string>{"a", "b"}));
    const CReportCell& second = printer->Pages().children.at(2).children.at(0);
    // The number of rows on the first page is also the index of the next one, since rows count
    // from 0. The third page in the list must begin with that row, so none is lost or printed
    // twice at the break.
    const size_t firstRows = printer->Pages().children.at(0).children.at(0).children.size();
    ASSERT_FALSE(second.children.empty());
    EXPECT_EQ(second.children.front().GetText(), "a/" + std::to_string(firstRows));

    // The layout checks above have already run by now; only the checks that read the PDF need
    // these tools.
    if (std::system("pdfinfo -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    const std::string info = common::testing::CommandOutput("pdfinfo '" + engine->pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // The 6 skips the length of "Pages:", and atoi passes over the blanks that follow it.
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), across * down) << info;
    SYSTEMTIME today{};
    GetLocalTime(&today);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", today.wDay, today.wMonth, today.wYear);
    for (int page = 1; page <= across * down; ++page) {
        const std::string text =
            common::testing::CommandOutput("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + engine->pdf + "' -");
        const size_t name = text.find("Отчёт по работам");
        ASSERT_NE(name, std::string::npos) << page << "\n" << text;
        EXPECT_GT(text.find(date), name) << page;
    }
}

TEST_F(ReportPrint, PrintedPageMatchesItsReferencePicture)
{
    if (std::system("pdftoppm -v > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "poppler-utils is not installed (scripts/setup.sh installs it)";
    // No date in the header, so that the picture is the same every day.
    report.m_template.Header.CenterText = "$ReportName";
    report.m_template.Footer.RightText = "$ReportInterval";
    report.m_template.PeriodStart = {2024, 3, 0, 1, 0, 0, 0, 0};
    report.m_template.PeriodEnd = {2024, 4, 0, 30, 0, 0, 0, 0};
    CReportCell names = Column(kv::ToAnsi(u"Наименование работы"), 355, 4);
    // This text is too long for one line of a cell 355 wide, so the picture also covers how such a
    // cell is drawn, along with the borders of a total.
    names.children[2].SetContent(kv::ToAnsi(u"Длинное название работы, которое не помещается в одну строку ячейки"),
                                 355, 18, TotalBorders(), 25.0, 25.0);
    // A split column's first child is the row of period captions; the children after it are the
    // data rows, with one number cell per caption in the same order.
    CReportCell split(kv::ToAnsi(u"Объем с 01.03.24 по 30.04.2024"), kFormatCenter, 0, 18, AllThinBorders(), 25.0, 25.0);
    CReportCell captions(std::string(), kFormatCenter, 0, 18, AllThinBorders(), 1.0, 1.0);
    captions.children.emplace_back(kv::ToAnsi(u"март 2024"), kFormatCenter, 110, 18, CaptionBorders(), 25.0, 25.0);
    captions.children.emplace_back(kv::ToAnsi(u"апрель 2024"), kFormatCenter, 110, 18, CaptionBorders(), 25.0, 25.0);
    split.children.push_back(captions);
    // Row r holds 1.5 * r and 2.25 * r, so the last row shows 4.5 and 6.75. There are as many rows
    // as in the names column, which keeps the two blocks level.
    for (int r = 0; r < 4; ++r) {
        CReportCell row(std::string(), kFormatCenter, 110, 18, CaptionBorders(), 1.0, 1.0);
        row.children.emplace_back(kFormatCenter, 6, 110, 18, 1.5 * r, AllThinBorders(), 25.0, 25.0);
        row.children.emplace_back(kFormatCenter, 6, 110, 18, 2.25 * r, AllThinBorders(), 25.0, 25.0);
        split.children.push_back(row);
    }
    report.Table() = {names, split};
    ASSERT_EQ(printer->PrintReport(), S_OK);
    const std::string stem = (dir / "page").string();
    // With -singlefile the tool adds no page number to the name, so the picture is exactly the
    // stem plus ".png".
    ASSERT_EQ(std::system(("pdftoppm -r 40 -f 1 -l 1 -singlefile -png '" + engine->pdf + "' '" + stem + "'").c_str()),
              0);
    const long differing =
        gui::test::DifferingPixels(stem + ".png", std::string(KV_REPORTS_RENDER_DIR) + "/report_page.png");
    // At 40 dots per inch an A4 page is about 331 by 468 pixels, so 200 is roughly 0.13 percent of
    // the picture. That leaves room for small differences in how text edges are rendered.
    EXPECT_LT(differing, 200) << stem << ".png";
}

TEST_F(ReportPrint, EdgesOfTheOuterBlocksFollowTheBottomEdge)
{
    const BorderMap thickBottom{{BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THICK}};
    struct Case {
        bool first, last;
        BorderMap expected;
    };
    // An outer side, left of the first block or right of the last, takes the width of the bottom
    // edge, thick here. Sides between blocks are set to 0 explicitly, and top and bottom stay as
    // given.
    const Case cases[] = {
        {true, false, {{BE_LEFT, BW_THICK}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THICK}, {BE_RIGHT, 0}}},
        {false, true, {{BE_LEFT, 0}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THICK}, {BE_RIGHT, BW_THICK}}},
        {false, false, {{BE_LEFT, 0}, {BE_TOP, BW_THIN}, {BE_BOTTOM, BW_THICK}, {BE_RIGHT, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveBorders(c.first, c.last, thickBottom), c.expected) << c.first << c.last;
}

TEST_F(ReportPrint, PaperNarrowerThanItsMarginsPrintsAColumnAPage)
{
    // The margins take 24000 of a paper 21000 wide, so the printable width is negative and no
    // column fits. The layout must still put one column on each strip, or it would make no
    // progress.
    engine->margins = RECT{12000, 1000, 12000, 1000};
    report.Table() = {Column("a", 110, 1), Column("b", 110, 1), Column("c", 110, 1)};
    ASSERT_EQ(printer->PrintReport(), S_OK);
    int across = 0, down = 0;
    printer->GetPageCount(nullptr, &across, &down, nullptr);
    EXPECT_EQ(across, 3);
    EXPECT_EQ(down, 1);
    for (size_t page = 0; page < 3; ++page)
        EXPECT_EQ(BlockCaptions(page).size(), 1u);
}

// This test uses no fixture, so the printer has neither a report nor an engine. The calls answer
// with error codes instead of reaching through a null pointer.
TEST(ReportPrintAlone, WithoutEngineOrReportNothingFailsHard)
{
    kv::ComPtr<CReportOnPrint> printer;
    kv::CreateObject(printer.GetAddressOf());
    EXPECT_EQ(printer->PrintReport(), E_INVALIDARG);
    EXPECT_EQ(printer->PreparePrint(nullptr, FALSE, nullptr), E_FAIL);
    EXPECT_EQ(printer->CanPrint(), E_FAIL);
    // Starting from -1 shows that the size is really written: without an engine the call succeeds
    // and reports 0 by 0.
    int x = -1, y = -1;
    EXPECT_EQ(printer->GetPaperSize(&x, &y), S_OK);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

}  // namespace reports::test
