/*
 * Checks the functions that read operand text as dates, integers and reals, and those that match a
 * value against a comparison code with one or two bounds. Most tests hold a table of inputs and
 * results and run it through one loop. The fixture fixes the clock and the user language before
 * each test and resets both afterwards, because text that holds no date is read as the clock's
 * day.
 */
#include "processors/filter/FilterConditions.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace osgard;

namespace {

// "Today" for every test of this file: Wednesday 14 August 2024, mid-afternoon.
void FixedToday(SYSTEMTIME* now)
{
    *now = SYSTEMTIME{};
    now->wYear = 2024;
    now->wMonth = 8;
    now->wDay = 14;
    now->wDayOfWeek = 3;
    // The time of day is nonzero so that the tests can see TextToDate clear it.
    now->wHour = 15;
    now->wMinute = 42;
    now->wSecond = 7;
    now->wMilliseconds = 500;
}

class FilterConditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetTodayClock(&FixedToday);
        kv::SetUserLanguage("ru");
    }
    void TearDown() override
    {
        SetTodayClock(nullptr);
        kv::SetUserLanguage("");
    }
};

// Hour and minute default to midnight, so At(2024, 3, 5) is the first minute of that day.
SPlanDate At(int year, int month, int day, int hour = 0, int minute = 0)
{
    return DateMake(year, month, day, hour, minute);
}

}  // namespace

TEST_F(FilterConditions, CompareOptionNamesInCodeOrder)
{
    // Index and code agree, so a code can serve as an index into the table. The last field is the
    // operand count: 2 for the two range codes, 0 for the empty entry.
    const SCompareOptionName expected[] = {
        {0, u"", 0},
        {1, u"Равно", 1},
        {2, u"Не равно", 1},
        {3, u"Больше", 1},
        {4, u"Больше или равно", 1},
        {5, u"Меньше", 1},
        {6, u"Меньше или равно", 1},
        {7, u"В пределах", 2},
        {8, u"Вне", 2},
        {9, u"Содержит", 1},
        {10, u"Не содержит", 1},
    };
    // Has to stop the test on failure, since the loop uses one index for both arrays and would run
    // past a shorter one.
    ASSERT_EQ(std::size(CompareOptionNames), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(CompareOptionNames[i].code, expected[i].code);
        EXPECT_EQ(std::u16string(CompareOptionNames[i].text), expected[i].text) << i;
        EXPECT_EQ(CompareOptionNames[i].operands, expected[i].operands) << i;
    }
}

TEST_F(FilterConditions, TextToDateReadsTheFixedPositionsOrFallsBackToToday)
{
    struct Case {
        std::u16string text;
        int day, month, year;
    };
    // A date needs a leading run of digits and dots exactly ten characters long; day, month and
    // year then come from offsets 0, 3 and 6. "2024.03.05" gives "20", "4." and "3.05", hence day
    // 20, month 4, year 3. "0503.20245" gives "05", "3." and "0245".
    const Case cases[] = {
        {u"05.03.2024", 5, 3, 2024},
        {u"05.03.2024 10:30", 5, 3, 2024},  // the run stops at the blank
        {u"05.03.2024.", 14, 8, 2024},      // eleven characters: today
        {u"5.3.2024", 14, 8, 2024},         // eight characters: today
        {u"2024.03.05", 20, 4, 3},          // positions read as they come
        {u"", 14, 8, 2024},
        {u"вчера", 14, 8, 2024},
        {u"05-03-2024", 14, 8, 2024},       // the run is "05"
        {u"05x03x2024", 14, 8, 2024},
        {u"0503.20245", 5, 3, 245},         // separators are not looked at
        // Out-of-range fields are clamped into a real day, never left invalid.
        {u"99.99.2024", 31, 12, 2024},
        {u"31.02.2023", 28, 2, 2023},
        {u"29.02.2024", 29, 2, 2024},
        {u"00.00.0000", 1, 1, 1},
        {u"..........", 1, 1, 1},
    };
    for (const Case& c : cases) {
        const SYSTEMTIME st = TextToDate(c.text);
        const std::string label = kv::ToUtf8(c.text);
        EXPECT_EQ(st.wDay, c.day) << label;
        EXPECT_EQ(st.wMonth, c.month) << label;
        EXPECT_EQ(st.wYear, c.year) << label;
        EXPECT_EQ(st.wHour + st.wMinute + st.wSecond + st.wMilliseconds, 0) << label;
        // 5 March 2024 was a Tuesday, which would be 2, so the 3 shows that the weekday is carried
        // over and not worked out from the date.
        EXPECT_EQ(st.wDayOfWeek, 3) << label;  // as the clock gave it
    }
}

TEST_F(FilterConditions, TextToPlanDateIsAtMidnight)
{
    // Comparing in minutes would expose a leftover time of day: the 18:30 must not reach the
    // result.
    const SPlanDate d = TextToPlanDate(u"05.03.2024 18:30");
    EXPECT_EQ(DateToMinutes(d), DateToMinutes(At(2024, 3, 5)));
    EXPECT_EQ(DateToMinutes(TextToPlanDate(u"")), DateToMinutes(At(2024, 8, 14)));
}

TEST_F(FilterConditions, TextToIntReadsALeadingSignedNumber)
{
    struct Case {
        std::u16string text;
        int expected;
    };
    // The fallback 7 comes back when the text starts with neither a digit nor a minus. Once a
    // minus is accepted the fallback is out, so "-" and "--5" give 0. Reading stops at the first
    // character that doesn't fit, and numbers too large for an int stop at its limits.
    const Case cases[] = {
        {u"", 7},       {u"42", 42},   {u"-3", -3},       {u"12-3", 12},       {u"-", 0},
        {u" 5", 7},     {u"+5", 7},    {u"abc", 7},       {u"--5", 0},         {u"007", 7},
        {u"12abc", 12}, {u"0", 0},     {u"-0", 0},        {u"2147483647", INT_MAX},
        {u"-2147483648", INT_MIN},     {u"99999999999999999999", INT_MAX}, {u"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToInt(c.text, 7), c.expected) << kv::ToUtf8(c.text);
}

TEST_F(FilterConditions, IntToTextWritesPlainDecimals)
{
    struct Case {
        int value;
        std::u16string text;
    };
    // INT_MIN is the edge case: its positive counterpart doesn't fit an int, so negating it before
    // writing the digits would overflow.
    const Case cases[] = {{0, u"0"}, {7, u"7"}, {-3, u"-3"}, {1234567, u"1234567"},
                          {INT_MAX, u"2147483647"}, {INT_MIN, u"-2147483648"}};
    for (const Case& c : cases)
        EXPECT_EQ(IntToText(c.value), c.text) << c.value;
}

TEST_F(FilterConditions, TextToDoubleTakesPointOrComma)
{
    struct Case {
        std::u16string text;
        double expected;
    };
    // The fallback -1 is no readable result in this table, so it marks refused text. Two exponent
    // letters refuse the whole text ("1e3e", "eE"), while a single dangling one is tolerated:
    // "2.5e" gives 2.5 and "e5" gives 0.
    const Case cases[] = {
        {u"2.5", 2.5},  {u"2,5", 2.5},    {u"1e3", 1000}, {u"1e3e", -1},  {u"", -1},      {u"abc", -1},
        {u"1.2.3", 1.2}, {u"-4,25", -4.25}, {u"1E-2", 0.01}, {u"3 кг", 3},  {u"2.5e", 2.5}, {u"eE", -1},
        {u"e5", 0},     {u"-", 0},        {u",5", 0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToDouble(c.text, -1), c.expected) << kv::ToUtf8(c.text);
}

TEST_F(FilterConditions, TextToDoubleDoesNotDependOnTheUserLanguage)
{
    // Russian and German write a decimal comma, English a point; a conversion that followed the
    // language would fail one spelling in each round.
    for (const char* language : {"ru", "en", "de"}) {
        kv::SetUserLanguage(language);
        EXPECT_DOUBLE_EQ(TextToDouble(u"2.5", -1), 2.5) << language;
        EXPECT_DOUBLE_EQ(TextToDouble(u"2,5", -1), 2.5) << language;
    }
}

// Codes 1 to 6 look at the lower bound alone. Code 7 includes both bounds and code 8 excludes
// both, so 1 and 5 are in range and not out of it. The text codes 9 and 10 and unknown codes match
// no number.
TEST_F(FilterConditions, IntegerAndRealMatchingByCode)
{
    struct Case {
        int code, value;
        bool expected;
    };
    // Bounds 1 and 5 throughout.
    const Case cases[] = {
        {0, 1, false}, {1, 1, true},   {1, 2, false}, {2, 2, true},  {2, 1, false}, {3, 2, true},
        {3, 1, false}, {4, 1, true},   {4, 0, false}, {5, 0, true},  {5, 1, false}, {6, 1, true},
        {6, 2, false}, {7, 1, true},   {7, 5, true},  {7, 0, false}, {7, 6, false}, {8, 0, true},
        {8, 6, true},  {8, 1, false},  {8, 5, false}, {9, 1, false}, {9, 3, false}, {10, 3, false},
        {11, 3, false}, {-1, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchIntCondition(c.code, c.value, 1, 5), c.expected) << c.code << " " << c.value;
        EXPECT_EQ(MatchDoubleCondition(c.code, c.value, 1.0, 5.0), c.expected) << c.code << " " << c.value;
    }
}

TEST_F(FilterConditions, RealMatchingIsExact)
{
    // In binary, 0.1 + 0.2 comes out slightly above 0.3, and no tolerance hides that: the sum is
    // unequal and greater.
    EXPECT_FALSE(MatchDoubleCondition(CO_EQUAL, 0.1 + 0.2, 0.3, 0));
    EXPECT_TRUE(MatchDoubleCondition(CO_NOT_EQUAL, 0.1 + 0.2, 0.3, 0));
    EXPECT_TRUE(MatchDoubleCondition(CO_GREATER, 0.1 + 0.2, 0.3, 0));
    // Ordered comparisons with NaN are false, so it lies in no range.
    EXPECT_FALSE(MatchDoubleCondition(CO_IN_RANGE, std::nan(""), 0, 1));
}

TEST_F(FilterConditions, TextMatchingIgnoresCaseAndKnowsFourCodes)
{
    struct Case {
        std::u16string value, operand;
        int code;
        bool expected;
    };
    // An empty operand is contained in any text, so code 9 holds and code 10 fails with it.
    // Ordering and range codes give false even where the order would fit, as with "b" and "a"
    // under code 3. "Ёлка" is there because Ё lies outside the contiguous block of Russian
    // letters.
    const Case cases[] = {
        {u"работа", u"РАБОТА", 1, true},
        {u"Ёлка", u"ёЛКА", 1, true},
        {u"работа", u"работы", 1, false},
        {u"работа", u"работы", 2, true},
        {u"работа", u"РаБоТа", 2, false},
        {u"Земляные работы", u"РАБОТ", 9, true},
        {u"Земляные работы", u"бетон", 9, false},
        {u"Земляные работы", u"бетон", 10, true},
        {u"Земляные работы", u"земл", 10, false},
        {u"что угодно", u"", 9, true},
        {u"что угодно", u"", 10, false},
        {u"", u"", 9, true},
        {u"", u"", 1, true},
        {u"b", u"a", 3, false},
        {u"b", u"a", 4, false},
        {u"a", u"b", 5, false},
        {u"a", u"b", 6, false},
        {u"b", u"a", 7, false},
        {u"b", u"a", 8, false},
        {u"a", u"a", 0, false},
        {u"a", u"a", 11, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchTextCondition(c.value, c.operand, c.code), c.expected)
            << kv::ToUtf8(c.value) << " / " << kv::ToUtf8(c.operand) << " " << c.code;
}

// A bound stands for the 24 hours that start at it. With 5 March 00:00, a value of 5 March 23:59
// is equal and not greater, while 6 March 00:00 is greater. The upper bound takes in its whole day
// too, so 7 March 23:59 is still in range.
TEST_F(FilterConditions, DateMatchingCountsWholeDaysFromTheBound)
{
    struct Case {
        int code;
        SPlanDate value;
        bool expected;
    };
    // Lower 5 March 00:00, upper 7 March 00:00.
    const Case cases[] = {
        {1, At(2024, 3, 5, 0, 0), true},    {1, At(2024, 3, 5, 23, 59), true},  {1, At(2024, 3, 6), false},
        {1, At(2024, 3, 4, 23, 59), false}, {2, At(2024, 3, 6), true},           {2, At(2024, 3, 5, 12), false},
        {2, At(2024, 3, 4, 23, 59), true},  {3, At(2024, 3, 6), true},           {3, At(2024, 3, 5, 23, 59), false},
        {4, At(2024, 3, 5), true},          {4, At(2024, 3, 4, 23, 59), false},  {5, At(2024, 3, 4, 23, 59), true},
        {5, At(2024, 3, 5), false},         {6, At(2024, 3, 5, 23, 59), true},   {6, At(2024, 3, 6), false},
        {7, At(2024, 3, 5), true},          {7, At(2024, 3, 7, 23, 59), true},   {7, At(2024, 3, 8), false},
        {7, At(2024, 3, 4, 23, 59), false}, {8, At(2024, 3, 4, 23, 59), true},   {8, At(2024, 3, 8), true},
        {8, At(2024, 3, 7, 12), false},     {9, At(2024, 3, 5), false},          {0, At(2024, 3, 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchDateCondition(c.code, c.value, At(2024, 3, 5), At(2024, 3, 7)), c.expected)
            << c.code << " " << int(c.value.day) << "." << int(c.value.month) << " " << int(c.value.hour) << ":"
            << int(c.value.minute);
}

TEST_F(FilterConditions, DateRangeOfBoundsReadFromText)
{
    // Both bounds read as midnight, yet 18:00 on the upper day is within the range.
    const SPlanDate lower = TextToPlanDate(u"01.03.2024"), upper = TextToPlanDate(u"05.03.2024");
    EXPECT_TRUE(MatchDateCondition(CO_IN_RANGE, At(2024, 3, 5, 18), lower, upper));
    EXPECT_FALSE(MatchDateCondition(CO_IN_RANGE, At(2024, 2, 29, 23, 59), lower, upper));
    // A bound with a time of day moves its whole day with it.
    EXPECT_TRUE(MatchDateCondition(CO_EQUAL, At(2024, 3, 6, 11, 59), At(2024, 3, 5, 12), {}));
    // The day of this bound runs from 5 March 12:00 up to, but not including, 6 March 12:00.
    EXPECT_FALSE(MatchDateCondition(CO_EQUAL, At(2024, 3, 6, 12), At(2024, 3, 5, 12), {}));
    // The day after the last day a plan date can hold does not wrap round.
    EXPECT_FALSE(MatchDateCondition(CO_GREATER, At(65535, 12, 31, 23, 59), At(65535, 12, 31), {}));
    // If the bound plus one day wrapped to an early date, this would turn false and the check
    // before it true.
    EXPECT_TRUE(MatchDateCondition(CO_LESS_OR_EQUAL, At(65535, 12, 31, 23, 59), At(65535, 12, 31), {}));
}

TEST_F(FilterConditions, DateGreaterIsStrict)
{
    struct Case {
        SPlanDate a, b;
        bool expected;
    };
    // The pairs differ in year, month, day, hour or minute, and in several the smaller fields
    // point the other way: 11:00 must beat 10:59 although its minute is lower.
    const Case cases[] = {
        {At(2024, 3, 5, 10, 30), At(2024, 3, 5, 10, 30), false}, {At(2025, 1, 1), At(2024, 12, 31, 23, 59), true},
        {At(2024, 4, 1), At(2024, 3, 31), true},                 {At(2024, 3, 6), At(2024, 3, 5, 23), true},
        {At(2024, 3, 5, 11), At(2024, 3, 5, 10, 59), true},      {At(2024, 3, 5, 10, 31), At(2024, 3, 5, 10, 30), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateGreater(c.a, c.b), c.expected);
        // Swapping the arguments must give false as well; for the equal pair both directions are
        // false.
        EXPECT_FALSE(DateGreater(c.b, c.a));
    }
}
