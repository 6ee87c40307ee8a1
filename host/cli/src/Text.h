// Text helpers of the command-line host: dates typed by the user, dates and
// numbers shown in the schedule, and the width of UTF-8 text in a terminal.
#pragma once

#include <kvcom/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace korvelt {

// "2027-03-01" or "01.03.2027", optionally followed by " HH:MM"; nullopt for
// anything else, including days that do not exist.
std::optional<SYSTEMTIME> ParseDate(std::string_view text);

std::string FormatDate(const SYSTEMTIME& t);          // "01.03.2027"
std::string FormatDateTime(const SYSTEMTIME& t);      // "01.03.2027 08:00"
std::string FormatIsoDateTime(const SYSTEMTIME& t);   // "2027-03-01T08:00"
std::string FormatMoney(double value);                // "1 234 567,89"

// Columns the text takes in a terminal: one per code point.
size_t DisplayWidth(std::string_view utf8);
std::string PadRight(std::string_view utf8, size_t width);
std::string PadLeft(std::string_view utf8, size_t width);
// Cuts to at most width columns, ending with "…" when something was cut.
std::string Truncate(std::string_view utf8, size_t width);

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(std::string_view utf8, char separator = ';');

// Whether a file name ends in this extension (".xml", Latin letters in lower
// case), letter case ignored; a name that is only the extension does not.
bool HasExtension(std::string_view path, std::string_view extension);

// Latin and Cyrillic letters compared without case.
bool EqualNoCase(std::string_view a, std::string_view b);

// Days since 1 Jan 1900 of a date (for differences of dates).
long DayNumber(const SYSTEMTIME& t);

}  // namespace korvelt
