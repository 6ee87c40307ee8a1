// The text dump of a built report table, column by column: the caption with
// its width, height, borders, alignment and flags, then every cell of the
// column (and every period cell of a split row) in the same form. Tests
// compare it with expected dumps; korvelt prints it.
#pragma once

#include "model/ReportCell.h"

#include <string>
#include <vector>

namespace reports {

// UTF-8 text, one line per cell.
std::string DumpReport(const std::vector<CReportCell>& columns);

}  // namespace reports
