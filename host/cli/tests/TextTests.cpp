/*
 * Checks the text helpers on literal inputs: dates parsed and written back, money, column widths
 * counted in letters, CSV quoting and comparison without case. The tests share no state, so they
 * can run in any order. The date tests do lean on each other's subject: the formatting test gets
 * its ordinary date from ParseDate, and then builds SYSTEMTIME values by hand for fields no real
 * date has.
 */
#include "Text.h"

#include <gtest/gtest.h>

namespace korvelt {
namespace {

// Refused rows give only text and valid; the numbers they leave out become zero and are never
// compared.
struct DateCase {
    const char* text;
    bool valid;
    int year, month, day, hour, minute, dayOfWeek;
};

TEST(ParseDate, AcceptsIsoAndRussianFormsAndRefusesImpossibleDays)
{
    // Weekdays count from Sunday as 0: 2026-12-13 is a Sunday, 2027-03-01 a Monday.
    const DateCase cases[] = {
        {"2027-03-01", true, 2027, 3, 1, 0, 0, 1},
        {"01.03.2027", true, 2027, 3, 1, 0, 0, 1},
        {"2027-03-01 08:30", true, 2027, 3, 1, 8, 30, 1},
        {"2027-03-01T17:00", true, 2027, 3, 1, 17, 0, 1},
        {"29.02.2028", true, 2028, 2, 29, 0, 0, 2},
        {"2026-12-13", true, 2026, 12, 13, 0, 0, 0},
        {"29.02.2027", false},
        {"31.04.2027", false},
        {"2027-13-01", false},
        {"2027-03-01 24:00", false},
        {"2027-3-1", false},
        {"1.3.2027", false},
        {"", false},
        {"2027-03-01x", false},
        {"вчера", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = ParseDate(c.text);
        // Stops the test on a mismatch, so d and the row's numbers are compared only where both
        // say the date is valid.
        ASSERT_EQ(d.has_value(), c.valid);
        if (!d)
            continue;
        EXPECT_EQ(d->wYear, c.year);
        EXPECT_EQ(d->wMonth, c.month);
        EXPECT_EQ(d->wDay, c.day);
        EXPECT_EQ(d->wHour, c.hour);
        EXPECT_EQ(d->wMinute, c.minute);
        EXPECT_EQ(d->wDayOfWeek, c.dayOfWeek);
    }
}

TEST(FormatDate, WritesRussianAndIsoForms)
{
    const auto d = *ParseDate("2027-03-09 07:05");
    EXPECT_EQ(FormatDate(d), "09.03.2027");
    EXPECT_EQ(FormatDateTime(d), "09.03.2027 07:05");
    EXPECT_EQ(FormatIsoDateTime(d), "2027-03-09T07:05");
    // Fields wider and narrower than their places, as "%0Nu" writes them.
    const SYSTEMTIME odd{5, 12, 0, 31, 23, 59, 0, 0}, wide{65535, 100, 0, 255, 123, 7, 0, 0};
    // SYSTEMTIME holds the weekday third, before the day, so the 0 is the weekday and 31 the day.
    EXPECT_EQ(FormatDateTime(odd), "31.12.0005 23:59");
    EXPECT_EQ(FormatIsoDateTime(odd), "0005-12-31T23:59");
    // A place's width is a minimum: day 255 and hour 123 are written whole, while minute 7 is
    // padded to 07.
    EXPECT_EQ(FormatDateTime(wide), "255.100.65535 123:07");
    EXPECT_EQ(FormatIsoDateTime(wide), "65535-100-255T123:07");
}

TEST(FormatMoney, GroupsThousandsWithACommaForCents)
{
    // Rounding to cents comes before grouping: 999.999 becomes 1000.00 and so gains a thousands
    // group.
    const std::pair<double, const char*> cases[] = {
        {0, "0,00"},           {5.5, "5,50"},     {999.999, "1 000,00"},
        {1234567.891, "1 234 567,89"}, {-1500, "-1 500,00"}, {100000, "100 000,00"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatMoney(value), text) << value;
}

TEST(DisplayWidth, CountsCyrillicLettersAsOneColumn)
{
    EXPECT_EQ(DisplayWidth("Работа"), 6u);
    EXPECT_EQ(PadRight("Кр", 4), "Кр  ");
    EXPECT_EQ(PadLeft("12", 4), "  12");
    // The ellipsis takes one of the six columns, leaving five letters; the five-letter word below
    // fits and stays whole.
    EXPECT_EQ(Truncate("Бетонирование", 6), "Бетон\u2026");
    EXPECT_EQ(Truncate("Бетон", 6), "Бетон");
    EXPECT_EQ(DisplayWidth(Truncate("Бетонирование фундаментов", 10)), 10u);
}

TEST(CsvField, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(CsvField("Монтаж колонн"), "Монтаж колонн");
    EXPECT_EQ(CsvField("a;b"), "\"a;b\"");
    // Inner quotes are doubled and the whole field quoted.
    EXPECT_EQ(CsvField("труба \"ПП\""), "\"труба \"\"ПП\"\"\"");
    EXPECT_EQ(CsvField("две\nстроки"), "\"две\nстроки\"");
}

TEST(EqualNoCase, IgnoresCaseOfLatinAndCyrillicLetters)
{
    EXPECT_TRUE(EqualNoCase("монтаж КОЛОНН", "Монтаж колонн"));
    EXPECT_TRUE(EqualNoCase("Duration", "DURATION"));
    // Equal beginnings are not enough; the lengths must match too.
    EXPECT_FALSE(EqualNoCase("Монтаж", "Монтаж колонн"));
}

}  // namespace
}  // namespace korvelt
