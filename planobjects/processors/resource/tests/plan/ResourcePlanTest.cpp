// The resource processors on a plan of the real host objects: the document,
// its form and master, job lines, resource lines and the project calendar.
// The engine is connected through a test site and each processor is handed
// the change items a test names, so every case shows one step.
#include "PlanFixture.h"

#include "processors/resource/ResourceProcessors.h"

#include "recalc/CellAccess.h"
#include "PlanRecalcEnginePeer.h"
#include "osgard/LineProcessorSet.h"
#include "recalc/PlanRecalcEngine.h"
#include "recalc/ResourceJobs.h"
#include "workingdays/CalendarDayScope.h"

#include "common/testing/RecordingUndo.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/Undo.h"

#include <kvcom/module.h>
#include <kvstorage/storage.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace recalctest;
using namespace osgard;
namespace rp = osgard::resproc;

using rp::CSameResourceIndex;
using rp::FindSameResourceLine;
using rp::LinkResourceToJob;
using rp::ReadResourceRecord;
using rp::ReadResourceValue;
using rp::ResourceRecordMatches;
using rp::ResourceValueMatches;
using rp::SResourceRecord;
using rp::SResourceSide;
using rp::SResourceValue;
using rp::SResourceValueView;
using rp::ViewResourceValue;
using rp::SubLinesOf;

namespace {

// Answers 0 when the read leaves the value untouched, because the result of GetCellDouble is
// dropped. An expectation of 0 therefore can't tell an unset cell from a computed zero, so tests
// that need the difference put a nonzero value into the cell first.
double Num(ILine* line, const char16_t* cell)
{
    double v = 0;
    GetCellDouble(line, cell, &v);
    return v;
}

// Reads through the integer form of a cell, whatever form it was written in: the tests write
// "Duration" as the text "9" and read it back here as 9. Like Num, it answers 0 when nothing was
// read.
int Int(ILine* line, const char16_t* cell)
{
    int v = 0;
    GetCellInt(line, cell, &v);
    return v;
}

// The text the cell renders, so numbers and dates arrive as the user would see them. An unread
// cell gives an empty text.
std::u16string Txt(ILine* line, const char16_t* cell)
{
    std::u16string v;
    GetCellText(line, cell, v);
    return v;
}

// Converts for failure messages and comparisons, so that a mismatch in a Cyrillic text prints as
// readable UTF-8.
std::string U8(const std::u16string& s)
{
    return kv::ToUtf8(s);
}

// The number of job pairs the resource line lists, whether or not they still resolve to lines of
// the plan. It is -1 when the line hands out no job list, which keeps that case apart from a list
// that is there but empty (0).
int PairCount(ILine* resource)
{
    kv::ComPtr<IResourceJobLinks> links;
    int n = -1;
    if (GetResourceJobsGuid(resource, links.GetAddressOf()) && links)
        links->GetCount(&n);
    return n;
}

// A GuidData object holding the ID, as job lists hold their pairs.
kv::ComPtr<IUnknown> MakeGuid(const GUID& id)
{
    kv::ComPtr<_IData> data;
    kv::ComPtr<IGuidData> g;
    // Each part of the condition is evaluated only if the parts before it gave an object, so the
    // order of the checks must stay. A failure at any of them returns a null pointer, with the
    // object already made released by its ComPtr.
    if (FAILED(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, _IData::iid, data.PutVoid())) || !data ||
        data->QueryInterface(IGuidData::iid, g.PutVoid()) != S_OK || !g || FAILED(g->SetGUID(id)))
        return nullptr;
    return kv::ComPtr<IUnknown>(data.Get());
}

// The four values that tell one kind of resource from another in these tests: three texts and the
// price. The texts are plain pointers, so they must outlive the struct; the tests give it string
// literals.
struct Resource {
    const char16_t* code;
    const char16_t* name;
    const char16_t* unit;
    double price;
};

// A new line of the type made under `parent` with the insertion flags given.
kv::ComPtr<ILine> NewLine(ILine* parent, ITypeManager2* types, const char16_t* type, int flags)
{
    // The host writes the new line straight into this pointer through ppRetLine. The result of
    // InsertSubLine is dropped, so a refused insertion shows only as a null line, which callers
    // have to check before they write cells.
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    // The caller decides here whether the line goes into the parent at once (ISS_INSERT) and
    // whether the plan is told (ISS_NOTIFY). Without ISS_INSERT the line is made and returned but
    // stays outside the parent.
    s.iFlags = flags;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    parent->InsertSubLine(&s);
    return line;
}

// Writes just the cells that identify the kind. Rate, dates and totals keep what the new line was
// given, so a test that needs them sets them itself.
void WriteResource(ILine* line, const Resource& r)
{
    PutCellText(line, u"Code", r.code);
    PutCellText(line, u"Name", r.name);
    PutCellText(line, u"Unit", r.unit);
    PutCellDouble(line, u"Price", r.price);
}

// Drives the five processors by hand. A test edits the plan's lines directly, names the edit with
// Change, and passes it to a processor with Run, or with Prepare, Process, RecalcAll and Finish
// one at a time. The edits are inserted without notification, so a processor learns of an edit
// from the item the test gives it or from the cells it reads.
class ResourcePlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plan.Create(), "");
        // The site must stand between the plan and the engine before BeginRecalc: the engine gets
        // to the master, and through it to the lists and the calendar, by way of this object.
        kv::CreateObject(site.GetAddressOf(), plan.master.Get());
        engine.SetSite(site.Get(), 0);
        ASSERT_EQ(engine.BeginRecalc(), S_OK);
        // Both resource lists must be there before the processors are attached. A failed ASSERT in
        // SetUp keeps the test body from running, so the tests use these roots without checking
        // them again.
        ASSERT_TRUE(engine.Root(RT_MACHINES));
        ASSERT_TRUE(engine.Root(RT_MATERIALS));
        // Reads the rounding settings before any processor calculates, since the expected totals
        // below are rounded values, such as 2.234 kept as 2.23.
        engine.ReadRoundSettings();
        ASSERT_EQ(machines.Attach(&engine), S_OK);
        ASSERT_EQ(materials.Attach(&engine), S_OK);
        ASSERT_EQ(labour.Attach(&engine), S_OK);
        ASSERT_EQ(links.Attach(&engine), S_OK);
        ASSERT_EQ(costs.Attach(&engine), S_OK);
    }
    void TearDown() override
    {
        // The recalculation is closed before the plan commits, so the engine is no longer in a
        // cycle when the plan handles what the test left. googletest calls TearDown after a failed
        // SetUp too, so both calls also run on a partly prepared fixture.
        engine.EndRecalc();
        plan.Commit();
    }

    // Lines are compared by ID throughout the tests, since two interface pointers to one line need
    // not be equal. A failed read leaves the GUID zeroed.
    static GUID IdOf(ILine* line)
    {
        GUID id{};
        line->GetID(&id);
        return id;
    }
    // The volume is set through the job's own interface after the line is in the plan. Five days
    // is the default that the spending sums below divide by: a volume of 30 at rate 2 gives 60, or
    // 12 a day.
    kv::ComPtr<IPlanJobLine> Job(double volume, const char16_t* duration = u"5")
    {
        auto job = plan.AddJob(u"J", duration);
        job->SetVolume(volume);
        return job;
    }
    // Inserts without ISS_NOTIFY, so that no item is posted for the line. The test decides when
    // the processor hears of the insertion, if at all, by calling Change.
    kv::ComPtr<ILine> Add(ILine* parent, const char16_t* type)
    {
        return NewLine(parent, plan.types, type, ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE);
    }
    // The line is inside its parent before its cells are written. That is harmless here because
    // nothing is told to the processors until the test calls Change, by which time the kind is
    // complete.
    kv::ComPtr<ILine> AddResource(ILine* parent, const char16_t* type, const Resource& r)
    {
        auto line = Add(parent, type);
        if (line)
            WriteResource(line, r);
        return line;
    }
    // A material line of `r` under `job` at rate 2 over two days of March
    // 2027, inserted and its insertion told to the material processor.
    kv::ComPtr<ILine> AddDatedMaterial(ILine* job, const Resource& r)
    {
        auto sub = AddResource(job, u"Материал", r);
        PutCellDouble(sub, u"Rate", 2);
        const SYSTEMTIME from = Date(2027, 3, 1, 8), to = Date(2027, 3, 2, 17);
        PutCellDate(sub, u"StartDate", &from);
        PutCellDate(sub, u"FinishDate", &to);
        // Only makes the insertion the engine's current change. The caller still has to call Run
        // on the material processor, and before the next Change, which would replace this item.
        Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Material, sub);
        return sub;
    }
    // What the link operations need for the resource lines under `list`.
    SResourceSide SideOf(ILine* list)
    {
        // Leaves the form and the total price cell of the side unset. Linking and resolving pairs
        // works with the two roots; a caller that also updates total prices must fill in those two
        // fields, as the edit series further down does.
        SResourceSide side;
        side.jobsRoot = engine.Root(RT_JOBS).Get();
        side.resourceRoot = list;
        return side;
    }
    // Makes the engine's current change.
    void Change(int kind, DataSet dataSet, LineKind lineKind, ILine* line, int cell = 0, ILine* removed = nullptr)
    {
        // Starts from a copy of the engine's current change, so fields not assigned below keep
        // their earlier values. That includes removedFrom: a test that removes a sub-line must set
        // it after this call.
        osgard::SChange edited = engine.Change();
        edited.kind = kind;
        edited.dataSet = dataSet;
        edited.lineKind = lineKind;
        // An item without a line gets a zeroed ID instead of a read through a null pointer.
        edited.line = line ? IdOf(line) : GUID{};
        edited.cell = cell;
        edited.removedLine = removed;
        engine.SetChange(edited);
        // Lowers both flags that make Prepare queue every sub-line. If one stayed up, a processor
        // would recount the whole plan and the test would no longer show the effect of its single
        // item.
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = osgard::CPlanRecalcEnginePeer::m_bStartDateRead(engine) = 0;
    }
    // Prepare, then Process when the processor takes the change.
    int Run(CMasterObject& p)
    {
        // Process runs only when Prepare answers 0. Any other answer is handed back as it is, so
        // an expectation of 0 checks both calls at once.
        const int r = p.Prepare();
        return r == 0 ? p.Process() : r;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // processors go before the engine they were attached to, the engine before its site, and the
    // plan last of all.
    CPlan plan;
    kv::ComPtr<CEngineSite> site;
    CPlanRecalcEngine engine;
    rp::CMachineLineProc machines;
    rp::CMaterialLineProc materials;
    rp::CLabourLineProc labour;
    rp::CLinkLineProc links;
    rp::CUsersCostLineProc costs;
};

// The kind most tests share. With its price of 100, a machine's total price comes to 100 × rate ×
// volume, for example 2 × 100 × 10 = 2000.
const Resource kCrane{u"M1", u"Кран", u"маш.-ч", 100};

// Tells three insertions one after another to the same processor, so each step builds on the
// resource lines the earlier ones left. Kinds are compared letter by letter, which is why the
// lower-case name gets a line of its own.
TEST_F(ResourcePlan, InsertedMachineLinksToItsResourceLineOrCreatesOne)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    auto a = Job(30), b = Job(10);
    struct Step {
        IPlanJobLine* job;
        Resource machine;
        size_t resourceLines;
        int pairsOfFirst;
    } steps[] = {
        {a, kCrane, 1, 1},                                // a new kind appends a resource line
        {b, kCrane, 1, 2},                                // the same four texts link to it
        {b, {u"M1", u"кран", u"маш.-ч", 100}, 2, 2},      // letter case makes another kind
    };
    for (const Step& s : steps) {
        auto sub = AddResource(s.job, u"Машина", s.machine);
        ASSERT_TRUE(sub);
        Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Machine, sub);
        EXPECT_EQ(Run(machines), 0);
        // Read anew after each step, because a step may append a resource line. New lines go to
        // the end, so lines[0] stays the first crane, and its pair count must stay at 2 when the
        // third step makes another kind.
        const auto lines = SubLinesOf(list, GUID{}, true);
        ASSERT_EQ(lines.size(), s.resourceLines) << U8(s.machine.name);
        EXPECT_EQ(PairCount(lines[0]), s.pairsOfFirst) << U8(s.machine.name);
        EXPECT_EQ(U8(Txt(lines.back(), u"Name")), U8(s.machine.name));
    }
}

// Two resource lines of one kind stand in the list with a single job line. Removing the first
// leaves its twin to stand for the kind, so the job line stays; removing the second leaves none,
// and the job line goes with it.
TEST_F(ResourcePlan, RemovingTheLastResourceLineOfAKindRemovesItsJobLines)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    auto job = Job(30);
    AddResource(job, u"Машина", kCrane);
    auto first = AddResource(list, u"Машина", kCrane);
    auto second = AddResource(list, u"Машина", kCrane);
    for (auto* line : {first.Get(), second.Get()}) {
        kv::ComPtr<ILine> removed;
        list->RemoveSubLine(IdOf(line), removed.GetAddressOf());
        // The removed line can't be found in the list any more, so the item carries the line
        // itself beside its ID. The ComPtr above keeps it alive while the processor reads its
        // kind.
        Change(EK_LINE_REMOVED, DataSet::Machines, LineKind::Machine, removed, 0, removed);
        EXPECT_EQ(Run(machines), 0);
        const size_t left = SubLinesOf(job, engine.LineType(LT_MACHINE), true).size();
        EXPECT_EQ(left, line == first.Get() ? 1u : 0u) << "after removing the "
                                                       << (line == first.Get() ? "first" : "last") << " line";
    }
}

// The machine's work is 2 × 30 = 60. At 7.5 a day it takes 60 / 7.5 = 8 days. At 7 a day it would
// take 8.57, which is cut to 8 whole days, and the spending is then corrected to 60 / 8 = 7.5. The
// job's 5 days don't limit the result here.
TEST_F(ResourcePlan, MachineDaySpendingGivesDuration)
{
    struct Case {
        double daySpending;
        int duration;
        double spending;
    } cases[] = {{7.5, 8, 7.5}, {7, 8, 7.5}};
    for (const Case& c : cases) {
        auto job = Job(30);
        auto sub = AddResource(job, u"Машина", kCrane);
        PutCellDouble(sub, u"Rate", 2);
        PutCellDouble(sub, u"DaySpending", c.daySpending);
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, sub, engine.MachineCells()[HC_DaySpending]);
        EXPECT_EQ(Run(machines), 0);
        EXPECT_EQ(Int(sub, u"Duration"), c.duration) << c.daySpending;
        EXPECT_DOUBLE_EQ(Num(sub, u"DaySpending"), c.spending) << c.daySpending;
    }
}

// With rate 0 the work is 0 × 30 = 0, so the machine is expected to end with 0 days and 0 a day,
// although it began with 9 days against the job's 5. The test below tells a start date instead of
// a volume, and there a line without a rate keeps its 3 days.
TEST_F(ResourcePlan, JobChangeClampsMachineDuration)
{
    auto job = Job(30, u"5");
    auto sub = AddResource(job, u"Машина", kCrane);
    PutCellDouble(sub, u"Rate", 0);
    PutCellText(sub, u"Duration", u"9");
    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[osgard::JC_Volume]);
    // Called without Prepare, so this case covers the fitting done by Process alone.
    machines.Process();
    EXPECT_EQ(Int(sub, u"Duration"), 0);
    EXPECT_EQ(Num(sub, u"DaySpending"), 0);
}

// A job's change fits every sub-line of the family under it, each by its own
// rate and days, and leaves the other family's lines alone.
TEST_F(ResourcePlan, JobChangeFitsEachSubLineOfTheFamily)
{
    // The spending is rate × volume / fitted days for a volume of 30: 2 × 30 / 5 = 12 and 1.5 × 30
    // / 5 = 9. The fitted days are the line's own, unless they exceed the job's 5 or are 0 while
    // there is work to do.
    struct Sub {
        double rate;
        const char16_t* duration;
        int fitted;
        double daySpending;
    } subs[] = {
        {2, u"9", 5, 12},   // more days than the job's: the job's
        {0, u"3", 3, 0},    // no rate: no spending
        {1.5, u"0", 5, 9},  // no days for a job with work: the job's
    };
    // Each family runs with the other as its bystander, so the same table checks both processors
    // and also that neither touches the other's lines.
    struct Family {
        const char16_t* type;
        const char16_t* other;
        CMasterObject& proc;
    } families[] = {{u"Машина", u"Материал", machines}, {u"Материал", u"Машина", materials}};
    for (const Family& f : families) {
        auto job = Job(30, u"5");
        std::vector<kv::ComPtr<ILine>> lines;
        for (const Sub& sub : subs) {
            auto line = AddResource(job, f.type, kCrane);
            PutCellDouble(line, u"Rate", sub.rate);
            PutCellText(line, u"Duration", sub.duration);
            lines.push_back(line);
        }
        // Set up so that any fitting would show: its 9 days exceed the job's 5, and its rate of 2
        // would give a spending above 0. Unchanged values of 9 and 0 prove the processor passed it
        // by.
        auto other = AddResource(job, f.other, kCrane);
        PutCellDouble(other, u"Rate", 2);
        PutCellText(other, u"Duration", u"9");
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[osgard::JC_StartDate]);
        EXPECT_EQ(Run(f.proc), 0) << U8(f.type);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(Int(lines[i], u"Duration"), subs[i].fitted) << U8(f.type) << " " << i;
            EXPECT_DOUBLE_EQ(Num(lines[i], u"DaySpending"), subs[i].daySpending) << U8(f.type) << " " << i;
        }
        EXPECT_EQ(Int(other, u"Duration"), 9) << U8(f.type);
        EXPECT_EQ(Num(other, u"DaySpending"), 0) << U8(f.type);
    }
}

// A moved job's start and finish items each fit its sub-lines in one step:
// whatever changed in between (a sub-line's rate, the job's volume) is fitted
// again by the item after it.
TEST_F(ResourcePlan, JobItemsOfAStepFitWhatChangedBetweenThem)
{
    struct Family {
        const char16_t* type;
        CMasterObject& proc;
    } families[] = {{u"Машина", machines}, {u"Материал", materials}};
    for (const Family& f : families) {
        // Keeps all items of one family inside a single step. Within a step the processors may
        // keep what they have read, which is what could make a later item work with an old rate or
        // volume. It is made anew for each family.
        workingdays::CCalendarDayScope step;
        auto job = Job(30, u"5");
        auto line = AddResource(job, f.type, kCrane);
        PutCellDouble(line, u"Rate", 2);
        PutCellText(line, u"Duration", u"5");
        struct Item {
            const char* what;
            std::function<void()> between;
            int cell;
            // The values build on each other because the edits stay in place: 2 × 30 / 5 = 12,
            // then 3 × 30 / 5 = 18 after the new rate, then 3 × 40 / 5 = 24 after the new volume.
            double daySpending;
        } items[] = {
            {"the start", [] {}, osgard::JC_StartDate, 12},
            {"the finish, nothing changed", [] {}, osgard::JC_FinishDate, 12},
            {"the finish after a new rate", [&] { PutCellDouble(line, u"Rate", 3); }, osgard::JC_FinishDate, 18},
            {"the start after a new volume", [&] { job->SetVolume(40); }, osgard::JC_StartDate, 24},
        };
        for (const Item& item : items) {
            // Makes the edit without naming it to the engine. The only item told is the job's date
            // change that follows, so the new value has to be read from the line when that item is
            // handled.
            item.between();
            Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[item.cell]);
            EXPECT_EQ(Run(f.proc), 0) << U8(f.type) << ": " << item.what;
            EXPECT_DOUBLE_EQ(Num(line, u"DaySpending"), item.daySpending) << U8(f.type) << ": " << item.what;
        }
    }
}

// The insertion adds the sub-line's totals to those the resource line already holds, and rounds
// the results: 1.234 + 1 = 2.234 becomes 2.23, and 10.26 + 0.1 = 10.36 becomes 10.4. The starting
// totals are typed in without any pair behind them, so a sum made from the pairs would give 1 and
// 0.1 instead.
TEST_F(ResourcePlan, SecondMaterialOfAKindAddsToTheResourceTotals)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    auto job = Job(10);
    const Resource sand{u"S", u"Песок", u"т", 5};
    auto resource = AddResource(list, u"Материал", sand);
    PutCellDouble(resource, u"TotalQuantity", 1.234);
    PutCellDouble(resource, u"TotalCost", 10.26);
    auto sub = AddResource(job, u"Материал", sand);
    PutCellDouble(sub, u"TotalQuantity", 1);
    PutCellDouble(sub, u"TotalCost", 0.1);
    Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Material, sub);
    EXPECT_EQ(Run(materials), 0);
    ASSERT_EQ(SubLinesOf(list, GUID{}, true).size(), 1u);
    EXPECT_DOUBLE_EQ(Num(resource, u"TotalQuantity"), 2.23);
    EXPECT_DOUBLE_EQ(Num(resource, u"TotalCost"), 10.4);
    // One pair, from the sub-line just inserted; the totals typed into the resource line brought
    // none.
    EXPECT_EQ(PairCount(resource), 1);
}

// The work is 2 × 10 = 20. At 3 a day it needs 6.67 days, cut to 6, and the spending becomes 20 /
// 6. The line is marked as the main material and the job's duration follows its materials in this
// mode, so the job goes from 10 days to 6 as well.
TEST_F(ResourcePlan, MaterialDaySpendingGivesDurationAndMainMaterialSetsTheJob)
{
    auto job = Job(10, u"10");
    job->SetDurationCalcType(2);
    auto sub = AddResource(job, u"Материал", {u"S", u"Песок", u"т", 5});
    PutCellDouble(sub, u"Rate", 2);
    PutCellInt(sub, u"Main", 1);
    PutCellDouble(sub, u"DaySpending", 3);
    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Material, sub, engine.MaterialCells()[MC_DaySpending]);
    EXPECT_EQ(Run(materials), 0);
    EXPECT_EQ(Int(sub, u"Duration"), 6);
    EXPECT_DOUBLE_EQ(Num(sub, u"DaySpending"), 20.0 / 6);
    // The duration comes back inside a SYSTEMTIME that holds no date here: wDay carries the number
    // of days.
    SYSTEMTIME d{};
    job->GetDurationTime(&d);
    EXPECT_EQ(d.wDay, 6);
}

// Compares the two rules for "the same resource". The value rule lets prices differ a little:
// around 100, a difference of 0.0000005 still matches and 0.000002 does not. The text rule
// compares the texts the cells render, so its answer can differ from the value rule's for the same
// two lines.
TEST_F(ResourcePlan, ValueRuleAndTextRuleOfResourceIdentity)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    struct Case {
        Resource a, b;
        bool sameByValue;
    } cases[] = {
        {{u"C", u"N", u"U", 10}, {u"C", u"N", u"U", 10.000000001}, true},
        {{u"C", u"N", u"U", 100}, {u"C", u"N", u"U", 100.0000005}, true},
        {{u"C", u"N", u"U", 100}, {u"C", u"N", u"U", 100.000002}, false},
        {{u"C", u"Name", u"U", 10}, {u"C", u"name", u"U", 10}, false},
        {{u"A", u"BC", u"U", 1}, {u"AB", u"C", u"U", 1}, false},
    };
    for (const Case& c : cases) {
        auto job = Job(1);
        auto a = AddResource(list, u"Машина", c.a);
        auto b = AddResource(job, u"Машина", c.b);
        auto found = FindSameResourceLine(b, list);
        // The search may find nothing, so the pointer is tested before its ID is read. Comparing
        // with the ID of `a` also rules out a match with some other line.
        EXPECT_EQ(found && IdOf(found) == IdOf(a), c.sameByValue) << c.b.price << " " << U8(c.b.name);
        const int* m = engine.MachineCells();
        // The readers take the cell IDs by position: code, name, unit, price. Swapping two of them
        // would compare, for instance, names with codes and still compile.
        const int cells[4] = {m[HC_Code], m[HC_Name], m[HC_Unit], m[HC_Price]};
        const SResourceRecord ra = ReadResourceRecord(a, cells), rb = ReadResourceRecord(b, cells);
        // The text rule follows what the price cells render.
        EXPECT_EQ(ResourceRecordMatches(ra, rb), ra.Price == rb.Price && ra.Name == rb.Name && ra.Code == rb.Code);
        kv::ComPtr<ILine> gone;
        // Takes the case's resource line out again, so that the next case searches a list holding
        // just its own line.
        list->RemoveSubLine(IdOf(a), gone.GetAddressOf());
    }
    // "A" + "BC" and "AB" + "C" run together into the same text, so both records get the same key.
    // An equal key therefore only suggests a match, and the match itself must compare the fields
    // one by one.
    const SResourceRecord x(u"A", u"BC", u"U", u"1"), y(u"AB", u"C", u"U", u"1");
    EXPECT_EQ(x.Key, y.Key);
    EXPECT_FALSE(ResourceRecordMatches(x, y));
}

// Several reads of one line through CLineCells answer what the reads by
// cell ID answer one at a time: value and result alike, for a set cell, a
// cell never set, a text cell read as a number and an ID no cell has.
TEST_F(ResourcePlan, LineCellsReadWhatTheSingleReadsRead)
{
    auto job = Job(1);
    auto line = AddResource(job, u"Машина", kCrane);
    const int* m = engine.MachineCells();
    // The table mixes cells of different sorts on purpose: text, number, a rate and dates that
    // were not written here, and an ID outside the line's cells, so that failing reads are
    // compared as well as successful ones.
    const int ids[] = {m[HC_Name], m[HC_Price], m[HC_Rate], m[HC_Duration], m[HC_StartDate], 9999};
    const CLineCells cells(line);
    for (int id : ids) {
        // Both start at -1, so that a read which fails without writing leaves equal values, while
        // one that writes on only one of the two paths is caught.
        double one = -1, many = -1;
        EXPECT_EQ(cells.GetDouble(id, &many), GetCellDoubleByID(line, id, &one)) << id;
        EXPECT_EQ(many, one) << id;
        kv::Bstr a, b;
        EXPECT_EQ(cells.GetString(id, &b), GetCellStringByID(line, id, &a)) << id;
        EXPECT_TRUE(a.View() == b.View()) << id;
        // A text seen in place is the one read by copy.
        std::u16string text;
        std::u16string_view seen;
        // ViewText may decline to show a text in place, and then there is nothing to compare. When
        // it does answer, the copying read must succeed and give the same text.
        if (cells.ViewText(id, seen))
            EXPECT_TRUE(SUCCEEDED(cells.GetText(id, text)) && seen == text) << id;
    }
    // The value rule's texts seen in place are the ones read by copy, held by
    // the line or, once made, by the cells' objects.
    const int valueCells[4] = {m[HC_Code], m[HC_Name], m[HC_Unit], m[HC_Price]};
    // The pass over texts held by the line has to come first: the second pass makes the cells'
    // data objects, and from then on the texts are read through them.
    for (bool objects : {false, true}) {
        SCOPED_TRACE(objects ? "objects" : "held");
        for (int id : valueCells) {
            kv::ComPtr<_IData> data;
            if (objects)
                ASSERT_EQ(GetCellDataByID(line, id, data.GetAddressOf()), S_OK);
        }
        std::u16string_view name;
        EXPECT_TRUE(CLineCells(line).ViewText(m[HC_Name], name));
        // Declared before the view and kept in scope until the last comparison, because the view
        // is built with it and is read several times below.
        SResourceValue held;
        const SResourceValueView seen = ViewResourceValue(line, valueCells, held);
        const SResourceValue read = ReadResourceValue(line, valueCells);
        EXPECT_TRUE(seen.name == read.name.View() && seen.unit == read.unit.View() && seen.code == read.code.View());
        EXPECT_EQ(seen.price, read.price);
        EXPECT_TRUE(ResourceValueMatches(read, seen));
    }
}

// Walks the index through its rules for the step number. With 0 it looks at the list as it stands;
// with another number it keeps both hits and misses for as long as that same number is given and
// Drop is not called.
TEST_F(ResourcePlan, SameResourceIndexKeepsItsAnswersForOneStep)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    AddResource(list, u"Машина", {u"M2", u"Экскаватор", u"маш.-ч", 50});
    auto crane = AddResource(list, u"Машина", kCrane);
    auto job = Job(1);
    auto sub = AddResource(job, u"Машина", kCrane);
    auto other = AddResource(job, u"Машина", {u"M3", u"Каток", u"маш.-ч", 10});
    CSameResourceIndex index;
    // Turns a missing line into a zeroed ID, so that a wrong miss is reported as a failed
    // comparison and not as a read through a null pointer.
    auto idOf = [](const kv::ComPtr<ILine>& line) { return line ? IdOf(line) : GUID{}; };
    for (unsigned long long step : {0ull, 7ull}) {
        EXPECT_EQ(idOf(index.Find(sub, list, step)), IdOf(crane)) << step;
        EXPECT_FALSE(index.Find(other, list, step)) << step;
    }
    // Renamed within the step: the answer kept stands until the index is dropped.
    PutCellText(crane, u"Name", u"Кран башенный");
    EXPECT_EQ(idOf(index.Find(sub, list, 7)), IdOf(crane));
    EXPECT_FALSE(index.Find(sub, list, 0));
    index.Drop();
    EXPECT_FALSE(index.Find(sub, list, 7));
    // A later step reads the lines again, and the kept answers of a line with none go too.
    auto roller = AddResource(list, u"Машина", {u"M3", u"Каток", u"маш.-ч", 10});
    // The search after Drop read the list for step 7 before the roller was added, so step 7 still
    // misses it. Step 8 reads again and finds the roller, while the renamed crane stays without a
    // match.
    EXPECT_FALSE(index.Find(other, list, 7));
    EXPECT_EQ(idOf(index.Find(other, list, 8)), IdOf(roller));
    EXPECT_FALSE(index.Find(sub, list, 8));
}

// The resource line has no pairs, and the item says that its job list changed. Prepare then zeroes
// the total price of the line and of the others that are the same resource by value: the twin's
// price differs by only 0.0000001. The line with code M2 is another resource and keeps its 55.
TEST_F(ResourcePlan, EmptiedJobListZeroesTotalPriceOfTwins)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    auto a = AddResource(list, u"Машина", kCrane);
    auto twin = AddResource(list, u"Машина", {u"M1", u"Кран", u"маш.-ч", 100.0000001});
    auto other = AddResource(list, u"Машина", {u"M2", u"Кран", u"маш.-ч", 100});
    for (auto* l : {a.Get(), twin.Get(), other.Get()})
        PutCellDouble(l, u"TotalPrice", 55);
    Change(EK_CELL_CHANGED, DataSet::Machines, LineKind::Machine, a, engine.MachineCells()[HC_JobsGUID]);
    machines.Prepare();
    EXPECT_EQ(Num(a, u"TotalPrice"), 0);
    EXPECT_EQ(Num(twin, u"TotalPrice"), 0);
    EXPECT_EQ(Num(other, u"TotalPrice"), 55);
}

// An edit of a resource line queues the calculations its cell feeds, alike
// for both families but for "BaseQuantity", which only a material recounts.
// Which ones ran shows in cells the finish step rewrites: "RemainedQuantity"
// (quantities), "RemainedCost" (costs) and "StartDateDeviation" (dates).
TEST_F(ResourcePlan, ResourceLineEditsQueueTheirCalculations)
{
    // Holds what differs between the two families. The table of cell IDs belongs to the family's
    // own line type, so an index from the machine table must not be used with the material cells.
    struct Family {
        CMasterObject& proc;
        RootIndex root;
        DataSet dataSet;
        LineKind lineKind;
        const char16_t* type;
        const int* cells;
    } families[] = {
        {machines, RT_MACHINES, DataSet::Machines, LineKind::Machine, u"Машина", engine.MachineCells()},
        {materials, RT_MATERIALS, DataSet::Materials, LineKind::Material, u"Материал", engine.MaterialCells()},
    };
    struct Case {
        const char* cell;
        int index[2];          // the cell in the machine and in the material table
        const char* runs[2];   // Q, C, D: the calculations that run for a machine, for a material
    } cases[] = {
        {"BaseQuantity", {HC_BaseQuantity, MC_BaseQuantity}, {"", "Q"}},
        {"TotalQuantity", {HC_TotalQuantity, MC_TotalQuantity}, {"QC", "QC"}},
        {"ActualQuantity", {HC_ActualQuantity, MC_ActualQuantity}, {"Q", "Q"}},
        {"AvailableQuantity", {HC_AvailableQuantity, MC_AvailableQuantity}, {"Q", "Q"}},
        {"Price", {HC_Price, MC_Price}, {"C", "C"}},
        {"ActualCost", {HC_ActualCost, MC_ActualCost}, {"C", "C"}},
        {"ResourceBaseCost", {HC_ResourceBaseCost, MC_ResourceBaseCost}, {"C", "C"}},
        {"ResourceBaseStartDate", {HC_ResourceBaseStartDate, MC_ResourceBaseStartDate}, {"D", "D"}},
        {"ResourceBaseFinishDate", {HC_ResourceBaseFinishDate, MC_ResourceBaseFinishDate}, {"D", "D"}},
        {"Name", {HC_Name, MC_Name}, {"", ""}},
    };
    for (int f = 0; f < 2; ++f) {
        const Family& family = families[f];
        for (const Case& c : cases) {
            // A fresh line for each case, so that cells rewritten by an earlier case can't be
            // taken for the work of this one.
            auto line = AddResource(engine.Root(family.root).Get(), family.type, kCrane);
            // The 5, 5 and "-" are marks. A calculation that runs replaces its mark, since the
            // line has no jobs and no base dates behind such values; a mark still in place means
            // that the calculation was not queued.
            PutCellDouble(line, u"RemainedQuantity", 5);
            PutCellDouble(line, u"RemainedCost", 5);
            PutCellText(line, u"StartDateDeviation", u"-");
            Change(EK_CELL_CHANGED, family.dataSet, family.lineKind, line, family.cells[c.index[f]]);
            ASSERT_EQ(Run(family.proc), 0) << U8(family.type) << " " << c.cell;
            // Run only queues the calculations; they write their cells in Finish. Without this
            // call each case would find its marks untouched.
            ASSERT_EQ(family.proc.Finish(), 0);
            // The letters are added in the fixed order Q, C, D, so the table must spell its
            // expectations in that order too.
            std::string ran;
            if (Num(line, u"RemainedQuantity") != 5)
                ran += 'Q';
            if (Num(line, u"RemainedCost") != 5)
                ran += 'C';
            if (Txt(line, u"StartDateDeviation") != u"-")
                ran += 'D';
            EXPECT_EQ(ran, c.runs[f]) << U8(family.type) << " " << c.cell;
        }
    }
}

// The deviation is the current date minus the base date in working days, with a part of a day
// counted as a whole one: one day gives 1, one day and one minute gives 2, and a start before its
// base gives a negative number. Without a base date the text says that none is set.
TEST_F(ResourcePlan, BasePlanDeviationTexts)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    auto line = AddResource(list, u"Машина", kCrane);
    // Used without a processor. The deviations need the calendar for counting working days; no
    // form is given because no sums are made here.
    rp::CResourceHelper helper;
    helper.jobsRoot = engine.Root(RT_JOBS).Get();
    helper.calendar = engine.Calendar();
    // 1 March 2027 is a Monday; the default calendar works Monday to Friday.
    struct Case {
        SYSTEMTIME current, base;
        const char16_t* text;
    } cases[] = {
        {Date(2027, 3, 2, 8), Date(2027, 3, 1, 8), u"1 дн"},
        {Date(2027, 3, 2, 8, 1), Date(2027, 3, 1, 8), u"2 дн"},
        {Date(2027, 3, 1, 8), Date(2027, 3, 2, 8), u"-1 дн"},
        {Date(2027, 3, 1, 8), Date(2027, 3, 1, 8), u"0 дн"},
        {Date(2027, 3, 1, 8), SYSTEMTIME{}, u"Не задан"},
    };
    for (const Case& c : cases) {
        PutCellDate(line, u"StartDate", &c.current);
        PutCellDate(line, u"ResourceBaseStartDate", &c.base);
        helper.CalcStartDateDeviation(line);
        EXPECT_EQ(U8(Txt(line, u"StartDateDeviation")), U8(c.text)) << DateText(c.current);
    }
    // Clearing writes a deviation of zero days right away. It also empties the base dates, which
    // the recount below shows: with current dates present and no base, both texts change to the
    // "not set" wording.
    helper.ClearBasePlan(line);
    EXPECT_EQ(U8(Txt(line, u"StartDateDeviation")), "0 дн");
    EXPECT_EQ(U8(Txt(line, u"FinishDateDeviation")), "0 дн");
    // The finish date has not been written so far, while the start date still holds the value of
    // the last case. Both current dates are thus present, and only the missing base can decide the
    // texts.
    const SYSTEMTIME current = Date(2027, 3, 2, 8);
    PutCellDate(line, u"FinishDate", &current);
    helper.CalcStartDateDeviation(line);
    helper.CalcFinishDateDeviation(line);
    EXPECT_EQ(U8(Txt(line, u"StartDateDeviation")), "Не задан");
    EXPECT_EQ(U8(Txt(line, u"FinishDateDeviation")), "Не задан");
}

// The resource's period runs from the earliest start to the latest finish of its sub-lines. The
// pair of the removed job must not count: with it the start would be 1 March instead of 8 March.
TEST_F(ResourcePlan, ResourcePeriodLeavesOutPairsOfRemovedJobs)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource sand{u"S", u"Песок", u"т", 5};
    auto early = Job(1), late = Job(1);
    auto resource = AddResource(list, u"Материал", sand);
    struct Use {
        IPlanJobLine* job;
        SYSTEMTIME start, finish;
    } uses[] = {{early, Date(2027, 3, 1, 8), Date(2027, 3, 3, 17)}, {late, Date(2027, 3, 8, 8), Date(2027, 3, 9, 17)}};
    const SResourceSide side = SideOf(list);
    for (const Use& u : uses) {
        auto sub = AddResource(u.job, u"Материал", sand);
        PutCellDate(sub, u"StartDate", &u.start);
        PutCellDate(sub, u"FinishDate", &u.finish);
        ASSERT_EQ(LinkResourceToJob(side, u.job, sub), S_OK);
    }
    kv::ComPtr<ILine> gone;
    // Removed straight from the job list and told to no processor, so the resource line still
    // lists the pair. The helper has to find out for itself that the job is gone.
    plan.jobs->RemoveSubLine(IdOf(early), gone.GetAddressOf());
    rp::CResourceHelper helper;
    helper.jobsRoot = side.jobsRoot;
    helper.CalcStartDate(resource);
    helper.CalcFinishDate(resource);
    SYSTEMTIME s{}, f{};
    GetCellDate(resource, u"StartDate", &s);
    GetCellDate(resource, u"FinishDate", &f);
    EXPECT_EQ(DateText(s), "2027-03-08 08:00");
    EXPECT_EQ(DateText(f), "2027-03-09 17:00");
}

// The total amount is 3 × 2.5 = 7.5, kept as 8. The total price is 100 × 2.5 = 250: it is counted
// from the volume and not from the rounded amount, which would give 800.
TEST_F(ResourcePlan, LabourTotalsAndInputChecks)
{
    auto job = Job(2.5);
    auto line = Add(job, u"Затраты");
    PutCellDouble(line, u"Amount", 3);
    PutCellDouble(line, u"Price", 100);
    labour.CalcTotalAmount(job, line);
    labour.CalcTotalPrice(job, line);
    EXPECT_EQ(Int(line, u"TotalAmount"), 8);
    EXPECT_DOUBLE_EQ(Num(line, u"TotalPrice"), 250);

    // Sets the number of decimals that the input check rounds to. The last case depends on it: at
    // two decimals -0.0001 becomes 0 and passes.
    osgard::CPlanRecalcEnginePeer::m_nRoundOne(engine) = 2;
    struct Case {
        const char16_t* cell;
        int index;
        double typed, kept;
    } cases[] = {
        {u"Quantity", CC_Quantity, -1, 0},
        {u"Rate", CC_Rate, -3, 0},
        {u"Price", CC_Price, -5, 0},
        {u"Rate", CC_Rate, -0.0001, -0.0001},  // rounds to 0, which is not below 0
    };
    for (const Case& c : cases) {
        // The check looks at the rounded value but leaves the typed one alone when it passes, so
        // -0.0001 stays in the cell as it was typed, while the values that are really negative are
        // replaced by 0.
        PutCellDouble(line, c.cell, c.typed);
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Cost, line, engine.CostCells()[c.index]);
        EXPECT_EQ(labour.Prepare(), 0) << U8(c.cell);
        EXPECT_DOUBLE_EQ(Num(line, c.cell), c.kept) << U8(c.cell) << " " << c.typed;
    }
}

// Crews are the work in minutes divided by the working minutes of the period, rounded up. A day
// from 8 to 17 counts 540 minutes here. A period with no working minute gives one crew, which also
// keeps the count clear of a division by zero.
TEST_F(ResourcePlan, LabourBrigades)
{
    auto job = Job(10);
    auto line = Add(job, u"Затраты");
    PutCellDouble(line, u"Rate", 2);
    struct Case {
        SYSTEMTIME from, to;
        int brigades;
    } cases[] = {
        {Date(2027, 3, 1, 8), Date(2027, 3, 1, 17), 3},  // 2 * 60 * 10 / 540 = 2.2
        {Date(2027, 3, 6, 8), Date(2027, 3, 7, 17), 1},  // Saturday and Sunday: no working minute
    };
    for (const Case& c : cases) {
        PutCellDate(line, u"StartDate", &c.from);
        PutCellDate(line, u"FinishDate", &c.to);
        EXPECT_EQ(labour.CalcBrigades(line, job), c.brigades) << DateText(c.from);
    }
}

// A moved job's start and finish items each set its crews from its labour
// line in one step: whatever changed in between (the line's rate, the job's
// volume, crews typed) is counted again by the item after it.
TEST_F(ResourcePlan, JobItemsOfAStepSetCrewsFromWhatChangedBetweenThem)
{
    // One step for all five items, so that crews counted for one item could be kept and wrongly
    // used for the next.
    workingdays::CCalendarDayScope step;
    auto job = Job(10);
    auto line = Add(job, u"Затраты");
    PutCellDouble(line, u"Rate", 2);
    const SYSTEMTIME from = Date(2027, 3, 1, 8), to = Date(2027, 3, 1, 17);
    PutCellDate(line, u"StartDate", &from);
    PutCellDate(line, u"FinishDate", &to);
    struct Item {
        const char* what;
        std::function<void()> between;
        int cell;
        int crews;
    } items[] = {
        {"the start", [] {}, osgard::JC_StartDate, 3},                  // 2 * 60 * 10 / 540 = 2.2
        {"the finish, nothing changed", [] {}, osgard::JC_FinishDate, 3},
        {"the finish after a new rate", [&] { PutCellDouble(line, u"Rate", 3); }, osgard::JC_FinishDate, 4},
        {"the start after a new volume", [&] { job->SetVolume(40); }, osgard::JC_StartDate, 14},
        {"the finish after crews typed", [&] { job->SetBrigadesQuantity(9); }, osgard::JC_FinishDate, 14},
    };
    for (const Item& item : items) {
        item.between();
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[item.cell]);
        // The crews are set while the item is being prepared, so Process is not needed, and the
        // answer of Prepare is not what this test is about.
        labour.Prepare();
        int crews = 0;
        job->GetBrigadesQuantity(&crews);
        EXPECT_EQ(crews, item.crews) << item.what;
    }
}

// Both labour lines are queued for the finish step, the one without a job first. Finish must pass
// over it and still give the second line its dates; had it stopped at the first, that line would
// keep the dates it was made with.
TEST_F(ResourcePlan, LabourFinishSkipsLinesWithoutJob)
{
    auto job = Job(10, u"3");
    job->SetDurationCalcType(1);
    const SYSTEMTIME start = Date(2027, 3, 1, 8);
    job->SetStartDate(start);
    // With no crews there is nothing to divide the work by. The line's period then shrinks to the
    // job's start, yet its duration is still 1 day and not 0.
    job->SetBrigadesQuantity(0);
    auto orphan = Add(plan.jobs, u"Затраты");
    auto line = Add(job, u"Затраты");
    for (auto* l : {orphan.Get(), line.Get()}) {
        PutCellDouble(l, u"Quantity", 1);
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Cost, l, engine.CostCells()[CC_Quantity]);
        labour.Prepare();
    }
    EXPECT_EQ(labour.Finish(), 0);
    SYSTEMTIME s{}, f{};
    GetCellDate(line, u"StartDate", &s);
    GetCellDate(line, u"FinishDate", &f);
    EXPECT_EQ(DateText(s), DateText(start));
    EXPECT_EQ(DateText(f), DateText(start)) << "no brigades: the period is its start";
    EXPECT_EQ(Int(line, u"Duration"), 1);
}

// A cost linked to the volume is multiplied by it: 150 × 12 = 1800, then 150 × 20 = 3000 after the
// volume changes. A cost without the link stays at 150 both times.
TEST_F(ResourcePlan, AdditionalCostTotals)
{
    auto job = Job(12);
    auto linked = Add(job, u"Доп_затраты");
    auto plain = Add(job, u"Доп_затраты");
    // Linked to the volume but placed below another cost line. The processor goes over the job's
    // direct sub-lines, so this one keeps a total of 0, where a walk through all levels would give
    // 1 × 20 = 20.
    auto nested = Add(linked, u"Доп_затраты");
    PutCellDouble(linked, u"Cost", 150);
    PutCellInt(linked, u"LinkVolume", 1);
    PutCellDouble(plain, u"Cost", 150);
    PutCellDouble(nested, u"Cost", 1);
    PutCellInt(nested, u"LinkVolume", 1);
    for (auto* l : {linked.Get(), plain.Get()}) {
        Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::ExtraCost, l);
        EXPECT_EQ(Run(costs), 0);
    }
    EXPECT_DOUBLE_EQ(Num(linked, u"CostTotal"), 1800);
    EXPECT_DOUBLE_EQ(Num(plain, u"CostTotal"), 150);

    job->SetVolume(20);
    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[osgard::JC_Volume]);
    EXPECT_EQ(Run(costs), 0);
    EXPECT_DOUBLE_EQ(Num(linked, u"CostTotal"), 3000);
    EXPECT_DOUBLE_EQ(Num(plain, u"CostTotal"), 150);
    EXPECT_DOUBLE_EQ(Num(nested, u"CostTotal"), 0) << "second-level lines are not the job's";
}

// Three jobs joined by a-b, b-c and a-c. An edited delay or link type asks for the job graph to be
// checked again, while the critical mark does not. When job b goes, both links that touch it go
// too, and only a-c is left.
TEST_F(ResourcePlan, LinksFollowTheirJobs)
{
    auto a = Job(1), b = Job(1), c = Job(1);
    auto ab = plan.AddLink(a, b), bc = plan.AddLink(b, c), ac = plan.AddLink(a, c);
    struct Case {
        int index;
        bool rebuild;
    } cases[] = {{LC_Delay, true}, {LC_Critical, false}, {LC_Type, true}};
    for (const Case& k : cases) {
        // Lowered before each case, because an earlier case may have raised it and nothing in this
        // loop takes it back.
        osgard::CPlanRecalcEnginePeer::m_bCheckGraph(engine) = 0;
        Change(EK_CELL_CHANGED, DataSet::Links, LineKind::Link, ab, engine.LinkCells()[k.index]);
        EXPECT_EQ(Run(links), 0);
        EXPECT_EQ(osgard::CPlanRecalcEnginePeer::m_bCheckGraph(engine), k.rebuild ? 1 : 0) << k.index;
    }
    kv::ComPtr<ILine> removed;
    // The job is really taken out of the plan, and the item then tells the link processor. Finding
    // and removing the links that named the job is the processor's part.
    plan.jobs->RemoveSubLine(IdOf(b), removed.GetAddressOf());
    Change(EK_LINE_REMOVED, DataSet::Jobs, LineKind::Job, removed, 0, removed);
    EXPECT_EQ(Run(links), 0);
    const auto left = SubLinesOf(plan.links, GUID{}, true);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(IdOf(left[0]), IdOf(ac));

    Change(EK_LINE_INSERTED, DataSet::Links, LineKind::Link, ac);
    Run(links);
    // A link is registered with the calendar under its own ID, as jobs are. The insertion item
    // registers it and the removal item takes it out again, which the S_FALSE answer below shows.
    EXPECT_EQ(plan.calendar->IsJobRegistered(IdOf(ac)), S_OK);
    // The line stays in the list; only its removal is told. That is enough here, since the test
    // looks at the calendar's registration and not at the list.
    Change(EK_LINE_REMOVED, DataSet::Links, LineKind::Link, ac, 0, ac);
    Run(links);
    EXPECT_EQ(plan.calendar->IsJobRegistered(IdOf(ac)), S_FALSE);
}

}  // namespace

namespace {

// A line's "Spending": its mode, then each period's minutes and value.
std::vector<double> SpendingValues(ILine* line)
{
    std::vector<double> out;
    kv::ComPtr<_IData> data;
    kv::ComPtr<ITimeDivisionData> td;
    if (FAILED(GetCellData(line, u"Spending", data.GetAddressOf())) || !data ||
        data->QueryInterface(ITimeDivisionData::iid, td.PutVoid()) != S_OK)
        return out;
    int mode = -1, size = 0;
    td->GetMode(&mode);
    td->GetSize(&size);
    out.push_back(mode);
    for (int i = 0; i < size; ++i) {
        // Both ends are turned into minutes, so that two periods are equal when they begin and end
        // at the same minute. The values are compared exactly, without a tolerance.
        STimeDivision d{};
        td->Get(i, &d);
        out.insert(out.end(), {double(common::DateToMinutes(common::DateFromSystemTime(d.stBegin))),
                               double(common::DateToMinutes(common::DateFromSystemTime(d.stEnd))), d.dblValue});
    }
    return out;
}

// Compares a processor that keeps things between its passes with a new one that has kept nothing:
// both work on the same plan, and the state of the machine lines must come out the same.
class MachinePlan : public ResourcePlan {
protected:
    // Every spending and total price of the machines, resource lines and sub-lines.
    std::vector<std::vector<double>> MachineState()
    {
        // Takes in the resource lines and the sub-lines at any depth below the jobs, with two
        // entries for each line. The entries follow the order of the walk, so a state is only
        // comparable with another one taken while the same lines stand in the same order.
        std::vector<std::vector<double>> out;
        for (ILine* root : {engine.Root(RT_MACHINES).Get(), engine.Root(RT_JOBS).Get()})
            for (const auto& line : SubLinesOf(root, engine.LineType(LT_MACHINE), false)) {
                out.push_back(SpendingValues(line));
                out.push_back({Num(line, u"TotalPrice")});
            }
        return out;
    }
    // Three jobs over overlapping days, each with a crane for its whole
    // period, inserted one after another.
    void AddCranes(std::vector<kv::ComPtr<IPlanJobLine>>& jobs, std::vector<kv::ComPtr<ILine>>& subs)
    {
        // The jobs have volumes 10, 11 and 12 and periods of 1-4, 2-5 and 3-6 March. The overlap
        // makes the resource line add up several machines on the same day, so a sub-line left out
        // or counted twice changes its spending.
        for (int i = 0; i < 3; ++i) {
            auto job = Job(10 + i);
            job->SetDurationCalcType(0);
            job->SetStartDate(Date(2027, 3, 1 + i, 8));
            job->SetFinishDate(Date(2027, 3, 4 + i, 17));
            auto sub = AddResource(job, u"Машина", kCrane);
            PutCellDouble(sub, u"Rate", 2);
            const SYSTEMTIME from = Date(2027, 3, 1 + i, 8), to = Date(2027, 3, 4 + i, 17);
            PutCellDate(sub, u"StartDate", &from);
            PutCellDate(sub, u"FinishDate", &to);
            Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Machine, sub);
            // An ASSERT in a helper ends only the helper. That is why callers test HasFatalFailure
            // before they use the two lists, which may be shorter than three.
            ASSERT_EQ(Run(machines), 0);
            jobs.push_back(job);
            subs.push_back(sub);
        }
    }
    using Jobs = std::vector<kv::ComPtr<IPlanJobLine>>;
    using Subs = std::vector<kv::ComPtr<ILine>>;
    struct SBetween {
        const char* name;
        std::function<void(const Jobs& jobs, const Subs& subs)> between;
    };
    // For each case: three new cranes (AddCranes), a step of `machines` that
    // moves every job, the case's changes, a step that moves the first job;
    // then the machines must be as a processor that kept nothing leaves them
    // after that last step. A step ends with the full pass and the finish
    // step; with `attach` the first step of each case starts from nothing.
    void ExpectLaterStepsMatchFreshOnes(const std::vector<SBetween>& cases, bool attach)
    {
        // The plan is not reset between cases: each one adds three more jobs and cranes, and what
        // an earlier case changed stays. A case must therefore use the jobs and sub-lines it is
        // handed and not count on the plan's totals.
        for (const SBetween& c : cases) {
            Jobs jobs;
            Subs subs;
            AddCranes(jobs, subs);
            if (HasFatalFailure())
                return;
            // One step as the engine would run it: the jobs' items, the full pass, then the finish
            // step. `moved` says how many jobs, from the first on, have their start date told. The
            // ASSERTs leave this lambda only, and the case goes on after a failure.
            auto step = [&](rp::CMachineLineProc& proc, size_t moved) {
                for (size_t i = 0; i < moved; ++i) {
                    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, jobs[i],
                           engine.JobCells()[osgard::JC_StartDate]);
                    ASSERT_EQ(Run(proc), 0) << c.name;
                }
                ASSERT_EQ(proc.RecalcAll(), 0) << c.name;
                ASSERT_EQ(proc.Finish(), 0) << c.name;
            };
            // Attaching again makes the processor forget what it kept from earlier cases. Without
            // it the processor carries this over, which is what the callers that pass false want
            // to try out.
            if (attach)
                ASSERT_EQ(machines.Attach(&engine), S_OK);
            step(machines, jobs.size());
            c.between(jobs, subs);
            if (HasFatalFailure())
                return;
            step(machines, 1);
            // Taken before the fresh processor touches the plan. That one repeats the same last
            // step over the same lines, so a value it changes is one that the long-lived processor
            // had left out of date.
            const auto finished = MachineState();

            rp::CMachineLineProc fresh;
            ASSERT_EQ(fresh.Attach(&engine), S_OK);
            step(fresh, 1);
            EXPECT_EQ(MachineState(), finished) << c.name;
        }
    }
    // Every day works the given shift.
    void EveryDay(SHIFT shift)
    {
        // One value for all seven weekdays, so weekends are treated like the other days and the
        // expected minutes don't depend on where a period falls in the week.
        const int week[7] = {0, 0, 0, 0, 0, 0, 0};
        plan.calendar->SetWeek(GUID_NULL, week);
        int set = 0;
        // The calendar hands back the number of the new shift set, and the call after it needs
        // that number, so the two can't be swapped.
        plan.calendar->AddShiftSet(&shift, 1, &set);
        plan.calendar->SetJobShiftSet(GUID_NULL, set);
    }
};

// The work is 2 × 60 × 30 = 3600 machine minutes, and a day of this shift has 540. The amount is
// the work divided by the minutes of the period, rounded up, and it is 1 when the period has no
// working minute at all.
TEST_F(MachinePlan, AmountFollowsTheWorkingMinutesOfThePeriod)
{
    EveryDay({1, 8, 0, 17, 0});
    struct Case {
        SYSTEMTIME from, to;
        int amount;
    } cases[] = {
        {Date(2027, 3, 1, 8), Date(2027, 3, 3, 17), 3},  // 2 * 60 * 30 / 1620 = 2.2
        {Date(2027, 3, 1, 8), Date(2027, 3, 3, 8), 4},   // 3600 / 1080 = 3.3
        {Date(2027, 3, 1, 8), Date(2027, 3, 1, 8), 1},   // no working minute
    };
    for (const Case& c : cases) {
        auto job = Job(30);
        job->SetDurationCalcType(0);
        auto sub = AddResource(job, u"Машина", kCrane);
        PutCellDouble(sub, u"Rate", 2);
        PutCellDate(sub, u"StartDate", &c.from);
        PutCellDate(sub, u"FinishDate", &c.to);
        EXPECT_EQ(machines.ComputeMachineAmount(sub, job), c.amount) << DateText(c.to);
        // The same amount has to come out when the processor is told of a changed rate: Prepare
        // alone writes it into the cell.
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, sub, engine.MachineCells()[HC_Rate]);
        EXPECT_EQ(machines.Prepare(), 0);
        EXPECT_EQ(Int(sub, u"Amount"), c.amount) << DateText(c.to);
    }
}

// The work is 2 × 60 × 30 = 3600 minutes, shared by 2 machines: 1800 minutes each. Three days of
// 480 make 1440, and the remaining 360 end at 14:00 on the fourth day. The machine thus gets a
// finish of its own, well before the job's on 31 March.
TEST_F(MachinePlan, WorkOfATypeOneJobSetsTheMachinePeriod)
{
    EveryDay({1, 8, 0, 16, 0});
    auto job = Job(30);
    job->SetDurationCalcType(1);
    const SYSTEMTIME start = Date(2027, 3, 1, 8);
    job->SetStartDate(start);
    job->SetFinishDate(Date(2027, 3, 31, 16));
    auto sub = AddResource(job, u"Машина", kCrane);
    PutCellDouble(sub, u"Rate", 2);
    PutCellDouble(sub, u"Amount", 2);
    SYSTEMTIME finish{};
    int days = 0;
    ASSERT_TRUE(machines.ComputeMachineFinish(job, sub, finish, days));
    EXPECT_EQ(DateText(finish), "2027-03-04 14:00");  // 1800 minutes: 360 into the fourth day
    EXPECT_EQ(days, 4);

    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, sub, engine.MachineCells()[HC_Amount]);
    // The item only queues the sub-line; its dates and duration are written by Finish. The finish
    // computed above is returned to the caller, and the cells are checked after the queued path
    // has run.
    EXPECT_EQ(machines.Prepare(), 0);
    EXPECT_EQ(machines.Finish(), 0);
    SYSTEMTIME s{}, f{};
    GetCellDate(sub, u"StartDate", &s);
    GetCellDate(sub, u"FinishDate", &f);
    EXPECT_EQ(DateText(s), "2027-03-01 08:00");
    EXPECT_EQ(DateText(f), "2027-03-04 14:00");
    EXPECT_EQ(Int(sub, u"Duration"), 4);
}

// A machine directly under the job list has no job to take a volume or period from. It is told
// first, so that it comes ahead of the good sub-line, which must still get its total price of 2 ×
// 100 × 10.
TEST_F(MachinePlan, SubLinesWithoutJobDoNotStallTheSets)
{
    auto orphan = AddResource(plan.jobs, u"Машина", kCrane);
    auto job = Job(10);
    auto sub = AddResource(job, u"Машина", kCrane);
    PutCellDouble(sub, u"Rate", 2);
    PutCellDouble(sub, u"Price", 100);
    const SYSTEMTIME from = Date(2027, 3, 1, 8), to = Date(2027, 3, 2, 17);
    PutCellDate(sub, u"StartDate", &from);
    PutCellDate(sub, u"FinishDate", &to);
    for (auto* l : {orphan.Get(), sub.Get()}) {
        Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Machine, l);
        // The answers are not checked, because the line without a job takes part in this loop and
        // only the later passes matter here.
        machines.Prepare();
        machines.Process();
    }
    // Run twice because a line that can't be handled might stay queued and get in the way of the
    // next step only. The total price is set to 0 before each cycle, so the value of the first
    // can't pass for the second's.
    for (int cycle = 0; cycle < 2; ++cycle) {
        PutCellDouble(sub, u"TotalPrice", 0);
        Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, sub, engine.MachineCells()[HC_Duration]);
        machines.Prepare();
        machines.Process();
        EXPECT_EQ(machines.RecalcAll(), 0) << cycle;
        EXPECT_EQ(machines.Finish(), 0) << cycle;
        EXPECT_DOUBLE_EQ(Num(sub, u"TotalPrice"), 2 * 100 * 10) << "cycle " << cycle;
    }
}

// The finish step's own full pass, right after the full pass of the step,
// leaves every spending and total price as a new processor's full pass over
// all the sub-lines leaves them, whatever moved between the two passes.
TEST_F(MachinePlan, FinishRecountMatchesAFreshRecount)
{
    EveryDay({1, 8, 0, 17, 0});
    ILine* list = engine.Root(RT_MACHINES).Get();
    struct Case {
        // A plain function pointer is enough because these lambdas capture nothing; they get the
        // jobs, the sub-lines and the resource list as arguments.
        const char* name;
        void (*between)(const std::vector<kv::ComPtr<IPlanJobLine>>& jobs, const std::vector<kv::ComPtr<ILine>>& subs,
                        ILine* list);
    };
    const Case cases[] = {
        {"nothing", [](auto&, auto&, ILine*) {}},
        {"a sub-line's rate", [](auto&, auto& subs, ILine*) { PutCellDouble(subs[1], u"Rate", 3.5); }},
        {"a sub-line's price", [](auto&, auto& subs, ILine*) { PutCellDouble(subs[2], u"Price", 120); }},
        {"a job's volume", [](auto& jobs, auto&, ILine*) { jobs[0]->SetVolume(17); }},
        {"a sub-line's period",
         [](auto&, auto& subs, ILine*) {
             // Moves the finish beyond the last day of the three overlapping periods, so that the
             // spending of the resource line has to grow by new days and not only change its
             // values.
             const SYSTEMTIME to = Date(2027, 3, 9, 17);
             PutCellDate(subs[0], u"FinishDate", &to);
         }},
        {"a resource line's spending",
         [](auto&, auto&, ILine* list) {
             for (const auto& line : SubLinesOf(list, GUID{}, true)) {
                 kv::ComPtr<_IData> data;
                 kv::ComPtr<ITimeDivisionData> td;
                 if (SUCCEEDED(GetCellData(line, u"Spending", data.GetAddressOf())) && data &&
                     data->QueryInterface(ITimeDivisionData::iid, td.PutVoid()) == S_OK)
                     td->Clear();
             }
         }},
    };
    for (const Case& c : cases) {
        std::vector<kv::ComPtr<IPlanJobLine>> jobs;
        std::vector<kv::ComPtr<ILine>> subs;
        AddCranes(jobs, subs);
        if (HasFatalFailure())
            return;
        // The step: the jobs' dates moved, the full pass, then the finish step.
        for (const auto& job : jobs) {
            Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, job, engine.JobCells()[osgard::JC_StartDate]);
            ASSERT_EQ(Run(machines), 0) << c.name;
        }
        ASSERT_EQ(machines.RecalcAll(), 0) << c.name;
        // Falls between the full pass and the finish step, and no item is told for it. Whatever
        // the finish step reuses from the pass, it has to find this change on its own.
        c.between(jobs, subs, list);
        ASSERT_EQ(machines.Finish(), 0) << c.name;
        const auto finished = MachineState();

        rp::CMachineLineProc fresh;
        ASSERT_EQ(fresh.Attach(&engine), S_OK);
        // A new processor has nothing queued, and its RecalcAll would have nothing to do. The flag
        // is up only around Prepare, so that the passes after it run as in a step without
        // regrouping.
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 1;
        fresh.Prepare();  // a regrouping queues every sub-line
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 0;
        ASSERT_EQ(fresh.RecalcAll(), 0) << c.name;
        EXPECT_EQ(MachineState(), finished) << c.name;
    }
}

// A later step's full pass, after change items that came between the steps,
// leaves the machines as a full pass of a processor that kept nothing does.
TEST_F(MachinePlan, LaterStepAfterItemsMatchesAPassThatKeptNothing)
{
    EveryDay({1, 8, 0, 17, 0});
    ExpectLaterStepsMatchFreshOnes({
        {"a job's item only", [](const Jobs&, const Subs&) {}},
        {"a summed sub-line's spending",
         [this](const Jobs&, const Subs& subs) {
             kv::ComPtr<_IData> data;
             kv::ComPtr<ITimeDivisionData> td;
             ASSERT_EQ(GetCellData(subs[2], u"Spending", data.GetAddressOf()), S_OK);
             ASSERT_EQ(data->QueryInterface(ITimeDivisionData::iid, td.PutVoid()), S_OK);
             td->Clear();
             // The distribution was emptied in place, and the item names the cell. Only Prepare
             // follows, without Process, so the pass of the next step must pick the change up from
             // what Prepare noted.
             Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, subs[2], engine.MachineCells()[HC_Spending]);
             machines.Prepare();
         }},
        {"another sub-line's code",
         [this](const Jobs&, const Subs& subs) {
             // With another code the sub-line is no longer the same resource as the list's crane,
             // although the pair that joined them was made under the old code.
             PutCellText(subs[2], u"Code", u"M9");
             Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Machine, subs[2], engine.MachineCells()[HC_Code]);
             machines.Prepare();
         }},
        {"another job's volume",
         [this](const Jobs& jobs, const Subs&) {
             jobs[1]->SetVolume(17);
             // This job is not the one that the later step moves. Its volume has to reach the
             // total through this item, or the later pass would go on with 11 in place of 17.
             Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Job, jobs[1], engine.JobCells()[osgard::JC_Volume]);
             machines.Prepare();
         }},
    }, false);
}

// The full pass keeps its walk of the family's sub-lines and the lines it
// finds by ID from one pass to the next: a sub-line inserted or removed, a
// job removed or moved, a sub-line's ID changed between two passes give
// what a pass that kept nothing gives.
TEST_F(MachinePlan, LaterPassSeesTheLinesAsTheyStandNow)
{
    EveryDay({1, 8, 0, 17, 0});
    // Lives outside the cases so that a removed line outlasts the item that refers to it. Each
    // removal first lets go of the line of the case before.
    kv::ComPtr<ILine> removed;
    ExpectLaterStepsMatchFreshOnes({
        {"nothing", [](const Jobs&, const Subs&) {}},
        {"a sub-line inserted",
         [this](const Jobs& jobs, const Subs&) {
             // A fourth crane, placed under the second job and so in the middle of the walk. A
             // kept walk that only looked at its end would miss it.
             auto sub = AddResource(jobs[1], u"Машина", kCrane);
             ASSERT_TRUE(sub);
             PutCellDouble(sub, u"Rate", 3);
             const SYSTEMTIME from = Date(2027, 3, 2, 8), to = Date(2027, 3, 3, 17);
             PutCellDate(sub, u"StartDate", &from);
             PutCellDate(sub, u"FinishDate", &to);
             Change(EK_LINE_INSERTED, DataSet::Jobs, LineKind::Machine, sub);
             ASSERT_EQ(Run(machines), 0);
         }},
        {"a sub-line removed",
         [&](const Jobs& jobs, const Subs& subs) {
             ASSERT_EQ(jobs[2]->RemoveSubLine(IdOf(subs[2]), removed.ReleaseAndGetAddressOf()), S_OK);
             Change(EK_LINE_REMOVED, DataSet::Jobs, LineKind::Machine, removed, 0, removed);
             osgard::SChange edited = engine.Change();
             // Change doesn't fill this field in. The removed sub-line has no parent any more, so
             // the item must say which job it was taken from.
             edited.removedFrom = IdOf(jobs[2]);
             engine.SetChange(edited);
             ASSERT_EQ(Run(machines), 0);
         }},
        {"a job removed",
         [&](const Jobs& jobs, const Subs&) {
             ASSERT_EQ(engine.Root(RT_JOBS)->RemoveSubLine(IdOf(jobs[2]), removed.ReleaseAndGetAddressOf()), S_OK);
             Change(EK_LINE_REMOVED, DataSet::Jobs, LineKind::Job, removed, 0, removed);
             // The answer is not checked: what counts for this case is the state after the later
             // step.
             Run(machines);
         }},
        {"a job moved first",
         [this](const Jobs& jobs, const Subs&) {
             // Changes nothing but the order of the jobs, and no item is told. A walk kept from
             // the last pass would list the sub-lines in the old order.
             ASSERT_EQ(engine.Root(RT_JOBS)->MoveSubLine(IdOf(jobs[2]), IdOf(jobs[0]), ISP_BEFORE), S_OK);
         }},
        {"a sub-line's ID changed",
         [](const Jobs&, const Subs& subs) {
             GUID id{};
             ASSERT_EQ(CoCreateGuid(&id), S_OK);
             // A lookup kept under the old ID would still find the line, while a new processor
             // would not. The two must agree, so the kept lookup has to notice the change.
             ASSERT_EQ(subs[1]->SetID(id), S_OK);
         }},
    }, true);
}

// The full pass keeps the texts its sub-lines' kinds are told by from one
// pass to the next: a sub-line's code, name, unit or price changed between
// two passes by any route, no change item told, gives what a pass that kept
// nothing gives. (The first sub-line's rate changes too, so that the later
// pass is a full one, not a recount.)
TEST_F(MachinePlan, LaterPassSeesEveryChangeOfASubLinesKind)
{
    EveryDay({1, 8, 0, 17, 0});
    // Saves a line into a stream in memory. The position is at the end after Save, so it is set
    // back to the start; otherwise Load would find nothing to read. The stream owns its memory and
    // frees it on release.
    auto streamOf = [](ILine* line) {
        kv::ComPtr<IStream> s;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.GetAddressOf()), S_OK);
        EXPECT_EQ(line->Save(s.Get(), nullptr), S_OK);
        LARGE_INTEGER zero{};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        return s;
    };
    std::vector<SBetween> cases = {
        {"nothing but the rate", [](const Jobs&, const Subs&) {}},
        {"a code written", [](const Jobs&, const Subs& subs) { ASSERT_EQ(PutCellText(subs[2], u"Code", u"M9"), S_OK); }},
        {"a price written", [](const Jobs&, const Subs& subs) { ASSERT_EQ(PutCellDouble(subs[2], u"Price", 120), S_OK); }},
        {"a price shown with other decimals, told to no one",
         [](const Jobs&, const Subs& subs) {
             kv::ComPtr<_IData> data;
             ASSERT_EQ(GetCellData(subs[2], u"Price", data.GetAddressOf()), S_OK);
             // Changes only how the price is shown, directly in the data object. The text rule
             // compares rendered texts, so this can change the kind the line reads as although its
             // value stays the same.
             ASSERT_EQ(data.As<INumberFormat>()->SetDisplayDecimals(2), S_OK);
         }},
        {"a name brought back by undo",
         [](const Jobs&, const Subs& subs) {
             kv::ComPtr<IPersistUndo> persist = subs[2].As<IPersistUndo>();
             // The name goes from "Кран" to "Кран 2" and is saved, goes back to "Кран", and the
             // undo then restores "Кран 2". The line thus ends with a name that no cell write put
             // there last.
             ASSERT_EQ(PutCellText(subs[2], u"Name", u"Кран 2"), S_OK);
             auto undo = common::testing::NewRecordingUndo();
             ASSERT_EQ(persist->SaveUndo(undo, UNDO_BEGIN_OBJECT), S_OK);
             ASSERT_EQ(PutCellText(subs[2], u"Name", kCrane.name), S_OK);
             ASSERT_EQ(persist->LoadUndo(undo, 0), S_OK);
             EXPECT_EQ(Txt(subs[2], u"Name"), u"Кран 2");
         }},
        {"a sub-line loaded with another unit",
         [&](const Jobs&, const Subs& subs) {
             // The unit is changed in a separate copy, which is then loaded over the sub-line. The
             // new unit arrives with the whole line and not through a write to the cell.
             kv::ComPtr<ILine> copy;
             ASSERT_EQ(CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, copy.PutVoid()), S_OK);
             ASSERT_EQ(copy->Load(streamOf(subs[2]).Get(), nullptr), S_OK);
             ASSERT_EQ(PutCellText(copy, u"Unit", u"ч"), S_OK);
             ASSERT_EQ(subs[2]->Load(streamOf(copy).Get(), nullptr), S_OK);
             EXPECT_EQ(Txt(subs[2], u"Unit"), u"ч");
         }},
    };
    for (SBetween& c : cases)
        c.between = [change = std::move(c.between)](const Jobs& jobs, const Subs& subs) {
            ASSERT_EQ(PutCellDouble(subs[0], u"Rate", 3), S_OK);
            change(jobs, subs);
        };
    ExpectLaterStepsMatchFreshOnes(cases, false);
}

// The steps from the full pass to the finish step keep the pairs they
// resolve and read their cells through IDs: after each edit of a seeded
// series, the resource lines hold what fresh calculations by the cells'
// names write.
TEST_F(MachinePlan, FinishAfterEditsMatchesFreshCalculations)
{
    EveryDay({1, 8, 0, 17, 0});
    const Resource kOther{u"M2", u"Экскаватор", u"маш.-ч", 80};
    struct Family {
        rp::CResourceLineProc& proc;
        RootIndex root;
        DataSet dataSet;
        LineKind lineKind;
        const char16_t* type;
        const int* cells;
        int quantityCell, datesCell;
        Resource kinds[2];
    };
    Family families[] = {
        {machines, RT_MACHINES, DataSet::Machines, LineKind::Machine, u"Машина", engine.MachineCells(),
         HC_TotalQuantity, HC_ResourceBaseStartDate, {kCrane, kOther}},
        {materials, RT_MATERIALS, DataSet::Materials, LineKind::Material, u"Материал", engine.MaterialCells(),
         MC_TotalQuantity, MC_ResourceBaseStartDate, {{u"S", u"Песок", u"т", 5}, {u"C", u"Цемент", u"т", 42.5}}},
    };
    // What the full pass and the finish step write into the resource lines.
    auto state = [&] {
        std::vector<std::vector<double>> out;
        for (const Family& f : families)
            for (const auto& line : SubLinesOf(engine.Root(f.root).Get(), GUID{}, true)) {
                out.push_back(SpendingValues(line));
                std::vector<double> cells;
                for (const char16_t* cell : {u"TotalPrice", u"TotalQuantity", u"ActualQuantity", u"RemainedQuantity",
                                             u"TotalCost", u"ActualCost", u"RemainedCost"})
                    cells.push_back(Num(line, cell));
                for (const char16_t* cell : {u"StartDate", u"FinishDate"}) {
                    SYSTEMTIME st{};
                    GetCellDate(line, cell, &st);
                    cells.push_back(double(common::DateToMinutes(common::DateFromSystemTime(st))));
                }
                out.push_back(cells);
            }
        return out;
    };
    struct Use {
        kv::ComPtr<IPlanJobLine> job;
        kv::ComPtr<ILine> sub;
        int family;
    };
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::vector<Use> uses;
    // The fixed seed makes a build repeat the same series on each run, so a failing step can be
    // run again. Adding or dropping a call to `pick` shifts all the draws after it.
    std::mt19937 random(7);
    auto pick = [&](size_t n) { return size_t(random() % n); };
    auto period = [&](ILine* sub) {
        // Starts on 1 to 9 March between 8 and 10 o'clock and ends at 17:00 up to three days
        // later, so the finish is never before the start and the last possible day is 12 March.
        const int day = 1 + int(pick(9)), length = int(pick(4));
        const SYSTEMTIME from = Date(2027, 3, day, 8 + int(pick(3))), to = Date(2027, 3, day + length, 17);
        PutCellDate(sub, u"StartDate", &from);
        PutCellDate(sub, u"FinishDate", &to);
    };
    auto use = [&](const kv::ComPtr<IPlanJobLine>& job, int family, const Resource& kind) {
        const Family& f = families[family];
        auto sub = AddResource(job, f.type, kind);
        PutCellDouble(sub, u"Rate", 0.5 + double(pick(6)));
        period(sub);
        // Links directly, without an insertion item. The resource lines of each kind already
        // exist, so the sub-line joins one of them and the number of resource lines stays fixed
        // through the series.
        ASSERT_EQ(LinkResourceToJob(SideOf(engine.Root(f.root).Get()), job, sub), S_OK);
        uses.push_back({job, sub, family});
    };
    for (const Family& f : families)
        for (const Resource& kind : f.kinds)
            AddResource(engine.Root(f.root).Get(), f.type, kind);
    for (int i = 0; i < 8; ++i) {
        auto job = Job(5 + i);
        job->SetDurationCalcType(0);
        job->SetStartDate(Date(2027, 3, 1 + i, 8));
        job->SetFinishDate(Date(2027, 3, 8 + i, 17));
        // Every second job is half done, so that actual and remaining quantities are both above
        // zero from the first step on and their calculations have something to get wrong.
        if (i % 2 == 0) {
            PutCellDouble(job, u"CompletionPer", 50);
            const SYSTEMTIME performed = Date(2027, 3, 4 + i, 12);
            PutCellDate(job, u"PerformedFinishDate", &performed);
        }
        jobs.push_back(job);
        // Jobs 2 and 5 take the second kind and the other six the first, so both resource lines of
        // a family have more than one pair.
        for (int family = 0; family < 2; ++family)
            use(job, family, families[family].kinds[i % 3 == 2 ? 1 : 0]);
    }
    // The edits of the series; each one names what it does for the messages.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"a rate", [&] { PutCellDouble(uses[pick(uses.size())].sub, u"Rate", double(pick(5)) / 2); }},
        {"a volume", [&] { jobs[pick(jobs.size())]->SetVolume(1 + double(pick(20))); }},
        {"a period", [&] { period(uses[pick(uses.size())].sub); }},
        {"a price", [&] { PutCellDouble(uses[pick(uses.size())].sub, u"Price", 1 + double(pick(3))); }},
        {"a completion",
         [&] {
             const auto& job = jobs[pick(jobs.size())];
             PutCellDouble(job, u"CompletionPer", double(pick(101)));
             const SYSTEMTIME performed = Date(2027, 3, 2 + int(pick(8)), 12);
             PutCellDate(job, u"PerformedFinishDate", &performed);
         }},
        {"a sub-line added",
         [&] {
             const int family = int(pick(2));
             use(jobs[pick(jobs.size())], family, families[family].kinds[pick(2)]);
         }},
        {"a sub-line removed",
         [&] {
             const size_t at = pick(uses.size());
             // A copy, because erasing the entry would destroy the pointers. The pair is taken out
             // of the resource's list first, while the sub-line is still under its job; only then
             // is the line removed.
             const Use gone = uses[at];
             uses.erase(uses.begin() + ptrdiff_t(at));
             const Family& f = families[gone.family];
             rp::UnlinkResourceFromJob(SideOf(engine.Root(f.root).Get()), gone.job.As<ILine>(), gone.sub);
             kv::ComPtr<ILine> removed;
             gone.job->RemoveSubLine(IdOf(gone.sub), removed.GetAddressOf());
         }},
    };
    for (int step = 0; step < 24; ++step) {
        // The first seven steps go through the edits in their order, so each one is tried at least
        // once. The other 17 steps draw at random and make them follow each other in mixed order.
        const auto& [name, edit] = edits[step < 7 ? size_t(step) : pick(edits.size())];
        edit();
        // The processors' step: the resource lines queued for their totals and
        // dates, every sub-line for the full pass, then the finish steps.
        for (Family& f : families)
            for (const auto& line : SubLinesOf(engine.Root(f.root).Get(), GUID{}, true))
                for (int cell : {f.quantityCell, f.datesCell}) {
                    // Two items for each resource line: the total quantity queues the quantities
                    // and costs, and the base start date queues the dates. Together they make the
                    // finish step rewrite the cells that `state` reads.
                    Change(EK_CELL_CHANGED, f.dataSet, f.lineKind, line, f.cells[cell]);
                    ASSERT_EQ(Run(f.proc), 0) << name;
                }
        // Raised after the items above, because Change lowers it on each call. Prepare then queues
        // every sub-line for the full pass.
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 1;
        for (Family& f : families)
            f.proc.Prepare();
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 0;
        for (Family& f : families)
            ASSERT_EQ(f.proc.RecalcAll(), 0) << name;
        for (Family& f : families)
            ASSERT_EQ(f.proc.Finish(), 0) << name;
        const auto finished = state();
        if (step == 0)  // the first resource line of each family: spending, price, quantity and part done
            for (size_t at : {size_t(1), size_t(5)}) {
                ASSERT_GT(finished.size(), at);
                EXPECT_GT(finished[at][0], 0);
                EXPECT_GT(finished[at][1], 0);
                EXPECT_GT(finished[at][2], 0);
            }

        // Fresh: the full pass of new processors, then the totals and dates
        // of every resource line worked out by name through the pairs.
        rp::CMachineLineProc freshMachines;
        rp::CMaterialLineProc freshMaterials;
        ASSERT_EQ(freshMachines.Attach(&engine), S_OK);
        ASSERT_EQ(freshMaterials.Attach(&engine), S_OK);
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 1;
        freshMachines.Prepare();
        freshMaterials.Prepare();
        osgard::CPlanRecalcEnginePeer::m_bRegroup(engine) = 0;
        ASSERT_EQ(freshMachines.RecalcAll(), 0) << name;
        ASSERT_EQ(freshMaterials.RecalcAll(), 0) << name;
        // Given no cell IDs and no held pairs, so each calculation resolves the pairs again and
        // reads the cells by name. That is the slow but independent way the processors' results
        // are measured against.
        rp::CResourceHelper helper;
        helper.jobsRoot = engine.Root(RT_JOBS).Get();
        helper.form = plan.form.Get();
        helper.calendar = engine.Calendar();
        for (const Family& f : families) {
            SResourceSide side = SideOf(engine.Root(f.root).Get());
            // The update of the total price needs the form and the cell it writes to, and SideOf
            // leaves both out.
            side.form = plan.form.Get();
            side.totalPriceCell = f.cells[f.root == RT_MACHINES ? int(HC_TotalPrice) : int(MC_TotalPrice)];
            for (const auto& line : SubLinesOf(side.resourceRoot, GUID{}, true)) {
                rp::UpdateResourceTotalPrice(side, line);
                helper.CalcQuantities(line);
                helper.CalcRemainedQuantity(line);
                helper.CalcCosts(line);
                helper.CalcRemainedCost(line);
                helper.CalcStartDate(line);
                helper.CalcFinishDate(line);
            }
        }
        // The fresh calculations wrote over the same cells, so the state is read again and must
        // equal, bit for bit, what the processors had left.
        EXPECT_EQ(state(), finished) << "step " << step << ": " << name;
    }
}

// Follows one material from its insertion to its removal. Inserting it makes the resource line and
// its pair, the full pass gives the line its spending, and after the removal the line stays in the
// list without pairs and without spending.
TEST_F(ResourcePlan, RecalcAllSumsSpendingOfLinkedMaterialsOnly)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource sand{u"S", u"Песок", u"т", 5};
    auto job = Job(10);
    auto sub = AddDatedMaterial(job, sand);
    ASSERT_EQ(Run(materials), 0);
    auto lines = SubLinesOf(list, GUID{}, true);
    ASSERT_EQ(lines.size(), 1u);
    kv::ComPtr<ILine> resource = lines[0];
    // Counts the periods of a distribution. It gives -1 when the cell can't be read, so the 0
    // expected at the end means a distribution that is there and empty.
    auto spending = [&](ILine* line) {
        kv::ComPtr<_IData> data;
        kv::ComPtr<ITimeDivisionData> td;
        int size = -1;
        if (SUCCEEDED(GetCellData(line, u"Spending", data.GetAddressOf())) && data &&
            data->QueryInterface(ITimeDivisionData::iid, td.PutVoid()) == S_OK)
            td->GetSize(&size);
        return size;
    };
    EXPECT_EQ(materials.RecalcAll(), 0);
    EXPECT_GT(spending(resource), 0) << "the linked job's use";
    EXPECT_DOUBLE_EQ(Num(sub, u"TotalPrice"), 2 * 5 * 10);

    // The pair leaves the list: the next full pass leaves the resource without spending.
    kv::ComPtr<ILine> removed;
    job->RemoveSubLine(IdOf(sub), removed.GetAddressOf());
    Change(EK_LINE_REMOVED, DataSet::Jobs, LineKind::Material, removed, 0, removed);
    {
        osgard::SChange edited = engine.Change();
        // The sub-line is already out of its job, so the item has to name the job it was taken
        // from. With it the processor can find the pair to drop, and the pair count falls to 0.
        edited.removedFrom = IdOf(job);
        engine.SetChange(edited);
    }
    ASSERT_EQ(Run(materials), 0);
    EXPECT_EQ(PairCount(resource), 0);
    EXPECT_EQ(materials.RecalcAll(), 0);
    EXPECT_EQ(spending(resource), 0);
}

// The full pass's total price of a resource line takes the pairs whose
// sub-lines are the same resource by the value rule, whether or not their
// texts read as the resource's kind: a price shown without its fraction reads
// as the kind but is another resource; another price is neither.
TEST_F(ResourcePlan, RecalcAllTotalPriceTakesTheSameResourceByValue)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource sand{u"S", u"Песок", u"т", 5};
    struct Case {
        const char* what;
        double price;
        int shown;  // the price's shown decimals, -2: as made
        bool counted;
    };
    const Case cases[] = {
        {"spent anew", 5, -2, true},
        {"the same resource", 5, -2, true},
        {"a price shown as the resource's", 5.4, 0, false},
        {"another price", 6, -2, false},
    };
    std::vector<kv::ComPtr<ILine>> subs;
    for (const Case& c : cases) {
        auto job = Job(10);
        auto sub = AddDatedMaterial(job, sand);
        ASSERT_EQ(Run(materials), 0) << c.what;
        subs.push_back(sub);
    }
    ASSERT_EQ(materials.RecalcAll(), 0);
    auto lines = SubLinesOf(list, GUID{}, true);
    ASSERT_EQ(lines.size(), 1u);
    kv::ComPtr<ILine> resource = lines[0];
    ASSERT_EQ(PairCount(resource), int(std::size(cases)));
    // The texts and prices written where no step sees them, the pairs kept;
    // the first sub-line's rate edited, so that the next pass spends it anew
    // and reads the others in its walk.
    for (size_t i = 1; i < std::size(cases); ++i) {
        if (cases[i].shown != -2) {
            kv::ComPtr<_IData> data;
            kv::ComPtr<INumberFormat> format;
            // The shown decimals are set before the price is written below. At 0 decimals 5.4
            // reads as "5", the same text as the resource's price, while the value rule still sees
            // 5.4.
            ASSERT_EQ(GetCellData(subs[i], u"Price", data.GetAddressOf()), S_OK);
            ASSERT_EQ(data->QueryInterface(INumberFormat::iid, format.PutVoid()), S_OK);
            ASSERT_EQ(format->SetDisplayDecimals(cases[i].shown), S_OK);
        }
        PutCellDouble(subs[i], u"Price", cases[i].price);
    }
    // Only this edit is told, so the processor spends the first sub-line anew and meets the other
    // three only while walking the pairs.
    PutCellDouble(subs[0], u"Rate", 3);
    Change(EK_CELL_CHANGED, DataSet::Jobs, LineKind::Material, subs[0], engine.MaterialCells()[MC_Rate]);
    ASSERT_EQ(Run(materials), 0);
    ASSERT_EQ(materials.RecalcAll(), 0);
    // Each pair counted with the cost of its distribution, which only the
    // job's step builds again: 2 × 5 × 10 from the first pass.
    const auto counted = std::count_if(std::begin(cases), std::end(cases), [](const Case& c) { return c.counted; });
    EXPECT_DOUBLE_EQ(Num(resource, u"TotalPrice"), double(counted) * 2 * 5 * 10);
    // Compared exactly with a separate sum by cell names, so a difference in rounding between the
    // two ways would show as well.
    EXPECT_EQ(Num(resource, u"TotalPrice"),
              rp::SumResourceCost(engine.Root(RT_JOBS).Get(), plan.form.Get(), resource));
}

}  // namespace

namespace {

// Three pairs are listed and one job is then removed without an item, so the list still has three
// while two resolve. Each gives a quantity of 1 × 1, which makes 2 and not 3.
TEST_F(ResourcePlan, TotalsComeFromThePairsThatResolve)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource nails{u"N", u"Гвозди", u"кг", 0.125};
    auto resource = AddResource(list, u"Материал", nails);
    const SResourceSide side = SideOf(list);
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    for (int i = 0; i < 3; ++i) {
        auto job = Job(1);
        job->SetStartDate(Date(2027, 3, 1, 8));
        job->SetFinishDate(Date(2027, 3, 1, 17));
        auto sub = AddResource(job, u"Материал", nails);
        PutCellDouble(sub, u"Rate", 1);
        const SYSTEMTIME from = Date(2027, 3, 1, 8), to = Date(2027, 3, 1, 17);
        PutCellDate(sub, u"StartDate", &from);
        PutCellDate(sub, u"FinishDate", &to);
        ASSERT_EQ(LinkResourceToJob(side, job, sub), S_OK);
        jobs.push_back(job);
    }
    kv::ComPtr<ILine> gone;
    plan.jobs->RemoveSubLine(IdOf(jobs[0]), gone.GetAddressOf());
    rp::CResourceHelper helper;
    helper.jobsRoot = side.jobsRoot;
    // The sums need the form in addition to the jobs' root; the helper for dates alone, used
    // earlier, does without it.
    helper.form = plan.form.Get();
    helper.CalcQuantities(resource);
    helper.CalcCosts(resource);
    EXPECT_DOUBLE_EQ(Num(resource, u"TotalQuantity"), 2) << "two pairs resolve";
    // Each sub-line's 0.125 is rounded to 0.12 (a half goes toward zero) before the sum.
    EXPECT_DOUBLE_EQ(Num(resource, u"TotalCost"), 0.24);
    EXPECT_DOUBLE_EQ(Num(resource, u"RemainedQuantity"), 2) << "no job has started";
}

// A listed pair resolves when its sub-line is below its job at any depth;
// pairs naming another job's sub-line, the root, or a job that is gone are
// left out, and the rest keep the list's order.
TEST_F(ResourcePlan, ListedPairsResolveBelowTheirJobs)
{
    ILine* list = engine.Root(RT_MACHINES).Get();
    auto resource = AddResource(list, u"Машина", kCrane);
    const SResourceSide side = SideOf(list);
    // A group with a job inside gives sub-lines two levels below it. The machine in the inner job
    // therefore resolves both under that job and under the group.
    auto group = plan.AddJob(u"Коробка", u"2");
    auto inGroup = plan.AddJob(u"Кладка", u"2", group.Get());
    auto first = Job(1), second = Job(1), gone = Job(1);
    auto a = AddResource(first, u"Машина", kCrane), b = AddResource(second, u"Машина", kCrane);
    auto c = AddResource(inGroup, u"Машина", kCrane), d = AddResource(gone, u"Машина", kCrane);
    auto orphan = AddResource(plan.jobs, u"Машина", kCrane);
    ILine* root = plan.jobs.Get();
    struct Case {
        const char* what;
        ILine* job;
        ILine* sub;
        bool resolves;
    } cases[] = {
        {"a sub-line under its job", first, a, true},
        {"another job's sub-line", first, b, false},
        {"a sub-line in a job of the group", group, c, true},
        {"the job of the group itself", inGroup, c, true},
        {"a job that is gone", gone, d, false},
        {"the root as the job", root, orphan, false},
        {"a second sub-line under its job", second, b, true},
    };
    // The list object behind the resource line's own cell, so what is inserted here is at once
    // what the line lists.
    kv::ComPtr<IResourceJobList> jobs;
    {
        kv::ComPtr<_IData> data;
        ASSERT_EQ(GetCellData(resource, u"JobsGUID", data.GetAddressOf()), S_OK);
        jobs = data.As<IResourceJobList>();
        ASSERT_TRUE(jobs);
    }
    for (const Case& k : cases) {
        kv::ComPtr<IUnknown> jobID, subID;
        jobID = MakeGuid(IdOf(k.job));
        subID = MakeGuid(IdOf(k.sub));
        int count = 0;
        jobs->GetCount(&count);
        // Pairs go straight into the list, at its end, because linking would not produce the wrong
        // ones this test needs. Inserting in the order of the table is what makes the order
        // comparison below possible.
        ASSERT_EQ(jobs->Insert(count, jobID.Get(), subID.Get()), S_OK) << k.what;
    }
    kv::ComPtr<ILine> removed;
    // Done after the pairs are listed, so that this one was a proper pair at first and lost its
    // job later.
    root->RemoveSubLine(IdOf(gone), removed.GetAddressOf());
    int listed = 0;
    // `listed` counts the rows of the list, including those left out of the result: 7 listed, 4
    // resolved.
    const auto pairs = rp::ResolveJobPairs(side.jobsRoot, resource, &listed);
    EXPECT_EQ(listed, int(std::size(cases)));
    std::vector<std::pair<GUID, GUID>> expected, resolved;
    for (const Case& k : cases)
        if (k.resolves)
            expected.emplace_back(IdOf(k.job), IdOf(k.sub));
    for (const auto& p : pairs)
        resolved.emplace_back(IdOf(p.job), IdOf(p.sub));
    EXPECT_TRUE(resolved == expected) << resolved.size() << " of " << expected.size();
}

// The sums over pairs held for a finish step, with or without the sub-lines'
// periods in their facts, and the cost sum with the family's cell IDs, give
// what the plain reads by name give; the walk of the sub-lines lists them in
// the order of the list the line hands out.
TEST_F(ResourcePlan, HeldPairsAndCellIDsGiveTheSameTotals)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource nails{u"N", u"Гвозди", u"кг", 0.37};
    auto resource = AddResource(list, u"Материал", nails);
    const SResourceSide side = SideOf(list);
    struct Case {
        double volume, rate, completion;
        int startDay, finishDay;
    };
    // The cases cover a job not begun, one partly done, one finished, and a sub-line with rate 0,
    // which adds nothing to the sums but still counts for the period.
    const Case cases[] = {{3, 1.5, 0, 1, 3}, {7, 0.25, 40, 2, 6}, {1, 2, 100, 1, 1}, {5, 0, 10, 3, 4}};
    for (const Case& c : cases) {
        auto job = Job(c.volume);
        job->SetStartDate(Date(2027, 3, c.startDay, 8));
        job->SetFinishDate(Date(2027, 3, c.finishDay, 17));
        PutCellDouble(job, u"CompletionPer", c.completion);
        const SYSTEMTIME performed = Date(2027, 3, c.startDay + 1, 12);
        PutCellDate(job, u"PerformedFinishDate", &performed);
        auto sub = AddResource(job, u"Материал", nails);
        PutCellDouble(sub, u"Rate", c.rate);
        const SYSTEMTIME from = Date(2027, 3, c.startDay, 8), to = Date(2027, 3, c.finishDay, 17);
        PutCellDate(sub, u"StartDate", &from);
        PutCellDate(sub, u"FinishDate", &to);
        ASSERT_EQ(LinkResourceToJob(side, job, sub), S_OK);
    }
    // The order is used below by position: entry 0 is the actual quantity and entry 4 the total
    // cost.
    const char16_t* sums[] = {u"ActualQuantity", u"TotalQuantity", u"RemainedQuantity", u"ActualCost", u"TotalCost"};
    struct Totals {
        std::vector<double> sums;
        std::string start, finish;  // the period, read from the facts of the held pairs
        bool operator==(const Totals&) const = default;
    };
    // A new helper for each call, so nothing is carried from one way of summing to the next. The
    // calls write the same cells of one resource line, so the results are copied out before the
    // next call.
    auto totals = [&](bool held, bool periodInFacts = true, bool costsWithQuantities = false) {
        rp::CResourceHelper helper;
        helper.jobsRoot = side.jobsRoot;
        helper.form = plan.form.Get();
        if (held) {
            // The pairs are held first, as the two settings after it are for the pairs held for
            // this resource.
            helper.HoldPairs(resource);
            helper.ReadPeriodInFacts(resource, periodInFacts);
            helper.SumCostsWithQuantities(resource, costsWithQuantities);
        }
        helper.CalcQuantities(resource);
        helper.CalcCosts(resource);
        helper.CalcStartDate(resource);
        helper.CalcFinishDate(resource);
        Totals out;
        for (const char16_t* cell : sums)
            out.sums.push_back(Num(resource, cell));
        SYSTEMTIME s{}, f{};
        GetCellDate(resource, u"StartDate", &s);
        GetCellDate(resource, u"FinishDate", &f);
        out.start = DateText(s);
        out.finish = DateText(f);
        return out;
    };
    const Totals plain = totals(false);
    EXPECT_GT(plain.sums[0], 0) << "a begun job adds its part done";
    EXPECT_GT(plain.sums[4], 0);
    // The earliest start is that of the first case, on 1 March, and the latest finish that of the
    // second, on 6 March, so the period must be put together from two different pairs.
    EXPECT_EQ(plain.start, "2027-03-01 08:00");
    EXPECT_EQ(plain.finish, "2027-03-06 17:00");
    EXPECT_TRUE(totals(true) == plain);
    EXPECT_TRUE(totals(true, false) == plain);
    EXPECT_TRUE(totals(true, true, true) == plain) << "the costs summed in the quantities' walk";

    const int* m = engine.MaterialCells();
    const int valueCells[4] = {m[MC_Code], m[MC_Name], m[MC_Unit], m[MC_Price]};
    const double byName = rp::SumResourceCost(side.jobsRoot, plan.form.Get(), resource);
    EXPECT_GT(byName, 0);
    // With the cell IDs handed in, the sum must not differ at all from the one that looks the
    // cells up by name.
    EXPECT_EQ(rp::SumResourceCost(side.jobsRoot, plan.form.Get(), resource, valueCells, m[MC_QuantityDistribution]),
              byName);

    tagCAUNK listed{};
    ASSERT_EQ(side.jobsRoot->GetSubLines(engine.LineType(LT_MATERIAL), &listed, 0), S_OK);
    std::vector<GUID> expected;
    for (ULONG i = 0; i < listed.cElems; ++i) {
        kv::ComPtr<ILine> line;
        // The array holds a reference of its own to each element. QueryInterface adds one for the
        // ComPtr, so the array's is released afterwards and the array itself is freed once the
        // loop is done.
        listed.pElems[i]->QueryInterface(ILine::iid, line.PutVoid());
        expected.push_back(IdOf(line));
        listed.pElems[i]->Release();
    }
    CoTaskMemFree(listed.pElems);
    std::vector<GUID> walked;
    for (const auto& line : SubLinesOf(side.jobsRoot, engine.LineType(LT_MATERIAL), false))
        walked.push_back(IdOf(line));
    EXPECT_EQ(walked.size(), std::size(cases));
    EXPECT_TRUE(walked == expected);
}

// A pair's distribution kept from one recalculation to the next, rebuilt in
// place between them: the sums of the helper that kept it are those of a
// helper that never saw it.
TEST_F(ResourcePlan, KeptDistributionIsReadAnewAfterItsRebuild)
{
    ILine* list = engine.Root(RT_MATERIALS).Get();
    const Resource nails{u"N", u"Гвозди", u"кг", 0.37};
    auto resource = AddResource(list, u"Материал", nails);
    const SResourceSide side = SideOf(list);
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::vector<kv::ComPtr<ILine>> subs;
    for (int day : {1, 2}) {
        auto job = Job(4);
        jobs.push_back(job);
        job->SetStartDate(Date(2027, 3, day, 8));
        job->SetFinishDate(Date(2027, 3, day + 2, 17));
        auto sub = AddResource(job, u"Материал", nails);
        PutCellDouble(sub, u"Rate", 1.5);
        const SYSTEMTIME from = Date(2027, 3, day, 8), to = Date(2027, 3, day + 2, 17);
        PutCellDate(sub, u"StartDate", &from);
        PutCellDate(sub, u"FinishDate", &to);
        ASSERT_EQ(LinkResourceToJob(side, job, sub), S_OK);
        subs.push_back(sub);
    }
    const int* m = engine.MaterialCells();
    // Gives both helpers the same cell IDs, so that the only difference between them is what the
    // first one has kept from its earlier sums.
    auto prepared = [&](rp::CResourceHelper& helper) {
        helper.jobsRoot = side.jobsRoot;
        helper.form = plan.form.Get();
        helper.cells.jobType = engine.LineType(LT_JOB);
        helper.cells.subType = engine.LineType(LT_MATERIAL);
        helper.cells.start = m[MC_StartDate];
        helper.cells.finish = m[MC_FinishDate];
        helper.cells.price = m[MC_Price];
        helper.cells.distribution = m[MC_QuantityDistribution];
    };
    // Holds the pairs only for one round of sums and drops them again, as a finish step does. What
    // the helper still knows in the next round is what it keeps beyond the pairs.
    auto sums = [&](rp::CResourceHelper& helper) {
        helper.HoldPairs(resource);
        helper.CalcQuantities(resource);
        helper.CalcCosts(resource);
        helper.DropPairs();
        return std::vector<double>{Num(resource, u"TotalQuantity"), Num(resource, u"TotalCost")};
    };
    rp::CResourceHelper kept;
    prepared(kept);
    const std::vector<double> before = sums(kept);
    EXPECT_GT(before[0], 0);
    EXPECT_EQ(sums(kept), before) << "the kept distributions read again";

    // The second job's volume doubled and its sub-line's distribution rebuilt in place.
    jobs[1]->SetVolume(8);
    kv::ComPtr<_IData> data;
    ASSERT_EQ(GetCellData(subs[1], u"QuantityDistribution", data.GetAddressOf()), S_OK);
    auto q = data.As<IQuantityDistribution>();
    ASSERT_TRUE(q);
    ASSERT_EQ(q->Rebuild(subs[1].Get()), S_OK);

    rp::CResourceHelper fresh;
    prepared(fresh);
    // The new helper goes first and sets the expected sums. Checking that they differ from the old
    // ones makes sure that the kept helper can't pass by repeating its earlier answer.
    const std::vector<double> after = sums(fresh);
    EXPECT_NE(after, before) << "the rebuild moved the sums";
    EXPECT_EQ(sums(kept), after);
}

// The answer is 1 only when both dates are set. The dates are changed through the data objects
// behind the form, and each case sets or resets both, so nothing is left over from the case
// before.
TEST_F(ResourcePlan, ProjectDatesOfTheForm)
{
    kv::ComPtr<IDateTimeData> dates[2];
    for (int i = 0; i < 2; ++i) {
        kv::ComPtr<_IData> data;
        GetFormPropertyData(plan.form, i == 0 ? u"StartDate" : u"FinishDate", data.GetAddressOf());
        dates[i] = data.As<IDateTimeData>();
        ASSERT_TRUE(dates[i]);
    }
    const SYSTEMTIME start = Date(2027, 3, 1, 8), finish = Date(2027, 6, 1, 17);
    struct Case {
        bool hasStart, hasFinish;
        int answer;
    } cases[] = {{true, true, 1}, {true, false, 0}, {false, true, 0}, {false, false, 0}};
    for (const Case& c : cases) {
        for (auto [date, set, value] : {std::tuple{dates[0].Get(), c.hasStart, start},
                                        std::tuple{dates[1].Get(), c.hasFinish, finish}})
            set ? date->SetValue(value) : date->Reset();
        // Zeroed for each case, so a date that is not set must leave its place untouched to
        // compare equal to an empty SYSTEMTIME.
        SYSTEMTIME s{}, f{};
        EXPECT_EQ(GetProjectDates(plan.form, &s, &f), c.answer) << c.hasStart << c.hasFinish;
        // Each date that is set is handed out, even when the other is missing.
        EXPECT_EQ(DateText(s), DateText(c.hasStart ? start : SYSTEMTIME{})) << c.hasStart << c.hasFinish;
        EXPECT_EQ(DateText(f), DateText(c.hasFinish ? finish : SYSTEMTIME{})) << c.hasStart << c.hasFinish;
        EXPECT_EQ(GetProjectDates(plan.form, nullptr, nullptr), c.answer) << "no place for the dates";
    }
    EXPECT_EQ(GetProjectDates(nullptr, nullptr, nullptr), 0) << "no form";
}

// The search goes up from the line's parent to the nearest job. A line is not its own owner, so a
// job in a group gives the group, and reaching the root means that there is no owner.
TEST_F(ResourcePlan, OwnerJobIsTheNearestJobUnderTheRoot)
{
    auto group = plan.AddJob(u"Коробка", u"2");
    auto job = plan.AddJob(u"Кладка", u"2", group.Get());
    auto machine = AddResource(job, u"Машина", kCrane);
    auto orphan = AddResource(plan.jobs, u"Машина", kCrane);
    struct Case {
        const char* what;
        ILine* line;
        IPlanJobLine* owner;
    } cases[] = {
        {"a sub-line: its job, not the group", machine.Get(), job.Get()},
        {"a job in a group: the group", job.Get(), group.Get()},
        {"a first-level job: the root owns nothing", group.Get(), nullptr},
        {"a first-level sub-line: the root owns nothing", orphan.Get(), nullptr},
        {"the root", plan.jobs.Get(), nullptr},
        {"no line", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        kv::ComPtr<IPlanJobLine> owner;
        EXPECT_EQ(FindOwnerJob(c.line, owner.GetAddressOf()), c.owner != nullptr) << c.what;
        // Also checks that the pointer stays empty when the answer is no, since both sides then
        // give a zeroed ID.
        EXPECT_EQ(owner ? IdOf(owner) : GUID{}, c.owner ? IdOf(c.owner) : GUID{}) << c.what;
    }
    // With no place for the result the answer is no, even though this machine has an owner.
    EXPECT_FALSE(FindOwnerJob(machine, nullptr));

    std::vector<GUID> ids;
    // Five IDs with two repeats. A repeat is dropped and does not move the first entry, so three
    // are left, in the order in which they first came.
    for (ILine* line : std::initializer_list<ILine*>{machine, job, machine, group, job})
        AddUniqueGuid(ids, IdOf(line));
    EXPECT_EQ(ids, (std::vector<GUID>{IdOf(machine), IdOf(job), IdOf(group)})) << "first insertion order";
}

}  // namespace

namespace {

// Through the whole cycle: the host's event service delivers the posted
// items to the master's own recalculation, which drives the processors the
// engine holds. Skipped while the engine still holds stand-ins.
class ResourceCycle : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settled by the type of the engine's machine processor, before a plan is made. A skip in
        // SetUp keeps the test body from running, so the bodies need no check of their own.
        if (!std::is_same_v<decltype(osgard::CLineProcessorSet::m_MachineProc), rp::CMachineLineProc>)
            GTEST_SKIP() << "the engine does not drive these processors yet";
        ASSERT_EQ(plan.Create(), "");
        // std::addressof gives the address of the smart pointer itself, whatever its operator&
        // does, so that one loop can fill both members.
        for (auto [name, root] : {std::pair{u"Машины", std::addressof(machines)}, std::pair{u"Материалы", std::addressof(materials)}}) {
            kv::ComPtr<IProperty> prop;
            ASSERT_TRUE(SUCCEEDED(plan.master->GetPropertyByName(name, prop.GetAddressOf())) && prop);
            ASSERT_TRUE(SUCCEEDED(prop->GetDataSet(root->GetAddressOf())) && *root);
        }
    }
    kv::ComPtr<ILine> AddResource(ILine* parent, const char16_t* type, const Resource& r)
    {
        // Made without ISS_INSERT, so the line's cells can be written while it is still outside
        // the plan. The second call inserts it with ISS_NOTIFY, and the posted item then finds a
        // line whose kind is complete.
        kv::ComPtr<ILine> line = NewLine(parent, plan.types, type, ISS_CREATE | ISS_INIT | ISS_RETURN_LINE);
        if (!line)
            return line;
        WriteResource(line, r);
        INSERT_SUBLINE_STRUCT ins{};
        ins.iFlags = ISS_INSERT | ISS_NOTIFY;
        ins.pLine = line.Get();
        ins.iPos = ISP_LAST;
        parent->InsertSubLine(&ins);
        return line;
    }
    // Declared before the two list pointers, so that these are released before the plan is
    // destroyed.
    CPlan plan;
    kv::ComPtr<ILine> machines, materials;
};

// Two cranes of one kind under different jobs must share a single resource line with two pairs,
// while the sand gets its own line in the other list.
TEST_F(ResourceCycle, NewKindsGetResourceLinesAndSharedKindsShareThem)
{
    auto a = plan.AddJob(u"A", u"3");
    auto b = plan.AddJob(u"B", u"2");
    // The jobs are settled in a recalculation of their own, so the second Commit deals only with
    // the resources.
    plan.Commit();
    AddResource(a, u"Машина", kCrane);
    AddResource(b, u"Машина", kCrane);
    AddResource(b, u"Материал", {u"S", u"Песок", u"т", 5});
    plan.Commit();
    const auto m = SubLinesOf(machines, GUID{}, true);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(PairCount(m[0]), 2);
    const auto s = SubLinesOf(materials, GUID{}, true);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(PairCount(s[0]), 1);
}

}  // namespace

namespace {

// How the jobs and their resources reach the plan.
enum class Arrival {
    OneBatch,   // the group, its jobs and their resources posted together, one recalculation
    JobByJob,   // a recalculation after each job and after each job's resources
    Pasted,     // the group made whole outside the plan and inserted once
};

// One job with what it uses. A crane rate of 0 means that the job gets no crane line at all, not a
// line with rate 0.
struct Use {
    double volume;  // of the job
    double craneRate, sandRate;
};

// Builds the same group of jobs in the three ways of Arrival. The resource lines must not depend
// on how the items were split over recalculations.
class ResourceArrivals : public ResourceCycle, public ::testing::WithParamInterface<Arrival> {
protected:
    kv::ComPtr<ILine> JobLine(ILine* parent, int flags)
    {
        kv::ComPtr<ILine> line;
        INSERT_SUBLINE_STRUCT s{};
        // The caller's flags are added to those for making the line. With none, the line is
        // returned but not put under `parent`, which is how the pasted group begins.
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_RETURN_LINE | flags;
        s.clsid = CLSID_QMPlanJobLine;
        s.pwcLineTypeName = u"Работа";
        s.pTypeMgr = plan.types.Get();
        s.iPos = ISP_LAST;
        s.ppRetLine = line.GetAddressOf();
        parent->InsertSubLine(&s);
        return line;
    }
    kv::ComPtr<ILine> NewJob(ILine* parent, const Use& u, bool notify)
    {
        // The job is inserted in either case; `notify` decides whether an item is posted. Inside a
        // group that is still outside the plan none is wanted.
        auto line = JobLine(parent, notify ? ISS_INSERT | ISS_NOTIFY : ISS_INSERT);
        if (auto job = line.As<IPlanJobLine>()) {
            job->SetDurationCalcType(3);
            PutCellText(line, u"Duration", u"3");
            job->SetVolume(u.volume);
        }
        return line;
    }
    kv::ComPtr<ILine> Consume(ILine* job, const char16_t* type, const Resource& r, double rate, bool notify)
    {
        // The line goes in before its cells are written, unlike in AddResource above. This works
        // because the posted item is handled at the next Commit, and the test fills the cells
        // before that.
        auto line = NewLine(job, plan.types, type,
                            ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE | (notify ? ISS_NOTIFY : 0));
        if (line) {
            WriteResource(line, r);
            PutCellDouble(line, u"Rate", rate);
        }
        return line;
    }
};

const Resource kSand{u"S", u"Песок", u"т", 5};

TEST_P(ResourceArrivals, ResourceLinesSumTheSubLinesThatNameThem)
{
    // The sums come to 10 × 0.5 + 4 × 1 = 9 for the crane and 10 × 2 + 4 × 3 + 6 × 1.5 = 41 for
    // the sand, so the costs are 900 and 205. The crane has two sub-lines and the sand three.
    const Use uses[] = {{10, 0.5, 2}, {4, 1, 3}, {6, 0, 1.5}};
    const Arrival arrival = GetParam();
    // A pasted group is told once, as a whole. Its inner lines post nothing, so the processors
    // have to find them below the inserted group.
    const bool notify = arrival != Arrival::Pasted;
    kv::ComPtr<ILine> group;
    // A group committed before its first job would be a simple job with a
    // labour line of its own, and a job is not let in beside resource lines.
    if (arrival == Arrival::Pasted)
        group = JobLine(plan.jobs, 0);
    else
        group = plan.AddJob(u"Этап", u"").As<ILine>();
    ASSERT_TRUE(group);
    double crane = 0, sand = 0;
    for (const Use& u : uses) {
        auto job = NewJob(group, u, notify);
        ASSERT_TRUE(job);
        // Only here is each job recalculated before its resources come. The next Commit, after the
        // resources, makes the totals grow job by job instead of being summed at once.
        if (arrival == Arrival::JobByJob)
            plan.Commit();
        if (u.craneRate > 0)
            Consume(job, u"Машина", kCrane, u.craneRate, notify);
        Consume(job, u"Материал", kSand, u.sandRate, notify);
        if (arrival == Arrival::JobByJob)
            plan.Commit();
        crane += u.volume * u.craneRate;
        sand += u.volume * u.sandRate;
    }
    if (arrival == Arrival::Pasted) {
        INSERT_SUBLINE_STRUCT ins{};
        ins.iFlags = ISS_INSERT | ISS_NOTIFY;
        ins.pLine = group.Get();
        ins.iPos = ISP_LAST;
        // The one notification for the whole branch: the item names the group, while the jobs and
        // their resources arrive inside it.
        plan.jobs->InsertSubLine(&ins);
    }
    plan.Commit();

    const struct {
        ILine* root;
        double quantity, price;
        int subLines;
    } expected[] = {{machines, crane, kCrane.price, 2}, {materials, sand, kSand.price, 3}};
    for (const auto& e : expected) {
        const auto lines = SubLinesOf(e.root, GUID{}, true);
        ASSERT_EQ(lines.size(), 1u);
        // A sub-line may be met twice, through its own item and through that of its job or group,
        // and must still be listed once.
        EXPECT_EQ(PairCount(lines[0]), e.subLines) << "each sub-line once";
        // Allows for the rounding of the totals in the plan. The wider tolerance for the cost
        // follows from its coarser rounding, seen above as 10.36 kept as 10.4.
        EXPECT_NEAR(Num(lines[0], u"TotalQuantity"), e.quantity, 0.01);
        EXPECT_NEAR(Num(lines[0], u"TotalCost"), e.quantity * e.price, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, ResourceArrivals,
                         ::testing::Values(Arrival::OneBatch, Arrival::JobByJob, Arrival::Pasted),
                         [](const ::testing::TestParamInfo<Arrival>& info) {
                             // googletest builds the test names from these texts, so they must be
                             // unique and made of letters, digits or underscores. The return after
                             // the switch covers a value outside the enumeration.
                             switch (info.param) {
                             case Arrival::OneBatch: return "OneBatch";
                             case Arrival::JobByJob: return "JobByJob";
                             case Arrival::Pasted: return "Pasted";
                             }
                             return "Unknown";
                         });

}  // namespace
