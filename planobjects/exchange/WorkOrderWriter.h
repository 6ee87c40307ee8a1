// Writes one work-order workbook per chosen performer: a header naming the
// order, the period and the performer, and the table of the performer's jobs
// in the period with the planned volume and an unlocked column for the
// performed volume. Excel is driven through the layer in excel/ExcelLayer.h.
#pragma once

#include "exchange/PerformerData.h"

#include <kvwin/windows.h>

#include <string>

namespace osgard {

// The text in A1 that the reader checks before it trusts the layout.
inline constexpr const char16_t* kWorkOrderMarker = u"Tarvenix Korvelt Performers Export Form";
inline constexpr const char16_t* kWorkOrderSheet = u"Наряд";

// "Наряд Бригада 1 с 01.03.2011 по 31.03.2011.xlsx"; the characters that a
// file name cannot hold (\ / : * ? " < > |) in the performer's name become
// '_' so that the name never leaves the folder.
std::u16string WorkOrderFileName(const std::string& performer, PlanMinutes start, PlanMinutes finish);

// One workbook per performer of `data.selected`, then the jobs without
// performer when that item is ticked, into `folder` (without a trailing
// separator). A performer without tasks gets no file. The progress bar, when
// given, steps once per performer, once per task and once per written
// workbook. With `quitWhenDone` every workbook is closed and Excel quits;
// otherwise Excel is made visible with the workbooks open. An ExcelResult.
int WriteWorkOrders(const PerformerData& data, const std::u16string& folder, HWND progress, bool quitWhenDone);

}  // namespace osgard
