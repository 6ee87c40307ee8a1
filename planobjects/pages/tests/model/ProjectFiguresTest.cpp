/*
 * Checks the figures and texts of project statistics: earned value, working time between two
 * moments, day counts, and the formatting of titles, money and dates. The calendar reaches the
 * functions as a callback, so the tests supply small made-up calendars in place of a real one.
 * Earned value and working time run through tables of cases, many of them at the edges where a
 * divisor is zero or a range is empty.
 */
#include "pages/model/ProjectFigures.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace osgard::pages::test {

namespace {

common::SPlanDate At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return common::DateMake(year, month, day, hour, minute);
}

// Every day works the same shifts, except the days off of a five-day week
// when `weekends` is set.
DayShiftsQuery EveryDay(std::vector<DayShift> shifts, bool weekends = false)
{
    // Both arguments are captured by value, so the query can be kept in the case table after
    // EveryDay has returned.
    return [shifts, weekends](int day, int month, int year, std::vector<DayShift>& out) {
        // Days 6 and 7 are Saturday and Sunday. Returning false reports a day without shifts and
        // leaves `out` untouched.
        if (weekends && common::DateDayOfWeek(common::DateMakeDay(year, month, day)) >= 6)
            return false;
        out = shifts;
        return true;
    };
}

// Cuts to two decimals without rounding: (200 - 60) / (200 - 50) = 0.9333 becomes 0.93. With 50000
// spent of 100 the ratio is about -0.0008 and becomes 0.
double RoundedToGo(double budget, double performed, double actual)
{
    return double(int64_t((budget - performed) / (budget - actual) * 100)) / 100;
}

}  // namespace

TEST(ProjectFigures, EarnedValue)
{
    struct Case {
        const char* what;
        EarnedValueInput in;
        // For the ordinary case: 60 - 80 = -20, 60 - 50 = 10, 60 / 80 = 0.75 and 60 / 50 = 1.2.
        // The forecast is 140 / 1.2 + 50, about 166.67, which leaves about 33.33 of the budget of
        // 200.
        EarnedValueFigures out;
    };
    // Edge cases have fixed answers in place of a division by zero: an index is 0 when nothing was
    // planned or spent, and the performance to go is 1 when the budget equals the actual or the
    // performed sum. If the cost index is 0 or rounds to it, the forecast is the total cost of
    // 500, so a budget of 100 gives -400.
    const Case cases[] = {
        {"no report date, no base plan", {0, 80, 60, 0, false, 500},
         {0, 80, 60, -20, 60, 0, 0.75, 0, 500, -500}},
        {"ordinary figures", {50, 80, 60, 200, true, 500},
         {50, 80, 60, -20, 10, 0.93, 0.75, 1.2, (200 - 60) / 1.2 + 50, 200 - ((200 - 60) / 1.2 + 50)}},
        {"budget spent as actually performed", {200, 80, 60, 200, true, 500},
         {200, 80, 60, -20, -140, 1, 0.75, 0.3, (200 - 60) / 0.3 + 200, 200 - ((200 - 60) / 0.3 + 200)}},
        {"budget equal to the performed base", {50, 80, 200, 200, true, 500},
         {50, 80, 200, 120, 150, 1, 2.5, 4, 50, 150}},
        {"nothing planned", {50, 0, 60, 200, true, 500},
         {50, 0, 60, 60, 10, 0.93, 0, 1.2, (200 - 60) / 1.2 + 50, 200 - ((200 - 60) / 1.2 + 50)}},
        {"a cost index that rounds to 0 takes the total cost", {50000, 80, 60, 100, true, 500},
         {50000, 80, 60, -20, -49940, RoundedToGo(100, 60, 50000), 0.75, 0.0012, 500, -400}},
    };
    for (const Case& c : cases) {
        const EarnedValueFigures f = ComputeEarnedValue(c.in);
        EXPECT_DOUBLE_EQ(f.actualCost, c.out.actualCost) << c.what;
        EXPECT_DOUBLE_EQ(f.plannedBase, c.out.plannedBase) << c.what;
        EXPECT_DOUBLE_EQ(f.performedBase, c.out.performedBase) << c.what;
        EXPECT_DOUBLE_EQ(f.costVariance, c.out.costVariance) << c.what;
        EXPECT_DOUBLE_EQ(f.scheduleVariance, c.out.scheduleVariance) << c.what;
        // Ratios and what is derived from them are compared with a tolerance, since the division
        // leaves small errors in the last digits.
        EXPECT_NEAR(f.performanceToGo, c.out.performanceToGo, 1e-9) << c.what;
        EXPECT_NEAR(f.scheduleIndex, c.out.scheduleIndex, 1e-9) << c.what;
        EXPECT_NEAR(f.costIndex, c.out.costIndex, 1e-9) << c.what;
        EXPECT_NEAR(f.forecast, c.out.forecast, 1e-9) << c.what;
        EXPECT_NEAR(f.forecastVariance, c.out.forecastVariance, 1e-9) << c.what;
    }
}

TEST(ProjectFigures, WorkingMinutes)
{
    const std::vector<DayShift> day{{8, 0, 17, 0}};
    struct Case {
        const char* what;
        common::SPlanDate from, to;
        DayShiftsQuery shifts;
        // The shift {22:00, 6:00} ends on the next day and gives 8 hours. In the last case the
        // shift at 1:00 follows one that starts at 18:00, so it falls on 3 March, outside the
        // range, and 5 hours remain. A reversed range gives 0, not a negative number.
        int64_t minutes;
    };
    const Case cases[] = {
        {"a night shift over the whole night", At(2026, 3, 2, 20), At(2026, 3, 3, 8), EveryDay({{22, 0, 6, 0}}),
         8 * 60},
        {"a start in the afternoon", At(2026, 3, 2, 14), At(2026, 3, 2, 23), EveryDay(day), 3 * 60},
        {"Monday 14:00 to Wednesday 10:00", At(2026, 3, 2, 14), At(2026, 3, 4, 10), EveryDay(day), 12 * 60},
        {"a finish inside the shift", At(2026, 3, 2, 8), At(2026, 3, 2, 12), EveryDay(day), 4 * 60},
        {"days off add nothing", At(2026, 3, 6, 8), At(2026, 3, 9, 17, 0), EveryDay(day, true), 9 * 60 + 9 * 60},
        {"a start after the finish", At(2026, 3, 3), At(2026, 3, 2), EveryDay(day), 0},
        {"a second shift after midnight lies on the next day", At(2026, 3, 2, 0), At(2026, 3, 3, 0),
         EveryDay({{18, 0, 23, 0}, {1, 0, 3, 0}}), 5 * 60},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WorkingMinutesBetween(c.from, c.to, c.shifts), c.minutes) << c.what;
}

TEST(ProjectFigures, DayCounts)
{
    EXPECT_EQ(CalendarDaysBetween(At(2026, 3, 2), At(2026, 3, 2)), 0);
    EXPECT_EQ(CalendarDaysBetween(At(2026, 3, 2), At(2026, 3, 9)), 7);
    EXPECT_EQ(CalendarDaysBetween(At(2026, 3, 2), At(2026, 3, 9, 12)), 8) << "a part of a day counts whole";
    EXPECT_EQ(CalendarDaysBetween(At(2026, 3, 9), At(2026, 3, 2)), 0);
    // Reports type 2 at weekends and 0 otherwise. The 14 days from Monday, 2 March 2026, hold two
    // full weeks, hence 10 working days.
    const DayTypeQuery week = [](int day, int month, int year) {
        return common::DateDayOfWeek(common::DateMakeDay(year, month, day)) >= 6 ? 2 : 0;
    };
    EXPECT_EQ(CountWorkingDays(At(2026, 3, 2), 14, week), 10);
    EXPECT_EQ(CountWorkingDays(At(2026, 3, 2), 0, week), 0);
    EXPECT_TRUE(IsWorkingDayType(0));
    EXPECT_TRUE(IsWorkingDayType(1));
    EXPECT_FALSE(IsWorkingDayType(2));
    EXPECT_FALSE(IsWorkingDayType(3));
}

TEST(ProjectFigures, Texts)
{
    EXPECT_EQ(StatisticsTitle(u"Дом"), u"Статистика проекта \"Дом\"");
    // The words before the name take 20 characters with the opening quote, so 40 letters and the
    // closing quote make 61, over the limit of 45. The first 41 are kept, 21 letters of the name
    // among them, and the dots and the quote fill the other four.
    const std::u16string forty(40, u'Ж');
    const std::u16string title = StatisticsTitle(forty);
    EXPECT_EQ(title, (u"Статистика проекта \"" + forty).substr(0, 41) + u"...\"");
    EXPECT_EQ(title.size(), 45u);
    // A title of exactly 45 characters stays whole.
    const std::u16string fits(45 - 21, u'a');
    EXPECT_EQ(StatisticsTitle(fits), u"Статистика проекта \"" + fits + u"\"");
    kv::SetUserLanguage("ru");
    EXPECT_EQ(MoneyText(350.75), u"350,75");
    kv::SetUserLanguage("en");
    EXPECT_EQ(MoneyText(350.75), u"350.75");
    kv::SetUserLanguage("");
    SYSTEMTIME date{};
    // A year of three digits tells the two formats apart: DateText fills it to four digits and
    // ShortDateText does not, while both pad the day and the month.
    date.wYear = 987;
    date.wMonth = 3;
    date.wDay = 7;
    EXPECT_EQ(DateText(date), u"07.03.0987");
    EXPECT_EQ(ShortDateText(date), u"07.03.987");
    EXPECT_EQ(CountText("%d кдн", 12), u"12 кдн");
}

}  // namespace osgard::pages::test
