// A new project start (or grouping) read in a step queues every machine
// sub-line of the jobs for the full pass: the lines a later change of the
// same step brings in are queued as well, whether the step lists the plan
// once (inside a step) or at every change (outside one).
#include "PlanFixture.h"

#include "processors/resource/ResourceProcessors.h"

#include "workingdays/CalendarDayScope.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"
#include "PlanRecalcEnginePeer.h"

#include <kvcom/module.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace recalctest;
using namespace osgard;

namespace {

kv::ComPtr<ILine> NewMachine(CPlan& plan, ILine* job)
{
    kv::ComPtr<ILine> line = plan.AddLine(job, u"Машина");
    if (line) {
        PutCellText(line, u"Code", u"M1");
        PutCellText(line, u"Name", u"Кран");
        PutCellText(line, u"Unit", u"маш.-ч");
        PutCellDouble(line, u"Price", 100);
        PutCellDouble(line, u"Rate", 2);
    }
    return line;
}

GUID IdOfLine(ILine* line)
{
    GUID id{};
    line->GetID(&id);
    return id;
}

TEST(ResourceRegroup, LinesInsertedLaterInTheStepAreQueued)
{
    for (const bool inStep : {false, true}) {
        SCOPED_TRACE(inStep ? "inside a step" : "outside a step");
        CPlan plan;
        ASSERT_EQ(plan.Create(), "");
        kv::ComPtr<CEngineSite> site;
        kv::CreateObject(site.GetAddressOf(), plan.master.Get());
        CPlanRecalcEngine engine;
        engine.SetSite(site.Get(), 0);
        ASSERT_EQ(engine.BeginRecalc(), S_OK);
        engine.ReadRoundSettings();
        resproc::CMachineLineProc machines;
        ASSERT_EQ(machines.Attach(&engine), S_OK);

        std::optional<workingdays::CCalendarDayScope> step;
        if (inStep)
            step.emplace();
        // Each change of the step after the project start was read.
        auto change = [&](int kind, LineKind lineKind, ILine* line) {
            SChange c = engine.Change();
            c.kind = kind;
            c.dataSet = DataSet::Jobs;
            c.lineKind = lineKind;
            c.line = IdOfLine(line);
            c.cell = kind == EK_CELL_CHANGED ? osgard::CPlanRecalcEnginePeer::m_JobCells(engine)[osgard::JC_Volume] : 0;
            engine.SetChange(c);
            osgard::CPlanRecalcEnginePeer::m_bStartDateRead(engine) = 1;
            EXPECT_EQ(machines.Prepare(), 1);
        };
        struct Sub {
            kv::ComPtr<ILine> line;
            double volume;
        };
        std::vector<Sub> subs;
        auto first = plan.AddJob(u"J", u"5");
        first->SetVolume(3);
        subs.push_back({NewMachine(plan, first), 3});
        change(EK_CELL_CHANGED, LineKind::Job, first);

        // A job that comes in with its machine, then a machine into the first job.
        auto second = plan.AddJob(u"J", u"4");
        second->SetVolume(5);
        subs.push_back({NewMachine(plan, second), 5});
        change(EK_LINE_INSERTED, LineKind::Job, second);
        subs.push_back({NewMachine(plan, first), 3});
        change(EK_LINE_INSERTED, LineKind::Machine, subs.back().line);
        step.reset();

        for (const Sub& s : subs)
            PutCellDouble(s.line, u"TotalPrice", -1);
        EXPECT_EQ(machines.RecalcAll(), 0);
        for (size_t i = 0; i < subs.size(); ++i) {
            double total = 0;
            GetCellDouble(subs[i].line, u"TotalPrice", &total);
            EXPECT_DOUBLE_EQ(total, 2 * 100 * subs[i].volume) << "machine " << i;
        }
        engine.EndRecalc();
        plan.Commit();
    }
}

}  // namespace
