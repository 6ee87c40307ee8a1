/*
 * Takes one changed item of the plan and brings the job lines around it into agreement before the
 * recalculation goes on. Prepare sorts the change by line kind and item kind and passes job cells
 * to PrepareJobCell and form properties to PrepareFormProperty; machine, material and link lines
 * it handles itself. The calculations work on the current job in m_Ctx.job, so a caller sets it
 * first and releases it afterwards. Attach has to supply the engine's faces before Prepare can
 * reach the plan. The free functions at the top are the helpers for texts, IDs, roots and job
 * summaries that these steps draw on.
 */
#include "processors/job/JobLineProc.h"

#include "workingdays/CalendarDayScope.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/PlanRecalcEngine.h"  // Attach takes the engine's faces

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace osgard::jobproc {

std::u16string NumberText(long long value)
{
    std::u16string text;
    common::AppendWholeNumber(text, value);
    return text;
}

// The number is followed by a space and the Russian abbreviation for days, so 5 gives "5 дн" and
// -2 gives "-2 дн".
std::u16string DaysText(int days)
{
    std::u16string text;
    common::AppendWholeNumber(text, days);
    text += u" дн";
    return text;
}

// The returned string belongs either to the shared table or to `scratch`, so the caller must not
// free it and must not use it after `scratch` is reassigned or destroyed. For example 4095 comes
// from the table, while 4096 and -1 are built into `scratch`.
BSTR DaysBstr(int days, kv::Bstr& scratch)
{
    // Floats of a large plan run to years: the table covers eleven of them.
    constexpr int kShared = 4096;
    // One table for the process, made on first use and only read after; it
    // lives as long as the process.
    static const std::vector<kv::Bstr>* const shared = [] {
        auto* texts = new std::vector<kv::Bstr>;
        texts->reserve(kShared);
        for (int d = 0; d < kShared; ++d)
            texts->emplace_back(DaysText(d));
        return texts;
    }();
    if (days >= 0 && days < kShared)
        return (*shared)[size_t(days)].Get();
    scratch = DaysText(days);
    return scratch.Get();
}


// A null line gives the all-zero GUID instead of an error.
GUID LineGuid(ILine* line)
{
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

// The getter is passed as a member pointer, so one function serves all the date cells of a job. A
// null job is no error here: the result is then the conversion of an all-zero SYSTEMTIME.
SPlanDate JobDate(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(SYSTEMTIME*) noexcept)
{
    SYSTEMTIME st{};
    if (job)
        (job->*get)(&st);
    return DateFromSystemTime(st);
}


// A null job and a failed call both count as not outer, so callers can test the result directly.
int IsOuterJob(IPlanJobLine* job)
{
    LONG outer = 0;
    if (!job || FAILED(job->IsOuterJob(&outer)))
        return 0;
    return outer;
}

int IsOuterJobObject(IUnknown* object) { return IsOuterJob(Query<IPlanJobLine>(object)); }

// The jobs root is returned only when no line stands above it: its host cannot be read, is null or
// is not a line. Otherwise the answer is null, which BelowOwnerlessRoot takes as a plain no. The
// pointer carries no reference for the caller to release.
ILine* OwnerlessJobsRoot(const SRecalcFaces& e)
{
    ILine* root = e.plan ? e.plan->Root(RT_JOBS).Get() : nullptr;
    if (!root)
        return nullptr;
    kv::ComPtr<IUnknown> above;
    return FAILED(root->GetHost(above.GetAddressOf())) || !above || !above.As<ILine>() ? root : nullptr;
}

// Looks at the direct host alone, so a line two levels below the root gives false. A line without
// a readable host, or with a host that is not a line, counts as standing below the root. `line`
// must not be null.
bool BelowOwnerlessRoot(ILine* line, ILine* ownerlessRoot)
{
    if (!ownerlessRoot)
        return false;
    kv::ComPtr<IUnknown> host;
    if (FAILED(line->GetHost(host.GetAddressOf())) || !host)
        return true;
    // The root's own pointer needs no query to be told.
    if (host.Get() == static_cast<IUnknown*>(ownerlessRoot))
        return true;
    // The host arrives as IUnknown, whose address may differ from that of the same object's ILine,
    // so a mismatch above proves nothing until the host is queried for ILine.
    auto hostLine = host.As<ILine>();
    return !hostLine || hostLine.Get() == ownerlessRoot;
}

// `data` may be null when the caller only wants to know whether the form has a start date.
bool GetFormStartDateData(IForm* form, _IData** data)
{
    kv::ComPtr<_IData> d;
    if (!form || !GetFormPropertyData(form, u"StartDate", d.GetAddressOf()) || !d)
        return false;
    // Detach passes the reference to the caller, who has to release it.
    if (data)
        *data = d.Detach();
    return true;
}

// The values are gathered in a local summary and copied over at the end, so a null job leaves the
// present contents untouched, while a real job replaces all of them, defaults included where a
// getter fails.
bool SJobSummary::ReadFrom(IPlanJobLine* job)
{
    if (!job)
        return false;
    SJobSummary s;
    SYSTEMTIME d{};
    job->GetVolume(&s.Volume);
    // The duration comes in a SYSTEMTIME used as a span: wMonth counts as 30 days, wDayOfWeek as 7
    // and wDay as single days. With 1, 2 and 3 in them the sum is 30 + 14 + 3 = 47.
    if (SUCCEEDED(job->GetDurationTime(&d)))
        s.DurationDays = 30 * d.wMonth + 7 * d.wDayOfWeek + d.wDay;
    job->GetStartDate(&s.Start);
    job->GetFinishDate(&s.Finish);
    job->GetDurationCalcType(&s.DurationCalcType);
    *this = s;
    return true;
}

// For a changed material or machine the summary is that of the job owning it. Other line kinds, a
// line no longer found and a line without an owner job give false.
bool SJobSummary::ReadChangedJobSummary(const SRecalcFaces& engine)
{
    if (!engine.plan || !engine.plan->Root(RT_JOBS))
        return false;
    const LineKind kind = engine.change->Change().lineKind;
    if (kind != LineKind::Job && kind != LineKind::Material && kind != LineKind::Machine)
        return false;
    kv::ComPtr<ILine> line;
    if (!(line = engine.plan->FindLine(RT_JOBS, engine.change->Change().line)))
        return false;
    kv::ComPtr<IPlanJobLine> job;
    if (kind == LineKind::Job)
        job = Query<IPlanJobLine>(line);
    else
        FindOwnerJob(line, job.GetAddressOf());
    return ReadFrom(job);
}

// --- the processor

HRESULT CJobLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_Ctx.faces = engine->Faces();
    // Another plan's links and calendar days.
    m_Float.Forget();
    m_Ctx.workingDays.Clear();
    return S_OK;
}

void CJobLineProc::SetCurrentJob(IPlanJobLine* job) { m_Ctx.job = job; }
IPlanJobLine* CJobLineProc::CurrentJob() const noexcept { return m_Ctx.job.Get(); }

// Finding no job is a success with `*job` null, so callers must test the pointer as well as the
// result. The first job in line order whose base line ID matches is taken, and its reference
// passes to the caller.
HRESULT FindJobByBaseLine(const SRecalcFaces& engine, ILine* baseLine, IPlanJobLine** job)
{
    if (!baseLine || !job)
        return E_INVALIDARG;
    *job = nullptr;
    const GUID id = LineGuid(baseLine);
    if (!engine.plan)
        return S_OK;
    for (const auto& line : SubLines(engine.plan->Root(RT_JOBS), engine.plan->LineType(LT_JOB), 0)) {
        auto j = Query<IPlanJobLine>(line);
        GUID base{};
        if (j && SUCCEEDED(j->GetBaseLineID(&base)) && base == id) {
            *job = j.Detach();
            break;
        }
    }
    return S_OK;
}

HRESULT CJobLineProc::FindJobByBaseLine(ILine* baseLine, IPlanJobLine** job)
{
    return jobproc::FindJobByBaseLine(m_Ctx.faces, baseLine, job);
}

// Returns 0 or 1 for an item that was dealt with, or a failure code. The prepared job noted by
// PrepareJobCell outlives this call only with a result of 0.
int CJobLineProc::Prepare()
{
    if (!m_Ctx.faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Ctx.faces;
    // The item's change, asked of the engine once.
    const SChange& change = e.change->Change();
    int result = 1;
    // Cleared before any early return below, so that a job prepared for an earlier item is not
    // taken for this one's.
    m_pPreparedJob = nullptr;
    m_Performance.RestorePerformedFinishDates();
    // Lines removed or moved may take costs off the first level or bring
    // them there; a cell change does not (a job's cost is written by this
    // processor alone, which forgets the sum as it writes one), nor does a
    // line coming in (the share update looks at its cost).
    if (change.kind != EK_LINE_INSERTED && change.kind != EK_CELL_CHANGED)
        m_Totals.ForgetIdleShares();
    m_Totals.MarkAllGroups(e.change->Regrouping() || e.change->StartDateRead());

    const LineKind kind = change.lineKind;
    const int item = change.kind;
    if (kind == LineKind::BaseJob || kind == LineKind::Cost || kind == LineKind::ExtraCost)
        return 0;

    // The test for a column index of at least 0 comes first because a plan may lack the column;
    // comparing a negative index with the changed cell could otherwise match by accident.
    if (kind == LineKind::Machine && item == EK_CELL_CHANGED && e.plan->MachineCells()[HC_Duration] >= 0 &&
        change.cell == e.plan->MachineCells()[HC_Duration]) {
        SJobSummary summary;
        summary.ReadChangedJobSummary(e);
        auto machine = m_Ctx.JobsRootLine(change.line);
        if (!machine)
            return E_FAIL;
        if (summary.DurationCalcType == DCT_FromResources) {
            kv::ComPtr<IPlanJobLine> owner;
            FindOwnerJob(machine, owner.GetAddressOf());
            // CalcDurationFromResources is given no job and works on the current one, so the owner
            // is made current for the call and released right after it.
            m_Ctx.job = std::move(owner);
            CalcDurationFromResources(0, 1);
            m_Ctx.ReleaseJob();
        }
    }

    if (kind == LineKind::Machine && item == EK_CELL_CHANGED && e.plan->MachineCells()[HC_Name] >= 0 &&
        change.cell == e.plan->MachineCells()[HC_Name]) {
        const HRESULT hr = UnlinkRenamedMachine();
        if (FAILED(hr))
            return hr;
    }

    if ((kind == LineKind::Machine || kind == LineKind::Material) && change.dataSet == DataSet::Jobs &&
        (item == EK_FORM_PROPERTY || item == EK_CELL_CHANGED || item == EK_LINE_INSERTED || item == EK_LINE_REMOVED)) {
        result = 0;
        if (item == EK_LINE_INSERTED || item == EK_LINE_REMOVED) {
            // A removed line can no longer be looked up by its own ID, so the distribution is
            // rebuilt from the line it was removed from.
            auto line =
                m_Ctx.JobsRootLine(item == EK_LINE_INSERTED ? change.line : change.removedFrom);
            if (!line)
                return 0;
            RebuildDistribution(line);
        }
    }

    // A link line moved changes the order of its job's links, which decides
    // between links that leave the same room.
    if (kind == LineKind::Link && change.dataSet == DataSet::Links &&
        (item == EK_CELL_CHANGED || item == EK_LINE_INSERTED || item == EK_LINE_REMOVED || item == EK_LINE_MOVED ||
         item == EK_LINE_CHANGED))
        result = 0;

    if (kind == LineKind::Job) {
        if (item == EK_CELL_CHANGED)
            result = PrepareJobCell();
        else if (item == EK_FORM_PROPERTY)
            result = PrepareFormProperty();
        else if (item == EK_LINE_INSERTED || item == EK_LINE_REMOVED || item == EK_LINE_MOVED ||
                 item == EK_LINE_CHANGED)
            result = 0;
    }
    m_Ctx.ReleaseJob();
    // PrepareJobCell notes the job before it knows its outcome, and may still end with 1 or a
    // failure; the note is withdrawn here in those cases.
    if (result != 0)
        m_pPreparedJob = nullptr;
    return result;
}

namespace {

// Wraps a GUID in a data object, the form in which IJobLinkList::Find takes its keys. Any failed
// step gives null, so the caller needs one test.
kv::ComPtr<IUnknown> MakeGuidData(const GUID& id)
{
    kv::ComPtr<_IData> data;
    if (FAILED(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, _IData::iid, data.PutVoid())) || !data)
        return {};
    auto guid = Query<IGuidData>(data);
    if (!guid || FAILED(guid->SetGUID(id)))
        return {};
    return kv::ComPtr<IUnknown>(data.Get());
}

}  // namespace

// A machine sub-line that takes another name no longer belongs to the
// project's machine resources of the old name.
HRESULT CJobLineProc::UnlinkRenamedMachine()
{
    const SRecalcFaces& e = m_Ctx.faces;
    auto machine = m_Ctx.JobsRootLine(e.change->Change().line);
    kv::ComPtr<IPlanJobLine> owner;
    if (!machine || !FindOwnerJob(machine, owner.GetAddressOf()))
        return E_FAIL;
    std::u16string name;
    GetCellText(machine, u"Name", name);
    auto jobId = MakeGuidData(LineGuid(owner));
    auto lineId = MakeGuidData(e.change->Change().line);
    if (!jobId || !lineId)
        return E_FAIL;
    // Each resource line may hold a list of the job and machine pairs that use it. Resources
    // without such a list, or whose list lacks this pair, are passed over.
    for (const auto& resource : SubLines(e.plan->Root(RT_MACHINES), GUID_NULL, 1)) {
        kv::ComPtr<_IData> data;
        if (FAILED(GetCellData(resource, u"JobsGUID", data.GetAddressOf())))
            continue;
        auto list = Query<IJobLinkList>(data);
        int index = -1;
        if (!list || FAILED(list->Find(jobId, lineId, &index)) || index < 0)
            continue;
        std::u16string resourceName;
        GetCellText(resource, u"Name", resourceName);
        // `name` is the machine's name after the edit. If a machine goes from "A" to "B", the
        // entry is taken out of resource "A", while one found under resource "B" stays.
        if (resourceName != name)
            list->RemoveAt(index, 0);
    }
    return S_OK;
}

// Recalculates the duration of the leaf jobs according to how each one's duration is determined.
// The result is 1 on success, so Prepare keeps no prepared job; an entry that is not a job ends
// the loop with a failure, leaving the jobs before it already recalculated.
int CJobLineProc::PrepareFormProperty()
{
    m_Totals.AggregateMarkedGroups();
    for (const auto& entry : m_Ctx.faces.change->LeafJobs()) {
        auto job = Query<IPlanJobLine>(entry);
        if (!job)
            return E_FAIL;
        m_Ctx.job = job;
        // Outer jobs keep the duration they have.
        if (!IsOuterJob(job)) {
            int t = 0;
            job->GetDurationCalcType(&t);
            if (t == DCT_Entered)
                FormatDurationText();
            else if (t == DCT_FromProduction)
                CalcDurationFromProduction();
            else if (t == DCT_FromResources)
                CalcDurationFromResources(0, 1);
        }
        m_Ctx.ReleaseJob();
    }
    return 1;
}

int CJobLineProc::PrepareJobCell()
{
    const SRecalcFaces& e = m_Ctx.faces;
    // Lent by the engine, which holds the classified line while the
    // processors prepare the item.
    kv::ComPtr<ILine> heldLine;
    ILine* const line = e.change->ChangedLine(RT_JOBS, heldLine);
    if (!line)
        return E_FAIL;
    kv::ComPtr<IPlanJobLine> heldJob;
    IPlanJobLine* const changed = e.change->ChangedJob(heldJob);
    // Either the engine handed over a reference in heldJob, which moves into the context, or it
    // gave a bare pointer, which the context merely borrows. The raw `job` taken below is good
    // only until ReleaseJob, so every path releases after its last use of it.
    if (heldJob)
        m_Ctx.job = std::move(heldJob);
    else
        m_Ctx.job.Lend(changed);
    if (!m_Ctx.job)
        return E_FAIL;
    IPlanJobLine* job = m_Ctx.job.Get();
    int result = 0;
    // The edited cell, read once for every test below.
    const int* J = e.plan->JobCells();
    const SChange& change = e.change->Change();
    const int C = change.cell;
    // True when the edited cell is the given column; a column the plan lacks has a negative index
    // and matches nothing.
    auto is = [J, C](int index) { return J[index] >= 0 && J[index] == C; };
    const bool group = SubLineCount(line, e.plan->LineType(LT_JOB), 1) > 0;
    // The pointer is kept without a reference, together with the line's ID and whether it is a
    // group.
    m_pPreparedJob = m_Ctx.job.Get();
    m_PreparedID = change.line;
    m_bPreparedGroup = group;

    if (group) {
        // A group keeps no values of its own that its sub-jobs sum up.
        if (is(JC_Volume))
            job->SetVolume(0.0);
        else if (is(JC_Production))
            job->SetProduction(0.0);
        else if (is(JC_Labour))
            job->SetLabour(0.0);
        else if (is(JC_LabourMach))
            job->SetLabourMach(0.0);
        else if (is(JC_Critical))
            job->SetCritical(0);
        else if (is(JC_ReportDate))
            e.posting->AddPerformanceJob(change.line);
        m_Ctx.ReleaseJob();
        for (int c : {JC_BrigadesQuantity, JC_MachinesQuantity, JC_StartDate, JC_Duration, JC_FinishDate,
                      JC_BaseStartDate, JC_BaseFinishDate, JC_BaseDuration, JC_BaseLineID})
            if (is(c))
                return 0;
        // Both slack columns must be present for a group's early and late dates to matter, the
        // same condition under which CJobFloat::MarkFloat marks a job. Without them an edit of
        // these dates ends with 1, as do the cells zeroed above.
        if (e.plan->JobCells()[JC_Slack] != -1 && e.plan->JobCells()[JC_TotalSlack] != -1)
            for (int c : {JC_StartDateEarly, JC_FinishDateEarly, JC_StartDateLate, JC_FinishDateLate})
                if (is(c))
                    return 0;
        return 1;
    }

    const bool outer = IsOuterJob(job) != 0;
    // The work type text depends on both flags, so an edit of either one reads the two again.
    if (is(JC_Critical) || is(JC_MileStone)) {
        LONG mile = 0, critical = 0;
        job->GetMileStone(&mile);
        job->GetCritical(&critical);
        const std::u16string_view text = WorkTypeFor(mile, critical);
        // A string view need not end in a zero, which c_str() guarantees, hence the copy on the
        // way to the BSTR.
        kv::Bstr b(std::u16string(text).c_str());
        job->SetWorkType(b);
    }
    if (is(JC_ReportDate) || is(JC_BaseLineID))
        e.posting->AddPerformanceJob(change.line);
    if (is(JC_StartDate) || is(JC_FinishDate))
        e.posting->SetDateEditMark(1);
    // A machine quantity makes no sense for a job without machine sub-lines: entering 3 there is
    // put back to 0. SpreadMachinesQuantity further down then finds no lines to write to.
    if (is(JC_MachinesQuantity) && !outer) {
        int n = 0;
        if (SUCCEEDED(job->GetMachinesQuantity(&n)) && n >= 1 &&
            SubLineCount(line, e.plan->LineType(LT_MACHINE), 1) == 0)
            job->SetMachinesQuantity(0);
    }
    // The performed volume is capped at the volume: with a volume of 80 and 100 performed, 80 is
    // written. The cost below is capped in the same way.
    if (is(JC_Volume) || is(JC_PerformedVolume) || is(JC_VolumeCalcType)) {
        double volume = 0, performed = 0;
        job->GetVolume(&volume);
        job->GetPerformedVolume(&performed);
        job->SetPerformedVolume(volume < performed ? volume : performed);
    }
    if (is(JC_CompletionPer)) {
        double p = 0;
        job->GetCompletionPer(&p);
        job->SetCompletionPer(ClampCompletion(p));
    }
    if (is(JC_PerformedFinishDate)) {
        SYSTEMTIME st{};
        job->GetPerformedFinishDate(&st);
        // Only a value carrying this mark is rewritten. The date written back has its time fields
        // and wDayOfWeek at 0, so it no longer bears the mark.
        if (st.wDayOfWeek != 0xFFFF) {
            m_Ctx.ReleaseJob();
            return 1;
        }
        const SPlanDate d = DateFromSystemTime(st);
        SYSTEMTIME day{};
        day.wYear = d.year;
        day.wMonth = d.month;
        day.wDay = d.day;
        job->SetPerformedFinishDate(day);
    }
    if (is(JC_Cost) || is(JC_PerformedCost)) {
        double cost = 0, performed = 0;
        job->GetCost(&cost);
        job->GetPerformedCost(&performed);
        job->SetPerformedCost(cost < performed ? cost : performed);
    }
    if (is(JC_Duration)) {
        SYSTEMTIME d{};
        // This switch must come before the type is read below. A job whose duration came from
        // production and now has 0 in wDay is then treated as entered, so its production and crews
        // are both worked out from the duration.
        if (SUCCEEDED(job->GetDurationTime(&d)) && d.wDay == 0)
            job->SetDurationCalcType(DCT_Entered);
        int t = 0;
        job->GetDurationCalcType(&t);
        // The quantity that determines the duration is not itself recalculated from it, which
        // would turn the calculation in a circle.
        if (t != DCT_FromProduction)
            CalcProductionFromDuration();
        if (t != DCT_FromResources)
            CalcCrewsFromDuration();
        if (!m_bDurationsConverted) {
            // Set ahead of the calls, so that a duration edit arriving while they run does not
            // start the conversion again.
            m_bDurationsConverted = 1;
            if (t == DCT_Entered)
                FormatDurationText();
            else if (t == DCT_FromProduction)
                CalcDurationFromProduction();
        }
        e.posting->SetDateEditMark(2);
        e.posting->SetDurationEdited(true);
    }
    if (is(JC_MachinesQuantity) && !m_bMachinesQuantity && !outer)
        SpreadMachinesQuantity(job);
    if (is(JC_DurationCalcType) && !outer)
        WriteResourceDates(job);
    // A negative amount is refused: the cell goes back to 0.
    auto refuseNegative = [job, &result](HRESULT (IPlanJobLine::*get)(double*) noexcept,
                                         HRESULT (IPlanJobLine::*put)(double) noexcept) {
        // Stays 0 when the getter fails, so an unreadable amount is not refused.
        double v = 0;
        (job->*get)(&v);
        if (v < 0) {
            (job->*put)(0.0);
            // The failure does not stop the remaining steps; it is returned at the end, and
            // Prepare then drops the prepared job.
            result = E_FAIL;
        }
    };
    if (is(JC_Labour))
        refuseNegative(&IPlanJobLine::GetLabour, &IPlanJobLine::SetLabour);
    if (is(JC_LabourMach))
        refuseNegative(&IPlanJobLine::GetLabourMach, &IPlanJobLine::SetLabourMach);
    // The check comes first so that the machine labour is worked out from the corrected volume:
    // after an entry of -5 it sees 0.
    if (is(JC_Volume) && !outer) {
        refuseNegative(&IPlanJobLine::GetVolume, &IPlanJobLine::SetVolume);
        CalcMachineLabour(job);
    }
    if (is(JC_StartDateEarly) && e.calendar->CalendarChanged() && !outer)
        WriteCalendarSettings();
    m_Ctx.ReleaseJob();
    return result;
}

// Gives the job's machine quantity to its machine lines. With a quantity of 3 and machines holding
// 3 and 2, the first is only announced as changed and the second is written.
void CJobLineProc::SpreadMachinesQuantity(IPlanJobLine* job)
{
    const SRecalcFaces& e = m_Ctx.faces;
    int n = 1;
    // A quantity that cannot be read counts as one machine.
    if (FAILED(job->GetMachinesQuantity(&n)))
        n = 1;
    const int amountCell = e.plan->MachineCells()[HC_Amount];
    for (const auto& machine : SubLines(job, e.plan->LineType(LT_MACHINE), 1)) {
        int present = 0;
        if (amountCell >= 0 && SUCCEEDED(GetCellIntByID(machine, amountCell, &present)) && present == n) {
            // The same value raises no change of its own: announce it so that
            // the machine's handling runs all the same.
            machine->OnCellDataChanged(ULONG(amountCell));
        } else {
            PutCellInt(machine, u"Amount", n);
        }
    }
}

// Puts the job's dates on its cost, machine and material lines. The start gets offset 0 and the
// finish the number of working days from the job's start. Jobs with another duration type are left
// alone.
void CJobLineProc::WriteResourceDates(IPlanJobLine* job)
{
    const SRecalcFaces& e = m_Ctx.faces;
    int t = 0;
    job->GetDurationCalcType(&t);
    if (t != DCT_FromProduction && t != DCT_FromResources && t != DCT_Entered)
        return;
    SYSTEMTIME s{}, f{};
    job->GetStartDate(&s);
    job->GetFinishDate(&f);
    const int days = CountWorkingDaysFromStart(job, f);
    // When the duration comes from the resources, the finish dates of costs and machines are not
    // overwritten with the job's; they still get its start.
    const bool whole = t != DCT_FromResources;
    auto write = [&](LineTypeIndex lt, int startCell, int startOffset, int finishCell, int finishOffset, bool all) {
        for (const auto& line : SubLines(job, e.plan->LineType(lt), 1)) {
            PutCellDateByID(line, startCell, &s);
            PutCellIntByID(line, startOffset, 0);
            if (all) {
                PutCellDateByID(line, finishCell, &f);
                PutCellIntByID(line, finishOffset, days);
            }
        }
    };
    write(LT_COST, e.plan->CostCells()[CC_StartDate], e.plan->CostCells()[CC_StartDateOffset],
          e.plan->CostCells()[CC_FinishDate], e.plan->CostCells()[CC_FinishDateOffset], whole);
    write(LT_MACHINE, e.plan->MachineCells()[HC_StartDate], e.plan->MachineCells()[HC_StartOffset],
          e.plan->MachineCells()[HC_FinishDate], e.plan->MachineCells()[HC_FinishOffset], whole);
    // Materials receive the finish whatever the duration type, hence the fixed true.
    write(LT_MATERIAL, e.plan->MaterialCells()[MC_StartDate], e.plan->MaterialCells()[MC_StartOffset],
          e.plan->MaterialCells()[MC_FinishDate], e.plan->MaterialCells()[MC_FinishOffset], true);
}

}  // namespace osgard::jobproc
