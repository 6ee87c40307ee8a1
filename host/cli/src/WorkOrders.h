// "korvelt work-orders PLAN.kvt --number N --from DATE --to DATE --folder DIR
// [--performer NAME ...] [--without-performer] [--new-folder]": the
// performers' work-order workbooks of the period, and
// "korvelt load-work-orders PLAN.kvt FILE ... [--replace]": the performed
// volumes of returned work orders loaded into the plan; each through the
// import/export module's work-order dialogs, answered by the scriptable user.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvelt {

class Progress;

struct WorkOrderRequest {
    std::string plan;
    std::string number;
    std::string from, to;  // dates as ParseDate reads them
    std::string folder;
    std::vector<std::string> performers;  // UTF-8
    bool withoutPerformer = false;
    bool newFolder = false;
};

struct LoadWorkOrderRequest {
    std::string plan;
    std::vector<std::string> files;
    bool replace = false;  // set the performed volumes instead of adding to them
};

// The exit code; the dialogs' messages go to `out`.
int RunWorkOrders(const WorkOrderRequest& request, std::FILE* out, Progress* progress);
int RunLoadWorkOrders(const LoadWorkOrderRequest& request, std::FILE* out, Progress* progress);

// "work-orders" or "load-work-orders" with the words after the command.
int RunWorkOrderCommand(const std::string& command, const std::vector<std::string>& words, std::FILE* out,
                        Progress* progress);

}  // namespace korvelt
