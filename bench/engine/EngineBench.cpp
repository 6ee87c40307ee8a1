// A plan of n jobs with about two finish-to-start links per job, recalculated
// through the whole cycle as the host runs it (change items, the recalc
// module, graph loading, the request passes answered with the working
// calendar, the write-back into the job lines and the items that raises),
// beside a plain array-based critical-path pass over the same network in the
// same run. The "ratio" counter is the cycle's time over the plain pass's.
//
//   BM_FullRecalculation   a new project start: every job moves
//   BM_DurationEdit        one job's duration typed anew in its cell; the
//                          counter "moved" is how many jobs the edit moves
//                          (early or late start) in the plain pass, which
//                          decides most of an edit's work
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <benchmark/benchmark.h>
#include <kvcom/text.h>

#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace recalctest;

namespace {

struct Network {
    std::vector<int> days;                    // working days of each job
    std::vector<std::pair<int, int>> links;   // (predecessor, successor), predecessor < successor
};

// Reproducible: the same seed gives the same plan. Links mostly reach a few
// jobs back, as in real plans, with a long one now and then.
Network MakeNetwork(int jobs)
{
    std::mt19937 rng(20240108u + unsigned(jobs));
    std::uniform_int_distribution<int> days(1, 10);
    std::geometric_distribution<int> hop(0.2);
    Network n;
    for (int j = 0; j < jobs; ++j)
        n.days.push_back(days(rng));
    for (int j = 1; j < jobs; ++j)
        for (int k = 0; k < 2; ++k) {
            const int back = std::min(j, 1 + hop(rng));
            n.links.emplace_back(j - back, j);
        }
    std::sort(n.links.begin(), n.links.end());
    n.links.erase(std::unique(n.links.begin(), n.links.end()), n.links.end());
    return n;
}

// Forward and backward passes over arrays, jobs in index order.
struct PlainPass {
    explicit PlainPass(const Network& n) : days(n.days)
    {
        const size_t count = n.days.size();
        predStart.assign(count + 1, 0);
        succStart.assign(count + 1, 0);
        for (auto [a, b] : n.links)
            ++predStart[size_t(b) + 1], ++succStart[size_t(a) + 1];
        for (size_t i = 0; i < count; ++i)
            predStart[i + 1] += predStart[i], succStart[i + 1] += succStart[i];
        preds.resize(n.links.size());
        succs.resize(n.links.size());
        std::vector<int> p(predStart.begin(), predStart.end() - 1), s(succStart.begin(), succStart.end() - 1);
        for (auto [a, b] : n.links)
            preds[size_t(p[size_t(b)]++)] = a, succs[size_t(s[size_t(a)]++)] = b;
        es.resize(count), ef.resize(count), ls.resize(count), lf.resize(count);
    }
    int64_t Run()
    {
        const size_t count = days.size();
        int64_t length = 0;
        for (size_t j = 0; j < count; ++j) {
            int64_t start = 0;
            for (int k = predStart[j]; k < predStart[j + 1]; ++k)
                start = std::max(start, ef[size_t(preds[size_t(k)])]);
            es[j] = start;
            ef[j] = start + int64_t(days[j]) * 1440;
            length = std::max(length, ef[j]);
        }
        for (size_t j = count; j-- > 0;) {
            int64_t finish = length;
            for (int k = succStart[j]; k < succStart[j + 1]; ++k)
                finish = std::min(finish, ls[size_t(succs[size_t(k)])]);
            lf[j] = finish;
            ls[j] = finish - int64_t(days[j]) * 1440;
        }
        return length;
    }
    std::vector<int> days, predStart, succStart, preds, succs;
    std::vector<int64_t> es, ef, ls, lf;
};

struct BenchPlan {
    Network network;
    CPlan plan;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    // What the last timed edit typed, kept with the plan: each repetition
    // calls the benchmark anew, and one that started over would first type
    // what the plan already holds (an edit that changes nothing).
    bool longer = false;   // the edited job's duration is 12 days, not 3
    int startDay = 8;      // the project starts on Monday the 8th, or the 15th
};

// One plan per size, built once and recalculated once before any timing.
BenchPlan& PlanOf(int jobs)
{
    static std::map<int, std::unique_ptr<BenchPlan>> plans;
    auto& slot = plans[jobs];
    if (!slot) {
        slot = std::make_unique<BenchPlan>();
        BenchPlan& b = *slot;
        b.network = MakeNetwork(jobs);
        if (!b.plan.Create().empty())
            std::abort();
        b.plan.SetProjectStart(Date(2024, 1, 8));
        for (int d : b.network.days) {
            const std::u16string text = kv::FromUtf8(std::to_string(d));
            b.jobs.push_back(b.plan.AddJob(u"J", text.c_str()));
        }
        for (auto [a, c] : b.network.links)
            b.plan.AddLink(b.jobs[size_t(a)], b.jobs[size_t(c)]);
        b.plan.Commit();
    }
    return *slot;
}

double PlainPassSeconds(const Network& n)
{
    PlainPass pass(n);
    const int repeats = 5;
    const auto t0 = std::chrono::steady_clock::now();
    int64_t sink = 0;
    for (int r = 0; r < repeats; ++r)
        sink += pass.Run();
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

// The jobs whose early or late start differs between the job's duration at
// `a` and at `b` working days, by the plain pass.
double MovedJobs(const Network& n, size_t job, int a, int b)
{
    Network edited = n;
    edited.days[job] = a;
    PlainPass first(edited);
    first.Run();
    edited.days[job] = b;
    PlainPass second(edited);
    second.Run();
    size_t moved = 0;
    for (size_t j = 0; j < n.days.size(); ++j)
        moved += first.es[j] != second.es[j] || first.ls[j] != second.ls[j] ? 1 : 0;
    return double(moved);
}

void Report(benchmark::State& state, double cycleSeconds, double plainSeconds)
{
    state.counters["plain_ms"] = plainSeconds * 1e3;
    state.counters["cycle_ms"] = cycleSeconds * 1e3;
    state.counters["ratio"] = plainSeconds > 0 ? cycleSeconds / plainSeconds : 0;
    state.counters["links"] = double(PlanOf(int(state.range(0))).network.links.size());
}

void BM_FullRecalculation(benchmark::State& state)
{
    BenchPlan& b = PlanOf(int(state.range(0)));
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        b.startDay = b.startDay == 8 ? 15 : 8;  // every date moves
        const auto t0 = std::chrono::steady_clock::now();
        b.plan.SetProjectStart(Date(2024, 1, b.startDay));
        b.plan.Commit();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    Report(state, total / double(runs), PlainPassSeconds(b.network));
}

void BM_DurationEdit(benchmark::State& state)
{
    BenchPlan& b = PlanOf(int(state.range(0)));
    IPlanJobLine* job = b.jobs[b.jobs.size() / 2].Get();
    double total = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        b.longer = !b.longer;
        const auto t0 = std::chrono::steady_clock::now();
        osgard::PutCellText(job, u"Duration", b.longer ? u"12" : u"3");
        b.plan.Commit();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    Report(state, total / double(runs), PlainPassSeconds(b.network));
    state.counters["moved"] = MovedJobs(b.network, b.jobs.size() / 2, 12, 3);
}

// The plan sizes: 1,000, 10,000 and 100,000 jobs, or those listed in
// KORVELT_BENCH_JOBS (as "10000,30000").
void Sizes(benchmark::internal::Benchmark* b)
{
    const char* list = std::getenv("KORVELT_BENCH_JOBS");
    if (!list || !*list) {
        b->Arg(1000)->Arg(10000)->Arg(100000);
        return;
    }
    for (const char* p = list; *p;) {
        char* end = nullptr;
        const long jobs = std::strtol(p, &end, 10);
        if (end == p)
            break;
        if (jobs > 1)
            b->Arg(jobs);
        p = *end == ',' ? end + 1 : end;
    }
}

BENCHMARK(BM_FullRecalculation)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DurationEdit)->Apply(Sizes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    // The components come from this build's registry unless told otherwise.
    setenv("KORVELT_REGISTRY", KV_BUILD_REGISTRY, 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
