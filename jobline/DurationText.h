// Duration texts of the job line: its limits and the step by which a setter
// accepts a typed duration. The record, the parser and the normal form are
// common/DurationText.h's.
#pragma once

#include "common/DurationText.h"

#include <kvcom/variant.h>

#include <functional>
#include <string>

namespace brask {

using common::FormatDurationString;
using common::FormatDurationText;
using common::kCalendarUnits;
using common::kWorkingUnits;
using common::ParseDurationText;

// The largest duration of a job without sub-jobs, in working days.
inline constexpr WORD kSimpleJobDurationLimit = 3000;
inline constexpr WORD kDurationLimit = 65535;

inline constexpr char16_t kDurationTooLargeMessage[] =
    u"Введенная продолжительность превысила максимально допустимое значение.";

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
