// OLE dates and SYSTEMTIME.
#include <kvcom/variant.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The day of week stays zero, so a conversion from this value cannot depend on that field being
// right.
SYSTEMTIME Time(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    SYSTEMTIME st{};
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

struct DateCase {
    SYSTEMTIME time;
    DATE date;
    WORD dayOfWeek;
};

// Day zero is 30 December 1899. The whole part of a date counts days with its sign, but the
// fraction always runs forward from midnight: -1.25 is 29 December at 06:00, not 28 December at
// 18:00. Each row is checked in both directions.
TEST(OleDate, Table)
{
    const DateCase cases[] = {
        {Time(2000, 1, 1), 36526.0, 6},
        {Time(1899, 12, 30, 6), 0.25, 6},
        {Time(1899, 12, 29, 6), -1.25, 5},
        {Time(1899, 12, 30), 0.0, 6},
        {Time(1899, 12, 31, 12), 1.5, 0},
        {Time(1900, 1, 1), 2.0, 1},
        {Time(1900, 3, 1), 61.0, 4},
        {Time(1899, 12, 28, 18), -2.75, 4},
        {Time(2024, 2, 29, 18), 45351.75, 4},
        {Time(100, 1, 1), -657434.0, 5},
        {Time(9999, 12, 31), 2958465.0, 5},
    };
    for (const DateCase& c : cases) {
        // The start value lies outside the valid range, so a call that succeeds without writing
        // its result is caught.
        DATE d = -1e9;
        ASSERT_TRUE(SystemTimeToVariantTime(&c.time, &d)) << c.date;
        EXPECT_DOUBLE_EQ(d, c.date);
        SYSTEMTIME back{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &back)) << c.date;
        EXPECT_EQ(back.wYear, c.time.wYear) << c.date;
        EXPECT_EQ(back.wMonth, c.time.wMonth) << c.date;
        EXPECT_EQ(back.wDay, c.time.wDay) << c.date;
        EXPECT_EQ(back.wHour, c.time.wHour) << c.date;
        EXPECT_EQ(back.wMinute, c.time.wMinute) << c.date;
        EXPECT_EQ(back.wSecond, c.time.wSecond) << c.date;
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.date;
    }
}

TEST(OleDate, MillisecondsIgnoredOnTheWayIn)
{
    DATE a, b;
    const SYSTEMTIME withMs = Time(2000, 1, 1, 10, 20, 30, 999);
    const SYSTEMTIME without = Time(2000, 1, 1, 10, 20, 30);
    ASSERT_TRUE(SystemTimeToVariantTime(&withMs, &a));
    ASSERT_TRUE(SystemTimeToVariantTime(&without, &b));
    // Exact equality is intended: the 999 ms must be dropped, neither rounded up to second 31 nor
    // kept as a fraction.
    EXPECT_EQ(a, b);
}

// Offsets are written as seconds over 86400, so 1.4 s gives second 1 and 1.6 s gives second 2. A
// carry must reach the day. For negative dates the carry goes from -1.9999965 to -1.0's following
// day, 30 December; rounding the raw number to -2.0 would land on 28 December.
TEST(OleDate, NearestSecondOnTheWayOut)
{
    struct Case {
        DATE date;
        WORD day, hour, minute, second;
    } cases[] = {
        {36526.0 + 1.4 / 86400, 1, 0, 0, 1},
        {36526.0 + 1.6 / 86400, 1, 0, 0, 2},
        {36526.0 + 86399.7 / 86400, 2, 0, 0, 0},  // rounds into the next day
        {-1.0 - 86399.7 / 86400, 30, 0, 0, 0},    // 29 Dec 23:59:59.7 -> 30 Dec
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st)) << c.date;
        EXPECT_EQ(st.wDay, c.day) << c.date;
        EXPECT_EQ(st.wHour, c.hour) << c.date;
        EXPECT_EQ(st.wMinute, c.minute) << c.date;
        EXPECT_EQ(st.wSecond, c.second) << c.date;
        EXPECT_EQ(st.wMilliseconds, 0);
    }
}

TEST(OleDate, RangeAndInvalidFields)
{
    SYSTEMTIME st{};
    // The first valid day is -657434. Half a day "below" it is still that day at noon, because the
    // fraction counts forward, while -657435 is the day before.
    EXPECT_FALSE(VariantTimeToSystemTime(-657435.0, &st));
    EXPECT_TRUE(VariantTimeToSystemTime(-657434.5, &st));
    EXPECT_EQ(st.wYear, 100);
    EXPECT_EQ(st.wHour, 12);
    EXPECT_FALSE(VariantTimeToSystemTime(2958466.0, &st));
    // The value is about 0.0009 s short of midnight, so rounding to the second carries it into
    // year 10000, although the input itself is below the limit.
    EXPECT_FALSE(VariantTimeToSystemTime(2958465.99999999, &st)) << "rounds past 31 Dec 9999";
    EXPECT_FALSE(VariantTimeToSystemTime(std::nan(""), &st));

    // Each entry breaks one field. 1900 is not a leap year, being divisible by 100 but not by 400,
    // whereas 2000 is, as the last check confirms.
    const SYSTEMTIME bad[] = {
        Time(99, 12, 31), Time(10000, 1, 1), Time(2000, 0, 1), Time(2000, 13, 1), Time(2000, 2, 30),
        Time(1900, 2, 29), Time(2000, 1, 0), Time(2000, 1, 1, 24), Time(2000, 1, 1, 0, 60), Time(2000, 1, 1, 0, 0, 60),
    };
    for (const SYSTEMTIME& t : bad) {
        DATE d = 7;
        EXPECT_FALSE(SystemTimeToVariantTime(&t, &d)) << t.wYear << "-" << t.wMonth << "-" << t.wDay;
        // A rejected time must leave the caller's output untouched.
        EXPECT_EQ(d, 7);
    }
    const SYSTEMTIME leap = Time(2000, 2, 29);
    DATE d;
    EXPECT_TRUE(SystemTimeToVariantTime(&leap, &d));
}

TEST(OleDate, ClockReadsAPlausibleTime)
{
    SYSTEMTIME local{}, utc{};
    GetLocalTime(&local);
    GetSystemTime(&utc);
    // Only loose bounds are possible, since the result depends on the machine's clock and time
    // zone.
    EXPECT_GE(utc.wYear, 2024);
    EXPECT_GE(local.wMonth, 1);
    EXPECT_LE(local.wMonth, 12);
    EXPECT_LT(utc.wMilliseconds, 1000);
    DATE d;
    EXPECT_TRUE(SystemTimeToVariantTime(&utc, &d));
}

}  // namespace
