// Placement of many jobs of random durations on a calendar with holidays
// and two shifts a day; reports placements per second.
#include "CalendarModel.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Both benchmarks share PlaceJobs, which draws 100,000 jobs from a fixed seed before timing
// starts, so forward and backward placement face equal input. MakeCalendar supplies the calendar,
// which is const from then on. One iteration places the whole list, so the cost of a single
// placement has to be read from the item rate.
kvcal::CalendarModel MakeCalendar()
{
    kvcal::CalendarModel cal;
    int text = cal.AddHolidayText(u"Праздник");
    for (auto [d, m] : {std::pair{1, 1}, {2, 1}, {7, 1}, {23, 2}, {8, 3}, {1, 5}, {9, 5}, {12, 6}, {4, 11}})
        cal.AddHoliday(d, m, text);
    int two = cal.AddShiftSet({SHIFT{1, 8, 0, 12, 0}, SHIFT{2, 13, 0, 17, 0}});
    cal.SetNormalShiftSet(GUID_NULL, two);
    return cal;
}

void PlaceJobs(benchmark::State& state, bool forward)
{
    const kvcal::CalendarModel cal = MakeCalendar();
    std::mt19937 rng(42);
    // Offsets are in minutes: 3 * 365 * 1440 is 1,576,800, about three years past the origin, and
    // both ends of the range can occur.
    std::uniform_int_distribution<int> days(0, 40), offset(0, 3 * 365 * 1440);
    const int64_t origin = kvcal::DaysFromCivil(2026, 1, 1) * 1440;
    struct Job {
        SYSTEMTIME duration;
        int64_t from;
    };
    std::vector<Job> jobs(100000);
    for (Job& j : jobs) {
        j.duration = SYSTEMTIME{};
        // A draw of 0 leaves the whole SYSTEMTIME zero, so jobs without length are placed too.
        j.duration.wDay = WORD(days(rng));
        j.from = origin + offset(rng);
    }
    for (auto _ : state) {
        int64_t s = 0, f = 0;
        for (const Job& j : jobs) {
            if (forward)
                cal.PlaceForward(GUID_NULL, j.duration, j.from, s, f);
            else
                cal.PlaceBackward(GUID_NULL, j.duration, j.from, origin, s, f);
            benchmark::DoNotOptimize(f);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(jobs.size()));
}

void BM_PlaceForward(benchmark::State& state) { PlaceJobs(state, true); }
void BM_PlaceBackward(benchmark::State& state) { PlaceJobs(state, false); }

}  // namespace

BENCHMARK(BM_PlaceForward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlaceBackward)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
