// The job processor's reaction to an edited cell of a simple job or of a
// group, and the small calculations it calls: crews and production from the
// duration, machine labour, labour quantities and the start reset.
#include "jobproc/JobLineProc.h"

#include "jobproc/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

namespace osgard::jobproc {

namespace {

// The -1 start value equals none of the types tested for in this code. If the getter leaves it
// untouched, the "== type" branches are skipped and the "!= 1" branches are taken.
int CalcTypeOf(IPlanJobLine* job)
{
    int t = -1;
    job->GetDurationCalcType(&t);
    return t;
}

// The duration travels in a SYSTEMTIME whose wDay holds a count of days, not a day of the month. 0
// is therefore a legal value, and callers must test for it before dividing.
WORD WorkingDaysOf(IPlanJobLine* job)
{
    SYSTEMTIME d{};
    job->GetDurationTime(&d);
    return d.wDay;
}

// Used when a job or group no longer points to a base-plan line. The deviations go together with
// the base values, because they were measured against them and would otherwise show a comparison
// with nothing.
void ClearBaseValues(IPlanJobLine* job)
{
    const SYSTEMTIME none{};
    const kv::Bstr empty(u"");
    job->SetBaseCost(0.0);
    job->SetBaseDuration(kv::Bstr(u"0"));
    job->SetBaseVolume(0.0);
    job->SetBaseStartDate(none);
    job->SetBaseFinishDate(none);
    job->SetStartDateDeviation(empty);
    job->SetFinishDateDeviation(empty);
    job->SetDurationDeviation(empty);
    job->SetCostDeviation(0.0);
    job->SetVolumeDeviation(0.0);
}

}  // namespace

// Each block tests the edited cell for itself, so one edit can run several blocks in turn, and
// later ones read what earlier ones wrote. A volume edit, for example, passes through the
// distribution, duration and performance blocks. An early return drops all blocks after it, so the
// position of a new block matters.
void CJobLineProc::RecalcEditedJob()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job)
        return;
    CPlanRecalcEngine& e = *m_pEngine;
    const int* J = e.m_JobCells;
    const int C = e.Change().cell;
    auto is = [&](int cell) { return IsCell(C, J, cell); };
    const bool outer = IsOuterJob(job) != 0;
    const GUID id = e.Change().line;
    ILine* line = job;
    // Only raises the two flags; no schedule is computed at this point, so the steps that follow
    // must not expect newly placed dates.
    auto requestSchedule = [&e] { e.m_bScheduleA = e.m_bScheduleB = 1; };
    kv::ComPtr<IForm> form;
    form.Attach(e.GetForm());

    // The float is counted at the finish step, once the schedule has placed
    // every job; a predecessor's free float reads this job's dates.
    if (is(JC_StartDate) || is(JC_FinishDate) || is(JC_Side))
        MarkFloat(id, true);
    if (is(JC_Duration)) {
        std::u16string text;
        GetCellTextByID(line, J[JC_Duration], text);
        // A duration of 0 turns the job into a milestone, which has no partial state: a completion
        // of 40 goes to SetCompleted, a completion of 0 to SetNotStarted.
        if (LeadingInt(text) == 0) {
            job->SetMileStone(1);
            int completion = 0;
            GetCellIntByID(line, J[JC_CompletionPer], &completion);
            if (completion > 0)
                SetCompleted();
            else
                SetNotStarted();
        }
        CalcResidualDuration();
        requestSchedule();
        MarkForCostTotals();
        MarkOwnerGroups();
        if (!outer) {
            const int ct = CalcTypeOf(job);
            SJobSummary summary;
            summary.ReadChangedJobSummary(&e);
            const int* M = e.m_MaterialCells;
            for (const auto& material : SubLines(line, e.m_guidLineTypes[LT_MATERIAL], 1)) {
                int main = 0;
                GetCellIntByID(material, M[MC_Main], &main);
                // With type 2 the main material keeps its own duration; the other materials still
                // follow the job.
                if (ct == 2 && main == 1)
                    continue;
                double rate = 0;
                GetCellDoubleByID(material, M[MC_Rate], &rate);
                // A material without a positive rate gets 0 days. In a 10-day job, a material with
                // rate 2.5 gets 10 and one with rate 0 gets 0.
                PutCellIntByID(material, M[MC_Duration], rate > 0 ? summary.DurationDays : 0);
            }
            CalcJobDurationDeviation(job);
        }
    }
    if (is(JC_PerformedMinutes))
        e.AddPerformanceJob(id);
    if (is(JC_Volume)) {
        RebuildJobDistributions(job);
        e.AddPerformanceJob(id);
        MarkForCostTotals();
    }
    // A job of zero days has to stay a milestone, so clearing the flag on such a job is undone
    // here.
    if (is(JC_MileStone) && WorkingDaysOf(job) == 0)
        job->SetMileStone(1);
    if (is(JC_CostMachines) || is(JC_CostMaterials) || is(JC_CostWage) || is(JC_CostWageMach)) {
        MarkForCostTotals();
        MarkOwnerGroups();
    }
    if (is(JC_Labour) || is(JC_LabourMach)) {
        // For type 1 the duration is recalculated from the resources. For the other types the
        // duration stands, so the new labour is passed down to the labour lines and the crews are
        // counted again.
        if (CalcTypeOf(job) == 1) {
            CalcDurationFromResources(0, 1);
        } else {
            CopyLabourToLabourLines();
            CalcCrewsFromDuration();
        }
    }
    // Nothing happens here while m_bMachinesQuantity is set. For types other than 1 an entered
    // count is not final: CalcCrewsFromDuration writes both counts anew once the first labour line
    // has dates.
    if ((is(JC_MachinesQuantity) || is(JC_BrigadesQuantity)) && !m_bMachinesQuantity) {
        MarkForCostTotals();
        MarkOwnerGroups();
        if (!outer) {
            if (CalcTypeOf(job) == 1) {
                CalcDurationFromResources(0, 1);
                ResetStartToEarlyStart();
            } else {
                CalcCrewsFromDuration();
            }
        }
    }
    // Only type 0 takes the entered production as input for the duration. For the other types of a
    // simple job the entry is replaced by volume divided by days.
    if (is(JC_Production)) {
        if (CalcTypeOf(job) == 0) {
            CalcDurationFromResources(1, 1);
            CalcDurationFromProduction();
        } else {
            CalcProductionFromDuration();
        }
    }
    // Type 2 matches no branch, so its duration and production stay as they are. Types 1 and 3
    // settle the duration first and then derive production from it, an order that must be kept;
    // type 0 goes the other way and ends with the duration from production.
    auto durationFromType = [this](int ct) {
        if (ct == 1) {
            CalcDurationFromResources(0, 1);
            CalcProductionFromDuration();
        } else if (ct == 0) {
            CalcDurationFromResources(1, 1);
            CalcDurationFromProduction();
        } else if (ct == 3) {
            CalcDurationFromResources(1, 1);
            CalcProductionFromDuration();
        }
    };
    if (is(JC_Volume) || is(JC_DurationCalcType)) {
        const int ct = CalcTypeOf(job);
        durationFromType(ct);
        if (ct == 3 && is(JC_DurationCalcType)) {
            // Read after durationFromType, so this is the duration as that step left it. It is
            // written back and a new schedule requested only when it has at least one day.
            SYSTEMTIME d{};
            job->GetDurationTime(&d);
            if (d.wDay > 0) {
                job->SetDurationTime(d);
                requestSchedule();
            }
        }
        if (is(JC_DurationCalcType)) {
            ResetStartToEarlyStart();
            // Keeps the engine's work mode equal to the type just chosen. The crews are recounted
            // for types other than 1 only, as type 1 uses them as input.
            e.m_nJobWorkMode = ct;
            if (ct != 1)
                CalcCrewsFromDuration();
        }
        if (is(JC_Volume)) {
            e.AddChangedJob(line);
            e.AddCostDistribJob(line);
            ResetStartToEarlyStart();
            CalcResidualVolume();
            if (!outer)
                CalcJobVolumeDeviation(job);
            MarkForCostTotals();
            MarkOwnerGroups();
        }
    }
    if (is(JC_StartDate) || is(JC_FinishDate)) {
        MarkForCostTotals();
        MarkOwnerGroups();
        requestSchedule();
        durationFromType(CalcTypeOf(job));
        e.AddChangedJob(line);
        e.AddCostDistribJob(line);
        kv::ComPtr<ICalendarSettings> calendar;
        // Without a calendar the deviations can't be counted, and the return also skips the
        // distribution rebuild below. The cost marks, the schedule request and the changed-job
        // entries have been made by then.
        if (FAILED(JobCalendarOf(job, calendar)))
            return;
        CalcJobStartDeviation(calendar, job);
        CalcJobFinishDeviation(job, calendar);
        e.AddPerformanceJob(id);
    }
    // Rebuilds the distributions of the lines below a job without sub-jobs. For a job with
    // sub-jobs it answers false, and the callers then leave the whole handler, so no later block
    // runs for that job.
    auto rebuildAll = [&] {
        if (HasSubJobs(line))
            return false;
        for (const auto& sub : SubLines(line, GUID_NULL, 1))
            RebuildDistribution(sub);
        return true;
    };
    // An edited late finish counts for type 1 only, while an edited start or finish counts for
    // every type.
    if (is(JC_FinishDate) || is(JC_StartDate) || (is(JC_FinishDateLate) && CalcTypeOf(job) == 1))
        if (!rebuildAll())
            return;
    if (is(JC_DurationCalcType))
        if (!rebuildAll())
            return;
    if (is(JC_Side))
        requestSchedule();
    // The early and late dates matter here only when both slack columns have an index; with either
    // at -1 the whole block is skipped.
    if (J[JC_Slack] != -1 && J[JC_TotalSlack] != -1 &&
        (is(JC_StartDateEarly) || is(JC_FinishDateEarly) || is(JC_StartDateLate) || is(JC_FinishDateLate))) {
        MarkFloat(id, true);
        e.AddCostDistribJob(line);
        e.AddChangedJob(line);
        if (CalcTypeOf(job) != 1)
            CalcCrewsFromDuration();
        else
            CalcDurationFromResources(0, 0);
    }
    if (is(JC_PerformedVolume) || is(JC_VolumeCalcType) || is(JC_CompletionPer) || is(JC_PerformedCost) ||
        is(JC_Duration) || is(JC_Volume) || is(JC_Cost) || is(JC_PerformedFinishDate)) {
        // The volume calculation type decides which cell leads: 1 is volume, 2 is percent, 3 is
        // cost. An edited completion thus runs PerformanceFromVolume for type 1,
        // PerformanceFromPercent for type 2 and neither for type 3. Jobs with sub-jobs skip this
        // but are still queued for the performance step.
        if (!HasSubJobs(line)) {
            int vct = 0;
            job->GetVolumeCalcType(&vct);
            if ((is(JC_Volume) || is(JC_PerformedVolume) || is(JC_VolumeCalcType)) && vct == 1)
                CalcCompletionFromVolume();
            if (is(JC_CompletionPer) && vct == 1)
                PerformanceFromVolume();
            if (is(JC_CompletionPer) && vct == 2)
                PerformanceFromPercent();
            if ((is(JC_Cost) || is(JC_PerformedCost)) && vct == 3)
                PerformanceFromCost();
            if (is(JC_PerformedFinishDate) && vct == 2)
                PerformanceFromFinishDate();
        }
        e.AddPerformanceJob(id);
    }
    if (is(JC_ConstraintDate))
        requestSchedule();
    if (is(JC_BaseDuration)) {
        if (!outer)
            CalcJobDurationDeviation(job);
        MarkOwnerGroups();
    }
    // Start and finish deviations are calculated for outer jobs too, unlike those of duration,
    // cost and volume. They need the job's calendar, so a failed lookup ends the handler.
    if (is(JC_BaseStartDate) || is(JC_BaseFinishDate)) {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(job, calendar)))
            return;
        CalcJobStartDeviation(calendar, job);
        CalcJobFinishDeviation(job, calendar);
        MarkOwnerGroups();
    }
    if (is(JC_BaseCost)) {
        if (!outer)
            CalcJobCostDeviation(job);
        e.AddPerformanceJob(id);
        MarkOwnerGroups();
    }
    if (is(JC_BaseVolume)) {
        if (!outer)
            CalcJobVolumeDeviation(job);
        e.AddPerformanceJob(id);
        MarkOwnerGroups();
    }
    if (is(JC_BaseLineID)) {
        // GUID_NULL means that the link to the base plan was removed. Any other value leaves the
        // base values alone here and only queues the performance and the owner groups.
        GUID base{};
        job->GetBaseLineID(&base);
        if (base == GUID_NULL)
            ClearBaseValues(job);
        e.AddPerformanceJob(id);
        MarkOwnerGroups();
    }
    if (is(JC_Cost))
        UpdateContractPriceShares(form);
}

// Works like the handler for simple jobs, but a group takes no duration or production from its own
// resources. Its crew counts are handed down, and the rest is deviations, performance and
// distributions. A failed calendar lookup again drops the blocks that follow.
void CJobLineProc::RecalcEditedGroup()
{
    IPlanJobLine* group = m_pJob.Get();
    if (!group)
        return;
    CPlanRecalcEngine& e = *m_pEngine;
    const int* J = e.m_JobCells;
    const int C = e.Change().cell;
    auto is = [&](int cell) { return IsCell(C, J, cell); };
    const bool outer = IsOuterJob(group) != 0;
    const GUID id = e.Change().line;
    ILine* line = group;

    if (is(JC_StartDateEarly) || is(JC_FinishDateEarly) || is(JC_StartDateLate) || is(JC_FinishDateLate) ||
        is(JC_StartDate) || is(JC_FinishDate))
        MarkFloat(id, true);

    if ((is(JC_MachinesQuantity) || is(JC_BrigadesQuantity)) && !m_bGroupQuantityGuard) {
        // A crew count entered on a group goes to its simple jobs; groups keep 0.
        m_bGroupQuantityGuard = 1;
        // Suppose 3 crews are entered on a group holding one simple job and one sub-group: the job
        // gets 3, the sub-group 0, and the group itself returns to 0. The entered values must be
        // read before that final reset.
        int b = 0, m = 0;
        group->GetBrigadesQuantity(&b);
        group->GetMachinesQuantity(&m);
        const GUID jobType = e.m_guidLineTypes[LT_JOB];
        for (const auto& sub : SubLines(line, jobType, 0)) {
            auto job = Query<IPlanJobLine>(sub);
            if (!job)
                continue;
            // A job line with jobs below it is a group itself, so both of its counts are cleared,
            // even if only one was edited.
            if (SubLineCount(sub, jobType, 1) > 0) {
                job->SetBrigadesQuantity(0);
                job->SetMachinesQuantity(0);
                continue;
            }
            if (is(JC_BrigadesQuantity) && b >= 0)
                job->SetBrigadesQuantity(b);
            // Machines go only to jobs that have a machine line, and a negative count is not
            // handed down.
            if (is(JC_MachinesQuantity) && m >= 0 && SubLineCount(sub, e.m_guidLineTypes[LT_MACHINE], 1) > 0)
                job->SetMachinesQuantity(m);
        }
        group->SetBrigadesQuantity(0);
        group->SetMachinesQuantity(0);
    }
    if (is(JC_PerformedMinutes) || is(JC_Volume))
        e.AddPerformanceJob(id);
    if (is(JC_Duration) || is(JC_Cost) || is(JC_StartDate)) {
        m_GroupJobs.Add(id);
        e.AddPerformanceJob(id);
        // A cost edit touches only the cost deviation, which needs no calendar. A duration or
        // start edit has the start and duration compared with the base plan instead.
        if (is(JC_Cost)) {
            if (!outer)
                CalcJobCostDeviation(group);
            e.AddPerformanceJob(id);
        } else {
            kv::ComPtr<ICalendarSettings> calendar;
            if (FAILED(JobCalendarOf(group, calendar)))
                return;
            CalcJobStartDeviation(calendar, group);
            if (!outer)
                CalcJobDurationDeviation(group);
        }
    }
    if (is(JC_BaseLineID)) {
        GUID base{};
        group->GetBaseLineID(&base);
        if (base == GUID_NULL)
            ClearBaseValues(group);
        e.AddPerformanceJob(id);
    }
    if (is(JC_BaseStartDate) || is(JC_BaseDuration)) {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(group, calendar)))
            return;
        CalcJobStartDeviation(calendar, group);
        if (!outer)
            CalcJobDurationDeviation(group);
    }
    // An edited base duration runs the block above and this one, so the start, finish and duration
    // deviations are all refreshed before the distributions are rebuilt.
    if (is(JC_FinishDate) || is(JC_BaseFinishDate) || is(JC_BaseDuration)) {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(group, calendar)))
            return;
        CalcJobFinishDeviation(group, calendar);
        if (!outer)
            CalcJobDurationDeviation(group);
        RebuildJobDistributions(group);
    }
    if (is(JC_Cost)) {
        kv::ComPtr<IForm> form;
        form.Attach(e.GetForm());
        UpdateContractPriceShares(form);
    }
}

// The edited cell decides the target: job labour goes to the first labour line, machine labour to
// the first line with code "2". Any other edit changes nothing, so the call has an effect only
// while the engine's current change is one of these two cells.
void CJobLineProc::CopyLabourToLabourLines()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return;
    const CPlanRecalcEngine& e = *m_pEngine;
    const int C = e.Change().cell;
    const int* L = e.m_CostCells;
    const auto lines = SubLines(job, e.m_guidLineTypes[LT_COST], 1);
    if (IsCell(C, e.m_JobCells, JC_Labour)) {
        if (lines.empty())
            return;
        double labour = 0;
        job->GetLabour(&labour);
        PutCellDoubleByID(lines.front(), L[CC_Quantity], labour);
    } else if (IsCell(C, e.m_JobCells, JC_LabourMach)) {
        for (const auto& line : lines) {
            std::u16string code;
            GetCellTextByID(line, L[CC_Code], code);
            // The code is compared as exact text, so "02" would be passed over. The search ends at
            // the first match, and later lines with the same code keep their quantity.
            if (code != u"2")
                continue;
            double labour = 0;
            job->GetLabourMach(&labour);
            PutCellDoubleByID(line, L[CC_Quantity], labour);
            return;
        }
    }
}

// Divides the job's labour, turned from hours into minutes, by the working minutes between the
// start and finish of the first labour line. An outer job or one without labour lines returns S_OK
// with its counts untouched. A period without working minutes gives 0 crews and 0 machines, which
// are written for types other than 1.
HRESULT CJobLineProc::CalcCrewsFromDuration()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job)
        return E_UNEXPECTED;
    if (IsOuterJob(job))
        return S_OK;
    const CPlanRecalcEngine& e = *m_pEngine;
    double labour = 0;
    job->GetLabour(&labour);
    const double L = labour * 60;
    const auto lines = SubLines(job, e.m_guidLineTypes[LT_COST], 1);
    if (lines.empty())
        return S_OK;
    SYSTEMTIME s{}, f{};
    GetCellDateByID(lines.front(), e.m_CostCells[CC_StartDate], &s);
    GetCellDateByID(lines.front(), e.m_CostCells[CC_FinishDate], &f);
    // A labour line the schedule has not placed yet has no working period to
    // measure the crews by: they stay as entered.
    if (IsUnset(s) || IsUnset(f))
        return S_OK;
    kv::ComPtr<ICalendarSettings> calendar;
    const HRESULT hr = JobCalendarOf(job, calendar);
    if (FAILED(hr))
        return hr;
    const int Q = CountWorkingMinutes(DateFromSystemTime(s), DateFromSystemTime(f), LineGuid(job), calendar);
    int b = 0, m = 0;
    if (Q >= 1) {
        // The whole part is capped one below the largest int, so that adding 1 for a remainder
        // can't overflow.
        const double q = L / Q;
        // Crews needed to do the labour within the working time, rounded up.
        const double r = q > 2147483646.0 ? 2147483646.0 : double(static_cast<long long>(q));
        // With 100 hours, L is 6000; if Q is 2400, the quotient 2.5 is cut to 2, and as 4800 is
        // less than 6000 the result is 3. With 80 hours, 2 crews cover the 4800 minutes exactly
        // and nothing is added.
        b = int(r) + (double(Q) * r < L ? 1 : 0);
        // The machine count is the plain sum of the amounts on the machine lines; unlike the
        // crews, it does not depend on the labour.
        for (const auto& machine : SubLines(job, e.m_guidLineTypes[LT_MACHINE], 1)) {
            int amount = 0;
            GetCellIntByID(machine, e.m_MachineCells[HC_Amount], &amount);
            m += amount;
        }
    }
    int ct = -1;
    job->GetDurationCalcType(&ct);
    // For type 1 the counts are what the duration is calculated from, so writing results here
    // would overwrite the user's input.
    if (ct != 1) {
        job->SetBrigadesQuantity(b);
        job->SetMachinesQuantity(m);
    }
    return S_OK;
}

void CJobLineProc::CalcProductionFromDuration()
{
    IPlanJobLine* job = m_pJob.Get();
    if (!job || IsOuterJob(job))
        return;
    const WORD d = WorkingDaysOf(job);
    double volume = 0;
    job->GetVolume(&volume);
    // A volume of 120 over 8 days gives 15 a day. A job of zero days gets 0 rather than a division
    // by zero.
    job->SetProduction(d != 0 ? volume / d : 0.0);
}

void CJobLineProc::CalcMachineLabour(IPlanJobLine* job)
{
    if (!job || IsOuterJob(job))
        return;
    const CPlanRecalcEngine& e = *m_pEngine;
    double volume = 0;
    job->GetVolume(&volume);
    double sum = 0;
    for (const auto& machine : SubLines(job, e.m_guidLineTypes[LT_MACHINE], 1)) {
        double rate = 0;
        GetCellDoubleByID(machine, e.m_MachineCells[HC_Rate], &rate);
        sum += rate * volume;
    }
    job->SetLabourMach(sum);
}

// Finds its job from the line of the engine's current change, not from m_pJob, and does nothing
// when that line is not a job.
void CJobLineProc::ResetStartToEarlyStart()
{
    auto job = Query<IPlanJobLine>(JobsRootLine(m_pEngine->Change().line));
    if (!job)
        return;
    SYSTEMTIME early{};
    job->GetStartDateEarly(&early);
    // Before the schedule has placed the job there is no early start to go back to.
    if (SystemTimeIsSet(&early))
        job->SetStartDate(early);
}

}  // namespace osgard::jobproc
