// The job processor's reaction to an edited cell of a simple job or of a
// group, and the small calculations it calls: crews and production from the
// duration, machine labour, labour quantities and the start reset.
#include "processors/job/JobLineProc.h"

#include "workingdays/CalendarDayScope.h"
#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CalcTypes.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <iterator>

namespace osgard::jobproc {

namespace {

DurationCalcType CalcTypeOf(IPlanJobLine* job)
{
    int t = -1;
    job->GetDurationCalcType(&t);
    return static_cast<DurationCalcType>(t);
}

WORD WorkingDaysOf(IPlanJobLine* job)
{
    SYSTEMTIME d{};
    job->GetDurationTime(&d);
    return d.wDay;
}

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

// What an edited cell of a simple job or of a group sets off: a table from
// the cell to a short reaction, a few steps run in order. A step answers false
// to end the reaction there (a calendar that cannot be read, a job whose
// distributions belong to its sub-jobs).
struct CJobLineProc::SEditReactions {
    // One edit: the processor, the edited job or group and the cell by name.
    struct SEdit {
        CJobLineProc& proc;
        const SRecalcFaces& e;
        IPlanJobLine* job;
        ILine* line;
        GUID id;
        bool outer;
        JobCell cell;
    };
    using Step = bool (*)(SEdit&);
    struct SReaction {
        JobCell cell;
        Step steps[3];
    };

    static const SReaction kJob[];
    static const SReaction kGroup[];

    static void Run(CJobLineProc& proc, IPlanJobLine* job, const SReaction* table, size_t count)
    {
        const SRecalcFaces& e = proc.m_Ctx.faces;
        const int* J = e.plan->JobCells();
        const int C = e.change->Change().cell;
        JobCell cell = JC_COUNT;
        for (int k = 0; k < JC_COUNT && cell == JC_COUNT; ++k)
            if (proc.IsCell(C, J, k))
                cell = static_cast<JobCell>(k);
        if (cell == JC_COUNT)
            return;
        for (size_t r = 0; r < count; ++r) {
            if (table[r].cell != cell)
                continue;
            SEdit edit{proc, e, job, job, e.change->Change().line, IsOuterJob(job) != 0, cell};
            for (Step step : table[r].steps)
                if (step && !step(edit))
                    return;
            return;
        }
    }

    // --- the steps shared by jobs and groups
    static bool MarkFloat(SEdit& x)
    {
        // The float is counted at the finish step, once the schedule has placed
        // every job; a predecessor's free float reads this job's dates.
        x.proc.Float().MarkFloat(x.id, true);
        return true;
    }
    static bool RequestSchedule(SEdit& x)
    {
        x.e.posting->RequestSchedule();
        return true;
    }
    static bool AddPerformance(SEdit& x)
    {
        x.e.posting->AddPerformanceJob(x.id);
        return true;
    }
    static bool ContractShares(SEdit& x)
    {
        kv::ComPtr<IForm> form;
        form.Attach(x.e.plan->GetForm());
        UpdateContractPriceShares(form);
        return true;
    }
    static bool BaseLine(SEdit& x)
    {
        GUID base{};
        x.job->GetBaseLineID(&base);
        if (base == GUID_NULL)
            ClearBaseValues(x.job);
        x.e.posting->AddPerformanceJob(x.id);
        return true;
    }

    // --- a simple job
    static void DurationFromType(CJobLineProc& p, DurationCalcType ct)
    {
        switch (ct) {
        case DCT_FromResources:
            p.CalcDurationFromResources(0, 1);
            p.CalcProductionFromDuration();
            break;
        case DCT_FromProduction:
            p.CalcDurationFromResources(1, 1);
            p.CalcDurationFromProduction();
            break;
        case DCT_Entered:
            p.CalcDurationFromResources(1, 1);
            p.CalcProductionFromDuration();
            break;
        default:
            break;
        }
    }
    // The job of this table has no sub-jobs (Process chose the table by that,
    // and no step adds lines): every sub-line is a resource's.
    // The distributions read the job's and the resource lines' cells, the
    // lines themselves and the calendar, all of which tell their changes:
    // when no item was posted since they were all rebuilt in the same step,
    // a rebuild finds each as it was left.
    static bool RebuildAllDistributions(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        const unsigned long long step = CCalendarDayScope::StepSerial();
        const int before = step != 0 ? p.PendingEvents() : -1;
        SRebuiltJob& last = p.m_RebuiltJob;
        if (before >= 0 && last.step == step && last.job == x.id && last.pending == before) {
            DatedJobRebuilt(p, step, x.id, before);
            return true;
        }
        last = {};
        bool rebuilt = true;
        VisitSubLines(x.line, GUID_NULL, 1, [&p, &rebuilt](ILine* sub) {
            rebuilt = p.RebuildDistribution(sub) && rebuilt;
            return true;
        });
        if (rebuilt && before >= 0) {
            const int after = p.PendingEvents();
            if (after >= 0) {
                last = {step, x.id, after};
                DatedJobRebuilt(p, step, x.id, after);
            }
        }
        return true;
    }
    // The job's dates were worked out in this step and its distributions
    // rebuilt after them, leaving `pending` items.
    static void DatedJobRebuilt(CJobLineProc& p, unsigned long long step, const GUID& id, int pending)
    {
        SDatedJob& dated = p.m_DatedJob;
        if (dated.step == step && dated.job == id && dated.pending < 0)
            dated.pending = pending;
    }
    static bool DurationEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        const int* J = x.e.plan->JobCells();
        std::u16string text;
        GetCellTextByID(x.line, J[JC_Duration], text);
        if (LeadingInt(text) == 0) {
            x.job->SetMileStone(1);
            int completion = 0;
            GetCellIntByID(x.line, J[JC_CompletionPer], &completion);
            if (completion > 0)
                p.Performance().SetCompleted();
            else
                p.Performance().SetNotStarted();
        }
        p.Performance().CalcResidualDuration();
        x.e.posting->RequestSchedule();
        p.Totals().MarkForCostTotals();
        p.Totals().MarkOwnerGroupsOf(x.line);
        if (!x.outer) {
            const DurationCalcType ct = CalcTypeOf(x.job);
            SJobSummary summary;
            summary.ReadChangedJobSummary(x.e);
            const int* M = x.e.plan->MaterialCells();
            for (const auto& material : SubLines(x.line, x.e.plan->LineType(LT_MATERIAL), 1)) {
                int main = 0;
                GetCellIntByID(material, M[MC_Main], &main);
                if (ct == DCT_FromMainMaterial && main == 1)
                    continue;
                double rate = 0;
                GetCellDoubleByID(material, M[MC_Rate], &rate);
                PutCellIntByID(material, M[MC_Duration], rate > 0 ? summary.DurationDays : 0);
            }
            p.EarnedValue().CalcJobDurationDeviation(x.job);
        }
        return true;
    }
    static bool VolumeEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        p.RebuildJobDistributions(x.job);
        x.e.posting->AddPerformanceJob(x.id);
        p.Totals().MarkForCostTotals();
        DurationFromType(p, CalcTypeOf(x.job));
        x.e.posting->AddChangedJob(x.line);
        x.e.posting->AddCostDistribJob(x.line);
        p.ResetStartToEarlyStart();
        p.Performance().CalcResidualVolume();
        if (!x.outer)
            p.EarnedValue().CalcJobVolumeDeviation(x.job);
        p.Totals().MarkForCostTotals();
        p.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool CalcTypeEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        const DurationCalcType ct = CalcTypeOf(x.job);
        DurationFromType(p, ct);
        if (ct == DCT_Entered) {
            SYSTEMTIME d{};
            x.job->GetDurationTime(&d);
            if (d.wDay > 0) {
                x.job->SetDurationTime(d);
                x.e.posting->RequestSchedule();
            }
        }
        p.ResetStartToEarlyStart();
        x.e.posting->SetJobWorkMode(static_cast<int>(ct));
        if (ct != DCT_FromResources)
            p.CalcCrewsFromDuration();
        return true;
    }
    static bool MileStoneEdited(SEdit& x)
    {
        if (WorkingDaysOf(x.job) == 0)
            x.job->SetMileStone(1);
        return true;
    }
    static bool CostsEdited(SEdit& x)
    {
        x.proc.Totals().MarkForCostTotals();
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool LabourEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        if (CalcTypeOf(x.job) == DCT_FromResources) {
            p.CalcDurationFromResources(0, 1);
        } else {
            p.CopyLabourToLabourLines();
            p.CalcCrewsFromDuration();
        }
        return true;
    }
    static bool QuantityEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        if (p.m_bMachinesQuantity)
            return true;
        p.Totals().MarkForCostTotals();
        p.Totals().MarkOwnerGroupsOf(x.line);
        if (!x.outer) {
            if (CalcTypeOf(x.job) == DCT_FromResources) {
                p.CalcDurationFromResources(0, 1);
                p.ResetStartToEarlyStart();
            } else {
                p.CalcCrewsFromDuration();
            }
        }
        return true;
    }
    static bool ProductionEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        if (CalcTypeOf(x.job) == DCT_FromProduction) {
            p.CalcDurationFromResources(1, 1);
            p.CalcDurationFromProduction();
        } else {
            p.CalcProductionFromDuration();
        }
        return true;
    }
    static bool DatesEdited(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        // A moved job's start and finish items come here one after the
        // other. When the first one's reaction ran through the rebuilt
        // distributions and no item was posted since, the second finds every
        // cell and line it reads as the first left them: the first made its
        // marks, and the second's writes would write nothing new. Its crews
        // must stand as they stood then: put off before both (the first
        // worked them out where it settles them) or before neither.
        const unsigned long long step = CCalendarDayScope::StepSerial();
        SDatedJob& dated = p.m_DatedJob;
        const bool crewsPutOff = p.m_CrewJobs.Contains(x.id);
        if (step != 0 && dated.step == step && dated.job == x.id && dated.pending >= 0 &&
            dated.crewsPutOff == crewsPutOff && p.PendingEvents() == dated.pending)
            return true;
        dated = {};
        p.Totals().MarkForCostTotals();
        p.Totals().MarkOwnerGroupsOf(x.line);
        x.e.posting->RequestSchedule();
        DurationFromType(p, CalcTypeOf(x.job));
        x.e.posting->AddChangedJob(x.line);
        x.e.posting->AddCostDistribJob(x.line);
        if (!DateDeviations(x))
            return false;
        x.e.posting->AddPerformanceJob(x.id);
        if (step != 0)
            dated = {step, x.id, -1, crewsPutOff};
        return true;
    }
    // The start's and the finish's deviations from the base plan; false
    // when the job has no calendar.
    static bool DateDeviations(SEdit& x)
    {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(x.job, calendar)))
            return false;
        x.proc.EarnedValue().CalcJobStartDeviation(calendar, x.job);
        x.proc.EarnedValue().CalcJobFinishDeviation(x.job, calendar);
        return true;
    }
    static bool RebuildWhenFromResources(SEdit& x)
    {
        return CalcTypeOf(x.job) != DCT_FromResources || RebuildAllDistributions(x);
    }
    static bool FloatDateEdited(SEdit& x)
    {
        const int* J = x.e.plan->JobCells();
        if (J[JC_Slack] == -1 || J[JC_TotalSlack] == -1)
            return true;
        CJobLineProc& p = x.proc;
        // A predecessor's free float reads this job's start and finish, not
        // its early and late dates: those items mark the job alone.
        p.Float().MarkFloat(x.id, false);
        x.e.posting->AddCostDistribJob(x.line);
        x.e.posting->AddChangedJob(x.line);
        // A job's float dates come in together: its crews are worked out
        // once, after the last of them.
        if (CalcTypeOf(x.job) != DCT_FromResources)
            p.PutOffCrews(x.id, x.line);
        else
            p.CalcDurationFromResources(0, 0);
        return true;
    }
    static bool PerformanceCells(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        if (!p.m_Ctx.HasSubJobs(x.line)) {
            int vct = 0;
            x.job->GetVolumeCalcType(&vct);
            const auto type = static_cast<VolumeCalcType>(vct);
            const JobCell c = x.cell;
            if ((c == JC_Volume || c == JC_PerformedVolume || c == JC_VolumeCalcType) &&
                type == VCT_FromVolume)
                p.Performance().CalcCompletionFromVolume();
            if (c == JC_CompletionPer && type == VCT_FromVolume)
                p.Performance().PerformanceFromVolume();
            if (c == JC_CompletionPer && type == VCT_FromPercent)
                p.Performance().PerformanceFromPercent();
            if ((c == JC_Cost || c == JC_PerformedCost) && type == VCT_FromCost)
                p.Performance().PerformanceFromCost();
            if (c == JC_PerformedFinishDate && type == VCT_FromPercent)
                p.Performance().PerformanceFromFinishDate();
        }
        x.e.posting->AddPerformanceJob(x.id);
        return true;
    }
    static bool BaseDurationEdited(SEdit& x)
    {
        if (!x.outer)
            x.proc.EarnedValue().CalcJobDurationDeviation(x.job);
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool BaseDatesEdited(SEdit& x)
    {
        if (!DateDeviations(x))
            return false;
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool BaseCostEdited(SEdit& x)
    {
        if (!x.outer)
            x.proc.EarnedValue().CalcJobCostDeviation(x.job);
        x.e.posting->AddPerformanceJob(x.id);
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool BaseVolumeEdited(SEdit& x)
    {
        if (!x.outer)
            x.proc.EarnedValue().CalcJobVolumeDeviation(x.job);
        x.e.posting->AddPerformanceJob(x.id);
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }
    static bool JobBaseLine(SEdit& x)
    {
        BaseLine(x);
        x.proc.Totals().MarkOwnerGroupsOf(x.line);
        return true;
    }

    // --- a group
    static bool GroupQuantities(SEdit& x)
    {
        CJobLineProc& p = x.proc;
        if (p.m_bGroupQuantityGuard)
            return true;
        // A crew count entered on a group goes to its simple jobs; groups keep 0.
        p.m_bGroupQuantityGuard = 1;
        IPlanJobLine* group = x.job;
        int b = 0, m = 0;
        group->GetBrigadesQuantity(&b);
        group->GetMachinesQuantity(&m);
        const GUID jobType = x.e.plan->LineType(LT_JOB);
        for (const auto& sub : SubLines(x.line, jobType, 0)) {
            auto job = Query<IPlanJobLine>(sub);
            if (!job)
                continue;
            if (SubLineCount(sub, jobType, 1) > 0) {
                job->SetBrigadesQuantity(0);
                job->SetMachinesQuantity(0);
                continue;
            }
            if (x.cell == JC_BrigadesQuantity && b >= 0)
                job->SetBrigadesQuantity(b);
            if (x.cell == JC_MachinesQuantity && m >= 0 && SubLineCount(sub, x.e.plan->LineType(LT_MACHINE), 1) > 0)
                job->SetMachinesQuantity(m);
        }
        group->SetBrigadesQuantity(0);
        group->SetMachinesQuantity(0);
        return true;
    }
    static bool GroupDatesEdited(SEdit& x)
    {
        x.proc.Totals().AddGroupJob(x.id);
        x.e.posting->AddPerformanceJob(x.id);
        return GroupBaseStartEdited(x);
    }
    static bool GroupCostEdited(SEdit& x)
    {
        x.proc.Totals().AddGroupJob(x.id);
        x.e.posting->AddPerformanceJob(x.id);
        if (!x.outer)
            x.proc.EarnedValue().CalcJobCostDeviation(x.job);
        return true;
    }
    static bool GroupBaseStartEdited(SEdit& x)
    {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(x.job, calendar)))
            return false;
        x.proc.EarnedValue().CalcJobStartDeviation(calendar, x.job);
        if (!x.outer)
            x.proc.EarnedValue().CalcJobDurationDeviation(x.job);
        return true;
    }
    static bool GroupFinishEdited(SEdit& x)
    {
        kv::ComPtr<ICalendarSettings> calendar;
        if (FAILED(JobCalendarOf(x.job, calendar)))
            return false;
        x.proc.EarnedValue().CalcJobFinishDeviation(x.job, calendar);
        if (!x.outer)
            x.proc.EarnedValue().CalcJobDurationDeviation(x.job);
        x.proc.RebuildJobDistributions(x.job);
        return true;
    }
};

using Edits = CJobLineProc::SEditReactions;

const Edits::SReaction Edits::kJob[] = {
    {JC_StartDate, {MarkFloat, DatesEdited, RebuildAllDistributions}},
    {JC_FinishDate, {MarkFloat, DatesEdited, RebuildAllDistributions}},
    {JC_Side, {MarkFloat, RequestSchedule}},
    {JC_Duration, {DurationEdited, PerformanceCells}},
    {JC_PerformedMinutes, {AddPerformance}},
    {JC_Volume, {VolumeEdited, PerformanceCells}},
    {JC_MileStone, {MileStoneEdited}},
    {JC_CostMachines, {CostsEdited}},
    {JC_CostMaterials, {CostsEdited}},
    {JC_CostWage, {CostsEdited}},
    {JC_CostWageMach, {CostsEdited}},
    {JC_Labour, {LabourEdited}},
    {JC_LabourMach, {LabourEdited}},
    {JC_MachinesQuantity, {QuantityEdited}},
    {JC_BrigadesQuantity, {QuantityEdited}},
    {JC_Production, {ProductionEdited}},
    {JC_DurationCalcType, {CalcTypeEdited, RebuildAllDistributions}},
    {JC_FinishDateLate, {RebuildWhenFromResources, FloatDateEdited}},
    {JC_StartDateEarly, {FloatDateEdited}},
    {JC_FinishDateEarly, {FloatDateEdited}},
    {JC_StartDateLate, {FloatDateEdited}},
    {JC_PerformedVolume, {PerformanceCells}},
    {JC_VolumeCalcType, {PerformanceCells}},
    {JC_CompletionPer, {PerformanceCells}},
    {JC_PerformedCost, {PerformanceCells}},
    {JC_PerformedFinishDate, {PerformanceCells}},
    {JC_Cost, {PerformanceCells, ContractShares}},
    {JC_ConstraintDate, {RequestSchedule}},
    {JC_BaseDuration, {BaseDurationEdited}},
    {JC_BaseStartDate, {BaseDatesEdited}},
    {JC_BaseFinishDate, {BaseDatesEdited}},
    {JC_BaseCost, {BaseCostEdited}},
    {JC_BaseVolume, {BaseVolumeEdited}},
    {JC_BaseLineID, {JobBaseLine}},
};

const Edits::SReaction Edits::kGroup[] = {
    {JC_StartDateEarly, {MarkFloat}},
    {JC_FinishDateEarly, {MarkFloat}},
    {JC_StartDateLate, {MarkFloat}},
    {JC_FinishDateLate, {MarkFloat}},
    {JC_StartDate, {MarkFloat, GroupDatesEdited}},
    {JC_FinishDate, {MarkFloat, GroupFinishEdited}},
    {JC_MachinesQuantity, {GroupQuantities}},
    {JC_BrigadesQuantity, {GroupQuantities}},
    {JC_PerformedMinutes, {AddPerformance}},
    {JC_Volume, {AddPerformance}},
    {JC_Duration, {GroupDatesEdited}},
    {JC_Cost, {GroupCostEdited, ContractShares}},
    {JC_BaseLineID, {BaseLine}},
    {JC_BaseStartDate, {GroupBaseStartEdited}},
    {JC_BaseDuration, {GroupBaseStartEdited, GroupFinishEdited}},
    {JC_BaseFinishDate, {GroupFinishEdited}},
};

void CJobLineProc::RecalcEditedJob()
{
    if (IPlanJobLine* job = m_Ctx.job.Get())
        SEditReactions::Run(*this, job, SEditReactions::kJob, std::size(SEditReactions::kJob));
}

void CJobLineProc::RecalcEditedGroup()
{
    if (IPlanJobLine* group = m_Ctx.job.Get())
        SEditReactions::Run(*this, group, SEditReactions::kGroup, std::size(SEditReactions::kGroup));
}

void CJobLineProc::CopyLabourToLabourLines()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return;
    const SRecalcFaces& e = m_Ctx.faces;
    const int C = e.change->Change().cell;
    const int* L = e.plan->CostCells();
    const auto lines = SubLines(job, e.plan->LineType(LT_COST), 1);
    if (IsCell(C, e.plan->JobCells(), JC_Labour)) {
        if (lines.empty())
            return;
        double labour = 0;
        job->GetLabour(&labour);
        PutCellDoubleByID(lines.front(), L[CC_Quantity], labour);
    } else if (IsCell(C, e.plan->JobCells(), JC_LabourMach)) {
        for (const auto& line : lines) {
            std::u16string code;
            GetCellTextByID(line, L[CC_Code], code);
            if (code != u"2")
                continue;
            double labour = 0;
            job->GetLabourMach(&labour);
            PutCellDoubleByID(line, L[CC_Quantity], labour);
            return;
        }
    }
}

HRESULT CJobLineProc::CalcCrewsFromDuration()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job)
        return E_UNEXPECTED;
    if (IsOuterJob(job))
        return S_OK;
    const SRecalcFaces& e = m_Ctx.faces;
    double labour = 0;
    job->GetLabour(&labour);
    const double L = labour * 60;
    // The working period of the first labour line.
    bool hasLabourLine = false;
    SYSTEMTIME s{}, f{};
    // The job's walk serves its labour and its machine lines.
    CSubLineWalks walks(job);
    walks.Visit(e.plan->LineType(LT_COST), 1, [&](ILine* first) {
        hasLabourLine = true;
        if (first) {
            const CLineCells cells(first);
            cells.GetDate(e.plan->CostCells()[CC_StartDate], &s);
            cells.GetDate(e.plan->CostCells()[CC_FinishDate], &f);
        }
        return false;
    });
    if (!hasLabourLine)
        return S_OK;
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
        const double q = L / Q;
        // Crews needed to do the labour within the working time, rounded up.
        const double r = q > 2147483646.0 ? 2147483646.0 : double(static_cast<long long>(q));
        b = int(r) + (double(Q) * r < L ? 1 : 0);
        const int amountCell = e.plan->MachineCells()[HC_Amount];
        walks.Visit(e.plan->LineType(LT_MACHINE), 1, [&](ILine* machine) {
            int amount = 0;
            GetCellIntByID(machine, amountCell, &amount);
            m += amount;
            return true;
        });
    }
    int ct = -1;
    job->GetDurationCalcType(&ct);
    if (ct != 1) {
        job->SetBrigadesQuantity(b);
        job->SetMachinesQuantity(m);
    }
    return S_OK;
}

void CJobLineProc::PutOffCrews(const GUID& job, ILine* line)
{
    if (m_CrewJobs.Add(job))
        m_CrewLines.Add(line);
}

void CJobLineProc::SettleCrews(IPlanJobLine* job)
{
    if (m_CrewJobs.empty() || !job || !m_CrewJobs.Contains(LineGuid(job)))
        return;
    // Worked out again when the items are through, as every put-off job is:
    // with the same inputs that writes nothing new.
    kv::ComPtr<IPlanJobLine> current = m_Ctx.job;
    m_Ctx.job = job;
    CalcCrewsFromDuration();
    m_Ctx.job = current;
}

void CJobLineProc::ChangesDone()
{
    if (m_CrewJobs.empty() || !m_Ctx.faces.plan)
        return;
    kv::ComPtr<IPlanJobLine> current = m_Ctx.job;
    const std::vector<GUID> jobs = m_CrewJobs.Take();
    const CKeptLines lines = m_CrewLines.Take();
    // In a large plan each put-off job's line is a cache miss its crews wait
    // on: the line a few jobs ahead is asked for while this one is counted.
    constexpr size_t kLineAhead = 4;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (ILine* ahead = lines.At(i + kLineAhead, jobs.size())) {
            __builtin_prefetch(ahead);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + 64);
        }
        m_Ctx.job = m_Ctx.JobsRootJob(jobs[i], lines.At(i, jobs.size()));
        if (m_Ctx.job)
            CalcCrewsFromDuration();
    }
    m_Ctx.job = current;
}

void CJobLineProc::CalcProductionFromDuration()
{
    IPlanJobLine* job = m_Ctx.job.Get();
    if (!job || IsOuterJob(job))
        return;
    const WORD d = WorkingDaysOf(job);
    double volume = 0;
    job->GetVolume(&volume);
    job->SetProduction(d != 0 ? volume / d : 0.0);
}

void CJobLineProc::CalcMachineLabour(IPlanJobLine* job)
{
    if (!job || IsOuterJob(job))
        return;
    const SRecalcFaces& e = m_Ctx.faces;
    double volume = 0;
    job->GetVolume(&volume);
    double sum = 0;
    for (const auto& machine : SubLines(job, e.plan->LineType(LT_MACHINE), 1)) {
        double rate = 0;
        GetCellDoubleByID(machine, e.plan->MachineCells()[HC_Rate], &rate);
        sum += rate * volume;
    }
    job->SetLabourMach(sum);
}

void CJobLineProc::ResetStartToEarlyStart()
{
    auto job = Query<IPlanJobLine>(m_Ctx.JobsRootLine(m_Ctx.faces.change->Change().line));
    if (!job)
        return;
    SYSTEMTIME early{};
    job->GetStartDateEarly(&early);
    // Before the schedule has placed the job there is no early start to go back to.
    if (SystemTimeIsSet(&early))
        job->SetStartDate(early);
}

}  // namespace osgard::jobproc
