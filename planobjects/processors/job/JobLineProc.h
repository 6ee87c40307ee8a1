// The recalculation's processor of job lines ("Работа"): the rules that tie a
// job to its own cells and to the resource lines below it, its performance in
// working time, its float in working days and its comparison with the base plan.
//
// CJobLineProc is the frame the engine calls (Attach, Prepare, Process,
// RecalcAll, Finish, ChangesDone): it reads the change items and the edited
// cells and works out durations, crews and distributions itself, and owns a
// part per concern beside them, each with its own state:
//   CJobFloat       (JobFloat.h/.cpp)        float over the plan's link lists
//   CJobRollUp      (JobRollUp.h/.cpp)       the roll-up of the marked groups
//   CJobCosts       (JobCosts.h/.cpp)        what a job's sub-lines cost
//   CJobEarnedValue (JobEarnedValue.h/.cpp)  report date, base plan, deviations
//   CJobPerformance (JobPerformance.h/.cpp, JobPerformanceCells.cpp)
//                                            performance in working time
//   CJobTotals      (JobTotals.h/.cpp)       marks, cost totals, group sums,
//                                            shares of the contract price
// What they share (the engine's faces, the current job, the working-day
// tables, the event service) is one SJobContext (JobContext.h) the frame owns
// and hands to each by reference; a part that needs another's work is given
// it at construction. The frame's own files: JobLineProc.cpp (the frame and
// the preparation of a change), JobChanges.cpp (change items), JobEdits.cpp
// (the table from an edited cell to its reaction), JobDurations.cpp and
// JobFinish.cpp (the finish step).
#pragma once

#include "processors/job/CostDistrib.h"
#include "processors/job/JobContext.h"
#include "processors/job/JobCosts.h"
#include "processors/job/JobEarnedValue.h"
#include "processors/job/JobFloat.h"
#include "processors/job/JobPerformance.h"
#include "processors/job/JobRollUp.h"
#include "processors/job/JobTotals.h"
#include "workingdays/WorkingTime.h"
#include "recalc/EngineFaces.h"
#include "recalc/JobLines.h"
#include "recalc/MasterObject.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct IForm;
struct ILine;
struct IPlanJobLine;
struct _IData;
struct ICalendarSettings;
struct SHIFT;
struct IQuantityDistribution;

namespace osgard {

class CPlanRecalcEngine;

// Kept apart from the processor the engine carried before, so that both can
// stand side by side until the engine takes this one.
namespace jobproc {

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
    bool ReadChangedJobSummary(const SRecalcFaces& engine);
    bool ReadFrom(IPlanJobLine* job);
};

using osgard::AddUniqueGuid;
using osgard::FindOwnerJob;
int IsOuterJobObject(IUnknown* object);
bool GetFormStartDateData(IForm* form, _IData** data);

// The first job of "РаботыРесурсы" whose "BaseLineID" names the base-plan
// line; S_OK with a null job when there is none.
HRESULT FindJobByBaseLine(const SRecalcFaces& engine, ILine* baseLine, IPlanJobLine** job);

// The text of a shift table: "1 смена: 8:00 - 12:00; 13:00 - 17:00; ".
std::u16string FormatShiftText(const SHIFT* shifts, int count);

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
    // Works out the crews put off while the step's items came in.
    void ChangesDone() override;

    HRESULT FindJobByBaseLine(ILine* baseLine, IPlanJobLine** job);

    // The parts, each the owner of one concern and its state; tests run a
    // part's step through them.
    CJobFloat& Float() noexcept { return m_Float; }
    CJobRollUp& RollUp() noexcept { return m_RollUp; }
    CJobCosts& Costs() noexcept { return m_Costs; }
    CJobEarnedValue& EarnedValue() noexcept { return m_EarnedValue; }
    CJobPerformance& Performance() noexcept { return m_Performance; }
    CJobTotals& Totals() noexcept { return m_Totals; }

    // --- change handling (JobChanges.cpp)
    // Inserts the default labour line ("Трудозатраты рабочих") under the current job.
    void AddDefaultLabourLine();
    // Writes the shift text of the changed job's normal shift set into "CalendarSettings".
    void WriteCalendarSettings();
    // Rebuilds one resource sub-line's quantity distribution, or every one of
    // a job; false when a distribution failed to rebuild.
    bool RebuildDistribution(ILine* subLine);
    void RebuildJobDistributions(IPlanJobLine* job);
    int FinishResourceChange();

    // --- the reaction to an edited cell (JobEdits.cpp)
    // Both look the edited cell up in a table of short reactions (JobEdits.cpp).
    struct SEditReactions;
    void RecalcEditedJob();
    void RecalcEditedGroup();
    void CopyLabourToLabourLines();
    HRESULT CalcCrewsFromDuration();
    // The crews of a job whose float dates the step reported are worked out
    // once, when the step's items are through (ChangesDone), not at every
    // date: PutOffCrews notes the job, SettleCrews works them out at once
    // for a step about to read them.
    void PutOffCrews(const GUID& job, ILine* line);
    void SettleCrews(IPlanJobLine* job);
    void CalcProductionFromDuration();
    void CalcMachineLabour(IPlanJobLine* job);
    void ResetStartToEarlyStart();

    // --- durations in work units (JobDurations.cpp)
    // S_FALSE after an overflow reset the job; E_FAIL when the calendar gives
    // no working time (nothing is written then).
    HRESULT CalcDurationFromResources(int labourOnly, int raiseSchedule);
    HRESULT CalcDurationFromProduction();
    // 0, or 1 when the job's start cannot be read.
    int FormatDurationText();
    // Minutes of one working day of the line's normal shift set; 0 without shifts.
    int GetDailyShiftMinutes(const GUID& job);

    // --- the finish step (JobFinish.cpp)
    void RenumberJobs();

    // The job a step works on; tests set it to run one step.
    void SetCurrentJob(IPlanJobLine* job);
    IPlanJobLine* CurrentJob() const noexcept;

    int DurationsConverted() const noexcept { return m_bDurationsConverted; }

private:
    int PrepareJobCell();
    int PrepareFormProperty();
    HRESULT UnlinkRenamedMachine();
    void WriteResourceDates(IPlanJobLine* job);
    void SpreadMachinesQuantity(IPlanJobLine* job);

    static bool IsCell(int cell, const int* table, int index)
    {
        return table[index] >= 0 && table[index] == cell;
    }
    int ProcessResource();
    int ProcessInsertedJob();
    int ProcessRemovedJob();
    int ProcessMovedJob();
    // The duration unit of the job ("WorkTypeUnit", or "GroupTypeUnit" for a
    // group); 0 when the form lacks it.
    int UnitProperty(IPlanJobLine* job, int* unit);
    // Where the duration walks start; false when the start cannot be read.
    bool WalkStart(IPlanJobLine* job, SPlanDate& start);
    void WriteUnitText(IPlanJobLine* job, int days, bool unitThreeAsDays);

    SJobContext m_Ctx;
    CJobFloat m_Float{m_Ctx};
    CJobRollUp m_RollUp{m_Ctx};
    CJobCosts m_Costs{m_Ctx};
    CJobEarnedValue m_EarnedValue{m_Ctx, m_Costs, m_RollUp};
    CJobPerformance m_Performance{m_Ctx, m_Costs, m_RollUp};
    CJobTotals m_Totals{m_Ctx, m_Costs, m_RollUp, m_EarnedValue, m_Performance};
    // Jobs whose crews are worked out when the step's items are through.
    COrderedGuidSet m_CrewJobs;
    // The lines they were noted with, in the same places (confirmed, not
    // looked up, when they are worked out).
    CKeptLines m_CrewLines;
    int m_bDurationsConverted = 0;
    int m_bGroupQuantityGuard = 0;
    int m_bMachinesQuantity = 0;
    // The job whose distributions were all rebuilt last, and how many items
    // the event service held just after (the items a step posts only add
    // up: a count still the same tells that no notifying cell, line or data
    // object changed since). A moved job's start and finish items each ask
    // for the rebuild; the second one finds nothing changed and is spared.
    struct SRebuiltJob {
        unsigned long long step = 0;  // CCalendarDayScope::StepSerial, 0 for none
        GUID job{};
        int pending = -1;
    };
    SRebuiltJob m_RebuiltJob;
    // The job whose start or finish reaction ran last in a step, with the
    // items pending once its distributions were rebuilt after it (-1 until
    // then): the other of the two dates finds nothing to do when none came since.
    struct SDatedJob {
        unsigned long long step = 0;
        GUID job{};
        int pending = -1;
        bool crewsPutOff = false;  // its crews were put off before the reaction
    };
    SDatedJob m_DatedJob;
    // The number of items the event service holds, -1 when it cannot tell.
    int PendingEvents();
    // The job line the preparation of a job cell's item found, held for the
    // item's Process: the processors that run before it write cells only, so
    // the line stays where it was found. Empty outside that item.
    kv::ComPtr<IPlanJobLine> m_pPreparedJob;
    GUID m_PreparedID{};
    bool m_bPreparedGroup = false;  // the line had sub-jobs
};

}  // namespace jobproc
}  // namespace osgard
