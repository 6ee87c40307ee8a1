// The job processor's group roll-up: the progress, actual dates and cost of
// the groups marked since the last finish step, each summed once from its
// direct members; and the share of a line's working time up to a date (and
// the date at a share) that the roll-up and the earned value both measure by.
#pragma once

#include "processors/job/JobContext.h"

#include "common/FlatMap.h"
#include "helpers/PlanDate.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

struct ICalendarSettings;
struct ICalendarState;

namespace osgard::jobproc {

class CJobRollUp {
public:
    explicit CJobRollUp(SJobContext& context) : m_Ctx(context) {}
    CJobRollUp(const CJobRollUp&) = delete;
    CJobRollUp& operator=(const CJobRollUp&) = delete;

    // Marks the line (when it is a group) and every group above it for the
    // roll-up of progress, actual dates and cost at the finish step.
    void RecalcJobAndAncestors(ILine* line);
    // Rolls every marked group up once, deeper groups first, each from its
    // direct members' sums; empties the marks.
    HRESULT RollUpMarkedGroups();
    HRESULT RollUpGroupProgress(IPlanJobLine* group, int* percent);
    HRESULT SetActualDates(ILine* line);
    HRESULT RollUpGroupCost(IPlanJobLine* group);
    HRESULT SumLeafPerformedCost(IPlanJobLine* group, double* sum);
    HRESULT JobWorkingMinutes(IPlanJobLine* job, int* minutes, const SPlanDate& start);

    // The share (percent) of the line's working time that lies before `date`;
    // 0 for a line without working time.
    HRESULT PercentOfWorkingTime(ILine* line, ICalendarSettings* calendar, const SPlanDate& date, double* percent);
    // 1 (date untouched) when the line lacks a start or a finish.
    HRESULT DateAtPercent(ILine* line, ICalendarSettings* calendar, SPlanDate& date, double percent);

private:
    // What the roll-up of a group sums over its simple jobs at every depth.
    struct SGroupSums {
        int64_t performedMinutes = 0;
        int64_t workingMinutes = 0;
        double cost = 0;
        double performedCost = 0;
    };
    // The sums of a group from its direct members, sub-groups taken from
    // (and kept in) `known`.
    SGroupSums SumsOf(ILine* group, std::unordered_map<GUID, SGroupSums, GuidHash>& known);
    // The working minutes of a simple job from its start to its finish (0
    // without a calendar), given again while its calendar's content and its
    // dates stay as they were counted for.
    // `kept` is the calendar of the leaf's host, asked of its first leaf.
    struct SLeafCalendar {
        bool asked = false;
        kv::ComPtr<ICalendarSettings> calendar;
        kv::ComPtr<ICalendarState> state;
    };
    int LeafWorkingMinutes(IPlanJobLine* leaf, SLeafCalendar& kept);
    struct SHeldWorking {
        uint64_t stamp = 0;
        SYSTEMTIME start{};
        SYSTEMTIME finish{};
        int minutes = 0;
    };
    HRESULT WriteGroupProgress(IPlanJobLine* group, const SGroupSums& sums, int* percent);
    void WriteGroupCost(IPlanJobLine* group, const SGroupSums& sums);

    SJobContext& m_Ctx;
    // Groups whose progress and cost are rolled up at the finish step.
    COrderedGuidSet m_RollUpGroups;
    std::vector<kv::ComPtr<IPlanJobLine>> m_RollUpLines;  // the lines of m_RollUpGroups, in its order
    // Each simple job's working minutes, kept by LeafWorkingMinutes.
    common::FlatMap<GUID, SHeldWorking, GuidHash> m_HeldWorking;
};

}  // namespace osgard::jobproc
