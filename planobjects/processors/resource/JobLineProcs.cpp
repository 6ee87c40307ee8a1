// Labour, link and additional-cost processors: lines that live with their jobs.
#include "processors/resource/ResourceProcessors.h"

#include "workingdays/CalendarDayScope.h"
#include "processors/resource/WorkingTime.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

namespace osgard::resproc {

// ---------------------------------------------------------------------------
// CLabourLineProc

int CLabourLineProc::GetLabourKind(ILine* line) const
{
    // Only the exact text "2" gives kind 2. Any other code, an empty one included, counts as kind
    // 1, and Process uses the kind to choose which job total a line feeds.
    std::u16string code;
    GetCellTextByID(line, m_Faces.plan->CostCells()[CC_Code], code);
    return code == u"2" ? 2 : 1;
}

// Multiplies the line's unit price by the job's volume, so a price of 12.5 on a volume of 4 gives
// 50. It has to run again whenever either factor changes, which is why Prepare calls it for price
// edits, inserted lines and job volume edits. Without a job or a line nothing is written.
void CLabourLineProc::CalcTotalPrice(IPlanJobLine* job, ILine* line) const
{
    if (!job || !line)
        return;
    double price = 0, volume = 0;
    GetCellDoubleByID(line, m_Faces.plan->CostCells()[CC_Price], &price);
    job->GetVolume(&volume);
    PutCellDoubleByID(line, m_Faces.plan->CostCells()[CC_TotalPrice], price * volume);
}

// Amount times job volume, taken up to a whole number because the total is stored as an int. An
// existing total is left alone when the job or the line is missing.
void CLabourLineProc::CalcTotalAmount(IPlanJobLine* job, ILine* line) const
{
    if (!job || !line)
        return;
    int amount = 0;
    double volume = 0;
    GetCellInt(line, u"Amount", &amount);
    job->GetVolume(&volume);
    const double x = amount * volume;
    // Rounding may land below the product, and the next step then adds one. Amount 3 on volume 2.1
    // gives 6.3, which rounds to 6 and ends as 7; on volume 2.2 it gives 6.6 and also ends as 7.
    // An exact 6 stays 6.
    double r = RoundTo(x, 0);
    if (x > r)
        r += 1;
    PutCellIntByID(line, m_Faces.plan->CostCells()[CC_TotalAmount], static_cast<int>(r));
}

// Derives the crew count from the line's rate and the line's own start and finish cells, not the
// job's dates. Callers that adjust those dates must write the cells first, as Prepare does by
// calling NormaliseDates before this.
int CLabourLineProc::CalcBrigades(ILine* line, IPlanJobLine* job) const
{
    const int* c = m_Faces.plan->CostCells();
    return CrewsForPeriod(line, job, c[CC_Rate], c[CC_StartDate], c[CC_FinishDate], labour::CountJobWorkingMinutes);
}

// Works out when the labour is done by walking the job's calendar forward from the job's start.
// The outputs end and days are assigned only on success; Finish relies on that, since its days
// stays 0 after a failure.
bool CLabourLineProc::CalcLabourFinish(IPlanJobLine* job, ILine* line, SPlanDate& end, int& days) const
{
    if (!job || !line)
        return false;
    double rate = 0, volume = 0;
    int brigades = 0;
    GetCellDouble(line, u"Rate", &rate);
    job->GetVolume(&volume);
    job->GetBrigadesQuantity(&brigades);
    // Work in minutes, shared among the crews: rate 2, volume 12 and 3 crews give 8 hours, or 480
    // minutes. With no crews the result is 0 minutes instead of a division by zero.
    const double n = brigades != 0 ? rate * volume / brigades * 60 : 0.0;
    // The bound is tested while the value is still a double, before the cast further down. A
    // duration above it is handed to posting for a reset and no finish date is produced.
    if (n > 2147483646.0) {
        m_Faces.posting->ResetOverflowedDuration(job);
        return false;
    }
    SYSTEMTIME start{};
    job->GetStartDate(&start);
    // A job with no start date of its own is counted from the project's start.
    if (!SystemTimeIsSet(&start))
        GetProjectDates(m_Faces.plan->Form(), &start, nullptr);
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return false;
    SPlanDate e = DateFromSystemTime(start);
    if (!AdvanceByWorkingMinutes(cal, id, e, static_cast<long long>(n)))
        return false;
    end = e;
    // Days are counted from the same start that the minutes were advanced from, so the day count
    // and the finish date describe one period.
    days = CountWorkingDaysBefore(m_Faces.calendar->Calendar(), id, DateFromSystemTime(start), e);
    return true;
}

// Each labour line visited writes the same crew field of the job, so the value left afterwards
// comes from the last line visited.
void CLabourLineProc::SetBrigadesOfJob(IPlanJobLine* job)
{
    ForEachSubLine(job, m_Faces.plan->LineType(LT_COST), 1,
                   [&](ILine* sub) { job->SetBrigadesQuantity(CalcBrigades(sub, job)); });
}

// True when the crews of this job were already set in the current step and the number of pending
// events has not moved since. Any new event makes the record stale, because it may bring a change
// the earlier count did not see. A step serial of 0 never matches.
bool CLabourLineProc::CrewsSetBefore(const GUID& job)
{
    const unsigned long long step = workingdays::CCalendarDayScope::StepSerial();
    const SCrewsSet& last = m_CrewsSet;
    return step != 0 && last.step == step && last.pending >= 0 && last.job == job && PendingEvents() == last.pending;
}

// Must be called after SetBrigadesOfJob, so that events posted by that call are already part of
// the stored count. Outside a step, or with a negative event count, the record is cleared and the
// next check recalculates.
void CLabourLineProc::CrewsSet(const GUID& job)
{
    const unsigned long long step = workingdays::CCalendarDayScope::StepSerial();
    const int pending = step != 0 ? PendingEvents() : -1;
    m_CrewsSet = pending >= 0 ? SCrewsSet{step, job, pending} : SCrewsSet{};
}

// Brings a line's period onto working days and inside its job's period, then rewrites both dates
// and both offsets. If either date is unset, all four cells stay as they are.
void CLabourLineProc::NormaliseDates(ILine* line, IPlanJobLine* job)
{
    const int* c = m_Faces.plan->CostCells();
    SYSTEMTIME s{}, f{};
    GetCellDateByID(line, c[CC_StartDate], &s);
    GetCellDateByID(line, c[CC_FinishDate], &f);
    if (!SystemTimeIsSet(&s) || !SystemTimeIsSet(&f))
        return;
    // Both dates move to working days before they are compared with the job's, so a move that
    // carries a date past the job's start or finish is still caught by the limits below.
    MoveToWorkingDay(job, s);
    MoveToWorkingDay(job, f);
    SYSTEMTIME js{}, jf{};
    job->GetStartDate(&js);
    job->GetFinishDate(&jf);
    // The period is only ever narrowed here: a start before the job's start takes the job's, and a
    // finish after the job's finish takes the job's. A line lying within the job keeps its own
    // dates.
    if (DateLess(DateFromSystemTime(s), DateFromSystemTime(js)))
        s = js;
    if (DateLess(DateFromSystemTime(jf), DateFromSystemTime(f)))
        f = jf;
    // Shift fitting comes after the limits and before the writes. The offsets are then counted
    // from the fitted dates, so cells and offsets agree.
    FitResourcePeriodToShifts(line, s, job, f);
    PutCellDateByID(line, c[CC_StartDate], &s);
    PutCellDateByID(line, c[CC_FinishDate], &f);
    PutCellIntByID(line, c[CC_StartDateOffset], CountWorkingDaysFromStart(job, s));
    PutCellIntByID(line, c[CC_FinishDateOffset], CountWorkingDaysFromStart(job, f));
}

int CLabourLineProc::Prepare()
{
    if (!m_Faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int kind = change.kind;
    // Cell changes start from 0 and every other kind of change from 1; branches below return early
    // where they need another answer.
    int result = kind == EK_CELL_CHANGED ? 0 : 1;
    const int* c = e.plan->CostCells();
    // The value -2 stands for "no cell", and a column index of -1 is refused by the lambda, so
    // neither an insertion nor an absent column can match a test below.
    const int cell = kind == EK_CELL_CHANGED ? change.cell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    if (change.lineKind == LineKind::Cost && change.dataSet == DataSet::Jobs &&
        kind == EK_CELL_CHANGED) {
        kv::ComPtr<ILine> held;
        ILine* const line = e.change->ChangedLine(RT_JOBS, held);
        // A changed line that cannot be found is tolerated for a quantity edit but is an error for
        // every other cell.
        if (!line)
            return is(CC_Quantity) ? result : E_FAIL;
        if (is(CC_Quantity)) {
            double q = 0;
            GetCellDoubleByID(line, c[CC_Quantity], &q);
            if (q < 0)
                PutCellDoubleByID(line, c[CC_Quantity], 0.0);
            // Remembered lines are what Finish goes through to set dates, so an edited quantity
            // puts the line on that list.
            m_Remembered.Add(change.line);
        } else if (is(CC_StartDate) || is(CC_FinishDate) || is(CC_StartDateOffset) || is(CC_FinishDateOffset)) {
            kv::ComPtr<IPlanJobLine> job = OwnerJob(line);
            if (!job)
                return E_FAIL;
            GUID type{};
            line->GetType(&type);
            // The start, finish and offset cells are handled only for the labour line type; a line
            // of another type ends here, before it is remembered.
            if (type != e.plan->LineType(LT_COST))
                return 1;
            m_Remembered.Add(change.line);
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // When the duration comes from resources, Finish writes the line's dates itself from
            // the job's start, so the entered period is neither normalised nor turned into crews
            // here.
            if (calcType != DCT_FromResources) {
                NormaliseDates(line, job);
                job->SetBrigadesQuantity(CalcBrigades(line, job));
            }
        } else if (is(CC_Rate)) {
            double rate = 0;
            GetCellDoubleRoundedByID(line, c[CC_Rate], &rate, e.plan->RoundOne());
            if (rate < 0)
                PutCellDoubleByID(line, c[CC_Rate], 0.0);
            kv::ComPtr<IPlanJobLine> job = OwnerJob(line);
            if (!job)
                return E_FAIL;
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // In these two modes the crew count follows from the rate, so it is renewed as soon as
            // the rate changes. The negative rate has been replaced by 0 above, and CalcBrigades
            // reads the corrected cell.
            if (calcType == DCT_FromProduction || calcType == DCT_Entered)
                job->SetBrigadesQuantity(CalcBrigades(line, job));
            CalcTotalAmount(job, line);
        } else if (is(CC_Price)) {
            double price = 0;
            GetCellDoubleRoundedByID(line, c[CC_Price], &price, e.plan->RoundRecalc());
            if (price < 0)
                PutCellDoubleByID(line, c[CC_Price], 0.0);
            kv::ComPtr<IPlanJobLine> job = OwnerJob(line);
            if (!job)
                return E_FAIL;
            CalcTotalPrice(job, line);
        }
    } else if (change.lineKind == LineKind::Cost && change.dataSet == DataSet::Jobs &&
               kind == EK_LINE_INSERTED) {
        // A labour line pasted or added to a job prices itself by that job's
        // volume before the job's costs are summed.
        kv::ComPtr<ILine> line = e.change->FindChangedLine(RT_JOBS);
        kv::ComPtr<IPlanJobLine> job = OwnerJob(line);
        if (line && job) {
            CalcTotalPrice(job, line);
            CalcTotalAmount(job, line);
        }
    } else if (change.lineKind == LineKind::Job && (kind == EK_LINE_INSERTED || kind == EK_CELL_CHANGED)) {
        // The labour lines of a newly inserted job are priced in Process, so nothing is calculated
        // here.
        if (kind == EK_LINE_INSERTED)
            return 0;
        kv::ComPtr<IPlanJobLine> held;
        IPlanJobLine* const job = e.change->ChangedJob(held);
        if (!job)
            return E_FAIL;
        const int* j = e.plan->JobCells();
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        int calcType = 0;
        job->GetDurationCalcType(&calcType);
        const bool zeroOrThree = calcType == DCT_FromProduction || calcType == DCT_Entered;
        if (jobIs(JC_DurationCalcType) && zeroOrThree)
            SetBrigadesOfJob(job);
        // A new volume affects both the crews and the totals of every labour line visited. The
        // crews are renewed only in the two modes tested above, the totals in all modes.
        if (jobIs(JC_Volume)) {
            if (zeroOrThree)
                SetBrigadesOfJob(job);
            ForEachSubLine(job, e.plan->LineType(LT_COST), 1, [&](ILine* sub) {
                CalcTotalAmount(job, sub);
                CalcTotalPrice(job, sub);
            });
        }
        // One step can change both the start and the finish of a job, and the crew calculation
        // covers the whole period each time. The check skips the second pass when nothing has
        // happened in between.
        if ((jobIs(JC_StartDate) || jobIs(JC_FinishDate)) && calcType != DCT_FromResources &&
            !CrewsSetBefore(change.line)) {
            SetBrigadesOfJob(job);
            CrewsSet(change.line);
        }
    }
    return result;
}

int CLabourLineProc::Process()
{
    if (!m_Faces.plan)
        return E_FAIL;
    ReadRoundSettingsOnce();
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->CostCells();
    const int kind = change.kind;
    const int cell = kind == EK_CELL_CHANGED ? change.cell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    ILine* jobs = e.plan->Root(RT_JOBS).Get();
    if (change.lineKind == LineKind::Cost && (is(CC_Rate) || is(CC_Price))) {
        kv::ComPtr<ILine> line = FindLine(jobs, change.line);
        if (!line)
            return E_FAIL;
        // The job may be absent. A rate edit then still remembers the line, while the job's totals
        // and the line's quantity are left untouched.
        kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(line);
        if (is(CC_Rate)) {
            m_Remembered.Add(change.line);
            double rate = 0;
            GetCellDoubleByID(line, c[CC_Rate], &rate);
            rate = RoundTo(rate, e.plan->RoundOne());
            // Only kind 1 labour feeds the job's labour and the line's quantity. With volume 10
            // and rate 1.5 both become 15; a kind 2 line changes neither.
            if (job && GetLabourKind(line) == 1) {
                double volume = 0;
                job->GetVolume(&volume);
                volume = RoundTo(volume, e.plan->RoundOne());
                job->SetLabour(volume * rate);
                PutCellDoubleByID(line, c[CC_Quantity], volume * rate);
            }
        } else {
            double price = 0;
            GetCellDoubleRoundedByID(line, c[CC_Price], &price, e.plan->RoundRecalc());
            price = RoundTo(price, e.plan->RoundRecalc());
            if (job) {
                double volume = 0;
                job->GetVolume(&volume);
                volume = RoundTo(volume, e.plan->RoundOne());
                // The kind decides which wage total receives volume times price: kind 1 the
                // ordinary wage cost, kind 2 the machine one.
                if (GetLabourKind(line) == 1)
                    job->SetCostWage(volume * price);
                else
                    job->SetCostWageMach(volume * price);
            }
        }
        return 0;
    }
    if (change.lineKind == LineKind::Job && kind == EK_LINE_INSERTED) {
        kv::ComPtr<ILine> jobLine = FindLine(jobs, change.line);
        kv::ComPtr<IPlanJobLine> job;
        if (!jobLine || jobLine->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            return E_FAIL;
        // An inserted job can arrive with labour lines already in it. Each is priced by the job's
        // volume and remembered, so that Finish can date it too.
        for (const auto& sub : SubLinesOf(job, e.plan->LineType(LT_COST), true)) {
            CalcTotalPrice(job, sub);
            CalcTotalAmount(job, sub);
            GUID id{};
            sub->GetID(&id);
            m_Remembered.Add(id);
        }
    }
    return 0;
}

// Dates the remembered lines whose job takes its duration from resources, and prunes the list on
// the way. A line not found in the tree stays on the list and is looked up again at the next run.
int CLabourLineProc::Finish()
{
    if (!m_Faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    const int* c = e.plan->CostCells();
    std::vector<GUID> kept;
    kept.reserve(m_Remembered.size());
    for (const GUID& id : m_Remembered) {
        // Lent while no tree changes: this pass writes cells only.
        kv::ComPtr<ILine> heldLine;
        kv::ComPtr<IPlanJobLine> heldJob;
        ILine* line = nullptr;
        IPlanJobLine* job = nullptr;
        m_FoundRemembered.FindLent(e.plan->Root(RT_JOBS).Get(), id, line, job, heldLine, heldJob);
        if (!line) {
            kept.push_back(id);
            continue;
        }
        // A labour line without a job is dropped: stopping at it would leave
        // every later line undated at every later cycle.
        if (!job)
            continue;
        kept.push_back(id);
        int calcType = 0;
        SYSTEMTIME start{};
        job->GetDurationCalcType(&calcType);
        job->GetStartDate(&start);
        // Lines of jobs in other modes, or of jobs without a start, keep their dates but stay
        // remembered, so a later change of mode or start is picked up.
        if (calcType != DCT_FromResources || !SystemTimeIsSet(&start))
            continue;
        PutCellDateByID(line, c[CC_StartDate], &start);
        SPlanDate endDate;
        int days = 0;
        SYSTEMTIME end{};
        if (CalcLabourFinish(job, line, endDate, days))
            DateToSystemTime(endDate, &end);
        // Zero days means either that CalcLabourFinish failed or that there was no full working
        // day to count. Both become a one-day line that finishes on its start date, so end is
        // never left unset.
        if (days == 0) {
            days = 1;
            end = start;
        }
        MoveToWorkingDay(job, end);
        // The fitting works on a copy of the start. The line's start cell receives the job's own
        // start, which matches the start offset of 0 written below.
        SYSTEMTIME s = start;
        FitResourcePeriodToShifts(line, s, job, end);
        PutCellDateByID(line, c[CC_StartDate], &start);
        PutCellDateByID(line, c[CC_FinishDate], &end);
        PutCellIntByID(line, c[CC_Duration], days);
        PutCellIntByID(line, c[CC_StartDateOffset], 0);
        PutCellIntByID(line, c[CC_FinishDateOffset], CountWorkingDaysFromStart(job, end));
    }
    // Lines only leave the set: one as large as before is the same set.
    if (kept.size() != m_Remembered.size())
        m_Remembered.Assign(std::move(kept));
    return 0;
}

// ---------------------------------------------------------------------------
// CLinkLineProc

int CLinkLineProc::Prepare()
{
    if (!m_Faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    // Regrouping is tested first, so link changes made during it also get 1. Otherwise 0 is
    // returned for just the changes Process acts on: link changes and job removals.
    if (e.change->Regrouping())
        return 1;
    if (change.lineKind == LineKind::Link)
        return 0;
    if (change.lineKind == LineKind::Job && change.kind == EK_LINE_REMOVED)
        return 0;
    return 1;
}

int CLinkLineProc::Process()
{
    if (!m_Faces.plan)
        return 0;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->LinkCells();
    if (change.lineKind == LineKind::Link) {
        switch (change.kind) {
        case EK_CELL_CHANGED:
            // Only the two ends, the type and the delay of a link lead to a rebuild here. The
            // inner break leaves the loop after one request; the outer one leaves the switch.
            for (int index : {LC_StartJobID, LC_FinishJobID, LC_Type, LC_Delay})
                if (c[index] != -1 && change.cell == c[index]) {
                    e.posting->RequestGraphRebuild();
                    break;
                }
            break;
        case EK_LINE_INSERTED:
            e.posting->RequestGraphRebuild();
            if (e.calendar->Calendar())
                e.calendar->Calendar()->AddJob(change.line);
            break;
        case EK_LINE_REMOVED: {
            e.posting->RequestGraphRebuild();
            GUID id = change.line;
            // The removed line's own ID is preferred, with the ID from the change as the fallback
            // when no removed line came with it.
            if (change.removedLine)
                change.removedLine->GetID(&id);
            if (e.calendar->Calendar())
                e.calendar->Calendar()->RemoveJob(id);
            workingdays::CCalendarDayScope::Forget();
            break;
        }
        }
        return 0;
    }
    if (change.lineKind == LineKind::Job && change.kind == EK_LINE_REMOVED &&
        change.removedLine) {
        GUID removed{};
        change.removedLine->GetID(&removed);
        ILine* root = e.plan->Root(RT_LINKS).Get();
        // The loop walks the list given by SubLinesOf, not the root's children directly, because
        // links are removed from the root inside it.
        for (const auto& link : SubLinesOf(root, e.plan->LineType(LT_LINK), true)) {
            GUID from{}, to{};
            if (FAILED(GetCellGuidByID(link, c[LC_StartJobID], &from)) ||
                FAILED(GetCellGuidByID(link, c[LC_FinishJobID], &to)))
                continue;
            // A link goes if either end was the removed job. With links A-B, B-C and A-C, removing
            // B takes the first two and keeps A-C. Links whose ends cannot be read were skipped
            // above and stay.
            if (from == removed || to == removed) {
                GUID id{};
                link->GetID(&id);
                kv::ComPtr<ILine> gone;
                root->RemoveSubLine(id, gone.GetAddressOf());
            }
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// CUsersCostLineProc

// The form is looked for on every change but not held: the form holds the
// master, the master this engine, and a form held here would keep the plan alive.
int CUsersCostLineProc::Prepare()
{
    if (!m_Faces.plan)
        return E_FAIL;
    return m_Faces.plan->FormReachable() ? 0 : E_FAIL;
}

int CUsersCostLineProc::Process()
{
    if (!m_Faces.plan)
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    // A new extra-cost line needs its total at once, whatever its cells hold; it is the changed
    // line itself, so only that line is recalculated.
    if (change.kind == EK_LINE_INSERTED && change.lineKind == LineKind::ExtraCost) {
        UpdateCostTotals(false);
        return 0;
    }
    if (change.dataSet != DataSet::Jobs || change.kind != EK_CELL_CHANGED)
        return 0;
    // An edit to an extra-cost line touches that line alone, whereas a new job volume may alter
    // every volume-linked line of the job, hence the different argument.
    if (change.lineKind == LineKind::ExtraCost && e.plan->IsExtraCostTrigger(change.cell))
        UpdateCostTotals(false);
    else if (change.lineKind == LineKind::Job && e.plan->JobCells()[JC_Volume] != -1 &&
             change.cell == e.plan->JobCells()[JC_Volume])
        UpdateCostTotals(true);
    return 0;
}

// The changed line is read as the job when wholeJob is true and as a single extra-cost line
// otherwise, so the flag must match the kind of line in the change. Returns 1 after writing totals
// and 0 when the line or its host job cannot be reached.
int CUsersCostLineProc::UpdateCostTotals(bool wholeJob)
{
    const SRecalcFaces& e = m_Faces;
    kv::ComPtr<ILine> found = FindLine(e.plan->Root(RT_JOBS).Get(), e.change->Change().line);
    if (!found)
        return 0;
    kv::ComPtr<ILine> job;
    std::vector<kv::ComPtr<ILine>> lines;
    if (wholeJob) {
        job = found;
        lines = SubLinesOf(job, e.plan->LineType(LT_EXTRA_COST), true);
    } else {
        kv::ComPtr<IUnknown> host;
        if (FAILED(found->GetHost(host.GetAddressOf())) || !host ||
            host->QueryInterface(ILine::iid, job.PutVoid()) != S_OK || !job)
            return 0;
        lines.push_back(found);
    }
    double volume = 0;
    GetCellDouble(job, u"Volume", &volume);
    for (const auto& line : lines) {
        double cost = 0;
        int linked = 0;
        GetCellDouble(line, u"Cost", &cost);
        GetCellInt(line, u"LinkVolume", &linked);
        // A linked cost is per unit of volume, an unlinked one is a fixed sum. With cost 50 and
        // volume 4 the total is 200 when linked and 50 when not.
        if (linked != 0)
            cost *= volume;
        PutCellDouble(line, u"CostTotal", cost);
    }
    return 1;
}

}  // namespace osgard::resproc
