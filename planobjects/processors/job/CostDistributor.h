// The spreading of a job's resource costs over its working days, as
// arithmetic over the job's calendar (CCostDistributor): the resources as the
// spreading takes them (SDistribResource), their profiles and the day-by-day
// values each is given. CostResourceReader.h makes the list from the job's
// lines; CostDistrib.h is the processor that writes what is spread.
#pragma once

#include "workingdays/WorkingTime.h"

#include "idl/ResourceData.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace osgard::jobproc {

// The processor reads its calendar through the working-day library.
using namespace workingdays;

// Eight profiles ("Плоский", "Загрузка в конце", "Загрузка в начале",
// "Двойной пик", "Ранний пик", "Поздний пик", "Колокол", "Черепаха") of ten
// weights, one per tenth of the resource's working time; each row sums to 10.
extern const double kDistribProfileWeights[8][10];

// "CostCharging": spread over the working minutes, all at the start, all at the finish.
enum CostCharging : int { CH_SPREAD = 0, CH_AT_START = 1, CH_AT_FINISH = 2 };

struct SDistribResource {
    SPlanDate start, finish;
    std::vector<std::pair<SPlanDate, SPlanDate>> segments;  // ten parts of equal working time, or none
    std::u16string Name, Code, Unit, Price;
    double quantityPerMinute = 0;
    int profile = -1;
    int charging = 0;
    int daysMoved = 0;
    bool hasSpending = false;
    // The day-by-day values the pass gives the resource, in the order of its days.
    std::vector<double> costDays, spendingDays;
    // Where the values go; null in a pass that only computes.
    kv::ComPtr<IDaysCostDistribution> costTarget, spendingTarget;
};

struct SDistribEntry {
    SDistribResource res;
    double amount = 0;  // per working minute for CH_SPREAD, the whole cost otherwise
};

using DistribResourceList = std::vector<SDistribEntry>;

// The weight of the profile for an interval that lies wholly in one of the
// resource's segments; 0 for no such segment or a profile outside 0..7.
double ProfileWeight(const SDistribResource& res, const SPlanDate& from, const SPlanDate& to);

// The working days of a job's spreading whose shifts are all alike: each
// date on one of them is told as its day of the walk and its minute of that
// day. The two working days after the walk are told as well (a finish at the
// next working day's start lies there); whether they hold the same shifts is
// noted apart.
//
// Over such a walk DistributeJob reads the calendar only through the shifts
// the days share, and the dates only through their order and their minutes
// within a day: a list and start whose dates are told alike are given the
// same days wherever they lie in the calendar. So are the working-time counts
// and moves that make a list from a job's lines, as long as every date they
// read or give lies on the walk's days and those after it hold the same shifts.
struct SWorkingWalk {
    static constexpr int kMaxDays = 128;
    static constexpr int kDaysAfter = 2;
    static constexpr size_t kMaxShifts = 4;
    bool valid = false;
    bool afterAlike = false;
    int days = 0;   // the walk's own
    int found = 0;  // with those after it
    size_t nShifts = 0;
    SPlacedShift shifts[kMaxShifts];
    uint32_t dayKeys[kMaxDays + kDaysAfter];  // the order keys of the days' dates, without the time

    // `d` as its day (searched from `pos`, which is left there) and minute;
    // false when it lies on none of the days.
    bool At(const SPlanDate& d, uint64_t& out, int& pos) const noexcept;
    // The same for a date given by its order key.
    bool AtKey(uint64_t key, uint64_t& out, int& pos) const noexcept;
    // The order key of the date that At told as `at`.
    uint64_t OrderKey(uint64_t at) const noexcept;
    // The walk's shifts and days appended to `out`, and read back from what
    // was appended (false when `in` holds no walk).
    void AppendTo(std::vector<uint64_t>& out) const;
    bool ReadFrom(std::span<const uint64_t> in) noexcept;
    bool SameShifts(const SWorkingWalk& other) const noexcept;
};

// The day arithmetic of one job over its calendar.
class CCostDistributor {
public:
    CCostDistributor(ICalendarSettings* calendar, const GUID& job) : m_pCalendar(calendar), m_guidJob(job) {}

    // The resource's period cut into ten parts of equal working time.
    std::vector<std::pair<SPlanDate, SPlanDate>> BuildProfileSegments(const SPlanDate& start,
                                                                      const SPlanDate& finish) const;
    // The same into `out` for the period of `minutes` working minutes from `start`.
    void BuildProfileSegments(const SPlanDate& start, int minutes,
                              std::vector<std::pair<SPlanDate, SPlanDate>>& out) const;
    // Moves finishes off non-working days, counting the days moved.
    void MoveFinishesToWorkingDays(DistribResourceList& list) const;
    // Spreads the list over the job's working days from `start`; answers the
    // job's daily costs. durationDays 0 is a job of no length, distributed as
    // one day whose main part lasts one minute.
    std::vector<double> DistributeJob(DistribResourceList& list, const SPlanDate& start, int durationDays);
    // The same, the job's daily costs appended to `days`.
    void DistributeJob(DistribResourceList& list, const SPlanDate& start, int durationDays,
                       std::vector<double>& days);

    // The working days DistributeJob walks for a job of `durationDays` from
    // `start`, and the two after them (see SWorkingWalk). False, the walk not
    // valid, when a working day of the walk holds other shifts than the first
    // (or shifts that run into the next day), or the walk starts on a day off
    // or meets a long run of them.
    bool WalkWorkingDays(const SPlanDate& start, int durationDays, SWorkingWalk& walk);

    enum class Counter { Working, Carried };
    // `day`, when given, is the working day that holds the whole interval.
    double DistributeInterval(DistribResourceList& list, const SPlanDate& from, const SPlanDate& to, bool append,
                              Counter counter, bool& found, const SCalendarDay* day = nullptr);
    double DistributeDay(DistribResourceList& list, const SPlanDate& day, bool first, bool zeroLength);

    // What the resources cost over one interval, writing nothing. Unlike the
    // distribution, a clipped interval of no length costs only what the
    // minute counter gives for it.
    double IntervalCost(const DistribResourceList& list, const SPlanDate& from, const SPlanDate& to,
                        Counter counter);
    // What the resources cost over the job's first `minutes` working minutes
    // from its start, day by day.
    double ResourceCostUpTo(const DistribResourceList& list, const SPlanDate& start, int minutes);
    // The working minutes, minute by minute from the job's start, in which the
    // resources reach `cost`; reachedEnd when the job's finish came first.
    int MinutesToReachCost(const DistribResourceList& list, const SPlanDate& start, const SPlanDate& finish,
                           double cost, bool& reachedEnd);

private:
    int Count(Counter counter, const SPlanDate& from, const SPlanDate& to, const SCalendarDay* day = nullptr);
    // DistributeDay with the end of the day's main part known; `cd`, when
    // given, is the day as the calendar gives it.
    double DistributeDayTo(DistribResourceList& list, const SPlanDate& day, const SPlanDate& end, bool first,
                           const SCalendarDay* cd);

    // Kept as the day from `from` to `to` just worked out, when a day alike may take its values.
    void KeepRunDay(const DistribResourceList& list, const SCalendarDay& cd, uint64_t from, uint64_t to,
                    bool carries);
    // The values of the kept day given again to `day` (from `from`, worked
    // out with no carried part, `cd` its calendar day) when it is alike and
    // ends by the bound; false, and nothing given, otherwise.
    bool RepeatRunDay(DistribResourceList& list, const SCalendarDay& cd, const SPlanDate& day, uint64_t from,
                      std::vector<double>& days);

    ICalendarSettings* m_pCalendar;
    GUID m_guidJob;
    bool m_bAfterLastDay = false;
    // While DistributeJob walks a list: the list and the order keys of its
    // entries, entry after entry its start and finish and then (from, to) of
    // each of its segments. Beside each segment's keys: the latest end of the
    // segments up to it and the earliest start of the segments from it on,
    // and for each entry the first segment not yet wholly passed by the walk.
    static constexpr size_t kKeyWords = 96;
    struct SWalkKeys {
        uint64_t keys[kKeyWords];
        uint64_t bounds[kKeyWords];
        uint32_t cursors[kKeyWords / 2];
    };
    const DistribResourceList* m_pKeyedList = nullptr;
    SWalkKeys* m_pWalk = nullptr;
    // The last working day DistributeJob worked out with no carried part (or
    // gave that day's values again): its ends and shifts, the entries that
    // hold it wholly and the latest end of a day alike that takes its values.
    struct SRunDay {
        bool kept = false;
        bool carries = false;
        size_t nShifts = 0;
        SPlacedShift shifts[4];
        uint64_t fromKey = 0, toKey = 0, bound = 0;
        uint32_t nHolders = 0;
        uint32_t holders[kKeyWords / 2];
        bool SameShifts(const SCalendarDay& cd) const noexcept;
    };
    SRunDay m_Run;
};

}  // namespace osgard::jobproc
