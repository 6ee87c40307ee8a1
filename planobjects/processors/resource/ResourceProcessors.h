// The recalculation's processors of machines, materials, labour, links and
// additional costs. The engine drives each one through CMasterObject.
#pragma once

#include "recalc/PlanChange.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"
#include "recalc/TimeDivisionData.h"
#include "processors/resource/ResourceLines.h"

#include "helpers/PlanDate.h"
#include "idl/CellValues.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

namespace osgard {
class CLineCells;
}

namespace osgard::resproc {

// A processor that works on the engine it is attached to.
class CEngineProc : public CMasterObject {
public:
    HRESULT Attach(CPlanRecalcEngine* engine) override;

protected:
    ~CEngineProc() = default;
    // Reads the engine's rounding settings unless both are known.
    void ReadRoundSettingsOnce() const;

    // The faces of the engine the processor is attached to.
    SRecalcFaces m_Faces;
};

// The cells of a resource family that the steps shared by machines and
// materials read and write, as the cell IDs of the engine's table of the family.
struct SResourceCells {
    int Code, Name, Unit, Price, Rate, Duration, DaySpending, Spending, StartDate, FinishDate, TotalPrice, JobsGUID;
    int BaseQuantity, TotalQuantity, AvailableQuantity, ActualQuantity, ResourceBaseCost, TotalCost, ActualCost;
    int ResourceBaseStartDate, ResourceBaseFinishDate, QuantityDistribution;
};

// What tells the machine and the material families apart in the shared steps.
struct SResourceFamily {
    int root;      // the engine's root of the family's data set ("Машины", "Материалы")
    int lineType;  // the engine's line type of the family
    LineKind lineKind;  // the classification's line kind of the family's lines
    DataSet dataSet;    // the classification's data set of the family
    SResourceCells (*cells)(const IRecalcPlan& plan);
    // A changed "BaseQuantity" of a resource line recounts its quantities.
    bool baseQuantityRecounts;
    // The full pass gives a resource's spending the plan's mode before it
    // adds its sub-lines' spending.
    bool summingSetsMode;
};

// The part of the machine and the material processors that treats both
// families alike: resource lines in a data set of their own, sub-lines of
// the family under the jobs linked to them, the spending of the sub-lines
// summed into their resource lines by the full pass, and the totals, dates
// and base-plan deviations of the resource lines computed by the finish step.
// The items the event service holds; -1 when it cannot tell. `events` is
// the caller's handle, made on first use.
int PendingEventCount(kv::ComPtr<IEventService>& events);

class CResourceLineProc : public CEngineProc {
public:
    HRESULT Attach(CPlanRecalcEngine* engine) override;
    // Rebuilds the spending of the changed sub-lines, then sums the spending
    // of the touched kinds into their resource lines.
    int RecalcAll() override;

protected:
    explicit CResourceLineProc(const SResourceFamily& family) : m_Family(family) {}
    ~CResourceLineProc() = default;

    enum { SET_QUANTITY, SET_COST, SET_DATES, SET_COUNT };

    // False without an engine; else the calculations follow the engine's plan.
    bool Start();
    SResourceCells Cells() const;
    ILine* Jobs() const;
    ILine* Resources() const;
    GUID LineType() const;
    SResourceSide Side() const;
    void AddToSets(ILine* line, std::initializer_list<int> sets);

    // --- steps of the change
    // Most items of a recalculation are cells of other families' lines, or
    // job cells that no step of this family reads (none of `jobCellsRead`,
    // indices into the plan's job cells). True for such an item: Prepare
    // declines it at once, leaving only what its full checks leave for it
    // (the held pairs dropped, the regrouping step forgotten).
    bool PassesBy(std::initializer_list<int> jobCellsRead);
    // A regrouping or a new time basis: every spending of the family takes
    // the plan's mode and every sub-line's spending is rebuilt. False (and
    // nothing done) for any other change.
    bool PrepareAfterRegroup();
    // The change concerns the processor (0) when it is a cell change, an
    // insertion or a removal of a line of the family in the jobs or in the
    // family's data set, else 1; a changed job list of a resource line
    // zeroes the total price of its twins when the list is empty.
    int PrepareOwnLine();
    // The answer of Prepare from the family's checks: base-plan jobs
    // inserted or removed concern the processor, form properties always.
    int PrepareAnswer(int result) const;
    // Every sub-line of the family in an inserted job is processed as an
    // inserted sub-line; false when the job is not found.
    bool ProcessSubLinesOfInsertedJob();
    // The changed job line; null when it is not found or is no job.
    kv::ComPtr<IPlanJobLine> ChangedJob() const;
    // The same lent by the engine while it holds the line (a Prepare step),
    // else held in `held`.
    IPlanJobLine* ChangedJob(kv::ComPtr<IPlanJobLine>& held) const { return m_Faces.change->ChangedJob(held); }
    // A moved job's start and finish items each fit its sub-lines of the
    // family to it (Process). Fitting reads the job's cells, its sub-lines'
    // cells and the plan's rounding, all of which tell their changes, and
    // writes sub-lines' cells and the processor's sets: done again with
    // nothing posted since, it finds every value as it left it and adds
    // nothing new. SpreadDoneBefore answers whether the changed job was last
    // fitted so (`what`: the kind of fitting) in this step with no item posted
    // since; SpreadDone notes a fitting just done.
    bool SpreadDoneBefore(int what);
    void SpreadDone(int what);
    int PendingEvents() { return PendingEventCount(m_Events); }
    // What fitting a job's sub-lines to it reads of the job, once for all of
    // them: its volume, rounded, and its days.
    struct SJobSpread {
        double volume = 0;
        int days = 0;
    };
    SJobSpread ReadJobSpread(IPlanJobLine* job) const;
    // Fits the duration of one of the job's sub-lines to the job's days and
    // its volume, rewrites its day spending and queues its spending. With
    // `fillUnsetPeriods` a sub-line without a whole period takes the job's.
    void SpreadJobOverSubLine(IPlanJobLine* job, const SJobSpread& spread, ILine* sub, bool fillUnsetPeriods);
    // A sub-line's period; when either end is unset, the job's period (all
    // zero without a job) is written into both ends.
    void ReadPeriodOrJobs(ILine* sub, IPlanJobLine* job, SYSTEMTIME& start, SYSTEMTIME& finish) const;
    void TakeBasePlan();
    void ClearBasePlan();
    // The family's resource line of a kind (text rule); null when none.
    kv::ComPtr<ILine> FindResourceLine(const SResourceRecord& record, bool firstLevelOnly) const;
    // A new resource line with the kind's texts; null when it cannot be made.
    kv::ComPtr<ILine> InsertResourceLine(const SResourceRecord& record) const;
    // A new sub-line's spending: the plan's mode, its day spending from its
    // rate, the job's volume and its "Duration" (`days` when that cannot be
    // read), and the sub-line queued for the full pass.
    void StartSubLineSpending(ILine* sub, const SJobContext& job, int days);
    void SubLineRemoved();
    void ResourceLineCellChanged();
    void ResourceLineRemoved();
    void ResourceLineInserted();

    // What a cell change of a sub-line works with.
    struct SSubLineWork {
        SJobContext job;
        double rate = 0;         // rounded, not below 0
        double daySpending = 0;  // not below 0
        int days = 0;            // "Duration"
        double work = 0;         // rate x the job's volume
        // The days that the day spending gives: whole days of the work, else
        // "Duration", else the job's days.
        int DaysOfDaySpending() const;
    };
    SSubLineWork ReadSubLineWork(ILine* sub, IPlanJobLine* job) const;

    // The totals, dates and deviations of the resource lines in the sets.
    void FinishResourceSets();
    // UpdateResourceTotalPrice through the pairs held for the steps from the
    // full pass to the finish step.
    void UpdateTotalPrice(ILine* resourceLine);
    // Set while the finish step asks for its own full pass.
    bool m_bFinishing = false;
    // The sub-lines and jobs the finish step found by ID, handed to its own
    // full pass: no line is inserted or removed between (the pass runs in the
    // same call), so the pass need not find them again. Read only while
    // m_bFinishing, emptied when the finish step returns.
    struct SFoundSub {
        ILine* sub = nullptr;
        IPlanJobLine* job = nullptr;
    };
    common::FlatMap<GUID, SFoundSub, GuidHash> m_FoundSubs;

    // What the last full pass read of the changed sub-lines and left in them
    // and in the resource lines it summed. A later full pass finds by it
    // whether any of its inputs moved. It stands while the change items since
    // are cell changes that can alter only what RecountUnchanged checks
    // (KeepOrDropRecount): such items follow every pass, most of them
    // announcing what the pass wrote itself.
    struct SRecount {
        // A run of `periods`: the spendings the pass left lie one after
        // another in one array, not in an allocation each.
        struct SPeriods {
            size_t first = 0, count = 0;
        };
        struct SSub {
            SYSTEMTIME start{}, finish{};
            double rate = 0, volume = 0, price = 0;  // as read, before rounding
            double totalPrice = 0;                   // as read after the pass wrote it
            size_t kind = 0;                         // in `kinds`
            int mode = 0;
            SPeriods spending;  // as the pass left it
        };
        struct SResource {
            size_t kind = 0;  // in `kinds`
            int pairs = 0;
            bool summed = false;
            int mode = 0;
            SPeriods spending;  // as the pass left it
        };
        bool valid = false;
        int mode = 0, roundOne = 0;
        // Flat: a pass records every changed sub-line, and the recount looks each one up.
        common::FlatMap<GUID, SSub, GuidHash> subs;
        std::vector<SResourceRecord> kinds;
        common::FlatMap<GUID, SResource, GuidHash> resources;
        std::vector<STimeDivision> periods;
        // Sub-lines of `subs` whose spending was written since the pass.
        std::vector<GUID> respent;
        void Drop() noexcept
        {
            valid = false;
            respent.clear();
            subs.Clear();
            if (!kinds.empty())
                kinds.clear();
            resources.Clear();
            periods.clear();
        }
    };
    // With every changed sub-line and every resource line of their kinds as
    // the last full pass left them, the pass would write what they hold:
    // only the total prices of the resource lines, which read the
    // distributions of their pairs, are worked out again. False (nothing
    // written) when anything differs.
    bool RecountUnchanged();
    // Drops m_Recount unless the change item is one it outlives.
    void KeepOrDropRecount();
    SRecount m_Recount;
    // Hands each sub-line of m_Changed that is under the jobs and has an
    // owner job to `f(id, sub, job)` until `f` answers false; false then.
    template <class F>
    bool ForEachChangedSubLine(F&& f);

    // The family's resource line that is the same resource as a sub-line
    // (FindSameResourceLine), from the step's index of the family's lines.
    kv::ComPtr<ILine> SameResourceLine(ILine* sub);
    // Drops what the index keeps that the change may alter: all of it when the
    // change regroups or concerns a resource line's identity, a sub-line's
    // answer when it concerns that sub-line's identity.
    void DropIndexOnOwnChange();
    mutable CSameResourceIndex m_SameResource;  // InsertResourceLine drops it

    // The job last fitted by SpreadDone and how many items the event service
    // held just after (the items of a step only add up: a count still the
    // same tells that no notifying cell, line or data object changed since).
    // The full pass, which empties m_Changed, forgets it.
    struct SSpreadJob {
        unsigned long long step = 0;  // CCalendarDayScope::StepSerial, 0 for none
        GUID job{};
        int what = 0;
        int pending = -1;
    };
    SSpreadJob m_SpreadJob;
    kv::ComPtr<IEventService> m_Events;

    CResourceHelper m_Helper;
    // The engine's setup serial the helper was filled at (0: not filled).
    uint64_t m_nHelperSerial = 0;
    // The family's cell IDs (Cells) and the setup serial they were read at
    // (0: not read).
    mutable SResourceCells m_KeptCells{};
    mutable uint64_t m_nCellsSerial = 0;
    CGuidSet m_Sets[SET_COUNT];
    // Sub-lines whose spending and "TotalPrice" the full pass rebuilds.
    CGuidSet m_Changed;
    // The kinds whose resource lines the full pass sums anew.
    std::vector<SResourceRecord> m_Touched;
    // By resource line, what its last sum of spending keeps for the next.
    std::unordered_map<GUID, CTimeDivisionSumStart, GuidHash> m_SumStarts;

    // The family's sub-lines below the jobs in the order of the walk, as the
    // full pass last listed them. A line stays in its list (which holds it)
    // until a change of some sub-line list moves the process's serial of
    // the trees of lines (kv::SharedSerial::LineTrees), so the list is taken
    // again only when that serial moved, or another root or type is asked for.
    struct SKeptWalk {
        const ILine* root = nullptr;  // compared only
        GUID type{};
        uint64_t serial = 0;
        bool valid = false;
        std::vector<ILine*> lines;
        void Drop() noexcept
        {
            valid = false;
            root = nullptr;
            lines.clear();
        }
    };
    // The family's sub-lines below the jobs (SubLinesOf), from m_JobsWalk
    // where it still stands; empty when the walk fails.
    const std::vector<ILine*>& FamilySubLinesOfJobs();
    SKeptWalk m_JobsWalk;
    // The sub-lines of m_Changed found below the jobs by their IDs, with
    // their owner jobs, from one pass to the next.
    CFoundLines m_FoundKept;

    // The texts a line's kind is told by (its code, name and unit as seen,
    // its price as text), kept by line from one pass to the next with the
    // line's stamp, the counters of those four cells' objects and their counts
    // (CLineCells::ReadStamps) and the decimal separator the price's text was
    // written with. A line's texts are used again only while the line answers
    // the same stamp, each counter the same count and the separator is the
    // same; a line made where a freed one lay answers a stamp never given
    // before. Each set of texts is kept once for all the lines that have it.
    struct SKeptKinds {
        struct SLine {
            uint64_t stamp = 0;
            kv::ComPtr<IDataChangeCount> counters[4];  // null for a held value
            uint32_t counts[4] = {};
            char16_t separator = 0;
            uint32_t texts = 0;  // in `texts`
        };
        int idCells[4] = {-1, -1, -1, -1};
        common::FlatMap<ILine*, SLine, std::hash<ILine*>> lines;
        std::deque<std::array<std::u16string, 4>> texts;
        std::unordered_map<std::u16string, uint32_t> known;  // the texts joined -> in `texts`
        void Drop() noexcept;
    };
    // KindOfLine of a line whose cells `values` reads, from its kept texts
    // where its stamps still stand (read and kept anew otherwise).
    size_t KindOf(ILine* line, const CLineCells& values, const int idCells[4],
                  const std::vector<SResourceRecord>& kinds, std::u16string (&texts)[4],
                  std::u16string_view (&seen)[4]);
    // A line whose kept texts stood at stamp `before`, written since in the
    // cell `written` alone (none of the texts' cells), keeps them with the
    // stamp it answers now: the texts and their cells' counters are as they
    // were, so they stand exactly where they stood before the write.
    void KeepKindStamp(ILine* line, const CLineCells& values, uint64_t before, int written);
    SKeptKinds m_KeptKinds;
    char16_t m_cSeparator = 0;  // the user's decimal separator, read at each pass's start
    // The kind among `m_pKindsAsked` of each set of kept texts, plus one (0:
    // not worked out yet), while that list stands: it only grows in a pass,
    // and this is forgotten at each pass's start.
    std::vector<uint32_t> m_KindOfTexts;
    const std::vector<SResourceRecord>* m_pKindsAsked = nullptr;
    size_t m_nKindsAsked = 0;

private:
    // Marks the family's sub-lines of the jobs for the regrouping: every one
    // with `all`, else the changed line when it was inserted and those below it.
    void MarkSubLinesForRegroup(bool all, int mode);

    const SResourceFamily& m_Family;
    // The step in which every sub-line of the jobs took `m_nRegroupMode` and
    // was queued; later changes of that step only add the lines they insert.
    unsigned long long m_nRegroupStep = 0;
    int m_nRegroupMode = -1;
};

// Machines: sub-lines "Машина" of the jobs and one resource line per kind in "Машины".
class CMachineLineProc final : public CResourceLineProc {
public:
    CMachineLineProc();
    int Prepare() override;
    int Process() override;
    int Finish() override;

    // The number of machines a sub-line needs for its job's volume in its period.
    int ComputeMachineAmount(ILine* subLine, IPlanJobLine* job);
    // Where a sub-line's work ends from its job's start, and its working days
    // (0 when it cannot be computed).
    bool ComputeMachineFinish(IPlanJobLine* job, ILine* subLine, SYSTEMTIME& finish, int& days);
    void FitResourceDateToWorkingDay(IPlanJobLine* job, SYSTEMTIME& date, ILine* subLine, const char16_t* cell);

private:
    void UpdateAmount(ILine* subLine, IPlanJobLine* job);
    int ProcessInsertedSubLine();
    int ProcessSubLineCell();
    int ProcessResourceCell();

    // Sub-lines whose period the finish step works out anew.
    CGuidSet m_Redate;
};

// Materials: sub-lines "Материал" of the jobs and one resource line per kind in "Материалы".
class CMaterialLineProc final : public CResourceLineProc {
public:
    CMaterialLineProc();
    int Prepare() override;
    int Process() override;
    int Finish() override;

    // Writes the working days of the sub-line's period into its "Duration".
    int CountResourceWorkingDays(IPlanJobLine* job, ILine* subLine);

private:
    int ProcessInsertedSubLine();
    int ProcessSubLineCell();
    void PrepareDate(bool start);
};

// Labour lines of the jobs: brigades, totals and the labour period.
class CLabourLineProc final : public CEngineProc {
public:
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override;

    // 2 for the machine operators' line ("Code" reads exactly "2"), else 1 (workers).
    int GetLabourKind(ILine* line) const;
    void CalcTotalPrice(IPlanJobLine* job, ILine* line) const;
    void CalcTotalAmount(IPlanJobLine* job, ILine* line) const;
    int CalcBrigades(ILine* line, IPlanJobLine* job) const;
    // The labour period's end from the job's start and its working days; false
    // (end and days untouched) when it cannot be computed.
    bool CalcLabourFinish(IPlanJobLine* job, ILine* line, SPlanDate& end, int& days) const;

private:
    void SetBrigadesOfJob(IPlanJobLine* job);
    // A moved job's start and finish items each set its crews from its labour
    // lines. The crews read the job's volume, its labour lines' rates and
    // periods and its calendar, all of which tell their changes: set again
    // in the same step with no item posted since, they come out as they
    // were left. Answers whether that holds for `job` (and notes the setting
    // it is asked before).
    bool CrewsSetBefore(const GUID& job);
    void CrewsSet(const GUID& job);
    int PendingEvents() { return PendingEventCount(m_Events); }
    void NormaliseDates(ILine* line, IPlanJobLine* job);

    CGuidSet m_Remembered;
    // The remembered lines found below the jobs with their owner jobs, from
    // one finish step to the next.
    CFoundLines m_FoundRemembered;
    struct SCrewsSet {
        unsigned long long step = 0;
        GUID job{};
        int pending = -1;
    } m_CrewsSet;
    kv::ComPtr<IEventService> m_Events;
};

// Link lines of "Связи": asks for a new schedule when the network changes.
class CLinkLineProc final : public CEngineProc {
public:
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override { return 0; }
};

// Additional costs "Доп_затраты" of the jobs: "CostTotal" from "Cost", "LinkVolume" and the job's "Volume".
class CUsersCostLineProc final : public CEngineProc {
public:
    HRESULT Attach(CPlanRecalcEngine* engine) override { return engine ? CEngineProc::Attach(engine) : E_INVALIDARG; }
    int Prepare() override;
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override { return 0; }

    int UpdateCostTotals(bool wholeJob);
};

}  // namespace osgard::resproc
