// The float of every job of random plans (all four link types, lags and
// links without a lag, nested groups) against a plain computation written
// here: successor lists and a walk over the calendar's days and shifts. It is
// checked after the first recalculation and after each of a series of edits:
// durations, links added and removed, jobs moved to another group. A second
// test edits one group and compares every group's sums with a plan built
// with the edit from the start.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>

using namespace recalctest;

namespace {

namespace chr = std::chrono;

constexpr int64_t kDay = 1440;

GUID IdOf(ILine* line)
{
    GUID id{};
    line->GetID(&id);
    return id;
}

int64_t MinutesOf(const SYSTEMTIME& st)
{
    const chr::sys_days day{chr::year{st.wYear} / chr::month{st.wMonth} / chr::day{st.wDay}};
    return int64_t(day.time_since_epoch().count()) * kDay + st.wHour * 60 + st.wMinute;
}

chr::year_month_day DayAt(int64_t minutes)
{
    const int64_t day = minutes >= 0 ? minutes / kDay : (minutes - kDay + 1) / kDay;
    return chr::year_month_day{chr::sys_days{chr::days{day}}};
}

int64_t DayStart(int64_t minutes) { return (minutes >= 0 ? minutes / kDay : (minutes - kDay + 1) / kDay) * kDay; }

// One day of the calendar as the job sees it: working or not, and its shifts
// in minutes from the day's 00:00 (an overnight shift ends past 1440).
struct Day {
    bool working = false;
    std::vector<std::pair<int64_t, int64_t>> shifts;
    int64_t Total() const
    {
        int64_t t = 0;
        for (auto [s, f] : shifts)
            t += f - s;
        return t;
    }
};

Day ReadDay(ICalendarSettings* calendar, const GUID& job, int64_t minutes)
{
    const chr::year_month_day ymd = DayAt(minutes);
    Day out;
    int type = 0, shiftSet = 0, mark = 0;
    if (FAILED(calendar->GetDay(job, int(unsigned(ymd.day())), int(unsigned(ymd.month())), int(ymd.year()), &type,
                                &shiftSet, &mark)))
        return out;
    out.working = type != 2 && type != 3;
    SHIFT* block = nullptr;
    int count = 0;
    if (SUCCEEDED(calendar->GetShifts(shiftSet, &block, &count)) && block)
        for (int k = 0; k < count; ++k) {
            const int64_t s = block[k].startHour * 60 + block[k].startMinute;
            int64_t f = block[k].finishHour * 60 + block[k].finishMinute;
            if (f <= s)
                f += kDay;
            out.shifts.emplace_back(s, f);
        }
    CoTaskMemFree(block);
    return out;
}

// Float in working days of the project calendar, counted as the job line
// processor documents it.
struct FloatCounter {
    ICalendarSettings* calendar;

    // Whole working days' minutes of the days from the earlier date on.
    int64_t WholeDays(const GUID& job, int64_t a, int64_t b, bool& reversed) const
    {
        reversed = a >= b;
        int64_t lo = std::min(a, b);
        const int64_t hi = std::max(a, b);
        int64_t sum = 0;
        for (; lo < hi; lo += kDay) {
            const Day d = ReadDay(calendar, job, lo);
            if (d.working)
                sum += d.Total();
        }
        return sum;
    }
    // Days holding working time that it takes, from the date's day on, to use up the minutes.
    int DaysFor(const GUID& job, int64_t from, int64_t minutes) const
    {
        int days = 0;
        for (int64_t d = from; minutes > 0; d += kDay) {
            const Day day = ReadDay(calendar, job, d);
            if (day.working && day.Total() > 0) {
                minutes -= day.Total();
                ++days;
            }
        }
        return days;
    }
    // The shift minutes between two instants, in either order.
    int64_t Between(const GUID& job, int64_t a, int64_t b, bool& reversed) const
    {
        reversed = a >= b;
        const int64_t lo = std::min(a, b), hi = std::max(a, b);
        int64_t sum = 0;
        for (int64_t day = DayStart(lo); day <= hi; day += kDay) {
            const Day d = ReadDay(calendar, job, day);
            if (!d.working)
                continue;
            for (auto [s, f] : d.shifts)
                sum += std::max<int64_t>(0, std::min(day + f, hi) - std::max(day + s, lo));
        }
        return sum;
    }
};

struct JobFloat {
    int total = 0;
    int free = 0;
};

struct Link {
    size_t from, to;
    LinkType type;
    int lag;  // days; 0 is kept as an empty text
    kv::ComPtr<ILine> line;
};

class RandomPlan {
public:
    explicit RandomPlan(unsigned seed) : m_rng(seed) {}

    void Build(int jobCount, int groupCount)
    {
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(Date(2024, 1, 8));
        for (int g = 0; g < groupCount; ++g) {
            groups.push_back(plan.AddJob(u"Этап", u""));
            // Every other stage holds a sub-stage, so that groups nest.
            if (g % 2 == 1)
                groups.push_back(plan.AddJob(u"Подэтап", u"", groups.back().Get()));
        }
        for (int j = 0; j < jobCount; ++j) {
            ILine* group = groups[m_rng() % groups.size()].Get();
            jobs.push_back(plan.AddJob(u"Работа", Days(1 + int(m_rng() % 6)).c_str(), group));
            ASSERT_TRUE(jobs.back());
        }
        for (size_t j = 1; j < jobs.size(); ++j)
            for (int k = 0, n = 1 + int(m_rng() % 2); k < n; ++k)
                AddRandomLink(j - 1 - m_rng() % std::min<size_t>(j, 12), j);
        plan.Commit();
    }

    void AddRandomLink(size_t from, size_t to)
    {
        for (const Link& l : links)
            if ((l.from == from && l.to == to) || (l.from == to && l.to == from))
                return;
        Link l{from, to, LinkType(m_rng() % 4), m_rng() % 3 == 0 ? 0 : int(m_rng() % 4), nullptr};
        const std::u16string lag = l.lag == 0 ? u"" : kv::FromUtf8(std::to_string(l.lag));
        l.line = plan.AddLink(jobs[from], jobs[to], lag.c_str(), l.type);
        ASSERT_TRUE(l.line);
        links.push_back(l);
    }

    // One random edit of the kinds a user makes.
    std::string Edit()
    {
        const size_t j = m_rng() % jobs.size();
        switch (m_rng() % 4) {
        case 0: {
            const std::u16string days = Days(1 + int(m_rng() % 8));
            osgard::PutCellText(jobs[j].Get(), u"Duration", days);
            return "duration of job " + std::to_string(j);
        }
        case 1: {
            const size_t to = 1 + m_rng() % (jobs.size() - 1);
            AddRandomLink(m_rng() % to, to);
            return "link to job " + std::to_string(to);
        }
        case 2: {
            if (links.empty())
                return "nothing";
            const size_t k = m_rng() % links.size();
            kv::ComPtr<ILine> removed;
            EXPECT_EQ(plan.links->RemoveSubLine(IdOf(links[k].line), removed.GetAddressOf()), S_OK);
            links.erase(links.begin() + std::ptrdiff_t(k));
            return "link removed";
        }
        default:
            return Move(j);
        }
    }

    // One random edit of a link line that stays: a job at either end
    // changed, its type or lag changed, or the line moved among the others
    // (the count here follows the order of `links`, which the move keeps as
    // the lines stand).
    std::string LinkEdit()
    {
        if (links.size() < 2)
            return "nothing";
        const size_t k = m_rng() % links.size();
        Link& l = links[k];
        switch (m_rng() % 5) {
        case 0:
        case 1: {
            // Links run forward, so that no edit closes a cycle.
            const bool start = m_rng() % 2 == 0;
            const size_t other = start ? l.to : l.from;
            const size_t span = start ? std::min<size_t>(other, 12) : std::min<size_t>(jobs.size() - 1 - other, 12);
            if (span == 0)
                return "nothing";
            const size_t job = start ? other - 1 - m_rng() % span : other + 1 + m_rng() % span;
            const size_t from = start ? job : l.from, to = start ? l.to : job;
            for (const Link& m : links)
                if ((m.from == from && m.to == to) || (m.from == to && m.to == from))
                    return "nothing";
            const GUID id = IdOf(jobs[job].Get());
            EXPECT_EQ(osgard::PutCellGuid(l.line.Get(), start ? u"StartJobID" : u"FinishJobID", &id), S_OK);
            l.from = from;
            l.to = to;
            return "link " + std::to_string(k) + (start ? " starts at job " : " ends at job ") + std::to_string(job);
        }
        case 2:
            l.type = LinkType(m_rng() % 4);
            EXPECT_EQ(osgard::PutCellInt(l.line.Get(), u"Type", l.type), S_OK);
            return "type of link " + std::to_string(k);
        case 3: {
            l.lag = m_rng() % 3 == 0 ? 0 : int(m_rng() % 4);
            const std::u16string lag = l.lag == 0 ? u"" : kv::FromUtf8(std::to_string(l.lag));
            EXPECT_EQ(osgard::PutCellText(l.line.Get(), u"Delay", lag), S_OK);
            return "lag of link " + std::to_string(k);
        }
        default: {
            const size_t m = (k + 1 + m_rng() % (links.size() - 1)) % links.size();
            const bool after = m_rng() % 2 == 0;
            EXPECT_EQ(plan.links->MoveSubLine(IdOf(l.line.Get()), IdOf(links[m].line.Get()), after ? ISP_AFTER : ISP_BEFORE),
                      S_OK);
            const Link moved = l;
            links.erase(links.begin() + std::ptrdiff_t(k));
            const size_t at = (m > k ? m - 1 : m) + (after ? 1 : 0);
            links.insert(links.begin() + std::ptrdiff_t(at), moved);
            return "link " + std::to_string(k) + " moved";
        }
        }
    }

    // Into another top-level stage: one level up, beside the stage, then
    // down into the stage before it.
    std::string Move(size_t j)
    {
        kv::ComPtr<IUnknown> hostUnknown;
        jobs[j]->GetHost(hostUnknown.GetAddressOf());
        kv::ComPtr<ILine> host = hostUnknown.As<ILine>();
        int level = 0;
        host->GetLevel(&level);
        if (level != 1)
            return "nothing";
        std::vector<kv::ComPtr<ILine>> stages;
        for (const auto& g : groups) {
            int l = 0;
            g->GetLevel(&l);
            if (l == 1 && IdOf(g.Get()) != IdOf(host.Get()))
                stages.push_back(kv::ComPtr<ILine>(g.Get()));
        }
        if (stages.empty())
            return "nothing";
        ILine* target = stages[m_rng() % stages.size()].Get();
        const GUID id = IdOf(jobs[j].Get());
        EXPECT_EQ(host->ChangeLineLevel(id, 0, 0), S_OK);
        EXPECT_EQ(plan.jobs->MoveSubLine(id, IdOf(target), ISP_AFTER), S_OK);
        EXPECT_EQ(plan.jobs->ChangeLineLevel(id, 1, 0), S_OK);
        return "job " + std::to_string(j) + " moved";
    }

    // The float of every simple job, counted here.
    std::vector<JobFloat> Expected()
    {
        const FloatCounter count{plan.calendar.Get()};
        std::vector<JobFloat> out;
        for (size_t j = 0; j < jobs.size(); ++j) {
            IPlanJobLine* job = jobs[j].Get();
            const GUID id = IdOf(job);
            SYSTEMTIME es{}, ls{}, ef{}, lf{}, s{}, f{};
            job->GetStartDateEarly(&es);
            job->GetStartDateLate(&ls);
            job->GetFinishDateEarly(&ef);
            job->GetFinishDateLate(&lf);
            job->GetStartDate(&s);
            job->GetFinishDate(&f);
            JobFloat r;
            JobSide side{};
            job->GetSide(&side);
            bool reversed = false;
            const int64_t afterFinish = MinutesOf(f) + kDay;
            if (side != JS_LATER)
                r.total = count.DaysFor(id, afterFinish,
                                        std::min(count.WholeDays(id, MinutesOf(es), MinutesOf(ls), reversed),
                                                 count.WholeDays(id, MinutesOf(ef), MinutesOf(lf), reversed)));
            r.free = r.total;
            bool found = false;
            int64_t best = 0;
            int bestLag = 0;
            bool bestReversed = false;
            for (const Link& l : links) {
                if (l.from != j)
                    continue;
                SYSTEMTIME ss{}, sf{};
                jobs[l.to]->GetStartDate(&ss);
                jobs[l.to]->GetFinishDate(&sf);
                const bool fromStart = l.type == LT_BB || l.type == LT_BE;
                const bool toStart = l.type == LT_BB || l.type == LT_EB;
                const int64_t minutes = count.Between(id, MinutesOf(fromStart ? s : f),
                                                      MinutesOf(toStart ? ss : sf), reversed);
                if (!found || minutes < best) {
                    best = minutes;
                    bestLag = l.lag;
                    bestReversed = reversed;
                    found = true;
                }
            }
            if (found) {
                const int days = count.DaysFor(id, afterFinish, best);
                r.free = std::min((bestReversed ? -days : days) - bestLag, r.total);
            }
            r.free = std::max(r.free, 0);
            out.push_back(r);
        }
        return out;
    }

    // `varied`: the plan is large enough to hold room before a successor and
    // total float beyond it, so that the counts have something to do.
    void CheckFloat(const std::string& when, bool varied = true)
    {
        const std::vector<JobFloat> expected = Expected();
        if (varied) {
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(), [](const JobFloat& f) { return f.free > 0; }))
                << when;
            EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [](const JobFloat& f) { return f.total > f.free; }))
                << when;
        }
        int wrong = 0;
        for (size_t j = 0; j < jobs.size() && wrong < 5; ++j) {
            int total = -1, free = -1;
            jobs[j]->GetTotalSlackDays(&total);
            jobs[j]->GetSlackDays(&free);
            std::u16string totalText, freeText;
            osgard::GetCellText(jobs[j].Get(), u"TotalSlack", totalText);
            osgard::GetCellText(jobs[j].Get(), u"Slack", freeText);
            const std::string days = " дн";
            const bool same = total == expected[j].total && free == expected[j].free &&
                              kv::ToUtf8(totalText) == std::to_string(total) + days &&
                              kv::ToUtf8(freeText) == std::to_string(free) + days;
            if (!same) {
                ++wrong;
                ADD_FAILURE() << when << ", job " << j << ": total " << total << " (" << kv::ToUtf8(totalText)
                              << "), expected " << expected[j].total << "; free " << free << " ("
                              << kv::ToUtf8(freeText) << "), expected " << expected[j].free;
            }
        }
    }

    static std::u16string Days(int n) { return kv::FromUtf8(std::to_string(n)); }

    CPlan plan;
    std::vector<kv::ComPtr<IPlanJobLine>> groups;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    std::vector<Link> links;

private:
    std::mt19937 m_rng;
};

TEST(JobFloat, EveryJobsFloatMatchesAPlainCountAfterEachEdit)
{
    for (unsigned seed : {11u, 12u, 13u}) {
        RandomPlan p(seed);
        p.Build(200, 5);
        p.CheckFloat("seed " + std::to_string(seed) + " first recalculation");
        for (int step = 0; step < 8; ++step) {
            const std::string what = p.Edit();
            p.plan.Commit();
            p.CheckFloat("seed " + std::to_string(seed) + " after " + what);
        }
    }
}

// Links added, removed, retargeted, retyped, given other lags and moved
// among the other lines, several to a commit, with durations between.
TEST(JobFloat, EveryJobsFloatMatchesAPlainCountAfterEachLinkEdit)
{
    for (unsigned seed : {21u, 22u}) {
        RandomPlan p(seed);
        p.Build(150, 4);
        for (int step = 0; step < 12; ++step) {
            std::string what;
            for (int n = 0, edits = 1 + step % 3; n < edits; ++n)
                what += (n ? ", " : "") + (step % 4 == 3 ? p.Edit() : p.LinkEdit());
            p.plan.Commit();
            p.CheckFloat("seed " + std::to_string(seed) + " after " + what);
        }
    }
}

// Two links from one job give it the same room: the free float takes the lag
// of the link whose line comes first, also after the lines swap places.
TEST(JobFloat, OfLinksGivingTheSameRoomTheFirstLineCounts)
{
    RandomPlan p(1);
    ASSERT_EQ(p.plan.Create(), "");
    p.plan.SetProjectStart(Date(2024, 1, 8));
    // Job 3 holds jobs 1 and 2 back to one day, later than job 0's links
    // (lags 2 and 0) would; job 4 leaves them all total float.
    for (const char16_t* days : {u"1", u"1", u"1", u"5", u"15"})
        p.jobs.push_back(p.plan.AddJob(u"Работа", days));
    struct LinkCase {
        size_t from, to;
        int lag;
    };
    for (const LinkCase& c : {LinkCase{0, 1, 2}, LinkCase{0, 2, 0}, LinkCase{3, 1, 0}, LinkCase{3, 2, 0}}) {
        const std::u16string lag = c.lag == 0 ? u"" : kv::FromUtf8(std::to_string(c.lag));
        p.links.push_back({c.from, c.to, LT_EB, c.lag, p.plan.AddLink(p.jobs[c.from], p.jobs[c.to], lag.c_str(), LT_EB)});
    }
    p.plan.Commit();
    p.CheckFloat("as made", false);
    std::vector<int> free;
    for (int swap = 0; swap < 2; ++swap) {
        // The second line moves before the first.
        ASSERT_EQ(p.plan.links->MoveSubLine(IdOf(p.links[1].line.Get()), IdOf(p.links[0].line.Get()), ISP_BEFORE),
                  S_OK);
        std::swap(p.links[0], p.links[1]);
        p.plan.Commit();
        p.CheckFloat("links swapped " + std::to_string(swap + 1) + " times", false);
        free.push_back(-1);
        p.jobs[0]->GetSlackDays(&free.back());
    }
    EXPECT_NE(free[0], free[1]);
}

}  // namespace

namespace {

// What the finish step writes into a group from its members.
std::map<std::string, std::string> GroupSums(IPlanJobLine* group)
{
    std::map<std::string, std::string> out;
    for (const char16_t* cell : {u"CompletionPer", u"PerformedMinutes", u"PerformedDuration", u"ResidualDuration",
                                 u"PerformedCost", u"ResidualCost", u"Cost", u"Duration", u"StartDate",
                                 u"FinishDate", u"ActualStartDate", u"ActualFinishDate", u"PerformedFinishDate"}) {
        std::u16string text;
        osgard::GetCellText(group, cell, text);
        out[kv::ToUtf8(cell)] = kv::ToUtf8(text);
    }
    return out;
}

// Some jobs done in part, one of them (and its duration) as the edit leaves it.
void SetProgress(RandomPlan& p, bool withEdit)
{
    for (size_t j = 0; j < p.jobs.size(); j += 4) {
        p.jobs[j]->SetVolumeCalcType(2);
        p.jobs[j]->SetCompletionPer(double(10 + j % 80));
    }
    if (!withEdit)
        return;
    IPlanJobLine* edited = p.jobs[p.jobs.size() / 2].Get();
    osgard::PutCellText(edited, u"Duration", u"9");
    edited->SetVolumeCalcType(2);
    edited->SetCompletionPer(70.0);
}

}  // namespace

TEST(GroupRollUp, AnEditInOneGroupLeavesEveryGroupAsAPlanBuiltWithIt)
{
    for (unsigned seed : {21u, 22u}) {
        RandomPlan edited(seed);
        edited.Build(120, 4);
        SetProgress(edited, false);
        edited.plan.Commit();
        SetProgress(edited, true);
        edited.plan.Commit();

        RandomPlan fresh(seed);
        fresh.Build(120, 4);
        SetProgress(fresh, true);
        fresh.plan.Commit();

        ASSERT_EQ(edited.groups.size(), fresh.groups.size());
        for (size_t g = 0; g < edited.groups.size(); ++g)
            EXPECT_EQ(GroupSums(edited.groups[g].Get()), GroupSums(fresh.groups[g].Get()))
                << "seed " << seed << " group " << g;
    }
}

// A link without a lag keeps an empty "Delay": the free float is still
// written, and it never exceeds the total float.
TEST(JobFloat, ALinkWithoutALagCountsAsALagOfNoDays)
{
    RandomPlan p(1);
    ASSERT_EQ(p.plan.Create(), "");
    p.plan.SetProjectStart(Date(2024, 1, 8));
    for (const char16_t* days : {u"3", u"2", u"1"})
        p.jobs.push_back(p.plan.AddJob(u"Работа", days));
    struct LinkCase {
        size_t to;
        int lag;
    };
    for (const LinkCase& c : {LinkCase{1, 0}, LinkCase{2, 2}}) {
        const std::u16string lag = c.lag == 0 ? u"" : kv::FromUtf8(std::to_string(c.lag));
        p.links.push_back({0, c.to, LT_EB, c.lag, p.plan.AddLink(p.jobs[0], p.jobs[c.to], lag.c_str(), LT_EB)});
    }
    p.plan.Commit();
    p.CheckFloat("a link without a lag", false);
    for (size_t j = 0; j < p.jobs.size(); ++j) {
        std::u16string free;
        osgard::GetCellText(p.jobs[j].Get(), u"Slack", free);
        int freeDays = -1, totalDays = -1;
        p.jobs[j]->GetSlackDays(&freeDays);
        p.jobs[j]->GetTotalSlackDays(&totalDays);
        EXPECT_FALSE(free.empty()) << "job " << j;
        EXPECT_LE(freeDays, totalDays) << "job " << j;
    }
}
