// The shift schedule of a non-standard day as tables: time arithmetic, the
// list's rows and texts, placing intervals into the gaps, deletion with
// renumbering and the day start that moves the schedule.
#include "model/ShiftSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

using Texts = std::vector<std::string>;

// Loads a schedule from plain shift records, changes it through its public calls and compares the
// rows as the list would show them. A record is the shift number, then start hour and minute, then
// finish hour and minute. Four texts make a row: group mark, shift number, period and working
// time. Most checks go through these texts, so they cover the order, numbering and formatting of
// the rows together.
CShiftSchedule Schedule(std::vector<SCalShift> shifts)
{
    CShiftSchedule schedule;
    schedule.Load(shifts.data(), int(shifts.size()));
    return schedule;
}

std::vector<Texts> Shown(const CShiftSchedule& schedule)
{
    std::vector<Texts> rows;
    for (const auto& row : schedule.Rows())
        rows.push_back(schedule.RowTexts(row));
    return rows;
}

TEST(ShiftSchedule, TimeArithmetic)
{
    // Hours are not wrapped at 24, so 22:00 + 30:00 stays 52:00. Minutes carry and borrow: 0:59 +
    // 0:59 = 1:58, and 1:45 to 2:30 is 0:45.
    const struct {
        STime a, b, sum, difference;  // difference = b - a
    } cases[] = {
        {{1, 45}, {2, 30}, {4, 15}, {0, 45}},
        {{10, 30}, {12, 15}, {22, 45}, {1, 45}},
        {{5, 0}, {3, 0}, {8, 0}, {0, 0}},     // a negative difference gives 0
        {{0, 59}, {0, 59}, {1, 58}, {0, 0}},
        {{22, 0}, {30, 0}, {52, 0}, {8, 0}},  // over midnight, the finish taken +24 h
    };
    for (const auto& c : cases) {
        // SubTime takes the earlier time first and answers second minus first; swapped arguments
        // would mostly give 0.
        const STime sum = AddTime(c.a, c.b), difference = SubTime(c.a, c.b);
        EXPECT_EQ(sum.hours, c.sum.hours) << c.a.hours << ":" << c.a.minutes;
        EXPECT_EQ(sum.minutes, c.sum.minutes) << c.a.hours << ":" << c.a.minutes;
        EXPECT_EQ(difference.hours, c.difference.hours) << c.a.hours << ":" << c.a.minutes;
        EXPECT_EQ(difference.minutes, c.difference.minutes) << c.a.hours << ":" << c.a.minutes;
    }
}

TEST(ShiftSchedule, AnEmptyDayProposesTheFirstShiftFromTheDayStart)
{
    CShiftSchedule schedule;
    const auto proposal = schedule.ProposeNew();
    EXPECT_EQ(proposal.shift, 1);
    // The highest number that may be chosen. On an empty day only shift 1 is possible; once shift
    // 1 exists, a new interval may go on with it or open shift 2.
    EXPECT_EQ(proposal.highestShift, 1);
    EXPECT_EQ(proposal.start.hours, 10);
    EXPECT_EQ(proposal.finish.hours, 18);
    EXPECT_EQ(schedule.DayStartText(), "10:00");
    ASSERT_TRUE(schedule.Place(proposal.shift, proposal.start, proposal.finish));
    EXPECT_EQ(Shown(schedule), (std::vector<Texts>{{"", "1", "10:00 - 18:00", "8:00"}}));
    // The next proposal follows the last interval; a finish past midnight wraps.
    const auto next = schedule.ProposeNew();
    EXPECT_EQ(next.shift, 1);
    EXPECT_EQ(next.highestShift, 2);
    EXPECT_EQ(next.start.hours, 18);
    // Eight hours after 18:00 is 26:00, shown as 2:00 of the next day.
    EXPECT_EQ(next.finish.hours, 2);
}

TEST(ShiftSchedule, AnIntervalOverMidnightIsAccepted)
{
    CShiftSchedule schedule;
    // A finish before the start means the next day: 6:00 counts as 30:00, and 30 - 22 gives the 8
    // hours. Collect hands the hour back as 6.
    ASSERT_TRUE(schedule.Place(1, STime{22, 0}, STime{6, 0}));
    EXPECT_EQ(Shown(schedule), (std::vector<Texts>{{"", "1", "22:00 - 06:00", "8:00"}}));
    SCalShift out[2] = {};
    ASSERT_EQ(schedule.Collect(out, 2), 1);
    EXPECT_EQ(out[0].startHour, 22);
    EXPECT_EQ(out[0].finishHour, 6);
}

TEST(ShiftSchedule, IntervalsOfOneShiftMakeAGroupRow)
{
    auto schedule = Schedule({{1, 8, 0, 12, 0}});
    ASSERT_TRUE(schedule.Place(1, STime{13, 0}, STime{17, 30}));
    // A shift with more than one interval is folded into one row from its first start to its last
    // finish. Worked time is 4:00 + 4:30 = 8:30; the brackets hold the whole span, 17:30 - 8:00 =
    // 9:30, break included.
    EXPECT_EQ(Shown(schedule), (std::vector<Texts>{{"[+]", "1", "08:00 - 17:30", "8:30  ( 9:30 )"}}));
    schedule.ToggleGroup(1);
    EXPECT_EQ(Shown(schedule), (std::vector<Texts>{{"[-]", "1", "08:00 - 17:30", "8:30  ( 9:30 )"},
                                                   {"", "1", "08:00 - 12:00", "4:00"},
                                                   {"", "1", "13:00 - 17:30", "4:30"}}));
}

TEST(ShiftSchedule, IntervalsThatDoNotFitAreRefused)
{
    const struct {
        int shift;
        STime start, finish;
        bool fits;
        const char* why;
    } cases[] = {
        {1, {11, 0}, {13, 0}, false, "overlaps the first interval"},
        {1, {12, 0}, {13, 0}, true, "fills the gap of its own shift"},
        {3, {12, 0}, {13, 0}, false, "a shift number above the next interval's"},
        {2, {18, 0}, {20, 0}, true, "after the last interval, its shift"},
        {3, {18, 0}, {20, 0}, true, "after the last interval, a new shift"},
        {1, {18, 0}, {20, 0}, false, "an earlier shift after a later one"},
        {4, {18, 0}, {20, 0}, false, "a shift number skipped"},
        {2, {7, 0}, {8, 0}, true, "the early hours count as the next day"},
    };
    for (const auto& c : cases) {
        // A fresh schedule for each case, so an accepted interval cannot influence the next one.
        // In the last case 7:00 lies before the day's start at 8:00 and is taken as 31:00, after
        // the 17:00 finish, where shift 2 may go on.
        auto schedule = Schedule({{1, 8, 0, 12, 0}, {2, 13, 0, 17, 0}});
        EXPECT_EQ(schedule.Place(c.shift, c.start, c.finish), c.fits) << c.why;
        // A refused interval must leave the schedule as it was.
        EXPECT_EQ(schedule.Count(), c.fits ? 3u : 2u) << c.why;
    }
}

TEST(ShiftSchedule, DeletingRenumbersTheShifts)
{
    auto schedule = Schedule({{1, 8, 0, 12, 0}, {2, 12, 0, 16, 0}, {3, 16, 0, 20, 0}});
    // For an interval row the number is the interval's index from 0, so this takes out 12:00 -
    // 16:00. Shift 3 becomes 2 to keep the numbers without a gap, while its times stay.
    schedule.DeleteRow({CShiftSchedule::RowKind::Interval, 1});
    EXPECT_EQ(Shown(schedule), (std::vector<Texts>{{"", "1", "08:00 - 12:00", "4:00"},
                                                   {"", "2", "16:00 - 20:00", "4:00"}}));
    auto grouped = Schedule({{1, 8, 0, 10, 0}, {1, 11, 0, 12, 0}, {2, 13, 0, 15, 0}});
    // For a group row the number is the shift, and all its intervals go at once.
    grouped.DeleteRow({CShiftSchedule::RowKind::Group, 1});
    EXPECT_EQ(Shown(grouped), (std::vector<Texts>{{"", "1", "13:00 - 15:00", "2:00"}}));
    grouped.DeleteRow({CShiftSchedule::RowKind::Interval, 0});
    EXPECT_EQ(grouped.Count(), 0u);
}

TEST(ShiftSchedule, TheDayStartMovesTheScheduleOrIsIgnored)
{
    const struct {
        const char* text;
        bool accepted;
        const char* first;
    } cases[] = {
        {"8:30", true, "08:30 - 16:30"}, {"8.30", true, "08:30 - 16:30"}, {"08 30", true, "08:30 - 16:30"},
        {"25:00", false, "10:00 - 18:00"}, {"8-30", false, "10:00 - 18:00"}, {"10:00", false, "10:00 - 18:00"},
        {"8:60", false, "10:00 - 18:00"}, {"123:0", false, "10:00 - 18:00"}, {":30", false, "10:00 - 18:00"},
        {"0:0", true, "00:00 - 08:00"},
    };
    // Colon, dot and blank separate hours and minutes, a hyphen does not. The present start,
    // "10:00", is answered with false as well, since nothing would move.
    for (const auto& c : cases) {
        auto schedule = Schedule({{1, 10, 0, 18, 0}, {2, 20, 0, 2, 0}});
        EXPECT_EQ(schedule.SetDayStartText(c.text), c.accepted) << c.text;
        EXPECT_EQ(schedule.RowTexts(schedule.Rows().front())[2], c.first) << c.text;
    }
    auto schedule = Schedule({{1, 10, 0, 18, 0}, {2, 20, 0, 2, 0}});
    ASSERT_TRUE(schedule.SetDayStartText("8:30"));
    EXPECT_EQ(schedule.DayStartText(), "8:30");
    // Each time moves by the same 1:30, so 20:00 becomes 18:30, and 2:00 goes back over the hour
    // to 0:30. The lengths and the gap between the shifts stay.
    EXPECT_EQ(schedule.RowTexts(schedule.Rows().back())[2], "18:30 - 00:30");
}

}  // namespace
}  // namespace orvane::test
