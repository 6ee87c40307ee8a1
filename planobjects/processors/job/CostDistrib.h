// The cost spreading's processor (CCostDistribProc): in the finish step it
// reads each changed job's resources (CostResourceReader.h), spreads them over
// the job's working days (CostDistributor.h) and writes the days into the
// resources' and the job's distributions, the resource map and the base plan,
// keeping what each job was given for the next pass.
#pragma once

#include "processors/job/CostDistributor.h"
#include "processors/job/CostResourceReader.h"
#include "recalc/EngineFaces.h"
#include "recalc/MasterObject.h"

#include "idl/ResourceData.h"

#include "common/FlatMap.h"
#include "common/GuidHash.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <deque>
#include <span>
#include <utility>
#include <vector>

struct IPlanJobLine;

namespace osgard {

class CPlanRecalcEngine;

namespace jobproc {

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
    // What was read (laid out as m_Read) in working-day terms over `walk`,
    // into `out`: the calendar and its state left out, the dates as days of
    // the walk. False when a date the list is made from lies off them.
    static bool RelativeRead(std::span<const uint64_t> read, const SWorkingWalk& walk, std::vector<uint64_t>& out);
    // Whether the kept spreading was made over a walk with the same shifts
    // from a read that is m_RelativeRead in working-day terms (its walk then
    // in m_KeptWalk).
    bool MovedAlike(const SSpread& kept);
    // The kept spreading's given placed on m_Walk's days, with `stamp`, and
    // the read, the given and the walk replaced; false, nothing replaced,
    // when a date lies off the kept walk's days.
    bool GivenOnWalk(SSpread& kept, uint64_t stamp);
    // The current walk kept after the counts of `s` when what `s` was read
    // from and was given lie on its days (over such a walk the working-time
    // counts and moves that make the list read no day off it), else none.
    void KeepWalk(SSpread& s);

    // Distributions taken by the current job and what they are given: the
    // first m_nDayWrites slots; the others keep their storage for the next
    // job (a deque: DaysOf's answers stay valid while more are added).
    struct SDayWrite {
        kv::ComPtr<IDaysCostDistribution> target;
        std::vector<double> values;
    };
    std::deque<SDayWrite> m_DayWrites;
    std::vector<SDayWrite*> m_DaySlots;  // the slots of m_DayWrites in order, reached without the deque's arithmetic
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
    //
    // It lies in two arrays, each in the order a job's spreading reads it
    // (what it read, what it was given and the counts; the job's days, then
    // each entry's), so that a job taking its days reads a few neighbouring
    // cache lines where an array per part cost a miss of its own.
    struct SSpread {
        std::vector<uint64_t> words;  // read, given, counts
        std::vector<double> days;     // the job's days, then each entry's cost days and spending days
        uint32_t nRead = 0, nGiven = 0, nCounts = 0, nJobDays = 0;

        std::span<const uint64_t> Read() const noexcept { return {words.data(), nRead}; }
        std::span<const uint64_t> Given() const noexcept { return {words.data() + nRead, nGiven}; }
        // How many days of each entry: its cost days, then its spending days.
        std::span<const uint64_t> Counts() const noexcept { return {words.data() + nRead + nGiven, nCounts}; }
        // After the counts, the walk of the job's working days when it was
        // spread over days all alike (SWorkingWalk::AppendTo): a job moved to
        // working days alike that reads the same in working-day terms takes
        // what it was given, its dates on the days it moved to, and its days.
        std::span<const uint64_t> Walk() const noexcept
        {
            const size_t at = size_t(nRead) + nGiven + nCounts;
            return at <= words.size() ? std::span(words).subspan(at) : std::span<const uint64_t>();
        }
        const double* JobDays() const noexcept { return days.data(); }
        const double* ResourceDays() const noexcept { return days.data() + nJobDays; }
        // What was read replaced, the rest kept.
        void ReplaceRead(const std::vector<uint64_t>& read, std::vector<uint64_t>& scratch);
        // What was read and what was given replaced, the counts kept.
        void ReplaceReadAndGiven(const std::vector<uint64_t>& read, const std::vector<uint64_t>& given,
                                 std::vector<uint64_t>& scratch);
    };
    // A plan too large to keep the spreading of every job keeps what it has.
    static constexpr size_t kMaxSpreads = 200000;
    common::FlatMap<GUID, SSpread, common::GuidHash> m_Spreads;
    // Where a kept spreading's words are put together when what was read
    // takes another length.
    std::vector<uint64_t> m_SpreadWords;
    std::vector<uint64_t> m_Given, m_Read, m_RelativeRead, m_KeptRelativeRead;
    // The working days of the current job's walk and of its kept one;
    // m_RelativeRead holds what was read over m_Walk when it could be made.
    SWorkingWalk m_Walk, m_KeptWalk;
    bool m_bRelativeRead = false;
    SJobResourceInputs m_Inputs;
    SResourceCellIDs m_CellIDs;

    kv::ComPtr<IPlanJobLine> m_pJob;
    DistribResourceList m_List;
    // The kept spreading m_List is still to be made from (see WriteKeptDays)
    // and each entry's cost and spending distributions.
    const SSpread* m_pListKept = nullptr;
    std::vector<std::pair<kv::ComPtr<IDaysCostDistribution>, kv::ComPtr<IDaysCostDistribution>>> m_KeptTargets;
    // The faces of the engine the processor is attached to.
    SRecalcFaces m_Faces;
    std::vector<GUID> m_InsertedBaseLines;
};

}  // namespace jobproc
}  // namespace osgard
