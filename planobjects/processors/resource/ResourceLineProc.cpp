// The steps the machine and the material processors share.
#include "processors/resource/ResourceProcessors.h"

#include "workingdays/CalendarDayScope.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"  // Attach takes the engine's faces
#include "recalc/ResourceJobs.h"
#include "recalc/TimeDivisionData.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/serial.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace osgard::resproc {

HRESULT CEngineProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_Faces = engine->Faces();
    return S_OK;
}

void CEngineProc::ReadRoundSettingsOnce() const
{
    if (m_Faces.plan->RoundOne() == -1 || m_Faces.plan->RoundRecalc() == -1)
        m_Faces.plan->ReadRoundSettings();
}

HRESULT CResourceLineProc::Attach(CPlanRecalcEngine* engine)
{
    m_SpreadJob = {};
    m_nHelperSerial = 0;
    m_nCellsSerial = 0;
    const HRESULT hr = CEngineProc::Attach(engine);
    if (SUCCEEDED(hr))
        Start();
    m_Recount.Drop();
    m_Helper.DropPairs();
    m_SumStarts.clear();
    m_JobsWalk.Drop();
    m_FoundKept.Clear();
    m_Helper.ForgetKeptPairs();
    return hr;
}

bool CResourceLineProc::Start()
{
    if (!m_Faces.plan)
        return false;
    // Every step of every item starts here: what the helper reads of the
    // engine stays while its setup serial does.
    const uint64_t serial = m_Faces.plan->SetupSerial();
    if (serial == m_nHelperSerial)
        return true;
    m_Helper.jobsRoot = Jobs();
    m_Helper.form = m_Faces.plan->Form();
    m_Helper.calendar = m_Faces.calendar->Calendar();
    const SResourceCells c = Cells();
    CResourceHelper::SPairCells& cells = m_Helper.cells;
    cells.jobType = m_Faces.plan->LineType(LT_JOB);
    cells.subType = LineType();
    cells.completion = m_Faces.plan->JobCells()[JC_CompletionPer];
    cells.performedFinish = m_Faces.plan->JobCells()[JC_PerformedFinishDate];
    cells.start = c.StartDate;
    cells.finish = c.FinishDate;
    cells.price = c.Price;
    cells.distribution = c.QuantityDistribution;
    cells.code = c.Code;
    cells.name = c.Name;
    cells.unit = c.Unit;
    m_Helper.sameResource = &m_SameResource;
    m_Helper.resourceRoot = Resources();
    m_nHelperSerial = serial;
    return true;
}

SResourceCells CResourceLineProc::Cells() const
{
    // Read again only where the engine's setup may answer other cell IDs.
    const uint64_t serial = m_Faces.plan->SetupSerial();
    if (serial != m_nCellsSerial) {
        m_KeptCells = m_Family.cells(*m_Faces.plan);
        m_nCellsSerial = serial;
    }
    return m_KeptCells;
}

ILine* CResourceLineProc::Jobs() const
{
    return m_Faces.plan->Root(RT_JOBS).Get();
}

ILine* CResourceLineProc::Resources() const
{
    return m_Faces.plan->Root(static_cast<RootIndex>(m_Family.root)).Get();
}

GUID CResourceLineProc::LineType() const
{
    return m_Faces.plan->LineType(static_cast<LineTypeIndex>(m_Family.lineType));
}

SResourceSide CResourceLineProc::Side() const
{
    SResourceSide s;
    s.jobsRoot = Jobs();
    s.resourceRoot = Resources();
    s.form = m_Faces.plan->Form();
    const SResourceCells c = Cells();
    s.totalPriceCell = c.TotalPrice;
    const int valueCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    std::copy(valueCells, valueCells + 4, s.valueCells);
    s.distributionCell = c.QuantityDistribution;
    return s;
}

void CResourceLineProc::AddToSets(ILine* line, std::initializer_list<int> sets)
{
    if (!line)
        return;
    GUID id{};
    line->GetID(&id);
    for (int s : sets)
        m_Sets[s].Add(id);
}

kv::ComPtr<ILine> CResourceLineProc::SameResourceLine(ILine* sub)
{
    // A sub-line of the family reads its texts and price by the family's cell
    // IDs; any other line by the cells' names.
    GUID type{};
    const SResourceCells c = Cells();
    const int valueCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    const bool ownType = sub && SUCCEEDED(sub->GetType(&type)) && type == LineType();
    return m_SameResource.Find(sub, Resources(), workingdays::CCalendarDayScope::StepSerial(),
                               ownType ? valueCells : nullptr);
}

void CResourceLineProc::DropIndexOnOwnChange()
{
    // Every change item passes here first. The pairs held from the last full
    // pass to its finish step stand only while no change comes between.
    KeepOrDropRecount();
    m_Helper.DropPairs();
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const bool ownLine = change.dataSet == m_Family.dataSet,
               ownSub = change.lineKind == m_Family.lineKind;
    if (!ownLine && !ownSub && !e.change->Regrouping())
        return;
    const SResourceCells c = Cells();
    const int cell = change.kind == EK_CELL_CHANGED ? change.cell : -2;
    // Only the texts and the price tell a resource: the totals and job lists
    // that the steps write into the lines change no answer. Where one of
    // those cells has no known ID, any cell may be one of them.
    const bool known = c.Code != -1 && c.Name != -1 && c.Unit != -1 && c.Price != -1;
    const bool identity = change.kind != EK_CELL_CHANGED || !known || cell == c.Code || cell == c.Name ||
                          cell == c.Unit || cell == c.Price;
    if (e.change->Regrouping() || (ownLine && identity))
        m_SameResource.Drop();
    else if (ownSub && identity)
        m_SameResource.Forget(change.line);
}

void CResourceLineProc::KeepOrDropRecount()
{
    if (!m_Recount.valid)
        return;
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    // A regrouping or a new time basis gives every spending a mode; lines
    // inserted, removed or moved change which sub-lines a kind sums, and in
    // what order. A command changes nothing itself: what it makes the engine
    // write comes as items of its own.
    if (e.change->Regrouping() || e.change->StartDateRead() ||
        (change.kind != EK_CELL_CHANGED && change.kind != EK_COMMAND)) {
        m_Recount.Drop();
        return;
    }
    if (change.kind == EK_COMMAND)
        return;
    const bool ownLine = change.dataSet == m_Family.dataSet;
    const bool ownSub = !ownLine && change.lineKind == m_Family.lineKind;
    // A job's cells, and cells of other lines, are read by the pass only
    // through the changed sub-lines, which the recount reads again.
    if (!ownLine && !ownSub)
        return;
    const SResourceCells c = Cells();
    const int cell = change.cell;
    const bool known = c.Code != -1 && c.Name != -1 && c.Unit != -1 && c.Price != -1 && c.Spending != -1;
    // A resource line's or a sub-line's texts and price tell the kinds apart.
    if (!known || cell == c.Code || cell == c.Name || cell == c.Unit || cell == c.Price) {
        m_Recount.Drop();
        return;
    }
    // A resource line's pairs and spending are read again by the recount, and
    // so are a sub-line's other inputs where it is changed again. The
    // spending of a sub-line summed as it stood is checked only where the
    // pass left it.
    if (ownSub && cell == c.Spending) {
        if (m_Recount.subs.Find(change.line))
            m_Recount.respent.push_back(change.line);
        else
            m_Recount.Drop();
    }
}

// ---------------------------------------------------------------------------
// Steps of the change

bool CResourceLineProc::PassesBy(std::initializer_list<int> jobCellsRead)
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    if (change.kind != EK_CELL_CHANGED || change.dataSet == m_Family.dataSet ||
        change.lineKind == m_Family.lineKind || change.lineKind == LineKind::BaseJob)
        return false;
    if (change.lineKind == LineKind::Job) {
        const int* j = e.plan->JobCells();
        for (int index : jobCellsRead)
            if (j[index] != -1 && change.cell == j[index])
                return false;
    }
    if (e.change->Regrouping() || e.change->StartDateRead())
        return false;
    // Neither the recount nor the index of same resources hears of it.
    m_Helper.DropPairs();
    m_nRegroupStep = 0;
    return true;
}

bool CResourceLineProc::PrepareAfterRegroup()
{
    const SRecalcFaces& e = m_Faces;
    if (!e.change->Regrouping() && !e.change->StartDateRead()) {
        m_nRegroupStep = 0;
        return false;
    }
    const int spending = Cells().Spending;
    const int mode = ProjectStartIsSet(e.plan->Form());
    // The flags stand for every later change of the step: the sub-lines of
    // the jobs are listed once per step (and again when the mode turns),
    // then only the ones a change inserts are added.
    const unsigned long long step = workingdays::CCalendarDayScope::StepSerial();
    const bool all = step == 0 || step != m_nRegroupStep || mode != m_nRegroupMode;
    MarkSubLinesForRegroup(all, mode);
    m_nRegroupStep = step;
    m_nRegroupMode = mode;
    for (const auto& line : SubLinesOf(Resources(), LineType(), false))
        if (auto td = SpendingOf(line, spending))
            td->SetMode(mode);
    return true;
}

void CResourceLineProc::MarkSubLinesForRegroup(bool all, int mode)
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int spending = Cells().Spending;
    auto mark = [&](ILine* line) {
        if (auto td = SpendingOf(line, spending)) {
            td->SetMode(mode);
            GUID id{};
            line->GetID(&id);
            m_Changed.Add(id);
        }
    };
    if (all) {
        for (const auto& line : SubLinesOf(Jobs(), LineType(), false))
            mark(line);
        return;
    }
    if (change.kind != EK_LINE_INSERTED || change.dataSet != DataSet::Jobs)
        return;
    kv::ComPtr<ILine> inserted = FindLine(Jobs(), change.line);
    if (!inserted)
        return;
    GUID type{};
    if (SUCCEEDED(inserted->GetType(&type)) && type == LineType())
        mark(inserted.Get());
    for (const auto& line : SubLinesOf(inserted.Get(), LineType(), false))
        mark(line);
}

int CResourceLineProc::PrepareOwnLine()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    const int kind = change.kind;
    const int jobsList = Cells().JobsGUID;
    if (kind == EK_CELL_CHANGED && jobsList != -1 && change.cell == jobsList)
        if (auto line = FindLine(Resources(), change.line))
            ZeroOrphanTotalPrice(Side(), line);
    const bool ownSet = change.dataSet == DataSet::Jobs || change.dataSet == m_Family.dataSet;
    return ownSet && (kind == EK_CELL_CHANGED || kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED) ? 0 : 1;
}

int CResourceLineProc::PrepareAnswer(int result) const
{
    const SChange& change = m_Faces.change->Change();
    const int kind = change.kind;
    if (change.lineKind == LineKind::BaseJob && (kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED))
        result = 0;
    return kind == EK_FORM_PROPERTY ? 0 : result;
}

bool CResourceLineProc::ProcessSubLinesOfInsertedJob()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    kv::ComPtr<ILine> jobLine = FindLine(Jobs(), change.line);
    if (!jobLine)
        return false;
    tagCAUUID ids{};
    if (FAILED(jobLine->GetSubLineIDs(LineType(), &ids, 0)))
        return true;
    const SChange inserted = change;
    SChange sub = inserted;
    sub.lineKind = m_Family.lineKind;
    sub.dataSet = DataSet::Jobs;
    e.change->SetChange(sub);
    for (ULONG i = 0; i < ids.cElems; ++i) {
        sub = change;
        sub.line = ids.pElems[i];
        e.change->SetChange(sub);
        Process();
    }
    CoTaskMemFree(ids.pElems);
    SChange restored = change;
    restored.line = inserted.line;
    restored.dataSet = inserted.dataSet;
    restored.lineKind = LineKind::Job;
    e.change->SetChange(restored);
    return true;
}

kv::ComPtr<IPlanJobLine> CResourceLineProc::ChangedJob() const
{
    return m_Faces.change->FindChangedJob();
}

int PendingEventCount(kv::ComPtr<IEventService>& events)
{
    if (!events && (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid,
                                            events.PutVoid())) ||
                    !events))
        return -1;
    int count = -1;
    if (FAILED(events->GetPendingCount(&count)) || count < 0)
        return -1;
    return count;
}

bool CResourceLineProc::SpreadDoneBefore(int what)
{
    const unsigned long long step = workingdays::CCalendarDayScope::StepSerial();
    const SSpreadJob& last = m_SpreadJob;
    return step != 0 && last.step == step && last.what == what && last.pending >= 0 &&
           last.job == m_Faces.change->Change().line && PendingEvents() == last.pending;
}

void CResourceLineProc::SpreadDone(int what)
{
    const unsigned long long step = workingdays::CCalendarDayScope::StepSerial();
    const int pending = step != 0 ? PendingEvents() : -1;
    m_SpreadJob = pending >= 0 ? SSpreadJob{step, m_Faces.change->Change().line, what, pending} : SSpreadJob{};
}

void CResourceLineProc::ReadPeriodOrJobs(ILine* sub, IPlanJobLine* job, SYSTEMTIME& start, SYSTEMTIME& finish) const
{
    const SResourceCells c = Cells();
    const CLineCells cells(sub);
    cells.GetDate(c.StartDate, &start);
    cells.GetDate(c.FinishDate, &finish);
    if (SystemTimeIsSet(&start) && SystemTimeIsSet(&finish))
        return;
    start = finish = SYSTEMTIME{};
    if (job) {
        job->GetStartDate(&start);
        job->GetFinishDate(&finish);
    }
    PutCellDateByID(sub, c.StartDate, &start);
    PutCellDateByID(sub, c.FinishDate, &finish);
}

CResourceLineProc::SJobSpread CResourceLineProc::ReadJobSpread(IPlanJobLine* job) const
{
    SJobSpread spread;
    job->GetVolume(&spread.volume);
    spread.volume = RoundTo(spread.volume, m_Faces.plan->RoundOne());
    SYSTEMTIME duration{};
    job->GetDurationTime(&duration);
    spread.days = duration.wDay;
    return spread;
}

void CResourceLineProc::SpreadJobOverSubLine(IPlanJobLine* job, const SJobSpread& spread, ILine* sub,
                                             bool fillUnsetPeriods)
{
    const SRecalcFaces& e = m_Faces;
    const SResourceCells c = Cells();
    const double volume = spread.volume;
    const int days = spread.days;
    if (fillUnsetPeriods) {
        SYSTEMTIME s{}, f{};
        ReadPeriodOrJobs(sub, job, s, f);
    }
    double rate = 0;
    int n = 0;
    const CLineCells cells(sub);
    if (SUCCEEDED(cells.GetDouble(c.Rate, &rate)))
        rate = RoundTo(rate, e.plan->RoundOne());
    cells.GetInt(c.Duration, &n);
    // More days than the job has, or none for a job with work to do:
    // the job's days while the sub-line has a rate.
    if (n > days) {
        n = rate > 0 ? days : 0;
        cells.PutInt(c.Duration, n);
    }
    if (n == 0 && volume > 0) {
        n = rate > 0 ? days : 0;
        cells.PutInt(c.Duration, n);
    }
    if (rate < 0)
        rate = 0;
    cells.PutDouble(c.DaySpending, n > 0 ? rate * volume / n : 0.0);
    GUID id{};
    sub->GetID(&id);
    m_Changed.Add(id);
}

void CResourceLineProc::TakeBasePlan()
{
    for (const auto& line : SubLinesOf(Resources(), LineType(), true)) {
        AddToSets(line, {SET_QUANTITY, SET_COST, SET_DATES});
        m_Helper.SetBaseQuantity(line);
        m_Helper.SetBaseCost(line);
        m_Helper.SetBaseDates(line);
    }
}

void CResourceLineProc::ClearBasePlan()
{
    for (const auto& line : SubLinesOf(Resources(), LineType(), true))
        m_Helper.ClearBasePlan(line);
}

kv::ComPtr<ILine> CResourceLineProc::FindResourceLine(const SResourceRecord& record, bool firstLevelOnly) const
{
    const SResourceCells c = Cells();
    const int idCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    for (const auto& line : SubLinesOf(Resources(), LineType(), firstLevelOnly))
        if (ResourceRecordMatches(ReadResourceRecord(line, idCells), record))
            return line;
    return nullptr;
}

kv::ComPtr<ILine> CResourceLineProc::InsertResourceLine(const SResourceRecord& record) const
{
    ILine* root = Resources();
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT ins{};
    ins.iFlags = 0x1B3;
    ins.clsid = CLSID_QMLine;
    ins.guidLineTypeID = LineType();
    ins.iPos = 1;
    ins.ppRetLine = line.GetAddressOf();
    if (!root || FAILED(root->InsertSubLine(&ins)) || !line)
        return nullptr;
    m_SameResource.Drop();
    const SResourceCells c = Cells();
    PutCellTextByID(line, c.Code, record.Code);
    PutCellTextByID(line, c.Name, record.Name);
    PutCellTextByID(line, c.Unit, record.Unit);
    PutCellTextByID(line, c.Price, record.Price);
    return line;
}

void CResourceLineProc::StartSubLineSpending(ILine* sub, const SJobContext& job, int days)
{
    const SRecalcFaces& e = m_Faces;
    const SResourceCells c = Cells();
    if (auto td = SpendingOf(sub, c.Spending))
        td->SetMode(ProjectStartIsSet(e.plan->Form()));
    GetCellIntByID(sub, c.Duration, &days);
    if (days == -1)
        days = 1;
    double rate = 0;
    GetCellDoubleRoundedByID(sub, c.Rate, &rate, e.plan->RoundOne());
    if (rate <= 0)
        rate = 0, days = 0;
    PutCellDoubleByID(sub, c.DaySpending, days > 0 ? rate * job.volume / days : 0.0);
    m_Changed.Add(e.change->Change().line);
}

void CResourceLineProc::SubLineRemoved()
{
    const SRecalcFaces& e = m_Faces;
    const SChange& change = e.change->Change();
    ILine* removed = change.removedLine.Get();
    GUID id{};
    removed->GetID(&id);
    if (e.calendar->Calendar())
        e.calendar->Calendar()->RemoveJob(id);
    workingdays::CCalendarDayScope::Forget();
    const SResourceCells c = Cells();
    const int idCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    const SResourceRecord record = ReadResourceRecord(removed, idCells);
    if (kv::ComPtr<IPlanJobLine> hostJob = FormerHostJob(removed, Jobs(), change.removedFrom))
        UnlinkResourceFromJob(Side(), hostJob.Get(), removed);
    AddResourceRecord(m_Touched, record);
}

void CResourceLineProc::ResourceLineCellChanged()
{
    kv::ComPtr<ILine> line = FindLine(Resources(), m_Faces.change->Change().line);
    if (!line)
        return;
    const SResourceCells c = Cells();
    const int cell = m_Faces.change->Change().cell;
    auto is = [&](int id) { return id != -1 && cell == id; };
    if (is(c.TotalQuantity))
        AddToSets(line, {SET_QUANTITY, SET_COST});
    if (is(c.ActualQuantity) || is(c.AvailableQuantity) || (m_Family.baseQuantityRecounts && is(c.BaseQuantity)))
        AddToSets(line, {SET_QUANTITY});
    if (is(c.Price) || is(c.TotalCost) || is(c.ResourceBaseCost) || is(c.ActualCost))
        AddToSets(line, {SET_COST});
    if (is(c.StartDate) || is(c.FinishDate) || is(c.ResourceBaseStartDate) || is(c.ResourceBaseFinishDate))
        AddToSets(line, {SET_DATES});
}

// The last resource line of a kind is gone: the kind's sub-lines leave their jobs.
void CResourceLineProc::ResourceLineRemoved()
{
    m_SumStarts.erase(m_Faces.change->Change().line);
    const SResourceCells c = Cells();
    const int idCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    const SResourceRecord record = ReadResourceRecord(m_Faces.change->Change().removedLine.Get(), idCells);
    if (FindResourceLine(record, false))
        return;
    for (const auto& sub : SubLinesOf(Jobs(), LineType(), false)) {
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

void CResourceLineProc::ResourceLineInserted()
{
    kv::ComPtr<ILine> line = FindLine(Resources(), m_Faces.change->Change().line);
    if (!line)
        return;
    const SYSTEMTIME none{};
    PutCellDate(line, u"ResourceBaseStartDate", &none);
    PutCellDate(line, u"ResourceBaseFinishDate", &none);
    if (auto td = SpendingOf(line, Cells().Spending))
        td->SetMode(ProjectStartIsSet(m_Faces.plan->Form()));
}

CResourceLineProc::SSubLineWork CResourceLineProc::ReadSubLineWork(ILine* sub, IPlanJobLine* job) const
{
    const SResourceCells c = Cells();
    SSubLineWork w;
    LoadJobContext(w.job, job);
    GetCellDoubleRoundedByID(sub, c.Rate, &w.rate, m_Faces.plan->RoundOne());
    if (w.rate < 0)
        w.rate = 0;
    GetCellIntByID(sub, c.Duration, &w.days);
    GetCellDoubleByID(sub, c.DaySpending, &w.daySpending);
    if (w.daySpending < 0)
        w.daySpending = 0;
    w.work = w.rate * w.job.volume;
    return w;
}

int CResourceLineProc::SSubLineWork::DaysOfDaySpending() const
{
    int n = daySpending > 0 ? static_cast<int>(work / daySpending) : 0;
    if (n == 0)
        n = days;
    if (n == 0)
        n = job.days;
    return n;
}

// ---------------------------------------------------------------------------
// The full pass and the finish step

namespace {

bool SameBits(double a, double b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) noexcept
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The mode and the periods of a spending, its periods appended to `periods`
// and their place there kept in `run` (first, count).
template <class Run>
void ReadSpending(ITimeDivisionData* td, int& mode, std::vector<STimeDivision>& periods, Run& run)
{
    std::span<const STimeDivision> own;
    if (ViewTimeDivision(td, mode, own)) {
        run.first = periods.size();
        periods.insert(periods.end(), own.begin(), own.end());
        run.count = own.size();
        return;
    }
    mode = 0;
    td->GetMode(&mode);
    int size = 0;
    td->GetSize(&size);
    run.first = periods.size();
    for (int i = 0; i < size; ++i) {
        STimeDivision d{};
        if (SUCCEEDED(td->Get(i, &d)))
            periods.push_back(d);
    }
    run.count = periods.size() - run.first;
}

template <class Run>
bool SameSpending(ITimeDivisionData* td, int mode, const std::vector<STimeDivision>& periods, const Run& run)
{
    std::span<const STimeDivision> own;
    int ownMode = -1;
    if (ViewTimeDivision(td, ownMode, own))
        return ownMode == mode && own.size() == run.count &&
               (own.empty() ||
                std::memcmp(own.data(), &periods[run.first], own.size() * sizeof(STimeDivision)) == 0);
    int m = -1, size = -1;
    if (FAILED(td->GetMode(&m)) || m != mode || FAILED(td->GetSize(&size)) || size_t(size) != run.count)
        return false;
    for (int i = 0; i < size; ++i) {
        STimeDivision d{};
        if (FAILED(td->Get(i, &d)) || std::memcmp(&d, &periods[run.first + size_t(i)], sizeof d) != 0)
            return false;
    }
    return true;
}

// Whether a text counted up to its first null character is `kind`, a text
// without one (every record of a kind is read so).
bool IsKindText(std::u16string_view text, const std::u16string& kind) noexcept
{
    const size_t n = kind.size();
    if (text.size() < n || (text.size() > n && text[n] != u'\0'))
        return false;
    return n == 0 || std::memcmp(text.data(), kind.data(), n * sizeof(char16_t)) == 0;
}

// The texts of a line KindOfLine reads, whole, in `seen`: where the line
// holds them, seen in place (valid until the line is written), else read into
// `texts`. The price, a number the line cannot show in place, is read as text
// at once: a price held as text reads the same either way.
// Where `known` is given, a cell marked in `standing` gives its text there
// instead of being read. True where a text was read (GetText), false where
// every one was seen in place or known.
bool ReadKindTexts(const CLineCells& values, const int cells[4], std::u16string (&texts)[4],
                   std::u16string_view (&seen)[4], const std::array<std::u16string, 4>* known = nullptr,
                   const bool* standing = nullptr)
{
    bool read = false;
    for (int i = 0; i < 4; ++i) {
        if (known && standing[i]) {
            seen[i] = (*known)[i];
        } else if (i == 3 || !values.ViewText(cells[i], seen[i])) {
            texts[i].clear();
            values.GetText(cells[i], texts[i]);
            seen[i] = texts[i];
            read = true;
        }
    }
    return read;
}

// Each text cut at its first null character, as a kind's record is read.
void CutAtFirstNull(std::u16string_view (&seen)[4]) noexcept
{
    for (std::u16string_view& text : seen)
        text = text.substr(0, text.find(u'\0'));
}

// KindOfLine of the texts ReadKindTexts read.
size_t KindOfTexts(const std::vector<SResourceRecord>& kinds, std::u16string_view (&seen)[4])
{
    for (size_t k = 0; k < kinds.size(); ++k) {
        const SResourceRecord& r = kinds[k];
        if (IsKindText(seen[0], r.Code) && IsKindText(seen[1], r.Name) && IsKindText(seen[2], r.Unit) &&
            IsKindText(seen[3], r.Price))
            return k;
    }
    CutAtFirstNull(seen);
    return kinds.size();
}

// The kind (index in `kinds`) that the texts of a line match, as
// ReadResourceRecord reads them: each counted up to its first null
// character; kinds.size() when none matches. The texts land in `seen`
// (ReadKindTexts), each cut at its first null character when none matches.
size_t KindOfLine(const CLineCells& values, const int cells[4], const std::vector<SResourceRecord>& kinds,
                  std::u16string (&texts)[4], std::u16string_view (&seen)[4])
{
    ReadKindTexts(values, cells, texts, seen);
    return KindOfTexts(kinds, seen);
}

size_t KindOfLine(ILine* line, const int cells[4], const std::vector<SResourceRecord>& kinds,
                  std::u16string (&texts)[4], std::u16string_view (&seen)[4])
{
    return KindOfLine(CLineCells(line), cells, kinds, texts, seen);
}

int PairCountOf(ILine* resourceLine)
{
    int pairs = 0;
    kv::ComPtr<IResourceJobLinks> links;
    if (GetResourceJobsGuid(resourceLine, links.GetAddressOf()) && links)
        links->GetCount(&pairs);
    return pairs;
}

}  // namespace

void CResourceLineProc::SKeptKinds::Drop() noexcept
{
    lines.Clear();
    texts.clear();
    known.clear();
}

size_t CResourceLineProc::KindOf(ILine* line, const CLineCells& values, const int idCells[4],
                                 const std::vector<SResourceRecord>& kinds, std::u16string (&texts)[4],
                                 std::u16string_view (&seen)[4])
{
    SKeptKinds& kept = m_KeptKinds;
    if (!std::equal(idCells, idCells + 4, kept.idCells)) {
        kept.Drop();
        m_KindOfTexts.clear();
        std::copy(idCells, idCells + 4, kept.idCells);
    }
    const SKeptKinds::SLine* was = kept.lines.Find(line);
    uint64_t stamp = 0;
    auto countsStand = [](const SKeptKinds::SLine& k) {
        for (int i = 0; i < 4; ++i)
            if (k.counters[i] && k.counters[i]->ChangeCount() != k.counts[i])
                return false;
        return true;
    };
    if (was && was->separator == m_cSeparator && values.ReadStamp(stamp) && stamp == was->stamp) {
        if (countsStand(*was)) {
            const std::array<std::u16string, 4>& known = kept.texts[was->texts];
            for (int i = 0; i < 4; ++i)
                seen[i] = known[i];
            if (m_pKindsAsked != &kinds || m_nKindsAsked != kinds.size()) {
                m_KindOfTexts.clear();
                m_pKindsAsked = &kinds;
                m_nKindsAsked = kinds.size();
            }
            if (was->texts < m_KindOfTexts.size() && m_KindOfTexts[was->texts]) {
                const size_t kind = m_KindOfTexts[was->texts] - 1;
                if (kind == kinds.size())
                    CutAtFirstNull(seen);
                return kind;
            }
            const size_t kind = KindOfTexts(kinds, seen);
            try {
                if (was->texts >= m_KindOfTexts.size())
                    m_KindOfTexts.resize(kept.texts.size(), 0);
                m_KindOfTexts[was->texts] = uint32_t(kind + 1);
            } catch (const std::bad_alloc&) {
                m_KindOfTexts.clear();
            }
            return kind;
        }
    }
    // The line changed since its texts were kept, most often in other
    // cells: a cell whose object is the one kept, with the count kept, still
    // gives its kept text, as the whole record would while the line's stamp
    // stood. The other cells are read.
    SKeptKinds::SLine before;
    bool stamped = false, standing[4] = {};
    if (was && was->separator == m_cSeparator && was->texts < kept.texts.size() &&
        values.ReadStamps(idCells, 4, before.stamp, before.counters)) {
        stamped = true;
        for (int i = 0; i < 4; ++i)
            standing[i] = before.counters[i] && before.counters[i] == was->counters[i] &&
                          before.counters[i]->ChangeCount() == was->counts[i];
    }
    const bool anyStanding = standing[0] || standing[1] || standing[2] || standing[3];
    const bool textsRead =
        ReadKindTexts(values, idCells, texts, seen, anyStanding ? &kept.texts[was->texts] : nullptr, standing);
    // A text read may have made its cell's object: the stamps are read after
    // the reads, where texts seen in place leave those read before them.
    SKeptKinds::SLine now;
    now.separator = m_cSeparator;
    bool stamps = stamped && !textsRead;
    if (stamps) {
        now.stamp = before.stamp;
        for (int i = 0; i < 4; ++i)
            now.counters[i] = std::move(before.counters[i]);
    } else {
        stamps = values.ReadStamps(idCells, 4, now.stamp, now.counters);
    }
    if (stamps) {
        for (int i = 0; i < 4; ++i)
            now.counts[i] = now.counters[i] ? now.counters[i]->ChangeCount() : 0;
        try {
            // A line read again with the texts it was kept with (its stamp
            // moved for other cells) keeps their entry: the texts joined
            // would find it.
            const bool same = was && was->texts < kept.texts.size() &&
                              std::equal(seen, seen + 4, kept.texts[was->texts].begin());
            if (same) {
                now.texts = was->texts;
            } else {
                std::u16string joined;
                joined.reserve(8 + seen[0].size() + seen[1].size() + seen[2].size() + seen[3].size());
                for (const std::u16string_view text : seen) {
                    const uint32_t n = uint32_t(text.size());
                    joined.push_back(char16_t(n & 0xFFFF));
                    joined.push_back(char16_t(n >> 16));
                    joined.append(text);
                }
                auto [at, added] = kept.known.try_emplace(std::move(joined), uint32_t(kept.texts.size()));
                if (added) {
                    try {
                        kept.texts.push_back({std::u16string(seen[0]), std::u16string(seen[1]),
                                              std::u16string(seen[2]), std::u16string(seen[3])});
                    } catch (...) {
                        kept.known.erase(at);
                        throw;
                    }
                }
                now.texts = at->second;
            }
            *kept.lines.TryEmplace(line).first = std::move(now);
        } catch (const std::bad_alloc&) {
            // `seen` may show kept texts, which the caller reads after: they
            // are copied out before the kept texts go or, where even that
            // fails, the texts stay and only the records and their index go
            // (a later entry is added after them).
            bool copied = true;
            try {
                for (int i = 0; i < 4; ++i)
                    if (standing[i]) {
                        texts[i].assign(seen[i]);
                        seen[i] = texts[i];
                    }
            } catch (const std::bad_alloc&) {
                copied = false;
            }
            if (copied) {
                kept.Drop();
            } else {
                kept.lines.Clear();
                kept.known.clear();
            }
            m_KindOfTexts.clear();
        }
    }
    return KindOfTexts(kinds, seen);
}

void CResourceLineProc::KeepKindStamp(ILine* line, const CLineCells& values, uint64_t before, int written)
{
    SKeptKinds& kept = m_KeptKinds;
    if (written == -1 || std::find(kept.idCells, kept.idCells + 4, written) != kept.idCells + 4)
        return;
    SKeptKinds::SLine* k = kept.lines.Find(line);
    uint64_t after = 0;
    if (k && k->stamp == before && values.ReadStamp(after))
        k->stamp = after;
}

template <class F>
bool CResourceLineProc::ForEachChangedSubLine(F&& f)
{
    // The lines are lent while no tree changes (the visits write cells
    // only): those the finish step found, and those found kept before.
    for (const GUID& id : m_Changed) {
        kv::ComPtr<ILine> heldSub;
        kv::ComPtr<IPlanJobLine> heldJob;
        ILine* sub = nullptr;
        IPlanJobLine* job = nullptr;
        if (const SFoundSub* found = m_bFinishing ? m_FoundSubs.Find(id) : nullptr) {
            sub = found->sub;
            job = found->job;
        } else {
            // A sub-line without a job (moved to the first level) is dropped
            // from the set: stopping at it would stall every later cycle.
            m_FoundKept.FindLent(Jobs(), id, sub, job, heldSub, heldJob);
            if (!sub || !job)
                continue;
        }
        if (!f(id, sub, job))
            return false;
    }
    return true;
}

bool CResourceLineProc::RecountUnchanged()
{
    const SRecalcFaces& e = m_Faces;
    if (!m_Recount.valid || !m_Touched.empty() || m_Recount.mode != ProjectStartIsSet(e.plan->Form()) ||
        m_Recount.roundOne != e.plan->RoundOne())
        return false;
    const SResourceCells c = Cells();
    const int idCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    // The sub-lines: the same inputs give the same spending and total price,
    // which they still hold.
    std::vector<char> touched(m_Recount.kinds.size(), 0);
    bool anyTouched = false;
    std::u16string texts[4];
    std::u16string_view seen[4];
    const bool same = ForEachChangedSubLine([&](const GUID& id, ILine* sub, IPlanJobLine* job) {
        const SRecount::SSub* known = m_Recount.subs.Find(id);
        if (!known)
            return false;
        const SRecount::SSub& was = *known;
        const CLineCells cells(sub);
        kv::ComPtr<ITimeDivisionData> td = SpendingOf(cells, c.Spending);
        if (!td || !SameSpending(td.Get(), was.mode, m_Recount.periods, was.spending))
            return false;
        double volume = 0, rate = 0, price = 0, totalPrice = 0;
        SYSTEMTIME start{}, finish{};
        job->GetVolume(&volume);
        cells.GetDouble(c.Rate, &rate);
        cells.GetDouble(c.Price, &price);
        cells.GetDouble(c.TotalPrice, &totalPrice);
        cells.GetDate(c.StartDate, &start);
        cells.GetDate(c.FinishDate, &finish);
        if (!SameBits(volume, was.volume) || !SameBits(rate, was.rate) || !SameBits(price, was.price) ||
            !SameBits(totalPrice, was.totalPrice) || !SameTime(start, was.start) || !SameTime(finish, was.finish))
            return false;
        if (was.kind >= touched.size() || KindOf(sub, cells, idCells, m_Recount.kinds, texts, seen) != was.kind)
            return false;
        touched[was.kind] = 1;
        anyTouched = true;
        return true;
    });
    if (!same)
        return false;
    for (const GUID& id : m_Recount.respent) {
        const SRecount::SSub& was = *m_Recount.subs.Find(id);
        kv::ComPtr<ILine> sub = FindLine(Jobs(), id);
        kv::ComPtr<ITimeDivisionData> td = sub ? SpendingOf(sub, c.Spending) : nullptr;
        if (!td || !SameSpending(td.Get(), was.mode, m_Recount.periods, was.spending))
            return false;
    }
    m_Recount.respent.clear();
    // The resource lines of their kinds: the same pairs and spending as the
    // pass left them, summed from sub-lines that no step since has written.
    std::vector<kv::ComPtr<ILine>> priced;
    if (anyTouched) {
        for (const auto& r : SubLinesOf(Resources(), LineType(), false)) {
            const size_t kind = KindOfLine(r, idCells, m_Recount.kinds, texts, seen);
            if (kind == touched.size() || !touched[kind])
                continue;
            kv::ComPtr<ITimeDivisionData> td = SpendingOf(r, c.Spending);
            if (!td)
                continue;
            GUID id{};
            r->GetID(&id);
            const SRecount::SResource* known = m_Recount.resources.Find(id);
            if (!known)
                return false;
            const SRecount::SResource& was = *known;
            if (was.kind != kind || PairCountOf(r) != was.pairs ||
                !SameSpending(td.Get(), was.mode, m_Recount.periods, was.spending))
                return false;
            if (was.summed)
                priced.push_back(r);
        }
    }
    for (const auto& r : priced)
        UpdateTotalPrice(r);
    m_Changed.Clear();
    m_nRegroupStep = 0;
    return true;
}

int CResourceLineProc::RecalcAll()
{
    m_SpreadJob = {};
    if (!Start())
        return E_FAIL;
    ReadRoundSettingsOnce();
    m_cSeparator = kv::UserNumberLocale().decimalSeparator;
    // The kept texts of lines long gone are let go of now and then.
    if (m_KeptKinds.lines.Size() > 2 * m_JobsWalk.lines.size() + 4096)
        m_KeptKinds.Drop();
    m_KindOfTexts.clear();
    m_pKindsAsked = nullptr;
    // A full pass resolves its pairs anew and holds them until the finish
    // step; the finish step's recount, which finds nothing changed since the
    // full pass, keeps them.
    if (!m_bFinishing)
        m_Helper.DropPairs();
    if (RecountUnchanged())
        return 0;
    m_Helper.DropPairs();
    m_Recount.Drop();
    const SRecalcFaces& e = m_Faces;
    const SResourceCells c = Cells();
    const int idCells[4] = {c.Code, c.Name, c.Unit, c.Price};
    // The kind (index in m_Touched) and the spending of each sub-line read
    // below: the sub-lines are gathered by kind further down, and their codes,
    // names, units, prices and spending objects are not written in between.
    struct SKnown {
        size_t kind;
        kv::ComPtr<ITimeDivisionData> spending;
    };
    common::FlatMap<ILine*, SKnown, std::hash<ILine*>> kindOf;
    std::vector<kv::ComPtr<ILine>> kept;  // the keys of kindOf, kept alive
    kindOf.Reserve(m_Changed.size());
    kept.reserve(m_Changed.size());
    std::u16string texts[4];  // a line's texts, read for its kind
    std::u16string_view seen[4];
    const bool spent = ForEachChangedSubLine([&](const GUID& id, ILine* sub, IPlanJobLine* job) {
        // Each cell is read once, all through one reader of the line: the
        // rate as it stands for the total price, rounded for the spending.
        const CLineCells cells(sub);
        kv::ComPtr<ITimeDivisionData> td = SpendingOf(cells, c.Spending);
        if (!td)
            return false;
        double volume = 0, r = 0, price = 0;
        job->GetVolume(&volume);
        const double rawVolume = volume;
        volume = RoundTo(volume, e.plan->RoundOne());
        double rate = SUCCEEDED(cells.GetDouble(c.Rate, &r)) ? RoundTo(r, e.plan->RoundOne()) : r;
        if (rate < 0)
            rate = 0;
        STimeDivision seg{};
        cells.GetDate(c.StartDate, &seg.stBegin);
        cells.GetDate(c.FinishDate, &seg.stEnd);
        cells.GetDouble(c.Price, &price);
        seg.dblValue = rate * volume;
        // The spending cleared and set anew tells its line once, not twice:
        // the reads above are of other cells.
        ClearAndSetTimeDivision(td.Get(), seg);
        const size_t kind = KindOf(sub, cells, idCells, m_Touched, texts, seen);
        if (kind == m_Touched.size())
            m_Touched.emplace_back(seen[0], seen[1], seen[2], seen[3]);
        *kindOf.TryEmplace(sub).first = SKnown{kind, td};
        kept.emplace_back(sub);
        // The kind's texts kept just above stand after the total price is
        // written: the stamp that write gives is kept with them.
        uint64_t stamp = 0;
        const bool stamped = cells.ReadStamp(stamp);
        cells.PutDouble(c.TotalPrice, r * price * rawVolume);
        if (stamped)
            KeepKindStamp(sub, cells, stamp, c.TotalPrice);
        SRecount::SSub& was = *m_Recount.subs.TryEmplace(id).first;
        was.start = seg.stBegin;
        was.finish = seg.stEnd;
        was.rate = r;
        was.volume = rawVolume;
        was.price = price;
        cells.GetDouble(c.TotalPrice, &was.totalPrice);
        was.kind = kind;
        ReadSpending(td.Get(), was.mode, m_Recount.periods, was.spending);
        return true;
    });
    if (!spent)
        return E_INVALIDARG;
    m_Changed.Clear();
    m_nRegroupStep = 0;
    m_Recount.mode = ProjectStartIsSet(e.plan->Form());
    m_Recount.roundOne = e.plan->RoundOne();
    m_Recount.kinds = m_Touched;
    m_Recount.valid = true;
    if (m_Touched.empty())
        return 0;
    // The resource lines of the touched kinds, each with its kind, spending and
    // count of pairs; a line with pairs is matched by the value rule of its
    // total price to each sub-line of its kind that the walk below reads (its
    // texts then at hand), its own value read at the first. The pass writes
    // no code, name, unit or price of either until the total prices are
    // worked out. A sub-line not matched here is read by the total price.
    struct SResource {
        kv::ComPtr<ILine> line;
        size_t kind = 0;
        kv::ComPtr<ITimeDivisionData> spending;
        int pairs = 0;
        bool valued = false;
        SResourceValue value;
        CResourceHelper::SValueMatches matches;
    };
    std::vector<SResource> resources;
    std::vector<std::vector<size_t>> pricedOfKind(m_Touched.size());
    for (auto& r : SubLinesOf(Resources(), LineType(), false)) {
        const size_t kind = KindOfLine(r, idCells, m_Touched, texts, seen);
        if (kind == m_Touched.size())
            continue;
        kv::ComPtr<ITimeDivisionData> td = SpendingOf(r, c.Spending);
        if (!td)
            continue;
        SResource& res = resources.emplace_back();
        res.pairs = PairCountOf(r);
        res.line = std::move(r);
        res.kind = kind;
        res.spending = std::move(td);
        if (res.pairs >= 1)
            pricedOfKind[kind].push_back(resources.size() - 1);
    }
    const bool matchByIDs = std::find(idCells, idCells + 4, -1) == idCells + 4;
    // The sub-lines of each touched kind, in the order met. The touched
    // records match none of each other, so a line matches one at most.
    // Each with its spending, read above for the lines this pass spent
    // (`spent`) and here for the others of a kind that a resource line sums.
    struct SGathered {
        kv::ComPtr<ILine> line;
        kv::ComPtr<ITimeDivisionData> spending;
        bool spent = false;
    };
    std::vector<std::vector<SGathered>> gathered(m_Touched.size());
    for (ILine* sub : FamilySubLinesOfJobs()) {
        if (const SKnown* known = kindOf.Find(sub)) {
            if (known->kind < gathered.size())
                gathered[known->kind].push_back({kv::ComPtr<ILine>(sub), known->spending, true});
            continue;
        }
        const CLineCells values(sub);
        const size_t kind = KindOf(sub, values, idCells, m_Touched, texts, seen);
        if (kind >= gathered.size())
            continue;
        if (matchByIDs && !pricedOfKind[kind].empty()) {
            // The texts as the kind saw them, whole (a matched kind cuts none).
            SResourceValueView view{seen[1], seen[2], seen[0], 0.0};
            values.GetDouble(c.Price, &view.price);
            for (size_t at : pricedOfKind[kind]) {
                SResource& res = resources[at];
                if (!res.valued) {
                    res.value = ReadResourceValue(res.line.Get(), idCells);
                    res.valued = true;
                    res.matches.Reserve(size_t(res.pairs));
                }
                *res.matches.TryEmplace(sub).first = ResourceValueMatches(res.value, view);
            }
        }
        // Its spending through the reader at hand: only resource lines write
        // until the sums read it.
        gathered[kind].push_back(
            {kv::ComPtr<ILine>(sub), pricedOfKind[kind].empty() ? nullptr : SpendingOf(values, c.Spending), false});
    }
    kindOf.Clear();
    kept.clear();
    const int mode = ProjectStartIsSet(e.plan->Form());
    // The spending of a kind's sub-lines, in the order they are summed.
    std::vector<kv::ComPtr<ITimeDivisionData>> spendings;
    std::vector<ITimeDivisionData*> sources;
    for (SResource& res : resources) {
        ILine* r = res.line.Get();
        const size_t kind = res.kind;
        ITimeDivisionData* td = res.spending.Get();
        td->Clear();
        const int pairs = res.pairs;
        const bool summed = pairs >= 1 && !gathered[kind].empty();
        if (summed) {
            // The mode once: set again before each sub-line's periods it
            // would change nothing.
            if (m_Family.summingSetsMode)
                td->SetMode(mode);
            spendings.clear();
            // The sum is kept up to the first sub-line this pass spent anew:
            // the next pass, which most often spends the same lines or
            // fewer, goes on from there where the lines before give the same
            // periods (none kept where the pass spent none of them).
            size_t firstSpent = 0;
            bool spentAny = false;
            for (const SGathered& subLine : gathered[kind])
                if (auto from = subLine.spending) {
                    if (subLine.spent && !spentAny) {
                        firstSpent = spendings.size();
                        spentAny = true;
                    }
                    spendings.push_back(std::move(from));
                }
            sources.assign(spendings.size(), nullptr);
            std::transform(spendings.begin(), spendings.end(), sources.begin(), [](const auto& s) { return s.Get(); });
            GUID line{};
            r->GetID(&line);
            AddTimeDivisions(td, sources, m_SumStarts[line], spentAny ? firstSpent : 0);
            // The total price depends on the pairs only, not on the spending
            // just added: once per resource line.
            struct SMatches {
                CResourceHelper& helper;
                ~SMatches() { helper.valueMatches = nullptr; }
            } matches{m_Helper};
            m_Helper.valueMatches = &res.matches;
            UpdateTotalPrice(r);
        }
        GUID id{};
        r->GetID(&id);
        SRecount::SResource& was = *m_Recount.resources.TryEmplace(id).first;
        was.kind = kind;
        was.pairs = pairs;
        was.summed = summed;
        ReadSpending(td, was.mode, m_Recount.periods, was.spending);
    }
    m_Touched.clear();
    return 0;
}

const std::vector<ILine*>& CResourceLineProc::FamilySubLinesOfJobs()
{
    ILine* root = Jobs();
    const GUID type = LineType();
    // Read before the walk: a change during it leaves the walk's list untrusted.
    const uint64_t serial = kv::ReadSerial(kv::SharedSerial::LineTrees);
    SKeptWalk& kept = m_JobsWalk;
    if (kept.valid && kept.root == root && kept.type == type && kept.serial == serial)
        return kept.lines;
    kept.Drop();
    if (!root)
        return kept.lines;
    // As SubLinesOf lists them: an element that is no line left out, nothing
    // when the walk fails.
    bool outOfMemory = false;
    const HRESULT hr = VisitSubLines(root, type, 0, [&](ILine* line) noexcept {
        try {
            if (line)
                kept.lines.push_back(line);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
            return false;
        }
        return true;
    });
    if (FAILED(hr) || outOfMemory) {
        kept.lines.clear();
        return kept.lines;
    }
    kept.root = root;
    kept.type = type;
    kept.serial = serial;
    kept.valid = true;
    return kept.lines;
}

void CResourceLineProc::UpdateTotalPrice(ILine* resourceLine)
{
    if (!resourceLine)
        return;
    const SResourceSide side = Side();
    m_Helper.HoldPairs(resourceLine);
    PutResourceTotalPrice(side, resourceLine,
                          m_Helper.ResourceCost(resourceLine, side.valueCells, side.distributionCell));
}

void CResourceLineProc::FinishResourceSets()
{
    using Calc = void (CResourceHelper::*)(ILine*) const;
    using H = CResourceHelper;
    static const std::initializer_list<Calc> kCalcs[SET_COUNT] = {
        {&H::CalcQuantities, &H::CalcRemainedQuantity, &H::CalcQuantityDeviation,
         &H::CalcIncreaseQuantityAvailability},
        {&H::CalcCosts, &H::CalcCostDeviation, &H::CalcRemainedCost},
        {&H::CalcStartDate, &H::CalcFinishDate, &H::CalcStartDateDeviation, &H::CalcFinishDateDeviation},
    };
    m_Helper.ForgetFacts();
    for (int set = 0; set < SET_COUNT; ++set)
        for (const GUID& id : m_Sets[set])
            if (auto line = FindLine(Resources(), id)) {
                m_Helper.HoldPairs(line);
                // A line whose period this step leaves alone needs none in its facts.
                m_Helper.ReadPeriodInFacts(line, m_Sets[SET_DATES].Contains(id));
                // A line of both sums has its costs summed in the quantities' walk of its pairs.
                if (set == SET_QUANTITY)
                    m_Helper.SumCostsWithQuantities(line, m_Sets[SET_COST].Contains(id));
                for (Calc calc : kCalcs[set])
                    (m_Helper.*calc)(line);
            }
}

}  // namespace osgard::resproc
