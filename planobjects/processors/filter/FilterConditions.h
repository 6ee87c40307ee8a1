// The vocabulary and the primitive tests of a plan's filters: the comparison
// codes a filter condition carries, the reading of its operand texts and the
// tests of integer, real, text and date values. The filter line processor and
// the report builder share these, so their behaviour at the edges is part of
// the contract between them: change nothing here without both in mind.
#pragma once

#include "helpers/PlanDate.h"

#include <kvcom/types.h>

#include <string>

namespace osgard {

enum CompareOptionCode : int {
    CO_NONE = 0,
    CO_EQUAL = 1,
    CO_NOT_EQUAL = 2,
    CO_GREATER = 3,
    CO_GREATER_OR_EQUAL = 4,
    CO_LESS = 5,
    CO_LESS_OR_EQUAL = 6,
    CO_IN_RANGE = 7,
    CO_OUT_OF_RANGE = 8,
    CO_CONTAINS = 9,
    CO_NOT_CONTAINS = 10,
};

struct SCompareOptionName {
    int code;
    const char16_t* text;  // as the user sees it
    int operands;          // how many bound texts the condition uses
};

inline constexpr int kCompareOptionCount = 11;
// One record per code, in code order.
extern const SCompareOptionName CompareOptionNames[kCompareOptionCount];

// Where TextToDate takes "today" from; tests set their own. A null clock
// returns to the local clock of the machine.
using TodayClock = void (*)(SYSTEMTIME* now);
void SetTodayClock(TodayClock clock) noexcept;

// A date written "dd.mm.yyyy" at the start of the text (anything after the
// leading run of digits and dots is dropped), at 00:00; today at 00:00 for any
// other text. Fields out of range are clamped into a real date.
SYSTEMTIME TextToDate(std::u16string text);
// TextToDate as a plan date.
SPlanDate TextToPlanDate(std::u16string text);
// The integer at the start of the text (an optional minus and digits, 0 when
// no digit follows the minus); `fallback` when the text does not start with a
// digit or a minus. Values past the range of int are held at its ends.
int TextToInt(std::u16string text, int fallback);
std::u16string IntToText(int value);
// A real number at the start of the text, "." and "," both read as the
// decimal point whatever the user's language; `fallback` for a text that does
// not start with a number character or that holds more than one exponent mark.
double TextToDouble(std::u16string text, double fallback);

// The tests: numbers and dates know codes 1 to 8, texts 1, 2, 9 and 10; any
// other code is never true. Ranges include both bounds.
bool MatchIntCondition(int code, int value, int lower, int upper) noexcept;
bool MatchDoubleCondition(int code, double value, double lower, double upper) noexcept;
bool MatchTextCondition(std::u16string value, std::u16string operand, int code);
// Dates are compared in whole days that start at the bound's own time of day.
bool MatchDateCondition(int code, const SPlanDate& value, const SPlanDate& lower, const SPlanDate& upper) noexcept;

}  // namespace osgard
