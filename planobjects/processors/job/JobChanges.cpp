// The job processor's handling of one change: inserted, removed, moved and
// edited jobs, the resource and additional-cost sub-lines of jobs, base-plan
// jobs and links, and the marks it leaves for the finish step.
#include "processors/job/JobLineProc.h"
#include "workingdays/CalendarDayScope.h"

#include "processors/job/JobProcHelpers.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <cstring>

namespace osgard::jobproc {

namespace {

// The labour line every new simple job starts with.
constexpr const char16_t* kLabourCode = u"1";
constexpr const char16_t* kLabourName = u"Трудозатраты рабочих";
constexpr const char16_t* kLabourUnit = u"чел.-ч";

// Adds up the amount cell over the job's machine lines, starting each line at 0 so that one whose
// cell cannot be read adds nothing of its neighbour's amount. Lines with 2, 3 and an unreadable
// amount give 5.
int SumMachineAmounts(ILine* job, const GUID& machineType, int amountCell)
{
    int sum = 0;
    for (const auto& machine : SubLines(job, machineType, 1)) {
        int amount = 0;
        GetCellIntByID(machine, amountCell, &amount);
        sum += amount;
    }
    return sum;
}

// Answers -1 when there is no job, so a caller may pass an owner that was not found, as
// FinishResourceChange does for an inserted machine.
int DurationCalcTypeOf(IPlanJobLine* job)
{
    int t = -1;
    if (job)
        job->GetDurationCalcType(&t);
    return t;
}

// Takes the setter as a member pointer so that the BSTR is made and freed in one place; it lives
// until the setter returns. The setter's result is dropped.
void PutText(IPlanJobLine* job, HRESULT (IPlanJobLine::*put)(BSTR) noexcept, const char16_t* text)
{
    kv::Bstr b(text);
    (job->*put)(b);
}

}  // namespace

// Sends the change first by the kind of line and, where it matters, then by what happened to it.
// The branches that need a current job put it in m_Ctx.job, where the calculating methods find it
// without being passed one. The answer is 0 when the change was handled, E_FAIL when its line or
// job cannot be found, or whatever the called step returned.
int CJobLineProc::Process()
{
    if (!m_Ctx.faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Ctx.faces;
    // The item's change, asked of the engine once.
    const SChange& change = e.change->Change();
    const int item = change.kind;
    // Asked for only by the few changes that update the contract price shares.
    auto form = [&e] {
        kv::ComPtr<IForm> f;
        // Attach takes over the reference GetForm returns; assigning the raw pointer would add a
        // second one that nobody releases.
        f.Attach(e.plan->GetForm());
        return f;
    };
    int result = 0;

    switch (change.lineKind) {
    case LineKind::ExtraCost:
        if (item == EK_LINE_REMOVED) {
            // A removed line can no longer be looked up, so the work goes by the line it was
            // removed from, and that is marked only when it is itself a job.
            auto parent = m_Ctx.JobsRootLine(change.removedFrom);
            if (Query<IPlanJobLine>(parent)) {
                e.posting->AddChangedJob(parent);
                e.posting->AddCostDistribJob(parent);
            }
            result = FinishResourceChange();
            UpdateContractPriceShares(form());
            break;
        }
        if (item == EK_LINE_INSERTED) {
            auto line = m_Ctx.JobsRootLine(change.line);
            kv::ComPtr<IPlanJobLine> owner;
            if (!line || !FindOwnerJob(line, owner.GetAddressOf()))
                return E_FAIL;
            m_Ctx.job = owner;
            e.posting->AddChangedJob(owner);
            e.posting->AddCostDistribJob(owner);
            // The owner is entered before the totals are calculated on the next line. An inserted
            // additional cost is totalled here at once, where most other branches only leave marks
            // for later.
            m_Totals.AddCostTotalJob(LineGuid(owner));
            result = m_Totals.CalcCostTotals();
            UpdateContractPriceShares(form());
            break;
        }
        // For an edited additional cost none of the machine, material or labour branches of
        // ProcessResource apply. It checks that the line has an owner job and passes on to
        // FinishResourceChange, which marks the cost totals whichever cell was edited.
        result = ProcessResource();
        break;
    case LineKind::BaseJob:
        if (item == EK_LINE_INSERTED) {
            kv::ComPtr<ILine> base;
            // The base plan is optional: without its root no line is looked for, and the change
            // ends in E_FAIL just as for a line that is not found.
            if (e.plan->Root(RT_BASE_PLAN))
                base = e.plan->FindLine(RT_BASE_PLAN, change.line);
            if (!base)
                return E_FAIL;
            kv::ComPtr<IPlanJobLine> job;
            FindJobByBaseLine(base, job.GetAddressOf());
            if (!job)
                return E_FAIL;
            e.posting->AddPerformanceJob(LineGuid(job));
            UpdateContractPriceShares(form());
        }
        break;
    case LineKind::Material:
    case LineKind::Machine:
    case LineKind::Cost:
        result = ProcessResource();
        break;
    case LineKind::Link:
        // The float is marked on every change of a link, but the owner groups only when it is
        // inserted, removed or has a cell edited; a moved or changed link leaves them alone.
        m_Float.MarkLinkFloat();
        if (item != EK_LINE_MOVED && item != EK_LINE_CHANGED)
            m_Totals.MarkOwnerGroups();
        break;
    case LineKind::Job:
        switch (item) {
        case EK_CELL_CHANGED: {
            // The prepared job is taken over with its reference (a job line
            // is its own ILine); another is looked up.
            const bool prepared = m_pPreparedJob && change.line == m_PreparedID;
            if (prepared)
                m_Ctx.job = std::move(m_pPreparedJob);
            else
                m_Ctx.job = m_Ctx.JobsRootJob(change.line);
            // Dropped also when it was prepared for another line, so that no later change can take
            // over a stale job.
            m_pPreparedJob = nullptr;
            if (!m_Ctx.job)
                return E_FAIL;
            // For a prepared job the question whether it is a group was settled beforehand; only a
            // job looked up here is asked for its sub-jobs.
            if (prepared ? m_bPreparedGroup : m_Ctx.HasSubJobs(m_Ctx.job.Get()))
                RecalcEditedGroup();
            else
                RecalcEditedJob();
            break;
        }
        case EK_LINE_INSERTED:
            result = ProcessInsertedJob();
            break;
        case EK_LINE_REMOVED:
            result = ProcessRemovedJob();
            break;
        case EK_LINE_MOVED:
            e.posting->RequestJobFinishWork();
            UpdateContractPriceShares(form());
            break;
        // Mind the names: ProcessMovedJob serves this event, while EK_LINE_MOVED above only asks
        // for the finish work and updates the price shares.
        case EK_LINE_CHANGED:
            result = ProcessMovedJob();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    // The current job belongs to one change only; it is let go before the next one is handled.
    m_Ctx.ReleaseJob();
    return result;
}

// Settles a new job in one of three ways: it is taken out again when it stands among lines that
// are not jobs, given default values and a labour line when it is a simple job, or registered
// together with its sub-jobs when it is a group. The schedule and the finish work are asked for in
// each case, unless the job, its host or the removal fails, which returns early.
int CJobLineProc::ProcessInsertedJob()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const GUID id = e.change->Change().line;
    auto line = m_Ctx.JobsRootLine(id);
    m_Ctx.job = Query<IPlanJobLine>(line);
    if (!m_Ctx.job)
        return E_FAIL;
    // The raw pointer stays valid through m_Ctx.job, even after the host has removed the line
    // below, and is still used at the end of the method.
    IPlanJobLine* job = m_Ctx.job.Get();
    kv::ComPtr<IUnknown> hostUnk;
    line->GetHost(hostUnk.GetAddressOf());
    auto host = Query<ILine>(hostUnk);
    if (!host)
        return E_FAIL;
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());

    // A job placed beside resource or other lines of a job is taken out again.
    if (SubLineCount(host, GUID_NULL, 1) != SubLineCount(host, e.plan->LineType(LT_JOB), 1)) {
        // The counts above include the new line. A host with two jobs and one material counts 3
        // lines against 2 jobs, so the job is removed; with 2 against 2 it stays.
        const HRESULT hr = host->RemoveSubLine(id, nullptr);
        if (FAILED(hr))
            return hr;
    } else {
        // The job is registered before WriteCalendarSettings asks for its shift set further down.
        // The calendar itself may be absent.
        if (e.calendar->Calendar())
            e.calendar->Calendar()->AddJob(id);
        if (!m_Ctx.HasSubJobs(line)) {
            double volume = 0;
            job->GetVolume(&volume);
            kv::Bstr duration;
            job->GetDuration(&duration);
            // A negative volume or an empty duration marks a job that has no values yet. A job
            // that arrives with both, such as a volume of 0 and a duration text, keeps its own.
            if (volume < 0 || duration.View().empty()) {
                job->SetBrigadesQuantity(1);
                const bool machines = SubLineCount(line, e.plan->LineType(LT_MACHINE), 1) > 0;
                // This reads the calculation type the job came with, so it must stay ahead of
                // SetDurationCalcType below, which overwrites it with the work mode.
                job->SetMachinesQuantity(DurationCalcTypeOf(job) == DCT_FromResources && machines ? 1 : 0);
                job->SetVolume(1.0);
                job->SetProduction(1.0);
                job->SetDurationCalcType(e.posting->JobWorkMode());
                // Mode 3 makes an ordinary job of one day; every other mode makes a milestone of
                // zero days.
                if (e.posting->JobWorkMode() == 3) {
                    PutText(job, &IPlanJobLine::SetDuration, u"1дн");
                    PutText(job, &IPlanJobLine::SetWorkType, u"Работа");
                } else {
                    PutText(job, &IPlanJobLine::SetDuration, u"0дн");
                    PutText(job, &IPlanJobLine::SetWorkType, u"Веха");
                }
                e.posting->SetMachineDatesMode(0);
            }
            m_EarnedValue.CopyFormReportDate(job);
            // Only a job without labour lines gets the default one, so a copied job does not end
            // up with an extra line.
            if (SubLineCount(line, e.plan->LineType(LT_COST), 1) == 0)
                AddDefaultLabourLine();
            job->SetGUID(id);
            WriteCalendarSettings();
        } else {
            // A group came in whole (pasted): its jobs are registered one by one.
            job->SetGUID(id);
            // A group has no volume of its own, so whatever it was pasted with is cleared.
            job->SetVolume(0.0);
            PutText(job, &IPlanJobLine::SetWorkType, u"Группа");
            m_EarnedValue.CopyFormReportDate(job);
            // The depth 0 takes in the jobs at every level, so those of nested groups are
            // registered as well.
            for (const auto& sub : SubLines(line, e.plan->LineType(LT_JOB), 0)) {
                const GUID subId = LineGuid(sub);
                if (auto subJob = Query<IPlanJobLine>(sub))
                    subJob->SetGUID(subId);
                if (e.calendar->Calendar())
                    e.calendar->Calendar()->AddJob(subId);
            }
        }
        m_Totals.MarkForCostTotals();
        m_Totals.MarkOwnerGroups();
    }
    e.posting->RequestSchedule();
    e.posting->RequestJobFinishWork();
    m_Totals.UpdateSharesAfterInsert(form, job);
    return 0;
}

// Works from the id of the former parent, since the removed job can no longer be looked up. A
// parent left without lines is removed as well, while one that still has lines is marked for new
// group values, totals and cost distribution.
int CJobLineProc::ProcessRemovedJob()
{
    const SRecalcFaces& e = m_Ctx.faces;
    // The jobs put off keep no removed line alive: they are looked up.
    m_CrewLines.LetGo();
    const GUID parentId = e.change->Change().removedFrom;
    if (auto parent = m_Ctx.JobsRootLine(parentId)) {
        if (SubLineCount(parent, GUID_NULL, 1) == 0) {
            // The emptied group goes too, from whatever holds it; its own
            // removal comes back as a further change.
            kv::ComPtr<IUnknown> hostUnk;
            parent->GetHost(hostUnk.GetAddressOf());
            if (auto host = Query<ILine>(hostUnk))
                host->RemoveSubLine(parentId, nullptr);
            m_Totals.ForgetIdleShares();
        } else {
            m_Totals.AddGroupJob(parentId);
            m_Totals.AddCostTotalJob(parentId);
            // Unlike the marks by id, this one needs the line itself, so it is made only while the
            // parent remains in the plan.
            e.posting->AddCostDistribJob(parent);
        }
    }
    m_Totals.AddGroupJob(parentId);
    m_Totals.AddCostTotalJob(parentId);
    e.posting->RequestSchedule();
    e.posting->RequestJobFinishWork();
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());
    UpdateContractPriceShares(form);
    return 0;
}

int CJobLineProc::ProcessMovedJob()
{
    const SRecalcFaces& e = m_Ctx.faces;
    GUID moved{};
    // The id of the line lies at the start of the change's raw data. It is copied out because
    // those bytes need not be aligned as a GUID.
    std::memcpy(&moved, e.change->Change().lineData, sizeof moved);
    // Only a group is entered by its own id; a simple job is covered by the marks made below.
    if (auto line = m_Ctx.JobsRootLine(moved); line && m_Ctx.HasSubJobs(line)) {
        m_Totals.AddGroupJob(moved);
        m_Totals.AddCostTotalJob(moved);
    }
    m_Totals.MarkOwnerGroups();
    m_Totals.MarkForCostTotals();
    e.posting->RequestJobFinishWork();
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());
    UpdateContractPriceShares(form);
    return 0;
}

// Handles a change of a material, machine, labour or additional cost line. It finds the owner job,
// recalculates what the edited cell influences (machine quantity, labour, duration, crews,
// distributions) and ends in FinishResourceChange for the totals. The order counts: quantities are
// written before the duration that is derived from them. The tests are separate rather than
// exclusive, so one edit may pass through several.
int CJobLineProc::ProcessResource()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const LineKind kind = e.change->Change().lineKind;
    const int item = e.change->Change().kind;
    // Items without a cell match no cell ID.
    const int C = item == EK_CELL_CHANGED ? e.change->Change().cell : -2;
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());

    // The line is gone and no owner can be found through it; FinishResourceChange goes by the id
    // of its former parent instead.
    if (item == EK_LINE_REMOVED) {
        const int r = FinishResourceChange();
        UpdateContractPriceShares(form);
        return r;
    }
    auto sub = m_Ctx.JobsRootLine(e.change->Change().line);
    kv::ComPtr<IPlanJobLine> owner;
    if (!sub || !FindOwnerJob(sub, owner.GetAddressOf()))
        return E_FAIL;
    const int* H = e.plan->MachineCells();
    const int* M = e.plan->MaterialCells();
    const int* L = e.plan->CostCells();
    const GUID machineType = e.plan->LineType(LT_MACHINE);
    const bool machine = kind == LineKind::Machine, material = kind == LineKind::Material,
               labour = kind == LineKind::Cost;

    // Any edit of a labour line (its price, period or charging) can move its wage over the days.
    if ((machine && IsCell(C, H, HC_StartDate)) || (material && IsCell(C, M, MC_StartDate)) || labour)
        e.posting->AddCostDistribJob(owner);

    if (item == EK_CELL_CHANGED && machine) {
        if (IsCell(C, H, HC_Amount)) {
            int present = 0;
            SettleCrews(owner);
            owner->GetMachinesQuantity(&present);
            // A job whose machine quantity is 0 keeps 0 whatever its lines say. Otherwise the
            // quantity becomes the sum of the lines: with a quantity of 1 and amounts of 2 and 3
            // it is set to 5.
            if (present != 0) {
                owner->SetMachinesQuantity(SumMachineAmounts(owner, machineType, H[HC_Amount]));
                m_bMachinesQuantity = 1;
            } else {
                owner->SetMachinesQuantity(0);
            }
            // CalcDurationFromResources is passed no job and works on the current one, so the
            // owner is put there first. The same holds for the assignments further down.
            m_Ctx.job = owner;
            if (DurationCalcTypeOf(owner) == DCT_FromResources)
                CalcDurationFromResources(0, 1);
        }
        if (IsCell(C, H, HC_Rate)) {
            CalcMachineLabour(owner);
            SJobSummary summary;
            summary.ReadChangedJobSummary(e);
            // The machine labour is recalculated for every job, the duration only for a job that
            // takes it from its resources.
            if (summary.DurationCalcType == DCT_FromResources) {
                m_Ctx.job = owner;
                CalcDurationFromResources(0, 1);
            }
        }
    }
    if (labour && IsCell(C, L, CC_Rate)) {
        m_Ctx.job = owner;
        // Unlike a machine edit, a labour rate calls the calculation for every calculation type;
        // the first argument tells whether the duration follows the resources (0) or not (1).
        CalcDurationFromResources(DurationCalcTypeOf(owner) == DCT_FromResources ? 0 : 1, 1);
    }
    // This rebuilds the distributions of all the job's machines, materials and labour, not just
    // the edited line's. A changed start date then goes on into the period branch below and
    // returns from there.
    if (labour && (IsCell(C, L, CC_Price) || IsCell(C, L, CC_StartDate)))
        RebuildJobDistributions(owner);
    if (labour && (IsCell(C, L, CC_StartDate) || IsCell(C, L, CC_FinishDate) || IsCell(C, L, CC_StartDateOffset) ||
                   IsCell(C, L, CC_FinishDateOffset))) {
        m_Ctx.job = owner;
        GUID type{};
        sub->GetType(&type);
        // The change said labour, but the line itself is asked too. When it is of another type the
        // work stops with 1, neither success nor E_FAIL, before crews or totals are touched.
        if (type != e.plan->LineType(LT_COST))
            return 1;
        // An entered duration stands as it is, so it is the crews that have to give way.
        if (DurationCalcTypeOf(owner) == DCT_Entered)
            CalcCrewsFromDuration();
        e.posting->AddCostDistribJob(owner);
        return FinishResourceChange();
    }
    // True when the edited cell only describes the resource: its code, name, main mark or unit.
    // For an inserted line it is false, because no cell matches, so a new machine or material goes
    // through the rebuilding below. For labour the value is not used.
    const bool describing = [&] {
        const int* t = machine ? H : M;
        // The machine and material cell tables are indexed by enums of their own.
        const auto at = [&](int machineIndex, int materialIndex) {
            return IsCell(C, t, machine ? machineIndex : materialIndex);
        };
        return at(HC_Code, MC_Code) || at(HC_Name, MC_Name) || at(HC_Main, MC_Main) || at(HC_Unit, MC_Unit);
    }();
    if (material && describing)
        return FinishResourceChange();
    if ((machine || material) && !describing) {
        m_Ctx.job = owner;
        e.posting->AddChangedJob(owner);
        e.posting->AddCostDistribJob(owner);
        // The other lines keep their distributions; only the one that was touched is rebuilt.
        RebuildDistribution(sub);
    }
    if (item == EK_LINE_INSERTED && machine) {
        // The new line is already below the job and so is in the sum. A former quantity of 0 does
        // not hold the sum back here, as it does when an amount is edited.
        owner->SetMachinesQuantity(SumMachineAmounts(owner, machineType, H[HC_Amount]));
        m_bMachinesQuantity = 1;
        UpdateContractPriceShares(form);
    }
    return FinishResourceChange();
}

// The common end of resource changes: it marks what has to be totalled again and updates the price
// shares after an insertion or removal. For a removed machine it also does the recalculation
// ProcessResource could not do without the line. It always returns 0, even when the owner or
// parent is not found.
int CJobLineProc::FinishResourceChange()
{
    const SRecalcFaces& e = m_Ctx.faces;
    const LineKind kind = e.change->Change().lineKind;
    const int item = e.change->Change().kind;
    kv::ComPtr<IForm> form;
    form.Attach(e.plan->GetForm());
    if (item == EK_CELL_CHANGED) {
        const int C = e.change->Change().cell;
        // Only cells that enter into a cost mark the totals: a material's price does, its name
        // does not. Labour counts by its price and total price, an additional cost by any of its
        // cells.
        if ((kind == LineKind::Material &&
             (IsCell(C, e.plan->MaterialCells(), MC_Price) || IsCell(C, e.plan->MaterialCells(), MC_Rate))) ||
            (kind == LineKind::Machine &&
             (IsCell(C, e.plan->MachineCells(), HC_Price) || IsCell(C, e.plan->MachineCells(), HC_Rate))) ||
            (kind == LineKind::Cost &&
             (IsCell(C, e.plan->CostCells(), CC_Price) || IsCell(C, e.plan->CostCells(), CC_TotalPrice))) ||
            kind == LineKind::ExtraCost)
            m_Totals.MarkForCostTotals();
    } else if (item == EK_LINE_INSERTED) {
        // An inserted additional cost does not come this way, as Process totals it itself.
        if (kind == LineKind::Material || kind == LineKind::Machine || kind == LineKind::Cost) {
            kv::ComPtr<IPlanJobLine> owner;
            if (auto sub = m_Ctx.JobsRootLine(e.change->Change().line))
                FindOwnerJob(sub, owner.GetAddressOf());
            if (kind == LineKind::Machine && DurationCalcTypeOf(owner) == DCT_FromResources)
                e.posting->SetMachineDatesMode(0);
            m_Totals.MarkForCostTotals();
        }
        UpdateContractPriceShares(form);
    } else if (item == EK_LINE_REMOVED) {
        const GUID parentId = e.change->Change().removedFrom;
        // Entered by id, so it does not depend on the parent being found below.
        m_Totals.AddCostTotalJob(parentId);
        if (auto parent = m_Ctx.JobsRootLine(parentId)) {
            auto job = Query<IPlanJobLine>(parent);
            // The removed machine is no longer among the lines, so the sum gives what is left: of
            // amounts 2 and 3, removing the 3 leaves 2. Quantity and machine labour are written
            // first, then the duration that may follow from them.
            if (kind == LineKind::Machine && job) {
                m_Ctx.job = job;
                m_bMachinesQuantity = 1;
                job->SetMachinesQuantity(
                    SumMachineAmounts(parent, e.plan->LineType(LT_MACHINE), e.plan->MachineCells()[HC_Amount]));
                CalcMachineLabour(job);
                if (DurationCalcTypeOf(job) == DCT_FromResources)
                    CalcDurationFromResources(0, 1);
            }
            kv::ComPtr<IPlanJobLine> owner;
            if (FindOwnerJob(parent, owner.GetAddressOf()))
                m_Totals.AddGroupJob(LineGuid(owner));
        }
        UpdateContractPriceShares(form);
    }
    return 0;
}

// False means only that a rebuild was tried and failed. No line, a line of an outer job and a line
// without a distribution all count as done.
bool CJobLineProc::RebuildDistribution(ILine* subLine)
{
    if (!subLine || IsOuterJobObject(subLine))
        return true;
    if (auto dist = m_Costs.DistributionOf(subLine))
        return SUCCEEDED(dist->Rebuild(subLine));
    return true;
}

// Creates the event service on first use and keeps it in the context for later calls; after a
// failure the next call tries again. Callers get a count of 0 or more, or -1 for every kind of
// failure, a negative count included.
int CJobLineProc::PendingEvents()
{
    if (!m_Ctx.events &&
        (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid, m_Ctx.events.PutVoid())) ||
         !m_Ctx.events))
        return -1;
    int count = -1;
    if (FAILED(m_Ctx.events->GetPendingCount(&count)) || count < 0)
        return -1;
    return count;
}

void CJobLineProc::RebuildJobDistributions(IPlanJobLine* job)
{
    if (!job || IsOuterJob(job))
        return;
    const SRecalcFaces& e = m_Ctx.faces;
    for (LineTypeIndex type : {LT_MACHINE, LT_MATERIAL, LT_COST})
        for (const auto& sub : SubLines(job, e.plan->LineType(type), 1))
            RebuildDistribution(sub);
}

// Inserts one labour line into the current job and fills in its code, name and unit. When the
// insertion fails or returns no line, the job is simply left without it.
void CJobLineProc::AddDefaultLabourLine()
{
    if (!m_Ctx.job)
        return;
    const SRecalcFaces& e = m_Ctx.faces;
    kv::ComPtr<ILine> labour;
    INSERT_SUBLINE_STRUCT ins{};
    ins.iFlags = 403;
    ins.guidLineTypeID = e.plan->LineType(LT_COST);
    ins.iPos = 1;
    // The engine hands the new line back through this address, and `labour` then holds its
    // reference.
    ins.ppRetLine = labour.GetAddressOf();
    if (FAILED(m_Ctx.job->InsertSubLine(&ins)) || !labour)
        return;
    PutCellTextByID(labour, e.plan->CostCells()[CC_Code], kLabourCode);
    PutCellTextByID(labour, e.plan->CostCells()[CC_Name], kLabourName);
    PutCellTextByID(labour, e.plan->CostCells()[CC_Unit], kLabourUnit);
}

// Writes the shifts as one text, with a heading wherever the shift number differs from the
// previous entry; entries of one shift must therefore stand together. Shift 1 from 8:00 to 12:00
// and from 13:00 to 17:00 gives "1 смена: 8:00 - 12:00; 13:00 - 17:00; ". A null array or a count
// of 0 gives an empty text.
std::u16string FormatShiftText(const SHIFT* shifts, int count)
{
    std::u16string text;
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    // Right only for 0 to 99, which the clamping of the minutes to 0 to 59 ensures; hours are
    // written without a leading zero.
    auto twoDigits = [](int v) {
        std::u16string s;
        s += char16_t(u'0' + v / 10);
        s += char16_t(u'0' + v % 10);
        return s;
    };
    for (int i = 0; shifts && i < count; ++i) {
        const SHIFT& s = shifts[i];
        if (i == 0 || s.number != shifts[i - 1].number)
            text += NumberText(s.number) + u" смена: ";
        text += NumberText(clamp(s.startHour, 0, 23)) + u":" + twoDigits(clamp(s.startMinute, 0, 59)) + u" - " +
                NumberText(clamp(s.finishHour, 0, 23)) + u":" + twoDigits(clamp(s.finishMinute, 0, 59)) + u"; ";
    }
    return text;
}

// Stores the text of the job's shifts in the job itself. Without a calendar, or when the shifts
// cannot be read, the stored text stays as it was.
void CJobLineProc::WriteCalendarSettings()
{
    const GUID id = m_Ctx.faces.change->Change().line;
    auto job = m_Ctx.JobsRootJob(id);
    auto calendar = JobCalendar(job);
    if (!calendar)
        return;
    int shiftSet = 0;
    SHIFT* shifts = nullptr;
    int count = 0;
    // The second call needs the shift set found by the first and is not made when that fails.
    if (FAILED(calendar->GetJobShiftSet(id, &shiftSet)) || FAILED(calendar->GetShifts(shiftSet, &shifts, &count))) {
        // Freeing null does nothing, so this holds whether or not the failed call had allocated an
        // array.
        CoTaskMemFree(shifts);
        return;
    }
    // The array is freed by hand below, so an exception while the text is built must not leave the
    // method. It is swallowed here and the settings are then not written.
    try {
        kv::Bstr text(FormatShiftText(shifts, count));
        job->SetCalendarSettings(text);
    } catch (...) {
    }
    CoTaskMemFree(shifts);
}

}  // namespace osgard::jobproc
