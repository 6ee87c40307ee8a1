// The merge of idle periods.
#include "IdlePeriods.h"

#include "common/PlanDate.h"

#include <limits>

namespace brask {

// Walks the list and stops at the first period that decides the outcome, so the list is expected
// in ascending order. Bounds that meet count as touching: [0, 60] with a new [60, 90] becomes [0,
// 90].
MergeResult MergeIdlePeriod(std::vector<IdlePeriod>& periods, int64_t start, int64_t finish, int64_t jobStart,
                            int64_t jobFinish)
{
    if (start >= finish || start < jobStart || start > jobFinish)
        return MergeResult::Refused;
    for (auto it = periods.begin(); it != periods.end(); ++it) {
        IdlePeriod& p = *it;
        if (p.start < start) {
            if (p.finish < start)
                continue;
            if (p.finish >= finish)
                return MergeResult::Inside;
            p.finish = finish;
            p.type = 0;
            return MergeResult::Extended;
        }
        if (finish < p.start) {
            periods.insert(it, IdlePeriod{start, finish, 0});
            return MergeResult::Inserted;
        }
        // Here the old period starts at or after the new one and the two touch. An old period with
        // exactly the same bounds falls through to Extended and loses its type.
        if (p.finish < finish) {
            p = IdlePeriod{start, finish, 0};
            return MergeResult::Replaced;
        }
        p.start = start;
        p.type = 0;
        return MergeResult::Extended;
    }
    periods.push_back(IdlePeriod{start, finish, 0});
    return MergeResult::Appended;
}

// The year stays 0, which marks the record as a duration. 1500 minutes give 1 day, 1 hour, 0
// minutes; negative input gives a zero record and days stop at 65535.
SYSTEMTIME DurationFromMinutes(int64_t minutes) noexcept
{
    SYSTEMTIME record{};
    if (minutes < 0)
        minutes = 0;
    const int64_t days = minutes / 1440;
    record.wDay = WORD(days > std::numeric_limits<WORD>::max() ? std::numeric_limits<WORD>::max() : days);
    record.wHour = WORD((minutes % 1440) / 60);
    record.wMinute = WORD(minutes % 60);
    return record;
}

int64_t MinutesOfDuration(const SYSTEMTIME& record) noexcept { return common::DurationToMinutes(&record); }

}  // namespace brask
