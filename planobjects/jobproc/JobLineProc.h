// The recalculation's processor of job lines ("Работа"): the rules that tie a
// job to its own cells and to the resource lines below it, its performance in
// working time, its float in working days and its comparison with the base plan.
#pragma once

#include "jobproc/CostDistrib.h"
#include "jobproc/WorkingTime.h"
#include "recalc/MasterObject.h"

#include <kvcom/ptr.h>

#include <vector>

struct IForm;
struct ILine;
struct IPlanJobLine;
struct _IData;
struct ICalendarSettings;

namespace osgard {

class CPlanRecalcEngine;

// Kept apart from the processor the engine carried before, so that both can
// stand side by side until the engine takes this one.
namespace jobproc {

// Appends the GUID unless an equal one is already there.
void AddUniqueGuid(std::vector<GUID>& list, const GUID& id);

// The values of one job that several steps read together.
struct SJobSummary {
    double Volume = 0;
    int DurationDays = 0;
    SYSTEMTIME Start{};
    SYSTEMTIME Finish{};
    int DurationCalcType = 0;

    // Fills the summary from the job of the engine's current change: the
    // changed job itself, or the nearest job above a changed material or
    // machine. False (summary unchanged) when there is none.
    bool ReadChangedJobSummary(CPlanRecalcEngine* engine);
    bool ReadFrom(IPlanJobLine* job);
};

// The nearest job above the line (never the line itself); false when the
// climb meets a host that is neither a job nor a line.
bool FindOwnerJob(ILine* line, IPlanJobLine** job);
int IsOuterJob(IPlanJobLine* job);
int IsOuterJobObject(IUnknown* object);
bool GetFormStartDateData(IForm* form, _IData** data);
HRESULT SumFirstLevelJobCost(IForm* form, double* total);
HRESULT UpdateContractPriceShares(IForm* form);

// The first job of "РаботыРесурсы" whose "BaseLineID" names the base-plan
// line; S_OK with a null job when there is none.
HRESULT FindJobByBaseLine(CPlanRecalcEngine* engine, ILine* baseLine, IPlanJobLine** job);

// The job's own calendar; null when it has none.
kv::ComPtr<ICalendarSettings> JobCalendar(IPlanJobLine* job);
GUID LineGuid(ILine* line);
SPlanDate JobDate(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(SYSTEMTIME*) noexcept);

class CJobLineProc final : public CMasterObject {
public:
    CJobLineProc() = default;
    virtual ~CJobLineProc() = default;
    CJobLineProc(const CJobLineProc&) = delete;
    CJobLineProc& operator=(const CJobLineProc&) = delete;

    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override;
    int Process() override;
    int RecalcAll() override;
    int Finish() override;

    HRESULT FindJobByBaseLine(ILine* baseLine, IPlanJobLine** job);

    // --- performance in working time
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
    // The share (percent) of the line's working time that lies before `date`;
    // 0 for a line without working time.
    HRESULT PercentOfWorkingTime(ILine* line, ICalendarSettings* calendar, const SPlanDate& date, double* percent);
    // 1 (date untouched) when the line lacks a start or a finish.
    HRESULT DateAtPercent(ILine* line, ICalendarSettings* calendar, SPlanDate& date, double percent);
    HRESULT RecalcJobAndAncestors(ILine* line);
    HRESULT RollUpGroupProgress(IPlanJobLine* group, int* percent);
    HRESULT SetActualDates(ILine* line);
    HRESULT RollUpGroupCost(IPlanJobLine* group);
    HRESULT SumLeafPerformedCost(IPlanJobLine* group, double* sum);
    HRESULT JobWorkingMinutes(IPlanJobLine* job, int* minutes, const SPlanDate& start);

    // --- float
    HRESULT UpdateJobFloat();

    // --- performance as of the report date and the base-plan comparison
    int CopyFormReportDate(IPlanJobLine* job);
    HRESULT UpdateReportDateState(IPlanJobLine* job);
    HRESULT RollUpGroupPerformance(ILine* group);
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
    // Runs the two steps above over the performance job set and empties it,
    // so that every finish step works only on the jobs that changed since.
    void UpdatePerformanceJobs();

    // The job a step works on; tests set it to run one step.
    void SetCurrentJob(IPlanJobLine* job);
    IPlanJobLine* CurrentJob() const noexcept;

    const std::vector<GUID>& GroupJobs() const noexcept { return m_GroupJobs; }
    int DurationsConverted() const noexcept { return m_bDurationsConverted; }

private:
    int PrepareJobCell();
    int PrepareFormProperty();
    HRESULT UnlinkRenamedMachine();
    bool IsJobCell(int index) const;
    kv::ComPtr<ILine> JobsRootLine(const GUID& id) const;
    kv::ComPtr<ILine> BasePlanLine(IPlanJobLine* job) const;
    HRESULT ReadIsReportDateSet(int* set) const;
    void WriteResourceDates(IPlanJobLine* job);
    void SpreadMachinesQuantity(IPlanJobLine* job);
    void ReleaseJob();

    // The steps that the rest of the job processor fills; here they leave the
    // job as it is.
    void RecalcGroupJobs() {}
    void RecalcDurationFromResources(int, int) {}
    void ConvertDurationType0() {}
    void ConvertDurationType3() {}
    void RecalcMachinesFromDuration() {}
    void RecalcProduction() {}
    void RecalcLabourMachFromMachines() {}
    void WriteCalendarSettingsText() {}
    void RefreshQuantityDistribution(ILine*) {}
    double ExtraCostAsOf(IPlanJobLine*, const SPlanDate&, const SPlanDate&) { return 0; }
    // The not-started and the completed state of the performance cells.
    void ResetPerformance();
    void CompletePerformance();
    // The performed volume and percentage that a count of performed minutes stands for.
    void PerformedVolumeFromMinutes(int minutes, double* volume);
    void CompletionFromMinutes(int minutes);
    void WritePerformedDuration(const SPlanDate&, ICalendarSettings*) {}
    void WriteResidualValues() {}
    // The calendar of the current job: a failed call is answered, no calendar
    // object is E_FAIL, and an object that is no calendar gives S_FALSE.
    HRESULT CurrentCalendar(kv::ComPtr<ICalendarSettings>& calendar);
    void RollUpAbove(IPlanJobLine* job);

    CPlanRecalcEngine* m_pEngine = nullptr;
    kv::ComPtr<IPlanJobLine> m_pJob;
    std::vector<GUID> m_FirstSet;
    std::vector<GUID> m_GroupJobs;
    std::vector<GUID> m_ThirdSet;
    int m_bDurationsConverted = 0;
    int m_nFurther = 0;
    int m_bMachinesQuantity = 0;
    DistribResourceList m_Resources;
    unsigned char m_bAfterLastDay = 0;
};

}  // namespace jobproc
}  // namespace osgard
