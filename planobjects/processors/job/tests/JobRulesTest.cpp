/*
 * Checks the job processor's rules as plain functions of numbers, with no plan or calendar, mostly
 * through small tables of inputs and results, and then the texts made from numbers and day counts.
 */
#include "processors/job/JobRules.h"

#include "processors/job/JobTexts.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace osgard::jobproc;

namespace {

// The milestone flag wins over the critical one, and any value other than 0 sets it, -1 included.
TEST(JobRules, WorkTypeFromFlags)
{
    struct {
        int mile, critical;
        std::u16string_view type;
    } cases[] = {
        {1, 0, u"Веха"}, {1, 1, u"Веха"}, {0, 1, u"Критическая работа"}, {0, 0, u"Работа"}, {-1, 0, u"Веха"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WorkTypeFor(c.mile, c.critical), c.type) << c.mile << " " << c.critical;
}

TEST(JobRules, CompletionIsClamped)
{
    // NaN compares false with both limits, so it needs its own outcome, 0.
    struct {
        double in, out;
    } cases[] = {{150, 100}, {-5, 0}, {50, 50}, {100, 100}, {0, 0}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampCompletion(c.in), c.out) << c.in;
}

TEST(JobRules, IndicatorsRoundToCentsAndNeverToMinusZero)
{
    EXPECT_EQ(RoundIndicator(-0.004), 0.0);
    // -0.0 equals 0.0, so only the sign bit shows a minus zero.
    EXPECT_FALSE(std::signbit(RoundIndicator(-0.004)));
    EXPECT_DOUBLE_EQ(RoundIndicator(12.3456), 12.35);
    EXPECT_DOUBLE_EQ(ScheduleVariance(100, 80.004), 20.0);
    EXPECT_DOUBLE_EQ(CostVariance(100, 120.5), -20.5);
}

TEST(JobRules, QuotientsOfNothingAreZero)
{
    EXPECT_EQ(CostIndex(500, 0), 0.0);
    EXPECT_EQ(ScheduleIndex(500, 0), 0.0);
    EXPECT_DOUBLE_EQ(CostIndex(400, 500), 0.8);
    EXPECT_DOUBLE_EQ(ScheduleIndex(300, 400), 0.75);
}

TEST(JobRules, EfficiencyAndEstimate)
{
    // The factor is work left over money left, (bac - ev) / (bac - ac). With ac equal to bac the
    // divisor would be 0, and the result is 1.
    struct {
        double ev, bac, ac;
        bool lines;
        double koef;
    } cases[] = {
        {1000, 1000, 700, true, 1},     // everything performed
        {400, 1000, 1000, true, 1},     // everything spent
        {400, 1000, 500, true, 1.2},    // 600 / 500
        {400, 1000, 500, false, 0},     // no base plan
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(EfficiencyKoef(c.ev, c.bac, c.ac, c.lines), c.koef) << c.ev << " " << c.ac;

    EXPECT_DOUBLE_EQ(EstimateAtCompletion(400, 1000, 500, 0.8, 900), 1250);
    // An index that rounds to 0 cannot divide, so the last argument is returned.
    EXPECT_DOUBLE_EQ(EstimateAtCompletion(400, 1000, 500, 0.004, 900), 900) << "a cost index rounding to 0";
    EXPECT_DOUBLE_EQ(DeviationCompletion(1000, 1250), -250);
}

// The numbers and day texts the processor writes: the day texts shared by the
// process and those made anew read alike, negative counts and the extremes too.
TEST(JobTexts, NumbersAndDays)
{
    EXPECT_EQ(NumberText(0), u"0");
    EXPECT_EQ(NumberText(-42), u"-42");
    EXPECT_EQ(NumberText(LLONG_MAX), u"9223372036854775807");
    // The magnitude of LLONG_MIN does not fit a long long, so negating it first would overflow.
    EXPECT_EQ(NumberText(LLONG_MIN), u"-9223372036854775808");
    for (int days : {0, 7, 511, 512, 4095, 4096, 100000, -3, INT_MIN}) {
        const std::string digits = std::to_string(days);
        const std::u16string expected = std::u16string(digits.begin(), digits.end()) + u" дн";
        EXPECT_EQ(DaysText(days), expected);
        kv::Bstr scratch;
        const BSTR text = DaysBstr(days, scratch);
        // The text is read while `scratch` still lives, as it may be held there, and is not freed
        // here.
        EXPECT_EQ(std::u16string_view(text, SysStringLen(text)), expected) << days;
    }
}

}  // namespace
