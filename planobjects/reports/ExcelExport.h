// The report put into a new Excel workbook: captions in rows 1 and 2, data
// from row 3, one Excel column per plain column and per period of a split
// column, a new sheet "Лист N" whenever columns A to IV are used, the page
// header and footer of the template on every sheet; the workbook is left open
// and Excel visible for the user.
#pragma once

#include "GenerateReport.h"

#include <string>

namespace reports {

// The page text with "$CreateDate", "$ReportInterval" and "$ReportName"
// replaced in that order, carriage returns removed and the spaces and line
// feeds at both ends cut.
std::string ProcessDesignText(const std::string& text, const CReportTemplate& t, const SYSTEMTIME& today);

// 0 done, -1 Excel cannot be started, -2 no workbook, -3 any other failure
// (nothing is left open then).
int ExportReportToExcel(CGenerateReport& report) noexcept;

}  // namespace reports
