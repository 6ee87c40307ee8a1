// The network view's model on generated plans of 10,000 and 100,000 jobs:
// synchronising the jobs and links into a new model, synchronising again
// (every node kept), and the automatic placement of the whole plan with
// every group expanded.
#include "model/AutoPlacement.h"
#include "model/GridGeometry.h"
#include "model/LinkRoute.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Plan {
    std::vector<nodrel::JobLineInfo> jobs;
    std::vector<nodrel::LinkLineInfo> links;
};

// Outline levels as a random walk (at most 6 deep); one link per job on
// average, forward in line order between jobs of which neither holds the
// other, of every type.
Plan MakePlan(int jobs)
{
    std::mt19937 random(42);
    Plan plan;
    std::vector<int> levels;
    for (int i = 0; i < jobs; ++i) {
        const int level = levels.empty() ? 1 : std::clamp(levels.back() + int(random() % 3) - 1, 1, 6);
        levels.push_back(level);
        plan.jobs.push_back({GUID{uint32_t(i + 1), uint16_t(i >> 16), 0, {}}, level});
    }
    std::vector<int> subtreeEnd(levels.size(), 0);
    for (int i = jobs - 1; i >= 0; --i) {
        int j = i + 1;
        while (j < jobs && levels[size_t(j)] > levels[size_t(i)])
            j = subtreeEnd[size_t(j)] + 1;
        subtreeEnd[size_t(i)] = j - 1;
    }
    for (int i = 0; i < jobs; ++i) {
        const int from = i;
        const int to = subtreeEnd[size_t(i)] + 1 + int(random() % 20);
        if (to >= jobs)
            continue;
        plan.links.push_back({GUID{uint32_t(i + 1), 0xFFFF, 0, {}}, plan.jobs[size_t(from)].id,
                              plan.jobs[size_t(to)].id, int32_t(random() % 4), int32_t(random() % 2)});
    }
    return plan;
}

// The model of a plan with every group expanded.
void FillExpanded(nodrel::CDiagramModel& model, const Plan& plan)
{
    model.SyncJobs(plan.jobs);
    model.SyncLinks(plan.links);
    model.UpdateHierarchy();
    for (auto [v, end] = boost::vertices(model.Graph()); v != end; ++v)
        model.Graph()[*v].node->expanded = true;
    model.UpdateHierarchy();
}

void Synchronise(benchmark::State& state)
{
    const Plan plan = MakePlan(int(state.range(0)));
    for (auto _ : state) {
        nodrel::CDiagramModel model;
        model.SyncJobs(plan.jobs);
        model.SyncLinks(plan.links);
        benchmark::DoNotOptimize(model.JobCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Resynchronise(benchmark::State& state)
{
    const Plan plan = MakePlan(int(state.range(0)));
    nodrel::CDiagramModel model;
    model.SyncJobs(plan.jobs);
    model.SyncLinks(plan.links);
    for (auto _ : state) {
        model.SyncJobs(plan.jobs);
        model.SyncLinks(plan.links);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Place(benchmark::State& state)
{
    const Plan plan = MakePlan(int(state.range(0)));
    nodrel::CDiagramModel model;
    FillExpanded(model, plan);
    for (auto _ : state)
        nodrel::AutoPlace(model);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// What one paint of a 900 x 600 window over the middle of a placed diagram
// costs without the drawing itself: the visible-cell cache of its cell range
// and the routes of the links that touch it.
void PaintScreen(benchmark::State& state)
{
    const Plan plan = MakePlan(int(state.range(0)));
    nodrel::CDiagramModel model;
    FillExpanded(model, plan);
    nodrel::AutoPlace(model);
    nodrel::CGridGeometry geometry;
    const int cw = geometry.CellWidth(), ch = geometry.CellHeight();
    const RECT area{cw * 20, ch * 40, cw * 20 + 900, ch * 40 + 600};
    nodrel::CVisibleCellCache cache;
    std::vector<POINT> route;
    for (auto _ : state) {
        cache.Forget();
        cache.Rebuild(model, area.top / ch - 1, area.bottom / ch + 1, area.left / cw - 1, area.right / cw + 1,
                      [](const nodrel::JobNode&) { return false; });
        int drawn = 0;
        model.ForEachShownLink([&](const nodrel::DiagramEdge& link, const nodrel::JobNode& from,
                                   const nodrel::JobNode& to) {
            const RECT a = geometry.BoxRect(from.row, from.column), b = geometry.BoxRect(to.row, to.column);
            if (!nodrel::CGridGeometry::RectsTouch(a, b, area))
                return;
            route.clear();
            nodrel::RouteLink(a, b, link.linkType, 1.0, route);
            ++drawn;
        });
        benchmark::DoNotOptimize(drawn);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(Synchronise)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Resynchronise)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(Place)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PaintScreen)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
