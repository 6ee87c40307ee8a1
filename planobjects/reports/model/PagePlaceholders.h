// The placeholders of a template's page header and footer texts.
#pragma once

#include "model/ReportTemplate.h"

#include <string>

namespace reports {

// Every "$CreateDate" (today as "05.03.2024 г."), then every
// "$ReportInterval" (the report period) and every "$ReportName" (the
// template's name) replaced, in that order; ANSI texts.
std::string ReplacePagePlaceholders(const std::string& text, const CReportTemplate& t, const SYSTEMTIME& today);

}  // namespace reports
