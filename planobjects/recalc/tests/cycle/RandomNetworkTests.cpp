// Random networks of finish-to-start links on a calendar that works round the
// clock every day, where working time is plain time: the recalculation must
// give the dates of a textbook critical-path computation.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstdlib>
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

// What a plan of the edit series holds: jobs by index, links between them
// (from a lower to a higher index, so that no cycle forms), the project start.
struct SeriesModel {
    struct Job {
        int days;
        JobSide side;
    };
    struct Link {
        size_t from, to;
        std::u16string delay;
    };
    std::vector<Job> jobs;
    std::vector<Link> links;
    int startDay = 8;
};

struct SeriesPlan {
    CPlan plan;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::vector<kv::ComPtr<ILine>> links;
};

kv::ComPtr<IPlanJobLine> AddSeriesJob(SeriesPlan& p, const SeriesModel::Job& j)
{
    auto job = p.plan.AddJob(u"J", std::u16string(1, char16_t(u'0' + j.days)).c_str());
    job->SetSide(j.side);
    p.jobs.push_back(job);
    return job;
}

void AddSeriesLink(SeriesPlan& p, const SeriesModel::Link& l)
{
    p.links.push_back(p.plan.AddLink(p.jobs[l.from], p.jobs[l.to], l.delay.c_str()));
}

// Takes the model's link `i` and its line away; false when the plan refuses.
bool RemoveSeriesLink(SeriesModel& m, SeriesPlan& p, size_t i)
{
    GUID id{};
    p.links[i]->GetID(&id);
    kv::ComPtr<ILine> removed;
    if (p.plan.links->RemoveSubLine(id, removed.GetAddressOf()) != S_OK)
        return false;
    m.links.erase(m.links.begin() + std::ptrdiff_t(i));
    p.links.erase(p.links.begin() + std::ptrdiff_t(i));
    return true;
}

// The model's plan made from nothing and recalculated once: its graph is
// loaded for the first time.
std::vector<std::string> FreshSnapshot(const SeriesModel& m)
{
    SeriesPlan p;
    EXPECT_EQ(p.plan.Create(), "");
    p.plan.SetProjectStart(Date(2024, 1, m.startDay));
    for (const SeriesModel::Job& j : m.jobs)
        AddSeriesJob(p, j);
    for (const SeriesModel::Link& l : m.links)
        AddSeriesLink(p, l);
    p.plan.Commit();
    return Snapshot(p.plan, p.jobs, p.links);
}

// The schedule run checks itself while it lives: every run that asks and
// writes only some jobs is followed by a full run it is compared with.
struct ScheduleCheck {
    ScheduleCheck() { setenv("KORVELT_SCHEDULE_CHECK", "1", 1); }
    ~ScheduleCheck() { unsetenv("KORVELT_SCHEDULE_CHECK"); }
};

// The plan of a random network, its jobs early and its links undelayed, in
// the model and in the plan, recalculated once.
void StartSeries(const Network& n, SeriesModel& m, SeriesPlan& p)
{
    ASSERT_EQ(p.plan.Create(), "");
    p.plan.SetProjectStart(Date(2024, 1, m.startDay));
    for (int days : n.days) {
        m.jobs.push_back({days, JS_EARLY});
        AddSeriesJob(p, m.jobs.back());
    }
    for (auto [a, b] : n.links) {
        m.links.push_back({size_t(a), size_t(b), u""});
        AddSeriesLink(p, m.links.back());
    }
    p.plan.Commit();
}

}  // namespace

// A seeded series of edits on one plan, mostly durations, now and then a link
// added, removed or given another delay, a job added, a side or the project
// start changed: after each edit the plan, whose graph is kept from edit to
// edit as long as nothing of it changed, holds what the same plan made from
// nothing holds. Every schedule run that asks and writes only some jobs is
// followed by a full run it is compared with (a mismatch ends the process).
TEST(RecalcRandomNetworks, GraphKeptBetweenEditsSchedulesAsAFreshOne)
{
    const ScheduleCheck check;
    for (unsigned seed : {1u, 2u, 3u}) {
        const Network n = RandomNetwork(seed, 8);
        SeriesModel m;
        SeriesPlan p;
        ASSERT_NO_FATAL_FAILURE(StartSeries(n, m, p));

        std::mt19937 rng(seed * 7919u);
        auto pick = [&](size_t count) { return size_t(rng() % count); };
        for (int step = 0; step < 16; ++step) {
            const unsigned op = rng() % 12;
            const size_t j = pick(m.jobs.size());
            if (op < 5) {
                m.jobs[j].days = 1 + int(rng() % 9);
                osgard::PutCellText(p.jobs[j], u"Duration", std::u16string(1, char16_t(u'0' + m.jobs[j].days)));
            } else if (op == 5) {
                const size_t k = (j + 1 + pick(m.jobs.size() - 1)) % m.jobs.size();
                const char16_t* delays[] = {u"", u"2", u"-1"};
                m.links.push_back({std::min(j, k), std::max(j, k), delays[pick(3)]});
                AddSeriesLink(p, m.links.back());
            } else if (op == 6 && !m.links.empty()) {
                ASSERT_TRUE(RemoveSeriesLink(m, p, pick(m.links.size())));
            } else if (op == 7 && !m.links.empty()) {
                const size_t i = pick(m.links.size());
                m.links[i].delay = std::u16string(1, char16_t(u'0' + rng() % 4));
                osgard::PutCellText(p.links[i], u"Delay", m.links[i].delay);
            } else if (op == 8) {
                m.jobs.push_back({3, JS_EARLY});
                AddSeriesJob(p, m.jobs.back());
                m.links.push_back({j, m.jobs.size() - 1, u""});
                AddSeriesLink(p, m.links.back());
            } else if (op == 9) {
                m.jobs[j].side = m.jobs[j].side == JS_EARLY ? JS_LATER : JS_EARLY;
                p.jobs[j]->SetSide(m.jobs[j].side);
            } else if (op == 10) {
                m.startDay = 8 + int(rng() % 5);
                p.plan.SetProjectStart(Date(2024, 1, m.startDay));
            } else if (op == 11) {
                // Several links in one edit: one goes, two come (delayed or
                // not, now and then the same link twice).
                if (!m.links.empty())
                    ASSERT_TRUE(RemoveSeriesLink(m, p, pick(m.links.size())));
                for (int added = 0; added < 2; ++added) {
                    const size_t a = pick(m.jobs.size() - 1);
                    const size_t b = a + 1 + pick(m.jobs.size() - 1 - a);
                    m.links.push_back({a, b, pick(3) == 0 ? u"1" : u""});
                    AddSeriesLink(p, m.links.back());
                }
            }
            p.plan.Commit();
            ASSERT_EQ(Snapshot(p.plan, p.jobs, p.links), FreshSnapshot(m)) << "seed " << seed << " edit " << step;
        }
    }
}

// Links whose critical mark is written by hand in the same edit as a duration:
// the run writes each such link again whether or not its jobs moved, so that
// after every edit the links hold what the same plan made from nothing holds.
TEST(RecalcRandomNetworks, LinkMarkWrittenByHandIsSetAgainByTheRun)
{
    const ScheduleCheck check;
    for (unsigned seed : {4u, 5u}) {
        const Network n = RandomNetwork(seed, 8);
        SeriesModel m;
        SeriesPlan p;
        ASSERT_NO_FATAL_FAILURE(StartSeries(n, m, p));
        if (p.links.empty())
            continue;

        std::mt19937 rng(seed * 104729u);
        for (int step = 0; step < 12; ++step) {
            // Another duration each time, so that every edit runs the schedule.
            const size_t j = rng() % m.jobs.size();
            m.jobs[j].days = 1 + (m.jobs[j].days + int(rng() % 8)) % 9;
            osgard::PutCellText(p.jobs[j], u"Duration", std::u16string(1, char16_t(u'0' + m.jobs[j].days)));
            ILine* link = p.links[rng() % p.links.size()].Get();
            int held = 0;
            ASSERT_EQ(osgard::GetCellInt(link, u"Critical", &held), S_OK);
            ASSERT_EQ(osgard::PutCellInt(link, u"Critical", held ? 0 : 1), S_OK);
            p.plan.Commit();
            ASSERT_EQ(Snapshot(p.plan, p.jobs, p.links), FreshSnapshot(m)) << "seed " << seed << " edit " << step;
        }
    }
}
