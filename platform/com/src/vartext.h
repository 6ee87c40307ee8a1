// The texts of variant values: numbers, currency, dates and booleans in a
// given locale, written and read the way variant conversion does it.
#pragma once

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cstdint>
#include <string>

namespace kv::detail {

struct VarLocale {
    char16_t decimalSeparator = u'.';
    char16_t thousandSeparator = u',';
    bool russian = false;
};
// LOCALE_USER_DEFAULT, LOCALE_SYSTEM_DEFAULT and 0 follow the user's language.
VarLocale VarLocaleFor(LCID lcid);

// A number read from text: exactly as an integer when the text has neither
// fraction nor exponent and fits, otherwise as a double.
struct ParsedNumber {
    bool isInteger = false;
    bool negative = false;
    uint64_t magnitude = 0;
    double real = 0;
};
// DISP_E_TYPEMISMATCH for a text that is not a number, DISP_E_OVERFLOW for
// one beyond a double.
HRESULT ParseNumberText(std::u16string_view text, const VarLocale& locale, ParsedNumber& out);

// 15 significant digits for doubles, 7 for floats, as the conversion to text does.
std::u16string FormatReal(double v, int significantDigits, const VarLocale& locale);
std::u16string FormatCurrency(int64_t cy, const VarLocale& locale);
// False when the date is outside 1 January 100 .. 31 December 9999.
bool FormatDate(DATE d, const VarLocale& locale, std::u16string& out);
// "dd.mm.yyyy[ hh:mm[:ss]]", "yyyy-mm-dd[ hh:mm[:ss]]" or "hh:mm[:ss]".
bool ParseDate(std::u16string_view text, DATE& out);

std::u16string_view TrimBlanks(std::u16string_view s) noexcept;

}  // namespace kv::detail
