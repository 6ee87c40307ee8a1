// The caption row of a column split by time, per breakdown code.
#include "model/PeriodCaptions.h"

#include "helpers/PlanDate.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace reports::test {

namespace {

// Runs the caption builder on a column that starts 0 wide and returns the caption texts. The width
// handed back is therefore exactly what the captions added.
std::vector<std::u16string> Captions(int32_t code, SYSTEMTIME start, SYSTEMTIME end, bool rowTotals,
                                     int32_t* width = nullptr)
{
    CReportTemplate t;
    t.TimeInterval = code;
    t.PeriodStart = start;
    t.PeriodEnd = end;
    t.RowTotals = rowTotals;
    CReportCell column("c", kFormatCenter, 0, 18, CaptionBorders(), 25.0, 25.0);
    AddPeriodCaptions(t, true, column, 145, 18, 25.0, 25.0);
    std::vector<std::u16string> out;
    // An ASSERT can't be used in a function that returns a value; if the caption row is missing,
    // at(0) below throws instead of reading past the end.
    EXPECT_EQ(column.children.size(), 1u);
    for (const CReportCell& c : column.children.at(0).children)
        out.push_back(kv::FromAnsi(c.GetText()));
    if (width)
        *width = column.width;
    return out;
}

// The zero after the month is the day of the week, which SYSTEMTIME places before the day.
SYSTEMTIME Day(WORD year, WORD month, WORD day) { return {year, month, 0, day, 0, 0, 0, 0}; }

}  // namespace

TEST(PeriodCaptions, OnePerPeriod)
{
    using List = std::vector<std::u16string>;
    struct Case {
        const char* name;
        int32_t code;
        SYSTEMTIME start, end;
        bool rowTotals;
        List expected;
    };
    // Captions name whole calendar periods even when the report starts or ends inside one:
    // Wednesday 6 March gives the week from Monday the 4th, and the end on the 12th gives a week
    // to the 17th. The period's last day counts, so 1 January 2025 alone brings the caption 2025.
    // Year 65535 is the largest a WORD can hold, so a walk that stepped on from it would wrap and
    // not reach its end. An unknown code or a reversed period still adds the caption row, but
    // leaves it empty.
    const Case cases[] = {
        {"months", TI_MONTHS, Day(2024, 3, 1), Day(2024, 5, 31), false, {u"март 2024", u"апрель 2024", u"май 2024"}},
        {"months with totals", TI_MONTHS, Day(2024, 3, 1), Day(2024, 5, 31), true,
         {u"март 2024", u"апрель 2024", u"май 2024", u"Итог"}},
        {"weeks from a Wednesday", TI_WEEKS, Day(2024, 3, 6), Day(2024, 3, 12), false,
         {u"04.03.2024 - 10.03.2024", u"11.03.2024 - 17.03.2024"}},
        {"quarters from 15 February", TI_QUARTERS, Day(2024, 2, 15), Day(2024, 4, 30), false,
         {u"1 квартал 2024", u"2 квартал 2024"}},
        {"days", TI_DAYS, Day(2024, 2, 28), Day(2024, 3, 1), false, {u"28.02.2024", u"29.02.2024", u"01.03.2024"}},
        {"years", TI_YEARS, Day(2023, 6, 1), Day(2025, 1, 1), false, {u"2023", u"2024", u"2025"}},
        {"the last year ends the walk", TI_YEARS, Day(65534, 6, 1), Day(65535, 12, 31), false, {u"65534", u"65535"}},
        {"an unknown code", 9, Day(2024, 1, 1), Day(2024, 2, 1), false, {}},
        {"end before start", TI_DAYS, Day(2024, 2, 1), Day(2024, 1, 1), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t width = 0;
        EXPECT_EQ(Captions(c.code, c.start, c.end, c.rowTotals, &width), c.expected);
        // Each caption widens the column by 145, the total included: three months and a total make
        // 580. With no captions the width stays 0.
        EXPECT_EQ(width, int32_t(145 * c.expected.size()));
    }
}

}  // namespace reports::test

namespace reports::test {

// The date moves the captions make, at the ends of months and years.
TEST(PeriodCaptions, DateMovesAtMonthEnds)
{
    using common::DateMake;
    using common::SPlanDate;
    struct Case {
        const char* name;
        SPlanDate from;
        // The moves change the date in place, so the loop works on a copy and the case table stays
        // as written.
        void (*move)(SPlanDate&);
        SPlanDate expected;
    };
    // A day the target month lacks is cut to that month's last day: 30 November plus a quarter
    // becomes 29 February 2024, with the 08:00 kept. From 31 December the result is 31 March;
    // moving month by month and cutting at February would end on the 29th.
    const Case cases[] = {
        {"quarter from 30 November", DateMake(2023, 11, 30, 8, 0), &common::DateAddQuarter, DateMake(2024, 2, 29, 8, 0)},
        {"quarter from 31 December", DateMake(2023, 12, 31, 0, 0), &common::DateAddQuarter, DateMake(2024, 3, 31, 0, 0)},
        {"year from 29 February", DateMake(2024, 2, 29, 0, 0), &common::DateAddYear, DateMake(2025, 2, 28, 0, 0)},
    };
    for (const Case& c : cases) {
        SPlanDate d = c.from;
        c.move(d);
        EXPECT_FALSE(common::DateNotEqual(d, c.expected)) << c.name;
    }
    struct Weekday {
        SPlanDate date;
        int expected;
    };
    // Monday is 1 and Saturday 6. The two entries for 31 December 1999 differ only in their time,
    // which must not push the weekday on to the next day.
    const Weekday weekdays[] = {{DateMake(2000, 1, 1, 0, 0), 6},
                                {DateMake(2000, 1, 3, 0, 0), 1},
                                {DateMake(1999, 12, 31, 0, 0), 5},
                                {DateMake(1999, 12, 31, 23, 30), 5}};
    for (const Weekday& w : weekdays)
        EXPECT_EQ(common::DateDayOfWeek(w.date), w.expected) << int(w.date.day) << " " << int(w.date.hour);
    // Equal dates count as greater or equal, and a difference of one minute is enough to decide.
    EXPECT_TRUE(common::DateGreaterOrEqual(DateMake(2024, 1, 1, 10, 0), DateMake(2024, 1, 1, 10, 0)));
    EXPECT_FALSE(common::DateGreaterOrEqual(DateMake(2024, 1, 1, 10, 0), DateMake(2024, 1, 1, 10, 1)));
}

}  // namespace reports::test
