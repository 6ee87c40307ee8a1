// The row of period captions of a report column split by time: one caption
// per day, week, month, quarter or year of the template's report period,
// and a total caption when the template asks for row totals.
#pragma once

#include "model/ReportCell.h"
#include "model/ReportTemplate.h"

namespace reports {

// Appends the caption row to the split column (so that it becomes child 0
// of a column made just before) and widens the column by one period width
// per caption. Nothing but the row is added for a breakdown code outside
// 1 to 5.
void AddPeriodCaptions(const CReportTemplate& t, bool withTotal, CReportCell& splitColumn, int32_t periodWidth,
                       int32_t captionHeight, double scaleX, double scaleY);

}  // namespace reports
