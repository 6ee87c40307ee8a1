// The report put into a workbook of the Excel stand-in, read back with
// openpyxl from the workbook left open.
#include "ExcelExport.h"

#include "kvexcel/KeptWorkbooks.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include "common/testing/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace reports::test {

namespace fs = std::filesystem;

namespace {


// The top cell of a report column; the tests append its data cells as children. The width is a
// parameter because WidthsFollowTheExcelScale varies it.
CReportCell Caption(const std::string& text, int32_t width)
{
    return CReportCell(text, kFormatCenter, width, 18, CaptionBorders(), 0.14, 0.75);
}

CReportCell Number(double value)
{
    return CReportCell(kFormatCenter, 2, 110, 18, value, AllThinBorders(), 0.14, 0.75);
}

// A split column of `periods` periods and one data row.
CReportCell SplitColumn(int periods)
{
    // The column has two children, a row of period captions and a row of values. Both are filled
    // in the same order, so caption p5 stands above the value 5.
    CReportCell column("split", kFormatCenter, 0, 18, AllThinBorders(), 0.14, 0.75);
    CReportCell captions(std::string(), kFormatCenter, 0, 18, AllThinBorders(), 1.0, 1.0);
    CReportCell row(std::string(), kFormatCenter, 110, 18, CaptionBorders(), 1.0, 1.0);
    for (int p = 1; p <= periods; ++p) {
        captions.children.emplace_back("p" + std::to_string(p), kFormatCenter, 110, 18, CaptionBorders(), 0.14, 0.75);
        row.children.push_back(Number(p));
    }
    // The braces copy both rows, so they have to be complete by now; cells added later would not
    // reach the column.
    column.children = {captions, row};
    return column;
}

class ExcelExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip here leaves out the test body, but TearDown still runs, and that is why it checks
        // kept before using it.
        if (!common::testing::HavePythonModule("openpyxl"))
            GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup.sh installs it)";
        ASSERT_EQ(CoCreateInstance(excel::CLSID_ExcelApplication, nullptr, CLSCTX_ALL, excel::IKeptWorkbooks::iid,
                                   kept.PutVoid()),
                  S_OK)
            << kv::LastActivationError();
        // Drops workbooks kept from an earlier test, so that Export finds exactly one.
        kept->ForgetKeptWorkbooks();
        dir = fs::path(::testing::TempDir()) / ("report-xlsx-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        report.m_template.Name = "R";
        report.SetOutputKind(2);
    }
    void TearDown() override
    {
        if (kept)
            kept->ForgetKeptWorkbooks();
        fs::remove_all(dir);
    }
    // What openpyxl sees in the workbook the export left open.
    std::string Export()
    {
        EXPECT_EQ(ExportReportToExcel(report), 0);
        int count = 0;
        EXPECT_EQ(kept->SaveKeptWorkbooks(kv::Bstr(kv::FromUtf8(dir.string())), &count), S_OK);
        // With exactly one workbook saved, the fixed file name below can only be the report just
        // exported.
        EXPECT_EQ(count, 1);
        return common::testing::CommandOutput("/usr/bin/python3 " KV_SOURCE_DIR "/platform/office/excel/tests/read_workbook.py '" +
                     (dir / "Книга1.xlsx").string() + "'");
    }

    kv::ComPtr<excel::IKeptWorkbooks> kept;
    fs::path dir;
    CGenerateReport report;
};

}  // namespace

TEST_F(ExcelExport, ColumnsPastIVContinueOnTheNextSheet)
{
    report.m_template.Header.CenterText = "$ReportName";
    report.m_template.Footer.LeftText = "F";
    // IV is column 256 (9 * 26 + 22), so c0 to c255 fill the first sheet. The other 44 go to the
    // second, from A to AR (26 + 18).
    for (int c = 0; c < 300; ++c) {
        CReportCell column = Caption("c" + std::to_string(c), 110);
        column.children.push_back(Number(c));
        report.Table().push_back(column);
    }
    const std::string facts = Export();
    // Both sheets must carry the page texts, with $ReportName replaced by the name "R" from SetUp.
    const char* expected[] = {"sheet Лист 1\nheader None 'R' None\nfooter 'F' 'Отчет составил:' None",
                              "cell IV1 'c255' str",
                              "cell IV3 255 int '0.00'",
                              "sheet Лист 2\nheader None 'R' None\nfooter 'F' 'Отчет составил:' None",
                              "cell A1 'c256' str",
                              "cell AR3 299 int"};
    for (const char* line : expected)
        EXPECT_NE(facts.find(line), std::string::npos) << line;
    const size_t second = facts.find("sheet Лист 2");
    ASSERT_NE(second, std::string::npos);
    // AS is column 45, one past the last. The search starts at the second sheet because the first
    // has a cell AS1 of its own.
    EXPECT_EQ(facts.find("cell AS1", second), std::string::npos) << "44 columns on the second sheet";
    EXPECT_EQ(facts.find("sheet Sheet"), std::string::npos) << "the new workbook's other sheets are gone";
    EXPECT_EQ(facts.find("sheet Лист 3"), std::string::npos);
}

TEST_F(ExcelExport, SplitColumnsSpanTwoSheets)
{
    // 251 columns reach IQ, so the split one starts at IR and has five columns left on this sheet.
    // Periods 1 to 5 go to IR:IV and 6 to 12 to A:G of the next sheet, with the merged caption
    // repeated there.
    for (int c = 0; c < 251; ++c)
        report.Table().push_back(Caption("c", 110));
    report.Table().push_back(SplitColumn(12));
    const std::string facts = Export();
    const char* expected[] = {"merge IR1:IV1", "cell IR2 'p1' str", "cell IV3 5 int",
                              "sheet Лист 2", "merge A1:G1", "cell A2 'p6' str", "cell G3 12 int"};
    for (const char* line : expected)
        EXPECT_NE(facts.find(line), std::string::npos) << line << "\n" << facts.substr(facts.find("sheet Лист 2"));
}

TEST_F(ExcelExport, WidthsFollowTheExcelScale)
{
    // The third width matters: (width - 5) / 7 would fit the first two, giving 20 and 15, but
    // yields 50 for 355, where 49 is expected.
    for (int32_t width : {145, 110, 355}) {
        CReportCell column = Caption("c", width);
        column.children.push_back(Number(1));
        report.Table().push_back(column);
    }
    const std::string facts = Export();
    for (const char* line : {"width A 20", "width B 15", "width C 49"})
        EXPECT_NE(facts.find(line), std::string::npos) << line << "\n" << facts;
}

TEST(ExcelExportText, PlaceholdersOfThePageTexts)
{
    CReportTemplate t;
    t.Name = kv::ToAnsi(u"Отчёт");
    t.PeriodStart = {2024, 3, 0, 1, 0, 0, 0, 0};
    t.PeriodEnd = {2024, 4, 0, 30, 0, 0, 0, 0};
    // The date is passed in, so $CreateDate gives the same text on every run. After the month
    // comes the day of the week, so this is Tuesday, 5 March 2024.
    const SYSTEMTIME today{2024, 3, 2, 5, 0, 0, 0, 0};
    struct Case {
        std::string text;
        std::u16string expected;
    };
    // A CR LF pair comes out as a single line feed, and blanks and line breaks around the text are
    // trimmed.
    const Case cases[] = {
        {"$ReportName\r\n$CreateDate", u"Отчёт\n05.03.2024 г."},
        {" \n $ReportInterval \n", u"01.03.2024 - 30.04.2024"},
        {"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::FromAnsi(ProcessDesignText(c.text, t, today)), c.expected) << c.text;
    // Inserted text is not searched again: a template named like a placeholder appears under that
    // very name, not as a date.
    t.Name = "$CreateDate";
    EXPECT_EQ(ProcessDesignText("$ReportName", t, today), "$CreateDate");
}

}  // namespace reports::test
