/*
 * Keeps the machine figures of a plan in step after a change: the machine sub-lines under the jobs
 * and the resource lines that sum them up. The engine describes one change in its fields; Prepare
 * and Process read it, correct cells and note which lines are affected. RecalcAll then rewrites
 * the spending of the noted sub-lines and sums it into the matching resource lines, and Finish
 * refreshes quantities, costs and dates and calls RecalcAll again for sub-lines whose dates are in
 * question. The passes share the id sets m_Redate, m_Redistribute and m_ResourceSets and the list
 * m_Records, and they fail until Attach has supplied an engine.
 */
#include "resproc/ResourceProcessors.h"

#include "resproc/WorkingTime.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/PlanRecalcEngine.h"
#include "recalc/ResourceJobs.h"

#include "idl/QMPlanningObjectsLibrary.h"

#include <cmath>
#include <cstring>

namespace osgard::resproc {

namespace {

// Indexes of m_ResourceSets. Each set holds ids of resource lines, and the index decides which
// group of helper calculations Finish runs on them.
enum { SET_QUANTITY = 0, SET_COST = 1, SET_DATES = 2 };

// Returns null when the line is null, the cell cannot be read or its data is not a time division,
// so each caller tests the result before using it.
kv::ComPtr<ITimeDivisionData> Spending(ILine* line, int cell)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<ITimeDivisionData> td;
    if (line && SUCCEEDED(GetCellDataByID(line, cell, data.GetAddressOf())) && data)
        data->QueryInterface(ITimeDivisionData::iid, td.PutVoid());
    return td;
}

// Ignores seconds, milliseconds and the day of the week, so that a difference below one minute
// does not make Finish force a recalculation of the job.
bool SameMinute(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
           a.wMinute == b.wMinute;
}

// Compares the whole structure, the day of the week included. Two equal moments with a different
// wDayOfWeek therefore count as changed, which costs no more than an extra write of the cells.
bool SameFields(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// The helper is a raw pointer owned by this object and deleted in the destructor. It has no plan
// to work on until Attach runs SyncHelper.
CMachineLineProc::CMachineLineProc() : m_pHelper(new CResourceHelper)
{
    m_ResourceSets[SET_QUANTITY];
    m_ResourceSets[SET_COST];
    m_ResourceSets[SET_DATES];
}

CMachineLineProc::~CMachineLineProc()
{
    delete m_pHelper;
}

// A null engine is refused and the one attached before stays in use. The engine is not owned here,
// so it has to outlive its use by this object.
HRESULT CMachineLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    SyncHelper();
    return S_OK;
}

// Copies raw pointers whose references the engine holds. The passes repeat it at their start,
// because a root, form or calendar replaced in the engine since the last pass would leave the
// helper with an old pointer.
void CMachineLineProc::SyncHelper()
{
    m_pHelper->jobsRoot = m_pEngine->m_pRoots[RT_JOBS].Get();
    m_pHelper->form = m_pEngine->m_pForm.Get();
    m_pHelper->calendar = m_pEngine->m_pCalendar.Get();
}

// Bundles the engine's current pointers for the shared resource functions. They are borrowed, so
// the result is built afresh for each call and not kept.
SResourceSide CMachineLineProc::Side() const
{
    SResourceSide s;
    s.jobsRoot = m_pEngine->m_pRoots[RT_JOBS].Get();
    s.resourceRoot = m_pEngine->m_pRoots[RT_MACHINES].Get();
    s.form = m_pEngine->m_pForm.Get();
    s.totalPriceCell = m_pEngine->m_MachineCells[HC_TotalPrice];
    return s;
}

// A null line is ignored, which lets callers pass the result of FindSameResourceLine without
// testing it.
void CMachineLineProc::AddToSets(ILine* line, std::initializer_list<int> sets)
{
    if (!line)
        return;
    GUID id{};
    line->GetID(&id);
    for (int s : sets)
        m_ResourceSets[s].Add(id);
}

void CMachineLineProc::UpdateAmount(ILine* sub, IPlanJobLine* job)
{
    PutCellIntByID(sub, m_pEngine->m_MachineCells[HC_Amount], ComputeMachineAmount(sub, job));
}

// Finds how many machines are needed to do the work within the sub-line's own dates. The rate is
// in hours per unit of volume: a rate of 0.5 and a volume of 100 give 3000 minutes, and over 2400
// working minutes that is 1.25, rounded up to 2 machines.
int CMachineLineProc::ComputeMachineAmount(ILine* sub, IPlanJobLine* job)
{
    const int* c = m_pEngine->m_MachineCells;
    double volume = 0, rate = 0;
    if (job)
        job->GetVolume(&volume);
    GetCellDoubleByID(sub, c[HC_Rate], &rate);
    SYSTEMTIME s{}, f{};
    GetCellDateByID(sub, c[HC_StartDate], &s);
    GetCellDateByID(sub, c[HC_FinishDate], &f);
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    int m = 0;
    if (JobCalendar(job, cal.GetAddressOf(), &id))
        m = machine::CountWorkingMinutes(cal, id, DateFromSystemTime(s), DateFromSystemTime(f));
    // With no calendar, or no working time between the dates, there is nothing to divide by, so
    // one machine is assumed.
    if (m <= 0)
        return 1;
    return RoundUpToInt(rate * 60 * volume / m);
}

// Moves the date forward to the nearest working day and then, when a sub-line is given, back to
// the job's finish if it went past it. With a usual weekend, Saturday 6 January becomes Monday 8
// January, but a job that finishes on Friday the 5th pulls it back to the 5th. Without a calendar
// the date is left alone.
void CMachineLineProc::FitResourceDateToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date, ILine* sub,
                                                    const char16_t* cell)
{
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return;
    SPlanDate d = DateFromSystemTime(date);
    bool moved = false;
    // The guard ends the walk in a calendar that has no working day at all; otherwise the loop
    // would never stop.
    for (int guard = 0; guard <= kWalkDayLimit && !IsWorkingDayType(ReadCalendarDay(cal, id, d).type); ++guard) {
        DateAddDay(d);
        moved = true;
    }
    SYSTEMTIME jf{};
    if (sub && SUCCEEDED(job->GetFinishDate(&jf)) && SystemTimeIsSet(&jf) && DateLess(DateFromSystemTime(jf), d))
        d = DateFromSystemTime(jf);
    DateToSystemTime(d, &date);
    // The cell is written only when the day was walked forward. A date that was merely cut to the
    // job's finish changes in the argument alone, so the callers write the cells themselves
    // afterwards.
    if (moved && sub)
        PutCellDate(sub, cell, &date);
}

// Works out when the given number of machines will finish, starting from the job's start. On false
// the finish is untouched and days is 0, which Finish relies on to fall back to a one-day period.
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
    if (amount == 0)
        amount = 1;
    // The same formula as in ComputeMachineAmount, solved for time: a rate of 0.5, a volume of 100
    // and 2 machines give 1500 minutes. An amount of zero was raised to one above to keep the
    // division valid.
    const double minutes = rate * volume / amount * 60;
    // Longer work would not fit a 32-bit count of minutes, so the job's duration is reset and no
    // finish is given.
    if (minutes > 2147483646.0) {
        m_pEngine->ResetOverflowedDuration(job);
        return false;
    }
    const long long w = static_cast<long long>(minutes);
    SYSTEMTIME start{};
    job->GetStartDate(&start);
    // A year of zero marks a job whose start is not set; the project's start is used in its place.
    if (start.wYear == 0)
        GetProjectDates(m_pEngine->m_pForm.Get(), &start, nullptr);
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return false;
    SPlanDate end = DateFromSystemTime(start);
    if (!AdvanceByWorkingMinutes(cal, id, end, w))
        return false;
    DateToSystemTime(end, &finish);
    days = CountWorkingDaysBefore(m_pEngine->m_pCalendar.Get(), id, DateFromSystemTime(start), end);
    m_pEngine->m_bScheduleA = m_pEngine->m_bScheduleB = 1;
    return true;
}

// First look at a change: corrects dates and amounts and fills the sets for the later passes. The
// result is 1 by default and E_FAIL when a needed line or job is not found. It is 0 for a machine
// line inserted, removed or edited in the job or machine set, for an inserted job, a job whose
// dates changed, a base plan added or removed, and a form property.
int CMachineLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    const int* c = e.m_MachineCells;
    const GUID type = e.m_guidLineTypes[LT_MACHINE];
    // These two flags concern the whole plan, so the single change is not examined. Sub-lines of
    // the jobs are queued for redistribution; the resource lines only get the new mode, since
    // RecalcAll sums them up again from the sub-lines.
    if (e.m_bRegroup || e.m_bStartDateRead) {
        const int mode = ProjectStartIsSet(e.m_pForm.Get());
        for (const auto& line : SubLinesOf(e.m_pRoots[RT_JOBS].Get(), type, false))
            if (auto td = Spending(line, c[HC_Spending])) {
                td->SetMode(mode);
                GUID id{};
                line->GetID(&id);
                m_Redistribute.Add(id);
            }
        for (const auto& line : SubLinesOf(e.m_pRoots[RT_MACHINES].Get(), type, false))
            if (auto td = Spending(line, c[HC_Spending]))
                td->SetMode(mode);
        return 1;
    }
    int result = 1;
    // The value -2 stands for no cell, so that a stale m_nChangedCell cannot match when a line was
    // inserted or removed. A column index of -1 means the column is absent, and the lambda below
    // rejects it for the same reason.
    const int kind = e.m_nChangeKind, cell = kind == EK_CELL_CHANGED ? e.m_nChangedCell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    ILine* jobs = e.m_pRoots[RT_JOBS].Get();
    if (e.m_nLineKind == LK_MACHINE) {
        if ((e.m_nDataSet == DS_JOBS || e.m_nDataSet == DS_MACHINES) &&
            (kind == EK_CELL_CHANGED || kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED))
            result = 0;
        if (is(HC_Amount)) {
            kv::ComPtr<ILine> sub = FindLine(jobs, e.m_guidChangedLine);
            if (!sub)
                return E_FAIL;
            // More or fewer machines change how long the work takes. The id is only noted here;
            // Finish computes the new finish if the job's calculation type is 1.
            m_Redate.Add(e.m_guidChangedLine);
        } else if (is(HC_JobsGUID)) {
            if (auto line = FindLine(e.m_pRoots[RT_MACHINES].Get(), e.m_guidChangedLine))
                ZeroOrphanTotalPrice(Side(), line);
        } else if (is(HC_StartDate) || is(HC_FinishDate) || is(HC_StartOffset) || is(HC_FinishOffset)) {
            kv::ComPtr<ILine> sub = FindLine(jobs, e.m_guidChangedLine);
            kv::ComPtr<IPlanJobLine> job = sub ? FindOwnerJob(sub) : nullptr;
            if (!sub || !job)
                return E_FAIL;
            m_Redate.Add(e.m_guidChangedLine);
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // For type 1 Finish derives the dates from the amount, so fitting them or recomputing
            // the amount here would work against it. For the other types the dates lead and the
            // amount follows.
            if (calcType != 1) {
                SYSTEMTIME s{}, f{};
                GetCellDateByID(sub, c[HC_StartDate], &s);
                GetCellDateByID(sub, c[HC_FinishDate], &f);
                if (SystemTimeIsSet(&s) && SystemTimeIsSet(&f)) {
                    // The fitted dates and the offsets that depend on them are written back only
                    // if something moved, so an already valid edit causes no further writes.
                    const SYSTEMTIME s0 = s, f0 = f;
                    FitResourceDateToWorkingDay(job, s, sub, u"StartDate");
                    FitResourceDateToWorkingDay(job, f, sub, u"FinishDate");
                    FitResourcePeriodToShifts(sub, s, job, f);
                    if (!SameFields(s, s0) || !SameFields(f, f0)) {
                        PutCellDateByID(sub, c[HC_StartDate], &s);
                        PutCellDateByID(sub, c[HC_FinishDate], &f);
                        PutCellIntByID(sub, c[HC_StartOffset], CountWorkingDaysFromStart(job, s));
                        PutCellIntByID(sub, c[HC_FinishOffset], CountWorkingDaysFromStart(job, f));
                    }
                }
                // Runs even when the fitting changed nothing, because the user's edit itself
                // altered the period the amount is computed from.
                UpdateAmount(sub, job);
            }
            m_Redistribute.Add(e.m_guidChangedLine);
        } else if (is(HC_Rate)) {
            kv::ComPtr<ILine> sub = FindLine(jobs, e.m_guidChangedLine);
            kv::ComPtr<IPlanJobLine> job = sub ? FindOwnerJob(sub) : nullptr;
            if (!sub || !job)
                return E_FAIL;
            int calcType = 0;
            job->GetDurationCalcType(&calcType);
            // Only types 0 and 3 take the amount from the rate; for the others it stays as
            // entered.
            if (calcType == 0 || calcType == 3)
                UpdateAmount(sub, job);
        }
    } else if (e.m_nLineKind == LK_JOB && (kind == EK_LINE_INSERTED || kind == EK_CELL_CHANGED)) {
        kv::ComPtr<ILine> jobLine = FindLine(jobs, e.m_guidChangedLine);
        kv::ComPtr<IPlanJobLine> job;
        if (!jobLine || jobLine->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            return E_FAIL;
        const auto subs = SubLinesOf(jobLine, type, true);
        int calcType = 0;
        job->GetDurationCalcType(&calcType);
        const int* j = e.m_JobCells;
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        if (kind == EK_LINE_INSERTED) {
            SYSTEMTIME js{}, jf{};
            job->GetStartDate(&js);
            job->GetFinishDate(&jf);
            for (const auto& sub : subs) {
                SYSTEMTIME s{}, f{};
                GetCellDateByID(sub, c[HC_StartDate], &s);
                GetCellDateByID(sub, c[HC_FinishDate], &f);
                // If either date is missing, both are replaced by the job's, so a sub-line never
                // mixes one date of its own with one of the job.
                if (!SystemTimeIsSet(&s) || !SystemTimeIsSet(&f)) {
                    PutCellDateByID(sub, c[HC_StartDate], &js);
                    PutCellDateByID(sub, c[HC_FinishDate], &jf);
                }
                GUID id{};
                sub->GetID(&id);
                m_Redate.Add(id);
            }
            result = 0;
        } else {
            const bool zeroOrThree = calcType == 0 || calcType == 3;
            if (jobIs(JC_DurationCalcType) && zeroOrThree)
                for (const auto& sub : subs)
                    UpdateAmount(sub, job);
            // Completion, volume and cost of the job feed both the quantity and the cost of the
            // resource, so the matching resource lines go into both sets; the dates have a set of
            // their own below.
            if (jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost))
                for (const auto& sub : subs)
                    AddToSets(FindSameResourceLine(sub, e.m_pRoots[RT_MACHINES].Get()), {SET_QUANTITY, SET_COST});
            if (jobIs(JC_StartDate) || jobIs(JC_FinishDate))
                for (const auto& sub : subs)
                    AddToSets(FindSameResourceLine(sub, e.m_pRoots[RT_MACHINES].Get()), {SET_DATES});
            if (jobIs(JC_Volume) && zeroOrThree)
                for (const auto& sub : subs)
                    UpdateAmount(sub, job);
            if (jobIs(JC_StartDate) || jobIs(JC_FinishDate)) {
                for (const auto& sub : subs) {
                    // The amount depends on the sub-line's own dates, so it is recomputed here
                    // only once the engine has marked dates as written, and not for type 1, where
                    // the amount is an input.
                    if (e.m_bDatesWritten && calcType != 1)
                        UpdateAmount(sub, job);
                    GUID id{};
                    sub->GetID(&id);
                    m_Redate.Add(id);
                }
                result = 0;
            }
        }
    } else if (e.m_nLineKind == LK_BASE_JOB && (kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED)) {
        result = 0;
    }
    // Overrides whatever the branches above left in the result.
    if (kind == EK_FORM_PROPERTY)
        return 0;
    return result;
}

// Second look at the same change: updates durations and daily spending, keeps jobs and resource
// lines paired, and picks the resource lines Finish has to refresh. The order of the branches
// matters, as those for a job or base plan return before the data set is considered.
int CMachineLineProc::Process()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    const int* c = e.m_MachineCells;
    const GUID type = e.m_guidLineTypes[LT_MACHINE];
    const int kind = e.m_nChangeKind;
    ILine* jobs = e.m_pRoots[RT_JOBS].Get();
    ILine* machines = e.m_pRoots[RT_MACHINES].Get();

    // An inserted job is handled as if its machine sub-lines had been inserted one by one. The
    // engine's change fields are rewritten for each and Process calls itself, which leads to
    // ProcessInsertedSubLine, as the kind of change stays the same.
    if (e.m_nLineKind == LK_JOB && kind == EK_LINE_INSERTED) {
        kv::ComPtr<ILine> jobLine = FindLine(jobs, e.m_guidChangedLine);
        if (!jobLine)
            return E_FAIL;
        tagCAUUID ids{};
        if (FAILED(jobLine->GetSubLineIDs(type, &ids, 0)))
            return 0;
        const GUID savedLine = e.m_guidChangedLine;
        const int savedSet = e.m_nDataSet;
        e.m_nLineKind = LK_MACHINE;
        e.m_nDataSet = DS_JOBS;
        for (ULONG i = 0; i < ids.cElems; ++i) {
            e.m_guidChangedLine = ids.pElems[i];
            // The result is ignored, so a sub-line that fails does not keep the rest from being
            // handled or the engine's fields from being restored.
            Process();
        }
        // The id array was allocated for the caller by GetSubLineIDs and is released here by COM
        // convention.
        CoTaskMemFree(ids.pElems);
        e.m_guidChangedLine = savedLine;
        e.m_nDataSet = savedSet;
        e.m_nLineKind = LK_JOB;
        return 0;
    }
    if (e.m_nLineKind == LK_JOB) {
        // A value of -1 means the rounding settings have not been read yet; they are needed for
        // the volume and rate below.
        if (e.m_nRoundOne == -1 || e.m_nRoundRecalc == -1)
            e.ReadRoundSettings();
        kv::ComPtr<ILine> jobLine = FindLine(jobs, e.m_guidChangedLine);
        kv::ComPtr<IPlanJobLine> job;
        if (!jobLine || jobLine->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            return E_FAIL;
        double volume = 0;
        job->GetVolume(&volume);
        volume = RoundTo(volume, e.m_nRoundOne);
        SYSTEMTIME dt{};
        job->GetDurationTime(&dt);
        // The job's duration comes as a SYSTEMTIME whose day field is used as a number of days.
        const int days = dt.wDay;
        for (const auto& sub : SubLinesOf(jobLine, type, true)) {
            double rate = 0;
            int d = 0;
            GetCellDoubleRoundedByID(sub, c[HC_Rate], &rate, e.m_nRoundOne);
            GetCellIntByID(sub, c[HC_Duration], &d);
            // A machine cannot be in use longer than its job lasts. With a rate of 2, a volume of
            // 30, a job of 5 days and a stored duration of 8, the duration becomes 5 and the daily
            // spending 60 / 5 = 12. Without a positive rate the duration is zero.
            if (d > days) {
                d = rate > 0 ? days : 0;
                PutCellIntByID(sub, c[HC_Duration], d);
            }
            // A zero duration would spread the work over no days, so a job that has volume lends
            // the sub-line its own length.
            if (d == 0 && volume > 0) {
                d = rate > 0 ? days : 0;
                PutCellIntByID(sub, c[HC_Duration], d);
            }
            if (rate < 0)
                rate = 0;
            PutCellDoubleByID(sub, c[HC_DaySpending], d > 0 ? rate * volume / d : 0.0);
            GUID id{};
            sub->GetID(&id);
            m_Redistribute.Add(id);
        }
        return 0;
    }
    if (e.m_nLineKind == LK_BASE_JOB && kind == EK_LINE_INSERTED) {
        kv::ComPtr<IProperty> prop;
        if (!e.m_pForm || FAILED(e.m_pForm->GetPropertyByName(u"SetBasePlanType", prop.GetAddressOf())) || !prop)
            return E_FAIL;
        int ptype = 0;
        prop->GetType(&ptype);
        // Only a base plan property of type 1 copies the present figures into the base columns;
        // for other types the resource lines stay as they are.
        if (ptype == 1)
            for (const auto& line : SubLinesOf(machines, type, true)) {
                AddToSets(line, {SET_QUANTITY, SET_COST, SET_DATES});
                m_pHelper->SetBaseCost(line);
                m_pHelper->SetBaseQuantity(line);
                m_pHelper->SetBaseDates(line);
            }
    }
    if (e.m_nLineKind == LK_BASE_JOB && kind == EK_LINE_REMOVED)
        for (const auto& line : SubLinesOf(machines, type, true))
            m_pHelper->ClearBasePlan(line);
    if (e.m_nLineKind == LK_BASE_JOB)
        return 0;

    if (e.m_nDataSet == DS_JOBS) {
        if (kind == EK_LINE_INSERTED)
            return ProcessInsertedSubLine();
        if (kind == EK_LINE_REMOVED && e.m_pRemovedLine) {
            ILine* removed = e.m_pRemovedLine.Get();
            GUID id{};
            removed->GetID(&id);
            if (e.m_pCalendar)
                e.m_pCalendar->RemoveJob(id);
            // The record has to be read from the removed line itself, since RecalcAll can no
            // longer find that line under the jobs.
            const int idCells[4] = {c[HC_Code], c[HC_Name], c[HC_Unit], c[HC_Price]};
            const SResourceRecord record = ReadResourceRecord(removed, idCells);
            // A removed line has left its parent, so its former job is found through the id the
            // engine kept. The pair is then dissolved, so that the resource no longer counts this
            // job.
            if (kv::ComPtr<IPlanJobLine> hostJob = FormerHostJob(removed, jobs, e.m_guidRemovedFrom))
                UnlinkResourceFromJob(Side(), hostJob.Get(), removed);
            // Noting the record makes RecalcAll sum the matching resource lines again without the
            // removed sub-line.
            AddResourceRecord(m_Records, record);
            return 0;
        }
        if (kind == EK_CELL_CHANGED) {
            int r = ProcessSubLineCell();
            // Only a failure ends the pass here; after a success the resource checks below still
            // get their turn.
            if (r != 0)
                return r;
        }
    }
    if (e.m_nLineKind == LK_MACHINE && kind == EK_CELL_CHANGED) {
        if (kv::ComPtr<ILine> line = FindLine(machines, e.m_guidChangedLine)) {
            const int cell = e.m_nChangedCell;
            auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
            // The total quantity enters the cost as well, while the actual and available
            // quantities affect only the quantity figures.
            if (is(HC_TotalQuantity))
                AddToSets(line, {SET_QUANTITY, SET_COST});
            if (is(HC_ActualQuantity) || is(HC_AvailableQuantity))
                AddToSets(line, {SET_QUANTITY});
            if (is(HC_Price) || is(HC_TotalCost) || is(HC_ResourceBaseCost) || is(HC_ActualCost))
                AddToSets(line, {SET_COST});
            if (is(HC_StartDate) || is(HC_FinishDate) || is(HC_ResourceBaseStartDate) ||
                is(HC_ResourceBaseFinishDate))
                AddToSets(line, {SET_DATES});
        }
    }
    if (e.m_nDataSet == DS_MACHINES)
        return ProcessResourceCell();
    return 0;
}

// Completes a new sub-line with dates and daily spending, and makes sure that a resource line
// exists for it and is paired with its job. It serves both a sub-line inserted alone and those
// that arrive with a whole job.
int CMachineLineProc::ProcessInsertedSubLine()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MachineCells;
    kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
    if (!sub)
        return E_FAIL;
    kv::ComPtr<IPlanJobLine> job = FindOwnerJob(sub);
    SYSTEMTIME js{}, jf{};
    if (job) {
        job->GetStartDate(&js);
        job->GetFinishDate(&jf);
    }
    const int idCells[4] = {c[HC_Code], c[HC_Name], c[HC_Unit], c[HC_Price]};
    const SResourceRecord record = ReadResourceRecord(sub, idCells);
    SYSTEMTIME s{}, f{};
    GetCellDateByID(sub, c[HC_StartDate], &s);
    GetCellDateByID(sub, c[HC_FinishDate], &f);
    if (!SystemTimeIsSet(&s) || !SystemTimeIsSet(&f)) {
        PutCellDateByID(sub, c[HC_StartDate], &js);
        PutCellDateByID(sub, c[HC_FinishDate], &jf);
    }
    int amount = 0;
    GetCellIntByID(sub, c[HC_Amount], &amount);
    bool found = false;
    // Resource lines are matched by code, name, unit and price together. The same machine at
    // another price is therefore a resource of its own and gets a new line.
    for (const auto& line : SubLinesOf(e.m_pRoots[RT_MACHINES].Get(), e.m_guidLineTypes[LT_MACHINE], false))
        if (ResourceRecordMatches(ReadResourceRecord(line, idCells), record)) {
            found = true;
            break;
        }
    if (!found) {
        ILine* root = e.m_pRoots[RT_MACHINES].Get();
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT ins{};
        ins.iFlags = 0x1B3;
        ins.clsid = CLSID_QMLine;
        ins.guidLineTypeID = e.m_guidLineTypes[LT_MACHINE];
        ins.iPos = 1;
        ins.ppRetLine = line.GetAddressOf();
        if (!root || FAILED(root->InsertSubLine(&ins)) || !line)
            return E_FAIL;
        // The four identifying cells are copied exactly, as the new line would otherwise not match
        // its own sub-line in later look-ups.
        PutCellTextByID(line, c[HC_Code], record.Code);
        PutCellTextByID(line, c[HC_Name], record.Name);
        PutCellTextByID(line, c[HC_Unit], record.Unit);
        PutCellTextByID(line, c[HC_Price], record.Price);
        PutCellIntByID(line, c[HC_Amount], amount);
        if (e.m_pCalendar)
            e.m_pCalendar->AddJob(e.m_guidChangedLine);
    }
    if (auto td = Spending(sub, c[HC_Spending]))
        td->SetMode(ProjectStartIsSet(e.m_pForm.Get()));
    SJobContext context;
    LoadJobContext(context, job);
    int d = 0;
    // A duration of -1 is taken as one day, so that the daily spending gets the whole work instead
    // of zero.
    GetCellIntByID(sub, c[HC_Duration], &d);
    if (d == -1)
        d = 1;
    double rate = 0;
    GetCellDoubleRoundedByID(sub, c[HC_Rate], &rate, e.m_nRoundOne);
    // Without a positive rate there is no work to spread, and a zero duration here makes the daily
    // spending zero.
    if (rate <= 0)
        rate = 0, d = 0;
    PutCellDoubleByID(sub, c[HC_DaySpending], d > 0 ? rate * context.volume / d : 0.0);
    if (job) {
        kv::ComPtr<ILine> jobLine = job.As<ILine>();
        // Comes after the resource line has been found or created, because the pairing needs a
        // line on the resource side.
        LinkResourceToJob(Side(), jobLine, sub);
    }
    m_Redistribute.Add(e.m_guidChangedLine);
    return 0;
}

// Keeps rate, duration and daily spending consistent after one of them is edited in a job. The
// work, rate times volume, is the fixed quantity; negative values are read as zero.
int CMachineLineProc::ProcessSubLineCell()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MachineCells;
    const int cell = e.m_nChangedCell;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
    if (!sub)
        return E_FAIL;
    kv::ComPtr<ILine> resource = FindSameResourceLine(sub, e.m_pRoots[RT_MACHINES].Get());
    if (is(HC_Rate) || is(HC_QuantityDistribution))
        AddToSets(resource, {SET_QUANTITY});
    // Other cells do not influence the spending, so the sub-line is not queued for redistribution
    // on their account.
    if (!(is(HC_Rate) || is(HC_Duration) || is(HC_DaySpending) || is(HC_Main)))
        return 0;
    SJobContext context;
    LoadJobContext(context, FindOwnerJob(sub));
    double rate = 0, s = 0;
    int d = 0;
    GetCellDoubleRoundedByID(sub, c[HC_Rate], &rate, e.m_nRoundOne);
    if (rate < 0)
        rate = 0;
    GetCellIntByID(sub, c[HC_Duration], &d);
    GetCellDoubleByID(sub, c[HC_DaySpending], &s);
    if (s < 0)
        s = 0;
    const double work = rate * context.volume;
    if (is(HC_Rate)) {
        PutCellDoubleByID(sub, c[HC_DaySpending], d > 0 ? work / d : 0.0);
        m_Redate.Add(e.m_guidChangedLine);
        PutCellIntByID(sub, c[HC_Duration], context.days);
    } else if (is(HC_Duration) || is(HC_Main)) {
        PutCellDoubleByID(sub, c[HC_DaySpending], d > 0 ? work / d : 0.0);
    } else {
        // An edited daily spending sets the duration, in whole days rounded down. Work of 50 at 12
        // a day gives 4 days, and the daily value is then corrected to 12.5 so that days times
        // spending is the work again.
        int n = s > 0 ? static_cast<int>(work / s) : 0;
        // A daily value of zero, or one above the whole work, yields no full day; the stored
        // duration is used then, and the job's length if that is zero too.
        if (n == 0)
            n = d;
        if (n == 0)
            n = context.days;
        PutCellIntByID(sub, c[HC_Duration], n);
        PutCellDoubleByID(sub, c[HC_DaySpending], n > 0 ? work / n : 0.0);
    }
    m_Redistribute.Add(e.m_guidChangedLine);
    return 0;
}

// Carries a change made on a resource line down to the jobs. An edited name, unit, code or price
// goes to the sub-lines, a removed line takes its sub-lines with it, and an inserted one starts
// with empty base dates.
int CMachineLineProc::ProcessResourceCell()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MachineCells;
    ILine* machines = e.m_pRoots[RT_MACHINES].Get();
    const int idCells[4] = {c[HC_Code], c[HC_Name], c[HC_Unit], c[HC_Price]};
    const GUID type = e.m_guidLineTypes[LT_MACHINE];
    if (e.m_nChangeKind == EK_CELL_CHANGED) {
        kv::ComPtr<ILine> line = FindLine(machines, e.m_guidChangedLine);
        const int cell = e.m_nChangedCell;
        auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
        // These texts are part of what ties a sub-line to its resource, so an edit that stayed on
        // the resource line would break the match between them.
        if (is(HC_Name) || is(HC_Unit) || is(HC_Code))
            PropagateResourceText(Side(), line, cell);
        else if (is(HC_Price)) {
            // The price has to reach the sub-lines before the total price of the resource is
            // worked out.
            PropagateResourcePrice(Side(), line, cell);
            UpdateResourceTotalPrice(Side(), line);
        }
    } else if (e.m_nChangeKind == EK_LINE_REMOVED && e.m_pRemovedLine) {
        const SResourceRecord record = ReadResourceRecord(e.m_pRemovedLine.Get(), idCells);
        // If another line still describes the same resource, the sub-lines belong to it and are
        // kept.
        for (const auto& line : SubLinesOf(machines, type, false))
            if (ResourceRecordMatches(ReadResourceRecord(line, idCells), record))
                return 0;
        // The ids come from a list collected before the loop, so removing sub-lines from their
        // jobs does not disturb the walk.
        for (const auto& sub : SubLinesOf(e.m_pRoots[RT_JOBS].Get(), type, false)) {
            if (!ResourceRecordMatches(ReadResourceRecord(sub, idCells), record))
                continue;
            kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
            kv::ComPtr<ILine> jobLine = job ? job.As<ILine>() : nullptr;
            GUID id{};
            sub->GetID(&id);
            kv::ComPtr<ILine> gone;
            if (jobLine)
                jobLine->RemoveSubLine(id, gone.GetAddressOf());
        }
    } else if (e.m_nChangeKind == EK_LINE_INSERTED) {
        if (kv::ComPtr<ILine> line = FindLine(machines, e.m_guidChangedLine)) {
            const SYSTEMTIME none{};
            PutCellDate(line, u"ResourceBaseStartDate", &none);
            PutCellDate(line, u"ResourceBaseFinishDate", &none);
            if (auto td = Spending(line, c[HC_Spending]))
                td->SetMode(ProjectStartIsSet(e.m_pForm.Get()));
        }
    }
    return 0;
}

// Works in two stages. Queued sub-lines first get their spending and total price rewritten, and
// each leaves its record in m_Records; resource lines that match a record are then summed again
// from their sub-lines. Records left by a removal take part in the second stage even when no
// sub-line is queued.
int CMachineLineProc::RecalcAll()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    if (e.m_nRoundOne == -1 || e.m_nRoundRecalc == -1)
        e.ReadRoundSettings();
    const int* c = e.m_MachineCells;
    const int idCells[4] = {c[HC_Code], c[HC_Name], c[HC_Unit], c[HC_Price]};
    const GUID type = e.m_guidLineTypes[LT_MACHINE];
    for (const GUID& id : m_Redistribute) {
        kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), id);
        if (!sub)
            continue;
        // A sub-line without a job (moved to the first level) is dropped from
        // the set; stopping here would stall every later cycle at it.
        kv::ComPtr<IPlanJobLine> job = FindOwnerJob(sub);
        if (!job)
            continue;
        kv::ComPtr<ITimeDivisionData> td = Spending(sub, c[HC_Spending]);
        if (!td)
            return E_INVALIDARG;
        // The old segments must go first, or work from the former dates could remain beside the
        // new segment.
        td->Clear();
        double volume = 0, rate = 0;
        job->GetVolume(&volume);
        volume = RoundTo(volume, e.m_nRoundOne);
        GetCellDoubleRoundedByID(sub, c[HC_Rate], &rate, e.m_nRoundOne);
        if (rate < 0)
            rate = 0;
        // The whole work is stored as one segment from start to finish: a rate of 0.5 and a volume
        // of 100 make a single value of 50.
        STimeDivision seg{};
        GetCellDateByID(sub, c[HC_StartDate], &seg.stBegin);
        GetCellDateByID(sub, c[HC_FinishDate], &seg.stEnd);
        seg.dblValue = rate * volume;
        td->Set(&seg);
        AddResourceRecord(m_Records, ReadResourceRecord(sub, idCells));
        // Rate and volume are read again without rounding, so the price is exact while the
        // spending above uses the rounded figures. With a price of 20 the same sub-line costs 0.5
        // * 20 * 100 = 1000.
        double r = 0, price = 0, v = 0;
        GetCellDoubleByID(sub, c[HC_Rate], &r);
        GetCellDoubleByID(sub, c[HC_Price], &price);
        job->GetVolume(&v);
        PutCellDoubleByID(sub, c[HC_TotalPrice], r * price * v);
    }
    m_Redistribute.Clear();
    // With no record left, no resource line can be affected, and the walk over the whole plan is
    // saved.
    if (m_Records.empty())
        return 0;
    // Grouping the sub-lines by key lets each resource line look only at candidates with its own
    // key. The key narrows the search, and the full match is still checked below.
    std::multimap<std::u16string, std::pair<SResourceRecord, kv::ComPtr<ILine>>> gathered;
    for (const auto& sub : SubLinesOf(e.m_pRoots[RT_JOBS].Get(), type, false)) {
        const SResourceRecord rec = ReadResourceRecord(sub, idCells);
        for (const SResourceRecord& wanted : m_Records)
            if (ResourceRecordMatches(rec, wanted)) {
                gathered.emplace(rec.Key, std::make_pair(rec, sub));
                // Stops at the first match: a sub-line gathered twice would have its spending
                // counted twice.
                break;
            }
    }
    const int mode = ProjectStartIsSet(e.m_pForm.Get());
    for (const auto& r : SubLinesOf(e.m_pRoots[RT_MACHINES].Get(), type, false)) {
        const SResourceRecord rec = ReadResourceRecord(r, idCells);
        bool touched = false;
        for (const SResourceRecord& wanted : m_Records)
            touched |= ResourceRecordMatches(rec, wanted);
        if (!touched)
            continue;
        kv::ComPtr<ITimeDivisionData> td = Spending(r, c[HC_Spending]);
        if (!td)
            continue;
        // Done before looking for sub-lines, so a resource whose last sub-line was removed ends up
        // with no spending instead of the old one.
        td->Clear();
        int pairs = 0;
        {
            kv::ComPtr<IResourceJobLinks> links;
            if (GetResourceJobsGuid(r, links.GetAddressOf()) && links)
                links->GetCount(&pairs);
        }
        bool summed = false;
        auto range = gathered.equal_range(rec.Key);
        for (auto it = range.first; it != range.second; ++it) {
            // A resource with no linked job takes no spending, even if some sub-line matches its
            // record.
            if (pairs < 1 || !ResourceRecordMatches(it->second.first, rec))
                continue;
            td->SetMode(mode);
            if (auto from = Spending(it->second.second, c[HC_Spending])) {
                int size = 0;
                from->GetSize(&size);
                for (int i = 0; i < size; ++i) {
                    STimeDivision seg{};
                    if (SUCCEEDED(from->Get(i, &seg)))
                        td->Add(&seg);
                }
            }
            summed = true;
        }
        // The total price depends on the pairs only, not on the spending just
        // added: once per resource line instead of once per sub-line.
        if (summed)
            UpdateResourceTotalPrice(Side(), r);
    }
    // Emptied only after the resource lines are summed, so the next pass starts with just its own
    // changes.
    m_Records.clear();
    return 0;
}

// Last pass. Refreshes the resource lines gathered in the three sets, then settles the dates of
// the sub-lines in m_Redate and passes them on to RecalcAll. An id whose resource line no longer
// exists is skipped.
int CMachineLineProc::Finish()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    ILine* machines = e.m_pRoots[RT_MACHINES].Get();
    for (const GUID& id : m_ResourceSets[SET_QUANTITY])
        if (auto line = FindLine(machines, id)) {
            m_pHelper->CalcQuantities(line);
            m_pHelper->CalcRemainedQuantity(line);
            m_pHelper->CalcQuantityDeviation(line);
            m_pHelper->CalcIncreaseQuantityAvailability(line);
        }
    for (const GUID& id : m_ResourceSets[SET_COST])
        if (auto line = FindLine(machines, id)) {
            m_pHelper->CalcCosts(line);
            m_pHelper->CalcCostDeviation(line);
            m_pHelper->CalcRemainedCost(line);
        }
    for (const GUID& id : m_ResourceSets[SET_DATES])
        if (auto line = FindLine(machines, id)) {
            m_pHelper->CalcStartDate(line);
            m_pHelper->CalcFinishDate(line);
            m_pHelper->CalcStartDateDeviation(line);
            m_pHelper->CalcFinishDateDeviation(line);
        }
    const int* c = e.m_MachineCells;
    // Collects the ids that stay in m_Redate: a sub-line that cannot be found is kept for a later
    // pass, while one that was found but has no job is left out.
    std::vector<GUID> kept;
    kept.reserve(m_Redate.size());
    for (const GUID& id : m_Redate) {
        kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), id);
        if (!sub) {
            kept.push_back(id);
            continue;
        }
        kv::ComPtr<IPlanJobLine> job = FindOwnerJob(sub);
        if (!job)
            continue;  // an orphan is dropped rather than stalling every later Finish
        kept.push_back(id);
        // The dates are remembered before they are overwritten, so that the end of the loop can
        // tell whether the period really moved.
        SYSTEMTIME s0{}, f0{};
        GetCellDateByID(sub, c[HC_StartDate], &s0);
        GetCellDateByID(sub, c[HC_FinishDate], &f0);
        m_Redistribute.Add(id);
        int calcType = 0;
        SYSTEMTIME js{};
        job->GetDurationCalcType(&calcType);
        job->GetStartDate(&js);
        // Only type 1 derives the period from the amount, and it needs a job start to count from.
        // Other sub-lines are just redistributed with the dates they have.
        if (calcType != 1 || !SystemTimeIsSet(&js))
            continue;
        PutCellDateByID(sub, c[HC_StartDate], &js);
        SYSTEMTIME finish{};
        int n = 0;
        // When no finish can be computed, or the work does not span a counted day, the sub-line is
        // given one day that ends where it starts, so its duration is never zero.
        if (!ComputeMachineFinish(job, sub, finish, n) || n == 0) {
            finish = js;
            n = 1;
        }
        // Passing the sub-line makes the job's finish the upper limit, so the machine does not run
        // on after its job.
        FitResourceDateToWorkingDay(job, finish, sub, u"FinishDate");
        SYSTEMTIME start = js;
        FitResourcePeriodToShifts(sub, start, job, finish);
        PutCellDateByID(sub, c[HC_StartDate], &start);
        PutCellDateByID(sub, c[HC_FinishDate], &finish);
        PutCellIntByID(sub, c[HC_Duration], n);
        PutCellIntByID(sub, c[HC_StartOffset], 0);
        PutCellIntByID(sub, c[HC_FinishOffset], CountWorkingDaysFromStart(job, finish));
        // The id stays in m_Redate, so without this check each later Finish would force the job to
        // recalculate again, even with nothing changed.
        if (!SameMinute(start, s0) || !SameMinute(finish, f0))
            job->ForceRecalc();
    }
    m_Redate.Assign(std::move(kept));
    // The loop above has just refilled m_Redistribute, and this call turns the settled dates into
    // spending within the same pass.
    if (!m_Redate.empty())
        RecalcAll();
    return 0;
}

}  // namespace osgard::resproc
