/*
 * Keeps material lines in step across the two line trees of a plan: the sub-lines under jobs and
 * the resource lines under the materials root. Prepare and Process read the change described by
 * the engine, adjust the cells next to it, and note what still needs work: m_Changed holds
 * sub-line ids, m_Touched holds resource records, and m_Sets holds ids of resource lines.
 * RecalcAll then rebuilds the spending data of changed sub-lines and sums it into the matching
 * resource lines, and Finish derives quantities, costs and dates from m_Sets. Both depend on those
 * collections being filled first. These four stages return E_FAIL while no engine is attached.
 */
#include "resproc/ResourceProcessors.h"

#include "resproc/WorkingTime.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/PlanRecalcEngine.h"
#include "recalc/ResourceJobs.h"

#include "idl/QMPlanningObjectsLibrary.h"

#include <cstring>

namespace osgard::resproc {

namespace {

// Keys of m_Sets. Each one selects the group of helper calculations that Finish runs for the
// resource lines collected under it.
enum { SET_QUANTITY = 0, SET_COST = 1, SET_DATES = 2 };

// Yields null when the line is null, the cell has no data, or the data does not offer
// ITimeDivisionData, so callers test the result before use.
kv::ComPtr<ITimeDivisionData> Spending(ILine* line, int cell)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<ITimeDivisionData> td;
    if (line && SUCCEEDED(GetCellDataByID(line, cell, data.GetAddressOf())) && data)
        data->QueryInterface(ITimeDivisionData::iid, td.PutVoid());
    return td;
}

}  // namespace

// m_pHelper is an owned raw pointer, created here and deleted in the destructor.
CMaterialLineProc::CMaterialLineProc() : m_pHelper(new CResourceHelper)
{
    m_Sets[SET_QUANTITY];
    m_Sets[SET_COST];
    m_Sets[SET_DATES];
}

CMaterialLineProc::~CMaterialLineProc()
{
    delete m_pHelper;
}

// A null engine is refused and leaves the current attachment as it was. The helper is filled at
// once, so it can be used before the first stage runs.
HRESULT CMaterialLineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    SyncHelper();
    return S_OK;
}

// The helper gets plain pointers taken from the engine's members. Every stage calls this first,
// because pointers from an earlier cycle would go stale if the engine had since replaced a root,
// the form or the calendar. Needs m_pEngine to be set.
void CMaterialLineProc::SyncHelper()
{
    m_pHelper->jobsRoot = m_pEngine->m_pRoots[RT_JOBS].Get();
    m_pHelper->form = m_pEngine->m_pForm.Get();
    m_pHelper->calendar = m_pEngine->m_pCalendar.Get();
}

// Built anew for each call, so it reflects the engine's present roots. The pointers inside are
// borrowed and should not be kept beyond the call they are passed to.
SResourceSide CMaterialLineProc::Side() const
{
    SResourceSide s;
    s.jobsRoot = m_pEngine->m_pRoots[RT_JOBS].Get();
    s.resourceRoot = m_pEngine->m_pRoots[RT_MATERIALS].Get();
    s.form = m_pEngine->m_pForm.Get();
    s.totalPriceCell = m_pEngine->m_MaterialCells[MC_TotalPrice];
    return s;
}

// A null line is ignored, which lets callers pass the result of a lookup straight in without
// testing it.
void CMaterialLineProc::AddToSets(ILine* line, std::initializer_list<int> sets)
{
    if (!line)
        return;
    GUID id{};
    line->GetID(&id);
    for (int s : sets)
        m_Sets[s].Add(id);
}

// Counts between the sub-line's own start and finish, using the calendar of its job. Without a
// job, sub-line or calendar it returns 0 and leaves the Duration cell untouched; otherwise the
// count is also written there.
int CMaterialLineProc::CountResourceWorkingDays(IPlanJobLine* job, ILine* sub)
{
    if (!job || !sub)
        return 0;
    kv::ComPtr<ICalendarSettings> cal;
    GUID id{};
    if (!JobCalendar(job, cal.GetAddressOf(), &id))
        return 0;
    SYSTEMTIME s{}, f{};
    GetCellDateByID(sub, m_pEngine->m_MaterialCells[MC_StartDate], &s);
    GetCellDateByID(sub, m_pEngine->m_MaterialCells[MC_FinishDate], &f);
    const int n = CountWorkingDaysBefore(cal, id, DateFromSystemTime(s), DateFromSystemTime(f));
    PutCellInt(sub, u"Duration", n);
    return n;
}

// Fits the edited start or finish to the job's shift, then moves it to a working day, and finally
// refreshes the offset and the duration that depend on it.
void CMaterialLineProc::PrepareDate(bool start)
{
    // Called with the sub-line and its job known to exist.
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MaterialCells;
    kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
    kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
    const int cell = c[start ? MC_StartDate : MC_FinishDate];
    SYSTEMTIME stored{};
    GetCellDateByID(sub, cell, &stored);
    // A start date with year 0 or 1 counts as not set, and such a date is neither fitted nor given
    // an offset.
    const bool use = start ? (stored.wYear != 0 && stored.wYear != 1) : SystemTimeIsSet(&stored);
    if (use) {
        // The stored value is kept for comparison, so the cell is written just when fitting really
        // moved the date.
        SYSTEMTIME fitted = stored;
        FitDateToJobShift(fitted, job, start);
        MoveToWorkingDay(job, fitted);
        if (std::memcmp(&fitted, &stored, sizeof fitted) != 0)
            PutCellDateByID(sub, cell, &fitted);
        PutCellIntByID(sub, c[start ? MC_StartOffset : MC_FinishOffset], CountWorkingDaysFromStart(job, fitted));
    }
    // Runs even if the edited date is not set, since the duration has to follow that edit as well.
    CountResourceWorkingDays(job, sub);
}

// Gives 1 by default and 0 for the kinds of change picked out below; E_FAIL is returned through
// the same int.
int CMaterialLineProc::Prepare()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    const int* c = e.m_MaterialCells;
    const GUID type = e.m_guidLineTypes[LT_MATERIAL];
    // Here no single line is at fault for the change, so every sub-line with spending data gets
    // the new mode and is queued for RecalcAll. Resource lines get the mode alone, as their
    // spending is summed again from the sub-lines.
    if (e.m_bRegroup || e.m_bStartDateRead) {
        const int mode = ProjectStartIsSet(e.m_pForm.Get());
        for (const auto& line : SubLinesOf(e.m_pRoots[RT_JOBS].Get(), type, false))
            if (auto td = Spending(line, c[MC_Spending])) {
                td->SetMode(mode);
                GUID id{};
                line->GetID(&id);
                m_Changed.Add(id);
            }
        for (const auto& line : SubLinesOf(e.m_pRoots[RT_MATERIALS].Get(), type, false))
            if (auto td = Spending(line, c[MC_Spending]))
                td->SetMode(mode);
        return 1;
    }
    int result = 1;
    // -2 stands for "no cell changed". It differs from -1, which marks a column that is absent,
    // and the lambda also rejects absent columns, so neither case can match by accident.
    const int kind = e.m_nChangeKind, cell = kind == EK_CELL_CHANGED ? e.m_nChangedCell : -2;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    if (e.m_nLineKind == LK_MATERIAL) {
        if ((e.m_nDataSet == DS_JOBS || e.m_nDataSet == DS_MATERIALS) &&
            (kind == EK_CELL_CHANGED || kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED))
            result = 0;
        // PrepareDate relies on the sub-line and its job being present, so both are checked here
        // first.
        if (is(MC_StartDate) || is(MC_FinishDate)) {
            kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
            if (!sub || !GetDirectHostJob(sub))
                return E_FAIL;
            PrepareDate(is(MC_StartDate));
        } else if (is(MC_JobsGUID)) {
            if (auto line = FindLine(e.m_pRoots[RT_MATERIALS].Get(), e.m_guidChangedLine))
                ZeroOrphanTotalPrice(Side(), line);
        }
    }
    if (e.m_nLineKind == LK_JOB) {
        const int* j = e.m_JobCells;
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        if (kind == EK_LINE_INSERTED)
            result = 0;
        else if (kind == EK_CELL_CHANGED &&
                 (jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost) || jobIs(JC_DurationCalcType) ||
                  jobIs(JC_StartDate) || jobIs(JC_FinishDate) || jobIs(JC_Duration)))
            result = 0;
    }
    if (e.m_nLineKind == LK_BASE_JOB && (kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED))
        result = 0;
    // A form property change gives 0 whatever the line kind decided above.
    if (kind == EK_FORM_PROPERTY)
        return 0;
    return result;
}

// Branches for jobs and base plans return on their own. The later blocks are tested one after
// another, because one edit of a material cell may concern several of them.
int CMaterialLineProc::Process()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    // -1 means the rounding settings have not been read yet. They must be in place before any rate
    // or volume is rounded below.
    if (e.m_nRoundOne == -1 || e.m_nRoundRecalc == -1)
        e.ReadRoundSettings();
    const int* c = e.m_MaterialCells;
    const GUID type = e.m_guidLineTypes[LT_MATERIAL];
    const int kind = e.m_nChangeKind;
    ILine* jobs = e.m_pRoots[RT_JOBS].Get();
    ILine* materials = e.m_pRoots[RT_MATERIALS].Get();
    const int idCells[4] = {c[MC_Code], c[MC_Name], c[MC_Unit], c[MC_Price]};

    // An inserted job brings its material sub-lines along, and each is replayed as if it had been
    // inserted by itself.
    if (e.m_nLineKind == LK_JOB && kind == EK_LINE_INSERTED) {
        kv::ComPtr<ILine> jobLine = FindLine(jobs, e.m_guidChangedLine);
        if (!jobLine)
            return 0;
        tagCAUUID ids{};
        if (FAILED(jobLine->GetSubLineIDs(type, &ids, 0)))
            return 0;
        // The engine's change description is borrowed for the replay: with the line kind and data
        // set switched and the kind still "inserted", the nested call ends up in
        // ProcessInsertedSubLine. The saved values must be put back afterwards, or later code
        // would see the last sub-line as the changed line.
        const GUID savedLine = e.m_guidChangedLine;
        const int savedSet = e.m_nDataSet;
        e.m_nLineKind = LK_MATERIAL;
        e.m_nDataSet = DS_JOBS;
        for (ULONG i = 0; i < ids.cElems; ++i) {
            e.m_guidChangedLine = ids.pElems[i];
            Process();
        }
        // The id array was allocated by GetSubLineIDs and is released here by the caller. Results
        // of the nested calls are not looked at, so one failing sub-line does not stop the rest.
        CoTaskMemFree(ids.pElems);
        e.m_guidChangedLine = savedLine;
        e.m_nDataSet = savedSet;
        e.m_nLineKind = LK_JOB;
        return 0;
    }
    // The base plan is filled in just when the form's SetBasePlanType property reports type 1.
    // Every resource line is then queued in all three sets, since new base values affect
    // quantities, costs and dates alike.
    if (e.m_nLineKind == LK_BASE_JOB && kind == EK_LINE_INSERTED) {
        kv::ComPtr<IProperty> prop;
        int ptype = 0;
        if (e.m_pForm && SUCCEEDED(e.m_pForm->GetPropertyByName(u"SetBasePlanType", prop.GetAddressOf())) && prop &&
            SUCCEEDED(prop->GetType(&ptype)) && ptype == 1)
            for (const auto& line : SubLinesOf(materials, type, true)) {
                AddToSets(line, {SET_QUANTITY, SET_COST, SET_DATES});
                m_pHelper->SetBaseQuantity(line);
                m_pHelper->SetBaseCost(line);
                m_pHelper->SetBaseDates(line);
            }
        return 0;
    }
    if (e.m_nLineKind == LK_BASE_JOB && kind == EK_LINE_REMOVED) {
        for (const auto& line : SubLinesOf(materials, type, true))
            m_pHelper->ClearBasePlan(line);
        return 0;
    }
    // A changed job passes its volume, dates and duration on to its material sub-lines. A line
    // that cannot be found or is not a job gives E_FAIL.
    if (e.m_nLineKind == LK_JOB) {
        const int* j = e.m_JobCells;
        const int cell = e.m_nChangedCell;
        auto jobIs = [&](int index) { return j[index] != -1 && cell == j[index]; };
        kv::ComPtr<ILine> jobLine = FindLine(jobs, e.m_guidChangedLine);
        kv::ComPtr<IPlanJobLine> job;
        if (!jobLine || jobLine->QueryInterface(IPlanJobLine::iid, job.PutVoid()) != S_OK || !job)
            return E_FAIL;
        const auto subs = SubLinesOf(jobLine, type, true);
        if (kind == EK_CELL_CHANGED) {
            // Completion, volume and cost affect both quantities and costs of the matching
            // resource lines, whereas a shifted job date queues their costs alone.
            if (jobIs(JC_CompletionPer) || jobIs(JC_Volume) || jobIs(JC_Cost))
                for (const auto& s : subs)
                    AddToSets(FindSameResourceLine(s, materials), {SET_QUANTITY, SET_COST});
            else if (jobIs(JC_StartDate) || jobIs(JC_FinishDate))
                for (const auto& s : subs)
                    AddToSets(FindSameResourceLine(s, materials), {SET_COST});
        }
        SYSTEMTIME js{}, jf{}, dt{};
        double volume = 0;
        job->GetStartDate(&js);
        job->GetFinishDate(&jf);
        job->GetVolume(&volume);
        job->GetDurationTime(&dt);
        volume = RoundTo(volume, e.m_nRoundOne);
        // The job's duration in days is carried in the wDay field.
        const int d = dt.wDay;
        for (const auto& s : subs) {
            SYSTEMTIME ss{}, sf{};
            GetCellDateByID(s, c[MC_StartDate], &ss);
            GetCellDateByID(s, c[MC_FinishDate], &sf);
            // If either date is missing, both are taken from the job, so a sub-line never mixes
            // its own start with the job's finish.
            if (!SystemTimeIsSet(&ss) || !SystemTimeIsSet(&sf)) {
                PutCellDateByID(s, c[MC_StartDate], &js);
                PutCellDateByID(s, c[MC_FinishDate], &jf);
            }
            double rate = 0;
            int n = 0;
            GetCellDoubleRoundedByID(s, c[MC_Rate], &rate, e.m_nRoundOne);
            GetCellIntByID(s, c[MC_Duration], &n);
            // A sub-line may not last longer than its job: with a job of 5 days, 8 becomes 5, or 0
            // if the rate is not positive.
            if (n > d) {
                n = rate > 0 ? d : 0;
                PutCellIntByID(s, c[MC_Duration], n);
            }
            // A zero duration is raised to the job's once there is volume to spend and a positive
            // rate; otherwise the daily amount would stay 0.
            if (n == 0 && volume > 0) {
                n = rate > 0 ? d : 0;
                PutCellIntByID(s, c[MC_Duration], n);
            }
            if (rate < 0)
                rate = 0;
            // Spreads the total evenly: rate 2, volume 10 and 5 days give 4 a day. The test on n
            // avoids dividing by zero.
            PutCellDoubleByID(s, c[MC_DaySpending], n > 0 ? rate * volume / n : 0.0);
            GUID id{};
            s->GetID(&id);
            m_Changed.Add(id);
        }
        return 0;
    }
    if (e.m_nDataSet == DS_JOBS && kind == EK_LINE_INSERTED)
        return ProcessInsertedSubLine();
    // The record is read from the detached line, and its former job is looked up through
    // m_guidRemovedFrom. Putting the record in m_Touched makes RecalcAll sum the matching resource
    // lines again without this sub-line.
    if (e.m_nDataSet == DS_JOBS && kind == EK_LINE_REMOVED && e.m_pRemovedLine) {
        ILine* removed = e.m_pRemovedLine.Get();
        GUID id{};
        removed->GetID(&id);
        if (e.m_pCalendar)
            e.m_pCalendar->RemoveJob(id);
        const SResourceRecord record = ReadResourceRecord(removed, idCells);
        if (kv::ComPtr<IPlanJobLine> hostJob = FormerHostJob(removed, jobs, e.m_guidRemovedFrom))
            UnlinkResourceFromJob(Side(), hostJob.Get(), removed);
        AddResourceRecord(m_Touched, record);
    }
    // Any nonzero result ends processing here, before the resource sets below are filled.
    if (e.m_nDataSet == DS_JOBS && kind == EK_CELL_CHANGED) {
        int r = ProcessSubLineCell();
        if (r != 0)
            return r;
    }
    if (e.m_nLineKind == LK_MATERIAL && kind == EK_CELL_CHANGED) {
        if (kv::ComPtr<ILine> line = FindLine(materials, e.m_guidChangedLine)) {
            const int cell = e.m_nChangedCell;
            auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
            if (is(MC_BaseQuantity) || is(MC_AvailableQuantity) || is(MC_ActualQuantity))
                AddToSets(line, {SET_QUANTITY});
            // Total quantity feeds both calculations, so it goes into two sets.
            if (is(MC_TotalQuantity))
                AddToSets(line, {SET_QUANTITY, SET_COST});
            if (is(MC_Price) || is(MC_ResourceBaseCost) || is(MC_TotalCost) || is(MC_ActualCost))
                AddToSets(line, {SET_COST});
            if (is(MC_StartDate) || is(MC_ResourceBaseStartDate) || is(MC_FinishDate) ||
                is(MC_ResourceBaseFinishDate))
                AddToSets(line, {SET_DATES});
        }
    }
    if (e.m_nDataSet == DS_MATERIALS && kind == EK_CELL_CHANGED) {
        kv::ComPtr<ILine> line = FindLine(materials, e.m_guidChangedLine);
        const int cell = e.m_nChangedCell;
        auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
        // With no price column, any edited cell of a resource line queues its quantities.
        if (c[MC_Price] == -1)
            AddToSets(line, {SET_QUANTITY});
        // Code, name, unit and price together identify a resource, so an edit to one of them has
        // to reach the sub-lines too. A price edit also changes the total price.
        if (is(MC_Name) || is(MC_Unit) || is(MC_Code))
            PropagateResourceText(Side(), line, cell);
        else if (is(MC_Price)) {
            PropagateResourceText(Side(), line, cell);
            UpdateResourceTotalPrice(Side(), line);
        }
    }
    if (e.m_nDataSet == DS_MATERIALS && kind == EK_LINE_REMOVED && e.m_pRemovedLine) {
        const SResourceRecord record = ReadResourceRecord(e.m_pRemovedLine.Get(), idCells);
        // While another resource line still matches the removed one, the sub-lines keep a
        // counterpart and nothing is deleted.
        for (const auto& line : SubLinesOf(materials, type, false))
            if (ResourceRecordMatches(ReadResourceRecord(line, idCells), record))
                return 0;
        // The last matching resource line is gone, so matching sub-lines are taken out of their
        // jobs. Those without a direct host job are left alone.
        for (const auto& sub : SubLinesOf(jobs, type, false)) {
            if (!ResourceRecordMatches(ReadResourceRecord(sub, idCells), record))
                continue;
            kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
            GUID id{};
            sub->GetID(&id);
            kv::ComPtr<ILine> gone;
            if (job)
                job->RemoveSubLine(id, gone.GetAddressOf());
        }
    }
    if (e.m_nDataSet == DS_MATERIALS && kind == EK_LINE_INSERTED) {
        if (kv::ComPtr<ILine> line = FindLine(materials, e.m_guidChangedLine)) {
            const SYSTEMTIME none{};
            PutCellDate(line, u"ResourceBaseStartDate", &none);
            PutCellDate(line, u"ResourceBaseFinishDate", &none);
            if (auto td = Spending(line, c[MC_Spending]))
                td->SetMode(ProjectStartIsSet(e.m_pForm.Get()));
        }
    }
    return 0;
}

// Completes a new material sub-line in a job: fills missing dates, finds or creates its resource
// line, derives the daily amount, links the two and queues both for RecalcAll.
int CMaterialLineProc::ProcessInsertedSubLine()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MaterialCells;
    const int idCells[4] = {c[MC_Code], c[MC_Name], c[MC_Unit], c[MC_Price]};
    kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
    kv::ComPtr<IPlanJobLine> job = GetDirectHostJob(sub);
    if (!sub || !job)
        return E_FAIL;
    const SYSTEMTIME none{};
    PutCellDate(sub, u"ResourceBaseStartDate", &none);
    PutCellDate(sub, u"ResourceBaseFinishDate", &none);
    const SResourceRecord record = ReadResourceRecord(sub, idCells);
    SYSTEMTIME s{}, f{};
    GetCellDateByID(sub, c[MC_StartDate], &s);
    GetCellDateByID(sub, c[MC_FinishDate], &f);
    // Must come before the resource is created, because the offsets written there are counted from
    // these dates.
    if (!SystemTimeIsSet(&s) || !SystemTimeIsSet(&f)) {
        job->GetStartDate(&s);
        job->GetFinishDate(&f);
        PutCellDateByID(sub, c[MC_StartDate], &s);
        PutCellDateByID(sub, c[MC_FinishDate], &f);
    }
    ILine* materials = e.m_pRoots[RT_MATERIALS].Get();
    kv::ComPtr<ILine> resource;
    // The first match is taken, so with duplicate resource lines the totals go to the earliest
    // one.
    for (const auto& line : SubLinesOf(materials, e.m_guidLineTypes[LT_MATERIAL], true))
        if (ResourceRecordMatches(ReadResourceRecord(line, idCells), record)) {
            resource = line;
            break;
        }
    if (!resource) {
        INSERT_SUBLINE_STRUCT ins{};
        ins.iFlags = 0x1B3;
        ins.clsid = CLSID_QMLine;
        ins.guidLineTypeID = e.m_guidLineTypes[LT_MATERIAL];
        ins.iPos = 1;
        // InsertSubLine hands the new line back directly into resource, which is why it is tested
        // for null along with the result code.
        ins.ppRetLine = resource.GetAddressOf();
        if (!materials || FAILED(materials->InsertSubLine(&ins)) || !resource)
            return E_FAIL;
        // These are the same four texts the record was read from, so the new line describes the
        // same resource as the sub-line.
        PutCellTextByID(resource, c[MC_Code], record.Code);
        PutCellTextByID(resource, c[MC_Name], record.Name);
        PutCellTextByID(resource, c[MC_Unit], record.Unit);
        PutCellTextByID(resource, c[MC_Price], record.Price);
        PutCellIntByID(resource, c[MC_Duration], 1);
        PutCellIntByID(resource, c[MC_StartOffset], CountWorkingDaysFromStart(job, s));
        PutCellIntByID(resource, c[MC_FinishOffset], CountWorkingDaysFromStart(job, f));
        if (e.m_pCalendar)
            e.m_pCalendar->AddJob(e.m_guidChangedLine);
    } else {
        // The resource already exists, so the sub-line's totals are added to its own: a quantity
        // of 10 and an inserted 4 make 14.
        double rq = 0, sq = 0, rc = 0, sc = 0;
        GetCellDoubleByID(resource, c[MC_TotalQuantity], &rq);
        GetCellDoubleByID(sub, c[MC_TotalQuantity], &sq);
        GetCellDoubleByID(resource, c[MC_TotalCost], &rc);
        GetCellDoubleByID(sub, c[MC_TotalCost], &sc);
        PutCellDoubleByID(resource, c[MC_TotalQuantity], RoundTo(rq + sq, 2));
        PutCellDoubleByID(resource, c[MC_TotalCost], RoundTo(rc + sc, 1));
    }
    if (auto td = Spending(sub, c[MC_Spending]))
        td->SetMode(ProjectStartIsSet(e.m_pForm.Get()));
    SJobContext context;
    LoadJobContext(context, job);
    // The job's days serve as the starting value in case the read leaves n alone. A stored -1 is
    // treated as one day.
    int n = context.days;
    GetCellIntByID(sub, c[MC_Duration], &n);
    if (n == -1)
        n = 1;
    double rate = 0;
    GetCellDoubleRoundedByID(sub, c[MC_Rate], &rate, e.m_nRoundOne);
    // Without a positive rate there is nothing to spend, and zeroing n as well makes the daily
    // amount below come out as 0.
    if (rate <= 0)
        rate = 0, n = 0;
    PutCellDoubleByID(sub, c[MC_DaySpending], n > 0 ? rate * context.volume / n : 0.0);
    m_Changed.Add(e.m_guidChangedLine);
    // RecalcAll sums spending just for resource lines that have at least one job link, so linking
    // has to happen before it runs.
    LinkResourceToJob(Side(), job.Get(), sub);
    job->ForceRecalcCell(e.m_JobCells[JC_StartDateEarly]);
    AddResourceRecord(m_Touched, record);
    return 0;
}

// Keeps rate, duration and daily amount consistent after one of them is edited, holding to rate ×
// volume = days × daily amount.
int CMaterialLineProc::ProcessSubLineCell()
{
    CPlanRecalcEngine& e = *m_pEngine;
    const int* c = e.m_MaterialCells;
    const int cell = e.m_nChangedCell;
    auto is = [&](int index) { return c[index] != -1 && cell == c[index]; };
    kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), e.m_guidChangedLine);
    if (!sub)
        return E_FAIL;
    // Stands before the filter below, because a start date or distribution edit affects quantities
    // but leaves the daily amount alone.
    if (is(MC_Rate) || is(MC_StartDate) || is(MC_QuantityDistribution))
        AddToSets(FindSameResourceLine(sub, e.m_pRoots[RT_MATERIALS].Get()), {SET_QUANTITY});
    if (!(is(MC_Rate) || is(MC_Duration) || is(MC_DaySpending) || is(MC_Main)))
        return 0;
    kv::ComPtr<IPlanJobLine> job = FindOwnerJob(sub);
    SJobContext context;
    LoadJobContext(context, job);
    double rate = 0, q = 0;
    int n = 0;
    GetCellDoubleRoundedByID(sub, c[MC_Rate], &rate, e.m_nRoundOne);
    if (rate < 0)
        rate = 0;
    GetCellIntByID(sub, c[MC_Duration], &n);
    GetCellDoubleByID(sub, c[MC_DaySpending], &q);
    if (q < 0)
        q = 0;
    // The total to spend. With rate 2 and volume 30 it is 60, which over 5 days gives 12 a day.
    const double work = rate * context.volume;
    if (is(MC_Rate)) {
        PutCellDoubleByID(sub, c[MC_DaySpending], n > 0 ? work / n : 0.0);
    } else if (is(MC_Duration)) {
        if (n < 0) {
            n = 0;
            PutCellIntByID(sub, c[MC_Duration], n);
        }
        // The job's length caps the duration, 15 days becoming 10 in a job of 10, except for
        // calculation type 2, where the longer value stands.
        if (n > context.days && context.calcType != 2) {
            n = context.days;
            PutCellIntByID(sub, c[MC_Duration], n);
        }
        PutCellDoubleByID(sub, c[MC_DaySpending], n > 0 ? work / n : 0.0);
    } else if (is(MC_DaySpending)) {
        // Whole days are obtained by cutting off the fraction: 60 at 25 a day is 2.4, so 2 days.
        // If that gives 0, as with 100 a day, the current duration is used, and failing that the
        // job's days.
        int m = q > 0 ? static_cast<int>(work / q) : 0;
        if (m == 0)
            m = n;
        if (m == 0)
            m = context.days;
        int main = 0;
        GetCellIntByID(sub, c[MC_Main], &main);
        // For calculation type 2 the main resource drives the job, so the new duration is passed
        // up to it. The job may be null here and is tested first.
        if (context.calcType == 2 && main != 0 && job) {
            SYSTEMTIME d{};
            d.wDay = static_cast<WORD>(m);
            job->SetDurationTime(d);
        }
        PutCellIntByID(sub, c[MC_Duration], m);
        // The typed amount is replaced by one that fits whole days: 25 a day for a total of 60
        // becomes 30 over 2 days.
        PutCellDoubleByID(sub, c[MC_DaySpending], m > 0 ? work / m : 0.0);
    }
    if (!is(MC_Main))
        m_Changed.Add(e.m_guidChangedLine);
    return 0;
}

// Works in two passes: changed sub-lines first get their own spending rebuilt and report their
// resource in m_Touched, then each touched resource line is summed from its sub-lines. The second
// pass reads what the first wrote, so they cannot be swapped.
int CMaterialLineProc::RecalcAll()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    if (e.m_nRoundOne == -1 || e.m_nRoundRecalc == -1)
        e.ReadRoundSettings();
    const int* c = e.m_MaterialCells;
    const int idCells[4] = {c[MC_Code], c[MC_Name], c[MC_Unit], c[MC_Price]};
    const GUID type = e.m_guidLineTypes[LT_MATERIAL];
    for (const GUID& id : m_Changed) {
        kv::ComPtr<ILine> sub = FindLine(e.m_pRoots[RT_JOBS].Get(), id);
        if (!sub)
            continue;
        // A sub-line without a job is dropped from the set: stopping at it
        // would stall every later cycle for as long as the line exists.
        kv::ComPtr<IPlanJobLine> job = FindOwnerJob(sub);
        if (!job)
            continue;
        kv::ComPtr<ITimeDivisionData> td = Spending(sub, c[MC_Spending]);
        // Leaving here keeps m_Changed and m_Touched filled, so the next call goes through them
        // again.
        if (!td)
            return E_INVALIDARG;
        td->Clear();
        double volume = 0, rate = 0;
        job->GetVolume(&volume);
        // Spending uses the rounded volume and rate, while the total price below is worked out
        // from the unrounded ones.
        const double rawVolume = volume;
        volume = RoundTo(volume, e.m_nRoundOne);
        GetCellDoubleRoundedByID(sub, c[MC_Rate], &rate, e.m_nRoundOne);
        if (rate < 0)
            rate = 0;
        // One segment covers the whole span from start to finish and carries the full amount, not
        // a daily share.
        STimeDivision seg{};
        GetCellDateByID(sub, c[MC_StartDate], &seg.stBegin);
        GetCellDateByID(sub, c[MC_FinishDate], &seg.stEnd);
        seg.dblValue = rate * volume;
        td->Set(&seg);
        AddResourceRecord(m_Touched, ReadResourceRecord(sub, idCells));
        double r = 0, price = 0;
        GetCellDoubleByID(sub, c[MC_Rate], &r);
        GetCellDoubleByID(sub, c[MC_Price], &price);
        PutCellDoubleByID(sub, c[MC_TotalPrice], r * price * rawVolume);
    }
    m_Changed.Clear();
    if (m_Touched.empty())
        return 0;
    // Grouping the sub-lines by key in a single walk avoids searching the whole job tree again for
    // every resource line.
    std::multimap<std::u16string, std::pair<SResourceRecord, kv::ComPtr<ILine>>> gathered;
    for (const auto& sub : SubLinesOf(e.m_pRoots[RT_JOBS].Get(), type, false)) {
        const SResourceRecord rec = ReadResourceRecord(sub, idCells);
        for (const SResourceRecord& wanted : m_Touched)
            if (ResourceRecordMatches(rec, wanted)) {
                gathered.emplace(rec.Key, std::make_pair(rec, sub));
                // Several touched records may match the same sub-line. Stopping at the first keeps
                // it from being gathered, and then summed, twice.
                break;
            }
    }
    for (const auto& r : SubLinesOf(e.m_pRoots[RT_MATERIALS].Get(), type, false)) {
        const SResourceRecord rec = ReadResourceRecord(r, idCells);
        bool touched = false;
        for (const SResourceRecord& wanted : m_Touched)
            touched |= ResourceRecordMatches(rec, wanted);
        if (!touched)
            continue;
        kv::ComPtr<ITimeDivisionData> td = Spending(r, c[MC_Spending]);
        if (!td)
            continue;
        // Cleared before the links are counted, so a resource whose last job link is gone ends up
        // with empty spending.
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
            // Sharing a key is not enough; the full record comparison decides. With no job links,
            // pairs stays 0 and nothing is added.
            if (pairs < 1 || !ResourceRecordMatches(it->second.first, rec))
                continue;
            if (auto from = Spending(it->second.second, c[MC_Spending])) {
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
    m_Touched.clear();
    return 0;
}

// Ids whose resource line no longer exists are skipped, as lines may have been removed since they
// were collected. A line present in several sets goes through each group of calculations in turn.
int CMaterialLineProc::Finish()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    SyncHelper();
    ILine* materials = e.m_pRoots[RT_MATERIALS].Get();
    for (const GUID& id : m_Sets[SET_QUANTITY])
        if (auto line = FindLine(materials, id)) {
            m_pHelper->CalcQuantities(line);
            m_pHelper->CalcRemainedQuantity(line);
            m_pHelper->CalcQuantityDeviation(line);
            m_pHelper->CalcIncreaseQuantityAvailability(line);
        }
    for (const GUID& id : m_Sets[SET_COST])
        if (auto line = FindLine(materials, id)) {
            m_pHelper->CalcCosts(line);
            m_pHelper->CalcCostDeviation(line);
            m_pHelper->CalcRemainedCost(line);
        }
    for (const GUID& id : m_Sets[SET_DATES])
        if (auto line = FindLine(materials, id)) {
            m_pHelper->CalcStartDate(line);
            m_pHelper->CalcFinishDate(line);
            m_pHelper->CalcStartDateDeviation(line);
            m_pHelper->CalcFinishDateDeviation(line);
        }
    return 0;
}

}  // namespace osgard::resproc
