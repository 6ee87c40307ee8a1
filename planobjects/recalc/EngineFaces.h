// The engine's faces to the processors: a few narrow interfaces in place of
// the whole of CPlanRecalcEngine. A processor keeps the faces it uses, taken
// from the engine it is attached to; CPlanRecalcEngine implements all of them
// (it is final, so its own calls stay direct).
//
//   IRecalcPlan      the plan as the connection found it: form, roots, line
//                    types, cell IDs, rounding, the project start
//   IRecalcCalendar  the project calendar the working time is read from
//   IRecalcChange    the change under way and the lines it names
//   IRecalcPosting   what a processor hands on to the steps that follow: jobs
//                    for the finish steps, schedule requests, the edit marks
#pragma once

#include "recalc/CalcTypes.h"
#include "recalc/CellIndices.h"
#include "recalc/JobLines.h"
#include "recalc/PlanChange.h"

#include "common/PlanDate.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/ptr.h>

#include <vector>

namespace osgard {

// Line types, in the order the engine keeps their GUIDs.
enum LineTypeIndex { LT_JOB, LT_LINK, LT_MATERIAL, LT_MACHINE, LT_COST, LT_FILTER, LT_EXTRA_COST, LT_BASE_JOB,
                     LT_COUNT };
// Data-set roots, in the engine's order.
enum RootIndex { RT_JOBS, RT_LINKS, RT_MATERIALS, RT_MACHINES, RT_FILTERS, RT_BASE_PLAN, RT_COUNT };

class IRecalcPlan {
public:
    // The form: AddRef'ed for the caller (the call's form while one is under
    // way), and the call's form not AddRef'ed (null outside a call).
    virtual IForm* GetForm() const = 0;
    virtual IForm* Form() const = 0;
    // Whether the master has a form: the call's, or outside a call the one
    // GetForm() finds.
    virtual bool FormReachable() const = 0;
    // The root line of a data set (null when the plan has none).
    virtual const kv::ComPtr<ILine>& Root(RootIndex root) const = 0;
    virtual const GUID& LineType(LineTypeIndex type) const = 0;
    // The line of this ID at any level below a root; null when none.
    virtual kv::ComPtr<ILine> FindLine(RootIndex root, const GUID& id) = 0;
    // The same answer for a line the caller kept from an earlier one: `kept`
    // itself while it is still that line below the root.
    virtual kv::ComPtr<ILine> ConfirmLine(RootIndex root, ILine* kept, const GUID& id) = 0;
    // The cell IDs of each line family by the names of CellIndices.h; -1 for
    // a cell the plan's type lacks.
    virtual const int* JobCells() const = 0;
    virtual const int* LinkCells() const = 0;
    virtual const int* MaterialCells() const = 0;
    virtual const int* MachineCells() const = 0;
    virtual const int* CostCells() const = 0;
    // Whether the cell is one of the additional-cost cells that start the
    // additional-cost recalculation.
    virtual bool IsExtraCostTrigger(int cell) const = 0;
    // Decimals of the form's "RoundOne" and "RoundRecalc" (-1 before they
    // were read), read anew by ReadRoundSettings.
    virtual int RoundOne() const = 0;
    virtual int RoundRecalc() const = 0;
    virtual void ReadRoundSettings() = 0;
    // The project start the schedule counts from.
    virtual common::SPlanDate ProjectStart() const = 0;
    // A count that moves whenever Form(), a root, a line type, a cell ID
    // above or the project calendar may answer otherwise: at each connection,
    // at each call's start and at its end. Never 0, so that 0 may stand for
    // nothing read yet.
    virtual uint64_t SetupSerial() const = 0;

protected:
    ~IRecalcPlan() = default;
};

class IRecalcCalendar {
public:
    // The project calendar, not AddRef'ed; null before the connection.
    virtual ICalendarSettings* Calendar() const = 0;
    // The project calendar changed since the last full recalculation.
    virtual bool CalendarChanged() const = 0;

protected:
    ~IRecalcCalendar() = default;
};

class IRecalcChange {
public:
    // What the call's event item changed, as the classification found it.
    // Asked many times per item by every processor: read in place while no
    // line of it is left to look up.
    const SChange& Change() const { return m_pSettledChange ? *m_pSettledChange : SettleChange(); }
    // Puts a change in place of the classified one, for a processor that
    // hands one change on to each sub-line it touches.
    virtual void SetChange(const SChange& change) = 0;
    // The changed line below a root, and below the jobs as a job line (null
    // when it is none).
    virtual kv::ComPtr<ILine> FindChangedLine(RootIndex root) = 0;
    virtual kv::ComPtr<IPlanJobLine> FindChangedJob() = 0;
    // The same answers lent where the engine holds the line for the item (the
    // Prepare steps of the item: no reference taken, none let go); otherwise
    // the line looked up is held in `held`. The pointer lives as long as
    // `held` and the Prepare step that asked.
    virtual ILine* ChangedLine(RootIndex root, kv::ComPtr<ILine>& held) = 0;
    virtual IPlanJobLine* ChangedJob(kv::ComPtr<IPlanJobLine>& held) = 0;
    // The leaf jobs a change of the job-type unit concerns.
    virtual const std::vector<kv::ComPtr<ILine>>& LeafJobs() const = 0;
    // The change regroups the plan (a group's unit or the start mode changed).
    virtual bool Regrouping() const = 0;
    // The change gave the project a new start date.
    virtual bool StartDateRead() const = 0;

protected:
    ~IRecalcChange() = default;
    // The change once its line is looked up, where Change() is not settled.
    virtual const SChange& SettleChange() const = 0;
    // The change Change() reads in place; null while a line is left to look up.
    const SChange* m_pSettledChange = nullptr;
};

class IRecalcPosting {
public:
    // The jobs handed on to the finish steps, each once, in the order met.
    virtual void AddChangedJob(ILine* job) = 0;
    virtual void AddCostDistribJob(ILine* job) = 0;
    virtual void AddPerformanceJob(const GUID& job) = 0;
    virtual const COrderedGuidSet& ChangedJobs() const = 0;
    virtual const COrderedGuidSet& CostDistribJobs() const = 0;
    // The lines the changed and the cost distribution's jobs were handed on
    // with, beside the IDs (the same places): what a step confirms
    // (ConfirmLine) rather than looks up.
    virtual const CKeptLines& ChangedJobLines() const = 0;
    virtual const CKeptLines& CostDistribJobLines() const = 0;
    virtual const COrderedGuidSet& PerformanceJobs() const = 0;
    // Hands the performance jobs over and leaves the set empty.
    virtual std::vector<GUID> TakePerformanceJobs() = 0;
    // The network schedule runs before the finish steps.
    virtual void RequestSchedule() = 0;
    // The graph is loaded anew (an edited link) and scheduled.
    virtual void RequestGraphRebuild() = 0;
    // The job processor's finish step has work.
    virtual void RequestJobFinishWork() = 0;
    virtual bool JobFinishWorkRequested() const = 0;
    virtual void ResetOverflowedDuration(IPlanJobLine* job) = 0;
    // The duration calculation type a new job gets (the last one chosen).
    virtual int JobWorkMode() const = 0;
    virtual void SetJobWorkMode(int mode) = 0;
    // How the schedule places machine lines: 1 from the job's dates, 0 kept
    // as edited.
    virtual void SetMachineDatesMode(int mode) = 0;
    // Which of a job's dates the last edit set (0 none, 1 a date, 2 the
    // duration); the schedule places the job's resources by it.
    virtual void SetDateEditMark(int mark) = 0;
    virtual void SetDurationEdited(bool edited) = 0;
    // The schedule wrote dates since the last full recalculation.
    virtual bool DatesWritten() const = 0;
    // Whether the next job of the cost distribution is recalculated in full
    // first: once per full recalculation, and on every other one.
    virtual bool TakeForcedCostRecalc() = 0;

protected:
    ~IRecalcPosting() = default;
};

// The faces of one engine as a processor keeps them from Attach; null before.
struct SRecalcFaces {
    IRecalcPlan* plan = nullptr;
    IRecalcCalendar* calendar = nullptr;
    IRecalcChange* change = nullptr;
    IRecalcPosting* posting = nullptr;
};

}  // namespace osgard
