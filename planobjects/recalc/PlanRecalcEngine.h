// CPlanRecalcEngine: the recalculation state the recalc module, the network
// schedule pass and the line processors share, and the steps that drive the
// processors. A plain object held by value in the module; one engine serves
// one master. Its state is private. What the processors ask of it is
// grouped into the narrow faces of EngineFaces.h (the plan, the calendar, the
// change under way, what is posted for the next steps), which it implements;
// a processor keeps the faces it uses (Faces()) and calls nothing else.
// The processors themselves are the module's: it hands them over as
// CMasterObject pointers, so that this library knows none of them.
#pragma once

#include "recalc/CalcTypes.h"
#include "recalc/CellIndices.h"
#include "recalc/EngineFaces.h"
#include "recalc/JobLines.h"
#include "recalc/LineIndex.h"
#include "recalc/MasterObject.h"
#include "recalc/PlanChange.h"
#include "recalc/SubLines.h"

#include "common/FlatMap.h"
#include "common/GuidHash.h"
#include "common/PlanDate.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/QMMathLibrary.h"

#include <kvcom/ptr.h>

#include <utility>
#include <vector>

namespace osgard {

inline constexpr const char16_t* kWarnDurationOverflow =
    u"Продолжительность одной или нескольких работ превысила максимально допустимое значение.";
inline constexpr const char16_t* kWarnCycleLink =
    u"Добавление связи невозможно, так как она приведет к появлению цикла.";
// Said when loading leaves a link line out of the network: the line stays in the plan.
inline constexpr const char16_t* kWarnRefusedLink =
    u"Одна или несколько связей не учтены в расчете: повторная связь или связь с окончанием группы работ.";

// The job and link lines a graph load listed, in the order it listed them.
struct SGraphLines {
    std::vector<kv::ComPtr<ILine>> jobs, links;
    // Of each link line, in the order of `links`: its jobs and its type as
    // the load read them (a link's cells do not change between the load and
    // the schedule that follows it).
    struct SLinkEnds {
        GUID id{}, begin{}, end{};
        int type = 0;  // a LinkType
    };
    std::vector<SLinkEnds> linkEnds;

    // Tells the lists apart: a new one for each list of jobs or of link ends
    // taken, never the same for two lists (0 before the first).
    uint64_t Stamp() const noexcept { return m_nStamp; }

    // Of each job of `jobs`, whether the load found jobs right below it (a
    // group of the graph); empty when the list was not loaded so. Lines are
    // neither added nor moved while the list is kept.
    std::vector<uint8_t> groups;

    // Takes a new list of jobs (and, when given, whether each is a group).
    void SetJobs(std::vector<kv::ComPtr<ILine>>&& list, std::vector<uint8_t>&& isGroup = {})
    {
        jobs = std::move(list);
        groups = isGroup.size() == jobs.size() ? std::move(isGroup) : std::vector<uint8_t>{};
        m_nStamp = NextStamp();
        m_JobIndex.Clear();
        m_JobIds.clear();
        m_After.clear();
        m_Before.clear();
        m_nLastPosition = kNoPosition;
        m_bJobsIndexed = false;
    }
    // The place in `jobs` of the job line of this ID (the last when two
    // share it), null when none: one lookup, the index of the IDs made on
    // the first question after the list changed and kept with the list.
    // Throws std::bad_alloc.
    const uint32_t* JobPosition(const GUID& id) const
    {
        if (const uint32_t* near = NearbyJobPosition(id))
            return near;
        const uint32_t* found = m_JobIndex.Find(id);
        if (found)
            return Answer(*found);
        return nullptr;
    }
    // The same answer where one of the places looked at first holds the
    // job, null otherwise: the schedule asks for the jobs in the same order
    // at each pass of a run and from run to run (or against it, going back),
    // so the places that followed and preceded the last answer before, and
    // those beside it in the list, are read from the plain list of IDs before
    // the table is probed (a miss in a table of every job).
    const uint32_t* NearbyJobPosition(const GUID& id) const
    {
        Index();
        const size_t last = m_nLastPosition;
        if (id != GUID_NULL && last < m_JobIds.size()) {
            const size_t guesses[] = {m_After[last], m_Before[last], last + 1, last - 1};
            for (const size_t at : guesses)
                if (at < m_JobIds.size() && m_JobIds[at] == id)
                    return Answer(uint32_t(at));
        }
        return nullptr;
    }
    // The same, with the place the caller expects (the graph's place of the
    // job's vertex, as the graph was loaded from `jobs` in their order): one
    // look at that place when it holds the job, the lookup above otherwise.
    const uint32_t* JobPosition(const GUID& id, int place) const
    {
        if (m_bJobsIndexed && place >= 0 && size_t(place) < m_JobIds.size() && m_JobIds[size_t(place)] == id &&
            id != GUID_NULL) {
            m_nPlaceFound = uint32_t(place);
            return &m_nPlaceFound;
        }
        return JobPosition(id);
    }
    // Whether every job of `jobs` has an ID of its own (none null, none
    // shared): the place of a job's vertex in the graph loaded from the list
    // is then its place here, and the graph's answer for its ID that vertex's.
    // Throws std::bad_alloc.
    bool IdsDistinct() const
    {
        Index();
        return m_bIdsDistinct;
    }
    // Takes the ends of a new list of links.
    void SetLinkEnds(std::vector<SLinkEnds>&& ends)
    {
        linkEnds = std::move(ends);
        m_nStamp = NextStamp();
        m_LinkIndex.Clear();
        m_bLinkIndexed = false;
    }
    // Whether a link line of this ID is among `linkEnds`: one lookup, the
    // index of the IDs made on the first question after the list changed.
    // Throws std::bad_alloc.
    bool HoldsLink(const GUID& id)
    {
        if (!m_bLinkIndexed) {
            m_LinkIndex.Reserve(linkEnds.size());
            for (const SLinkEnds& e : linkEnds)
                m_LinkIndex.TryEmplace(e.id, true);
            m_bLinkIndexed = true;
        }
        return m_LinkIndex.Find(id) != nullptr;
    }

private:
    static uint64_t NextStamp() noexcept;
    uint64_t m_nStamp = 0;
    mutable common::FlatMap<GUID, uint32_t, common::GuidHash> m_JobIndex;
    mutable bool m_bJobsIndexed = false;
    mutable bool m_bIdsDistinct = false;
    // Makes the index of the IDs, on the first question after the list changed.
    void Index() const
    {
        if (m_bJobsIndexed)
            return;
        m_JobIndex.Reserve(jobs.size());
        m_JobIds.assign(jobs.size(), GUID_NULL);
        m_After.assign(jobs.size(), kNoPosition);
        m_Before.assign(jobs.size(), kNoPosition);
        m_nLastPosition = kNoPosition;
        for (size_t i = 0; i < jobs.size(); ++i) {
            GUID line{};
            if (jobs[i] && SUCCEEDED(jobs[i]->GetID(&line)))
                *m_JobIndex.TryEmplace(line).first = uint32_t(i);
        }
        // Only the place the table answers keeps its ID in the plain list.
        bool distinct = true;
        for (size_t i = 0; i < jobs.size(); ++i) {
            GUID line{};
            if (jobs[i] && SUCCEEDED(jobs[i]->GetID(&line)) && line != GUID_NULL)
                if (const uint32_t* at = m_JobIndex.Find(line); at && *at == i) {
                    m_JobIds[i] = line;
                    continue;
                }
            distinct = false;
        }
        m_bIdsDistinct = distinct;
        m_bJobsIndexed = true;
    }
    // Of each place in `jobs`, the ID the table answers that place for
    // (GUID_NULL for the others), and the place answered last.
    mutable std::vector<GUID> m_JobIds;
    // Of each place, the places answered right after and right before it
    // last; and the place answered last.
    static constexpr uint32_t kNoPosition = UINT32_MAX;
    mutable std::vector<uint32_t> m_After, m_Before;
    mutable uint32_t m_nLastPosition = kNoPosition;
    mutable uint32_t m_nPlaceFound = kNoPosition;
    const uint32_t* Answer(uint32_t at) const
    {
        if (m_nLastPosition < m_After.size()) {
            m_After[m_nLastPosition] = at;
            m_Before[at] = m_nLastPosition;
        }
        m_nLastPosition = at;
        return &m_nLastPosition;
    }
    common::FlatMap<GUID, bool, common::GuidHash> m_LinkIndex;
    bool m_bLinkIndexed = false;
};

class CPlanRecalcEngine final : public IRecalcPlan,
                                public IRecalcCalendar,
                                public IRecalcChange,
                                public IRecalcPosting {
public:
    CPlanRecalcEngine();
    ~CPlanRecalcEngine();
    CPlanRecalcEngine(const CPlanRecalcEngine&) = delete;
    CPlanRecalcEngine& operator=(const CPlanRecalcEngine&) = delete;

    // The faces a processor keeps (EngineFaces.h).
    SRecalcFaces Faces() noexcept { return {this, this, this, this}; }

    // --- driving the processors
    // The processors the engine drives, in list order, owned by the caller
    // and alive as long as the engine. Each connection attaches them anew.
    void SetProcessors(std::vector<CMasterObject*> processors) { m_Offered = std::move(processors); }
    int RunProcessors();
    int RecalcAllProcessors();
    int FinishProcessors();
    // Lets every processor do the work it put off while the step's items
    // came in (CMasterObject::ChangesDone); RecalcAllProcessors,
    // FinishProcessors and the end of a call do it first.
    void ChangesDone();
    int ResetAfterFullCalc();

    // --- the call and the connection
    void SetSite(IUnknown* site, DWORD cookie);
    HRESULT BeginRecalc();
    int EndRecalc();
    HRESULT Connect();
    HRESULT ResolveCellIndices();
    void ReadRoundSettings() override;
    const GUID& FormId() const { return m_guidForm; }
    // Whether the document changed since the module's last call: the module
    // tells the engine what its change context's stamp says.
    int DocumentChanged() const { return m_bDocumentChanged; }
    void SetDocumentChanged(int changed) { m_bDocumentChanged = changed; }

    // --- classification
    // Finds out what the item changed (kept in m_Change) and whether the
    // processors see it. A form property the form lacks throws HrError.
    ChangeOutcome ClassifyChange(IEventItem* item);
    // The same with the item's kind and code as the caller read them (each
    // item is read once for the graph note and the classification).
    ChangeOutcome ClassifyChange(IEventItem* item, int kind, int code);
    // While a schedule is pending, only an edit of a job's dates or critical
    // flag reaches the processors.
    ChangeOutcome GateChange() const;
    // ClassifyChange then GateChange, as a call does while a schedule is
    // pending. A changed cell the gate refuses by its ID alone (most of what
    // a schedule writes) is not looked up in the tree: the line it names and
    // the line's kind are found when Change() is next read.
    ChangeOutcome ClassifyGatedChange(IEventItem* item);
    ChangeOutcome ClassifyGatedChange(IEventItem* item, int kind, int code);
    void ApplyCalendarChange(ICalendarChange* change);

    // --- graph
    // With `listed`, a load that succeeds hands over the lines it listed.
    HRESULT LoadGraph(SGraphLines* listed = nullptr);
    // The graph for a schedule and the lines it was loaded from: the graph of
    // the last load when no change met since (NoteGraphChange) may have
    // altered a node or a link, else loaded anew. Null when the load failed.
    const SGraphLines* KeptGraph();
    // Whether the graph serves the next schedule as it stands.
    bool GraphKept() const { return m_bGraphKept; }
    // Whether an event item of this kind changes no data of the plan (a
    // command, a refresh, a status text, a message, a view's settings).
    static bool ChangesNoData(int kind) noexcept;
    // Drops the kept graph when the item may change what a load reads: a job
    // line added, removed or moved, a link line moved, the jobs, type or delay
    // of a link in the graph, a job's side or ID, or anything the engine does
    // not know. A link line added or removed keeps it: the next KeptGraph adds
    // or removes those links only. A form property (the project start or
    // calendar among them) keeps it too: the load reads none.
    void NoteGraphChange(IEventItem* item);
    // The same with the item's kind and code as the caller read them.
    void NoteGraphChange(IEventItem* item, int kind, int code)
    {
        if (m_bGraphKept && item)
            NoteKeptGraphChange(item, kind, code);
    }
    // Empties the graph and forgets the lines it was loaded from.
    void DropGraph();
    bool RemoveCycleLink();
    void PostWarnings();
    IDirectionalGraphForm* Graph() const { return m_pGraph.Get(); }

    // --- old documents
    HRESULT UpgradeResourceLines();
    HRESULT ConvertDurationCalcTypes(bool begin);

    // --- the plan, as the connection found it
    IMaster* GetMaster() const;       // owned by the caller
    IForm* GetForm() const override;  // owned by the caller; the call's form while one is under way
    // The form of the call under way (null outside a call), not AddRef'ed.
    IForm* Form() const override { return m_pForm.Get(); }
    // Whether the master has a form: the call's, or outside a call the one
    // GetForm() finds.
    bool FormReachable() const override;
    // The project calendar, not AddRef'ed; null before the connection.
    ICalendarSettings* Calendar() const override { return m_pCalendar.Get(); }
    // The root line of a data set (null when the plan has none).
    const kv::ComPtr<ILine>& Root(RootIndex root) const override { return m_pRoots[root]; }
    const GUID& LineType(LineTypeIndex type) const override { return m_guidLineTypes[type]; }
    uint64_t SetupSerial() const override { return m_nSetupSerial; }
    // The plan's master and its jobs' form property, as the connection found them.
    const GUID& MasterId() const { return m_guidMaster; }
    const GUID& JobsProperty() const { return m_guidJobsProperty; }
    const GUID& LinksProperty() const { return m_guidLinksProperty; }
    // The line of this ID at any level below a root; null when none. Within
    // one call the roots are listed once and answered by hash.
    kv::ComPtr<ILine> FindLine(RootIndex root, const GUID& id) override;
    kv::ComPtr<ILine> ConfirmLine(RootIndex root, ILine* kept, const GUID& id) override;
    // The changed line below a root: while the processors prepare an item,
    // the line its classification found is answered without a lookup (no
    // Prepare removes or renames a line); otherwise FindLine(root, line).
    kv::ComPtr<ILine> FindChangedLine(RootIndex root) override;
    // The changed line below the jobs as a job line (null when it is none):
    // while the processors prepare the item, the classified line is asked
    // once for all of them; otherwise FindChangedLine(RT_JOBS) is asked.
    kv::ComPtr<IPlanJobLine> FindChangedJob() override;
    ILine* ChangedLine(RootIndex root, kv::ComPtr<ILine>& held) override;
    IPlanJobLine* ChangedJob(kv::ComPtr<IPlanJobLine>& held) override;
    // The cell IDs of each line family by the names of CellIndices.h; -1 for
    // a cell the plan's type lacks.
    const int* JobCells() const override { return m_JobCells; }
    const int* LinkCells() const override { return m_LinkCells; }
    const int* MaterialCells() const override { return m_MaterialCells; }
    const int* MachineCells() const override { return m_MachineCells; }
    const int* CostCells() const override { return m_CostCells; }
    // Whether the cell is one of the additional-cost cells that start the
    // additional-cost recalculation.
    bool IsExtraCostTrigger(int cell) const override
    {
        return cell == m_nExtraCostCell1 || cell == m_nExtraCostCell2;
    }
    // Decimals of the form's "RoundOne" and "RoundRecalc" (-1 before they were read).
    int RoundOne() const override { return m_nRoundOne; }
    int RoundRecalc() const override { return m_nRoundRecalc; }
    // The project start the schedule counts from.
    common::SPlanDate ProjectStart() const override;

    // --- the change under way
    // What the call's event item changed (Change()), as the classification
    // found it. A line left to look up is found first: reading is no change
    // of the engine's state, so the engine answers the same when const.
    const SChange& SettleChange() const override
    {
        if (m_PendingRoot != RT_COUNT)
            const_cast<CPlanRecalcEngine*>(this)->ResolvePendingLine();
        return m_Change;
    }
    // Puts a change in place of the classified one, for a processor that
    // hands one change on to each sub-line it touches.
    void SetChange(const SChange& change) override
    {
        SetPendingRoot(RT_COUNT);
        ForgetClassifiedLine();
        m_Change = change;
    }
    // The leaf jobs a change of the job-type unit concerns.
    const std::vector<kv::ComPtr<ILine>>& LeafJobs() const override { return m_LeafJobs; }
    // The change regroups the plan (a group's unit or the start mode changed).
    bool Regrouping() const override { return m_bRegroup != 0; }
    // The change gave the project a new start date.
    bool StartDateRead() const override { return m_bStartDateRead != 0; }
    // The project calendar changed since the last full recalculation.
    bool CalendarChanged() const override { return m_bCalendarChanged == 1; }

    // --- the jobs handed on to the finish steps, each once, in the order met
    void AddChangedJob(ILine* job) override;
    void AddCostDistribJob(ILine* job) override;
    void AddPerformanceJob(const GUID& job) override;
    const COrderedGuidSet& ChangedJobs() const override { return m_ChangedJobs; }
    const COrderedGuidSet& CostDistribJobs() const override { return m_CostDistribJobs; }
    const CKeptLines& ChangedJobLines() const override { return m_ChangedJobLines; }
    const CKeptLines& CostDistribJobLines() const override { return m_CostDistribJobLines; }
    const COrderedGuidSet& PerformanceJobs() const override { return m_PerformanceJobs; }
    // Hands the performance jobs over and leaves the set empty.
    std::vector<GUID> TakePerformanceJobs() override { return m_PerformanceJobs.Take(); }

    // --- what the processors ask of the next steps
    // The network schedule runs before the finish steps.
    void RequestSchedule() override { m_bScheduleA = m_bScheduleB = 1; }
    // The graph is loaded anew (an edited link) and scheduled.
    void RequestGraphRebuild() override;
    // The job processor's finish step has work.
    void RequestJobFinishWork() override { m_bJobFinishWork = 1; }
    bool JobFinishWorkRequested() const override { return m_bJobFinishWork != 0; }
    void ResetOverflowedDuration(IPlanJobLine* job) override;
    // The duration calculation type a new job gets (the last one chosen).
    int JobWorkMode() const override { return m_nJobWorkMode; }
    void SetJobWorkMode(int mode) override { m_nJobWorkMode = mode; }
    // How the schedule places machine lines: 1 from the job's dates, 0 kept
    // as edited.
    int MachineDatesMode() const { return m_nMachineDatesMode; }
    void SetMachineDatesMode(int mode) override { m_nMachineDatesMode = mode; }
    // Which of a job's dates the last edit set (0 none, 1 a date, 2 the
    // duration); the schedule places the job's resources by it.
    int DateEditMark() const { return m_nDateEditMark; }
    void SetDateEditMark(int mark) override { m_nDateEditMark = mark; }
    bool DurationEdited() const { return m_bDurationEdited != 0; }
    void SetDurationEdited(bool edited) override { m_bDurationEdited = edited ? 1 : 0; }
    // The schedule wrote dates since the last full recalculation.
    bool DatesWritten() const override { return m_bDatesWritten != 0; }
    void MarkDatesWritten() { m_bDatesWritten = 1; }
    // Whether the next job of the cost distribution is recalculated in full
    // first: once per full recalculation, and on every other one.
    bool TakeForcedCostRecalc() override
    {
        if (m_bCostForceAlternate)
            m_bCostForceDone = 0;
        if (m_bCostForceDone)
            return false;
        m_bCostForceDone = 1;
        return true;
    }
    // What the schedule pass runs: the graph check, then the placement.
    bool GraphCheckRequested() const { return m_bCheckGraph != 0; }
    bool ScheduleRequested() const { return m_bScheduleA || m_bScheduleB || m_nFullWeightPasses; }

private:
    friend struct CPlanRecalcEnginePeer;  // the engine's own white-box tests

    // The processors as offered, and as attached by the connection.
    std::vector<CMasterObject*> m_Offered;
    std::vector<CMasterObject*> m_Processors;

    int m_nRoundOne = -1;
    int m_nRoundRecalc = -1;
    kv::ComPtr<IProperty> m_pChangedProperty;
    kv::ComPtr<IUnknown> m_pSite;
    DWORD m_dwCookie = 0;
    kv::ComPtr<IDirectionalGraphForm> m_pGraph;
    kv::ComPtr<ICalendarSettings> m_pCalendar;
    kv::ComPtr<IForm> m_pForm;
    // Moved as BeginRecalc, EndRecalc and Connect return (see SetupSerial).
    uint64_t m_nSetupSerial = 1;
    GUID m_guidLineTypes[LT_COUNT] = {};
    std::vector<kv::ComPtr<ILine>> m_LeafJobs;
    std::vector<kv::ComPtr<ILine>> m_GroupJobs;
    kv::ComPtr<ILine> m_pRoots[RT_COUNT];
    CLineIndex m_LineIndex[RT_COUNT];
    GUID m_guidJobsProperty{}, m_guidLinksProperty{}, m_guidMaterialsProperty{}, m_guidMachinesProperty{},
        m_guidBasePlanProperty{};
    GUID m_guidMaster{}, m_guidForm{};
    int m_bStartDateMode = 0;
    int m_nStartDay = 1, m_nStartMonth = 1, m_nStartYear = 2000;
    int m_bRegroup = 0;
    int m_bStartDateRead = 0;
    int m_bCalendarChanged = 0;
    int m_bStartFlagLoaded = 0;
    int m_JobCells[JC_COUNT];
    int m_LinkCells[LC_COUNT];
    int m_MaterialCells[MC_COUNT];
    int m_MachineCells[HC_COUNT];
    int m_CostCells[CC_COUNT];
    int m_nExtraCostCell1 = 4, m_nExtraCostCell2 = 2;
    int m_bCheckGraph = 0;
    int m_bScheduleA = 0, m_bScheduleB = 0;
    int m_bJobFinishWork = 0;
    int m_bDurationOverflow = 0;
    int m_bCycleLink = 0;
    int m_bRefusedLink = 0;
    GUID m_guidCycleCandidate{};
    // Links left out of the network because they closed a cycle. Their lines
    // stay in "Связи"; each full recalculation tries them again last and lets
    // back those that no longer close a cycle.
    std::vector<GUID> m_ExcludedLinks;
    // The lines of the graph kept between schedules (KeptGraph), and whether
    // its load refused a link (the warning is given again for every schedule).
    SGraphLines m_GraphLines;
    // Open while a call runs: the calendar of the jobs of one host asked once.
    CJobCalendarCall m_JobCalendars;
    bool m_bGraphKept = false;
    int m_bGraphRefusedLink = 0;
    // Link lines were added or removed since the kept graph was loaded.
    bool m_bGraphLinksChanged = false;
    int m_nDateEditMark = 0;
    int m_bDurationEdited = 0;
    int m_bCostForceDone = 1, m_bCostForceAlternate = 0;
    int m_nMachineDatesMode = 1;
    int m_bDatesWritten = 0;
    int m_nJobWorkMode = 3;
    int m_bDocumentChanged = 0;
    int m_nFullWeightPasses = 1;
    COrderedGuidSet m_ChangedJobs;
    COrderedGuidSet m_CostDistribJobs;
    CKeptLines m_ChangedJobLines;
    CKeptLines m_CostDistribJobLines;
    COrderedGuidSet m_PerformanceJobs;
    bool m_bConnected = false;
    bool m_bInCall = false;
    kv::ComPtr<ILine> m_pTempCostLine;

    SChange m_Change;
    // The root below which m_Change's line is still to be looked up (RT_COUNT
    // when none is): set by ClassifyGatedChange for a refused cell, with the
    // line's ID and the cell's ID kept in m_PendingLine and m_nPendingCell.
    RootIndex m_PendingRoot = RT_COUNT;
    // Sets m_PendingRoot; Change() reads m_Change in place while it is RT_COUNT.
    void SetPendingRoot(RootIndex root) noexcept
    {
        m_PendingRoot = root;
        m_pSettledChange = root == RT_COUNT ? &m_Change : nullptr;
    }
    GUID m_PendingLine{};
    int m_nPendingCell = 0;
    // The line m_Change names as the classification found it below
    // m_ClassifiedRoot; held only while the processors prepare the item.
    kv::ComPtr<ILine> m_pClassifiedLine;
    RootIndex m_ClassifiedRoot = RT_COUNT;
    // The classified line as a job line, once FindChangedJob asked for it.
    kv::ComPtr<IPlanJobLine> m_pClassifiedJob;
    bool m_bClassifiedJobAsked = false;
    void ForgetClassifiedLine()
    {
        m_pClassifiedLine = nullptr;
        m_pClassifiedJob = nullptr;
        m_bClassifiedJobAsked = false;
    }
    // The processors whose Process runs for the item, reused from item to item.
    std::vector<CMasterObject*> m_Accepted;
    void ResolvePendingLine();
    void ResetChange(int kind);
    void NoteKeptGraphChange(IEventItem* item, int kind, int code);
    // The item's kind and code (both 0 without an item or outside a call).
    std::pair<int, int> KindAndCode(IEventItem* item) const;
    DataSet DataSetOfProperty(const GUID& property) const;
    static RootIndex RootOfDataSet(DataSet dataSet);
    bool GateAdmitsCell(int cell) const;
    // The line's kind by its type within a data set.
    LineKind KindOfLine(DataSet dataSet, ILine* line) const;

    DGLink LinkOfLine(ILine* link) const;
    HRESULT AddLinkLine(DGLink link);
    // Brings the kept graph's links up to the link lines as they stand now,
    // as a load would give them; false (the graph then in no known state)
    // when only a load can.
    bool UpdateGraphLinks();
    void ReadStartDateMode(const char16_t* property);
    void PostMessageText(IEventService* service, const char16_t* text);
};

// The duration calculation type an old document's job gets at the begin or the end conversion.
int ConvertedDurationCalcType(int present, bool begin);

}  // namespace osgard
