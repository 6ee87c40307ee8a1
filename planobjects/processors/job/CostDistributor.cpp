// The distributor: the day arithmetic that spreads a job's resources over
// its working days and costs them over an interval.
#include "processors/job/CostDistributor.h"

#include "processors/job/JobProcHelpers.h"

#include "idl/Calendar.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

// A date as FromMinutes makes them (before the last year, where it holds its
// top): the trip through minutes gives it back as it is.
bool WellFormed(const SPlanDate& d) noexcept
{
    return d.year >= 1 && d.year < 65535 && d.month >= 1 && d.month <= 12 && d.day >= 1 && d.hour < 24 &&
           d.minute < 60 && (d.day < 29 || d.day <= common::DaysInMonth(d.year, d.month));
}

// PlusDays(d, 0).
SPlanDate DayOf(const SPlanDate& d) noexcept { return WellFormed(d) ? d : PlusDays(d, 0); }

// PlusDays(d, 1). A well-formed date before the 28th of its month steps to
// the day after in any month of any year, as DateAddDay steps it, without
// the call.
SPlanDate NextDay(const SPlanDate& d) noexcept
{
    SPlanDate n = d;
    if (n.day >= 1 && n.day < 28 && n.month >= 1 && n.month <= 12 && n.year >= 1 && n.year < 65535 &&
        n.hour < 24 && n.minute < 60) {
        ++n.day;
        return n;
    }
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

bool CCostDistributor::SRunDay::SameShifts(const SCalendarDay& cd) const noexcept
{
    if (!kept || cd.shifts.size() != nShifts)
        return false;
    for (size_t k = 0; k < nShifts; ++k) {
        const SPlacedShift& a = cd.shifts[k];
        const SPlacedShift& b = shifts[k];
        if (a.startHour != b.startHour || a.start != b.start || a.finish != b.finish || a.overnight != b.overnight)
            return false;
    }
    return true;
}

void CCostDistributor::KeepRunDay(const DistribResourceList& list, const SCalendarDay& cd, uint64_t from,
                                  uint64_t to, bool carries)
{
    // Each entry holds the day wholly (a single charge on neither of its
    // ends), and so every later day up to its finish, or lies wholly before
    // it, or wholly after it up to its start; a day alike ending by the
    // earliest of those bounds is given what this day was given. A profiled
    // entry weighs its days by their segments and is worked out day by day.
    SRunDay& run = m_Run;
    run.kept = false;
    if (cd.shifts.size() > std::size(run.shifts) || (from >> 32) == 1 || list.size() > std::size(run.holders))
        return;
    const uint64_t* keys = &list == m_pKeyedList ? m_pWalk->keys : nullptr;
    size_t keyAt = 0;
    uint64_t bound = UINT64_MAX;
    uint32_t holders = 0;
    for (size_t j = 0; j < list.size(); ++j) {
        const SDistribResource& r = list[j].res;
        const uint64_t startKey = keys ? keys[keyAt] : DateOrderKey(r.start);
        const uint64_t finishKey = keys ? keys[keyAt + 1] : DateOrderKey(r.finish);
        keyAt += 2 + 2 * r.segments.size();
        const bool spread = r.charging == CH_SPREAD;
        if (spread ? startKey <= from && to <= finishKey : startKey < from && to < finishKey) {
            if (r.profile >= 0 && !r.segments.empty())
                return;
            run.holders[holders++] = uint32_t(j);
            bound = std::min(bound, spread ? finishKey : finishKey - 1);
        } else if (to < startKey) {
            bound = std::min(bound, startKey - 1);
        } else if (!(finishKey < from)) {
            return;
        }
    }
    run.kept = true;
    run.carries = carries;
    run.nShifts = cd.shifts.size();
    for (size_t k = 0; k < run.nShifts; ++k)
        run.shifts[k] = cd.shifts[k];
    run.fromKey = from;
    run.toKey = to;
    run.bound = bound;
    run.nHolders = holders;
}

bool CCostDistributor::RepeatRunDay(DistribResourceList& list, const SCalendarDay& cd, const SPlanDate& day,
                                    uint64_t from, std::vector<double>& days)
{
    // The day's ends lie at the same hours of their days as the kept day's,
    // as many days apart, and its shifts are the same: its working minutes
    // are counted the same way from the same numbers.
    constexpr uint64_t kTimeOfDay = 0xFFFF;
    SRunDay& run = m_Run;
    if ((from & kTimeOfDay) != (run.fromKey & kTimeOfDay) || (from >> 32) == 1 || !run.SameShifts(cd))
        return false;
    const bool sameDate = (run.fromKey >> 16) == (run.toKey >> 16);
    const uint64_t to =
        sameDate ? (from & ~kTimeOfDay) | (run.toKey & kTimeOfDay) : DateOrderKey(MainPartEnd(cd, day));
    if (to > run.bound || (!sameDate && (to & kTimeOfDay) != (run.toKey & kTimeOfDay)))
        return false;
    for (uint32_t h = 0; h < run.nHolders; ++h) {
        SDistribResource& r = list[run.holders[h]].res;
        r.costDays.push_back(r.costDays.back());
        if (r.hasSpending)
            r.spendingDays.push_back(r.spendingDays.back());
    }
    days.push_back(days.back());
    run.fromKey = from;
    run.toKey = to;
    return true;
}

bool SWorkingWalk::At(const SPlanDate& d, uint64_t& out, int& pos) const noexcept
{
    return AtKey(DateOrderKey(d), out, pos);
}

bool SWorkingWalk::AtKey(uint64_t key, uint64_t& out, int& pos) const noexcept
{
    out = 0;
    if (found == 0)
        return false;
    const uint32_t dk = uint32_t(key >> 16);
    const uint64_t hour = (key >> 8) & 0xFF, minute = key & 0xFF;
    while (pos + 1 < found && dayKeys[pos] < dk)
        ++pos;
    while (pos > 0 && dayKeys[pos] > dk)
        --pos;
    out = uint64_t(pos) << 16 | (hour * 60 + minute);
    return dayKeys[pos] == dk && hour < 24 && minute < 60;
}

uint64_t SWorkingWalk::OrderKey(uint64_t at) const noexcept
{
    const uint64_t minute = at & 0xFFFF;
    return uint64_t(dayKeys[at >> 16]) << 16 | (minute / 60) << 8 | minute % 60;
}

void SWorkingWalk::AppendTo(std::vector<uint64_t>& out) const
{
    out.push_back(uint64_t(uint32_t(days)) << 32 | uint64_t(uint32_t(found)) << 8 | nShifts);
    for (size_t k = 0; k < nShifts; ++k) {
        out.push_back(uint64_t(uint32_t(shifts[k].start)) << 32 | uint32_t(shifts[k].finish));
        out.push_back(uint64_t(uint32_t(shifts[k].startHour)) << 32 | (shifts[k].overnight ? 1u : 0u));
    }
    for (int k = 0; k < found; k += 2)
        out.push_back(uint64_t(k + 1 < found ? dayKeys[k + 1] : 0) << 32 | dayKeys[k]);
}

bool SWorkingWalk::ReadFrom(std::span<const uint64_t> in) noexcept
{
    valid = afterAlike = false;
    if (in.empty())
        return false;
    const uint64_t head = in[0];
    const size_t n = head & 0xFF;
    const int all = int((head >> 8) & 0xFFFFFF), own = int(head >> 32);
    if (n == 0 || n > kMaxShifts || own < 1 || own > kMaxDays || all != own + kDaysAfter ||
        in.size() != 1 + 2 * n + size_t(all + 1) / 2)
        return false;
    nShifts = n;
    days = own;
    found = all;
    size_t at = 1;
    for (size_t k = 0; k < n; ++k, at += 2) {
        shifts[k].start = int(uint32_t(in[at] >> 32));
        shifts[k].finish = int(uint32_t(in[at]));
        shifts[k].startHour = int(uint32_t(in[at + 1] >> 32));
        shifts[k].overnight = (in[at + 1] & 1) != 0;
    }
    for (int k = 0; k < found; k += 2, ++at) {
        dayKeys[k] = uint32_t(in[at]);
        if (k + 1 < found)
            dayKeys[k + 1] = uint32_t(in[at] >> 32);
    }
    valid = afterAlike = true;
    return true;
}

bool SWorkingWalk::SameShifts(const SWorkingWalk& other) const noexcept
{
    return nShifts == other.nShifts && std::equal(shifts, shifts + nShifts, other.shifts);
}

bool CCostDistributor::WalkWorkingDays(const SPlanDate& start, int durationDays, SWorkingWalk& walk)
{
    walk.valid = walk.afterAlike = false;
    walk.found = 0;
    // The walk of DistributeJob, its working days noted by their dates; a
    // longer job is spread as it comes.
    constexpr int kMaxIdleRun = 31;  // well short of the walk's own limit
    if (durationDays <= 0 || durationDays > SWorkingWalk::kMaxDays || start.year < 2 || !WellFormed(start))
        return false;
    SPlanDate day = start;
    SCalendarDay dayRead;
    SThreadDays& keptDays = ThreadCalendarDays();
    auto alike = [&walk](const SCalendarDay& cd) {
        return std::equal(cd.shifts.begin(), cd.shifts.end(), walk.shifts, walk.shifts + walk.nShifts);
    };
    for (int i = 0, n = durationDays, idle = 0; i < n; ++i) {
        if (i > 0)
            day = NextDay(day);
        if (day.year >= 65535)
            return false;
        const SCalendarDay& cd = CalendarDayOf(keptDays, m_pCalendar, m_guidJob, day, dayRead);
        if (!cd.working) {
            if (i == 0 || ++idle > kMaxIdleRun)
                return false;
            ++n;
            continue;
        }
        idle = 0;
        if (walk.found == 0) {
            // Every day's main part ends at its last shift's finish, before
            // midnight, and nothing is carried into the next day.
            if (cd.shifts.empty() || cd.shifts.size() > SWorkingWalk::kMaxShifts || CarriesIntoNextDay(cd) ||
                cd.shifts.back().finish >= kDay)
                return false;
            walk.nShifts = cd.shifts.size();
            std::copy(cd.shifts.begin(), cd.shifts.end(), walk.shifts);
        } else if (!alike(cd)) {
            return false;
        }
        walk.dayKeys[walk.found++] = uint32_t(DateOrderKey(day) >> 16);
    }
    walk.days = walk.found;
    // The working days after the walk follow it in their order: the walk
    // reads none of them, and a date there (most often a finish at the next
    // working day's start) is only compared with the others.
    bool afterAlike = true;
    for (int k = 0, after = 0; k <= kMaxIdleRun && after < SWorkingWalk::kDaysAfter; ++k) {
        day = NextDay(day);
        if (day.year >= 65535)
            return false;
        const SCalendarDay& cd = CalendarDayOf(keptDays, m_pCalendar, m_guidJob, day, dayRead);
        if (cd.working) {
            afterAlike = afterAlike && alike(cd);
            walk.dayKeys[walk.found++] = uint32_t(DateOrderKey(day) >> 16);
            ++after;
        }
    }
    walk.afterAlike = afterAlike && walk.found == walk.days + SWorkingWalk::kDaysAfter;
    walk.valid = true;
    return true;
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
    m_Run.kept = false;
    int n = zeroLength ? 1 : durationDays;
    int idle = 0;
    // Whether the working day before the one at hand is known (the loop met
    // it) and carries nothing into the next day: then the carried part of the
    // day is empty and is not looked for.
    bool prevKnown = false, prevCarries = true;
    SPlanDate day = DayOf(start);
    // Room for a day the calendar is asked for, kept from day to day.
    SCalendarDay dayRead;
    SThreadDays& keptDays = ThreadCalendarDays();
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            day = day.year < 65535 ? NextDay(day) : PlusDays(start, i);
        const SCalendarDay& cd = CalendarDayOf(keptDays, m_pCalendar, m_guidJob, day, dayRead);
        if (!cd.working) {
            if (++idle > kMaxIdleDays)
                break;
            ++n;
            continue;
        }
        idle = 0;
        const bool first = i == 0 || (prevKnown && !prevCarries);
        bool carries = false;
        if (first && m_Run.kept && RepeatRunDay(list, cd, day, DateOrderKey(day), days)) {
            carries = m_Run.carries;
        } else {
            carries = CarriesIntoNextDay(cd);
            const SPlanDate end = zeroLength ? FromMinutes(ToMinutes(day) + 1) : MainPartEnd(cd, day);
            days.push_back(DistributeDayTo(list, day, end, first, &cd));
            if (first && !zeroLength)
                KeepRunDay(list, cd, DateOrderKey(day), DateOrderKey(end), carries);
            else
                m_Run.kept = false;
        }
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

}  // namespace osgard::jobproc
