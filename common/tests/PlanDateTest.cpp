/*
 * Checks dates kept as separate fields against a count of minutes that starts at 0 on 1 January of
 * year 1. In this calendar every fourth year is a leap year, centuries included, so time runs in
 * cycles of 1461 days. Many tests reach one result by two routes, such as by fields and by
 * minutes, and require both to agree. Fields outside their ranges are tried as well, since they
 * are clamped and not refused.
 */
#include "common/PlanDate.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

using namespace common;

namespace {

// Plain ints, so that inputs such as -5 or 70000 can be written down. The order is year first,
// while SPlanDate's own initializers start with the minute.
struct Ymdhm {
    int year, month, day, hour, minute;
};

void ExpectDate(const SPlanDate& d, Ymdhm e)
{
    EXPECT_EQ(d.year, e.year);
    EXPECT_EQ(d.month, e.month);
    EXPECT_EQ(d.day, e.day);
    EXPECT_EQ(d.hour, e.hour);
    EXPECT_EQ(d.minute, e.minute);
}

}  // namespace

TEST(PlanDate, MinuteCountsOfKnownMoments)
{
    struct Case {
        Ymdhm date;
        // Year 2000 follows 1999 years: 499 cycles of 1461 days and three years of 365 make 730134
        // days, times 1440 is 1051392960. Each row is checked in both directions.
        int64_t minutes;
    } cases[] = {
        {{1, 1, 1, 0, 0}, 0},
        {{1, 1, 1, 0, 1}, 1},
        {{1, 1, 2, 0, 0}, 1440},
        {{4, 12, 31, 0, 0}, 2102400},  // day 1460 of the first cycle
        {{5, 1, 1, 0, 0}, 2103840},    // one whole cycle
        {{2000, 1, 1, 0, 0}, 1051392960},
        {{1900, 2, 29, 12, 30}, (int64_t(365 * 1899 + 1899 / 4 + 31 + 28) * 24 + 12) * 60 + 30},
    };
    for (const Case& c : cases) {
        SPlanDate d = DateMake(c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute);
        EXPECT_EQ(DateToMinutes(d), c.minutes) << c.date.year << "-" << c.date.month << "-" << c.date.day;
        ExpectDate(DateFromMinutes(c.minutes), c.date);
    }
}

TEST(PlanDate, RoundTripEveryDayOfTwoCycles)
{
    for (int64_t day = 0; day < 2 * 1461 + 3; ++day) {
        // A time of 17:45 is added so that a mix-up of day and time of day would show. The range
        // runs three days into a third cycle, past two leap days at cycle ends.
        const int64_t m = day * 1440 + 17 * 60 + 45;
        EXPECT_EQ(DateToMinutes(DateFromMinutes(m)), m) << "day " << day;
    }
}

TEST(PlanDate, MakeClampsEveryField)
{
    struct Case {
        // The day is held to the length of the month that results from clamping: month 13 becomes
        // 12, so day 40 becomes 31, and 31 April becomes 30. Year 65535 is the most its 16-bit
        // field can hold.
        Ymdhm in, out;
    } cases[] = {
        {{0, 13, 40, 25, 70}, {1, 12, 31, 23, 59}},
        {{1900, 2, 30, 0, 0}, {1900, 2, 29, 0, 0}},  // no century rule
        {{2001, 2, 29, 0, 0}, {2001, 2, 28, 0, 0}},
        {{2000, 0, 0, -1, -1}, {2000, 1, 1, 0, 0}},
        {{-5, 4, 31, 10, 10}, {1, 4, 30, 10, 10}},
        {{70000, 1, 1, 0, 0}, {65535, 1, 1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectDate(DateMake(c.in.year, c.in.month, c.in.day, c.in.hour, c.in.minute), c.out);
}

TEST(PlanDate, NegativeMinutesGiveTheInitialValue)
{
    // No date lies before the start, so a negative count gives the same value as DateInit.
    ExpectDate(DateFromMinutes(-5), {1, 1, 1, 0, 0});
    SPlanDate d = DateMake(2020, 5, 5, 5, 5);
    DateInit(d);
    ExpectDate(d, {1, 1, 1, 0, 0});
}

TEST(PlanDate, DayOfWeek)
{
    struct Case {
        Ymdhm date;
        // Monday is 1 and Sunday is 7. The time of day has no influence, as the two rows for 31
        // December 1999 show.
        int dow;
    } cases[] = {
        {{2000, 1, 1, 0, 0}, 6},   {{2000, 1, 2, 0, 0}, 7},  {{2000, 1, 3, 0, 0}, 1},
        {{1999, 12, 31, 12, 0}, 5}, {{1999, 12, 31, 23, 59}, 5}, {{2026, 12, 13, 0, 0}, 7},
        {{1970, 1, 1, 0, 0}, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateDayOfWeek(DateMake(c.date.year, c.date.month, c.date.day, c.date.hour, c.date.minute)), c.dow)
            << c.date.year << "-" << c.date.month << "-" << c.date.day;
}

TEST(PlanDate, DiffDaysTruncatesTowardZero)
{
    // Full 24-hour spans are counted, not midnights passed. From the 1st at 23:00 to the 2nd at
    // 1:00 is two hours and gives 0 in both directions; from the 1st at 1:00 to the 2nd at 23:00
    // is 46 hours and gives 1.
    const SPlanDate d2at1 = DateMake(2010, 3, 2, 1, 0);
    const SPlanDate d1at23 = DateMake(2010, 3, 1, 23, 0);
    const SPlanDate d2at23 = DateMake(2010, 3, 2, 23, 0);
    const SPlanDate d1at1 = DateMake(2010, 3, 1, 1, 0);
    EXPECT_EQ(DateDiffDays(d2at1, d1at23), 0);
    EXPECT_EQ(DateDiffDays(d1at23, d2at1), 0);
    EXPECT_EQ(DateDiffDays(d2at23, d1at1), 1);
    EXPECT_EQ(DateDiffMinutes(d2at1, d1at23), 120);
}

TEST(PlanDate, Moving)
{
    SPlanDate d = DateMake(2001, 11, 30, 8, 15);
    // Three months after 30 November is February, so the day is cut to 28. A year after 29
    // February is cut the same way.
    DateAddQuarter(d);
    ExpectDate(d, {2002, 2, 28, 8, 15});
    d = DateMake(2004, 2, 29, 9, 0);
    DateAddYear(d);
    ExpectDate(d, {2005, 2, 28, 9, 0});
    d = DateMake(2004, 12, 31, 23, 59);
    DateAddMinute(d);
    ExpectDate(d, {2005, 1, 1, 0, 0});
    DateAddDays(d, -1);
    ExpectDate(d, {2004, 12, 31, 0, 0});
    DateAddDay(d);
    ExpectDate(d, {2005, 1, 1, 0, 0});

    // The next day by its fields is the day a minute count gives, for every
    // date: month and year ends, leap days of the plan's calendar (1900
    // is one), fields out of their range and the last years.
    static const SPlanDate kDays[] = {
        {15, 8, 28, 2, 1900}, {15, 8, 29, 2, 1900}, {0, 0, 28, 2, 2001}, {59, 23, 31, 12, 2004},
        {0, 0, 30, 4, 2026},  {0, 0, 31, 4, 2026},  {0, 0, 0, 3, 2026},  {0, 0, 1, 13, 2026},
        {0, 24, 1, 1, 2026},  {60, 0, 1, 1, 2026},  {0, 0, 1, 1, 0},     {0, 0, 31, 12, 65534},
        {0, 0, 31, 12, 65535}, {0, 0, 1, 1, 65535},
    };
    for (const SPlanDate& day : kDays) {
        // The expected date comes from the minute count and not from the table, so a row needs
        // only its start: from 28 February 1900 both routes must reach the 29th.
        SPlanDate byFields = day, byMinutes = day;
        DateAddDay(byFields);
        DateAddDays(byMinutes, 1);
        EXPECT_EQ(DateOrderKey(byFields), DateOrderKey(byMinutes))
            << day.year << "-" << int(day.month) << "-" << int(day.day) << " " << int(day.hour) << ":"
            << int(day.minute);
    }
}

TEST(PlanDate, SettersKeepTheOtherFields)
{
    SPlanDate d = DateMake(2003, 3, 31, 7, 45);
    // The day goes back to 1, so 31 March cannot become a day that February lacks.
    DateSetYearMonth(d, 2003, 2);
    ExpectDate(d, {2003, 2, 1, 7, 45});
    // Hour 30 is held at 23 while the minute is taken as given.
    DateSetTimeOfDay(d, 30, 10);
    ExpectDate(d, {2003, 2, 1, 23, 10});
    SYSTEMTIME st{2011, 6, 0, 15, 12, 34, 56, 789};
    // Takes over year, month and day only, so the time stays 23:10. DateFromSystemTime takes the
    // time too and drops the seconds.
    DateSetDayFromSystemTime(st, d);
    ExpectDate(d, {2011, 6, 15, 23, 10});
    ExpectDate(DateFromSystemTime(st), {2011, 6, 15, 12, 34});
}

// Setting the time of day is DateMake of the date's own fields and the
// time, for whole dates and for fields out of their ranges alike.
TEST(PlanDate, TimeOfDayAsDateMakeHasIt)
{
    // The ends of every month of a four-year cycle, one day past them too,
    // and fields out of their ranges.
    std::vector<SPlanDate> dates = {
        {0, 0, 29, 2, 1900}, {0, 0, 31, 12, 65535}, {0, 0, 0, 5, 2003},  {0, 0, 1, 0, 2003},
        {0, 0, 1, 13, 2003}, {0, 0, 255, 255, 0},   {7, 9, 15, 6, 0},    {99, 99, 1, 1, 1},
    };
    // The four years hold one leap year, and days 28 to 32 cover each month's last day and at
    // least one day past it.
    for (int year = 2000; year < 2004; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 28; day <= 32; ++day)
                dates.push_back({0, 0, uint8_t(day), uint8_t(month), uint16_t(year)});
    // The pairs step just outside the ranges on both sides. The INT_MAX and INT_MIN pair needs
    // clamping before any arithmetic, which would overflow.
    static const int kTimes[][2] = {{0, 0}, {23, 59}, {24, 60}, {-1, -1}, {12, 30}, {INT_MAX, INT_MIN}};
    for (const SPlanDate& date : dates)
        for (const auto& t : kTimes) {
            SPlanDate set = date;
            DateSetTimeOfDay(set, t[0], t[1]);
            EXPECT_EQ(DateOrderKey(set), DateOrderKey(DateMake(date.year, date.month, date.day, t[0], t[1])))
                << date.year << "-" << int(date.month) << "-" << int(date.day) << " " << t[0] << ":" << t[1];
        }
}

TEST(PlanDate, SystemTimeConversions)
{
    SYSTEMTIME st;
    // Fills the structure with junk first, so that a field the conversion leaves alone, such as
    // the seconds, would not pass as zero.
    std::memset(&st, 0xAB, sizeof st);
    DateToSystemTime(DateMake(2000, 1, 2, 3, 4), &st);
    EXPECT_EQ(st.wYear, 2000);
    EXPECT_EQ(st.wMonth, 1);
    EXPECT_EQ(st.wDay, 2);
    EXPECT_EQ(st.wHour, 3);
    EXPECT_EQ(st.wMinute, 4);
    EXPECT_EQ(st.wSecond, 0);
    EXPECT_EQ(st.wMilliseconds, 0);
    // The weekday has DateDayOfWeek's numbering, where Sunday is 7; Windows itself writes 0 for
    // it.
    EXPECT_EQ(st.wDayOfWeek, 7);
    DateToSystemTime(SPlanDate{}, nullptr);  // nothing to write

    // From a minute count in one step, as through a plan date: before the
    // start, each day of a week, a leap day, and years held at the top.
    const int64_t minutesAt65535 = DateToMinutes(DateMake(65535, 12, 31, 23, 59));
    for (int64_t m : {int64_t(-1), int64_t(0), int64_t(1439), DateToMinutes(DateMake(2000, 1, 2, 3, 4)),
                      DateToMinutes(DateMake(2024, 2, 29, 23, 59)), minutesAt65535, minutesAt65535 + 1,
                      minutesAt65535 + 3 * 1440 + 7}) {
        for (int64_t day = 0; day < 7; ++day) {
            SYSTEMTIME through{};
            DateToSystemTime(DateFromMinutes(m + day * 1440), &through);
            const SYSTEMTIME direct = SystemTimeFromMinutes(m + day * 1440);
            // SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares every
            // field, the weekday included.
            EXPECT_EQ(std::memcmp(&direct, &through, sizeof direct), 0) << m << " + " << day << " days";
        }
    }

    // In a duration the day field is a number of days, not a date: 2 days, 3 hours and 4 minutes
    // make 3064 minutes.
    SYSTEMTIME dur{0, 0, 0, 2, 3, 4, 0, 0};
    EXPECT_EQ(DurationToMinutes(&dur), 2 * 1440 + 3 * 60 + 4);
    EXPECT_EQ(DurationToMinutes(nullptr), 0);

    SYSTEMTIME zero{};
    EXPECT_FALSE(SystemTimeIsSet(&zero));
    // One nonzero field is enough, even the milliseconds, which a plan date does not keep.
    zero.wMilliseconds = 1;
    EXPECT_TRUE(SystemTimeIsSet(&zero));
    EXPECT_FALSE(SystemTimeIsSet(nullptr));
}

TEST(PlanDate, Comparisons)
{
    const SPlanDate a = DateMake(2000, 5, 5, 10, 0);
    const SPlanDate b = DateMake(2000, 5, 5, 10, 1);
    EXPECT_TRUE(DateLess(a, b));
    EXPECT_TRUE(DateLessOrEqual(a, a));
    EXPECT_TRUE(DateGreater(b, a));
    EXPECT_TRUE(DateGreaterOrEqual(b, b));
    EXPECT_FALSE(DateNotEqual(a, a));
    EXPECT_TRUE(DateNotEqual(a, b));
    // The year outweighs all the other fields, though each of them is larger in the earlier date.
    EXPECT_TRUE(DateLess(DateMake(1999, 12, 31, 23, 59), DateMake(2000, 1, 1, 0, 0)));
}

TEST(PlanDate, Arrays)
{
    std::vector<SPlanDate> dates = MakePlanDateArray(3);
    ASSERT_EQ(dates.size(), 3u);
    ExpectDate(LatestPlanDate({}), {1, 1, 1, 0, 0});
    ExpectDate(EarliestPlanDate({}), {1, 1, 1, 0, 0});
    // minute 30, hour 8, day 14, month 7
    const uint32_t packed = 30u | (8u << 8) | (14u << 16) | (7u << 24);
    EXPECT_EQ(SetPlanDateAt(dates, 1, packed, 2012), 3u);
    // Indexes 3 and -1 lie outside and change nothing, and the size is returned all the same. The
    // latest date below is therefore still the one from 2012.
    EXPECT_EQ(SetPlanDateAt(dates, 3, packed, 2013), 3u);
    EXPECT_EQ(SetPlanDateAt(dates, -1, packed, 2013), 3u);
    ExpectDate(dates[1], {2012, 7, 14, 8, 30});
    ExpectDate(LatestPlanDate(dates), {2012, 7, 14, 8, 30});
    ExpectDate(EarliestPlanDate(dates), {1, 1, 1, 0, 0});
    // Six bytes a date: four one-byte fields and a 16-bit year, with no padding.
    EXPECT_EQ(sizeof(SPlanDate) * dates.size(), 18u);
}
