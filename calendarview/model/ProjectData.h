// What the calendar view reads of its data form and project calendar for the
// layouts: the project's date texts and duration, and the type of a day.
#pragma once

#include "idl/Calendar.h"
#include "idl/Host.h"

#include <string>

namespace orvane {

// The text shown when a project date cannot be read.
inline constexpr const char* kNoDateText = "нет";

// The text of the data cell of the form property with this ID, in the ANSI
// code page; kNoDateText when the form, the property or its cell is missing.
std::string ReadPropertyText(IForm* form, const GUID& propertyID);

// The integer of the form's property "Duration"; -1 when any step fails.
int ReadDuration(IForm* form) noexcept;

// Asks the project calendar (the zero GUID) for a day, passing the outs
// through; false with the outs untouched without a calendar.
bool ReadProjectDay(ICalendarSettings* calendar, int day, int month, int year, int* dayType, int* shiftSet,
                    int* mark) noexcept;

// A copy of a text made with array new, for the callers that delete it.
char* NewText(const std::string& text);

}  // namespace orvane
