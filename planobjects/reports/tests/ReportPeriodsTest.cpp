// The periods of a split column: each lines up with its caption by position.
#include "model/PeriodCaptions.h"
#include "model/ReportPeriods.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace reports::test {

namespace {

SYSTEMTIME PeriodDay(WORD year, WORD month, WORD day) { return {year, month, 0, day, 0, 0, 0, 0}; }

// The time is part of the text so that a period ending at midnight instead of 23:59 shows up as a
// difference.
std::string Text(const SPlanDate& d)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", d.day, d.month, d.year, d.hour, d.minute);
    return text;
}

}  // namespace

TEST(ReportPeriods, WalkTheReportPeriodLikeTheCaptions)
{
    struct Case {
        const char* name;
        int32_t code;
        SYSTEMTIME start, end;
        std::vector<std::string> expected;  // start - end of each period
    };
    // Unlike the captions, the periods are cut to the report's own dates: the week around
    // Wednesday 10 January starts on the 10th, not on Monday the 8th, and the last one stops on
    // the 16th. A quarter entered in March has only March in it. Ends lie at 23:59, one minute
    // before the next period begins, so no day belongs to two periods.
    const Case cases[] = {
        {"months from the middle of one",
         TI_MONTHS,
         PeriodDay(2024, 2, 15),
         PeriodDay(2024, 4, 30),
         {"15.02.2024 00:00 - 29.02.2024 23:59", "01.03.2024 00:00 - 31.03.2024 23:59",
          "01.04.2024 00:00 - 30.04.2024 23:59"}},
        {"quarters from March",
         TI_QUARTERS,
         PeriodDay(2024, 3, 1),
         PeriodDay(2024, 4, 30),
         {"01.03.2024 00:00 - 31.03.2024 23:59", "01.04.2024 00:00 - 30.04.2024 23:59"}},
        {"weeks from a Wednesday",
         TI_WEEKS,
         PeriodDay(2024, 1, 10),
         PeriodDay(2024, 1, 16),
         {"10.01.2024 00:00 - 14.01.2024 23:59", "15.01.2024 00:00 - 16.01.2024 23:59"}},
        {"days", TI_DAYS, PeriodDay(2024, 1, 10), PeriodDay(2024, 1, 11),
         {"10.01.2024 00:00 - 10.01.2024 23:59", "11.01.2024 00:00 - 11.01.2024 23:59"}},
        {"an end before the start", TI_MONTHS, PeriodDay(2024, 3, 1), PeriodDay(2024, 2, 1), {}},
        {"an unknown code", 9, PeriodDay(2024, 3, 1), PeriodDay(2024, 4, 1), {}},
    };
    for (const Case& c : cases) {
        CReportTemplate t;
        t.TimeInterval = c.code;
        t.PeriodStart = c.start;
        t.PeriodEnd = c.end;
        std::vector<std::string> got;
        for (const SReportPeriod& p : ReportPeriods(t))
            got.push_back(Text(p.start) + " - " + Text(p.end));
        EXPECT_EQ(got, c.expected) << c.name;
        // Amounts are matched to captions by position, so both walks have to give the same number
        // of entries. An unknown code is no split interval and is left out here; the reversed
        // period is included, with zero on both sides.
        if (IsSplitInterval(c.code)) {
            CReportCell column("c", kFormatCenter, 0, 18, CaptionBorders(), 1.0, 1.0);
            AddPeriodCaptions(t, false, column, 110, 18, 1.0, 1.0);
            EXPECT_EQ(column.children.at(0).children.size(), got.size()) << c.name;
        }
    }
}

TEST(ReportPeriods, SumsCountBothEndDays)
{
    DayMap map;
    // The amounts 1, 2 and 4 give a different sum for each combination of days, so a wrong result
    // tells which day was missed or added.
    AddToDay(map, common::DateMakeDay(2024, 3, 1), 1.0);
    AddToDay(map, common::DateMakeDay(2024, 3, 31), 2.0);
    AddToDay(map, common::DateMakeDay(2024, 4, 1), 4.0);
    CReportTemplate t;
    // The start carries a time of 10:30, yet the amount of 1 March still counts: sums go by whole
    // days. 1 + 2 = 3, with 1 April outside.
    t.PeriodStart = {2024, 3, 0, 1, 10, 30, 0, 0};
    t.PeriodEnd = PeriodDay(2024, 3, 31);
    EXPECT_EQ(SumReportPeriod(map, t), 3.0);
    // From 2 March to 1 April takes in the second and third amounts, 2 + 4 = 6.
    EXPECT_EQ(SumDays(map, common::DateMakeDay(2024, 3, 2), common::DateMake(2024, 4, 1, 23, 59)), 6.0);
}

}  // namespace reports::test
