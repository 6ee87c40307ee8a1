// Reading the cells of a job line that the calendar view needs: dates, texts
// and whether the job covers a calendar day. Each function keeps its own
// reference to the line while it works.
#pragma once

#include "common/PlanDate.h"
#include "idl/QMDataSetLibrary.h"

namespace orvane {

// The date of the named cell; false when any step fails or the date is
// empty (year 0).
bool ReadCellDate(ILine* line, const char16_t* cellName, SYSTEMTIME* out) noexcept;

// The text of the named cell; false when any step fails.
bool ReadCellText(ILine* line, const char16_t* cellName, BSTR* out) noexcept;

// Whether the job's "StartDate" .. "FinishDate", each cut to its calendar
// day, holds the day; false when either date is missing.
bool JobCoversDay(ILine* line, const common::SPlanDate& day) noexcept;

// The calendar day (00:00) of a date.
common::SPlanDate DayOf(const SYSTEMTIME& t) noexcept;

}  // namespace orvane
