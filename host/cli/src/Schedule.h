// The schedule of a plan as rows of plain values, and its printing as a
// terminal table or as CSV.
#pragma once

#include <kvcom/types.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelt {

class PlanSession;

struct ScheduleRow {
    std::string number;
    std::string name;
    int level = 0;  // 0 for a job at the top of the plan
    bool group = false;
    std::string duration;
    std::optional<SYSTEMTIME> start, finish, earlyStart, earlyFinish, lateStart, lateFinish;
    std::string totalFloat;
    std::string freeFloat;
    bool critical = false;
    double cost = 0;
    // Progress: the share done, what it performed and when it gets there.
    double completion = 0, performedVolume = 0, performedCost = 0;
    std::optional<SYSTEMTIME> performedFinish;
};

struct Schedule {
    std::vector<ScheduleRow> rows;
    std::optional<SYSTEMTIME> projectStart, projectFinish;
    std::string projectDuration;
    size_t links = 0;
};

Schedule ReadSchedule(const PlanSession& plan);
// A date property of the plan form ("StartDate", ...); nullopt when it is not set.
std::optional<SYSTEMTIME> PropertyDate(const PlanSession& plan, std::u16string_view name);

void PrintTable(const Schedule& s, std::FILE* out);
void PrintCsv(const Schedule& s, std::FILE* out);

}  // namespace korvelt
