/*
 * Keeps material lines in step with the plan: their period, duration, day spending, and the
 * resource lines that total them. Prepare fits an edited date of a line to shifts and working
 * days, but for a job change it only decides the answer. Process does the larger part: it spreads
 * job changes over the material lines, ties new lines to resource lines and balances duration
 * against day spending. Along the way it marks resource sets, which Finish settles before it drops
 * the lookups held for the change.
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

#include <cstring>

namespace osgard::resproc {

namespace {

// The family below keeps this function and not the indexes, so one constant table serves whichever
// plan is passed in.
SResourceCells MaterialCells(const IRecalcPlan& plan)
{
    const int* c = plan.MaterialCells();
    return {.Code = c[MC_Code], .Name = c[MC_Name], .Unit = c[MC_Unit], .Price = c[MC_Price], .Rate = c[MC_Rate],
            .Duration = c[MC_Duration], .DaySpending = c[MC_DaySpending], .Spending = c[MC_Spending],
            .StartDate = c[MC_StartDate], .FinishDate = c[MC_FinishDate], .TotalPrice = c[MC_TotalPrice],
            .JobsGUID = c[MC_JobsGUID], .BaseQuantity = c[MC_BaseQuantity], .TotalQuantity = c[MC_TotalQuantity],
            .AvailableQuantity = c[MC_AvailableQuantity], .ActualQuantity = c[MC_ActualQuantity],
            .ResourceBaseCost = c[MC_ResourceBaseCost], .TotalCost = c[MC_TotalCost],
            .ActualCost = c[MC_ActualCost], .ResourceBaseStartDate = c[MC_ResourceBaseStartDate],
            .ResourceBaseFinishDate = c[MC_ResourceBaseFinishDate],
            .QuantityDistribution = c[MC_QuantityDistribution]};
}

// A changed "BaseQuantity" of a material recounts its quantities; the full
// pass leaves the mode of a resource line's spending as it is.
const SResourceFamily kMaterials{RT_MATERIALS, LT_MATERIAL, LineKind::Material, DataSet::Materials,
                                 MaterialCells, true, false};

}  // namespace

CMaterialLineProc::CMaterialLineProc() : CResourceLineProc(kMaterials) {}

// Counts the working days of the line's own period by the job's calendar and stores them as its
// duration. Without a line, job or calendar it returns 0 and leaves the stored duration alone.
int CMaterialLineProc::CountResourceWorkingDays(IPlanJobLine* job, ILine* sub)
{
    if (!job || !sub)
        return 0;
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return 0;
    SYSTEMTIME s{}, f{};
    GetCellDateByID(sub, m_Faces.plan->MaterialCells()[MC_StartDate], &s);
    GetCellDateByID(sub, m_Faces.plan->MaterialCells()[MC_FinishDate], &f);
    const int n = CountWorkingDaysBefore(cal, id, DateFromSystemTime(s), DateFromSystemTime(f));
    PutCellInt(sub, u"Duration", n);
    return n;
}

// Fits one end of the line's period, the start or the finish, and then refreshes the offset and
// the duration that depend on it.
void CMaterialLineProc::PrepareDate(bool start)
{
    // Called with the sub-line and its job known to exist.
    const SRecalcFaces& e = m_Faces;
    const int* c = e.plan->MaterialCells();
    kv::ComPtr<ILine> sub = FindLine(Jobs(), e.change->Change().line);
    kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
    const int cell = c[start ? MC_StartDate : MC_FinishDate];
    SYSTEMTIME stored{};
    GetCellDateByID(sub, cell, &stored);
    // A start in year 0 or 1 counts as not entered and is left alone; for the finish
    // SystemTimeIsSet decides.
    const bool use = start ? (stored.wYear != 0 && stored.wYear != 1) : SystemTimeIsSet(&stored);
    if (use) {
        SYSTEMTIME fitted = stored;
        FitDateToJobShift(fitted, job, start);
        MoveToWorkingDay(job, fitted);
        // The cell is written only if fitting changed something, so a date that already fits
        // causes no further write.
        if (std::memcmp(&fitted, &stored, sizeof fitted) != 0)
            PutCellDateByID(sub, cell, &fitted);
        // Written even when the date stood as it was: the date is newly entered, so the old offset
        // may belong to the one before it.
        PutCellIntByID(sub, c[start ? MC_StartOffset : MC_FinishOffset], CountWorkingDaysFromStart(job, fitted));
    }
    // Runs for an empty date too, so that the duration does not keep the count of the former
    // period.
    CountResourceWorkingDays(job, sub);
}

// For job changes it touches no sub-line: the answer is set to 0 and the spreading is left to
// Process. Only an edited start or finish of a material line is worked on here.
int CMaterialLineProc::Prepare()
{
    if (!m_Faces.plan)
        return E_FAIL;
    // The same seven job cells are tested again near the end of this method, so the two lists have
    // to change together. JC_Duration is among them, which the machine lines do not watch.
    if (PassesBy({JC_CompletionPer, JC_Volume, JC_Cost, JC_DurationCalcType, JC_StartDate, JC_FinishDate,
                  JC_Duration}))
        return 1;
    if (!Start())
        return E_FAIL;
    DropIndexOnOwnChange();
    if (PrepareAfterRegroup())
        return 1;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MaterialCells();
    int result = 1;
    // The value -2 stands for no cell and cannot match the -1 of an absent one.
    const int kind = change.kind, cell = kind == EK_CELL_CHANGED ? change.cell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    if (change.lineKind == LineKind::Material) {
        result = PrepareOwnLine();
        if (is(MC_StartDate) || is(MC_FinishDate)) {
            kv::ComPtr<ILine> sub = FindLine(Jobs(), change.line);
            // PrepareDate uses the line and its job without checking them, so both are checked
            // here.
            if (!sub || !GetDirectHostJob(sub))
                return E_FAIL;
            PrepareDate(is(MC_StartDate));
        }
    }
    if (change.lineKind == LineKind::Job) {
        const int* j = e.plan->JobCells();
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        if (kind == EK_LINE_INSERTED)
            result = 0;
        else if (kind == EK_CELL_CHANGED &&
                 (jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost) || jobIs(JC_DurationCalcType) ||
                  jobIs(JC_StartDate) || jobIs(JC_FinishDate) || jobIs(JC_Duration)))
            result = 0;
    }
    return PrepareAnswer(result);
}

// The job and base job branches return on their own. The later tests run one after another, so an
// edited cell of a sub-line is first worked out on the line and then reported to its resource
// line.
int CMaterialLineProc::Process()
{
    if (!Start())
        return E_FAIL;
    ReadRoundSettingsOnce();
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MaterialCells();
    const int kind = change.kind;

    if (change.lineKind == LineKind::Job && kind == EK_LINE_INSERTED) {
        ProcessSubLinesOfInsertedJob();
        return 0;
    }
    if (change.lineKind == LineKind::BaseJob && kind == EK_LINE_INSERTED) {
        kv::ComPtr<IProperty> prop;
        int ptype = 0;
        // If the property is missing or cannot be read, the base plan stays as it is and the
        // answer is still 0.
        if (e.plan->Form() && SUCCEEDED(e.plan->Form()->GetPropertyByName(u"SetBasePlanType", prop.GetAddressOf())) &&
            prop && SUCCEEDED(prop->GetType(&ptype)) && ptype == 1)
            TakeBasePlan();
        return 0;
    }
    if (change.lineKind == LineKind::BaseJob && kind == EK_LINE_REMOVED) {
        ClearBasePlan();
        return 0;
    }
    if (change.lineKind == LineKind::Job) {
        const int* j = e.plan->JobCells();
        const int cell = change.cell;
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        const bool changed = kind == EK_CELL_CHANGED;
        const bool sums = changed && (jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost));
        const bool dates = changed && !sums && (jobIs(JC_StartDate) || jobIs(JC_FinishDate));
        // Tells the passes apart by what they mark: a changed volume gives 1, a changed start or
        // finish 2, and another cell, such as the duration, 0. As one cell changes at a time, 3
        // does not occur.
        const int what = (sums ? 1 : 0) | (dates ? 2 : 0);
        if (SpreadDoneBefore(what))
            return 0;
        kv::ComPtr<IPlanJobLine> job = ChangedJob();
        if (!job)
            return E_FAIL;
        // Read once before the loop, as the same figures of the job serve each of its material
        // lines.
        const SJobSpread spread = ReadJobSpread(job);
        ForEachSubLine(job, LineType(), 1, [&](ILine* sub) {
            if (sums)
                AddToSets(SameResourceLine(sub), {SET_QUANTITY, SET_COST});
            else if (dates)
                AddToSets(SameResourceLine(sub), {SET_COST});
            SpreadJobOverSubLine(job, spread, sub, true);
        });
        SpreadDone(what);
        return 0;
    }
    if (change.dataSet == DataSet::Jobs && kind == EK_LINE_INSERTED)
        return ProcessInsertedSubLine();
    if (change.dataSet == DataSet::Jobs && kind == EK_LINE_REMOVED && change.removedLine)
        SubLineRemoved();
    if (change.dataSet == DataSet::Jobs && kind == EK_CELL_CHANGED) {
        int r = ProcessSubLineCell();
        if (r != 0)
            return r;
    }
    if (change.lineKind == LineKind::Material && kind == EK_CELL_CHANGED)
        ResourceLineCellChanged();
    if (change.dataSet == DataSet::Materials && kind == EK_CELL_CHANGED) {
        kv::ComPtr<ILine> line = FindLine(Resources(), change.line);
        const int cell = change.cell;
        auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
        // In a plan without a price cell, a change of whichever cell marks the quantities for
        // recounting.
        if (c[MC_Price] == -1)
            AddToSets(line, {SET_QUANTITY});
        if (is(MC_Name) || is(MC_Unit) || is(MC_Code))
            PropagateResourceText(Side(), line, cell);
        else if (is(MC_Price)) {
            PropagateResourceText(Side(), line, cell);
            // Comes after the price was handed on, so the total follows the new price.
            UpdateResourceTotalPrice(Side(), line);
        }
    }
    if (change.dataSet == DataSet::Materials && kind == EK_LINE_REMOVED && change.removedLine)
        ResourceLineRemoved();
    if (change.dataSet == DataSet::Materials && kind == EK_LINE_INSERTED)
        ResourceLineInserted();
    return 0;
}

// Ties a new material line to its resource line, found by code, name, unit and price, or creates
// one. Unlike a machine line it must have a job: without one the call fails before anything is
// written.
int CMaterialLineProc::ProcessInsertedSubLine()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MaterialCells();
    const int idCells[4] = {c[MC_Code], c[MC_Name], c[MC_Unit], c[MC_Price]};
    kv::ComPtr<ILine> sub = FindLine(Jobs(), change.line);
    kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
    if (!sub || !job)
        return E_FAIL;
    // An all-zero date clears the cell, so a new line carries no base dates over from wherever it
    // was copied.
    const SYSTEMTIME none{};
    PutCellDate(sub, u"ResourceBaseStartDate", &none);
    PutCellDate(sub, u"ResourceBaseFinishDate", &none);
    const SResourceRecord record = ReadResourceRecord(sub, idCells);
    SYSTEMTIME s{}, f{};
    ReadPeriodOrJobs(sub, job, s, f);
    if (kv::ComPtr<ILine> resource = FindResourceLine(record, true)) {
        // A sub-line announced again (with its job, or its job's group) adds nothing more.
        if (LinkResourceToJob(Side(), job.Get(), sub) == S_OK) {
            double rq = 0, sq = 0, rc = 0, sc = 0;
            GetCellDoubleByID(resource, c[MC_TotalQuantity], &rq);
            GetCellDoubleByID(sub, c[MC_TotalQuantity], &sq);
            GetCellDoubleByID(resource, c[MC_TotalCost], &rc);
            GetCellDoubleByID(sub, c[MC_TotalCost], &sc);
            // The line's share is added to the stored totals instead of summing all lines again:
            // 12.5 held and 3.25 new give 15.75. Adding the same line twice would therefore count
            // it twice, which the S_OK test above prevents.
            PutCellDoubleByID(resource, c[MC_TotalQuantity], RoundTo(rq + sq, 2));
            PutCellDoubleByID(resource, c[MC_TotalCost], RoundTo(rc + sc, 1));
        }
    } else {
        resource = InsertResourceLine(record);
        if (!resource)
            return E_FAIL;
        PutCellIntByID(resource, c[MC_Duration], 1);
        // The offsets come from the period read above for the new line, counted in working days
        // from the start.
        PutCellIntByID(resource, c[MC_StartOffset], CountWorkingDaysFromStart(job, s));
        PutCellIntByID(resource, c[MC_FinishOffset], CountWorkingDaysFromStart(job, f));
        if (e.calendar->Calendar())
            e.calendar->Calendar()->AddJob(change.line);
    }
    SJobContext context;
    LoadJobContext(context, job);
    // Materials start with the job's number of days, where machine lines pass 0.
    StartSubLineSpending(sub, context, context.days);
    // For a resource line created just above this is the first link to the job, so the call has to
    // stay outside the branch for found lines.
    LinkResourceToJob(Side(), job.Get(), sub);
    job->ForceRecalcCell(e.plan->JobCells()[JC_StartDateEarly]);
    AddResourceRecord(m_Touched, record);
    return 0;
}

// Balances duration and day spending against the work of the line after one of them, or the rate,
// was edited.
int CMaterialLineProc::ProcessSubLineCell()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int* c = e.plan->MaterialCells();
    const int cell = change.cell;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    kv::ComPtr<ILine> sub = FindLine(Jobs(), change.line);
    if (!sub)
        return E_FAIL;
    // The start date marks the quantities too, but then ends at the next test, since it changes
    // neither work nor days here.
    if (is(MC_Rate) || is(MC_StartDate) || is(MC_QuantityDistribution))
        AddToSets(SameResourceLine(sub), {SET_QUANTITY});
    if (!(is(MC_Rate) || is(MC_Duration) || is(MC_DaySpending) || is(MC_Main)))
        return 0;
    kv::ComPtr<IPlanJobLine> job = OwnerJob(sub);
    const SSubLineWork w = ReadSubLineWork(sub, job);
    int n = w.days;
    if (is(MC_Rate)) {
        PutCellDoubleByID(sub, c[MC_DaySpending], n > 0 ? w.work / n : 0.0);
    } else if (is(MC_Duration)) {
        // The entered duration is held between 0 and the job's days: in a job of 5 days, 8 becomes
        // 5, and work 20 then gives 20 / 5 = 4 a day. An entered -3 becomes 0, with a day spending
        // of 0.
        if (n < 0) {
            n = 0;
            PutCellIntByID(sub, c[MC_Duration], n);
        }
        // Under DCT_FromMainMaterial the upper limit is lifted, because there the job's duration
        // may follow the material.
        if (n > w.job.days && w.job.calcType != DCT_FromMainMaterial) {
            n = w.job.days;
            PutCellIntByID(sub, c[MC_Duration], n);
        }
        PutCellDoubleByID(sub, c[MC_DaySpending], n > 0 ? w.work / n : 0.0);
    } else if (is(MC_DaySpending)) {
        const int m = w.DaysOfDaySpending();
        int main = 0;
        GetCellIntByID(sub, c[MC_Main], &main);
        // The main material sets the length of the job in this mode, so the days found are passed
        // on to it. They travel in wDay alone: 4 days are a SYSTEMTIME with wDay 4 and zeros
        // elsewhere.
        if (w.job.calcType == DCT_FromMainMaterial && main != 0 && job) {
            SYSTEMTIME d{};
            d.wDay = static_cast<WORD>(m);
            job->SetDurationTime(d);
        }
        PutCellIntByID(sub, c[MC_Duration], m);
        // Figured again from the number of days, so that the stored pair multiplies back to the
        // work.
        PutCellDoubleByID(sub, c[MC_DaySpending], m > 0 ? w.work / m : 0.0);
    }
    // A changed MC_Main wrote nothing in the branches above, so the line is not reported as
    // changed.
    if (!is(MC_Main))
        m_Changed.Add(change.line);
    return 0;
}

// Needs no redating pass like the one for machines: the dates of materials were already fitted in
// Prepare.
int CMaterialLineProc::Finish()
{
    if (!Start())
        return E_FAIL;
    FinishResourceSets();
    m_SameResource.Drop();
    m_Helper.DropPairs();
    return 0;
}

}  // namespace osgard::resproc
