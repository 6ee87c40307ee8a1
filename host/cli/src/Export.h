// "korvelt export PLAN.kvt OUT.xml": the plan's MS Project export, run
// through the import/export module as the view command runs it, with the
// scriptable user choosing OUT in the save dialog.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

class Progress;

// Answers the exit code; the export's messages go to `out`.
int RunExport(const std::string& planPath, const std::string& outPath, std::FILE* out, Progress* progress);

}  // namespace korvelt
