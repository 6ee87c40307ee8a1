// Duration texts of the job line: the record (a SYSTEMTIME used as a
// duration), the parser of typed texts, the formatter of the normal form and
// the step by which a setter accepts a typed duration.
//
// Record fields: wMonth months (the delay keeps its sign there), wDayOfWeek
// weeks, wDay days, wHour hours, wMinute minutes, wMilliseconds the unit kind
// (0 working, 1 calendar); wYear and wSecond stay 0.
#pragma once

#include <kvcom/variant.h>

#include <functional>
#include <string>

namespace brask {

inline constexpr WORD kWorkingUnits = 0;
inline constexpr WORD kCalendarUnits = 1;
// The largest duration of a job without sub-jobs, in working days.
inline constexpr WORD kSimpleJobDurationLimit = 3000;
inline constexpr WORD kDurationLimit = 65535;

inline constexpr char16_t kDurationTooLargeMessage[] =
    u"Введенная продолжительность превысила максимально допустимое значение.";

// S_OK with *record filled; E_POINTER for a null text or record; E_INVALIDARG
// for a text outside the grammar; E_UNEXPECTED for a number above its limit
// (or of more than five digits). *record is written only on success.
HRESULT ParseDurationText(const char16_t* text, WORD limit, SYSTEMTIME* record) noexcept;
// The normal form into a new BSTR (the previous *text is not freed).
HRESULT FormatDurationText(const SYSTEMTIME* record, BSTR* text) noexcept;
std::u16string FormatDurationString(const SYSTEMTIME& record);  // empty for a bad unit kind

// Parses *text into *target; *text (an owned BSTR, freed here) is replaced by
// the normal form of the target afterwards, the new value on success and the
// old one on failure. A number above its limit is told to the user.
HRESULT ApplyDurationText(BSTR* text, SYSTEMTIME* target, WORD limit) noexcept;

// Where the message to the user goes; by default through the host's event
// service. Tests install their own.
using DurationMessageSink = std::function<void(const char16_t* message)>;
void SetDurationMessageSink(DurationMessageSink sink);
void PostDurationMessage(const char16_t* message) noexcept;

}  // namespace brask
