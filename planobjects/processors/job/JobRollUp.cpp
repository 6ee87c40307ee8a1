// CJobRollUp: the roll-up of progress, actual dates and cost into the
// groups marked for the finish step.

#include "processors/job/JobRollUp.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingTime.h"
#include "processors/job/JobProcHelpers.h"
#include "processors/job/JobRules.h"

#include "common/NumberText.h"
#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/NetworkSchedule.h"
#include "recalc/EngineFaces.h"
#include "recalc/SubLines.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <kvcom/module.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace osgard::jobproc {

using namespace workingdays;


// Sums working minutes, performed minutes and costs over the leaf jobs of a group and turns the
// totals into the group's completion, durations, performed finish, actual dates and costs. The
// work has two phases: RecalcJobAndAncestors only marks a job and the jobs above it, and
// RollUpMarkedGroups later computes the marked ones, deepest first. Both the batch and the
// single-group methods get their totals from SumsOf, whose map of known sums lasts for one call,
// while counted leaf minutes are held longer in m_HeldWorking. PercentOfWorkingTime and
// DateAtPercent convert between a date and a share of a line's working time.
HRESULT CJobRollUp::JobWorkingMinutes(IPlanJobLine* job, int* minutes, const SPlanDate& start)
{
    if (!job || !minutes)
        return E_INVALIDARG;
    // Only the finish is read from the job. The start is the caller's, so the count may begin at a
    // date other than the job's own start.
    auto cal = JobCalendar(job);
    if (!cal)
        return E_FAIL;
    *minutes = CountWorkingMinutes(start, JobDate(job, &IPlanJobLine::GetFinishDate), LineGuid(job), cal);
    return S_OK;
}

int CJobRollUp::LeafWorkingMinutes(IPlanJobLine* leaf, SLeafCalendar& kept)
{
    // The jobs of one host answer the same calendar (their form's): it is
    // asked of the first of them and given to the others.
    if (!kept.asked) {
        // Set before the call, so a host whose first leaf yields no calendar is not asked again;
        // its leaves then count 0 working minutes.
        kept.asked = true;
        kv::ComPtr<IUnknown> unk;
        if (SUCCEEDED(leaf->GetCalendar(unk.GetAddressOf())) && unk) {
            kept.calendar = unk.As<ICalendarSettings>();
            if (kept.calendar)
                kept.state = unk.As<ICalendarState>();
        }
    }
    ICalendarSettings* const calendar = kept.calendar.Get();
    if (!calendar)
        return 0;
    // Zeroed before reading because the held dates are compared byte by byte below.
    SYSTEMTIME start{}, finish{};
    leaf->GetStartDate(&start);
    leaf->GetFinishDate(&finish);
    // One stamp is one content of the calendar for every line: the minutes
    // counted under it for the same job and dates are the ones kept.
    uint64_t stamp = 0;
    bool stamped = false;
    // A calendar that offers no stamp still works, but its minutes are counted anew each time,
    // since nothing would tell that they are out of date.
    if (kept.state)
        stamped = SUCCEEDED(kept.state->GetStateStamp(&stamp));
    const GUID id = LineGuid(leaf);
    SHeldWorking* held = stamped ? m_HeldWorking.Find(id) : nullptr;
    // The stamp and both dates must match. A moved job or a changed calendar falls through to a
    // fresh count.
    if (held && held->stamp == stamp && std::memcmp(&held->start, &start, sizeof start) == 0 &&
        std::memcmp(&held->finish, &finish, sizeof finish) == 0)
        return held->minutes;
    const int minutes = CountWorkingMinutes(DateFromSystemTime(start), DateFromSystemTime(finish), id, calendar);
    // Assigning through the entry covers both cases: a new job gets one, and an outdated one is
    // overwritten.
    if (stamped)
        *m_HeldWorking.TryEmplace(id).first = SHeldWorking{stamp, start, finish, minutes};
    return minutes;
}

CJobRollUp::SGroupSums CJobRollUp::SumsOf(ILine* group, std::unordered_map<GUID, SGroupSums, GuidHash>& known)
{
    const GUID id = LineGuid(group);
    // Sums already worked out in this call are reused, so a subtree shared by several marked
    // groups is walked once.
    if (auto at = known.find(id); at != known.end())
        return at->second;
    SGroupSums sums;
    const GUID jobType = m_Ctx.faces.plan->LineType(LT_JOB);
    // One calendar slot per group, because only leaves directly under the same host may share it.
    // The recursive call for a sub-group makes its own.
    SLeafCalendar calendar;
    // The walk lends each line; a sub-group's own walk runs within it (the
    // roll-up reads the tree and moves no line).
    ForEachSubLine(group, jobType, 1, [&](ILine* sub) {
        // A job with jobs below it contributes only what its leaves add up to. Its own cells are
        // not read, so nothing is counted twice and an outdated group cell cannot distort the
        // totals.
        if (SubLineCount(sub, jobType, 1) > 0) {
            const SGroupSums below = SumsOf(sub, known);
            sums.performedMinutes += below.performedMinutes;
            sums.workingMinutes += below.workingMinutes;
            sums.cost += below.cost;
            sums.performedCost += below.performedCost;
            return;
        }
        auto leaf = Query<IPlanJobLine>(sub);
        if (!leaf)
            return;
        int performed = 0;
        leaf->GetPerformedMinutes(&performed);
        const int working = LeafWorkingMinutes(leaf, calendar);
        sums.performedMinutes += performed;
        sums.workingMinutes += working;
        double cost = 0, volume = 0, performedCost = 0;
        leaf->GetCost(&cost);
        sums.cost += cost;
        leaf->GetPerformedVolume(&volume);
        // Performed cost counts only for leaves with performed volume, while the planned cost
        // above counts for every leaf.
        if (volume > 0 && SUCCEEDED(leaf->GetPerformedCost(&performedCost)))
            sums.performedCost += performedCost;
    });
    // From here on the sums are fixed for this map, so a map must not be kept across changes to
    // the leaves.
    known.emplace(id, sums);
    return sums;
}

HRESULT CJobRollUp::RollUpGroupProgress(IPlanJobLine* group, int* percent)
{
    if (!group || !m_Ctx.faces.plan)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    // Starts with an empty map, so the leaves are read as they stand now. Only this group is
    // written; the groups above it are neither written nor marked.
    return WriteGroupProgress(group, SumsOf(group, known), percent);
}

HRESULT CJobRollUp::WriteGroupProgress(IPlanJobLine* group, const SGroupSums& sums, int* percent)
{
    // Widened to 64 bits because the product with 100 would overflow an int above 21,474,836
    // minutes.
    const int64_t performed = sums.performedMinutes, total = sums.workingMinutes;
    // Integer division drops the fraction: 500 of 960 minutes is 52 percent. A group without
    // working time gets 0.
    const int p = total >= 1 ? int(performed * 100 / total) : 0;
    if (percent)
        *percent = p;
    group->SetCompletionPer(double(p));
    kv::Bstr durationText;
    group->GetDuration(&durationText);
    const int d = LeadingInt(durationText.View());
    // A duration of 10 days at 52 percent gives 5.2, rounded to 5 performed days. The residual is
    // the remainder, 5, so the two add up to the duration again.
    const int g = int(RoundTo(double(d) * p / 100, 0));
    auto num = [](int v) {
        const std::string s = std::to_string(v);
        return kv::Bstr(std::u16string(s.begin(), s.end()).c_str());
    };
    group->SetPerformedDuration(num(g));
    group->SetResidualDuration(num(d - g));
    auto cal = JobCalendar(group);
    if (!cal)
        return E_FAIL;
    // DateAtPercent leaves the date alone when the group lacks a start or finish, so it needs a
    // defined value beforehand.
    SPlanDate date = DateMake(1, 1, 1, 0, 0);
    DateAtPercent(group, cal, date, p);
    const SPlanDate S = JobDate(group, &IPlanJobLine::GetStartDate);
    const GUID id = LineGuid(group);
    // The minutes are counted back from the date reached, and the performed finish is then placed
    // from them, which keeps the two cells consistent with each other.
    const int v = CountWorkingMinutes(S, date, id, cal);
    group->SetPerformedMinutes(v);
    group->SetPerformedFinishDate(ToSystemTime(v != 0 ? AddWorkingMinutesFromStart(cal, id, S, v) : S));
    return S_OK;
}

HRESULT CJobRollUp::SetActualDates(ILine* line)
{
    auto job = Query<IPlanJobLine>(line);
    if (!job)
        return E_FAIL;
    // The dates follow the stored completion, so for a group this must run after
    // WriteGroupProgress.
    double c = 0;
    job->GetCompletionPer(&c);
    const SYSTEMTIME none{};
    if (c > 0) {
        SYSTEMTIME s{};
        job->GetStartDate(&s);
        job->SetActualStartDate(s);
        // Cleared for every started job; the next test fills it in again at 100 percent. The order
        // of the two blocks matters.
        job->SetActualFinishDate(none);
    }
    if (IsNearlyEqual(c, 100)) {
        SYSTEMTIME f{};
        job->GetFinishDate(&f);
        job->SetActualFinishDate(f);
    }
    // Comes last so that a completion just above zero, which also passed the first test, ends with
    // both dates empty.
    if (IsNearlyEqual(c, 0) || c < 0) {
        job->SetActualStartDate(none);
        job->SetActualFinishDate(none);
    }
    return S_OK;
}

HRESULT CJobRollUp::SumLeafPerformedCost(IPlanJobLine* group, double* sum)
{
    if (!group || !sum || !m_Ctx.faces.plan)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    *sum = SumsOf(group, known).performedCost;
    return S_OK;
}

HRESULT CJobRollUp::RollUpGroupCost(IPlanJobLine* group)
{
    if (!group || !m_Ctx.faces.plan)
        return E_INVALIDARG;
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    WriteGroupCost(group, SumsOf(group, known));
    return S_OK;
}

void CJobRollUp::WriteGroupCost(IPlanJobLine* group, const SGroupSums& sums)
{
    group->SetPerformedCost(RoundTo(sums.performedCost, 2));
    // Taken from the unrounded sums and rounded once. Cost 1500 with 450.25 performed leaves
    // 1049.75.
    group->SetResidualCost(RoundTo(sums.cost - sums.performedCost, 2));
}

void CJobRollUp::RecalcJobAndAncestors(ILine* line)
{
    auto job = Query<IPlanJobLine>(line);
    // Bounded by the depth of the tree: every step climbs one level. A group
    // already marked had the groups above it marked with it.
    for (int guard = 0; job && guard < 1000; ++guard) {
        // Add also serves as the stop condition: when it reports the line as already marked, the
        // climb ends. Marking many jobs of one branch thus climbs the shared part once.
        if (!m_RollUpGroups.Add(LineGuid(job)))
            break;
        m_RollUpLines.push_back(job);
        int level = 0;
        // Tested after the line was added, so a job at the top level is itself marked before the
        // climb ends.
        if (FAILED(job->GetLevel(&level)) || level <= 0)
            break;
        kv::ComPtr<IUnknown> host;
        if (FAILED(job->GetHost(host.GetAddressOf())))
            break;
        // A host that is not a job line gives null here, which ends the loop.
        job = Query<IPlanJobLine>(host);
    }
}

HRESULT CJobRollUp::RollUpMarkedGroups()
{
    if (m_RollUpLines.empty() || !m_Ctx.faces.plan)
        return S_OK;
    struct SEntry {
        kv::ComPtr<IPlanJobLine> group;
        int level;
    };
    std::vector<SEntry> entries;
    entries.reserve(m_RollUpLines.size());
    for (auto& group : m_RollUpLines) {
        int level = 0;
        group->GetLevel(&level);
        // Moving the pointer out empties the element in m_RollUpLines, so that list has to be
        // cleared before further use.
        entries.push_back({std::move(group), level});
    }
    // Both the list and the set are emptied before the computing starts. If only the list were
    // cleared, Add would refuse these groups next time and they would not be rolled up again.
    m_RollUpLines.clear();
    m_RollUpGroups.clear();
    // Deeper groups first: each group's sums serve the groups above it.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SEntry& a, const SEntry& b) { return a.level > b.level; });
    // Shared by all entries: a group at level 2 finds the sums of its marked sub-groups at level 3
    // already here.
    std::unordered_map<GUID, SGroupSums, GuidHash> known;
    HRESULT result = S_OK;
    for (const SEntry& entry : entries) {
        IPlanJobLine* group = entry.group.Get();
        const SGroupSums sums = SumsOf(group, known);
        HRESULT hr = WriteGroupProgress(group, sums, nullptr);
        // The three steps depend on each other's success: a group whose progress fails gets
        // neither actual dates nor costs in this run.
        if (SUCCEEDED(hr))
            hr = SetActualDates(group);
        if (SUCCEEDED(hr))
            WriteGroupCost(group, sums);
        // The first failure is the one returned, and the remaining groups are still processed.
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}

HRESULT CJobRollUp::PercentOfWorkingTime(ILine* line, ICalendarSettings* calendar, const SPlanDate& date,
                                         double* percent)
{
    if (!line || !calendar || !percent)
        return E_POINTER;
    SYSTEMTIME s{}, f{};
    // Read as cells by name, so any line with these two cells will do, not only a job line.
    HRESULT hr = GetCellDate(line, u"StartDate", &s);
    if (SUCCEEDED(hr))
        hr = GetCellDate(line, u"FinishDate", &f);
    if (FAILED(hr))
        return hr;
    const GUID id = LineGuid(line);
    const SPlanDate S = DateFromSystemTime(s);
    // The share is taken of the minutes from start to finish: with a total of 960, a date 240
    // working minutes after the start gives 240 / 9.6 = 25 percent, fractions kept.
    const int total = CountWorkingMinutes(S, DateFromSystemTime(f), id, calendar);
    // A job without working time has nothing done of it.
    *percent = total > 0 ? CountWorkingMinutes(S, date, id, calendar) / (total / 100.0) : 0.0;
    return S_OK;
}

HRESULT CJobRollUp::DateAtPercent(ILine* line, ICalendarSettings* calendar, SPlanDate& date, double percent)
{
    if (!line || !calendar)
        return E_POINTER;
    SYSTEMTIME s{}, f{};
    GetCellDate(line, u"StartDate", &s);
    GetCellDate(line, u"FinishDate", &f);
    // The value 1 is a success code (S_FALSE), so a FAILED test does not catch it; the caller's
    // date is left unchanged.
    if (IsUnset(s) || IsUnset(f))
        return 1;
    const GUID id = LineGuid(line);
    const SPlanDate S = DateFromSystemTime(s);
    // A whole number of minutes is needed for the move: 33 percent of 450 minutes is 148.5 before
    // rounding.
    const int g = RoundUpToInt(CountWorkingMinutes(S, DateFromSystemTime(f), id, calendar) / 100.0 * percent);
    // The date is moved in place from the start, so whatever the caller passed in is replaced.
    date = S;
    AddWorkingMinutes(calendar, id, date, g);
    return S_OK;
}

}  // namespace osgard::jobproc
