// The spreading of a job's resource costs over its working days: every
// resource gets a day-by-day cost (and, where it has a quantity, spending)
// distribution, and the job the daily sum of its resources' costs.
#pragma once

#include "workingdays/WorkingTime.h"
#include "recalc/MasterObject.h"

#include "idl/ResourceData.h"

#include "common/CellIDsOfType.h"
#include "common/GuidHash.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

struct ILine;
struct IPlanJobLine;

namespace osgard {

class CPlanRecalcEngine;

namespace jobproc {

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
};

// What the resource list of a job is made from: the job's own values and,
// for each resource line read, in the order read, the cells its entry
// follows. A labour line read last stands for all of the job's labour.
struct SResourceInput {
    enum Kind : uint8_t { Labour, Material, Machine, Extra };
    Kind kind = Labour;
    bool startSet = false, finishSet = false;  // of a material or machine
    int charging = 0;
    int profile = -1;  // of a material, when read
    int amount = 0;    // of a machine whose job's duration follows its resources
    double rate = 0, price = 0, total = 0;
    SPlanDate start, finish;  // a labour line's fall back to the job's
    std::u16string Name, Code, Unit, Price;
    kv::ComPtr<IDaysCostDistribution> costTarget, spendingTarget;
};

struct SJobResourceInputs {
    SPlanDate start, finish;
    double volume = 0, wage = 0;
    int calcType = 0, brigades = 0;
    std::vector<SResourceInput> lines;
    size_t count = 0;  // the first `count` of `lines` are the job's; the others keep storage
    // The job's labour lines and its material, machine and additional cost
    // lines while they are read (the storage kept from job to job).
    std::vector<kv::ComPtr<ILine>> costLines;
    std::vector<kv::ComPtr<ILine>> resourceLines[3];
};

// The IDs of the cells read of material, machine and additional cost lines,
// looked up by name on the first line of each type met and then read by ID
// (by name again where the ID gives nothing).
struct SResourceCellIDs {
    enum Cell { Price, Rate, CostCharging, StartDate, FinishDate, UsesProfile, CostDays, SpendingDays, CostTotal,
                kCells };
    using SType = common::SCellIDsOfType<kCells>;
    SType material, machine, extra;
};

// Reads what BuildJobResources lists the job's resources from, taking the
// lines' distributions as it describes; `ids` (optional) keeps the cell IDs
// from one call to the next.
HRESULT ReadJobResources(CPlanRecalcEngine& engine, IPlanJobLine* job, SJobResourceInputs& in, bool distributing,
                         std::vector<kv::ComPtr<IDaysCostDistribution>>* taken, bool texts,
                         SResourceCellIDs* ids = nullptr);
// Appends the resources of what was read, as BuildJobResources does.
void ListJobResources(SJobResourceInputs& in, ICalendarSettings* calendar, const GUID& job,
                      DistribResourceList& list, bool distributing);

// Appends the job's resources: its labour, then its materials, machines and
// additional costs in turn. `distributing` also takes (and clears) each
// line's distributions; without it the list only serves to cost progress.
// With `taken` the distributions are listed there in the order taken and
// left for the caller to clear. Without `texts` the records' Name, Code, Unit
// and Price stay empty (only the resource map shows them).
HRESULT BuildJobResources(CPlanRecalcEngine& engine, IPlanJobLine* job, ICalendarSettings* calendar,
                          DistribResourceList& list, bool distributing,
                          std::vector<kv::ComPtr<IDaysCostDistribution>>* taken = nullptr, bool texts = true);

// The record the resource map keeps of one entry; every byte set. The strings
// are the caller's to free.
void MakeResourceMapRecord(const SDistribEntry& entry, RESOURCE_MAP_RECORD& record);

// The last of the engine's line processors: in the finish step of every full
// recalculation it spreads the costs of each job that changed.
class CCostDistribProc final : public CMasterObject {
public:
    CCostDistribProc() = default;
    virtual ~CCostDistribProc() = default;
    CCostDistribProc(const CCostDistribProc&) = delete;
    CCostDistribProc& operator=(const CCostDistribProc&) = delete;

    HRESULT Attach(CPlanRecalcEngine* engine) override;
    int Prepare() override { return 0; }
    int Process() override;
    int RecalcAll() override { return 0; }
    int Finish() override;

    // Spreads every job of the engine's cost-distribution set. A job that
    // cannot be distributed is left and the pass goes on with the next one;
    // the first failure is answered.
    HRESULT DistributeJobs();
    HRESULT DistributeJob(IPlanJobLine* job);
    // The last job's resource list (made from its kept spreading when it took
    // its days from there).
    const DistribResourceList& Resources();

private:
    // Lets go of the resource lines' distributions the inputs hold and
    // clears the job's resource map.
    HRESULT ForgetTargetsAndClearMap(IPlanJobLine* job);
    struct SSpread;

    HRESULT CopyToBasePlan(IPlanJobLine* job);
    // DistributeJob up to the writes of the days, which it leaves in
    // m_DayWrites; `spread` tells whether the job's resources were spread (the
    // base-plan copy follows the writes then).
    HRESULT SpreadJob(IPlanJobLine* job, bool& spread);
    // The values a distribution is cleared for and then given, in order.
    std::vector<double>& DaysOf(IDaysCostDistribution* target);
    // Each distribution of m_DayWrites cleared and given its values, unless it
    // holds them already; then the list is emptied.
    void WriteDays();
    // Empties m_List, keeping the storage of its day values for the next job.
    void ClearList();
    // The spreading of m_List over the job's days, appended to `days`: what
    // the job's spreading gave before when it was given the same (see SSpread;
    // `kept` is the job's, null when nothing is kept for it).
    void SpreadList(const GUID& job, ICalendarSettings* calendar, SSpread* kept, uint64_t stamp,
                    const SPlanDate& start, int durationDays, std::vector<double>& days);
    // The days kept in `kept` given to m_List's entries and appended to `days`.
    void TakeKeptDays(const SSpread& kept, std::vector<double>& days);
    // How many entries m_Inputs lists as the spreading kept in `kept` was
    // given them; 0 when the two do not match.
    size_t KeptEntries(const SSpread& kept) const;
    // m_List as the spreading kept in `kept` was given it, the distributions
    // those of m_KeptTargets.
    void ListFromKept(const SSpread& kept);
    // The kept days of a job that read what its kept spreading was made from,
    // given to its distributions straight from `kept` (m_List is made only
    // when Resources() asks for it).
    void WriteKeptDays(const SSpread& kept, size_t entries, std::vector<double>& days);
    // m_List made from m_pListKept, if it is still to be made.
    void MakeKeptList();
    // What m_Inputs, the calendar and the job's duration make m_List from,
    // into m_Read.
    void KeyOfInputs(ICalendarSettings* calendar, uint64_t stamp, int durationDays);

    // Distributions taken by the current job and what they are given: the
    // first m_nDayWrites slots; the others keep their storage for the next
    // job (a deque: DaysOf's answers stay valid while more are added).
    struct SDayWrite {
        kv::ComPtr<IDaysCostDistribution> target;
        std::vector<double> values;
    };
    std::deque<SDayWrite> m_DayWrites;
    size_t m_nDayWrites = 0;
    std::vector<IDaysCostDistribution*> m_DayTargets;  // the targets of those slots, looked through
    size_t m_nDayHint = 0;                              // where DaysOf looks first
    std::vector<kv::ComPtr<IDaysCostDistribution>> m_TakenDays;
    std::vector<double> m_JobDays;                  // a job's days when it has no distribution to take them
    std::vector<std::vector<double>> m_SpareDays;   // day vectors of earlier jobs, emptied

    // What the spreading of a job was given and what it gave. The days of a
    // job follow from its calendar's days (the same state stamp, the same
    // days), its start and duration and the list's periods, segments,
    // profiles, charging, spending and amounts, and from nothing else: a job
    // given all of these as before gets the days it got then. Most jobs that
    // a change passes on to the distribution keep them.
    // `read` is what the list was made from (the cells read, the calendar's
    // state and the job's duration): a job that reads the same again takes
    // the list of `given` and the days without working any of it out.
    struct SSpread {
        std::vector<uint64_t> read;
        std::vector<uint64_t> given;
        std::vector<double> jobDays;
        std::vector<double> resourceDays;  // each entry's cost days, then its spending days
        std::vector<uint32_t> counts;      // how many of each
    };
    // A plan too large to keep the spreading of every job keeps what it has.
    static constexpr size_t kMaxSpreads = 200000;
    std::unordered_map<GUID, SSpread, common::GuidHash> m_Spreads;
    std::vector<uint64_t> m_Given, m_Read;
    SJobResourceInputs m_Inputs;
    SResourceCellIDs m_CellIDs;

    kv::ComPtr<IPlanJobLine> m_pJob;
    DistribResourceList m_List;
    // The kept spreading m_List is still to be made from (see WriteKeptDays)
    // and each entry's cost and spending distributions.
    const SSpread* m_pListKept = nullptr;
    std::vector<std::pair<kv::ComPtr<IDaysCostDistribution>, kv::ComPtr<IDaysCostDistribution>>> m_KeptTargets;
    CPlanRecalcEngine* m_pEngine = nullptr;
    std::vector<GUID> m_InsertedBaseLines;
};

}  // namespace jobproc
}  // namespace osgard
