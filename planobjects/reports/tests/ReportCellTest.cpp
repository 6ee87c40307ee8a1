// The report cell: number texts under Russian numbers, totals, values of
// text cells, the shape of split columns and output extents.
#include "model/ReportCell.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cmath>

namespace reports::test {

class ReportCellTest : public ::testing::Test {
protected:
    // The language is set for more than this one cell, so TearDown puts the default back;
    // otherwise the decimal comma would carry over into later tests.
    void SetUp() override { kv::SetUserLanguage("ru"); }
    void TearDown() override { kv::SetUserLanguage(""); }
};

TEST_F(ReportCellTest, NumberTextsKeepTwoDecimalsAndNoTrailingZeros)
{
    struct Case {
        int decimals;
        double value;
        const char* text;
    };
    // Two decimals are the minimum and the first argument is the upper limit; zeros past the
    // second decimal are cut. So 1234.5 with 6 decimals prints as 1234,50, and 12.125 keeps its
    // three. A negative count falls back to the minimum.
    const Case cases[] = {
        {0, 3.0, "3,00"},        {6, 1234.5, "1234,50"}, {3, 0.125, "0,125"}, {2, 12.0, "12,00"},
        {6, 12.125, "12,125"},   {-1, 7.5, "7,50"},      {2, -0.5, "-0,50"},  {4, 1e15, "1000000000000000,00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatReportNumber(c.decimals, c.value), c.text) << c.value;
    // The largest values print whole, without running over any buffer.
    EXPECT_EQ(FormatReportNumber(340, 1e308).substr(0, 4), "1000");
    // This number has 309 digits before the separator, so with 400 decimals the raw text runs to
    // over 700 characters.
    EXPECT_EQ(FormatReportNumber(400, -1.7976931348623157e308).substr(0, 2), "-1");
}

TEST_F(ReportCellTest, TotalsAndTextValues)
{
    CReportCell total(std::string(), kFormatRight, 110, 18, AllThinBorders(), 25.0, 25.0);
    // NaN marks a total that has received nothing yet. The first AddValue has to replace it,
    // because NaN plus 12.5 would stay NaN.
    EXPECT_TRUE(std::isnan(total.value));
    total.AddValue(12.5);
    EXPECT_EQ(total.value, 12.5);
    EXPECT_EQ(total.GetText(), "12,50");
    total.AddValue(0.25);
    EXPECT_EQ(total.value, 12.75);
    EXPECT_EQ(total.GetText(), "12,75");

    struct Case {
        const char* text;
        double value;
    };
    // Text that is no number counts as 0. Under Russian numbers both the point and the comma are
    // read as the decimal separator.
    const Case texts[] = {{"\xC8\xF2\xEE\xE3", 0.0} /* "Итог" */, {"12.5", 12.5}, {"12,5", 12.5}, {"-3", -3.0}};
    for (const Case& c : texts) {
        CReportCell cell(c.text, kFormatLeft, 110, 18, {}, 1.0, 1.0);
        EXPECT_EQ(cell.kind, CK_TEXT);
        EXPECT_EQ(cell.GetValue(), c.value) << c.text;
    }
    kv::SetUserLanguage("en");
    EXPECT_EQ(CReportCell("12.5", 0, 1, 1, {}, 1, 1).GetValue(), 12.5);

    // The argument 3 arrives as two decimals in the cell, but the value itself is not rounded and
    // stays 0.125.
    CReportCell number(kFormatRight, 3, 110, 18, 0.125, {}, 1.0, 1.0);
    EXPECT_EQ(number.kind, CK_NUMBER);
    EXPECT_EQ(number.decimals, 2);
    EXPECT_EQ(number.GetValue(), 0.125);
}

TEST_F(ReportCellTest, SplitColumnsAndExtents)
{
    // A column stays flat while its rows have no cells of their own. Giving the first row a
    // "period" cell is what makes it split.
    CReportCell column("c", kFormatCenter, 110, 18, CaptionBorders(), 1.0, 1.0);
    EXPECT_TRUE(IsFlatColumn(column));
    column.children.emplace_back("row", 0, 110, 18, BorderMap{}, 1.0, 1.0);
    EXPECT_TRUE(IsFlatColumn(column));
    column.children.front().children.emplace_back("period", 0, 110, 18, BorderMap{}, 1.0, 1.0);
    column.children.emplace_back();
    column.children.back().children.emplace_back(kFormatRight, 2, 110, 18, 4.0, BorderMap{}, 1.0, 1.0);
    EXPECT_FALSE(IsFlatColumn(column));

    CReportCell copy = column;
    // The original is changed after the copy was made. The copy must still read 4.0, not 5.0,
    // which shows that nested cells are copied too and not shared.
    column.children[1].children[0].AddValue(1.0);
    ASSERT_EQ(copy.children.size(), 2u);
    EXPECT_EQ(copy.children[0].children[0].GetText(), "period");
    EXPECT_EQ(copy.children[1].children[0].value, 4.0);

    CReportCell cell("x", 0, 149, 18, {}, 0.1, 0.75);
    // The scaled extents are cut to whole units before they are added to the origin: 10 + 14 = 24
    // and 20 + 13 = 33.
    EXPECT_EQ(cell.GetRect(10, 20), (SCellRect{10, 20, 24, 33}));  // 14.9 -> 14, 13.5 -> 13
}

}  // namespace reports::test
