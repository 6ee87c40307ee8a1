/*
 * Checks how the costs of a job's resources are spread over its working days, mostly on a fake
 * Monday-to-Friday calendar. Each distribution test builds entries with Resource(), gives a
 * CCostDistributor the calendar and the job id, and reads back the per-day totals that
 * DistributeJob returns as well as the costDays and spendingDays it leaves in the entries.
 * Whatever changes an entry first, such as moving its finish or setting its profile segments, has
 * to run before DistributeJob. The later tests turn the question round: the cost reached after
 * some working minutes, and the minutes needed to reach a cost.
 */
#include "processors/job/CostDistrib.h"

#include "support/FakeCalendar.h"

#include "idl/ResourceData.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <numeric>

using namespace osgard;
using namespace osgard::jobproc;
using workingdaystest::CFakeCalendar;

namespace {

using ShiftTimeRow = std::array<int, 4>;

// Every date lies in January 2024, where the 8th is a Monday, so the 13th and 14th are the weekend
// that several cases cross.
SPlanDate D(int day, int hour, int minute = 0) { return DateMake(2024, 1, day, hour, minute); }
const GUID kJob = kv::MakeGuid("1B0E2D44-93A7-4C61-8E0F-2A7C5B9D3E21");

// The meaning of `amount` depends on `charging`: with CH_SPREAD it is the cost of one working
// minute (1 gives 540 on a day of 540 minutes), with CH_AT_START or CH_AT_FINISH it is the whole
// sum, charged once.
SDistribEntry Resource(SPlanDate start, SPlanDate finish, int charging, double amount, bool spending = false)
{
    SDistribEntry e;
    e.res.start = start;
    e.res.finish = finish;
    e.res.charging = charging;
    e.res.hasSpending = spending;
    e.amount = amount;
    return e;
}

// Ten weights that sum to 10 average 1, so a profile over ten equal tenths shifts cost between
// them and leaves the total of a flat spread unchanged.
TEST(CostProfiles, EveryProfileKeepsTheTotal)
{
    for (const auto& row : kDistribProfileWeights)
        EXPECT_NEAR(std::accumulate(std::begin(row), std::end(row), 0.0), 10.0, 1e-9);
}

// A job of three working days over a Tuesday holiday.
TEST(CostDistribution, NoEntryOnDaysOff)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    cal->SetSingleDay(2024, 1, 9, 3);
    DistribResourceList list{Resource(D(8, 8), D(11, 17), CH_SPREAD, 1, true)};
    list[0].res.quantityPerMinute = 0.5;
    CCostDistributor d(cal, kJob);
    // The 3 counts working days, not dates: Monday, Wednesday and Thursday. The Tuesday gets no
    // entry at all, not a zero one. Quantities follow the same minutes, 540 * 0.5 = 270 a day.
    const std::vector<double> days = d.DistributeJob(list, D(8, 8), 3);
    EXPECT_EQ(days, (std::vector<double>{540, 540, 540}));
    EXPECT_EQ(list[0].res.costDays, (std::vector<double>{540, 540, 540}));
    EXPECT_EQ(list[0].res.spendingDays, (std::vector<double>{270, 270, 270}));
}

// Ten working days of 540 minutes: each tenth is one day.
TEST(CostDistribution, ProfiledMaterialFollowsItsWeights)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    // Two equal entries; only the first gets a profile, so the second serves as the flat spread to
    // compare with.
    DistribResourceList list{Resource(D(8, 8), D(19, 17), CH_SPREAD, 1), Resource(D(8, 8), D(19, 17), CH_SPREAD, 1)};
    list[0].res.profile = 6;  // "Колокол"
    // The weights are applied through the segments, so these must be in the entry before
    // DistributeJob runs.
    list[0].res.segments = d.BuildProfileSegments(list[0].res.start, list[0].res.finish);
    ASSERT_EQ(list[0].res.segments.size(), 10u);
    d.DistributeJob(list, D(8, 8), 10);
    ASSERT_EQ(list[0].res.costDays.size(), 10u);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(list[0].res.costDays[k], 540 * kDistribProfileWeights[6][k], 1e-9) << "tenth " << k;
        EXPECT_NEAR(list[1].res.costDays[k], 540, 1e-9) << "flat, day " << k;
    }
    // Ties the weights to plain numbers: the fifth tenth weighs 2 (1080 against 540) and the first
    // weighs 0.2 (108 against 540).
    EXPECT_NEAR(list[0].res.costDays[4], 2 * list[1].res.costDays[4], 1e-9);
    EXPECT_NEAR(list[0].res.costDays[0], list[1].res.costDays[0] / 5, 1e-9);
}

// A piece of a day weighs by the first segment that holds it whole, which is
// an earlier one where segments overlap; a profile outside the eight weighs
// nothing. Monday and Tuesday, 540 working minutes each, "Двойной пик"
// (0.5, 1, ...) unless given otherwise.
TEST(CostDistribution, PieceWeighsByTheFirstSegmentHoldingIt)
{
    // The first segment carries weight 0.5 and the second weight 1, so a day comes to 270 or 540.
    // Where both segments hold a day, the expected value has the second one's weight: Tuesday in
    // the second case and Monday in the third are 540. Profile 8 is the first index past the eight
    // rows (0 to 7); the days still get their entries, each 0.
    struct Case {
        const char* name;
        std::vector<std::pair<SPlanDate, SPlanDate>> segments;
        int profile;
        std::vector<double> days;
    };
    const Case cases[] = {
        {"segments in turn", {{D(8, 8), D(8, 17)}, {D(8, 17), D(9, 17)}}, 3, {270, 540}},
        {"a later segment within an earlier one", {{D(8, 8), D(9, 17)}, {D(9, 8), D(9, 17)}}, 3, {270, 540}},
        {"a later segment over an earlier one", {{D(8, 8), D(8, 17)}, {D(8, 8), D(9, 17)}}, 3, {540, 540}},
        {"a later segment before an earlier one", {{D(9, 8), D(9, 17)}, {D(8, 8), D(8, 17)}}, 3, {540, 270}},
        {"no such profile", {{D(8, 8), D(8, 17)}, {D(8, 17), D(9, 17)}}, 8, {0, 0}},
    };
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCostDistributor d(cal, kJob);
        DistribResourceList list{Resource(D(8, 8), D(9, 17), CH_SPREAD, 1)};
        list[0].res.profile = c.profile;
        list[0].res.segments = c.segments;
        EXPECT_EQ(d.DistributeJob(list, D(8, 8), 2), c.days);
    }
}

TEST(CostDistribution, ChargedAtTheFinishOnTheNextWorkingDay)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    // Thursday to Monday; the resource ends on the Saturday.
    DistribResourceList list{Resource(D(11, 8), D(13, 12), CH_AT_FINISH, 100),
                             Resource(D(11, 8), D(15, 17), CH_AT_START, 40)};
    // Moves the Saturday finish to Monday the 15th, two days on, and leaves the finish that is
    // already on a working day. It runs before the distribution because the three entries stand
    // for Thursday, Friday and Monday, with none for a Saturday charge.
    d.MoveFinishesToWorkingDays(list);
    EXPECT_EQ(list[0].res.daysMoved, 2);
    EXPECT_EQ(list[0].res.finish.day, 15);
    EXPECT_EQ(list[1].res.daysMoved, 0);
    const std::vector<double> days = d.DistributeJob(list, D(11, 8), 3);
    EXPECT_EQ(days, (std::vector<double>{40, 0, 100}));
}

TEST(CostDistribution, ZeroLengthJobIsOneMinuteOfOneDay)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    DistribResourceList list{Resource(D(8, 8), D(8, 8), CH_SPREAD, 7)};
    // Start equals finish and the day count is 0, yet one entry comes back: one minute at 7 a
    // minute.
    EXPECT_EQ(d.DistributeJob(list, D(8, 8), 0), (std::vector<double>{7}));
}

TEST(CostDistribution, NightShiftPastTheLastMidnightAddsAnEntry)
{
    auto cal = CFakeCalendar::Workweek({{22, 0, 6, 0}});
    CCostDistributor d(cal, kJob);
    DistribResourceList list{Resource(D(8, 22), D(9, 6), CH_SPREAD, 1)};
    // One working day gives two entries, as the shift is split at midnight: 22:00 to 24:00 is 120
    // minutes, 0:00 to 6:00 is 360.
    EXPECT_EQ(d.DistributeJob(list, D(8, 22), 1), (std::vector<double>{120, 360}));
}

// Jobs of several days over a weekend: the night shifts of one working day
// are carried into the next working day (and past the last day), the shifts
// of a day without night work carry nothing.
TEST(CostDistribution, CarriedPartsOverSeveralDays)
{
    // In the night shift case Thursday gets 120, Friday 360 carried over plus its own 120, Monday
    // the 360 from Friday's night plus 120, and a fourth entry takes the last 360. A shift listed
    // later but starting earlier counts as the next morning: 6:00 to 10:00 adds 240 to the
    // following entry, so 480 becomes 720.
    struct Case {
        const char* what;
        std::vector<ShiftTimeRow> shifts;
        SPlanDate start, finish;
        int days;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {"day shifts", {{8, 0, 12, 0}, {13, 0, 17, 0}}, D(11, 8), D(16, 17), 4, {480, 480, 480, 480}},
        {"night shift", {{22, 0, 6, 0}}, D(11, 22), D(16, 6), 3, {120, 480, 480, 360}},
        {"a later shift starting earlier", {{14, 0, 22, 0}, {6, 0, 10, 0}}, D(11, 14), D(16, 10), 3,
         {480, 720, 720, 240}},
        {"starting on a Saturday", {{22, 0, 6, 0}}, D(13, 22), D(17, 6), 2, {480, 480, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<workingdaystest::ShiftTime> shifts;
        for (const ShiftTimeRow& r : c.shifts)
            shifts.push_back({r[0], r[1], r[2], r[3]});
        auto cal = CFakeCalendar::Workweek(shifts);
        CCostDistributor d(cal, kJob);
        DistribResourceList list{Resource(c.start, c.finish, CH_SPREAD, 1)};
        EXPECT_EQ(d.DistributeJob(list, c.start, c.days), c.expected);
    }
}

// Working days alike follow each other (over a weekend too): each resource
// is given the same value again while no resource starts, ends or is charged
// on the day, and what does start, end or is charged there is counted on its
// own day. A job from Monday the 8th (Thursday the 11th) at 8:00, 540 working
// minutes a day; the first resource runs the whole job at 1 a minute.
TEST(CostDistribution, AlikeDaysAndTheDaysBetween)
{
    // othersDays is indexed from each resource's own first day, not the job's: a resource from
    // Wednesday to Friday has three values. Noon on Wednesday leaves 240 minutes at 2, so 480, and
    // the job's day is 540 + 480 = 1020. With both single charges on Wednesday the day is 540 +
    // 100 + 50 = 690.
    struct Case {
        const char* what;
        SPlanDate start, finish;
        int days;
        std::vector<SDistribEntry> others;
        std::vector<double> expected;
        std::vector<std::vector<double>> othersDays;
    };
    const Case cases[] = {
        {"over a weekend", D(11, 8), D(16, 17), 4, {}, {540, 540, 540, 540}, {}},
        {"a resource starting within", D(8, 8), D(12, 17), 5, {Resource(D(10, 8), D(12, 17), CH_SPREAD, 2)},
         {540, 540, 1620, 1620, 1620}, {{1080, 1080, 1080}}},
        {"a resource ending at noon within", D(8, 8), D(12, 17), 5, {Resource(D(8, 8), D(10, 12), CH_SPREAD, 2)},
         {1620, 1620, 1020, 540, 540}, {{1080, 1080, 480}}},
        {"single charges within", D(8, 8), D(12, 17), 5,
         {Resource(D(10, 8), D(11, 17), CH_AT_START, 100), Resource(D(8, 8), D(10, 17), CH_AT_FINISH, 50)},
         {540, 540, 690, 540, 540}, {{100, 0}, {0, 0, 50}}},
    };
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCostDistributor d(cal, kJob);
        DistribResourceList list{Resource(c.start, c.finish, CH_SPREAD, 1, true)};
        list[0].res.quantityPerMinute = 0.5;
        // The whole-job resource stays at index 0, so the others are found at 1 + k below.
        list.insert(list.end(), c.others.begin(), c.others.end());
        EXPECT_EQ(d.DistributeJob(list, c.start, c.days), c.expected);
        EXPECT_EQ(list[0].res.costDays, std::vector<double>(size_t(c.days), 540));
        EXPECT_EQ(list[0].res.spendingDays, std::vector<double>(size_t(c.days), 270));
        for (size_t k = 0; k < c.othersDays.size(); ++k)
            EXPECT_EQ(list[1 + k].res.costDays, c.othersDays[k]) << "resource " << k + 1;
    }
}

TEST(CostDistribution, CalendarWithoutWorkStops)
{
    auto cal = CFakeCalendar::Uniform(2);
    CCostDistributor d(cal, kJob);
    DistribResourceList list{Resource(D(8, 8), D(12, 17), CH_SPREAD, 1)};
    d.MoveFinishesToWorkingDays(list);
    // Neither call may search for a working day without end; the result is an empty vector, not
    // three zeros.
    EXPECT_TRUE(d.DistributeJob(list, D(8, 8), 3).empty());
}

TEST(ResourceMapRecord, EveryByteIsSet)
{
    SDistribEntry e = Resource(D(8, 8), D(8, 8), CH_AT_START, 12);
    e.res.Name = u"Кирпич";
    e.res.segments = {{D(8, 8), D(8, 9)}};
    RESOURCE_MAP_RECORD r;
    // Filling the record first makes a skipped field show up as 0xAB bytes instead of a chance
    // zero. It matters for the strings too: a pointer left unset would reach SysFreeString below.
    std::memset(&r, 0xAB, sizeof r);
    MakeResourceMapRecord(e, r);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.finish.wMinute, 1) << "a record of no length lasts one minute";
    EXPECT_EQ(r.segments[0][1].wHour, 9);
    EXPECT_EQ(r.segments[1][0].wYear, 0);
    EXPECT_EQ(std::u16string(r.Name), u"Кирпич");
    EXPECT_EQ(r.charging, CH_AT_START);
    // The record's strings belong to the caller, who frees all four; SysFreeString accepts null.
    SysFreeString(r.Code);
    SysFreeString(r.Name);
    SysFreeString(r.Unit);
    SysFreeString(r.Price);
}

}  // namespace

namespace {

TEST(ResourceCostProgress, CostOfTheFirstWorkingMinutes)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    DistribResourceList flat{Resource(D(8, 8), D(12, 17), CH_SPREAD, 1)};
    // 600 minutes are the 540 of Monday and 60 of Tuesday. Past the resource's own 5 * 540 = 2700
    // minutes the cost stays at 2700.
    struct {
        int minutes;
        double cost;
    } cases[] = {{600, 600}, {540, 540}, {60, 60}, {0, 0}, {2700, 2700}, {5000, 2700}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(d.ResourceCostUpTo(flat, D(8, 8), c.minutes), c.cost) << c.minutes;

    // A charge at the start counts in full within the first 60 minutes; the one at the finish
    // joins once all 1620 minutes are reached, 50 + 70 = 120.
    DistribResourceList once{Resource(D(8, 8), D(10, 17), CH_AT_START, 50), Resource(D(8, 8), D(10, 17), CH_AT_FINISH, 70)};
    EXPECT_DOUBLE_EQ(d.ResourceCostUpTo(once, D(8, 8), 60), 50);
    EXPECT_DOUBLE_EQ(d.ResourceCostUpTo(once, D(8, 8), 3 * 540), 120);
}

TEST(ResourceCostProgress, NoLengthCostsNothing)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    DistribResourceList flat{Resource(D(8, 8), D(8, 8), CH_SPREAD, 9)};
    // Unlike DistributeJob, which treats a resource of no length as one minute, IntervalCost gives
    // it 0 even though the interval includes its start.
    EXPECT_EQ(d.IntervalCost(flat, D(8, 8), D(8, 10), CCostDistributor::Counter::Working), 0);
}

}  // namespace

namespace {

TEST(ResourceCostProgress, MinutesToReachACost)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 17, 0}});
    CCostDistributor d(cal, kJob);
    DistribResourceList flat{Resource(D(8, 8), D(9, 17), CH_SPREAD, 1)};
    // Starts as true so that the first call has to write false itself.
    bool end = true;
    EXPECT_EQ(d.MinutesToReachCost(flat, D(8, 8), D(9, 17), 60, end), 60);
    EXPECT_FALSE(end);
    // The resource costs 2 * 540 = 1080 at most, so a target of 5000 returns the whole working
    // time of the interval and sets `end`. An empty list does the same.
    EXPECT_EQ(d.MinutesToReachCost(flat, D(8, 8), D(9, 17), 5000, end), 1080);
    EXPECT_TRUE(end) << "more than the resources ever cost";
    DistribResourceList none;
    EXPECT_EQ(d.MinutesToReachCost(none, D(8, 8), D(9, 17), 10, end), 1080);
    EXPECT_TRUE(end);
}

}  // namespace
