// The idle periods of a job as the idle-time page edits them: periods in
// minutes counted from the job's start, the merge of a new period into the
// list, and the duration records they are stored as. No windows, no COM.
#pragma once

#include <kvcom/types.h>

#include <cstdint>
#include <vector>

namespace brask {

struct IdlePeriod {
    int64_t start = 0;   // minutes from the job's start
    int64_t finish = 0;  // minutes from the job's start
    int type = 0;
    bool operator==(const IdlePeriod&) const = default;
};

// What merging a new period did to the list.
enum class MergeResult {
    Refused,   // start not before finish, before the job's start or after its finish: nothing changed
    Inside,    // the new period lies inside one already there: nothing changed
    Extended,  // one period now starts earlier or ends later
    Replaced,  // one period lay inside the new one and became it
    Inserted,  // the new period went before the first that starts after it
    Appended,  // every period ended before the new one
};

// Merges [start, finish) into `periods` (in list order), given the job's start
// and finish in the same minutes. Only the first period that the new one
// touches changes; a new or changed period gets type 0.
MergeResult MergeIdlePeriod(std::vector<IdlePeriod>& periods, int64_t start, int64_t finish, int64_t jobStart,
                            int64_t jobFinish);

// A duration record (days, hours, minutes) of a number of minutes, and back.
SYSTEMTIME DurationFromMinutes(int64_t minutes) noexcept;
int64_t MinutesOfDuration(const SYSTEMTIME& record) noexcept;

}  // namespace brask
