// The job processor's earned value: a job's performance as of the report
// date, its planned and performed base-plan costs and the indicators drawn
// from them (variances, indices, the estimate at completion), run by the
// finish step over the jobs that changed since the last one; and the
// deviations of a job's dates, duration, cost and volume from its base plan.
#pragma once

#include "processors/job/JobContext.h"

#include "helpers/PlanDate.h"

struct ICalendarSettings;

namespace osgard::jobproc {

class CJobCosts;
class CJobRollUp;

class CJobEarnedValue {
public:
    CJobEarnedValue(SJobContext& context, CJobCosts& costs, CJobRollUp& rollUp)
        : m_Ctx(context), m_Costs(costs), m_RollUp(rollUp)
    {
    }
    CJobEarnedValue(const CJobEarnedValue&) = delete;
    CJobEarnedValue& operator=(const CJobEarnedValue&) = delete;

    int CopyFormReportDate(IPlanJobLine* job);
    HRESULT UpdateReportDateState(IPlanJobLine* job);
    // The sums of the group's leaf jobs at every depth; `tree`, when given,
    // is a line the group lies below (or is), whose walks by levels may serve.
    HRESULT RollUpGroupPerformance(ILine* group, ILine* tree = nullptr);
    double SumPerformedResourceCost(IPlanJobLine* job, const SYSTEMTIME& from, const SYSTEMTIME& to,
                                    const GUID& lineType);
    HRESULT UpdatePlannedBaseCost(IPlanJobLine* job);
    HRESULT UpdatePerformedBaseCost(IPlanJobLine* job);
    HRESULT UpdateScheduleVariance(IPlanJobLine* job);
    HRESULT UpdateCostVariance(IPlanJobLine* job);
    HRESULT UpdateCostIndex(IPlanJobLine* job);
    HRESULT UpdateScheduleIndex(IPlanJobLine* job);
    HRESULT UpdateEfficiencyKoef(IPlanJobLine* job);
    HRESULT UpdateEstimateAtCompletion(IPlanJobLine* job);
    HRESULT UpdateDeviationCompletion(IPlanJobLine* job);
    // Runs the earned-value steps over the report-date set and empties it, so
    // that every finish step works only on the jobs that changed since (and
    // the groups above them).
    int CalcReportDateIndicators();

    // 1 when there is nothing to compare (no base plan or no base date); the
    // start's deviation is the current job's without `job`.
    HRESULT CalcJobStartDeviation(ICalendarSettings* calendar, IPlanJobLine* job = nullptr);
    HRESULT CalcJobFinishDeviation(IPlanJobLine* job, ICalendarSettings* calendar);
    HRESULT CalcJobDurationDeviation(IPlanJobLine* job);
    HRESULT CalcJobCostDeviation(IPlanJobLine* job);
    HRESULT CalcJobVolumeDeviation(IPlanJobLine* job);

private:
    HRESULT ReadIsReportDateSet(int* set) const;
    // The flag for one job's step: E_INVALIDARG without a job, E_FAIL when
    // the flag cannot be read.
    HRESULT ReportDateSetFor(IPlanJobLine* job, int* set) const;
    // The schedule and cost variances and indices in turn, as their four
    // updates write them, from one reading of the values they all read
    // (none of them writes one of those); the first failure ends it.
    HRESULT UpdateVariancesAndIndices(IPlanJobLine* job);

    SJobContext& m_Ctx;
    CJobCosts& m_Costs;
    CJobRollUp& m_RollUp;
    // "IsReportDateSet" as the earned-value pass read it once for all its
    // jobs (the pass writes no form property); unknown outside the pass.
    struct SReportDateSet {
        bool known = false;
        HRESULT hr = E_FAIL;
        int set = 0;
    };
    SReportDateSet m_ReportDateSet;
};

}  // namespace osgard::jobproc
