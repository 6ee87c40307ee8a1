// Merging a new idle period into the page's list, as a table of cases
// around one stored period [1440, 2880] of a job whose finish lies far after
// its start.
#include "IdlePeriods.h"

#include <gtest/gtest.h>

#include <vector>

namespace brask::test {
namespace {

using P = IdlePeriod;

// Times are minutes from the job's start, so the stored period runs from day 1 to day 2. The third
// member stays 3 while the period is untouched and becomes 0 once it is extended or replaced. For
// example, 2000 to 4000 begins inside and ends beyond, giving 1440 to 4000.
TEST(IdlePeriodMerge, OnlyTheFirstTouchedPeriodChanges)
{
    const int64_t jobStart = 0, jobFinish = 7200;
    struct Case {
        const char* name;
        int64_t start, finish;
        MergeResult result;
        std::vector<P> after;
    } const cases[] = {
        {"before it", 0, 720, MergeResult::Inserted, {{0, 720, 0}, {1440, 2880, 3}}},
        {"over its start", 1000, 2000, MergeResult::Extended, {{1000, 2880, 0}}},
        {"inside it", 2000, 2500, MergeResult::Inside, {{1440, 2880, 3}}},
        {"over its finish", 2000, 4000, MergeResult::Extended, {{1440, 4000, 0}}},
        {"around it", 1000, 5000, MergeResult::Replaced, {{1000, 5000, 0}}},
        {"after it", 3000, 3600, MergeResult::Appended, {{1440, 2880, 3}, {3000, 3600, 0}}},
        {"start not before finish", 3000, 3000, MergeResult::Refused, {{1440, 2880, 3}}},
        {"before the job's start", -10, 100, MergeResult::Refused, {{1440, 2880, 3}}},
        {"after the job's finish", 7201, 8000, MergeResult::Refused, {{1440, 2880, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is rebuilt for each case because the merge edits it in place.
        std::vector<P> periods{{1440, 2880, 3}};
        EXPECT_EQ(MergeIdlePeriod(periods, c.start, c.finish, jobStart, jobFinish), c.result);
        EXPECT_EQ(periods, c.after);
    }
}

// 2 * 1440 + 3 * 60 + 7 is 3067 minutes, which splits into 2 days, 3 hours and 7 minutes and must
// add up to 3067 again.
TEST(IdlePeriodMerge, DurationRecordsOfMinutes)
{
    SYSTEMTIME r = DurationFromMinutes(2 * 1440 + 3 * 60 + 7);
    EXPECT_EQ(r.wYear, 0);
    EXPECT_EQ(r.wDay, 2);
    EXPECT_EQ(r.wHour, 3);
    EXPECT_EQ(r.wMinute, 7);
    EXPECT_EQ(MinutesOfDuration(r), 2 * 1440 + 3 * 60 + 7);
}

}  // namespace
}  // namespace brask::test
