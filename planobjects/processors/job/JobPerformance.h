// The job processor's performance: a job's performance in working time led by
// its percent, its performed volume, its performed cost or its performed
// finish date, and the cells it writes (the not-started and the completed
// state, completion, the performed duration, the residual values, the actual
// dates).
#pragma once

#include "processors/job/CostDistributor.h"
#include "processors/job/JobContext.h"

#include "helpers/PlanDate.h"

#include <kvcom/ptr.h>

struct ICalendarSettings;

namespace osgard::jobproc {

class CJobCosts;
class CJobRollUp;

class CJobPerformance {
public:
    CJobPerformance(SJobContext& context, CJobCosts& costs, CJobRollUp& rollUp)
        : m_Ctx(context), m_Costs(costs), m_RollUp(rollUp)
    {
    }
    CJobPerformance(const CJobPerformance&) = delete;
    CJobPerformance& operator=(const CJobPerformance&) = delete;

    // --- performance in working time (JobPerformance.cpp); each handler
    // works on the current job and marks the groups above it for the roll-up
    HRESULT RecalcChangedJobsPerformance();
    HRESULT PerformanceFromPercent();
    HRESULT PerformanceFromVolume();
    HRESULT PerformanceFromCost();
    HRESULT PerformanceFromFinishDate();
    // The cost of the job's resources from its start up to `date`.
    double PerformedCostAsOf(IPlanJobLine* job, const SPlanDate& date, ICalendarSettings* calendar);
    int PerformedMinutesFromFinishDate(ICalendarSettings* calendar);
    // The job's resources as the cost-led steps measure them.
    HRESULT BuildJobResourceList();
    HRESULT PerformedMinutesFromCost(ICalendarSettings* calendar, int* minutes);
    // "Volume" per working minute; 0 for a job without working time.
    HRESULT VolumePerWorkingMinute(double* rate);
    const DistribResourceList& JobResources() const noexcept { return m_Resources; }
    int PerformedMinutesFromPercent(ICalendarSettings* calendar);

    // --- the performance cells of the current job (JobPerformanceCells.cpp)
    HRESULT SetNotStarted();
    HRESULT SetCompleted();
    HRESULT PerformedVolumeForMinutes(ICalendarSettings* calendar, int minutes, double* volume);
    HRESULT CalcCompletionFromVolume();
    HRESULT CalcCompletionFromMinutes(int minutes);
    HRESULT CalcPerformedDurationTo(const SPlanDate& date, ICalendarSettings* calendar);
    HRESULT CalcResidualVolume();
    HRESULT CalcResidualCost(IPlanJobLine* job);
    HRESULT CalcResidualDuration();
    void SetActualStartFromVolume();
    void SetActualFinishFromCompletion();
    // The stored job record keeps no "PerformedFinishDate": once per plan,
    // before anything else is computed, every job without one gets it back
    // from its start and its performed working minutes.
    void RestorePerformedFinishDates();

private:
    // The calendar of the current job: a failed call is answered, no calendar
    // object is E_FAIL, and an object that is no calendar gives S_FALSE.
    HRESULT CurrentCalendar(kv::ComPtr<ICalendarSettings>& calendar);
    // The performed finish and minutes of a job `minutes` of working time
    // after its start; the performed finish date.
    SPlanDate PlacePerformedFinish(IPlanJobLine* job, ICalendarSettings* calendar, int minutes);
    // The current job's performed duration and volume up to `date`, then its
    // residual and actual cells.
    void WritePerformedUpTo(const SPlanDate& date, ICalendarSettings* calendar, int minutes);
    void RollUpAbove(IPlanJobLine* job);
    // The residual and actual cells after a performance handler.
    void WriteResidualValues();
    // The roll-up into the group that holds the job.
    void RollUpOwner(IPlanJobLine* job);

    SJobContext& m_Ctx;
    CJobCosts& m_Costs;
    CJobRollUp& m_RollUp;
    DistribResourceList m_Resources;
    bool m_bPerformedDatesRestored = false;
    // While the finish step's pass runs: the jobs root, when it is hosted by
    // no line (a job right below it then has no owner job to roll up into).
    // Null outside the pass or when the root's host is a line.
    ILine* m_pOwnerlessRoot = nullptr;
    // While the pass runs: the host of the last job RollUpOwner rolled up.
    bool m_bInPass = false;
    kv::ComPtr<IUnknown> m_pOwnerHost;
};

}  // namespace osgard::jobproc
