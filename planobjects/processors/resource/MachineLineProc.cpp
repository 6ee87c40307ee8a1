/*
 * Keeps machine lines in step with the plan: their dates, amounts, day spending, and the resource
 * lines that gather them. Prepare reacts first, fitting entered dates, refiguring amounts and
 * collecting line ids in m_Redate and m_Changed. Process then spreads a changed job over its
 * machine lines, or carries a change between a machine line and its resource line. Finish settles
 * the collected sets and works through m_Redate, deriving periods for jobs timed from their
 * resources, before it recalculates. So what Prepare and Process put in m_Redate takes effect only
 * when Finish runs.
 */
#include "processors/resource/ResourceProcessors.h"

#include "processors/resource/WorkingTime.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"
#include "recalc/ResourceJobs.h"

#include "idl/QMPlanningObjectsLibrary.h"

#include <cmath>
#include <cstring>

namespace osgard::resproc {

namespace {

// Seconds, milliseconds and the day of the week are left out: 08:00:10 and 08:00:45 on one date
// are the same here. Finish relies on this when it decides whether a period really moved.
bool SameMinute(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute;
}

// SYSTEMTIME is eight 16-bit fields without padding, so comparing bytes compares every field, down
// to milliseconds. Prepare needs this stricter test to decide whether fitted dates must be written
// back.
bool SameFields(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The designated initialisers must stay in the order in which SResourceCells declares its members,
// or this does not compile. An index of -1 means the plan has no such cell, which the matching
// lambdas below check for.
SResourceCells MachineCells(const IRecalcPlan& plan)
{
    const int* c = plan.MachineCells();
    return {.Code = c[HC_Code], .Name = c[HC_Name], .Unit = c[HC_Unit], .Price = c[HC_Price], .Rate = c[HC_Rate],
            .Duration = c[HC_Duration], .DaySpending = c[HC_DaySpending], .Spending = c[HC_Spending],
            .StartDate = c[HC_StartDate], .FinishDate = c[HC_FinishDate], .TotalPrice = c[HC_TotalPrice],
            .JobsGUID = c[HC_JobsGUID], .BaseQuantity = c[HC_BaseQuantity], .TotalQuantity = c[HC_TotalQuantity],
            .AvailableQuantity = c[HC_AvailableQuantity], .ActualQuantity = c[HC_ActualQuantity],
            .ResourceBaseCost = c[HC_ResourceBaseCost], .TotalCost = c[HC_TotalCost],
            .ActualCost = c[HC_ActualCost], .ResourceBaseStartDate = c[HC_ResourceBaseStartDate],
            .ResourceBaseFinishDate = c[HC_ResourceBaseFinishDate],
            .QuantityDistribution = c[HC_QuantityDistribution]};
}

// A machine's "BaseQuantity" is its own: it recounts nothing. The full pass
// gives a resource line's spending the plan's mode as it sums it.
const SResourceFamily kMachines{RT_MACHINES, LT_MACHINE, LineKind::Machine, DataSet::Machines,
                                MachineCells, false, true};

}  // namespace

CMachineLineProc::CMachineLineProc() : CResourceLineProc(kMachines) {}

// Stores the result of the same count that ComputeMachineAmount only returns. The two calls must
// keep the same arguments, or the stored amount and the asked one would differ.
void CMachineLineProc::UpdateAmount(ILine* sub, IPlanJobLine* job)
{
    // Asked again for each changed date of the job: most answers are the amount the line holds.
    // The amount's inputs and the amount itself go through one reader of the line.
    const int* c = m_Faces.plan->MachineCells();
    const CLineCells cells(sub);
    cells.UpdateInt(c[HC_Amount], CrewsForPeriod(cells, job, c[HC_Rate], c[HC_StartDate], c[HC_FinishDate],
                                                 machine::CountWholeDayMinutes));
}

// Writes nothing to the line, so it can be asked without setting off a cell change.
int CMachineLineProc::ComputeMachineAmount(ILine* sub, IPlanJobLine* job)
{
    const int* c = m_Faces.plan->MachineCells();
    return CrewsForPeriod(sub, job, c[HC_Rate], c[HC_StartDate], c[HC_FinishDate], machine::CountWholeDayMinutes);
}

// Moves the date on to a working day, but not past the finish of the job. With Saturday and Sunday
// off and a job ending on Friday, a Saturday date first goes to Monday and is then pulled back to
// Friday. Without a job calendar the date stays as it came. The sub-line may be null: then there
// is neither a limit nor a cell to write.
void CMachineLineProc::FitResourceDateToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date, ILine* sub,
                                                    const char16_t* cell)
{
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return;
    SPlanDate d = DateFromSystemTime(date);
    const bool moved = MoveOnToWorkingDay(cal, id, d);
    SYSTEMTIME jf{};
    if (sub && SUCCEEDED(job->GetFinishDate(&jf)) && SystemTimeIsSet(&jf) && DateLess(DateFromSystemTime(jf), d))
        d = DateFromSystemTime(jf);
    DateToSystemTime(d, &date);
    // The cell is written only if the day was moved on. A date merely pulled back to the job's
    // finish goes out through the reference alone, so callers write it themselves.
    if (moved && sub)
        PutCellDate(sub, cell, &date);
}

// Turns the machine hours of the job into working minutes, shares them among the machines and
// walks the calendar from the job's start. On failure days is 0 and finish keeps the value it came
// with, so the caller must check the answer before using either.
bool CMachineLineProc::ComputeMachineFinish(IPlanJobLine* job, ILine* sub, SYSTEMTIME& finish, int& days)
{
    days = 0;
    if (!job || !sub)
        return false;
    double volume = 0, rate = 0;
    int amount = 0;
    job->GetVolume(&volume);
    GetCellInt(sub, u"Amount", &amount);
    GetCellDouble(sub, u"Rate", &rate);
    // An empty amount counts as one machine, which also keeps the division below from dividing by
    // zero.
    if (amount == 0)
        amount = 1;
    // The rate is hours per unit of volume: rate 0.5, volume 80 and 2 machines give 0.5 * 80 / 2 *
    // 60 = 1200 minutes.
    const double minutes = rate * volume / amount * 60;
    // The limit is one less than the largest 32-bit int. It is tested while the value is still a
    // double, before the cast.
    if (minutes > 2147483646.0) {
        m_Faces.posting->ResetOverflowedDuration(job);
        return false;
    }
    // The cast drops a part of a minute: 100.8 becomes 100.
    const long long w = static_cast<long long>(minutes);
    SYSTEMTIME start{};
    job->GetStartDate(&start);
    // A job without a start date is counted from the start of the project.
    if (start.wYear == 0)
        GetProjectDates(m_Faces.plan->Form(), &start, nullptr);
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return false;
    SPlanDate end = DateFromSystemTime(start);
    if (!AdvanceByWorkingMinutes(cal, id, end, w))
        return false;
    DateToSystemTime(end, &finish);
    days = CountWorkingDaysBefore(m_Faces.calendar->Calendar(), id, DateFromSystemTime(start), end);
    // Reached only on success; the failing paths above return without asking for a schedule.
    m_Faces.posting->RequestSchedule();
    return true;
}

// Answers E_FAIL when the plan, line or job it needs is not there. Otherwise the result starts at
// 1 and becomes 0 for an inserted job or a changed job date; PrepareOwnLine may set it too, and
// PrepareAnswer has the last word.
int CMachineLineProc::Prepare()
{
    if (!m_Faces.plan)
        return E_FAIL;
    // These are the same six job cells that make up touchesSubs further down, so the two lists
    // have to change together. A changed job is still looked up on this short path, so that a
    // missing one gives E_FAIL and not 1.
    if (PassesBy({JC_DurationCalcType, JC_CompletionPer, JC_Volume, JC_Cost, JC_StartDate, JC_FinishDate})) {
        kv::ComPtr<IPlanJobLine> held;
        if (m_Faces.change->Change().lineKind == LineKind::Job && !ChangedJob(held))
            return E_FAIL;
        return 1;
    }
    if (!Start())
        return E_FAIL;
    DropIndexOnOwnChange();
    if (PrepareAfterRegroup())
        return 1;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MachineCells();
    int result = 1;
    // For anything but a cell change the cell is -2, which matches neither a real index nor the -1
    // of an absent cell.
    const int kind = change.kind, cell = kind == EK_CELL_CHANGED ? change.cell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    ILine* jobs = Jobs();
    if (change.lineKind == LineKind::Machine) {
        result = PrepareOwnLine();
        // The amount divides the machine hours, so another amount may mean another period; Finish
        // works that out from m_Redate.
        if (is(HC_Amount)) {
            if (!FindLine(jobs, change.line))
                return E_FAIL;
            m_Redate.Add(change.line);
        } else if (is(HC_StartDate) || is(HC_FinishDate) || is(HC_StartOffset) || is(HC_FinishOffset)) {
            kv::ComPtr<ILine> sub = FindLine(jobs, change.line);
            kv::ComPtr<IPlanJobLine> job = OwnerJob(sub);
            if (!sub || !job)
                return E_FAIL;
            m_Redate.Add(change.line);
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // With a duration taken from resources the dates follow from the amount, and Finish
            // writes them. For the other types the entered dates stand and the amount follows from
            // them.
            if (calcType != DCT_FromResources) {
                SYSTEMTIME s{}, f{};
                GetCellDateByID(sub, c[HC_StartDate], &s);
                GetCellDateByID(sub, c[HC_FinishDate], &f);
                // Both ends are needed, because the shift fitting works on the period as a whole.
                if (SystemTimeIsSet(&s) && SystemTimeIsSet(&f)) {
                    const SYSTEMTIME s0 = s, f0 = f;
                    FitResourceDateToWorkingDay(job, s, sub, u"StartDate");
                    FitResourceDateToWorkingDay(job, f, sub, u"FinishDate");
                    FitResourcePeriodToShifts(sub, s, job, f);
                    // Covers what the day fitting did not write itself: a finish pulled back to
                    // the job's, and times changed by the shifts. The offsets are refreshed with
                    // the dates so that the two agree.
                    if (!SameFields(s, s0) || !SameFields(f, f0)) {
                        PutCellDateByID(sub, c[HC_StartDate], &s);
                        PutCellDateByID(sub, c[HC_FinishDate], &f);
                        PutCellIntByID(sub, c[HC_StartOffset], CountWorkingDaysFromStart(job, s));
                        PutCellIntByID(sub, c[HC_FinishOffset], CountWorkingDaysFromStart(job, f));
                    }
                }
                // Has to come after the dates are written, since the amount is counted from the
                // period cells of the line.
                UpdateAmount(sub, job);
            }
            m_Changed.Add(change.line);
        } else if (is(HC_Rate)) {
            kv::ComPtr<ILine> sub = FindLine(jobs, change.line);
            kv::ComPtr<IPlanJobLine> job = OwnerJob(sub);
            if (!sub || !job)
                return E_FAIL;
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // Under DCT_FromResources the amount is left as entered: there a new rate changes the
            // period, through m_Redate.
            if (calcType == DCT_FromProduction || calcType == DCT_Entered)
                UpdateAmount(sub, job);
        }
    } else if (change.lineKind == LineKind::Job && (kind == EK_LINE_INSERTED || kind == EK_CELL_CHANGED)) {
        kv::ComPtr<IPlanJobLine> held;
        IPlanJobLine* const job = ChangedJob(held);
        if (!job)
            return E_FAIL;
        const int* j = e.plan->JobCells();
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        // Most cells of a job concern none of its machine lines: those are listed only for the ones that do.
        const bool touchesSubs = kind == EK_LINE_INSERTED || jobIs(JC_DurationCalcType) || jobIs(JC_CompletionPer) ||
                                 jobIs(JC_Volume) || jobIs(JC_Cost) || jobIs(JC_StartDate) || jobIs(JC_FinishDate);
        if (!touchesSubs)
            return PrepareAnswer(result);
        int calcType = 0;
        job->GetDurationCalcType(&calcType);
        if (kind == EK_LINE_INSERTED) {
            ForEachSubLine(job, LineType(), 1, [&](ILine* sub) {
                SYSTEMTIME s{}, f{};
                ReadPeriodOrJobs(sub, job, s, f);
                GUID id{};
                sub->GetID(&id);
                m_Redate.Add(id);
            });
            // The lines of a new job only wait in m_Redate here; their spending is started in
            // Process.
            result = 0;
        } else {
            // One cell changed: at most one of these holds.
            const bool zeroOrThree = calcType == DCT_FromProduction || calcType == DCT_Entered;
            // A changed volume under these types sets both this flag and sums, so the loop below
            // tests each flag on its own, not as alternatives.
            const bool amounts = (jobIs(JC_DurationCalcType) || jobIs(JC_Volume)) && zeroOrThree;
            const bool sums = jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost);
            const bool dates = jobIs(JC_StartDate) || jobIs(JC_FinishDate);
            // Amounts follow the job's dates only once these are written. With DCT_FromResources
            // the period itself comes from the amount, so counting the amount back from it would
            // run in a circle.
            const bool datedAmounts = dates && e.posting->DatesWritten() && calcType != DCT_FromResources;
            if (amounts || sums || dates)
                ForEachSubLine(job, LineType(), 1, [&](ILine* sub) {
                    if (sums)
                        AddToSets(SameResourceLine(sub), {SET_QUANTITY, SET_COST});
                    if (dates)
                        AddToSets(SameResourceLine(sub), {SET_DATES});
                    if (amounts || datedAmounts)
                        UpdateAmount(sub, job);
                    if (dates) {
                        GUID id{};
                        sub->GetID(&id);
                        m_Redate.Add(id);
                    }
                });
            if (dates)
                result = 0;
        }
    }
    return PrepareAnswer(result);
}

// Sorts the change by where it happened: job, base job, sub-line in the job tree, or resource
// line. The job and base job branches return early, while a sub-line's cell change goes on to
// ResourceLineCellChanged after its own handling.
int CMachineLineProc::Process()
{
    if (!Start())
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int kind = change.kind;
    if (change.lineKind == LineKind::Job && kind == EK_LINE_INSERTED)
        return ProcessSubLinesOfInsertedJob() ? 0 : E_FAIL;
    if (change.lineKind == LineKind::Job) {
        ReadRoundSettingsOnce();
        // The pass over the sub-lines is skipped if it was already done. SpreadDone comes after
        // the loop, so a job that could not be found is not marked as done.
        if (SpreadDoneBefore(0))
            return 0;
        kv::ComPtr<IPlanJobLine> job = ChangedJob();
        if (!job)
            return E_FAIL;
        const SJobSpread spread = ReadJobSpread(job);
        ForEachSubLine(job, LineType(), 1, [&](ILine* sub) { SpreadJobOverSubLine(job, spread, sub, false); });
        SpreadDone(0);
        return 0;
    }
    if (change.lineKind == LineKind::BaseJob && kind == EK_LINE_INSERTED) {
        kv::ComPtr<IProperty> prop;
        if (!e.plan->Form() || FAILED(e.plan->Form()->GetPropertyByName(u"SetBasePlanType", prop.GetAddressOf())) ||
            !prop)
            return E_FAIL;
        int ptype = 0;
        prop->GetType(&ptype);
        // A new base job is taken over only when the form's property has type 1. A form without
        // the property is an error here, while other types simply leave the base plan as it is.
        if (ptype == 1)
            TakeBasePlan();
    }
    if (change.lineKind == LineKind::BaseJob && kind == EK_LINE_REMOVED)
        ClearBasePlan();
    if (change.lineKind == LineKind::BaseJob)
        return 0;

    if (change.dataSet == DataSet::Jobs) {
        if (kind == EK_LINE_INSERTED)
            return ProcessInsertedSubLine();
        if (kind == EK_LINE_REMOVED && change.removedLine) {
            SubLineRemoved();
            return 0;
        }
        if (kind == EK_CELL_CHANGED) {
            // Only a non-zero answer ends the call; after 0 the resource line still has to hear of
            // the change.
            int r = ProcessSubLineCell();
            if (r != 0)
                return r;
        }
    }
    if (change.lineKind == LineKind::Machine && kind == EK_CELL_CHANGED)
        ResourceLineCellChanged();
    if (change.dataSet == DataSet::Machines)
        return ProcessResourceCell();
    return 0;
}

// Ties a new machine line to the resource line with the same code, name, unit and price, and
// creates that line if none is found. A line without a job is accepted: it gets its resource line,
// but no link.
int CMachineLineProc::ProcessInsertedSubLine()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MachineCells();
    kv::ComPtr<ILine> sub = FindLine(Jobs(), change.line);
    if (!sub)
        return E_FAIL;
    kv::ComPtr<IPlanJobLine> job = OwnerJob(sub);
    const int idCells[4] = {c[HC_Code], c[HC_Name], c[HC_Unit], c[HC_Price]};
    const SResourceRecord record = ReadResourceRecord(sub, idCells);
    SYSTEMTIME s{}, f{};
    ReadPeriodOrJobs(sub, job, s, f);
    int amount = 0;
    GetCellIntByID(sub, c[HC_Amount], &amount);
    if (!FindResourceLine(record, false)) {
        kv::ComPtr<ILine> line = InsertResourceLine(record);
        if (!line)
            return E_FAIL;
        // The amount is copied only to a resource line created here; one that existed keeps its
        // own.
        PutCellIntByID(line, c[HC_Amount], amount);
        if (e.calendar->Calendar())
            e.calendar->Calendar()->AddJob(change.line);
    }
    SJobContext context;
    LoadJobContext(context, job);
    StartSubLineSpending(sub, context, 0);
    if (job)
        LinkResourceToJob(Side(), job.As<ILine>(), sub);
    return 0;
}

// Keeps duration and day spending consistent with the work of the line, whichever of them was
// edited: work 40 over 5 days gives 40 / 5 = 8 a day. Without days the day spending is 0.
int CMachineLineProc::ProcessSubLineCell()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MachineCells();
    const int cell = change.cell;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    kv::ComPtr<ILine> sub = FindLine(Jobs(), change.line);
    if (!sub)
        return E_FAIL;
    if (is(HC_Rate) || is(HC_QuantityDistribution))
        AddToSets(SameResourceLine(sub), {SET_QUANTITY});
    // A changed distribution has already marked the quantity set above and needs nothing more, as
    // it alters neither the work nor the days.
    if (!(is(HC_Rate) || is(HC_Duration) || is(HC_DaySpending) || is(HC_Main)))
        return 0;
    const SSubLineWork w = ReadSubLineWork(sub, OwnerJob(sub));
    if (is(HC_Rate)) {
        PutCellDoubleByID(sub, c[HC_DaySpending], w.days > 0 ? w.work / w.days : 0.0);
        // A new rate changes the machine hours, so the period has to be worked out again in
        // Finish. Until then the line takes the job's number of days.
        m_Redate.Add(change.line);
        PutCellIntByID(sub, c[HC_Duration], w.job.days);
    } else if (is(HC_Duration) || is(HC_Main)) {
        PutCellDoubleByID(sub, c[HC_DaySpending], w.days > 0 ? w.work / w.days : 0.0);
    } else {
        const int n = w.DaysOfDaySpending();
        PutCellIntByID(sub, c[HC_Duration], n);
        // The entered figure is replaced by one that fits the number of days: with work 10 and 3
        // days it becomes 10 / 3, about 3.33, so that days times spending gives the work again.
        PutCellDoubleByID(sub, c[HC_DaySpending], n > 0 ? w.work / n : 0.0);
    }
    m_Changed.Add(change.line);
    return 0;
}

// Handles changes made on the resource line itself and hands them on to its sub-lines. After a new
// price the total price is refreshed as well, which the text cells do not need.
int CMachineLineProc::ProcessResourceCell()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MachineCells();
    if (change.kind == EK_CELL_CHANGED) {
        kv::ComPtr<ILine> line = FindLine(Resources(), change.line);
        const int cell = change.cell;
        auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
        if (is(HC_Name) || is(HC_Unit) || is(HC_Code))
            PropagateResourceText(Side(), line, cell);
        else if (is(HC_Price)) {
            PropagateResourcePrice(Side(), line, cell);
            UpdateResourceTotalPrice(Side(), line);
        }
    } else if (change.kind == EK_LINE_REMOVED && change.removedLine) {
        ResourceLineRemoved();
    } else if (change.kind == EK_LINE_INSERTED) {
        ResourceLineInserted();
    }
    return 0;
}

// Settles the resource sets first, then redates the waiting sub-lines, then recalculates. Each
// waiting id is kept, dropped as an orphan, or worked out.
int CMachineLineProc::Finish()
{
    if (!Start())
        return E_FAIL;
    const SRecalcFaces& e = m_Faces;
    FinishResourceSets();
    const int* c = e.plan->MachineCells();
    // A sub-line worked out here leaves the set: it comes back when its job
    // or its own period changes again.
    std::vector<GUID> kept;
    bool worked = false;
    // The records of the sub-lines found below last only for this call.
    struct SFound {
        common::FlatMap<GUID, SFoundSub, GuidHash>& found;
        ~SFound() { found.Clear(); }
    } foundForCall{m_FoundSubs};
    m_FoundSubs.Clear();
    for (const GUID& id : m_Redate) {
        // Lent while no tree changes: this pass writes cells only.
        kv::ComPtr<ILine> heldSub;
        kv::ComPtr<IPlanJobLine> heldJob;
        ILine* sub = nullptr;
        IPlanJobLine* job = nullptr;
        m_FoundKept.FindLent(Jobs(), id, sub, job, heldSub, heldJob);
        if (!sub) {
            // A line that cannot be found yet stays in the set for a later Finish, and a set that
            // is not empty is enough to run RecalcAll below.
            kept.push_back(id);
            continue;
        }
        if (!job)
            continue;  // an orphan is dropped rather than stalling every later Finish
        worked = true;
        m_Changed.Add(id);
        // The entries stay until foundForCall is destroyed at the return, so they are still there
        // while RecalcAll runs.
        m_FoundSubs.TryEmplace(id, SFoundSub{sub, job});
        int calcType = 0;
        job->GetDurationCalcType(&calcType);
        // For the other types being marked as changed is enough; their dates are not derived from
        // the amount.
        if (calcType != DCT_FromResources)
            continue;
        SYSTEMTIME js{};
        job->GetStartDate(&js);
        if (!SystemTimeIsSet(&js))
            continue;
        // The period as it stood, compared below with the one worked out.
        SYSTEMTIME s0{}, f0{};
        // Must be read before the job's start is written to the cell below, or the comparison at
        // the end would miss a moved start.
        GetCellDateByID(sub, c[HC_StartDate], &s0);
        GetCellDateByID(sub, c[HC_FinishDate], &f0);
        PutCellDateByID(sub, c[HC_StartDate], &js);
        SYSTEMTIME finish{};
        int n = 0;
        // If no finish can be worked out, or the work fills no whole day, the line gets one day at
        // the job's start, so its duration is not left at 0.
        if (!ComputeMachineFinish(job, sub, finish, n) || n == 0) {
            finish = js;
            n = 1;
        }
        FitResourceDateToWorkingDay(job, finish, sub, u"FinishDate");
        SYSTEMTIME start = js;
        FitResourcePeriodToShifts(sub, start, job, finish);
        // Both ends are written again, because the shift fitting may have changed either of them.
        PutCellDateByID(sub, c[HC_StartDate], &start);
        PutCellDateByID(sub, c[HC_FinishDate], &finish);
        PutCellIntByID(sub, c[HC_Duration], n);
        // The line starts together with its job, hence an offset of 0.
        PutCellIntByID(sub, c[HC_StartOffset], 0);
        PutCellIntByID(sub, c[HC_FinishOffset], CountWorkingDaysFromStart(job, finish));
        // The job is recalculated only if the minute of an end changed; differences in seconds do
        // not set off another round.
        if (!SameMinute(start, s0) || !SameMinute(finish, f0))
            job->ForceRecalc();
    }
    // Replaced only after the loop, which is still walking the old set until then.
    m_Redate.Assign(std::move(kept));
    if (worked || !m_Redate.empty()) {
        // Lowers the flag however the block is left, even by an exception from RecalcAll.
        struct SFinishing {
            bool& flag;
            ~SFinishing() { flag = false; }
        } finishing{m_bFinishing};
        m_bFinishing = true;
        RecalcAll();
    }
    m_SameResource.Drop();
    m_Helper.DropPairs();
    return 0;
}

}  // namespace osgard::resproc
