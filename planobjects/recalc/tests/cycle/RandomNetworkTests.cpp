// Random networks of finish-to-start links on a calendar that works round the
// clock every day, where working time is plain time: the recalculation must
// give the dates of a textbook critical-path computation.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace recalctest;

namespace {

struct Network {
    std::vector<int> days;                    // duration of each job
    std::vector<std::pair<int, int>> links;   // (predecessor, successor), predecessor < successor
};

Network RandomNetwork(unsigned seed, int jobs)
{
    std::mt19937 rng(seed);
    Network n;
    for (int j = 0; j < jobs; ++j)
        n.days.push_back(int(rng() % 5) + 1);
    for (int a = 0; a < jobs; ++a)
        for (int b = a + 1; b < jobs; ++b)
            if (rng() % 4 == 0)
                n.links.emplace_back(a, b);
    return n;
}

struct Times {
    std::vector<int64_t> es, ef, ls, lf;
    int64_t length = 0;
};

// Forward and backward pass in minutes, jobs taken in index order (a
// topological order, since every link runs from a lower to a higher index).
Times CriticalPath(const Network& n)
{
    const size_t count = n.days.size();
    Times t;
    t.es.assign(count, 0);
    t.ef.assign(count, 0);
    for (size_t j = 0; j < count; ++j) {
        for (auto [a, b] : n.links)
            if (size_t(b) == j)
                t.es[j] = std::max(t.es[j], t.ef[size_t(a)]);
        t.ef[j] = t.es[j] + int64_t(n.days[j]) * 1440;
        t.length = std::max(t.length, t.ef[j]);
    }
    t.lf.assign(count, t.length);
    t.ls.assign(count, 0);
    for (size_t j = count; j-- > 0;) {
        for (auto [a, b] : n.links)
            if (size_t(a) == j)
                t.lf[j] = std::min(t.lf[j], t.ls[size_t(b)]);
        t.ls[j] = t.lf[j] - int64_t(n.days[j]) * 1440;
    }
    return t;
}

std::string At(int64_t minutes)
{
    // The project starts on Monday 8 January 2024 at 00:00.
    const int64_t day = minutes / 1440, rest = minutes % 1440;
    std::tm tm{};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 0;
    tm.tm_mday = 8 + int(day);
    tm.tm_hour = 12;
    std::mktime(&tm);
    return DateText(Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, int(rest / 60), int(rest % 60)));
}

}  // namespace

TEST(RecalcRandomNetworks, DatesMatchAPlainCriticalPathPass)
{
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        CPlan plan;
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(Date(2024, 1, 8));
        plan.MakeRoundTheClock();
        const Network n = RandomNetwork(seed, 12);
        std::vector<kv::ComPtr<IPlanJobLine>> jobs;
        for (size_t j = 0; j < n.days.size(); ++j) {
            const std::u16string days(1, char16_t(u'0' + n.days[j]));
            jobs.push_back(plan.AddJob(u"J", days.c_str()));
            ASSERT_TRUE(jobs.back());
        }
        for (auto [a, b] : n.links)
            plan.AddLink(jobs[size_t(a)], jobs[size_t(b)]);
        plan.Commit();

        const Times t = CriticalPath(n);
        for (size_t j = 0; j < jobs.size(); ++j) {
            const JobDates got = ReadJob(jobs[j]);
            EXPECT_EQ(got.startEarly, At(t.es[j])) << "seed " << seed << " job " << j;
            EXPECT_EQ(got.finishEarly, At(t.ef[j])) << "seed " << seed << " job " << j;
            EXPECT_EQ(got.startLate, At(t.ls[j])) << "seed " << seed << " job " << j;
            EXPECT_EQ(got.finishLate, At(t.lf[j])) << "seed " << seed << " job " << j;
            EXPECT_EQ(got.critical, t.es[j] == t.ls[j] ? 1 : 0) << "seed " << seed << " job " << j;
        }
        EXPECT_EQ(DateText(plan.FormDate(u"FinishDate")), At(t.length)) << "seed " << seed;
    }
}
