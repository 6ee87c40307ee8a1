/*
 * Runs the recalculation of a plan from the first event item to the final warnings. A call is
 * opened by BeginRecalc, which connects to the plan's form, data sets, cells and calendar when
 * needed, and closed by EndRecalc, which lets go of what must not outlive it. In between, each
 * item is classified into one shared change record, and the processors read that record to decide
 * whether to take part. The job and link network is kept from call to call: items are noted
 * against it, and it is patched, or dropped and loaded again, when the next schedule asks for it.
 */
#include "recalc/PlanRecalcEngine.h"

#include "recalc/CellAccess.h"

#include "idl/QMDocumentLibrary.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/SubLineWalk.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <utility>

namespace osgard {

namespace {

// The order has to match LineTypeIndex, as Connect stores the ID found for entry t in
// m_guidLineTypes[t]. The names are looked up in the document's own types, so they are data and
// not display text. Entries up to LT_COST are required; the later ones may be missing from a plan.
constexpr const char16_t* kLineTypeNames[LT_COUNT] = {
    u"Работа", u"Связь", u"Материал", u"Машина", u"Затраты", u"Фильтр", u"Доп_затраты", u"Базовый план работы",
};

bool IsNull(const GUID& g)
{
    return g == GUID_NULL;
}

// HRESULTs thrown inside the engine's steps.
struct HrError {
    // ClassifyChange throws this for a form property it cannot find, so a caller has to expect an
    // exception besides the ChangeOutcome values.
    HRESULT hr;
};

// Moves the setup serial as a step that may change what it counts returns,
// by whichever way it returns.
struct SMoveSerialOnReturn {
    // The destructor moves the counter on early returns and exceptions too. Steps nest: a
    // BeginRecalc that has to connect raises the serial three times, for EndRecalc, for Connect
    // and for itself. A reader can therefore compare serials for equality but cannot count steps
    // by them.
    uint64_t& serial;
    ~SMoveSerialOnReturn() { ++serial; }
};

}  // namespace


CPlanRecalcEngine::CPlanRecalcEngine()
{
    m_pSettledChange = &m_Change;
    // -1 marks a cell the plan does not have. The comparisons with an item's cell rule it out
    // explicitly, so before ResolveCellIndices has filled the tables no item matches.
    std::fill(std::begin(m_JobCells), std::end(m_JobCells), -1);
    std::fill(std::begin(m_LinkCells), std::end(m_LinkCells), -1);
    std::fill(std::begin(m_MaterialCells), std::end(m_MaterialCells), -1);
    std::fill(std::begin(m_MachineCells), std::end(m_MachineCells), -1);
    std::fill(std::begin(m_CostCells), std::end(m_CostCells), -1);
}

CPlanRecalcEngine::~CPlanRecalcEngine() = default;

// ---------------------------------------------------------------------------
// Driving the processors

int CPlanRecalcEngine::RunProcessors()
{
    // A Process may write cells, which only posts their items: the engine is
    // not entered again while it runs, so one list serves every item.
    m_Accepted.clear();
    // Every processor is asked before any of them works, so each Prepare sees the plan as the item
    // left it. Zero accepts the item, a positive answer declines it, and a negative one ends the
    // run with nothing processed.
    for (CMasterObject* p : m_Processors) {
        if (!p)
            continue;
        int r = p->Prepare();
        if (r < 0) {
            ForgetClassifiedLine();
            return r;
        }
        if (r == 0)
            m_Accepted.push_back(p);
    }
    // A Process may remove or move lines: from here on they are looked up.
    ForgetClassifiedLine();
    for (CMasterObject* p : m_Accepted)
        p->Process();
    return 0;
}

// Lets the processors do the work they put off. It runs before a full recalculation, before
// finishing and again as the call ends, so a processor must cope with being told more than once in
// a call.
void CPlanRecalcEngine::ChangesDone()
{
    for (CMasterObject* p : m_Processors)
        if (p)
            p->ChangesDone();
}

// Put-off work comes first, so that the full pass does not start with changes still waiting.
int CPlanRecalcEngine::RecalcAllProcessors()
{
    ChangesDone();
    for (CMasterObject* p : m_Processors)
        if (p)
            p->RecalcAll();
    return 0;
}

// The warnings are posted after every Finish, so a flag raised there is still told to the user.
// With no processors attached nothing is posted.
int CPlanRecalcEngine::FinishProcessors()
{
    if (m_Processors.empty())
        return 0;
    ChangesDone();
    for (CMasterObject* p : m_Processors)
        if (p)
            p->Finish();
    PostWarnings();
    return 0;
}

int CPlanRecalcEngine::ResetAfterFullCalc()
{
    m_bCalendarChanged = 0;
    m_bCheckGraph = m_bScheduleA = m_bScheduleB = 0;
    // Counts down to zero and stays there. ApplyCalendarChange sets it to 2, which leaves 1 after
    // the first full calculation and 0 after the second.
    m_nFullWeightPasses = m_nFullWeightPasses > 0 ? m_nFullWeightPasses - 1 : 0;
    // These flags are what PostWarnings reads, so the warnings have to be posted before this
    // reset.
    m_bJobFinishWork = m_bDurationOverflow = m_bCycleLink = m_bRefusedLink = 0;
    m_guidCycleCandidate = GUID_NULL;
    // The ID sets and the line lists are filled in pairs and must be emptied in pairs: with an ID
    // left behind, AddChangedJob would take the job for a known one and not list its line again.
    m_ChangedJobs.clear();
    m_CostDistribJobs.clear();
    m_ChangedJobLines.Clear();
    m_CostDistribJobLines.Clear();
    m_bDatesWritten = 0;
    // While m_bCostForceDone is set the value flips at each reset, as in 0, 1, 0; once it is not
    // set the value returns to 0.
    m_bCostForceAlternate = (m_bCostForceDone && !m_bCostForceAlternate) ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Offered to the processors

common::SPlanDate CPlanRecalcEngine::ProjectStart() const
{
    // Midnight of the start day, as the engine keeps the year, month and day alone.
    return common::DateMake(m_nStartYear, m_nStartMonth, m_nStartDay, 0, 0);
}

// The returned pointer carries a reference that the caller has to release, which the callers here
// do by attaching it to a smart pointer. Null stands for any step of the way that fails: no site,
// no module site, or no master for the cookie.
IMaster* CPlanRecalcEngine::GetMaster() const
{
    kv::ComPtr<IRecalcModuleSite> site;
    if (!m_pSite || m_pSite->QueryInterface(IRecalcModuleSite::iid, site.PutVoid()) != S_OK || !site)
        return nullptr;
    kv::ComPtr<IUnknown> unk;
    if (FAILED(site->GetMaster(m_dwCookie, unk.GetAddressOf())) || !unk)
        return nullptr;
    IMaster* master = nullptr;
    unk->QueryInterface(IMaster::iid, reinterpret_cast<void**>(&master));
    return master;
}

// Hands out a reference of its own on both paths, so the caller releases it the same way whether a
// call is under way or not.
IForm* CPlanRecalcEngine::GetForm() const
{
    // During a call the form is the one the call began with, found the same way.
    if (m_pForm) {
        m_pForm->AddRef();
        return m_pForm.Get();
    }
    kv::ComPtr<IMaster> master;
    master.Attach(GetMaster());
    if (!master)
        return nullptr;
    kv::ComPtr<IUnknown> host;
    if (FAILED(master->GetHost(host.GetAddressOf())) || !host)
        return nullptr;
    IForm* form = nullptr;
    host->QueryInterface(IForm::iid, reinterpret_cast<void**>(&form));
    return form;
}

bool CPlanRecalcEngine::FormReachable() const
{
    if (m_pForm)
        return true;
    kv::ComPtr<IForm> form;
    form.Attach(GetForm());
    return form != nullptr;
}

// The ID decides: a job without a readable ID is ignored, and a job already in the set is not
// listed a second time.
void CPlanRecalcEngine::AddChangedJob(ILine* job)
{
    GUID id{};
    if (job && SUCCEEDED(job->GetID(&id)) && m_ChangedJobs.Add(id))
        m_ChangedJobLines.Add(job);
}

void CPlanRecalcEngine::AddCostDistribJob(ILine* job)
{
    GUID id{};
    if (job && SUCCEEDED(job->GetID(&id)) && m_CostDistribJobs.Add(id))
        m_CostDistribJobLines.Add(job);
}

void CPlanRecalcEngine::AddPerformanceJob(const GUID& job)
{
    m_PerformanceJobs.Add(job);
}

void CPlanRecalcEngine::RequestGraphRebuild()
{
    // An edited link gets loaded like any other, so that a cycle it still
    // closes is found and reported again.
    const GUID line = Change().line;
    std::erase(m_ExcludedLinks, line);
    // Names the link that RemoveCycleLink takes out of the network if it turns out to close a
    // cycle. The three flags below ask for that check and for a new schedule.
    m_guidCycleCandidate = line;
    m_bCheckGraph = m_bScheduleA = m_bScheduleB = 1;
}

// Puts the job back to an entered duration of zero and raises the flag behind the overflow
// warning. Both schedule flags follow, so that the dates are worked out again from the new
// duration. Without a job just the flags are set.
void CPlanRecalcEngine::ResetOverflowedDuration(IPlanJobLine* job)
{
    m_bDurationOverflow = 1;
    if (job) {
        job->SetDurationCalcType(DCT_Entered);
        job->SetDurationTime(SYSTEMTIME{});
        kv::Bstr zero(u"0");
        job->SetDurationMinute(zero);
    }
    m_bScheduleB = m_bScheduleA = 1;
}

// ---------------------------------------------------------------------------
// The call and the connection

void CPlanRecalcEngine::SetSite(IUnknown* site, DWORD cookie)
{
    // Clearing the connection makes the next BeginRecalc look everything up again, even when the
    // same site comes back, since the cookie that finds the master may have changed.
    m_bConnected = false;
    m_bInCall = false;
    m_dwCookie = cookie;
    if (site != m_pSite.Get())
        m_pSite = site;
}

HRESULT CPlanRecalcEngine::BeginRecalc()
{
    SMoveSerialOnReturn moved{m_nSetupSerial};
    if (!m_pSite)
        return E_UNEXPECTED;
    // A call still open is closed first, so its put-off work is done and its lines are let go
    // before new ones are looked up.
    EndRecalc();
    if (!m_bConnected) {
        HRESULT hr = Connect();
        if (hr != S_OK)
            return hr;
    }
    kv::ComPtr<IForm> form;
    form.Attach(GetForm());
    if (!form)
        return E_FAIL;
    form->GetID(&m_guidForm);
    m_pForm = form;
    m_bInCall = true;
    // From here the lines can be looked up by ID. EndRecalc undoes these steps: it withdraws the
    // indexes and closes the job calendars, so each successful begin needs its end.
    for (int r = 0; r < RT_COUNT; ++r)
        m_LineIndex[r].Offer(m_pRoots[r].Get());
    m_JobCalendars.Open();
    return S_OK;
}

// An index out of range gives null, and so does a data set not connected yet. RT_COUNT, which
// stands for no root, is covered by the range test.
kv::ComPtr<ILine> CPlanRecalcEngine::FindLine(RootIndex root, const GUID& id)
{
    if (root < 0 || root >= RT_COUNT || !m_pRoots[root])
        return nullptr;
    return m_LineIndex[root].Find(m_pRoots[root].Get(), id);
}

kv::ComPtr<ILine> CPlanRecalcEngine::ConfirmLine(RootIndex root, ILine* kept, const GUID& id)
{
    if (root < 0 || root >= RT_COUNT || !m_pRoots[root])
        return nullptr;
    return m_LineIndex[root].Confirm(m_pRoots[root].Get(), kept, id);
}

// The line found by ClassifyChange is handed back without a lookup, but just for the root it was
// found under. After ForgetClassifiedLine, or for another root, the ID is looked up again, which
// gives null if the line has been removed meanwhile.
kv::ComPtr<ILine> CPlanRecalcEngine::FindChangedLine(RootIndex root)
{
    const SChange& change = Change();
    if (m_pClassifiedLine && root == m_ClassifiedRoot)
        return m_pClassifiedLine;
    return FindLine(root, change.line);
}

kv::ComPtr<IPlanJobLine> CPlanRecalcEngine::FindChangedJob()
{
    const SChange& change = Change();
    if (m_pClassifiedLine && m_ClassifiedRoot == RT_JOBS) {
        // The question is asked once per classified line. The flag, and not the pointer, records
        // that it was asked, so a line that turns out to be no job is remembered as null and not
        // queried again.
        if (!m_bClassifiedJobAsked) {
            m_bClassifiedJobAsked = true;
            m_pClassifiedLine->QueryInterface(IPlanJobLine::iid, m_pClassifiedJob.PutVoid());
        }
        return m_pClassifiedJob;
    }
    kv::ComPtr<IPlanJobLine> job;
    if (kv::ComPtr<ILine> line = FindLine(RT_JOBS, change.line))
        line->QueryInterface(IPlanJobLine::iid, job.PutVoid());
    return job;
}

// Spares a reference count: the pointer is borrowed. It belongs either to the engine, until the
// classified line is forgotten, or to `held`, which the caller must keep alive as long as the
// pointer is used.
ILine* CPlanRecalcEngine::ChangedLine(RootIndex root, kv::ComPtr<ILine>& held)
{
    if (m_pClassifiedLine && root == m_ClassifiedRoot)
        return m_pClassifiedLine.Get();
    held = FindLine(root, Change().line);
    return held.Get();
}

// The borrowed form of FindChangedJob, under the same rule for `held` as ChangedLine; the job
// interface asked for here is shared with that method.
IPlanJobLine* CPlanRecalcEngine::ChangedJob(kv::ComPtr<IPlanJobLine>& held)
{
    if (m_pClassifiedLine && m_ClassifiedRoot == RT_JOBS) {
        if (!m_bClassifiedJobAsked) {
            m_bClassifiedJobAsked = true;
            m_pClassifiedLine->QueryInterface(IPlanJobLine::iid, m_pClassifiedJob.PutVoid());
        }
        return m_pClassifiedJob.Get();
    }
    held = FindChangedJob();
    return held.Get();
}

int CPlanRecalcEngine::EndRecalc()
{
    SMoveSerialOnReturn moved{m_nSetupSerial};
    // Work put off during the call is done while its lines can be looked up.
    if (m_bInCall)
        ChangesDone();
    // The change stays readable after the call as it was classified.
    if (m_PendingRoot != RT_COUNT)
        ResolvePendingLine();
    m_bInCall = false;
    ForgetClassifiedLine();
    // The indexes are withdrawn after the pending line has been settled above, because settling it
    // needs a lookup.
    for (CLineIndex& index : m_LineIndex)
        index.Withdraw();
    m_JobCalendars.Close();
    m_Change.removedLine = nullptr;
    m_Change.removedFrom = GUID_NULL;
    m_bRegroup = m_bStartDateRead = m_bStartFlagLoaded = 0;
    // A form property holds its form, and the form (through its master and
    // this module) holds the engine: kept past the call, it would keep the
    // whole plan alive. The processors use it within the call that set it.
    m_pChangedProperty = nullptr;
    m_pForm = nullptr;
    return 0;
}

// Looks up everything the engine works on and marks the connection as made in the last step. Any
// failure on the way returns with the mark unset, so the next BeginRecalc starts over; the steps
// are therefore written to be repeated, clearing old roots, indexes, calendar and graph before
// filling them.
HRESULT CPlanRecalcEngine::Connect()
{
    SMoveSerialOnReturn moved{m_nSetupSerial};
    if (!m_pSite)
        return E_UNEXPECTED;
    kv::ComPtr<IMaster> master;
    master.Attach(GetMaster());
    if (!master)
        return E_FAIL;

    // A retried connection must not drive any processor twice.
    m_Processors.clear();
    for (CMasterObject* p : m_Offered) {
        if (!p)
            continue;
        p->Attach(this);
        m_Processors.push_back(p);
    }
    m_Change.kind = m_bStartDateMode = m_bRegroup = m_bStartDateRead = 0;

    master->GetID(&m_guidMaster);
    kv::ComPtr<IUnknown> host;
    kv::ComPtr<IForm> form;
    if (FAILED(master->GetHost(host.GetAddressOf())) || !host ||
        host->QueryInterface(IForm::iid, form.PutVoid()) != S_OK || !form)
        return E_FAIL;
    form->GetID(&m_guidForm);
    kv::ComPtr<IUnknown> fmUnk, docUnk;
    kv::ComPtr<IFormManager> fm;
    kv::ComPtr<IQMDocument> doc;
    kv::ComPtr<ITypeManager2> types;
    if (FAILED(form->GetHost(fmUnk.GetAddressOf())) || !fmUnk ||
        fmUnk->QueryInterface(IFormManager::iid, fm.PutVoid()) != S_OK || !fm ||
        FAILED(fm->GetHost(docUnk.GetAddressOf())) || !docUnk ||
        docUnk->QueryInterface(IQMDocument::iid, doc.PutVoid()) != S_OK || !doc ||
        FAILED(doc->GetTypeManager(types.GetAddressOf())) || !types)
        return E_FAIL;

    // An optional type that is missing keeps GUID_NULL, which KindOfLine refuses to match.
    for (int t = 0; t < LT_COUNT; ++t) {
        kv::ComPtr<ILineTypeInfo> info;
        m_guidLineTypes[t] = GUID_NULL;
        if (SUCCEEDED(types->GetLineTypeInfoByName(kLineTypeNames[t], info.GetAddressOf())) && info)
            info->GetTypeID(&m_guidLineTypes[t]);
        else if (t <= LT_COST)
            return E_FAIL;
    }

    // The ID pointer also tells where to look: with one, the data set is a property of the master
    // and its ID is kept for classifying items; without one, as for "Filters", it is a property of
    // the form.
    struct DataSet {
        const char16_t* name;
        GUID* id;
        RootIndex root;
    };
    const DataSet sets[] = {
        {u"РаботыРесурсы", &m_guidJobsProperty, RT_JOBS},
        {u"Связи", &m_guidLinksProperty, RT_LINKS},
        {u"Материалы", &m_guidMaterialsProperty, RT_MATERIALS},
        {u"Машины", &m_guidMachinesProperty, RT_MACHINES},
        {u"Filters", nullptr, RT_FILTERS},
        {u"БазовыйПлан", &m_guidBasePlanProperty, RT_BASE_PLAN},
    };
    for (const DataSet& ds : sets) {
        kv::ComPtr<IProperty> prop;
        HRESULT hr = ds.id ? master->GetPropertyByName(ds.name, prop.GetAddressOf())
                           : form->GetPropertyByName(ds.name, prop.GetAddressOf());
        if (FAILED(hr) || !prop)
            return E_FAIL;
        if (ds.id)
            prop->GetID(ds.id);
        // The old root and its index go before the new data set is asked for, so that no lookup
        // can answer with a line of the earlier connection.
        m_pRoots[ds.root] = nullptr;
        m_LineIndex[ds.root].Clear();
        if (FAILED(prop->GetDataSet(m_pRoots[ds.root].GetAddressOf())) || !m_pRoots[ds.root])
            return E_FAIL;
    }

    // Cost lines live below jobs and have no data set of their own whose root could be asked for
    // cells. This line is made so that ResolveCellIndices can look the names up on it, and it is
    // let go right after. Success is judged by the line returned.
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = u"Затраты";
    s.pTypeMgr = types.Get();
    m_pTempCostLine = nullptr;
    s.ppRetLine = m_pTempCostLine.GetAddressOf();
    m_pRoots[RT_JOBS]->InsertSubLine(&s);
    if (!m_pTempCostLine)
        return E_FAIL;
    m_pForm = form;
    HRESULT resolved = ResolveCellIndices();
    m_pTempCostLine = nullptr;
    if (resolved != S_OK)
        return E_FAIL;

    kv::ComPtr<_IData> finishData;
    kv::ComPtr<IDateTimeData> finish;
    if (!GetFormPropertyData(form, u"FinishDate", finishData.GetAddressOf()) ||
        finishData->QueryInterface(IDateTimeData::iid, finish.PutVoid()) != S_OK || !finish)
        return E_FAIL;
    // The mode is 1 while the project has no finish date.
    m_bStartDateMode = finish->IsSet() == 0 ? 1 : 0;
    // Every placement counts from the project start, so it is read whatever
    // the mode says: a plan whose finish was already written (any plan saved
    // after a recalculation) would otherwise be scheduled from year 1 when
    // it is opened again. Only the start-date mode requires the property.
    {
        kv::ComPtr<_IData> startData;
        kv::ComPtr<IDateTimeData> start;
        if (!GetFormPropertyData(form, u"StartDate", startData.GetAddressOf()) ||
            startData->QueryInterface(IDateTimeData::iid, start.PutVoid()) != S_OK || !start) {
            if (m_bStartDateMode)
                return E_FAIL;
            start = nullptr;
        }
        SYSTEMTIME st{};
        if (start && start->IsSet() != 0 && SUCCEEDED(start->GetValue(&st))) {
            m_nStartDay = st.wDay;
            m_nStartMonth = st.wMonth;
            m_nStartYear = st.wYear;
        }
    }

    kv::ComPtr<_IData> calData;
    m_pCalendar = nullptr;
    if (!GetFormPropertyData(form, u"Calendar", calData.GetAddressOf()) ||
        calData->QueryInterface(ICalendarSettings::iid, m_pCalendar.PutVoid()) != S_OK || !m_pCalendar)
        return E_FAIL;

    // The kept lines belong to the roots just replaced, so the graph and its lists are emptied
    // before a new graph object takes over.
    DropGraph();
    m_pGraph = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_QMDirectionalGraphMath, nullptr, CLSCTX_ALL, IDirectionalGraphForm::iid,
                                  m_pGraph.PutVoid());
    if (FAILED(hr))
        return hr;
    m_bConnected = true;
    return S_OK;
}

// Fills the cell ID tables by name, one family of lines at a time; names[i] and ids[i] must
// describe the same cell. A name without a group is required, and missing it fails the connection.
HRESULT CPlanRecalcEngine::ResolveCellIndices()
{
    struct Family {
        ILine* line;
        const CellName* names;
        int* ids;
        int count;
    };
    const Family families[] = {
        {m_pRoots[RT_JOBS].Get(), kJobCellNames, m_JobCells, JC_COUNT},
        {m_pRoots[RT_LINKS].Get(), kLinkCellNames, m_LinkCells, LC_COUNT},
        {m_pTempCostLine.Get(), kCostCellNames, m_CostCells, CC_COUNT},
        {m_pRoots[RT_MATERIALS].Get(), kMaterialCellNames, m_MaterialCells, MC_COUNT},
        {m_pRoots[RT_MACHINES].Get(), kMachineCellNames, m_MachineCells, HC_COUNT},
    };
    for (const Family& f : families) {
        if (!f.line)
            return E_POINTER;
        std::vector<char> failedGroups;
        for (int i = 0; i < f.count; ++i) {
            // Cells of one group are present together or not at all. Say entries 5, 6 and 7 share
            // a group and 6 is missing: 5, already found, goes back to -1, 7 is set to -1 as well,
            // and the loop then passes over it. The code that uses a group can thus test any one
            // of its cells.
            const char group = f.names[i].group;
            if (group && std::count(failedGroups.begin(), failedGroups.end(), group))
                continue;
            kv::ComPtr<ICell> cell;
            int id = -1;
            HRESULT hr = f.line->GetCellByName(kv::Bstr(f.names[i].name), cell.GetAddressOf());
            if (SUCCEEDED(hr) && cell)
                hr = cell->GetID(&id);
            else if (SUCCEEDED(hr))
                hr = E_INVALIDARG;
            if (FAILED(hr)) {
                if (!group)
                    return E_INVALIDARG;
                failedGroups.push_back(group);
                for (int k = 0; k < f.count; ++k)
                    if (f.names[k].group == group)
                        f.ids[k] = -1;
                continue;
            }
            f.ids[i] = id;
        }
    }
    m_nExtraCostCell1 = 4;
    m_nExtraCostCell2 = 2;
    return S_OK;
}

void CPlanRecalcEngine::ReadRoundSettings()
{
    auto read = [&](const char16_t* name) {
        kv::ComPtr<_IData> data;
        // Two stands when there is no form or when the property is missing.
        int v = 2;
        if (m_pForm && GetFormPropertyData(m_pForm, name, data.GetAddressOf()))
            data->get_Int(&v);
        return v;
    };
    m_nRoundOne = read(u"RoundOne");
    m_nRoundRecalc = read(u"RoundRecalc");
}

// ---------------------------------------------------------------------------
// Classification

void CPlanRecalcEngine::ReadStartDateMode(const char16_t* property)
{
    // When the property cannot be read as a date, the mode stays what it was.
    kv::ComPtr<_IData> data;
    kv::ComPtr<IDateTimeData> dt;
    if (!GetFormPropertyData(m_pForm, property, data.GetAddressOf()) ||
        data->QueryInterface(IDateTimeData::iid, dt.PutVoid()) != S_OK || !dt)
        return;
    m_bStartDateMode = dt->IsSet() == 0 ? 1 : 0;
}

// Gives 0 for both without asking the item when no call is under way, so the item is read just
// where its change can be used.
std::pair<int, int> CPlanRecalcEngine::KindAndCode(IEventItem* item) const
{
    int kind = 0, code = 0;
    if (item && m_bInCall) {
        item->GetKind(&kind);
        item->GetCode(&code);
    }
    return {kind, code};
}

ChangeOutcome CPlanRecalcEngine::ClassifyChange(IEventItem* item)
{
    const auto [kind, code] = KindAndCode(item);
    return ClassifyChange(item, kind, code);
}

ChangeOutcome CPlanRecalcEngine::ClassifyChange(IEventItem* item, int kind, int code)
{
    if (!item)
        return ChangeOutcome::NoItem;
    if (!m_bInCall)
        return ChangeOutcome::NotInCall;
    ForgetClassifiedLine();
    m_Change.kind = kind;
    // A command returns before the reset, so apart from the kind the record still describes the
    // item before it. Readers have to look at the kind first.
    if (kind == EK_COMMAND)
        return ChangeOutcome::Process;

    ResetChange(kind);

    if (kind == EK_FORM_PROPERTY) {
        GUID propID{}, objectID{};
        item->GetPropertyID(&propID);
        item->GetObjectID(&objectID);
        kv::ComPtr<IProperty> prop;
        if (!m_pForm || FAILED(m_pForm->GetPropertyByID(propID, prop.GetAddressOf())) || !prop)
            throw HrError{E_INVALIDARG};
        // An object ID means that the item tells of something inside the property and not of the
        // property's own value, so the tests by name below do not apply.
        if (!IsNull(objectID))
            return ChangeOutcome::Process;
        kv::Bstr name;
        prop->GetName(&name);
        const std::u16string_view n = name.View();
        const GUID jobType = m_guidLineTypes[LT_JOB];
        if (n == u"WorkTypeUnit" || n == u"GroupTypeUnit") {
            const bool group = n == u"GroupTypeUnit";
            m_Change.lineKind = LineKind::Job;
            std::vector<kv::ComPtr<ILine>> lines;
            // The lines of every type are listed here and the jobs picked by type, then split by
            // whether jobs lie below them. A changed "WorkTypeUnit" collects the leaves and a
            // changed "GroupTypeUnit" the groups.
            if (FAILED(ListSubLines(m_pRoots[RT_JOBS], GUID_NULL, 0, lines)))
                return ChangeOutcome::Skip;
            // The list is made anew for each change of the unit: appended to,
            // it held every job again per change and kept removed lines alive.
            (group ? m_GroupJobs : m_LeafJobs).clear();
            for (auto& line : lines) {
                GUID type{};
                if (!line || FAILED(line->GetType(&type)) || type != jobType)
                    continue;
                int subJobs = 0;
                if (FAILED(line->GetSubLineCount(jobType, &subJobs, 0)))
                    return ChangeOutcome::Skip;
                if (!group && subJobs == 0)
                    m_LeafJobs.push_back(line);
                if (group && subJobs > 0)
                    m_GroupJobs.push_back(line);
            }
            if (group)
                m_bRegroup = 1;
            m_pChangedProperty = prop;
        } else if (n == u"DurationRound" || n == u"RoundOne" || n == u"RoundRecalc") {
            m_Change.lineKind = LineKind::Job;
            m_pChangedProperty = prop;
        }
        if (n == u"StartDate") {
            kv::ComPtr<_IData> data;
            kv::ComPtr<IDateTimeData> dt;
            if (FAILED(prop->GetDataCell(data.GetAddressOf())) || !data ||
                data->QueryInterface(IDateTimeData::iid, dt.PutVoid()) != S_OK || !dt)
                return ChangeOutcome::UnreadableStartDate;
            const int f = dt->IsSet() == 0 ? 1 : 0;
            if (f != m_bStartDateMode) {
                m_bRegroup = 1;
                m_bStartDateMode = f;
            }
            // A new project start moves the whole schedule, whichever mode the
            // finish date left the engine in.
            SYSTEMTIME st{};
            // In mode 1 the condition is met before GetValue is reached, so the value is read
            // inside the block; otherwise the condition has already read it. A set date that
            // cannot be read leaves the old project start in place, but the schedule is still
            // asked for.
            if (m_bStartDateMode == 1 || (dt->IsSet() != 0 && SUCCEEDED(dt->GetValue(&st)))) {
                if (m_bStartDateMode == 1)
                    dt->GetValue(&st);
                m_nStartDay = st.wDay;
                m_nStartMonth = st.wMonth;
                m_nStartYear = st.wYear;
                m_bStartDateRead = 1;
            }
            m_bScheduleA = m_bScheduleB = 1;
        }
        // The processors do not see a calendar change as an item. It reaches them through the
        // flags set here and through the jobs that ApplyCalendarChange marks for recalculation.
        if (n == u"Calendar") {
            kv::ComPtr<IUnknown> details;
            kv::ComPtr<ICalendarChange> change;
            item->GetChangeDetails(details.GetAddressOf());
            m_bScheduleA = m_bScheduleB = 1;
            if (details && details->QueryInterface(ICalendarChange::iid, change.PutVoid()) == S_OK && change)
                ApplyCalendarChange(change);
            m_bCalendarChanged = 1;
            return ChangeOutcome::Skip;
        }
        return ChangeOutcome::Process;
    }

    // Read once a call, at the first item that gets this far; EndRecalc clears the flag.
    if (!m_bStartFlagLoaded) {
        m_bStartFlagLoaded = 1;
        ReadStartDateMode(u"StartDate");
    }
    GUID masterID{};
    item->GetMasterID(&masterID);
    if (masterID != m_guidMaster)
        return ChangeOutcome::Skip;
    GUID propID{};
    item->GetPropertyID(&propID);
    const DataSet dataSet = DataSetOfProperty(propID);
    m_Change.dataSet = dataSet;
    if (dataSet == DataSet::None)
        return ChangeOutcome::Skip;

    GUID objectID{};
    item->GetObjectID(&objectID);
    kv::ComPtr<ILine> line;
    // A removed line can no longer be found in its data set, so it is taken from the item. Its ID
    // is forgotten in every index, whichever data set it came from, so that a later lookup does
    // not return it.
    if (kind == EK_LINE_REMOVED) {
        kv::ComPtr<IUnknown> unk;
        item->GetLineObject(unk.GetAddressOf());
        if (unk)
            unk->QueryInterface(ILine::iid, line.PutVoid());
        m_Change.removedLine = line;
        for (CLineIndex& index : m_LineIndex)
            index.Forget(objectID);
        // Nor do the jobs handed on keep a line alive: they are looked up
        // (those before the marks were let go at an earlier removal).
        m_ChangedJobLines.LetGo();
        m_CostDistribJobLines.LetGo();
        LPOLESTR payload = nullptr;
        ULONG size = 0;
        item->GetText(&payload);
        item->GetTextSize(&size);
        // The payload begins with the ID of the line it was removed from. A shorter payload is not
        // read, and removedFrom stays GUID_NULL.
        if (payload && size >= sizeof(GUID))
            std::memcpy(&m_Change.removedFrom, payload, sizeof(GUID));
    } else {
        line = FindLine(RootOfDataSet(dataSet), objectID);
    }
    // The line may be gone by the time its item is handled. The change then keeps its data set but
    // names no line.
    if (!line)
        return ChangeOutcome::Skip;
    m_Change.line = objectID;
    const LineKind lk = KindOfLine(dataSet, line);
    m_Change.lineKind = lk;
    if (lk == LineKind::None)
        return ChangeOutcome::Skip;
    if (kind == EK_CELL_CHANGED) {
        m_Change.cell = code;
    } else if (kind == EK_LINE_CHANGED) {
        LPOLESTR payload = nullptr;
        ULONG size = 0;
        item->GetText(&payload);
        item->GetTextSize(&size);
        // At most 32 bytes, eight integers, are taken, and a shorter payload leaves zeros behind
        // it: 12 bytes fill lineData[0] to [2] and the rest read 0.
        std::memset(m_Change.lineData, 0, sizeof m_Change.lineData);
        if (payload)
            std::memcpy(m_Change.lineData, payload, std::min<size_t>(size, sizeof m_Change.lineData));
    }
    // Kept so that the processors' questions about the changed line need no lookup. A removed line
    // is left out because the change record holds it already.
    if (kind != EK_LINE_REMOVED) {
        m_pClassifiedLine = std::move(line);
        m_ClassifiedRoot = RootOfDataSet(dataSet);
    }
    return ChangeOutcome::Process;
}

void CPlanRecalcEngine::ResetChange(int kind)
{
    m_Change.kind = kind;
    m_Change.dataSet = DataSet::None;
    m_Change.lineKind = LineKind::None;
    m_Change.cell = 0;
    m_Change.line = GUID_NULL;
    m_Change.removedLine = nullptr;
    m_Change.removedFrom = GUID_NULL;
    // Without this, a line put off by an earlier gated item could later be written into the record
    // of the present one.
    SetPendingRoot(RT_COUNT);
    ForgetClassifiedLine();
    m_bRegroup = 0;
}

// The filters have no ID kept by Connect, so an item about them comes out as None and is skipped.
DataSet CPlanRecalcEngine::DataSetOfProperty(const GUID& property) const
{
    if (property == m_guidJobsProperty)
        return DataSet::Jobs;
    if (property == m_guidLinksProperty)
        return DataSet::Links;
    if (property == m_guidMaterialsProperty)
        return DataSet::Materials;
    if (property == m_guidMachinesProperty)
        return DataSet::Machines;
    if (property == m_guidBasePlanProperty)
        return DataSet::BasePlan;
    return DataSet::None;
}

// The default serves the base plan. None would land there too, so callers rule it out before
// asking.
RootIndex CPlanRecalcEngine::RootOfDataSet(DataSet dataSet)
{
    switch (dataSet) {
    case DataSet::Jobs:
        return RT_JOBS;
    case DataSet::Links:
        return RT_LINKS;
    case DataSet::Materials:
        return RT_MATERIALS;
    case DataSet::Machines:
        return RT_MACHINES;
    default:
        return RT_BASE_PLAN;
    }
}

// The data set limits which types count: a material line is a Material among the jobs and among
// the materials, but nothing among the links.
LineKind CPlanRecalcEngine::KindOfLine(DataSet dataSet, ILine* line) const
{
    GUID type{};
    line->GetType(&type);
    // The test for null matters for the optional types: a type missing from the plan would
    // otherwise match a line whose type could not be read, as both are GUID_NULL.
    auto is = [&](LineTypeIndex t) { return !IsNull(m_guidLineTypes[t]) && type == m_guidLineTypes[t]; };
    switch (dataSet) {
    case DataSet::Jobs:
        return is(LT_JOB)          ? LineKind::Job
               : is(LT_MATERIAL)   ? LineKind::Material
               : is(LT_MACHINE)    ? LineKind::Machine
               : is(LT_COST)       ? LineKind::Cost
               : is(LT_EXTRA_COST) ? LineKind::ExtraCost
               : is(LT_BASE_JOB)   ? LineKind::BaseJob
                                   : LineKind::None;
    case DataSet::Links:
        return is(LT_LINK) ? LineKind::Link : LineKind::None;
    case DataSet::Materials:
        return is(LT_MATERIAL) ? LineKind::Material : LineKind::None;
    case DataSet::Machines:
        return is(LT_MACHINE) ? LineKind::Machine : LineKind::None;
    case DataSet::BasePlan:
        return is(LT_BASE_JOB) ? LineKind::BaseJob : LineKind::None;
    case DataSet::None:
        break;
    }
    return LineKind::None;
}

// A first look at the cell ID alone, before any lookup. Other line types can use the same numbers,
// so an admitted cell is tested again by GateChange once the line's type is known.
bool CPlanRecalcEngine::GateAdmitsCell(int cell) const
{
    // -1 stands for a cell the plan's type lacks: an item's -1 matches none.
    const int* j = m_JobCells;
    return cell != -1 && (cell == j[JC_StartDate] || cell == j[JC_FinishDate] || cell == j[JC_StartDateEarly] ||
                          cell == j[JC_Critical]);
}

ChangeOutcome CPlanRecalcEngine::ClassifyGatedChange(IEventItem* item)
{
    const auto [kind, code] = KindAndCode(item);
    return ClassifyGatedChange(item, kind, code);
}

ChangeOutcome CPlanRecalcEngine::ClassifyGatedChange(IEventItem* item, int kind, int cell)
{
    // With the kind set to 0 the full classification is taken, which tests for the missing item or
    // call itself; the code further down uses the item without a test.
    if (!item || !m_bInCall)
        kind = cell = 0;
    if (kind != EK_CELL_CHANGED || GateAdmitsCell(cell)) {
        // The outcome is not used: GateChange answers from the record this call has filled in.
        ClassifyChange(item, kind, cell);
        return GateChange();
    }
    // What ClassifyChange finds before it looks the line up; the gate
    // refuses the change whatever the line is.
    ResetChange(kind);
    if (!m_bStartFlagLoaded) {
        m_bStartFlagLoaded = 1;
        ReadStartDateMode(u"StartDate");
    }
    GUID masterID{}, propID{}, objectID{};
    item->GetMasterID(&masterID);
    if (masterID != m_guidMaster)
        return ChangeOutcome::Skip;
    item->GetPropertyID(&propID);
    m_Change.dataSet = DataSetOfProperty(propID);
    if (m_Change.dataSet == DataSet::None)
        return ChangeOutcome::Skip;
    item->GetObjectID(&objectID);
    // The lookup is put off, and the place, ID and cell are kept for ResolvePendingLine. Most
    // items refused here are never asked about, so the search for their lines is saved until the
    // next reset drops it or the call ends.
    SetPendingRoot(RootOfDataSet(m_Change.dataSet));
    m_PendingLine = objectID;
    m_nPendingCell = cell;
    return ChangeOutcome::Skip;
}

// Completes the record as ClassifyChange would have: a line not found leaves it without a line,
// and the cell is set just for a line of a known kind. The pending mark is cleared first, so the
// lookup is made once.
void CPlanRecalcEngine::ResolvePendingLine()
{
    const RootIndex root = m_PendingRoot;
    SetPendingRoot(RT_COUNT);
    kv::ComPtr<ILine> line = FindLine(root, m_PendingLine);
    if (!line)
        return;
    m_Change.line = m_PendingLine;
    m_Change.lineKind = KindOfLine(m_Change.dataSet, line);
    if (m_Change.lineKind != LineKind::None)
        m_Change.cell = m_nPendingCell;
}

// Lets through a change of four cells, and these on job lines alone: start, finish, early start
// and critical mark. Anything else is Skip, whatever ClassifyChange found.
ChangeOutcome CPlanRecalcEngine::GateChange() const
{
    if (!m_bInCall)
        return ChangeOutcome::NotInCall;
    if (m_Change.kind == EK_CELL_CHANGED && m_Change.dataSet == DataSet::Jobs && m_Change.lineKind == LineKind::Job) {
        for (int c : {JC_StartDate, JC_FinishDate, JC_StartDateEarly, JC_Critical})
            if (m_JobCells[c] != -1 && m_Change.cell == m_JobCells[c])
                return ChangeOutcome::Process;
    }
    return ChangeOutcome::Skip;
}

void CPlanRecalcEngine::ApplyCalendarChange(ICalendarChange* change)
{
    if (!m_pForm || !change)
        return;
    tagCAUUID ids{};
    if (FAILED(m_pForm->GetMasterIDs(&ids)) || ids.cElems == 0) {
        CoTaskMemFree(ids.pElems);
        return;
    }
    kv::ComPtr<IMaster> master;
    // The first ID is copied out before the array is freed; both ways out of the test above
    // release the array.
    const GUID first = ids.pElems[0];
    CoTaskMemFree(ids.pElems);
    kv::ComPtr<IProperty> prop;
    kv::ComPtr<ILine> root;
    if (FAILED(m_pForm->GetMaster(first, master.GetAddressOf())) || !master ||
        FAILED(master->GetPropertyByName(u"РаботыРесурсы", prop.GetAddressOf())) || !prop ||
        FAILED(prop->GetDataSet(root.GetAddressOf())) || !root)
        return;
    GUID rootType{};
    // The lines are listed by the root's own type and those without a job interface passed over,
    // so this walk does not depend on the type IDs looked up by Connect.
    root->GetType(&rootType);
    std::vector<kv::ComPtr<ILine>> lines;
    if (FAILED(ListSubLines(root, rootType, 0, lines)))
        return;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    for (auto& line : lines) {
        kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
        if (!job)
            continue;
        jobs.push_back(job);
        GUID id{};
        SYSTEMTIME start{}, finish{};
        job->GetID(&id);
        job->GetStartDate(&start);
        job->GetFinishDate(&finish);
        // Each job's dates are shown to the change, and the jobs it answers S_OK for are
        // recalculated; the others keep their results.
        if (change->CheckJob(id, start, finish) == S_OK)
            job->ForceRecalc();
    }
    int modified = 0;
    // A calendar marked as modified goes further: every job is recalculated, whatever the check
    // said, and two full passes are asked for. The mark is cleared afterwards so that the next
    // calendar item does not repeat this.
    if (m_pCalendar && SUCCEEDED(m_pCalendar->GetModified(&modified)) && modified == 1) {
        m_nFullWeightPasses = 2;
        for (auto& job : jobs)
            job->ForceRecalc();
        m_pCalendar->SetModified(0);
    }
}

// ---------------------------------------------------------------------------
// Graph

HRESULT CPlanRecalcEngine::LoadGraph(SGraphLines* listed)
{
    if (!m_pGraph || !m_pRoots[RT_JOBS] || !m_pRoots[RT_LINKS])
        return E_FAIL;
    // A load starts from an empty graph, so it also clears up after a patch that stopped half way.
    m_pGraph->RemoveAll();
    GUID rootID{};
    m_pRoots[RT_JOBS]->GetID(&rootID);
    std::vector<kv::ComPtr<ILine>> jobs, links;
    HRESULT hr = ListSubLines(m_pRoots[RT_JOBS], m_guidLineTypes[LT_JOB], 0, jobs);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = ListSubLines(m_pRoots[RT_LINKS], m_guidLineTypes[LT_LINK], 0, links)))
        return hr;
    std::vector<uint8_t> groups;
    groups.reserve(jobs.size());
    for (auto& line : jobs) {
        kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
        if (!job)
            return E_FAIL;
        DGNode node{};
        job->GetID(&node.guidID);
        kv::ComPtr<IUnknown> hostUnk;
        kv::ComPtr<ILine> host;
        if (FAILED(job->GetHost(hostUnk.GetAddressOf())) || !hostUnk ||
            hostUnk->QueryInterface(ILine::iid, host.PutVoid()) != S_OK || !host)
            return E_FAIL;
        host->GetID(&node.guidParentID);
        // The root of the data set is no node of the graph, so top-level jobs get a null parent
        // instead of an ID the graph does not know.
        if (node.guidParentID == rootID)
            node.guidParentID = GUID_NULL;
        int subJobs = 0;
        job->GetSubLineCount(m_guidLineTypes[LT_JOB], &subJobs, 1);
        node.bGroup = subJobs > 0 ? 1 : 0;
        groups.push_back(uint8_t(node.bGroup));
        JobSide side = JS_EARLY;
        job->GetSide(&side);
        node.iSide = side;
        if (FAILED(hr = m_pGraph->AddNode(&node)))
            return hr;
    }
    // Each link line read once: the schedule's write-back finds its jobs and
    // type here.
    std::vector<SGraphLines::SLinkEnds> ends(links.size());
    std::vector<std::pair<size_t, DGLink>> excluded;
    for (size_t i = 0; i < links.size(); ++i) {
        ILine* link = links[i].Get();
        if (!link)
            return E_FAIL;
        const DGLink l = LinkOfLine(link);
        // Filled for each link, the left-out ones among them, so that ends[i] belongs to links[i];
        // UpdateGraphLinks relies on the two lists running side by side.
        ends[i] = {l.guidID, l.guidBeginNode, l.guidEndNode, int(l.iType)};
        if (std::find(m_ExcludedLinks.begin(), m_ExcludedLinks.end(), l.guidID) != m_ExcludedLinks.end()) {
            excluded.emplace_back(i, l);
            continue;
        }
        if (FAILED(hr = AddLinkLine(l)))
            return hr;
    }
    // Links left out earlier come last: each one that no longer closes a
    // cycle rejoins the network; the others stay out without a new warning.
    std::vector<GUID> stillExcluded;
    kv::ComPtr<IDirectionalGraphCheck> check = m_pGraph.As<IDirectionalGraphCheck>();
    for (const auto& [index, l] : excluded) {
        if (FAILED(hr = AddLinkLine(l)))
            return hr;
        // A refused link never entered the graph, so there is nothing to take out. It leaves the
        // excluded list and is told as refused instead.
        if (hr == S_FALSE)
            continue;
        // The links are tried one at a time with a check after each. Of two that cannot both fit,
        // the earlier one in the list therefore rejoins and the later one is taken out again.
        if (check && check->CheckCorrectness() == S_FALSE) {
            DGLink copy = l;
            m_pGraph->DelLink(&copy);
            stillExcluded.push_back(l.guidID);
        }
    }
    m_ExcludedLinks = std::move(stillExcluded);
    // The lists are handed over once the whole load has succeeded; on an earlier return the
    // caller's object is left as it was.
    if (listed) {
        listed->SetJobs(std::move(jobs), std::move(groups));
        listed->links = std::move(links);
        listed->SetLinkEnds(std::move(ends));
    }
    return S_OK;
}

uint64_t SGraphLines::NextStamp() noexcept
{
    // The first stamp is 1, so the 0 that the schedule's notes begin with matches no list. The
    // counter is shared by all engines, so lists of two plans do not get the same stamp.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

// Gives the network by the cheapest way that holds: as it is, with its links patched, or loaded
// anew. Null means the load failed; nothing is then marked as kept, and the next question loads
// again.
const SGraphLines* CPlanRecalcEngine::KeptGraph()
{
    if (m_bGraphKept && m_bGraphLinksChanged && !UpdateGraphLinks())
        m_bGraphKept = false;
    m_bGraphLinksChanged = false;
    if (m_bGraphKept) {
        if (m_bGraphRefusedLink)
            m_bRefusedLink = 1;
        return &m_GraphLines;
    }
    m_GraphLines = SGraphLines{};
    // What this load refuses is told again for each schedule the graph serves.
    const int refusedBefore = m_bRefusedLink;
    // Cleared around the load so that the flag afterwards tells of this load alone, then joined
    // with what it was. With 1 before and nothing refused now, the graph remembers 0 while the
    // warning flag is 1 again.
    m_bRefusedLink = 0;
    const HRESULT hr = LoadGraph(&m_GraphLines);
    m_bGraphRefusedLink = m_bRefusedLink;
    m_bRefusedLink |= refusedBefore;
    if (hr != S_OK)
        return nullptr;
    m_bGraphKept = true;
    return &m_GraphLines;
}

// Brings the kept graph in line with the links now listed, without reading the jobs. False may
// leave the graph partly changed; KeptGraph answers that with a full load.
bool CPlanRecalcEngine::UpdateGraphLinks()
{
    // Once a link is refused or left out, taking another one away may let it
    // into the network: only a load tells.
    SGraphLines& kept = m_GraphLines;
    if (m_bGraphRefusedLink || !m_ExcludedLinks.empty() || !m_pGraph || !m_pRoots[RT_LINKS] ||
        kept.linkEnds.size() != kept.links.size())
        return false;
    std::vector<kv::ComPtr<ILine>> links;
    if (FAILED(ListSubLines(m_pRoots[RT_LINKS], m_guidLineTypes[LT_LINK], 0, links)))
        return false;
    // The kept lines still listed, in their order, lead the list (their cells
    // are as the load read them): the others leave the graph, which keeps the
    // order of the rest, and the lines after them join it last, as a load
    // adds them.
    std::vector<SGraphLines::SLinkEnds> ends;
    ends.reserve(links.size());
    // Both lists are walked together. With A, B, C kept and A, C, D listed, A stays, B leaves the
    // graph, C stays and D is added. A changed order works too: with A, B kept and B, A listed, A
    // leaves, B stays and A is added last.
    size_t next = 0;
    for (size_t i = 0; i < kept.links.size(); ++i) {
        const SGraphLines::SLinkEnds& e = kept.linkEnds[i];
        // Compares the line objects and not their IDs: the same object means that the ends noted
        // at the load may be used again without reading its cells.
        if (next < links.size() && links[next].Get() == kept.links[i].Get()) {
            ends.push_back(e);
            ++next;
            continue;
        }
        DGLink l{};
        l.guidID = e.id;
        l.guidBeginNode = e.begin;
        l.guidEndNode = e.end;
        l.iType = LinkType(e.type);
        if (m_pGraph->DelLink(&l) != S_OK)
            return false;
    }
    for (; next < links.size(); ++next) {
        if (!links[next])
            return false;
        const DGLink l = LinkOfLine(links[next].Get());
        const HRESULT hr = AddLinkLine(l);
        if (FAILED(hr))
            return false;
        // A new refusal does not fail the patch, but it is remembered, so the warning is repeated
        // for each schedule and the next change of links leads to a load.
        if (hr == S_FALSE)
            m_bGraphRefusedLink = 1;
        ends.push_back({l.guidID, l.guidBeginNode, l.guidEndNode, int(l.iType)});
    }
    kept.links = std::move(links);
    kept.SetLinkEnds(std::move(ends));
    return true;
}

// Also releases the job and link lines the lists hold, so that a dropped graph keeps no removed
// line alive.
void CPlanRecalcEngine::DropGraph()
{
    m_bGraphKept = false;
    m_bGraphLinksChanged = false;
    m_bGraphRefusedLink = 0;
    m_GraphLines = SGraphLines{};
    if (m_pGraph)
        m_pGraph->RemoveAll();
}

void CPlanRecalcEngine::NoteGraphChange(IEventItem* item)
{
    // With no kept graph there is nothing to note, as the next question loads the lines as they
    // then are.
    if (!m_bGraphKept || !item)
        return;
    int kind = 0, code = 0;
    item->GetKind(&kind);
    item->GetCode(&code);
    NoteKeptGraphChange(item, kind, code);
}

bool CPlanRecalcEngine::ChangesNoData(int kind) noexcept
{
    return kind == EK_COMMAND || kind == EK_VIEWS_REFRESH || kind == EK_STATUS_TEXT || kind == EK_MESSAGE ||
           kind == EK_VIEW_SETTINGS_CHANGED;
}

// Sorts an item into three cases: a return leaves the kept graph standing, m_bGraphLinksChanged
// has the links patched at the next question, and reaching the end of the switch drops the graph.
// What is not recognised falls into the last case, which costs a load but cannot leave a stale
// network.
void CPlanRecalcEngine::NoteKeptGraphChange(IEventItem* item, int kind, int code)
{
    if (ChangesNoData(kind))
        return;
    switch (kind) {
    case EK_CELL_CHANGED: {
        // Most items are cells the load does not read: told by their IDs alone.
        // -1 stands for a cell the plan's type lacks: an item's -1 matches none.
        const int cell = code;
        if (cell == -1)
            return;
        const int *j = m_JobCells, *l = m_LinkCells;
        const bool jobCell = cell == j[JC_Side] || cell == j[JC_ID];
        const bool linkCell = cell == l[LC_StartJobID] || cell == l[LC_FinishJobID] || cell == l[LC_Type] ||
                              cell == l[LC_Delay];
        if (!jobCell && !linkCell)
            return;
        GUID master{}, property{};
        item->GetMasterID(&master);
        if (master != m_guidMaster)
            return;  // another plan's lines
        item->GetPropertyID(&property);
        const DataSet dataSet = DataSetOfProperty(property);
        if (dataSet == DataSet::Links && linkCell) {
            // A line the graph holds as the load read it, or one that joins
            // it with the lines added.
            GUID object{};
            item->GetObjectID(&object);
            bool held = true;  // when not known, the graph goes
            try {
                held = m_GraphLines.HoldsLink(object);
            } catch (const std::bad_alloc&) {
            }
            // A patch takes the ends of a held link as the load read them, so an edited cell of
            // such a link calls for a load. A link not held yet is read when the patch adds it.
            if (held)
                break;
            m_bGraphLinksChanged = true;
            return;
        }
        if (dataSet != DataSet::Jobs || !jobCell)
            return;
        // The resource lines below the jobs have cells of the same IDs.
        GUID object{};
        item->GetObjectID(&object);
        // Only a line known to be something other than a job is passed over. One that cannot be
        // found drops the graph.
        if (kv::ComPtr<ILine> line = FindLine(RT_JOBS, object); line && KindOfLine(DataSet::Jobs, line) != LineKind::Job)
            return;
        break;
    }
    case EK_LINE_INSERTED:
    case EK_LINE_REMOVED:
    case EK_LINE_MOVED:
    case EK_LINE_CHANGED: {
        GUID master{}, property{};
        item->GetMasterID(&master);
        if (master != m_guidMaster)
            return;
        item->GetPropertyID(&property);
        const DataSet dataSet = DataSetOfProperty(property);
        if (dataSet != DataSet::Jobs && dataSet != DataSet::Links)
            return;
        // Added and removed links can be patched. Any such change among the jobs, and a moved or
        // otherwise changed link line, needs a load.
        if (dataSet == DataSet::Links && (kind == EK_LINE_INSERTED || kind == EK_LINE_REMOVED)) {
            m_bGraphLinksChanged = true;
            return;
        }
        break;
    }
    case EK_FORM_PROPERTY: {
        GUID property{}, object{};
        item->GetPropertyID(&property);
        item->GetObjectID(&object);
        if (!IsNull(object))
            return;  // a line of a form-level data set
        // The load reads the lines alone: a new project start or calendar
        // moves the dates, and the schedule asks every job again then (its
        // own notes tell it), but the network stays as it is.
        kv::ComPtr<IProperty> prop;
        if (m_pForm && SUCCEEDED(m_pForm->GetPropertyByID(property, prop.GetAddressOf())) && prop)
            return;
        break;
    }
    default:
        break;
    }
    DropGraph();
}

// A cell that cannot be read leaves its field at zero, so the link comes back with a null end or
// type 0 and not with an error.
DGLink CPlanRecalcEngine::LinkOfLine(ILine* link) const
{
    DGLink l{};
    link->GetID(&l.guidID);
    const CLineCells cells(link);
    cells.GetGuid(m_LinkCells[LC_StartJobID], &l.guidBeginNode);
    cells.GetGuid(m_LinkCells[LC_FinishJobID], &l.guidEndNode);
    int type = 0;
    cells.GetInt(m_LinkCells[LC_Type], &type);
    l.iType = LinkType(type);
    std::u16string delay;
    // The delay is kept as text; the link counts as delayed when its leading number is not 0. An
    // unreadable cell counts as no delay.
    l.bDelayed = SUCCEEDED(cells.GetText(m_LinkCells[LC_Delay], delay)) && LeadingInt(delay) != 0;
    return l;
}

// S_FALSE passes a FAILED test, so callers that need to know whether the link is really in the
// graph have to compare with it, as LoadGraph and UpdateGraphLinks do.
HRESULT CPlanRecalcEngine::AddLinkLine(DGLink l)
{
    HRESULT hr = m_pGraph->AddLink(&l);
    // A refused link (a duplicate, or one ending at a group) stays in the
    // plan for the user to mend; it is only left out of the network.
    if (hr == S_FALSE)
        m_bRefusedLink = 1;
    return hr;
}

// False means that no link is known to blame, and nothing has been changed. With a candidate the
// answer is true and the warning is raised, even when its line can no longer be found.
bool CPlanRecalcEngine::RemoveCycleLink()
{
    if (IsNull(m_guidCycleCandidate))
        return false;
    // The link that closes the cycle leaves the network only: its line stays
    // in "Связи" so that the user can see and mend it.
    kv::ComPtr<ILine> line;
    if (m_pRoots[RT_LINKS])
        line = FindLine(RT_LINKS, m_guidCycleCandidate);
    if (line && m_pGraph) {
        DGLink l = LinkOfLine(line);
        l.guidID = GUID_NULL;
        m_pGraph->DelLink(&l);
        // A load puts the left-out links last: the graph without this one
        // in its place is not what the next load gives.
        m_bGraphKept = false;
        // Listing the ID makes the next load put this link off to the end and test it again. It is
        // listed once however often the link is taken out.
        if (std::find(m_ExcludedLinks.begin(), m_ExcludedLinks.end(), m_guidCycleCandidate) == m_ExcludedLinks.end())
            m_ExcludedLinks.push_back(m_guidCycleCandidate);
    }
    m_bCycleLink = 1;
    return true;
}

void CPlanRecalcEngine::PostMessageText(IEventService* service, const char16_t* text)
{
    kv::ComPtr<IEventItem> item;
    if (FAILED(service->CreateItem(item.GetAddressOf())) || !item)
        return;
    item->SetKind(EK_MESSAGE);
    item->SetCode(EC_MESSAGE_TEXT);
    const size_t n = kv::StrLen(text);
    // The block has room for the terminating zero, so a text of 10 characters takes 22 bytes.
    // After SetText it is not freed here, as the item then refers to it.
    auto* block = static_cast<char16_t*>(CoTaskMemAlloc((n + 1) * sizeof(char16_t)));
    if (!block)
        return;
    std::memcpy(block, text, (n + 1) * sizeof(char16_t));
    item->SetText(block);
    service->PostNotice(item);
}

// The three warnings are independent, so one call may post several. Without an event service none
// is posted. The flags are left as they are: ResetAfterFullCalc clears them, and until then a
// second call would post the same texts again.
void CPlanRecalcEngine::PostWarnings()
{
    kv::ComPtr<IEventService> service;
    if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid, service.PutVoid())) ||
        !service)
        return;
    if (m_bDurationOverflow)
        PostMessageText(service, kWarnDurationOverflow);
    if (m_bCycleLink)
        PostMessageText(service, kWarnCycleLink);
    if (m_bRefusedLink)
        PostMessageText(service, kWarnRefusedLink);
}

}  // namespace osgard
