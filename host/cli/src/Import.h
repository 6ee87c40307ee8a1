// "korvelt import PLAN.kvt FILE [--kind estimate|acts|resources]
// [--delete-existing] [--no-factors] [--decode-factors] [--no-links]
// [--replace-performance] [--skip N...]": the import/export module's Ravix
// import (a ".vso" file: its Vessora import) into the plan, the dialogs
// answered from the command line; --skip unticks numbers of the document
// structure. The plan is saved; its undo history starts again.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvelt {

class Progress;

struct ImportChoice {
    std::string kind = "estimate";  // estimate, acts, resources
    bool deleteExisting = false;
    bool noFactors = false;
    bool decodeFactors = false;
    bool noLinks = false;
    bool replacePerformance = false;
    std::vector<int> skip;
};

int RunImport(const std::string& planPath, const std::string& filePath, const ImportChoice& choice, std::FILE* out,
              Progress* progress);

}  // namespace korvelt
