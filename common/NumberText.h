// Number texts: reading a number written with either decimal separator and
// writing one as short text without trailing zeros, in the user's number
// locale (never the C library's locale).
#pragma once

#include <string>
#include <string_view>

namespace common {

// The decimal digits of a whole number, as "%lld" writes them, appended to `out`.
void AppendWholeNumber(std::u16string& out, long long value);

// What the host's text data type makes of its text as a number: blanks at
// the end left out, either decimal separator taken. `written`: a number was
// read (a leading part's value, an infinity) and is in `value`; `ok`: the
// whole text is one finite number.
struct STextNumber {
    bool ok = false;
    bool written = false;
    double value = 0;
};
STextNumber ReadTextNumber(std::u16string_view text);

double LocaleTextToDouble(std::u16string text, double fallback);
// The same for narrow text in the ANSI code page.
double LocaleTextToDoubleA(std::string text, double fallback);
// The shortest text of value with at most `decimals` decimals (6 when negative).
void DoubleToText(double value, int decimals, std::u16string& out);
std::u16string DoubleToText(double value, int decimals);
// "%.*f" of value with the user's decimal separator ("12,50" in Russian).
std::u16string FixedNumberText(double value, int decimals);
// A number as a cell of the host's resource types shows it, with a point
// whatever the locale: a count rounded to a whole number, an amount with
// two decimals.
std::u16string PlainNumberText(double value, bool whole);

}  // namespace common
