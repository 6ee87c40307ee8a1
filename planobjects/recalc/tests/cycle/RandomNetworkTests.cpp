// Random networks of finish-to-start links on a calendar that works round the
// clock every day, where working time is plain time: the recalculation must
// give the dates of a textbook critical-path computation.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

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

namespace {

// Every date, flag and calendar duration of the plan's jobs, the critical flag
// of each link and the project's finish, one text per line.
std::vector<std::string> Snapshot(CPlan& plan, const std::vector<kv::ComPtr<IPlanJobLine>>& jobs,
                                  const std::vector<kv::ComPtr<ILine>>& links)
{
    std::vector<std::string> out;
    for (const auto& job : jobs) {
        const JobDates d = ReadJob(job);
        std::u16string calendarDays;
        osgard::GetCellText(job.As<ILine>().Get(), u"DurationMinute", calendarDays);
        out.push_back(d.start + " " + d.finish + " " + d.startEarly + " " + d.finishEarly + " " + d.startLate + " " +
                      d.finishLate + " " + std::to_string(d.critical) + " " + std::to_string(d.conflict) + " " +
                      kv::ToUtf8(calendarDays));
    }
    for (const auto& link : links) {
        int critical = -1;
        osgard::GetCellInt(link, u"Critical", &critical);
        out.push_back("link " + std::to_string(critical));
    }
    out.push_back("finish " + DateText(plan.FormDate(u"FinishDate")));
    return out;
}

// A seeded series of edits on a random network: mostly durations, now and
// then a link added, removed or given a delay, a job added, a side or the
// project start changed. With `fresh`, every edit also tells the plan's
// recalculation that its master changed, which makes it load the graph anew.
// Answers the snapshot after each edit.
std::vector<std::vector<std::string>> EditSeries(unsigned seed, bool fresh)
{
    CPlan plan;
    EXPECT_EQ(plan.Create(), "");
    plan.SetProjectStart(Date(2024, 1, 8));
    const Network n = RandomNetwork(seed, 10);
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::vector<kv::ComPtr<ILine>> links;
    for (int days : n.days)
        jobs.push_back(plan.AddJob(u"J", std::u16string(1, char16_t(u'0' + days)).c_str()));
    for (auto [a, b] : n.links)
        links.push_back(plan.AddLink(jobs[size_t(a)], jobs[size_t(b)]));
    plan.Commit();

    std::mt19937 rng(seed * 7919u);
    auto pick = [&](size_t count) { return size_t(rng() % count); };
    std::vector<std::vector<std::string>> snapshots;
    for (int step = 0; step < 24; ++step) {
        const unsigned op = rng() % 12;
        IPlanJobLine* job = jobs[pick(jobs.size())].Get();
        if (op < 6) {
            osgard::PutCellText(job, u"Duration", std::u16string(1, char16_t(u'1' + rng() % 9)));
        } else if (op == 6) {
            // Links run from a lower to a higher index: no cycle.
            const size_t a = pick(jobs.size()), b = (a + 1 + pick(jobs.size() - 1)) % jobs.size();
            const char16_t* delays[] = {u"", u"2", u"-1"};
            links.push_back(plan.AddLink(jobs[std::min(a, b)], jobs[std::max(a, b)], delays[pick(3)]));
        } else if (op == 7 && !links.empty()) {
            const size_t i = pick(links.size());
            GUID id{};
            links[i]->GetID(&id);
            kv::ComPtr<ILine> removed;
            plan.links->RemoveSubLine(id, removed.GetAddressOf());
            links.erase(links.begin() + std::ptrdiff_t(i));
        } else if (op == 8 && !links.empty()) {
            osgard::PutCellText(links[pick(links.size())], u"Delay", std::u16string(1, char16_t(u'0' + rng() % 4)));
        } else if (op == 9) {
            jobs.push_back(plan.AddJob(u"N", u"3"));
            links.push_back(plan.AddLink(job, jobs.back()));
        } else if (op == 10) {
            job->SetSide(rng() % 2 ? JS_LATER : JS_EARLY);
        } else {
            plan.SetProjectStart(Date(2024, 1, 8 + int(rng() % 5)));
        }
        if (fresh) {
            kv::ComPtr<IEventItem> item;
            plan.events->CreateItem(item.GetAddressOf());
            GUID master{};
            plan.master->GetID(&master);
            item->SetKind(EK_MASTER_PROPERTY);
            item->SetMasterID(master);
            plan.events->PostEvent(item);
        }
        plan.Commit();
        snapshots.push_back(Snapshot(plan, jobs, links));
    }
    return snapshots;
}

}  // namespace

TEST(RecalcRandomNetworks, GraphKeptBetweenEditsSchedulesAsAFreshOne)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        const auto kept = EditSeries(seed, false);
        const auto fresh = EditSeries(seed, true);
        ASSERT_EQ(kept.size(), fresh.size());
        for (size_t step = 0; step < kept.size(); ++step)
            ASSERT_EQ(kept[step], fresh[step]) << "seed " << seed << " after edit " << step;
    }
}
