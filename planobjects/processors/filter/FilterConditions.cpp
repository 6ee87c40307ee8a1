#include "processors/filter/FilterConditions.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <atomic>
#include <climits>
#include <cstdint>

namespace osgard {

const SCompareOptionName CompareOptionNames[kCompareOptionCount] = {
    {CO_NONE, u"", 0},
    {CO_EQUAL, u"Равно", 1},
    {CO_NOT_EQUAL, u"Не равно", 1},
    {CO_GREATER, u"Больше", 1},
    {CO_GREATER_OR_EQUAL, u"Больше или равно", 1},
    {CO_LESS, u"Меньше", 1},
    {CO_LESS_OR_EQUAL, u"Меньше или равно", 1},
    {CO_IN_RANGE, u"В пределах", 2},
    {CO_OUT_OF_RANGE, u"Вне", 2},
    {CO_CONTAINS, u"Содержит", 1},
    {CO_NOT_CONTAINS, u"Не содержит", 1},
};

namespace {

constinit std::atomic<TodayClock> g_todayClock{nullptr};

bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// The leading run of characters that belong to `set`.
std::u16string_view LeadingRun(std::u16string_view text, std::u16string_view set) noexcept
{
    size_t n = 0;
    while (n < text.size() && set.find(text[n]) != std::u16string_view::npos)
        ++n;
    return text.substr(0, n);
}

// The decimal value of the digits that start `field`; 0 when it starts otherwise.
int LeadingDigits(std::u16string_view field) noexcept
{
    int value = 0;
    for (char16_t c : field) {
        if (!IsDigit(c))
            break;
        value = value * 10 + (c - u'0');
    }
    return value;
}

SYSTEMTIME Today() noexcept
{
    SYSTEMTIME now{};
    if (TodayClock clock = g_todayClock.load())
        clock(&now);
    else
        ::GetLocalTime(&now);
    now.wHour = now.wMinute = now.wSecond = now.wMilliseconds = 0;
    return now;
}

int64_t DayAfter(const SPlanDate& d) noexcept { return DateToMinutes(d) + kMinutesPerDay; }

}  // namespace

void SetTodayClock(TodayClock clock) noexcept { g_todayClock.store(clock); }

SYSTEMTIME TextToDate(std::u16string text)
{
    SYSTEMTIME result = Today();
    const std::u16string_view run = LeadingRun(text, u"0123456789.");
    if (run.size() != 10)
        return result;
    // Positions 2 and 5 are taken as separators without looking at them; a
    // text such as "2024.03.05" thus reads as day 20, month 4 of year 3.
    // The fields go through the plan date's clamping so that "99.99.2024"
    // still names a real day rather than a date no calendar has.
    const SPlanDate day = DateMakeDay(LeadingDigits(run.substr(6, 4)), LeadingDigits(run.substr(3, 2)),
                                      LeadingDigits(run.substr(0, 2)));
    result.wYear = day.year;
    result.wMonth = day.month;
    result.wDay = day.day;
    return result;
}

SPlanDate TextToPlanDate(std::u16string text) { return DateFromSystemTime(TextToDate(std::move(text))); }

int TextToInt(std::u16string text, int fallback)
{
    const std::u16string_view run = LeadingRun(text, u"0123456789-");
    if (run.empty())
        return fallback;
    size_t i = 0;
    const bool negative = run[0] == u'-';
    if (negative)
        ++i;
    int64_t value = 0;
    for (; i < run.size() && IsDigit(run[i]); ++i) {
        value = value * 10 + (run[i] - u'0');
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;  // held, so that long digit runs cannot overflow
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return int(value);
}

std::u16string IntToText(int value)
{
    int64_t v = value;
    const bool negative = v < 0;
    if (negative)
        v = -v;
    std::u16string digits;
    do {
        digits.insert(digits.begin(), char16_t(u'0' + v % 10));
        v /= 10;
    } while (v != 0);
    if (negative)
        digits.insert(digits.begin(), u'-');
    return digits;
}

double TextToDouble(std::u16string text, double fallback)
{
    for (char16_t& c : text)
        if (c == u'.')
            c = u',';
    const std::u16string_view run = LeadingRun(text, u"0123456789-,eE");
    if (run.empty())
        return fallback;
    const size_t firstMark = run.find_first_of(u"eE");
    if (firstMark != run.find_last_of(u"eE"))
        return fallback;
    // Every point of the text has become a comma above, so the comma is read
    // as the decimal point for every language: reading it with a language
    // whose separator is the point would cut "2.5" down to 2.
    double value = 0;
    if (kv::ParseDouble(run, u',', value) == 0)
        return 0;
    return value;
}

bool MatchIntCondition(int code, int value, int lower, int upper) noexcept
{
    switch (code) {
    case CO_EQUAL: return value == lower;
    case CO_NOT_EQUAL: return value != lower;
    case CO_GREATER: return value > lower;
    case CO_GREATER_OR_EQUAL: return value >= lower;
    case CO_LESS: return value < lower;
    case CO_LESS_OR_EQUAL: return value <= lower;
    case CO_IN_RANGE: return value >= lower && value <= upper;
    case CO_OUT_OF_RANGE: return value < lower || value > upper;
    default: return false;
    }
}

bool MatchDoubleCondition(int code, double value, double lower, double upper) noexcept
{
    switch (code) {
    case CO_EQUAL: return value == lower;
    case CO_NOT_EQUAL: return value != lower;
    case CO_GREATER: return value > lower;
    case CO_GREATER_OR_EQUAL: return value >= lower;
    case CO_LESS: return value < lower;
    case CO_LESS_OR_EQUAL: return value <= lower;
    case CO_IN_RANGE: return value >= lower && value <= upper;
    case CO_OUT_OF_RANGE: return value < lower || value > upper;
    default: return false;
    }
}

bool MatchTextCondition(std::u16string value, std::u16string operand, int code)
{
    switch (code) {
    case CO_EQUAL:
    case CO_NOT_EQUAL:
    case CO_CONTAINS:
    case CO_NOT_CONTAINS: break;
    default: return false;
    }
    const std::u16string v = kv::ToUpper(value);
    const std::u16string o = kv::ToUpper(operand);
    switch (code) {
    case CO_EQUAL: return v == o;
    case CO_NOT_EQUAL: return v != o;
    case CO_CONTAINS: return v.find(o) != std::u16string::npos;
    default: return v.find(o) == std::u16string::npos;
    }
}

bool MatchDateCondition(int code, const SPlanDate& value, const SPlanDate& lower, const SPlanDate& upper) noexcept
{
    // Minute counts order plan dates exactly as their fields do, and keep a
    // bound on the last day a plan date can hold from wrapping.
    const int64_t v = DateToMinutes(value);
    const int64_t lo = DateToMinutes(lower);
    switch (code) {
    case CO_EQUAL: return v >= lo && v < DayAfter(lower);
    case CO_NOT_EQUAL: return v < lo || v >= DayAfter(lower);
    case CO_GREATER: return v >= DayAfter(lower);
    case CO_GREATER_OR_EQUAL: return v >= lo;
    case CO_LESS: return v < lo;
    case CO_LESS_OR_EQUAL: return v < DayAfter(lower);
    case CO_IN_RANGE: return v >= lo && v < DayAfter(upper);
    case CO_OUT_OF_RANGE: return v < lo || v >= DayAfter(upper);
    default: return false;
    }
}

}  // namespace osgard
