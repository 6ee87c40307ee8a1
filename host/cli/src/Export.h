// "korvelt export PLAN.kvt OUT.xml": the plan's MS Project export, and
// "korvelt export PLAN.kvt OUT.rvx [--act] [--sections 0|1|2] [--all-groups]":
// its Ravix exchange document, and
// "korvelt export PLAN.kvt OUT.csv [--separator C]": every column of the
// form's job table view (the view titled "Работы") as CSV; each run through the import/export module as
// the view command runs it, with the scriptable user answering the options
// dialog and choosing OUT in the save dialog.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

namespace korvelt {

class Progress;

// Answers the exit code; the export's messages go to `out`.
struct RavixChoice {
    bool act = false;
    int sections = 0;        // 0 one common section, 1 per top-level group, 2 per group
    bool allGroups = false;  // with 2: also the groups without jobs of their own
};

struct ExportChoice {
    RavixChoice ravix;
    // CSV: the separator typed into the dialog ("tab" and "space" choose
    // those entries); none keeps the dialog's ",".
    std::optional<std::string> separator;
};

int RunExport(const std::string& planPath, const std::string& outPath, const ExportChoice& choice, std::FILE* out,
              Progress* progress);

}  // namespace korvelt
