/*
 * Times working-time arithmetic over about a year and the distribution of a job over its days.
 * Each benchmark builds its own fake calendar before the loop, and all use the same job id. The
 * distribution case first uses AddWorkingMinutes to turn a number of days into a finish date.
 */
#include "processors/job/CostDistrib.h"
#include "workingdays/WorkingTime.h"

#include "support/FakeCalendar.h"

#include <benchmark/benchmark.h>

using namespace osgard;
using namespace osgard::jobproc;

namespace {

const GUID kJob = kv::MakeGuid("0C7E1F93-5A2B-4D8E-9B36-7E1A0D4C2F58");

void BM_CountWorkingMinutesYear(benchmark::State& state)
{
    auto cal = workingdaystest::CFakeCalendar::Workweek({{8, 0, 12, 0}, {13, 0, 17, 0}});
    const SPlanDate from = DateMake(2024, 1, 1, 8, 0), to = DateMake(2024, 12, 31, 17, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(CountWorkingMinutes(from, to, kJob, cal));
}
BENCHMARK(BM_CountWorkingMinutesYear);

void BM_AddWorkingMinutesYear(benchmark::State& state)
{
    auto cal = workingdaystest::CFakeCalendar::Workweek({{8, 0, 17, 0}});
    for (auto _ : state) {
        SPlanDate d = DateMake(2024, 1, 1, 8, 0);
        // The 8:00 to 17:00 day has 540 minutes, so this adds 135,000 minutes, or 250 working
        // days.
        AddWorkingMinutes(cal, kJob, d, 250 * 540);
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_AddWorkingMinutesYear);

// A job of `range` working days with ten spread and profiled resources.
void BM_DistributeJob(benchmark::State& state)
{
    auto cal = workingdaystest::CFakeCalendar::Workweek({{8, 0, 17, 0}});
    const int days = int(state.range(0));
    const SPlanDate start = DateMake(2024, 1, 1, 8, 0);
    SPlanDate finish = start;
    // One minute less than the full span keeps the finish inside the last day: 20 days give 10,799
    // minutes.
    AddWorkingMinutes(cal, kJob, finish, days * 540 - 1);
    CCostDistributor d(cal, kJob);
    for (auto _ : state) {
        // The list is rebuilt for each call, so building the profile segments is part of the
        // measured time.
        DistribResourceList list;
        for (int k = 0; k < 10; ++k) {
            SDistribEntry e;
            e.res.start = start;
            e.res.finish = finish;
            e.res.profile = k % 8;
            e.res.segments = d.BuildProfileSegments(start, finish);
            e.amount = 1;
            list.push_back(std::move(e));
        }
        benchmark::DoNotOptimize(d.DistributeJob(list, start, days));
    }
}
BENCHMARK(BM_DistributeJob)->Arg(20)->Arg(250);

}  // namespace

BENCHMARK_MAIN();
