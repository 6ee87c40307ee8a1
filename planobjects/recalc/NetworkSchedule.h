// The network schedule pass: placement requests of the graph answered with
// the project calendar, and the dates written back into the plan.
#pragma once

#include "idl/Calendar.h"
#include "idl/Data.h"
#include "idl/QMMathLibrary.h"

#include <kvcom/types.h>
#include <kvcom/ptr.h>

#include <string>
#include <utility>
#include <vector>

struct IPlanJobLine;
struct ILine;
struct IEventItem;

namespace osgard {

class CPlanRecalcEngine;

struct SGraphLines;

struct SScheduleContext {
    CPlanRecalcEngine* engine = nullptr;
    // The lines the graph was loaded from, when the run follows the load with
    // no line added, removed or moved in between: the run lists them again
    // otherwise.
    const SGraphLines* lines = nullptr;
    // The data of the form properties "WorkTypeUnit" and "GroupTypeUnit",
    // looked up once for a write-back instead of once for every job; unset
    // until the first job asks (a property that is missing stays missing).
    struct SUnitData {
        bool looked = false;
        kv::ComPtr<_IData> data;
    } units[2];
    // The shifts of each shift set met, as its calendar hands them out: asked
    // for once in a write-back instead of twice for every job. Valid while the
    // calendars do not change.
    struct SShiftSet {
        kv::ComPtr<ICalendarSettings> calendar;
        int set = 0;
        std::vector<SHIFT> shifts;
    };
    std::vector<SShiftSet> shiftSets;
    // The calendar-duration texts made so far, by unit (0 to 3) and number of
    // calendar days (null when not made yet): jobs share a few lengths, and
    // each text is made, and allocated, once.
    std::vector<kv::Bstr> durationTexts[4];
    // The ID of the jobs' "DurationMinute" cell, found once a run: -2 until
    // the first job answers, -1 where it has none to find.
    int durationTextCell = -2;
    // Whether the resource lines of the jobs hold what the placement after an
    // edited duration writes, kept from run to run. After a run that placed
    // every job's lines they do, but for the jobs and lines changed since,
    // noted as their changes pass (NoteScheduleChange): the next such run
    // places only those, and the jobs whose dates it moves. A change that
    // cannot be told by its line, or too many of them, makes the next run
    // place every job again.
    struct SPlacedResources {
        bool held = false;
        std::vector<GUID> changed;  // jobs and sub-lines of jobs, as their items named them
        // Jobs and sub-lines of jobs whose cells changed, the run's own writes
        // of the jobs' dates and of their lines among them: the job holding
        // such a line (or the job itself) is placed again only where its
        // lines no longer hold what its placement writes.
        std::vector<GUID> dated;
        // Line types whose cells read and written by the placement are known
        // to report their changes.
        std::vector<GUID> reporting;
        // Of the placement's three families of resource lines (a bit each),
        // whether the type its walk visits is among `reporting`: its lines
        // are then not asked their type. Cleared with `reporting`.
        uint8_t reportingFamilies = 0;
        bool unreported = false;  // a line type met in the run is not known to report them
        uint64_t calendarStamp = 0;  // the calendar's state when they were placed
        // The IDs of the cells the placement reads or writes, one bit each:
        // the items of other cells are passed over with one look.
        std::vector<uint64_t> cells;
        // More lines noted than this and the next run places every job: the
        // lines are looked up one by one, the jobs are walked in a row.
        size_t mostNoted = 0;
        size_t mostDated = 0;  // the same for the lines of `dated`
    } placedResources;
    // The record above while a run places resource lines (the run's own
    // context then), null otherwise.
    SPlacedResources* placing = nullptr;
    // The schedule's results kept from run to run. After a run that wrote
    // every job the graph keeps its answers, and the jobs and links hold
    // what the run wrote, but for the lines changed since, noted as their
    // changes pass (NoteScheduleChange). The next run asks again only the
    // jobs so noted and those whose predecessors' dates move (the graph takes
    // its kept answers for the others), and writes back only the noted jobs
    // and those whose results move. A change that cannot be told by its line
    // (a calendar, the project start, a line added or removed, a form
    // property), a failed run, or a mode of the run that writes every job,
    // makes the next run ask and write every job again.
    struct SScheduled {
        bool held = false;
        std::vector<GUID> changed;  // jobs, links and lines of jobs, as their items named them
        // Jobs whose dates or critical mark changed: the run's own writes
        // come back so, and only a job that no longer holds them is written.
        std::vector<GUID> dated;
        // The IDs of the job and link cells the run reads (and of the
        // calendar duration it writes), and of the dates and critical mark
        // it writes, one bit each.
        std::vector<uint64_t> cells, dates;
        size_t mostNoted = 0;
        uint64_t calendarStamp = 0;
        int64_t originMinutes = 0;
        size_t jobCount = 0, linkCount = 0;
        // Beside each job of the graph's list, what its last write found.
        enum : uint8_t {
            kFromResources = 1,     // its duration comes from its resources: written at every run
            kRequestsSchedule = 2,  // its write asks for the schedule again
            kWritten = 4,           // its dates were written
        };
        std::vector<uint8_t> flags;
        std::vector<GUID> conflicted;  // jobs the last run left with a conflict
        // The links by the jobs at their ends (places in the graph's lists),
        // made on the first question after the lists change: valid while
        // the lists of this stamp (SGraphLines::Stamp) are kept.
        uint64_t linksStamp = 0;
        std::vector<uint32_t> linkStart, linkEntries;
        // Of each job of the graph's list, whether lines of its type lie
        // below it (-1: not known yet), as the calendar duration's unit asks:
        // valid while the lists of this stamp are kept (no line added, removed
        // or moved since).
        uint64_t holdsJobsStamp = 0;
        std::vector<int8_t> holdsJobs;
        // Of each link of the graph's list, the critical mark the last run
        // that wrote the link left in its line (-1: not known): valid while
        // the lists of this stamp are kept, as a change of the mark since is
        // noted (`changed`) and its link written again.
        uint64_t linkMarksStamp = 0;
        std::vector<int8_t> linkMarks;
        // Debugging and tests: each run that writes only some jobs is
        // followed by a full run of the graph's requests, and every job and
        // link is compared with what that run would write; the jobs and links
        // found otherwise are counted (and told on stderr).
        bool check = false;
        size_t mismatches = 0;
        // The last run: the requests the graph issued, and the jobs written.
        int asked = 0;
        size_t written = 0;
    } scheduled;
};

// Notes an item of a step for the next placement of resource lines and the
// next schedule run (see SScheduleContext::SPlacedResources and SScheduled);
// every item of the plan passes here.
void NoteScheduleChange(SScheduleContext& context, CPlanRecalcEngine& engine, IEventItem* item, int kind, int code);
// Drops the notes: the next placement and schedule run work on every job.
void ForgetScheduleNotes(SScheduleContext& context) noexcept;

// Days scanned at most when looking for working days: a calendar without any
// working time ends the search with E_FAIL instead of running for ever.
inline constexpr int kMaxCalendarScanDays = 366 * 20;

HRESULT RunNetworkSchedule(CPlanRecalcEngine* engine, SScheduleContext& context);
HRESULT RunGraphCheck(SScheduleContext& context);
HRESULT ScheduleJobs(SScheduleContext& context);
// With `start`, the job's start as the schedule has just written it, instead
// of reading the job's start cell again. With `holdsJobs`, whether lines of
// the job's type lie below it, kept by the caller while the lines stay as they
// are: taken when 0 or 1, worked out and set when -1.
HRESULT WriteCalendarDuration(IPlanJobLine* job, SScheduleContext& context, const SYSTEMTIME* start = nullptr,
                              int8_t* holdsJobs = nullptr);
// "%dмес-%dнед-%dкдн", "%dнед-%dкдн" or "%dкдн" of c calendar days by unit; empty for other units.
std::u16string CalendarDurationText(int calendarDays, int unit);
// The same text appended to `out`; false, and nothing appended, for other units.
bool AppendCalendarDurationText(std::u16string& out, int calendarDays, int unit);

// Resource sub-lines of a job after its dates were written. With `start`, the
// job's start as the schedule has just written it, for the counts of working
// days from the start instead of reading the job's start cell again.
HRESULT PlaceJobResources(const DGNodeWeight& node, int mode, IPlanJobLine* job, SScheduleContext& context,
                          const SYSTEMTIME* start = nullptr);
// Whether the resource sub-lines of a job hold what PlaceJobResources (after
// an edited duration, mode 2) writes from the job as it stands: nothing is
// written. False where a cell cannot be read.
bool JobResourcesPlaced(IPlanJobLine* job, SScheduleContext& context);
HRESULT PlaceMachineLines(IPlanJobLine* job, SScheduleContext& context, int mode);
int CountWorkingDaysFromStart(IPlanJobLine* job, const SYSTEMTIME& date);

}  // namespace osgard
