// A plan's line tree of 100,000 generic lines (1,000 jobs of 99 resources
// each under one top line, three cells a line), saved into a stream and
// loaded back, with and without a data cache. Reports lines per second.
#include <benchmark/benchmark.h>

#include "Line.h"
#include "support/TestObjects.h"

using namespace ostrel;
using namespace ostrel::test;

namespace {

// BuildPlan makes the tree through the line interfaces, and both benchmarks call it before their
// loops, so building is not timed. SavePlan writes the tree to a new stream in each iteration.
// LoadPlan saves once, keeps the bytes and reads them into a new line each time. The benchmark
// argument chooses between a null cache (0) and a CDataCache (1).
constexpr int kJobs = 1000;
constexpr int kResourcesPerJob = 99;
// 1 + 1,000 + 99,000 gives 100,001 lines, the top line included.
constexpr int64_t kLines = 1 + kJobs + int64_t(kJobs) * kResourcesPerJob;

kv::ComPtr<ILine> BuildPlan()
{
    RegisterTestClasses();
    TypeDef job{kJobType, u"Работа", 0, {{100, u"Volume", 5, 1}, {101, u"Name", 0, 0}, {102, u"Cost", 7, 1}}};
    TypeDef res{kResourceType, u"Машина", 0, {{5, u"Rate", 1, 1}, {9, u"Amount", 2, 1}, {20, u"Code", 3, 0}}};
    auto jobInfo = MakeTypeInfo(job);
    auto resInfo = MakeTypeInfo(res);
    kv::ComPtr<ILine> top;
    CreateLine(&top);
    top->Init(jobInfo);
    // Returns the new line so that a job can in turn be the parent of its resources.
    auto insert = [](ILine* parent, ILineTypeInfo* info) {
        kv::ComPtr<ILine> line;
        CreateLine(&line);
        line->Init(info);
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_INSERT;
        s.pLine = line;
        s.iPos = ISP_LAST;
        parent->InsertSubLine(&s);
        return line;
    };
    for (int j = 0; j < kJobs; ++j) {
        auto jobLine = insert(top, jobInfo);
        for (int r = 0; r < kResourcesPerJob; ++r)
            insert(jobLine, resInfo);
    }
    return top;
}

void SavePlan(benchmark::State& state)
{
    auto plan = BuildPlan();
    bool withCache = state.range(0) != 0;
    for (auto _ : state) {
        // A new cache for each save, so that no iteration profits from what an earlier one put in.
        auto cache = withCache ? Make<CDataCache>() : nullptr;
        auto out = StreamOf({});
        if (FAILED(plan->Save(out, cache)))
            state.SkipWithError("save failed");
        benchmark::DoNotOptimize(out.Get());
    }
    state.counters["lines/s"] = benchmark::Counter(double(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

void LoadPlan(benchmark::State& state)
{
    auto plan = BuildPlan();
    bool withCache = state.range(0) != 0;
    // Unlike in SavePlan, one cache serves the save and then each load in the loop.
    auto cache = withCache ? Make<CDataCache>() : nullptr;
    auto saved = StreamOf({});
    plan->Save(saved, cache);
    // Drops the source tree, so that it does not stay in memory beside the loaded ones.
    plan = nullptr;
    const std::vector<uint8_t> bytes = Contents(saved);
    for (auto _ : state) {
        auto in = StreamOf(bytes);
        kv::ComPtr<ILine> line;
        CreateLine(&line);
        if (FAILED(line->Load(in, cache)))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(line.Get());
    }
    // This kind of counter multiplies the value by the iteration count before dividing by time, so
    // it takes the lines of one iteration.
    state.counters["lines/s"] = benchmark::Counter(double(kLines), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(SavePlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
