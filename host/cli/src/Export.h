// "korvelt export PLAN.kvt OUT.xml": the plan's MS Project export, and
// "korvelt export PLAN.kvt OUT.rvx [--act] [--sections 0|1|2] [--all-groups]":
// its Ravix exchange document; each run through the import/export module as
// the view command runs it, with the scriptable user answering the options
// dialog and choosing OUT in the save dialog.
#pragma once

#include <cstdio>
#include <string>

namespace korvelt {

class Progress;

// Answers the exit code; the export's messages go to `out`.
struct RavixChoice {
    bool act = false;
    int sections = 0;        // 0 one common section, 1 per top-level group, 2 per group
    bool allGroups = false;  // with 2: also the groups without jobs of their own
};

int RunExport(const std::string& planPath, const std::string& outPath, const RavixChoice& ravix, std::FILE* out,
              Progress* progress);

}  // namespace korvelt
