// The template editor "Конструктор отчета": a property sheet over a working
// copy of one report template, with the template's name above the tabs and
// two pages, the definition page (rows, columns, period) and the detail page
// (filter, totals, page header and footer, font).
#pragma once

#include "model/ReportTemplate.h"

#include "idl/Host.h"
#include "idl/PlanDatabase.h"

#include <kvwin/windows.h>

namespace reports {

// Runs the editor modally on `edited`, which holds the editor's copy after
// IDOK and is left as it was after IDCANCEL.
INT_PTR RunTemplateEditor(CReportTemplate& edited, IForm* form, IReportSource* source, HWND owner) noexcept;

}  // namespace reports
