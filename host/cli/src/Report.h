// "korvelt report PLAN.kvt --template NAME [--from DATE --to DATE]
// (--dump | --xlsx OUT.xlsx | --pdf OUT.pdf)": a report of a template of the
// user's template file, built by the plan's report module; its table printed
// as text, put into an Excel workbook that is then saved as OUT.xlsx, or
// printed through the host's print engine into OUT.pdf.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

class Progress;

struct ReportRequest {
    std::string planPath;
    std::string templateName;  // UTF-8
    std::string from, to;      // dates as typed; empty: the template's period
    bool dump = false;
    std::string xlsxPath;      // empty: no workbook
    std::string pdfPath;       // empty: no print
};

// Answers the exit code; an unknown template name lists the names there are
// and answers kExitBadInput.
int RunReport(const ReportRequest& request, std::FILE* out, Progress* progress);

}  // namespace korvelt
