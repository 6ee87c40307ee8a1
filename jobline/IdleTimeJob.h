// What the idle-time page needs to know of its job: the start, the finish
// (its "FinishDate" when set, else its duration placed from its start, or
// from the project's start, with the job's calendar) and the bounds of a new
// period in minutes from the job's start.
#pragma once

#include "idl/QMJobLineLibrary.h"

#include <cstdint>

namespace brask {

struct IdleTimeJob {
    SYSTEMTIME start{};        // all zero: the job has no start date
    bool hasStart = false;
    int64_t startBound = 0;    // the earliest start of a period (the job's start)
    int64_t finishBound = 0;   // the latest start of a period (the job's finish)
    SYSTEMTIME finishShown{};  // a date with a start, else a duration record
};

IdleTimeJob ReadIdleTimeJob(IPlanJobLine* job) noexcept;

// A moment `minutes` after the job's start as a date.
SYSTEMTIME DateAfterStart(const SYSTEMTIME& start, int64_t minutes) noexcept;
// Minutes of a date after the job's start.
int64_t MinutesAfterStart(const SYSTEMTIME& start, const SYSTEMTIME& date) noexcept;

}  // namespace brask
