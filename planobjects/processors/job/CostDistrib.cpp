#include "processors/job/CostDistrib.h"

#include "processors/job/JobProcHelpers.h"

#include "processors/job/JobLineProc.h"

#include "helpers/Numeric.h"
#include "recalc/CellAccess.h"
#include "recalc/PlanRecalcEngine.h"

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/ResourceData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

namespace osgard::jobproc {

const double kDistribProfileWeights[8][10] = {
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
    {0.17, 0.25, 0.42, 0.83, 0.83, 1.245, 1.245, 1.67, 1.67, 1.67},
    {1.67, 1.67, 1.67, 1.245, 1.245, 0.83, 0.83, 0.42, 0.25, 0.17},
    {0.5, 1, 2, 1, 0.5, 0.5, 1, 2, 1, 0.5},
    {0.5, 1, 2, 2, 1.5, 1, 1, 0.5, 0.3, 0.2},
    {0.2, 0.3, 0.5, 1, 1, 1.5, 2, 2, 1, 0.5},
    {0.2, 0.4, 0.8, 1.6, 2, 2, 1.6, 0.8, 0.4, 0.2},
    {0.36, 0.71, 1.07, 1.43, 1.43, 1.43, 1.43, 1.07, 0.71, 0.36},
};

namespace {

constexpr int64_t kDay = kMinutesPerDay;

// Whether a working day's shifts run into the next day: an overnight shift, or
// one that starts at an earlier hour than the shift before it (and the shifts
// after it).
bool CarriesIntoNextDay(const SCalendarDay& day)
{
    common::ShiftDayRule rule;
    for (const SPlacedShift& sh : day.shifts) {
        rule.OnNextDay(sh.startHour, sh.overnight);
        if (rule.Carries())
            return true;
    }
    return false;
}

// PlusDays(d, 1).
SPlanDate NextDay(const SPlanDate& d) noexcept
{
    SPlanDate n = d;
    DateAddDay(n);
    return n;
}

// Where the main part of a working day ends: at the following midnight when
// its shifts run into the next day (or it has none), else at its last
// shift's finish (before midnight: no shift of the day is overnight). `day`
// is a date as FromMinutes makes them.
SPlanDate MainPartEnd(const SCalendarDay& cd, const SPlanDate& day)
{
    SPlanDate end = day;
    end.hour = end.minute = 0;
    if (cd.shifts.empty() || CarriesIntoNextDay(cd))
        return NextDay(end);
    const int finish = cd.shifts.back().finish;
    end.hour = uint8_t(finish / 60);
    end.minute = uint8_t(finish % 60);
    return end;
}

inline bool InRange(const SPlanDate& d, const SPlanDate& lo, const SPlanDate& hi) noexcept
{
    return DateLessOrEqual(lo, d) && DateLessOrEqual(d, hi);
}

inline const SPlanDate& Later(const SPlanDate& a, const SPlanDate& b) noexcept { return DateLess(a, b) ? b : a; }
inline const SPlanDate& Earlier(const SPlanDate& a, const SPlanDate& b) noexcept { return DateLess(a, b) ? a : b; }

std::u16string Text(ILine* line, const char16_t* cell)
{
    std::u16string s;
    GetCellText(line, cell, s);
    return s;
}

int Int(ILine* line, const char16_t* cell, int fallback)
{
    int v = fallback;
    if (FAILED(GetCellInt(line, cell, &v)))
        return fallback;
    return v;
}

// The same by the cell's ID where the engine resolved one (-1), the name
// asked when that fails (it may find what the ID does not).
int IntByID(ILine* line, int id, const char16_t* cell, int fallback)
{
    int v = fallback;
    if (id < 0 || FAILED(GetCellIntByID(line, id, &v)))
        return Int(line, cell, fallback);
    return v;
}

double Double(ILine* line, const char16_t* cell)
{
    double v = 0;
    GetCellDouble(line, cell, &v);
    return v;
}

double DoubleByID(ILine* line, int id, const char16_t* cell)
{
    double v = 0;
    if (id < 0 || FAILED(GetCellDoubleByID(line, id, &v)))
        return Double(line, cell);
    return v;
}

// The date of a cell (1 January of year 1 when it holds none); `set` tells
// whether it holds one.
SPlanDate CellDate(ILine* line, const char16_t* cell, bool& set)
{
    SYSTEMTIME st{};
    set = SUCCEEDED(GetCellDate(line, cell, &st)) && SystemTimeIsSet(&st);
    return DateFromSystemTime(st);
}

// The date of a cell, or `unset` when the cell holds none.
SPlanDate CellDateByIDOr(ILine* line, int id, const SPlanDate& unset)
{
    SYSTEMTIME st{};
    if (FAILED(GetCellDateByID(line, id, &st)) || !SystemTimeIsSet(&st))
        return unset;
    return DateFromSystemTime(st);
}

// The distribution of a cell, by its ID as IntByID reads.
kv::ComPtr<IDaysCostDistribution> Distribution(ILine* line, int id, const char16_t* cell,
                                               std::vector<kv::ComPtr<IDaysCostDistribution>>* taken)
{
    kv::ComPtr<_IData> data;
    if ((id < 0 || FAILED(GetCellDataByID(line, id, data.GetAddressOf()))) &&
        FAILED(GetCellData(line, cell, data.ReleaseAndGetAddressOf())))
        return {};
    auto d = Query<IDaysCostDistribution>(data);
    if (d && taken)
        taken->push_back(d);
    else if (d)
        d->Clear();
    return d;
}

}  // namespace

double ProfileWeight(const SDistribResource& res, const SPlanDate& from, const SPlanDate& to)
{
    if (res.profile < 0 || res.profile > 7 || DateLess(to, from))
        return 0;
    for (size_t k = 0; k < res.segments.size() && k < 10; ++k) {
        const auto& [s, f] = res.segments[k];
        if (InRange(from, s, f) && InRange(to, s, f))
            return kDistribProfileWeights[res.profile][k];
    }
    return 0;
}

std::vector<std::pair<SPlanDate, SPlanDate>> CCostDistributor::BuildProfileSegments(const SPlanDate& start,
                                                                                     const SPlanDate& finish) const
{
    std::vector<std::pair<SPlanDate, SPlanDate>> out;
    BuildProfileSegments(start, CountWorkingMinutes(start, finish, m_guidJob, m_pCalendar), out);
    return out;
}

void CCostDistributor::BuildProfileSegments(const SPlanDate& start, int m,
                                            std::vector<std::pair<SPlanDate, SPlanDate>>& out) const
{
    out.clear();
    out.reserve(10);
    constexpr int kParts = 10;
    int laid[kParts];
    int sum = 0;
    for (int k = 0; k < kParts; ++k) {
        sum += m / kParts + (k < m % kParts ? 1 : 0);
        laid[k] = sum;
    }
    // The ends of the parts from one walk from the start (the counts of a
    // negative length fall, and each is then walked alone).
    SPlanDate ends[kParts];
    if (std::is_sorted(laid, laid + kParts)) {
        AddWorkingMinutesEach(m_pCalendar, m_guidJob, start, laid, kParts, ends);
    } else {
        for (int k = 0; k < kParts; ++k) {
            ends[k] = start;
            AddWorkingMinutes(m_pCalendar, m_guidJob, ends[k], laid[k]);
        }
    }
    SPlanDate prev = start;
    for (const SPlanDate& end : ends) {
        out.emplace_back(prev, end);
        prev = end;
    }
}

void CCostDistributor::MoveFinishesToWorkingDays(DistribResourceList& list) const
{
    // The resources mostly finish together (with the job): the day of the
    // finish last asked about is not asked about again.
    uint64_t askedKey = UINT64_MAX;
    bool askedWorking = false;
    auto working = [&](const SPlanDate& d) {
        if (DateOrderKey(d) != askedKey) {
            askedWorking = IsWorkingDay(m_pCalendar, m_guidJob, d);
            askedKey = DateOrderKey(d);
        }
        return askedWorking;
    };
    for (SDistribEntry& e : list) {
        for (int guard = 0; guard <= kMaxIdleDays && !working(e.res.finish); ++guard) {
            e.res.finish = PlusDays(e.res.finish, 1);
            ++e.res.daysMoved;
        }
    }
}

namespace {

// Both ends (F and T, in minutes; `from` the first) lie on the working day at
// hand: its shifts are counted as CountWorkingMinutes counts them, without
// looking the day up.
int CountOnDay(const SCalendarDay& day, const SPlanDate& from, int64_t F, int64_t T)
{
    if (T < F || (T == F && F == 0) || from.year == 1)
        return 0;
    return int(DayWorkingMinutes(day, F - F % kDay, F, T, false));
}

// The minutes of dates that mostly fall on one day, from that day's midnight
// found once.
class CMinutesNear {
public:
    explicit CMinutesNear(const SPlanDate& day) : m_Day(day), m_nMidnight(ToMinutes(day) - OfDay(day)) {}
    int64_t operator()(const SPlanDate& d) const
    {
        const bool sameDay = d.day == m_Day.day && d.month == m_Day.month && d.year == m_Day.year;
        return sameDay ? m_nMidnight + OfDay(d) : ToMinutes(d);
    }

private:
    static int64_t OfDay(const SPlanDate& d) noexcept { return int64_t(d.hour) * 60 + d.minute; }
    SPlanDate m_Day;
    int64_t m_nMidnight;
};

}  // namespace

int CCostDistributor::Count(Counter counter, const SPlanDate& from, const SPlanDate& to, const SCalendarDay* day)
{
    if (counter == Counter::Working && day)
        return CountOnDay(*day, from, ToMinutes(from), ToMinutes(to));
    if (counter == Counter::Working)
        return CountWorkingMinutes(from, to, m_guidJob, m_pCalendar);
    SPlanDate end = to;
    return std::max(0, CountCarriedMinutes(from, end, m_guidJob, m_pCalendar, false, m_bAfterLastDay));
}

double CCostDistributor::DistributeInterval(DistribResourceList& list, const SPlanDate& from, const SPlanDate& to,
                                            bool append, Counter counter, bool& found, const SCalendarDay* day)
{
    double total = 0;
    const uint64_t fromKey = DateOrderKey(from), toKey = DateOrderKey(to);
    if (fromKey == toKey)
        return 0;
    const CMinutesNear minutesOf(from);
    // The working minutes of one day's piece depend on its ends alone: the
    // resources mostly share the piece (the job's period), which is counted
    // once.
    const bool onDay = counter == Counter::Working && day;
    uint64_t countedFrom = UINT64_MAX, countedTo = UINT64_MAX;
    int counted = 0;
    auto count = [&](const SPlanDate& a, uint64_t aKey, const SPlanDate& b, uint64_t bKey) {
        if (!onDay)
            return Count(counter, a, b, day);
        if (aKey != countedFrom || bKey != countedTo) {
            counted = CountOnDay(*day, a, minutesOf(a), minutesOf(b));
            countedFrom = aKey, countedTo = bKey;
        }
        return counted;
    };
    // The keys of each entry's period and segments, entry after entry, where
    // the walk found them.
    SWalkKeys* walk = &list == m_pKeyedList ? m_pWalk : nullptr;
    size_t keyAt = 0, entryAt = 0;
    for (SDistribEntry& e : list) {
        SDistribResource& r = e.res;
        const uint64_t* entryKeys = walk ? walk->keys + keyAt : nullptr;
        const uint64_t* entryBounds = walk ? walk->bounds + keyAt : nullptr;
        uint32_t* cursor = walk ? &walk->cursors[entryAt++] : nullptr;
        keyAt += 2 + 2 * r.segments.size();
        const uint64_t startKey = entryKeys ? entryKeys[0] : DateOrderKey(r.start);
        const uint64_t finishKey = entryKeys ? entryKeys[1] : DateOrderKey(r.finish);
        const bool fromIn = startKey <= fromKey && fromKey <= finishKey;
        if (!fromIn && !(startKey <= toKey && toKey <= finishKey))
            continue;
        found = true;
        // The interval clipped to the period: Later(from, start), Earlier(to, finish).
        const SPlanDate& cf = fromKey < startKey ? r.start : from;
        const SPlanDate& ct = toKey < finishKey ? to : r.finish;
        const uint64_t cfKey = std::max(fromKey, startKey), ctKey = std::min(toKey, finishKey);
        const bool hasLength = cfKey != ctKey;
        double cost = 0, quantity = 0;
        if (r.profile >= 0 && !r.segments.empty()) {
            // Cut at the segment boundaries; each piece weighs by its tenth.
            // A piece of length lies in no segment before its own while
            // those all end by the start of its own (the usual case, the
            // segments following each other): its weight is its own tenth.
            // In a walk the segments that end by the piece's start (those
            // before the entry's cursor, where they all do) and those from
            // where every segment starts at or after its end hold nothing
            // of it and are passed over.
            const uint64_t* segmentKeys = entryKeys ? entryKeys + 2 : nullptr;
            const uint64_t* segmentBounds = entryBounds ? entryBounds + 2 : nullptr;
            const size_t segments = r.segments.size();
            size_t k = 0;
            uint64_t endBefore = 0;
            if (segmentBounds) {
                size_t c = *cursor;
                if (c > segments || (c > 0 && segmentBounds[2 * (c - 1)] > cfKey))
                    c = 0;
                while (c < segments && segmentKeys[2 * c + 1] <= cfKey)
                    ++c;
                *cursor = uint32_t(c);
                k = c;
                endBefore = c > 0 ? segmentBounds[2 * (c - 1)] : 0;
            }
            for (; k < segments; ++k) {
                if (segmentBounds && segmentBounds[2 * k + 1] >= ctKey)
                    break;
                const uint64_t segFrom = segmentKeys ? segmentKeys[2 * k] : DateOrderKey(r.segments[k].first);
                const uint64_t segTo = segmentKeys ? segmentKeys[2 * k + 1] : DateOrderKey(r.segments[k].second);
                const bool alone = endBefore <= segFrom;
                endBefore = std::max(endBefore, segTo);
                const uint64_t psKey = std::max(cfKey, segFrom), pfKey = std::min(ctKey, segTo);
                if (psKey >= pfKey)
                    continue;
                const SPlanDate& ps = cfKey < segFrom ? r.segments[k].first : cf;
                const SPlanDate& pf = ctKey < segTo ? ct : r.segments[k].second;
                const double minutes = count(ps, psKey, pf, pfKey);
                const double w = alone && r.profile <= 7 && k < 10 ? kDistribProfileWeights[r.profile][k]
                                                                   : ProfileWeight(r, ps, pf);
                if (r.charging == CH_SPREAD)
                    cost += minutes * e.amount * w;
                quantity += minutes * r.quantityPerMinute * w;
            }
        } else {
            const double minutes = hasLength ? count(cf, cfKey, ct, ctKey) : 1;
            if (r.charging == CH_SPREAD)
                cost = minutes * e.amount;
            quantity = minutes * r.quantityPerMinute;
        }
        if (r.charging == CH_AT_START)
            cost = fromKey <= startKey && startKey <= toKey ? e.amount : 0;
        else if (r.charging == CH_AT_FINISH)
            cost = fromKey <= finishKey && finishKey <= toKey ? e.amount : 0;
        else if (r.charging != CH_SPREAD)
            cost = 0;
        if (!r.hasSpending)
            quantity = 0;
        if (append || r.costDays.empty()) {
            r.costDays.push_back(cost);
            if (r.hasSpending)
                r.spendingDays.push_back(quantity);
        } else {
            // The carried part of the day opened the entry: the main part joins it.
            r.costDays.back() += cost;
            if (r.hasSpending) {
                if (r.spendingDays.empty())
                    r.spendingDays.push_back(0);
                r.spendingDays.back() += quantity;
            }
        }
        total += cost;
    }
    return total;
}

double CCostDistributor::DistributeDay(DistribResourceList& list, const SPlanDate& day, bool first, bool zeroLength)
{
    SPlanDate end;
    if (zeroLength) {
        end = FromMinutes(ToMinutes(day) + 1);
    } else {
        SPlanDate d = day;
        for (int guard = 0; guard <= kMaxIdleDays && !IsWorkingDay(m_pCalendar, m_guidJob, d); ++guard)
            d = PlusDays(d, 1);
        SCalendarDay cdRead;
        end = MainPartEnd(CalendarDayOf(m_pCalendar, m_guidJob, d, cdRead), PlusDays(d, 0));
    }
    return DistributeDayTo(list, day, end, first, nullptr);
}

double CCostDistributor::DistributeDayTo(DistribResourceList& list, const SPlanDate& day, const SPlanDate& end,
                                         bool first, const SCalendarDay* cd)
{
    double cost = 0;
    bool carried = false;
    if (!first) {
        const SPlanDate from = DayStart(day);
        SPlanDate carriedEnd = from;
        CountCarriedMinutes(from, carriedEnd, m_guidJob, m_pCalendar, true, m_bAfterLastDay);
        cost += DistributeInterval(list, from, carriedEnd, true, Counter::Carried, carried);
    }
    bool found = false;
    // The day is looked at no more once the carried part was looked for: that
    // reads other days, which a scope short of memory may keep in its place.
    cost += DistributeInterval(list, day, end, !carried, Counter::Working, found, first ? cd : nullptr);
    return cost;
}

std::vector<double> CCostDistributor::DistributeJob(DistribResourceList& list, const SPlanDate& start,
                                                    int durationDays)
{
    std::vector<double> days;
    DistributeJob(list, start, durationDays, days);
    return days;
}

void CCostDistributor::DistributeJob(DistribResourceList& list, const SPlanDate& start, int durationDays,
                                     std::vector<double>& days)
{
    // The order keys of the entries' periods and segments, found once for
    // all days of the walk (where they fit: most lists have one profiled
    // material).
    SWalkKeys walk;
    uint64_t* const keys = walk.keys;
    size_t keyed = 0, entries = 0;
    for (const SDistribEntry& e : list) {
        const size_t segments = e.res.segments.size();
        if (keyed + 2 + 2 * segments > kKeyWords) {
            keyed = 0;
            break;
        }
        walk.cursors[entries++] = 0;
        keys[keyed++] = DateOrderKey(e.res.start);
        keys[keyed++] = DateOrderKey(e.res.finish);
        uint64_t* const segmentKeys = keys + keyed;
        uint64_t* const segmentBounds = walk.bounds + keyed;
        keyed += 2 * segments;
        uint64_t latestEnd = 0;
        for (size_t k = 0; k < segments; ++k) {
            segmentKeys[2 * k] = DateOrderKey(e.res.segments[k].first);
            segmentKeys[2 * k + 1] = DateOrderKey(e.res.segments[k].second);
            latestEnd = std::max(latestEnd, segmentKeys[2 * k + 1]);
            segmentBounds[2 * k] = latestEnd;
        }
        uint64_t earliestStart = UINT64_MAX;
        for (size_t k = segments; k-- > 0;) {
            earliestStart = std::min(earliestStart, segmentKeys[2 * k]);
            segmentBounds[2 * k + 1] = earliestStart;
        }
    }
    struct SKeyed {
        CCostDistributor& self;
        ~SKeyed() { self.m_pKeyedList = nullptr, self.m_pWalk = nullptr; }
    } keyedWhileWalking{*this};
    if (keyed > 0)
        m_pKeyedList = &list, m_pWalk = &walk;

    const bool zeroLength = durationDays <= 0;
    int n = zeroLength ? 1 : durationDays;
    int idle = 0;
    // Whether the working day before the one at hand is known (the loop met
    // it) and carries nothing into the next day: then the carried part of the
    // day is empty and is not looked for.
    bool prevKnown = false, prevCarries = true;
    SPlanDate day = PlusDays(start, 0);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            day = day.year < 65535 ? NextDay(day) : PlusDays(start, i);
        SCalendarDay dayRead;
        const SCalendarDay& cd = CalendarDayOf(m_pCalendar, m_guidJob, day, dayRead);
        if (!cd.working) {
            if (++idle > kMaxIdleDays)
                break;
            ++n;
            continue;
        }
        idle = 0;
        const bool carries = CarriesIntoNextDay(cd);
        const SPlanDate end = zeroLength ? FromMinutes(ToMinutes(day) + 1) : MainPartEnd(cd, day);
        days.push_back(DistributeDayTo(list, day, end, i == 0 || (prevKnown && !prevCarries), &cd));
        prevKnown = true;
        prevCarries = carries;
        if (i == n - 1 && carries) {
            // The night shift of the last day runs on past midnight.
            const SPlanDate next = PlusDays(DayStart(day), 1);
            SPlanDate end = next;
            m_bAfterLastDay = true;
            CountCarriedMinutes(next, end, m_guidJob, m_pCalendar, true, true);
            bool found = false;
            const double cost = DistributeInterval(list, next, end, true, Counter::Carried, found);
            m_bAfterLastDay = false;
            if (found)
                days.push_back(cost);
        }
    }
}

double CCostDistributor::IntervalCost(const DistribResourceList& list, const SPlanDate& from, const SPlanDate& to,
                                      Counter counter)
{
    double sum = 0;
    if (!DateNotEqual(from, to))
        return 0;
    for (const SDistribEntry& e : list) {
        const SDistribResource& r = e.res;
        if (!InRange(from, r.start, r.finish) && !InRange(to, r.start, r.finish))
            continue;
        const SPlanDate cf = Later(from, r.start);
        const SPlanDate ct = Earlier(to, r.finish);
        if (r.charging == CH_SPREAD) {
            if (r.profile >= 0 && !r.segments.empty()) {
                for (const auto& [segFrom, segTo] : r.segments) {
                    const SPlanDate ps = Later(cf, segFrom), pf = Earlier(ct, segTo);
                    if (DateLess(ps, pf))
                        sum += Count(counter, ps, pf) * e.amount * ProfileWeight(r, ps, pf);
                }
            } else if (counter == Counter::Working) {
                sum += CountWorkingMinutes(cf, ct, m_guidJob, m_pCalendar, true) * e.amount;
            } else {
                SPlanDate end = ct;
                sum += std::max(0, CountCarriedMinutes(cf, end, m_guidJob, m_pCalendar, true, m_bAfterLastDay)) *
                       e.amount;
            }
        } else if (r.charging == CH_AT_START) {
            sum += InRange(r.start, from, to) ? e.amount : 0;
        } else if (r.charging == CH_AT_FINISH) {
            sum += InRange(r.finish, from, to) ? e.amount : 0;
        }
    }
    return sum;
}

double CCostDistributor::ResourceCostUpTo(const DistribResourceList& list, const SPlanDate& start, int minutes)
{
    double cost = 0;
    int64_t m = minutes;
    SPlanDate w = start;
    for (int day = 0, idle = 0; m > 0 && idle <= kMaxIdleDays; ++day) {
        const int64_t before = m;
        if (day > 0) {
            const SPlanDate D = DayStart(w);
            for (const SDistribEntry& e : list) {
                if (!SameDay(e.res.finish, D) || IsWorkingDay(m_pCalendar, m_guidJob, e.res.finish))
                    continue;
                // A resource ending on a day off still has the night shift that ran into it.
                m_bAfterLastDay = true;
                SPlanDate end = e.res.finish;
                cost += std::max(0, CountCarriedMinutes(D, end, m_guidJob, m_pCalendar, true, true)) * e.amount;
                m_bAfterLastDay = false;
            }
            SPlanDate e = D;
            CountCarriedMinutes(D, e, m_guidJob, m_pCalendar, true);
            const int c = std::max(0, CountCarriedMinutes(D, e, m_guidJob, m_pCalendar, false));
            if (c > m) {
                SCalendarDay cdRead;
                const SCalendarDay& cd = CalendarDayOf(m_pCalendar, m_guidJob, w, cdRead);
                // The day's first shift that lies on the next day.
                int b = -1;
                common::ShiftDayRule rule;
                for (size_t k = 0; k < cd.shifts.size(); ++k)
                    if (rule.OnNextDay(cd.shifts[k].startHour, cd.shifts[k].overnight)) {
                        b = int(k);
                        break;
                    }
                if (b >= 0)
                    e = FromMinutes(ToMinutes(D) + cd.shifts[b].start + m);
            }
            cost += IntervalCost(list, D, e, Counter::Carried);
            m -= c;
            if (m <= 0)
                break;
        }
        const SPlanDate next = PlusDays(DayStart(w), 1);
        const int d = CountWorkingMinutes(w, next, m_guidJob, m_pCalendar, true);
        const int t = int(std::min<int64_t>(d, m));
        SPlanDate f = w;
        AddWorkingMinutes(m_pCalendar, m_guidJob, f, t);
        cost += IntervalCost(list, w, f, Counter::Working);
        m -= t;
        w = PlusDays(w, 1);
        idle = m < before ? 0 : idle + 1;
    }
    return cost;
}

int CCostDistributor::MinutesToReachCost(const DistribResourceList& list, const SPlanDate& start,
                                         const SPlanDate& finish, double cost, bool& reachedEnd)
{
    reachedEnd = false;
    int minutes = 0;
    double r = cost;
    SPlanDate cur = start;
    // What rounding leaves of the cost is no minute's work.
    const double rest = 1e-9 * std::max(1.0, cost);
    while (r > rest) {
        double s = 0;
        for (const SDistribEntry& e : list) {
            if (!InRange(cur, e.res.start, e.res.finish))
                continue;
            // A single charge falls on its own minute only.
            if (e.res.charging == CH_SPREAD ||
                (e.res.charging == CH_AT_START && !DateNotEqual(cur, e.res.start)) ||
                (e.res.charging == CH_AT_FINISH && !DateNotEqual(cur, e.res.finish)))
                s += e.amount;
        }
        SCalendarDay dayRead;
        const SCalendarDay& day = CalendarDayOf(m_pCalendar, m_guidJob, cur, dayRead);
        if (!day.working) {
            if (!NextWorkingDayStart(m_guidJob, cur, m_pCalendar))
                break;
            continue;
        }
        int dayEnd = 0;
        bool overMidnight = false;
        for (const SPlacedShift& sh : day.shifts) {
            dayEnd = std::max(dayEnd, sh.finish);
            overMidnight = overMidnight || sh.overnight;
        }
        const int64_t endOfDay = ToMinutes(DayStart(cur)) + (overMidnight ? kDay + dayEnd % kDay : dayEnd);
        if (ToMinutes(cur) > endOfDay && !NextWorkingDayStart(m_guidJob, cur, m_pCalendar))
            break;
        r -= s;
        if (DateGreater(cur, finish)) {
            minutes = CountWorkingMinutes(start, finish, m_guidJob, m_pCalendar);
            reachedEnd = true;
            break;
        }
        cur = FromMinutes(ToMinutes(cur) + 1);
        ++minutes;
    }
    return minutes;
}

void MakeResourceMapRecord(const SDistribEntry& entry, RESOURCE_MAP_RECORD& record)
{
    std::memset(&record, 0, sizeof record);
    const SDistribResource& r = entry.res;
    record.start = ToSystemTime(r.start);
    record.finish = ToSystemTime(DateNotEqual(r.start, r.finish) ? r.finish : FromMinutes(ToMinutes(r.finish) + 1));
    for (size_t k = 0; k < r.segments.size() && k < size_t(RESOURCE_MAP_SEGMENTS); ++k) {
        record.segments[k][0] = ToSystemTime(r.segments[k].first);
        record.segments[k][1] = ToSystemTime(r.segments[k].second);
    }
    record.Code = SysAllocString(r.Code.c_str());
    record.Name = SysAllocString(r.Name.c_str());
    record.Unit = SysAllocString(r.Unit.c_str());
    record.Price = SysAllocString(r.Price.c_str());
    record.quantityPerMinute = r.quantityPerMinute;
    record.profile = r.profile;
    record.daysMoved = r.daysMoved;
    record.charging = r.charging;
}

// --- the processor

HRESULT CCostDistribProc::Attach(CPlanRecalcEngine* engine)
{
    if (!engine)
        return E_FAIL;
    m_pEngine = engine;
    return S_OK;
}

int CCostDistribProc::Process()
{
    if (!m_pEngine)
        return 0;
    CPlanRecalcEngine& e = *m_pEngine;
    if (e.Change().kind != EK_LINE_INSERTED || e.Change().lineKind != LineKind::BaseJob)
        return 0;
    AddUniqueGuid(m_InsertedBaseLines, e.Change().line);
    kv::ComPtr<ILine> base;
    if (e.Root(RT_BASE_PLAN))
        base = e.FindLine(RT_BASE_PLAN, e.Change().line);
    kv::ComPtr<IPlanJobLine> job;
    if (base && SUCCEEDED(FindJobByBaseLine(&e, base, job.GetAddressOf())) && job)
        e.AddCostDistribJob(job);
    return 0;
}

int CCostDistribProc::Finish()
{
    DistributeJobs();
    m_InsertedBaseLines.clear();
    return 0;
}

HRESULT CCostDistribProc::DistributeJobs()
{
    if (!m_pEngine)
        return E_FAIL;
    CPlanRecalcEngine& e = *m_pEngine;
    HRESULT first = S_OK;
    // The cell IDs of the resource line types are looked up anew each pass.
    m_CellIDs = {};
    const std::vector<GUID> jobs = e.CostDistribJobs();
    for (const GUID& id : jobs) {
        kv::ComPtr<ILine> line;
        if (!e.Root(RT_JOBS) || !(line = e.FindLine(RT_JOBS, id)))
            continue;
        auto job = Query<IPlanJobLine>(line);
        if (!job)
            continue;
        m_pJob = job;
        if (e.TakeForcedCostRecalc())
            job->ForceRecalc();
        const HRESULT hr = DistributeJob(job);
        // One job that cannot be distributed leaves the others to be distributed.
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    return first;
}

HRESULT CCostDistribProc::DistributeJob(IPlanJobLine* job)
{
    bool spread = false;
    HRESULT hr = SpreadJob(job, spread);
    WriteDays();
    if (spread)
        hr = CopyToBasePlan(job);
    return hr;
}

std::vector<double>& CCostDistribProc::DaysOf(IDaysCostDistribution* target)
{
    // The targets are mostly asked for again in the order they were added.
    const size_t n = m_DayTargets.size();
    for (size_t k = 0, i = m_nDayHint; k < n; ++k, ++i) {
        if (i >= n)
            i = 0;
        if (m_DayTargets[i] == target) {
            m_nDayHint = i + 1;
            return m_DayWrites[i].values;
        }
    }
    if (m_nDayWrites == m_DayWrites.size())
        m_DayWrites.emplace_back();
    m_DayTargets.push_back(target);
    SDayWrite& slot = m_DayWrites[m_nDayWrites++];
    slot.target = target;
    slot.values.clear();
    return slot.values;
}

void CCostDistribProc::WriteDays()
{
    // Most jobs a change moves keep their days' values: a distribution that
    // holds them already is left as it is (each write tells its line of a
    // change). One that cannot take its values whole is written day by day.
    for (size_t w = 0; w < m_nDayWrites; ++w) {
        SDayWrite& slot = m_DayWrites[w];
        IDaysCostDistribution* target = slot.target.Get();
        const std::vector<double>& values = slot.values;
        kv::ComPtr<IDaysValues> whole;
        if (target->QueryInterface(IID_IDaysValues, whole.PutVoid()) == S_OK && whole &&
            values.size() <= size_t(INT_MAX)) {
            whole->Assign(values.data(), int(values.size()));
        } else {
            target->Clear();
            for (double v : values)
                target->Add(v);
        }
        slot.target = nullptr;
    }
    m_nDayWrites = 0;
    m_nDayHint = 0;
    m_DayTargets.clear();
}

const DistribResourceList& CCostDistribProc::Resources()
{
    // The list is made on the first ask.
    MakeKeptList();
    return m_List;
}

void CCostDistribProc::MakeKeptList()
{
    if (m_pListKept) {
        const SSpread& kept = *m_pListKept;
        m_pListKept = nullptr;
        ListFromKept(kept);
        TakeKeptDays(kept, m_JobDays);
        m_JobDays.clear();
    }
}

void CCostDistribProc::ClearList()
{
    m_pListKept = nullptr;
    m_KeptTargets.clear();
    for (SDistribEntry& entry : m_List) {
        for (std::vector<double>* days : {&entry.res.costDays, &entry.res.spendingDays}) {
            if (days->capacity() == 0)
                continue;
            days->clear();
            m_SpareDays.push_back(std::move(*days));
        }
    }
    m_List.clear();
}

HRESULT CCostDistribProc::ForgetTargetsAndClearMap(IPlanJobLine* job)
{
    // The labour lines before the last one read hold their distributions still.
    for (size_t i = 0; i < m_Inputs.count; ++i)
        m_Inputs.lines[i].costTarget = m_Inputs.lines[i].spendingTarget = nullptr;
    kv::ComPtr<_IData> mapData;
    const HRESULT hr = job->GetResourceMap(mapData.GetAddressOf());
    if (FAILED(hr))
        return hr;
    auto map = Query<IResourceMap>(mapData);
    if (!map)
        return E_FAIL;
    map->Clear();
    return S_OK;
}

HRESULT CCostDistribProc::SpreadJob(IPlanJobLine* job, bool& spread)
{
    spread = false;
    if (!job || !m_pEngine)
        return E_INVALIDARG;
    CPlanRecalcEngine& e = *m_pEngine;
    // A group without resources of its own has nothing to spread (most jobs
    // have labour lines: they are counted first, and the sub-jobs only when
    // the job has none of the three).
    const bool resources = SubLineCount(job, e.LineType(LT_COST), 1) > 0 ||
                           SubLineCount(job, e.LineType(LT_MACHINE), 1) > 0 ||
                           SubLineCount(job, e.LineType(LT_MATERIAL), 1) > 0;
    if (!resources && SubLineCount(job, e.LineType(LT_JOB), 0) > 0)
        return S_OK;
    kv::ComPtr<_IData> jobData;
    job->GetDaysCostDistribution(jobData.GetAddressOf());
    auto jobDays = Query<IDaysCostDistribution>(jobData);
    std::vector<double>* jobValues = jobDays ? &DaysOf(jobDays) : nullptr;
    ClearList();

    SYSTEMTIME finish{};
    job->GetFinishDate(&finish);
    if (!SystemTimeIsSet(&finish)) {
        double cost = 0;
        job->GetCost(&cost);
        if (jobValues)
            jobValues->push_back(cost);
        return S_OK;
    }
    auto calendar = JobCalendar(job);
    if (!calendar)
        return E_FAIL;
    const GUID id = LineGuid(job);
    // What is kept of the job's spreading: nothing for a calendar without a
    // state, nor for a job new to a plan that keeps as many as it may.
    uint64_t stamp = 0;
    SSpread* kept = nullptr;
    if (auto state = Query<ICalendarState>(calendar); state && SUCCEEDED(state->GetStateStamp(&stamp))) {
        auto found = m_Spreads.find(id);
        if (found != m_Spreads.end())
            kept = &found->second;
        else if (m_Spreads.size() < kMaxSpreads)
            kept = &m_Spreads[id];
    }
    m_TakenDays.clear();
    // The texts serve the resource map of a base-plan line only.
    const bool texts = !m_InsertedBaseLines.empty();
    HRESULT hr = ReadJobResources(e, job, m_Inputs, true, &m_TakenDays, texts, &m_CellIDs);
    for (const auto& taken : m_TakenDays)
        DaysOf(taken);
    m_TakenDays.clear();
    if (FAILED(hr))
        return hr;
    SYSTEMTIME duration{};
    job->GetDurationTime(&duration);
    // A job that read what its kept spreading was made from takes its days.
    size_t keptEntries = 0;
    if (kept) {
        KeyOfInputs(calendar, stamp, duration.wDay);
        if (!texts && kept->read == m_Read)
            keptEntries = KeptEntries(*kept);
    }
    if (keptEntries > 0) {
        // Nothing but Resources() reads the list of such a job (the base-plan
        // copy needs the texts, which are never kept).
        std::vector<double>& days = jobValues ? *jobValues : m_JobDays;
        m_JobDays.clear();
        WriteKeptDays(*kept, keptEntries, days);
        hr = ForgetTargetsAndClearMap(job);
        if (FAILED(hr))
            return hr;
        spread = true;
        return S_OK;
    }
    ListJobResources(m_Inputs, calendar, id, m_List, true);
    CCostDistributor(calendar, id).MoveFinishesToWorkingDays(m_List);
    hr = ForgetTargetsAndClearMap(job);
    if (FAILED(hr))
        return hr;

    for (SDistribEntry& entry : m_List) {
        for (std::vector<double>* days : {&entry.res.costDays, &entry.res.spendingDays}) {
            if (m_SpareDays.empty())
                break;
            *days = std::move(m_SpareDays.back());
            m_SpareDays.pop_back();
        }
    }
    std::vector<double>& days = jobValues ? *jobValues : m_JobDays;
    m_JobDays.clear();
    SpreadList(id, calendar, kept, stamp, m_Inputs.start, duration.wDay, days);
    if (kept)
        kept->read.swap(m_Read);
    for (const SDistribEntry& entry : m_List) {
        if (entry.res.costTarget) {
            std::vector<double>& values = DaysOf(entry.res.costTarget);
            values.insert(values.end(), entry.res.costDays.begin(), entry.res.costDays.end());
        }
        if (entry.res.spendingTarget) {
            std::vector<double>& values = DaysOf(entry.res.spendingTarget);
            values.insert(values.end(), entry.res.spendingDays.begin(), entry.res.spendingDays.end());
        }
    }
    spread = true;
    return S_OK;
}

namespace {

uint64_t Bits(double v) noexcept
{
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double FromBits(uint64_t b) noexcept
{
    double v = 0;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

SPlanDate FromOrderKey(uint64_t k) noexcept
{
    SPlanDate d;
    d.year = uint16_t(k >> 32);
    d.month = uint8_t(k >> 24);
    d.day = uint8_t(k >> 16);
    d.hour = uint8_t(k >> 8);
    d.minute = uint8_t(k);
    return d;
}

// Two ints in one key word.
uint64_t Pair(int high, int low) noexcept { return uint64_t(uint32_t(high)) << 32 | uint32_t(low); }

// The words of the spreading's key: the calendar's state, the job's start and
// duration, then each entry (the first eight words of it, its segments after).
constexpr size_t kKeyHead = 4, kKeyEntry = 8, kMaxSegments = 10;

}  // namespace

void CCostDistribProc::KeyOfInputs(ICalendarSettings* calendar, uint64_t stamp, int durationDays)
{
    const SJobResourceInputs& in = m_Inputs;
    std::vector<uint64_t>& key = m_Read;
    key.clear();
    key.insert(key.end(), {stamp, uint64_t(reinterpret_cast<uintptr_t>(calendar)), DateOrderKey(in.start),
                           DateOrderKey(in.finish), Bits(in.volume), Bits(in.wage), Pair(in.calcType, in.brigades),
                           Pair(durationDays, int(in.count))});
    for (size_t i = 0; i < in.count; ++i) {
        const SResourceInput& r = in.lines[i];
        key.insert(key.end(), {Pair(r.charging, r.profile),
                               Pair(r.amount, int(r.kind) | int(r.startSet) << 8 | int(r.finishSet) << 9),
                               Bits(r.rate), Bits(r.price), Bits(r.total), DateOrderKey(r.start),
                               DateOrderKey(r.finish)});
    }
}

size_t CCostDistribProc::KeptEntries(const SSpread& kept) const
{
    const std::vector<uint64_t>& g = kept.given;
    const auto inputs = std::span(m_Inputs.lines).first(m_Inputs.count);
    size_t labour = 0;
    while (labour < inputs.size() && inputs[labour].kind == SResourceInput::Labour)
        ++labour;
    const size_t entries = (labour > 0 ? 1 : 0) + inputs.size() - labour;
    if (entries == 0 || g.size() < kKeyHead || g[3] != entries || kept.counts.size() != 2 * entries)
        return 0;
    size_t at = kKeyHead;
    for (size_t k = 0; k < entries; ++k) {
        if (g.size() < at + kKeyEntry || g[at + 7] > kMaxSegments)
            return 0;
        at += kKeyEntry + 1 + 2 * g[at + 7];
    }
    return at == g.size() ? entries : 0;
}

void CCostDistribProc::WriteKeptDays(const SSpread& kept, size_t entries, std::vector<double>& days)
{
    days.insert(days.end(), kept.jobDays.begin(), kept.jobDays.end());
    const auto inputs = std::span(m_Inputs.lines).first(m_Inputs.count);
    const size_t first = inputs.size() - entries;  // the last labour line stands for all of them
    auto value = kept.resourceDays.begin();
    auto count = kept.counts.begin();
    for (size_t k = 0; k < entries; ++k) {
        SResourceInput& line = inputs[first + k];
        for (IDaysCostDistribution* target : {line.costTarget.Get(), line.spendingTarget.Get()}) {
            if (target) {
                std::vector<double>& values = DaysOf(target);
                values.insert(values.end(), value, value + *count);
            }
            value += *count++;
        }
        m_KeptTargets.emplace_back(std::move(line.costTarget), std::move(line.spendingTarget));
    }
    m_pListKept = &kept;
}

void CCostDistribProc::ListFromKept(const SSpread& kept)
{
    const std::vector<uint64_t>& g = kept.given;
    size_t at = kKeyHead;
    for (auto& [cost, spending] : m_KeptTargets) {
        SDistribEntry& entry = m_List.emplace_back();
        SDistribResource& r = entry.res;
        r.start = FromOrderKey(g[at]);
        r.finish = FromOrderKey(g[at + 1]);
        r.profile = int(int64_t(g[at + 2]));
        r.charging = int(int64_t(g[at + 3]));
        r.hasSpending = g[at + 4] != 0;
        r.quantityPerMinute = FromBits(g[at + 5]);
        entry.amount = FromBits(g[at + 6]);
        const size_t segments = g[at + 7];
        at += kKeyEntry;
        r.daysMoved = int(int64_t(g[at++]));
        r.segments.reserve(segments);
        for (size_t s = 0; s < segments; ++s, at += 2)
            r.segments.emplace_back(FromOrderKey(g[at]), FromOrderKey(g[at + 1]));
        r.costTarget = std::move(cost);
        r.spendingTarget = std::move(spending);
    }
    m_KeptTargets.clear();
}

void CCostDistribProc::TakeKeptDays(const SSpread& kept, std::vector<double>& days)
{
    days.insert(days.end(), kept.jobDays.begin(), kept.jobDays.end());
    auto value = kept.resourceDays.begin();
    auto count = kept.counts.begin();
    for (SDistribEntry& e : m_List)
        for (std::vector<double>* d : {&e.res.costDays, &e.res.spendingDays}) {
            d->assign(value, value + *count);
            value += *count++;
        }
}

void CCostDistribProc::SpreadList(const GUID& job, ICalendarSettings* calendar, SSpread* kept, uint64_t stamp,
                                  const SPlanDate& start, int durationDays, std::vector<double>& days)
{
    CCostDistributor distributor(calendar, job);
    if (!kept) {
        distributor.DistributeJob(m_List, start, durationDays, days);
        return;
    }
    std::vector<uint64_t>& given = m_Given;
    given.clear();
    given.insert(given.end(), {stamp, DateOrderKey(start), uint64_t(int64_t(durationDays)), m_List.size()});
    for (const SDistribEntry& e : m_List) {
        const SDistribResource& r = e.res;
        given.insert(given.end(), {DateOrderKey(r.start), DateOrderKey(r.finish), uint64_t(int64_t(r.profile)),
                                   uint64_t(int64_t(r.charging)), uint64_t(r.hasSpending), Bits(r.quantityPerMinute),
                                   Bits(e.amount), r.segments.size(), uint64_t(int64_t(r.daysMoved))});
        for (const auto& [from, to] : r.segments)
            given.insert(given.end(), {DateOrderKey(from), DateOrderKey(to)});
    }
    if (kept->given == given) {
        TakeKeptDays(*kept, days);
        return;
    }
    const size_t before = days.size();
    distributor.DistributeJob(m_List, start, durationDays, days);
    SSpread& s = *kept;
    s.given.swap(given);
    s.jobDays.assign(days.begin() + std::ptrdiff_t(before), days.end());
    s.resourceDays.clear();
    s.counts.clear();
    for (const SDistribEntry& e : m_List)
        for (const std::vector<double>* d : {&e.res.costDays, &e.res.spendingDays}) {
            s.resourceDays.insert(s.resourceDays.end(), d->begin(), d->end());
            s.counts.push_back(uint32_t(d->size()));
        }
}

HRESULT CCostDistribProc::CopyToBasePlan(IPlanJobLine* job)
{
    CPlanRecalcEngine& e = *m_pEngine;
    const GUID id = LineGuid(job);
    HRESULT result = S_OK;
    for (const GUID& baseId : m_InsertedBaseLines) {
        kv::ComPtr<ILine> base;
        if (!e.Root(RT_BASE_PLAN) || !(base = e.FindLine(RT_BASE_PLAN, baseId)) ||
            !base)
            continue;
        kv::ComPtr<IPlanJobLine> owner;
        if (FAILED(FindJobByBaseLine(&e, base, owner.GetAddressOf())) || !owner || LineGuid(owner) != id)
            continue;
        kv::ComPtr<_IData> data;
        auto map = SUCCEEDED(GetCellData(base, u"MapRes", data.GetAddressOf())) ? Query<IResourceMap>(data)
                                                                                 : kv::ComPtr<IResourceMap>();
        if (!map) {
            result = E_INVALIDARG;
            continue;
        }
        int count = 0;
        map->GetCount(&count);
        // A map already filled stays as it is; the other base lines go on.
        if (count > 0)
            continue;
        for (const SDistribEntry& entry : m_List) {
            RESOURCE_MAP_RECORD record;
            MakeResourceMapRecord(entry, record);
            RESOURCE_MAP_AMOUNT amount{};
            amount.amount = entry.amount;
            map->AddResource(record, amount);
            SysFreeString(record.Code);
            SysFreeString(record.Name);
            SysFreeString(record.Unit);
            SysFreeString(record.Price);
        }
        job->ForceRecalc();
    }
    return result;
}

namespace {

constexpr const char16_t* kResourceCellNames[SResourceCellIDs::kCells] = {
    u"Price", u"Rate", u"CostCharging", u"StartDate", u"FinishDate", u"UsesProfile", u"DaysCostDistribution",
    u"DaysSpendingDistribution", u"CostTotal",
};

// The reads of one resource line: by the cell IDs of its type through the
// values the line offers (asked for once), by name where the ID gives
// nothing, as the reads by name above answer.
class CResourceLineReader {
public:
    CResourceLineReader(ILine* line, SResourceCellIDs::SType* type) : m_pLine(line)
    {
        if (line->QueryInterface(IID_ICellValues, m_pValues.PutVoid()) != S_OK)
            m_pValues = nullptr;
        if (!type || !m_pValues)
            return;
        GUID lineType{};
        if (FAILED(line->GetType(&lineType)))
            return;
        m_pIDs = type->For(m_pValues.Get(), lineType, kResourceCellNames);
    }
    ICellValues* Values() const noexcept { return m_pValues.Get(); }

    double Double(SResourceCellIDs::Cell cell) const
    {
        double v = 0;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellDouble(id, &v)))
            return v;
        return osgard::jobproc::Double(m_pLine, kResourceCellNames[cell]);
    }
    int Int(SResourceCellIDs::Cell cell, int fallback) const
    {
        int v = fallback;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellInt(id, &v)))
            return v;
        return osgard::jobproc::Int(m_pLine, kResourceCellNames[cell], fallback);
    }
    SPlanDate Date(SResourceCellIDs::Cell cell, bool& set) const
    {
        SYSTEMTIME st{};
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellDate(id, &st))) {
            set = SystemTimeIsSet(&st);
            return DateFromSystemTime(st);
        }
        return CellDate(m_pLine, kResourceCellNames[cell], set);
    }
    kv::ComPtr<IDaysCostDistribution> Distribution(SResourceCellIDs::Cell cell,
                                                   std::vector<kv::ComPtr<IDaysCostDistribution>>* taken) const
    {
        kv::ComPtr<_IData> data;
        if (const int id = ID(cell); id >= 0 && SUCCEEDED(m_pValues->ReadCellData(id, data.GetAddressOf())))
            return Take(Query<IDaysCostDistribution>(data), taken);
        return osgard::jobproc::Distribution(m_pLine, -1, kResourceCellNames[cell], taken);
    }
    // The engine's reads of a labour line's cells by ID (see IntByID).
    int IntByID(int id, const char16_t* cell, int fallback) const
    {
        int v = fallback;
        const HRESULT hr = id >= 0 && m_pValues ? m_pValues->ReadCellInt(id, &v) : E_NOTIMPL;
        if (SUCCEEDED(hr))
            return v;
        if (hr == E_NOTIMPL)
            return osgard::jobproc::IntByID(m_pLine, id, cell, fallback);
        return osgard::jobproc::Int(m_pLine, cell, fallback);
    }
    double DoubleByID(int id, const char16_t* cell) const
    {
        double v = 0;
        const HRESULT hr = id >= 0 && m_pValues ? m_pValues->ReadCellDouble(id, &v) : E_NOTIMPL;
        if (SUCCEEDED(hr))
            return v;
        if (hr == E_NOTIMPL)
            return osgard::jobproc::DoubleByID(m_pLine, id, cell);
        return osgard::jobproc::Double(m_pLine, cell);
    }
    SPlanDate DateByIDOr(int id, const SPlanDate& unset) const
    {
        SYSTEMTIME st{};
        const HRESULT hr = m_pValues ? m_pValues->ReadCellDate(id, &st) : E_NOTIMPL;
        if (hr == E_NOTIMPL)
            return CellDateByIDOr(m_pLine, id, unset);
        return FAILED(hr) || !SystemTimeIsSet(&st) ? unset : DateFromSystemTime(st);
    }
    kv::ComPtr<IDaysCostDistribution> DistributionByID(int id, const char16_t* cell,
                                                       std::vector<kv::ComPtr<IDaysCostDistribution>>* taken) const
    {
        kv::ComPtr<_IData> data;
        if (id >= 0 && m_pValues && SUCCEEDED(m_pValues->ReadCellData(id, data.GetAddressOf())))
            return Take(Query<IDaysCostDistribution>(data), taken);
        return osgard::jobproc::Distribution(m_pLine, id, cell, taken);
    }
    void Texts(SResourceInput& in, bool extra) const
    {
        in.Name = Text(m_pLine, u"Name");
        if (extra) {
            in.Code = in.Unit = u"Допзатраты";
            in.Price = Text(m_pLine, u"CostTotal");
            return;
        }
        in.Code = Text(m_pLine, u"Code");
        in.Unit = Text(m_pLine, u"Unit");
        in.Price = Text(m_pLine, u"Price");
    }

private:
    int ID(SResourceCellIDs::Cell cell) const noexcept { return m_pIDs ? m_pIDs[cell] : -1; }
    static kv::ComPtr<IDaysCostDistribution> Take(kv::ComPtr<IDaysCostDistribution> d,
                                                  std::vector<kv::ComPtr<IDaysCostDistribution>>* taken)
    {
        if (d && taken)
            taken->push_back(d);
        else if (d)
            d->Clear();
        return d;
    }

    ILine* m_pLine;
    kv::ComPtr<ICellValues> m_pValues;
    const int* m_pIDs = nullptr;
};

// The material, machine and additional cost lines below a job (`types`, in
// that order), each list as ListSubLines gives it for its type: from one walk
// of every line below the job where the job offers a walk of its own (a walk
// through the job's list may visit lines that are no lines, whose type only
// the walk of that type tells), else from a walk of each type.
void ListResourceLines(ILine* job, const GUID (&types)[3], std::vector<kv::ComPtr<ILine>> (&lists)[3])
{
    kv::ComPtr<ISubLineWalk> walk;
    const bool typed = types[0] != GUID_NULL && types[1] != GUID_NULL && types[2] != GUID_NULL;
    if (!typed || job->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) != S_OK || !walk) {
        for (size_t k = 0; k < 3; ++k)
            ListSubLines(job, types[k], 0, lists[k]);
        return;
    }
    for (auto& list : lists)
        list.clear();
    bool outOfMemory = false;
    HRESULT hr = VisitSubLines(job, GUID_NULL, 0, [&](ILine* line) noexcept {
        GUID type{};
        if (line)
            line->GetType(&type);
        for (size_t k = 0; k < 3; ++k) {
            if (type != types[k])
                continue;
            try {
                lists[k].emplace_back(line);
            } catch (const std::bad_alloc&) {
                outOfMemory = true;
                return false;
            }
            break;
        }
        return true;
    });
    if (outOfMemory || FAILED(hr))
        for (auto& list : lists)
            list.clear();
}

}  // namespace

HRESULT ReadJobResources(CPlanRecalcEngine& e, IPlanJobLine* job, SJobResourceInputs& in, bool distributing,
                         std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts, SResourceCellIDs* ids)
{
    in.count = 0;
    if (!job)
        return E_INVALIDARG;
    in.start = JobDate(job, &IPlanJobLine::GetStartDate);
    in.finish = JobDate(job, &IPlanJobLine::GetFinishDate);
    in.volume = in.wage = 0;
    in.calcType = in.brigades = 0;
    job->GetVolume(&in.volume);
    job->GetCostWage(&in.wage);
    job->GetDurationCalcType(&in.calcType);
    job->GetBrigadesQuantity(&in.brigades);
    auto add = [&](SResourceInput::Kind kind) -> SResourceInput& {
        if (in.count == in.lines.size())
            in.lines.emplace_back();
        SResourceInput& r = in.lines[in.count++];
        r.kind = kind;
        r.startSet = r.finishSet = false;
        r.charging = r.amount = 0;
        r.profile = -1;
        r.rate = r.price = r.total = 0;
        r.start = r.finish = SPlanDate{};
        r.Name.clear(), r.Code.clear(), r.Unit.clear(), r.Price.clear();
        r.costTarget = r.spendingTarget = nullptr;
        return r;
    };

    // Labour: the last "Затраты" line, or the first one charged at a single moment.
    const int* cc = e.CostCells();
    std::vector<kv::ComPtr<ILine>>& costs = in.costLines;
    ListSubLines(job, e.LineType(LT_COST), 1, costs);
    // The lines stay the plan's: none is held on to the next job.
    struct SLetGo {
        SJobResourceInputs& in;
        ~SLetGo()
        {
            in.costLines.clear();
            for (auto& list : in.resourceLines)
                list.clear();
        }
    } letGo{in};
    for (const auto& line : costs) {
        SResourceInput& r = add(SResourceInput::Labour);
        const CResourceLineReader read(line, nullptr);
        if (texts)
            read.Texts(r, false);
        r.charging = read.IntByID(cc[CC_CostCharging], u"CostCharging", -1);
        if (distributing) {
            r.costTarget = read.DistributionByID(cc[CC_DaysCostDistribution], u"DaysCostDistribution", taken);
            r.spendingTarget =
                read.DistributionByID(cc[CC_DaysSpendingDistribution], u"DaysSpendingDistribution", taken);
        }
        // A labour line without a period of its own works through the job's.
        r.start = read.DateByIDOr(cc[CC_StartDate], in.start);
        r.finish = read.DateByIDOr(cc[CC_FinishDate], in.finish);
        r.rate = read.DoubleByID(cc[CC_Rate], u"Rate");
        if (r.charging == CH_AT_START || r.charging == CH_AT_FINISH)
            break;
    }
    // A job whose lines below it, at every level, are the labour lines just
    // read has no materials, machines or additional costs to look for.
    int below = -1;
    if (SUCCEEDED(job->GetSubLineCount(GUID_NULL, &below, 0)) && below >= 0 && size_t(below) == costs.size())
        return S_OK;

    SResourceCellIDs local;
    if (!ids)
        ids = &local;
    const GUID types[3] = {e.LineType(LT_MATERIAL), e.LineType(LT_MACHINE), e.LineType(LT_EXTRA_COST)};
    ListResourceLines(job, types, in.resourceLines);
    const auto& [materials, machines, extras] = in.resourceLines;
    const size_t n = std::max({materials.size(), machines.size(), extras.size()});
    using C = SResourceCellIDs;
    auto materialOrMachine = [&](ILine* line, bool machine) {
        SResourceInput& r = add(machine ? SResourceInput::Machine : SResourceInput::Material);
        const CResourceLineReader read(line, machine ? &ids->machine : &ids->material);
        if (texts)
            read.Texts(r, false);
        if (distributing) {
            r.costTarget = read.Distribution(C::CostDays, taken);
            r.spendingTarget = read.Distribution(C::SpendingDays, taken);
        }
        r.price = read.Double(C::Price);
        r.rate = read.Double(C::Rate);
        r.charging = read.Int(C::CostCharging, -1);
        r.start = read.Date(C::StartDate, r.startSet);
        r.finish = read.Date(C::FinishDate, r.finishSet);
        if (machine && in.calcType == DCT_FromResources) {
            const int id = e.MachineCells()[HC_Amount];
            const HRESULT hr = read.Values() ? read.Values()->ReadCellInt(id, &r.amount) : E_NOTIMPL;
            if (hr == E_NOTIMPL)
                GetCellIntByID(line, id, &r.amount);
        }
        // Progress in cost knows the profile of a spread material only.
        if (!machine && (distributing || r.charging == CH_SPREAD))
            r.profile = read.Int(C::UsesProfile, -1);
    };
    for (size_t i = 0; i < n; ++i) {
        if (i < materials.size() && materials[i])
            materialOrMachine(materials[i], false);
        if (i < machines.size() && machines[i])
            materialOrMachine(machines[i], true);
        if (i < extras.size() && extras[i]) {
            SResourceInput& r = add(SResourceInput::Extra);
            const CResourceLineReader read(extras[i], &ids->extra);
            if (texts)
                read.Texts(r, true);
            r.charging = read.Int(C::CostCharging, 0);
            if (distributing)
                r.costTarget = read.Distribution(C::CostDays, taken);
            r.total = read.Double(C::CostTotal);
        }
    }
    return S_OK;
}

void ListJobResources(SJobResourceInputs& in, ICalendarSettings* calendar, const GUID& id,
                      DistribResourceList& list, bool distributing)
{
    CCostDistributor distributor(calendar, id);
    const SPlanDate jobStart = in.start, jobFinish = in.finish;
    const double volume = in.volume;
    const bool jobHasLength = DateNotEqual(jobStart, jobFinish);
    auto take = [](SResourceInput& from, SDistribResource& r) {
        r.Name = std::move(from.Name);
        r.Code = std::move(from.Code);
        r.Unit = std::move(from.Unit);
        r.Price = std::move(from.Price);
        r.costTarget = std::move(from.costTarget);
        r.spendingTarget = std::move(from.spendingTarget);
    };
    // The resources mostly share a period (the job's): its working minutes
    // are counted once.
    uint64_t countedFrom = UINT64_MAX, countedTo = UINT64_MAX;
    int counted = 0;
    auto workingMinutes = [&](const SPlanDate& from, const SPlanDate& to) {
        const uint64_t f = DateOrderKey(from), t = DateOrderKey(to);
        if (f != countedFrom || t != countedTo) {
            counted = CountWorkingMinutes(from, to, id, calendar);
            countedFrom = f, countedTo = t;
        }
        return counted;
    };
    const auto inputs = std::span(in.lines).first(in.count);
    // The labour lines make one entry, of the last one read.
    size_t labour = 0;
    while (labour < inputs.size() && inputs[labour].kind == SResourceInput::Labour)
        ++labour;
    if (labour > 0) {
        SResourceInput& line = inputs[labour - 1];
        SDistribEntry& entry = list.emplace_back();
        SDistribResource& r = entry.res;
        take(line, r);
        r.charging = line.charging;
        r.hasSpending = true;
        r.start = line.start;
        r.finish = line.finish;
        const double rate = line.rate;
        // A job without brigades keeps the line's own finish.
        if (in.calcType == DCT_FromResources && in.brigades != 0) {
            r.finish = r.start;
            AddWorkingMinutes(calendar, id, r.finish, RoundUpToInt(rate * volume * 60 / in.brigades));
        }
        const int minutes = jobHasLength ? workingMinutes(r.start, r.finish) : 1;
        r.quantityPerMinute = minutes != 0 ? rate * volume / minutes : 0;
        entry.amount = (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) ? in.wage
                       : minutes != 0                                            ? in.wage / minutes
                                                                                 : 0;
    }
    for (SResourceInput& line : inputs.subspan(labour)) {
        SDistribEntry& entry = list.emplace_back();
        SDistribResource& r = entry.res;
        take(line, r);
        r.charging = line.charging;
        if (line.kind == SResourceInput::Extra) {
            const double total = line.total;
            if (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) {
                r.start = jobStart, r.finish = jobFinish;
                // Progress in cost sees a single charge as a moment.
                if (!distributing)
                    r.start = r.finish = r.charging == CH_AT_START ? jobStart : jobFinish;
                entry.amount = total;
            } else if (r.charging == CH_SPREAD) {
                r.start = jobStart, r.finish = jobFinish;
                const int minutes = workingMinutes(jobStart, jobFinish);
                entry.amount = minutes != 0 ? total / minutes : total;
            }
            continue;
        }
        const bool machine = line.kind == SResourceInput::Machine;
        r.hasSpending = true;
        const double price = line.price, rate = line.rate;
        r.start = line.start;
        r.finish = line.finish;
        // No machines: the line's own finish stands.
        if (machine && in.calcType == DCT_FromResources && line.amount != 0) {
            r.finish = r.start;
            AddWorkingMinutes(calendar, id, r.finish, RoundUpToInt(volume * rate * 60 / line.amount));
        }
        if (!machine && (distributing || r.charging == CH_SPREAD)) {
            r.profile = line.profile;
            if (line.startSet && line.finishSet)
                distributor.BuildProfileSegments(r.start, workingMinutes(r.start, r.finish), r.segments);
        }
        const int minutes = DateNotEqual(r.start, r.finish) ? workingMinutes(r.start, r.finish) : 1;
        r.quantityPerMinute = minutes >= 1 ? volume * rate / minutes : 0;
        entry.amount = (r.charging == CH_AT_START || r.charging == CH_AT_FINISH) ? volume * rate * price
                                                                                 : r.quantityPerMinute * price;
    }
}

HRESULT BuildJobResources(CPlanRecalcEngine& e, IPlanJobLine* job, ICalendarSettings* calendar,
                          DistribResourceList& list, bool distributing,
                          std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts)
{
    if (!job || !calendar)
        return E_INVALIDARG;
    SJobResourceInputs in;
    const HRESULT hr = ReadJobResources(e, job, in, distributing, taken, texts);
    if (FAILED(hr))
        return hr;
    ListJobResources(in, calendar, LineGuid(job), list, distributing);
    return S_OK;
}

}  // namespace osgard::jobproc
