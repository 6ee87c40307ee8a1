// The Excel layer of the roads against the Excel stand-in: addresses, one
// report cell written into a range (checked in the saved workbook with
// openpyxl), and the availability test.
#include "exchange/excel/ExcelAddress.h"
#include "exchange/excel/ExcelLayer.h"
#include "reports/model/ReportCell.h"

#include "kvexcel/KeptWorkbooks.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include "common/testing/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace osgard::test {

namespace fs = std::filesystem;
using reports::CReportCell;

namespace {


// What openpyxl sees in a saved workbook, one fact a line.
std::string WorkbookFacts(const fs::path& path)
{
    return common::testing::CommandOutput("/usr/bin/python3 " KV_SOURCE_DIR "/platform/office/excel/tests/read_workbook.py '" + path.string() +
                 "'");
}

bool HaveOpenpyxl() { return common::testing::HavePythonModule("openpyxl"); }

}  // namespace

// Columns and rows go in counted from zero and come out in Excel's notation, so column 25 is Z, 26
// is AA, and row 9 prints as 10.
TEST(ExcelAddress, NamesTheFirst256Columns)
{
    CExcelAddress a;
    struct Case {
        unsigned column, row;
        const char* expected;
    };
    for (const Case& c : {Case{0, 0, "A1"}, Case{25, 0, "Z1"}, Case{26, 0, "AA1"}, Case{255, 9, "IV10"},
                          Case{2, 8, "C9"}})
        EXPECT_STREQ(a.Cell(c.column, c.row), c.expected);
    // Starts at a value no case expects, so the check for 0 proves that Range writes the count
    // even when nothing is cut.
    unsigned cut = 99;
    EXPECT_STREQ(a.Range(0, 8, 6, 12, &cut), "A9:G13");
    EXPECT_EQ(cut, 0u);
    // The last column asked for is 300 and the last one that can be named is 255 (IV), which
    // leaves 300 - 255 = 45 columns cut.
    EXPECT_STREQ(a.Range(0, 0, 300, 0, &cut), "A1:IV1");
    EXPECT_EQ(cut, 45u);
    EXPECT_STREQ(a.FirstColumn(), "A:A");
}

TEST(ExcelLayer, NumberFormatsAreInvariant)
{
    EXPECT_EQ(ReportNumberFormat(2), u"0.00");
    EXPECT_EQ(ReportNumberFormat(6), u"0.000000");
    EXPECT_EQ(ReportNumberFormat(0), u"0");
    // A negative count of decimals gives the same format as zero decimals.
    EXPECT_EQ(ReportNumberFormat(-1), u"0");
}

TEST(ExcelLayer, ReportCellsKeepValueFormatAlignmentAndBorders)
{
    // The saved file is checked only through openpyxl, so without it the test is skipped rather
    // than failed.
    if (!HaveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
    kv::ComPtr<IDispatch> application;
    ASSERT_EQ(CreateExcelApplication(application), S_OK) << kv::LastActivationError();
    kv::ComPtr<IDispatch> book = ExcelCall(ExcelObject(application.Get(), u"Workbooks").Get(), u"Add").Object();
    kv::ComPtr<IDispatch> sheet = ExcelObject(ExcelObject(book.Get(), u"Sheets").Get(), u"Item", {AutoArg(1)});
    auto range = [&](const char* address) {
        return ExcelObject(sheet.Get(), u"Range", {AutoArg(kv::FromAnsi(address))});
    };
    const reports::BorderMap none;
    struct Case {
        const char* address;
        bool merge;
        CReportCell cell;
        const char* expected;  // the openpyxl line
    };
    CReportCell twoDecimals(reports::kFormatCenter, 2, 110, 18, 1234.5, none, 1.0, 1.0);
    CReportCell nanNumber(reports::kFormatRight, 2, 110, 18, reports::kNoNumber, none, 1.0, 1.0);
    // The text says 12,5 while the value is reset to kNoNumber, so the 12.5 expected below can
    // only come from the text, with its decimal comma understood.
    nanNumber.SetContent("12,5", 110, 18, none, 1.0, 1.0);
    nanNumber.value = reports::kNoNumber;
    // The surrounding spaces and the line break are there to be trimmed: the expected cell holds
    // just 'abc'.
    const std::string spaced = std::string("  abc\n");
    // Of the two borders, 7 with 2 must come out as the thin left line, while 9 with 0 must draw
    // nothing.
    CReportCell text(spaced, reports::kFormatLeft, 110, 18, {{7, 2}, {9, 0}}, 1.0, 1.0);
    // Format 3 has neither a horizontal nor a vertical alignment to show, hence the two None in
    // the expected line.
    CReportCell noAlignment("x", 3, 110, 18, none, 1.0, 1.0);
    CReportCell caption(kv::ToAnsi(u"Шапка"), reports::kFormatCenter, 110, 18, reports::CaptionBorders(), 1.0, 1.0);
    const Case cases[] = {
        {"A1", false, twoDecimals, "cell A1 1234.5 float '0.00' center None True True"},
        {"A2", false, nanNumber, "cell A2 12.5 float '0.00' right None True True"},
        {"A3", false, text, "cell A3 'abc' str '@' left None True True Lthin T- B- R-"},
        {"A4", false, noAlignment, "cell A4 'x' str '@' None None True True"},
        {"B1:B2", true, caption, "cell B1 'Шапка' str '@' center center True True Lthin Tthin Bthick Rthin"},
    };
    for (const Case& c : cases)
        WriteReportCell(range(c.address), c.merge, c.cell);
    // The process ID keeps test runs that share a temporary directory from overwriting each
    // other's workbook.
    const fs::path path = fs::path(::testing::TempDir()) / ("layer-" + std::to_string(::getpid()) + ".xlsx");
    ExcelCall(book.Get(), u"SaveAs", {AutoArg(kv::FromUtf8(path.string())), AutoArg(51)});
    ExcelCall(application.Get(), u"Quit");
    const std::string facts = WorkbookFacts(path);
    // Each expected text is searched as a part of the whole output, so a line may carry more facts
    // after it; the output is printed when one is missing.
    for (const Case& c : cases)
        EXPECT_NE(facts.find(c.expected), std::string::npos) << c.expected << "\n" << facts;
    EXPECT_NE(facts.find("merge B1:B2"), std::string::npos) << facts;
    fs::remove(path);
}

TEST(ExcelLayer, AnUnknownMemberRaisesTheAutomationError)
{
    kv::ComPtr<IDispatch> application;
    ASSERT_EQ(CreateExcelApplication(application), S_OK);
    kv::ComPtr<IDispatch> book = ExcelCall(ExcelObject(application.Get(), u"Workbooks").Get(), u"Add").Object();
    const CReportCell cell("x", reports::kFormatLeft, 110, 18, {}, 1.0, 1.0);
    try {
        // The workbook is a live automation object, so the call gets as far as the name lookup;
        // without merging, HorizontalAlignment is the name that has to be reported.
        WriteReportCell(book, false, cell);  // a workbook is no range
        ADD_FAILURE() << "no automation error";
    } catch (const AutomationFailure& failure) {
        EXPECT_EQ(failure.hr, DISP_E_UNKNOWNNAME);
        EXPECT_NE(failure.description.find(u"HorizontalAlignment"), std::u16string::npos);
    }
    // A null range must end in the same exception type, which the roads already catch.
    EXPECT_THROW(WriteReportCell(nullptr, false, cell), AutomationFailure);
    ExcelCall(application.Get(), u"Quit");
}

TEST(ExcelLayer, TestExcelStartFollowsTheRegistration)
{
    EXPECT_EQ(TestExcelStart(), ER_DONE);
    kv::ComPtr<excel::IKeptWorkbooks> kept;
    ASSERT_EQ(CoCreateInstance(excel::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, excel::IKeptWorkbooks::iid,
                               kept.PutVoid()),
              S_OK);
    // Starts at -1 so that a count that was not written cannot pass for zero open workbooks.
    int open = -1;
    kept->CountKeptWorkbooks(&open);
    EXPECT_EQ(open, 0);
    kept = nullptr;

    const char* build = std::getenv("KORVELT_REGISTRY");
    ASSERT_TRUE(build);
    // The registration is deleted from a copy, which leaves the registry file of the build
    // untouched for other tests.
    const fs::path copy = fs::path(::testing::TempDir()) / ("no-excel-" + std::to_string(::getpid()) + ".txt");
    fs::copy_file(build, copy, fs::copy_options::overwrite_existing);
    kv::RegistrySetFile(copy.string());
    ASSERT_EQ(kv::RegistryReload(), S_OK);
    ASSERT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"Excel.Application"), 0);
    EXPECT_EQ(TestExcelStart(), ER_NO_EXCEL);
    // Puts the build's registry back for the tests that run later in this process.
    kv::RegistrySetFile(build);
    kv::RegistryReload();
    fs::remove(copy);
    fs::remove(copy.string() + ".lock");
}

}  // namespace osgard::test
