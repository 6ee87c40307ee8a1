// Duration texts: the record (a SYSTEMTIME used as a duration), the parser
// of typed texts and the formatter of the normal form, as the job line shows
// a duration and takes one typed in.
//
// Record fields: wMonth months (a delay keeps its sign there), wDayOfWeek
// weeks, wDay days, wHour hours, wMinute minutes, wMilliseconds the unit kind
// (0 working, 1 calendar); wYear and wSecond stay 0.
#pragma once

#include <kvcom/variant.h>

#include <string>

namespace common {

inline constexpr WORD kWorkingUnits = 0;
inline constexpr WORD kCalendarUnits = 1;

// S_OK with *record filled; E_POINTER for a null text or record; E_INVALIDARG
// for a text outside the grammar; E_UNEXPECTED for a number above its limit
// (or of more than five digits); calendar days have the limit 65535 whatever
// `limit` says. *record is written only on success.
HRESULT ParseDurationText(const char16_t* text, WORD limit, SYSTEMTIME* record) noexcept;
// The normal form into a new BSTR (the previous *text is not freed).
HRESULT FormatDurationText(const SYSTEMTIME* record, BSTR* text) noexcept;
std::u16string FormatDurationString(const SYSTEMTIME& record);  // empty for a bad unit kind

}  // namespace common
