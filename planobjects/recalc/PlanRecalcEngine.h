// CPlanRecalcEngine: the state the recalc module, the network schedule pass
// and the line processors share, and the steps that drive the processors.
// A plain object held by value in the module; one engine serves one master.
#pragma once

#include "processors/LineProcessors.h"
#include "recalc/LineIndex.h"
#include "recalc/PlanChange.h"
#include "recalc/CellIndices.h"
#include "recalc/JobLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/QMMathLibrary.h"

#include <kvcom/ptr.h>

#include <vector>

namespace osgard {

// Line types, in the order the engine keeps their GUIDs.
enum LineTypeIndex { LT_JOB, LT_LINK, LT_MATERIAL, LT_MACHINE, LT_COST, LT_FILTER, LT_EXTRA_COST, LT_BASE_JOB,
                     LT_COUNT };
// Data-set roots, in the engine's order.
enum RootIndex { RT_JOBS, RT_LINKS, RT_MATERIALS, RT_MACHINES, RT_FILTERS, RT_BASE_PLAN, RT_COUNT };

inline constexpr const char16_t* kWarnDurationOverflow =
    u"Продолжительность одной или нескольких работ превысила максимально допустимое значение.";
inline constexpr const char16_t* kWarnCycleLink =
    u"Добавление связи невозможно, так как она приведет к появлению цикла.";
// Said when loading leaves a link line out of the network: the line stays in the plan.
inline constexpr const char16_t* kWarnRefusedLink =
    u"Одна или несколько связей не учтены в расчете: повторная связь или связь с окончанием группы работ.";

class CPlanRecalcEngine {
public:
    CPlanRecalcEngine();
    ~CPlanRecalcEngine();
    CPlanRecalcEngine(const CPlanRecalcEngine&) = delete;
    CPlanRecalcEngine& operator=(const CPlanRecalcEngine&) = delete;

    // --- driving the processors
    int RunProcessors();
    int RecalcAllProcessors();
    int FinishProcessors();
    int ResetAfterFullCalc();

    // --- the call and the connection
    void SetSite(IUnknown* site, DWORD cookie);
    HRESULT BeginRecalc();
    int EndRecalc();
    HRESULT Connect();
    HRESULT ResolveCellIndices();
    void ReadRoundSettings();

    // --- classification
    // Finds out what the item changed (kept in m_Change) and whether the
    // processors see it. A form property the form lacks throws HrError.
    ChangeOutcome ClassifyChange(IEventItem* item);
    // While a schedule is pending, only an edit of a job's dates or critical
    // flag reaches the processors.
    ChangeOutcome GateChange() const;
    // ClassifyChange then GateChange, as a call does while a schedule is
    // pending. A changed cell the gate refuses by its ID alone (most of what
    // a schedule writes) is not looked up in the tree: the line it names and
    // the line's kind are found when Change() is next read.
    ChangeOutcome ClassifyGatedChange(IEventItem* item);
    void ApplyCalendarChange(ICalendarChange* change);

    // --- graph
    HRESULT LoadGraph();
    bool RemoveCycleLink();
    void PostWarnings();

    // --- old documents
    HRESULT UpgradeResourceLines();
    HRESULT ConvertDurationCalcTypes(bool begin);

    // --- offered to the processors
    IMaster* GetMaster() const;  // owned by the caller
    IForm* GetForm() const;      // owned by the caller
    void AddChangedJob(ILine* job);
    void AddCostDistribJob(ILine* job);
    void AddPerformanceJob(const GUID& job);
    void RequestGraphRebuild();
    void ResetOverflowedDuration(IPlanJobLine* job);
    // What the call's event item changed, as the classification found it.
    // A line left to look up is found first: reading is no change of the
    // engine's state, so the engine answers the same when const.
    const SChange& Change() const
    {
        if (m_PendingRoot != RT_COUNT)
            const_cast<CPlanRecalcEngine*>(this)->ResolvePendingLine();
        return m_Change;
    }
    // Puts a change in place of the classified one, for a processor that
    // hands one change on to each sub-line it touches.
    void SetChange(const SChange& change)
    {
        m_PendingRoot = RT_COUNT;
        m_Change = change;
    }

    // The processors, in list order; the list holds them once per connection.
    CUsersCostLineProc m_UsersCostProc;
    CJobLineProc m_JobProc;
    CLinkLineProc m_LinkProc;
    CMachineLineProc m_MachineProc;
    CMaterialLineProc m_MaterialProc;
    CLabourLineProc m_LabourProc;
    CFilterLineProc m_FilterProc;
    CCostDistribProc m_CostDistribProc;
    std::vector<CMasterObject*> m_Processors;

    int m_nRoundOne = -1;
    int m_nRoundRecalc = -1;
    kv::ComPtr<IProperty> m_pChangedProperty;
    kv::ComPtr<IUnknown> m_pSite;
    DWORD m_dwCookie = 0;
    kv::ComPtr<IDirectionalGraphForm> m_pGraph;
    kv::ComPtr<ICalendarSettings> m_pCalendar;
    kv::ComPtr<IForm> m_pForm;
    GUID m_guidLineTypes[LT_COUNT] = {};
    std::vector<kv::ComPtr<ILine>> m_LeafJobs;
    std::vector<kv::ComPtr<ILine>> m_GroupJobs;
    kv::ComPtr<ILine> m_pRoots[RT_COUNT];
    // The line of this ID at any level below a root; null when none. Within
    // one call the roots are listed once and answered by hash.
    kv::ComPtr<ILine> FindLine(RootIndex root, const GUID& id);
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
    int m_nDateEditMark = 0;
    int m_bDurationEdited = 0;
    int m_bCostForceDone = 1, m_bCostForceAlternate = 0;
    int m_nMachineDatesMode = 1;
    int m_bDatesWritten = 0;
    int m_nJobWorkMode = 3;
    int m_bDocumentChanged = 0;
    int m_nFullWeightPasses = 1;
    // The jobs handed on to the finish steps, each once, in the order met.
    COrderedGuidSet m_ChangedJobs;
    COrderedGuidSet m_CostDistribJobs;
    COrderedGuidSet m_PerformanceJobs;
    bool m_bConnected = false;
    bool m_bInCall = false;
    kv::ComPtr<ILine> m_pTempCostLine;

private:
    SChange m_Change;
    // The root below which m_Change's line is still to be looked up (RT_COUNT
    // when none is): set by ClassifyGatedChange for a refused cell, with the
    // line's ID and the cell's ID kept in m_PendingLine and m_nPendingCell.
    RootIndex m_PendingRoot = RT_COUNT;
    GUID m_PendingLine{};
    int m_nPendingCell = 0;
    void ResolvePendingLine();
    void ResetChange(int kind);
    DataSet DataSetOfProperty(const GUID& property) const;
    static RootIndex RootOfDataSet(DataSet dataSet);
    bool GateAdmitsCell(int cell) const;
    // The line's kind by its type within a data set.
    LineKind KindOfLine(DataSet dataSet, ILine* line) const;

    DGLink LinkOfLine(ILine* link) const;
    HRESULT AddLinkLine(ILine* link);
    void ReadStartDateMode(const char16_t* property);
    void PostMessageText(IEventService* service, const char16_t* text);
};

// The duration calculation type an old document's job gets at the begin or the end conversion.
int ConvertedDurationCalcType(int present, bool begin);

// The job lines (or any type) below a root at every depth, as ILine pointers.
HRESULT ListSubLines(ILine* root, const GUID& type, int onlyFirstLevel, std::vector<kv::ComPtr<ILine>>& out);

}  // namespace osgard
