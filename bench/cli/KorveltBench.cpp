// Generated plans of growing size: the time per job should stay flat when
// building, saving and loading grow linearly with the plan.
#include "DemoPlan.h"
#include "PlanSession.h"
#include "Schedule.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Both benchmarks create a plan with this start date, generate state.range(0) jobs into it and
// save it. The first times all of that with a new session per iteration; the second writes the
// file once, untimed, and times opening it and reading its schedule. They use the same path, and
// each removes the file when it ends.
SYSTEMTIME Start()
{
    SYSTEMTIME t{};
    t.wYear = 2027;
    t.wMonth = 3;
    t.wDay = 1;
    t.wDayOfWeek = 1;
    return t;
}

std::string TempPlan()
{
    // The process id keeps two runs at the same time from writing to one file.
    return (std::filesystem::temp_directory_path() / ("korvelt-bench-" + std::to_string(::getpid()) + ".kvt"))
        .string();
}

void BM_GenerateRecalculateSave(benchmark::State& state)
{
    const std::string path = TempPlan();
    for (auto _ : state) {
        korvelt::PlanSession plan;
        plan.CreateNew(Start());
        korvelt::GeneratePlan(plan, state.range(0), 1, nullptr);
        plan.Save(path);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_GenerateRecalculateSave)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_LoadAndReadSchedule(benchmark::State& state)
{
    const std::string path = TempPlan();
    {
        // The inner scope ends the writing session before the loop opens the file, so the loaded
        // plans come from disk alone.
        korvelt::PlanSession plan;
        plan.CreateNew(Start());
        korvelt::GeneratePlan(plan, state.range(0), 1, nullptr);
        plan.Save(path);
    }
    for (auto _ : state) {
        korvelt::PlanSession plan;
        plan.Open(path);
        benchmark::DoNotOptimize(korvelt::ReadSchedule(plan).rows.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadAndReadSchedule)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("KORVELT_REGISTRY", KV_BUILD_REGISTRY, 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
