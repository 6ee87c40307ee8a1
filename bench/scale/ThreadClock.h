// The clock of every figure of the suite: the CPU time of the calling thread
// (user and system), so that figures taken on a busy machine stay comparable.
#pragma once

#include <ctime>

namespace scalebench {

inline double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace scalebench
