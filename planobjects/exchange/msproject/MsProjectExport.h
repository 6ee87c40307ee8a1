// The plan of one data form written into a new MS Project file through MS
// Project's automation (our stand-in saves MSPDI XML): the project start and
// calendars, machines, materials and labour as resources, the job tree as an
// outline of tasks with constraints, assignments and calendars, the links as
// dependencies and the percent complete.
#pragma once

#include "exchange/ImportExportModule.h"
#include "idl/Calendar.h"

#include <string>
#include <vector>

namespace osgard {

inline constexpr const char16_t* kErrTooManyShifts = u"Число рабочих смен превышает максимально допустимое в MSProject";

// Writes the file at `path` (UTF-8). Raises a text (std::u16string) or a
// RaisedResult; the file is then left as it was.
void ExportToMsProject(ImportExportState& state, IForm* form, const std::string& path);

// A working interval of a day in minutes after midnight.
struct MinuteSpan {
    int from = 0;
    int to = 0;
};

// The working times MS Project gets for a shift set: the shifts as minute
// intervals (a finish not after the day's first start lies on the next day),
// the interval that crosses midnight cut at 23:59, touching intervals merged,
// nothing after midnight. Raises kErrTooManyShifts beyond five.
std::vector<MinuteSpan> MsProjectWorkingTimes(const std::vector<SHIFT>& shifts);

}  // namespace osgard
