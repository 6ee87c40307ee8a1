// CPlanRecalcEnginePeer: the engine's private state, opened to the engine's
// own white-box tests and to the tests and benchmarks that drive a processor
// over an engine set up by hand. Each call answers the member of its name.
#pragma once

#include "recalc/PlanRecalcEngine.h"

namespace osgard {

// Hands out references to an engine's private members, so a test can put the engine into a chosen
// state and look at it afterwards without going through its public calls. It keeps no state of its
// own, needs the engine to name it as a friend, and its references are valid only while the engine
// lives. Accessors that pass through Setup also advance the setup serial; the others leave it
// alone.
struct CPlanRecalcEnginePeer {
    // What the engine's setup serial counts, set by hand, moves it as the
    // engine's own setting does.
    static CPlanRecalcEngine& Setup(CPlanRecalcEngine& e)
    {
        // The step is taken on each call, even if the caller only reads: two calls raise the
        // serial by 2.
        ++e.m_nSetupSerial;
        return e;
    }
    // The auto& return type gives the member itself and not a copy, so an assignment to the call's
    // result lands in the engine.
    static auto& m_Processors(CPlanRecalcEngine& e) { return e.m_Processors; }
    static auto& m_nRoundOne(CPlanRecalcEngine& e) { return e.m_nRoundOne; }
    static auto& m_nRoundRecalc(CPlanRecalcEngine& e) { return e.m_nRoundRecalc; }
    static auto& m_pGraph(CPlanRecalcEngine& e) { return e.m_pGraph; }
    // The serial moves before the caller assigns. A reference saved and written again later does
    // not move it a second time, so call the accessor anew for each change.
    static auto& m_pCalendar(CPlanRecalcEngine& e) { return Setup(e).m_pCalendar; }
    static auto& m_pForm(CPlanRecalcEngine& e) { return Setup(e).m_pForm; }
    static auto& m_guidLineTypes(CPlanRecalcEngine& e) { return Setup(e).m_guidLineTypes; }
    static auto& m_LeafJobs(CPlanRecalcEngine& e) { return e.m_LeafJobs; }
    static auto& m_GroupJobs(CPlanRecalcEngine& e) { return e.m_GroupJobs; }
    static auto& m_pRoots(CPlanRecalcEngine& e) { return Setup(e).m_pRoots; }
    // Returned directly, so setting it leaves the serial where it was.
    static auto& m_guidJobsProperty(CPlanRecalcEngine& e) { return e.m_guidJobsProperty; }
    static auto& m_bRegroup(CPlanRecalcEngine& e) { return e.m_bRegroup; }
    static auto& m_bStartDateRead(CPlanRecalcEngine& e) { return e.m_bStartDateRead; }
    static auto& m_bCalendarChanged(CPlanRecalcEngine& e) { return e.m_bCalendarChanged; }
    static auto& m_JobCells(CPlanRecalcEngine& e) { return Setup(e).m_JobCells; }
    static auto& m_LinkCells(CPlanRecalcEngine& e) { return Setup(e).m_LinkCells; }
    static auto& m_MaterialCells(CPlanRecalcEngine& e) { return Setup(e).m_MaterialCells; }
    static auto& m_MachineCells(CPlanRecalcEngine& e) { return Setup(e).m_MachineCells; }
    static auto& m_CostCells(CPlanRecalcEngine& e) { return Setup(e).m_CostCells; }
    // Unlike the cell members above, the two extra cost cells do not advance the serial.
    static auto& m_nExtraCostCell1(CPlanRecalcEngine& e) { return e.m_nExtraCostCell1; }
    static auto& m_nExtraCostCell2(CPlanRecalcEngine& e) { return e.m_nExtraCostCell2; }
    static auto& m_bCheckGraph(CPlanRecalcEngine& e) { return e.m_bCheckGraph; }
    static auto& m_bScheduleA(CPlanRecalcEngine& e) { return e.m_bScheduleA; }
    static auto& m_bScheduleB(CPlanRecalcEngine& e) { return e.m_bScheduleB; }
    static auto& m_bDurationOverflow(CPlanRecalcEngine& e) { return e.m_bDurationOverflow; }
    static auto& m_bCycleLink(CPlanRecalcEngine& e) { return e.m_bCycleLink; }
    static auto& m_bRefusedLink(CPlanRecalcEngine& e) { return e.m_bRefusedLink; }
    static auto& m_guidCycleCandidate(CPlanRecalcEngine& e) { return e.m_guidCycleCandidate; }
    static auto& m_ExcludedLinks(CPlanRecalcEngine& e) { return e.m_ExcludedLinks; }
    // Changes this flag alone. A test that needs it to agree with m_pGraph has to set both.
    static auto& m_bGraphKept(CPlanRecalcEngine& e) { return e.m_bGraphKept; }
    static auto& m_guidLinksProperty(CPlanRecalcEngine& e) { return e.m_guidLinksProperty; }
    static auto& m_nDateEditMark(CPlanRecalcEngine& e) { return e.m_nDateEditMark; }
    static auto& m_bDurationEdited(CPlanRecalcEngine& e) { return e.m_bDurationEdited; }
    static auto& m_bCostForceAlternate(CPlanRecalcEngine& e) { return e.m_bCostForceAlternate; }
    static auto& m_nFullWeightPasses(CPlanRecalcEngine& e) { return e.m_nFullWeightPasses; }
    static auto& m_ChangedJobs(CPlanRecalcEngine& e) { return e.m_ChangedJobs; }
    static auto& m_CostDistribJobs(CPlanRecalcEngine& e) { return e.m_CostDistribJobs; }
    static auto& m_PerformanceJobs(CPlanRecalcEngine& e) { return e.m_PerformanceJobs; }
    static auto& m_bInCall(CPlanRecalcEngine& e) { return e.m_bInCall; }
    static auto& m_pTempCostLine(CPlanRecalcEngine& e) { return e.m_pTempCostLine; }
};

}  // namespace osgard
