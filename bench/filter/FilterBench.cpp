// One filter pass over a generated plan of 100,000 jobs, each with two
// materials, tested against five conditions: a text, a date range, an
// integer, the material names and the line number.
#include "processors/filter/FilterLineProc.h"

#include "FakePlan.h"

#include "PlanRecalcEnginePeer.h"
#include "recalc/PlanRecalcEngine.h"

#include <kvcom/guid.h>
#include <kvcom/text.h>

#include <benchmark/benchmark.h>

using namespace osgard;
using filtertest::CFakeForm;
using filtertest::CFakeLine;

namespace {

// Plan assembles what a filter pass reads: a fake form with the filter switches, a tree of fake
// jobs, a line for each condition, and an engine whose roots and line types are filled in
// directly. The processor is attached last, when the engine is complete. BM_FilterPass builds one
// Plan outside the timed loop and then runs Prepare and Process on it again and again.
constexpr GUID kJobType = kv::MakeGuid("42780CF6-21D0-406A-A0D8-58E324CE15C1");
constexpr GUID kMaterialType = kv::MakeGuid("4EDA8BCF-A7CC-4871-BDA4-D7D67C2827E9");
constexpr GUID kFilterType = kv::MakeGuid("3E798B81-1391-45D9-9DB6-1A95BFEA96E6");
constexpr GUID kRootType = kv::MakeGuid("00000000-0000-0000-0000-0000000000AA");

struct Plan {
    kv::ComPtr<CFakeForm> form;
    kv::ComPtr<CFakeLine> jobs, filters, empty;
    CPlanRecalcEngine engine;
    // Declared after the engine it is attached to, so it is destroyed first.
    osgard::filter::CFilterLineProc proc;

    explicit Plan(int jobCount)
    {
        form = CFakeForm::Make();
        for (const char16_t* name : {u"FilterUsed", u"FilterAnd", u"FilterLevel1And", u"FilterLevel2And"})
            form->IntProperty(name, 1);
        form->IntProperty(u"FilterType", FT_JOBS);
        form->IntProperty(u"SelectingFilterFlag", 0);
        jobs = CFakeLine::Make(kRootType);
        filters = CFakeLine::Make(kRootType);
        empty = CFakeLine::Make(kRootType);
        const char16_t* words[] = {u"Бетонные работы", u"Земляные работы", u"Кладка стен", u"Монтаж"};
        for (int i = 0; i < jobCount; ++i) {
            auto job = CFakeLine::Make(kJobType);
            SYSTEMTIME start{};
            // The remainders spread the values while staying valid, as day 28 exists in any month.
            // Job 4 becomes "Бетонные работы 4", priority 4, starting on 5 May 2025, which meets
            // the name, priority and date conditions below.
            start.wYear = WORD(2024 + i % 3);
            start.wMonth = WORD(1 + i % 12);
            start.wDay = WORD(1 + i % 28);
            job->TextCell(102, u"Name", std::u16string(words[i % 4]) + u" " + IntToText(i))
                ->IntCell(140, u"Priority", i % 10)
                ->DateCell(105, u"StartDate", &start)
                ->IntCell(133, u"Visible", 1);
            // The first material is the same for each job; the second is "Арматура" for every
            // fifth job and "Бетон М300" for the others.
            for (const char16_t* material : {u"Бетон М200", i % 5 ? u"Бетон М300" : u"Арматура"}) {
                auto line = CFakeLine::Make(kMaterialType);
                line->TextCell(2, u"Name", material);
                job->Add(line.Get());
            }
            jobs->Add(job.Get());
        }
        // The ids 102, 105 and 140 must match the Name, StartDate and Priority cells made above.
        // The conditions divide the jobs: the name text occurs in two of the four work names, the
        // date range takes in 6 of every 12 jobs, and the priority limit 8 of every 10.
        struct {
            int id, dataType, code;
            const char16_t *lower, *upper;
        } const conditions[] = {
            {102, 1, CO_CONTAINS, u"работы", u""},
            {105, 5, CO_IN_RANGE, u"01.03.2024", u"30.09.2025"},
            {140, 3, CO_LESS_OR_EQUAL, u"7", u""},
            {FC_MATERIAL_NAMES, 1, CO_CONTAINS, u"бетон", u""},
            {FC_LINE_NUMBER, 3, CO_IN_RANGE, u"0", u"90000"},
        };
        for (const auto& c : conditions) {
            auto line = CFakeLine::Make(kFilterType);
            line->IntCell(2, u"ID", c.id)->IntCell(3, u"DataType", c.dataType)->IntCell(4, u"CompareOption", c.code)
                ->IntCell(5, u"Level", 1)->IntCell(6, u"FilterType", FT_JOBS)
                ->TextCell(7, u"LowerBound", c.lower)->TextCell(8, u"UpperBound", c.upper);
            filters->Add(line.Get());
        }
        engine.SetSite(static_cast<IForm*>(form.Get()), 1);
        {
            // The change is copied, altered and put back, so its fields other than kind keep the
            // engine's values.
            osgard::SChange edited = engine.Change();
            edited.kind = EK_FORM_PROPERTY;
            engine.SetChange(edited);
        }
        osgard::CPlanRecalcEnginePeer::m_pRoots(engine)[RT_JOBS] = jobs.Get();
        osgard::CPlanRecalcEnginePeer::m_pRoots(engine)[RT_FILTERS] = filters.Get();
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(engine)[LT_JOB] = kJobType;
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(engine)[LT_MATERIAL] = kMaterialType;
        osgard::CPlanRecalcEnginePeer::m_guidLineTypes(engine)[LT_FILTER] = kFilterType;
        proc.Attach(&engine);
    }
};

void BM_FilterPass(benchmark::State& state)
{
    // The date bounds are text with the day first, as 30.09.2025 shows, so the language is set
    // before anything reads them.
    kv::SetUserLanguage("ru");
    const int jobCount = int(state.range(0));
    Plan plan(jobCount);
    for (auto _ : state) {
        // Set again before each pass, so that each one starts with the filter switched on,
        // whatever the pass before left in the form.
        plan.form->IntProperty(u"FilterUsed", 1);
        // Both calls return 0 for success, and Process is not run after a failed Prepare.
        if (plan.proc.Prepare() != 0 || plan.proc.Process() != 0) {
            state.SkipWithError("the filter pass failed");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * jobCount);
    state.counters["targets/s"] =
        benchmark::Counter(double(state.iterations()) * jobCount, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_FilterPass)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
