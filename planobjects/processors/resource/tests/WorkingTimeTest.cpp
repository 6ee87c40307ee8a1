// Working-time arithmetic of the resource processors over the host's calendar:
// the machine and labour minute counts, the walk over working minutes and the
// base-plan deviation count.
#include "processors/resource/ResourceLines.h"
#include "processors/resource/WorkingTime.h"

#include "idl/Calendar.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace osgard;
using namespace osgard::resproc;

namespace {

// 1 March 2027 is a Monday.
SPlanDate At(int day, int hour = 0, int minute = 0, int month = 3)
{
    return DateMake(2027, month, day, hour, minute);
}

std::string Text(const SPlanDate& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d.%02d %02d:%02d", d.day, d.month, d.hour, d.minute);
    return buf;
}

class WorkingTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, cal.PutVoid()), S_OK);
    }
    // Every week day of the given type, one set of shifts for every day.
    void Use(std::vector<SHIFT> shifts, int dayType = CAL_DAY_WORKING)
    {
        int week[7];
        std::fill(std::begin(week), std::end(week), dayType);
        ASSERT_EQ(cal->SetWeek(GUID_NULL, week), S_OK);
        int set = -1;
        ASSERT_EQ(cal->AddShiftSet(shifts.data(), int(shifts.size()), &set), S_OK);
        ASSERT_EQ(cal->SetJobShiftSet(GUID_NULL, set), S_OK);
    }
    void DayOff(int day, int type = CAL_DAY_OFF)
    {
        int set = 0;
        cal->GetJobShiftSet(GUID_NULL, &set);
        ASSERT_EQ(cal->SetDay(GUID_NULL, day, 3, 2027, type, set), S_OK);
    }
    kv::ComPtr<ICalendarSettings> cal;
};

constexpr SHIFT kDay{1, 8, 0, 17, 0};
constexpr SHIFT kNight{1, 22, 0, 6, 0};

TEST_F(WorkingTime, MachineMinutesCountWholeDaysOfThePeriod)
{
    Use({kDay});
    struct Case {
        SPlanDate from, to;
        int minutes;
    } cases[] = {
        {At(1, 8), At(3, 17), 1620},  // three whole days
        {At(1, 8), At(3, 8), 1080},   // the third day is not visited
        {At(1, 8), At(1, 8), 0},      // an empty period
        {At(3, 17), At(1, 8), 0},     // a reversed period
    };
    for (const Case& c : cases)
        EXPECT_EQ(machine::CountWholeDayMinutes(cal, GUID_NULL, c.from, c.to), c.minutes)
            << Text(c.from) << " - " << Text(c.to);
}

TEST_F(WorkingTime, NightShiftsCountDifferentlyForMachinesAndLabour)
{
    struct Case {
        SHIFT shift;
        int machine, labour;
    } cases[] = {
        {kNight, 480, 120},            // labour counts only up to midnight
        {{1, 8, 0, 8, 0}, 1440, 0},    // a shift ending where it starts
        {kDay, 540, 540},
    };
    for (const Case& c : cases) {
        Use({c.shift});
        EXPECT_EQ(machine::CountWholeDayMinutes(cal, GUID_NULL, At(1), At(2)), c.machine)
            << c.shift.startHour << "-" << c.shift.finishHour;
        EXPECT_EQ(labour::CountJobWorkingMinutes(cal, GUID_NULL, At(1), At(2)), c.labour)
            << c.shift.startHour << "-" << c.shift.finishHour;
    }
}

TEST_F(WorkingTime, WalkOverWorkingMinutes)
{
    Use({kDay});
    struct Case {
        long long minutes;
        bool tuesdayOff;
        std::string end;
    } cases[] = {
        {60, false, "01.03 09:00"},   // the whole first day counts from its shift start
        {540, false, "02.03 08:00"},  // a day's work filled exactly ends at the next shift start
        {600, false, "02.03 09:00"},
        {600, true, "03.03 09:00"},
        {0, false, "01.03 13:00"},    // nothing to walk
        {-30, false, "01.03 13:00"},  // negative work walks nothing
    };
    for (const Case& c : cases) {
        SetUp();
        Use({kDay});
        if (c.tuesdayOff)
            DayOff(2);
        SPlanDate d = At(1, 13);
        EXPECT_TRUE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, c.minutes));
        EXPECT_EQ(Text(d), c.end) << c.minutes << (c.tuesdayOff ? " with Tuesday off" : "");
    }
}

TEST_F(WorkingTime, MachineFinishOnShortShifts)
{
    // One shift of 480 minutes a day; the job starts at the shift start.
    Use({{1, 8, 0, 16, 0}});
    struct Case {
        long long minutes;
        std::string end;
        int days;
    } cases[] = {
        {1800, "04.03 14:00", 4},  // 360 minutes into the fourth working day
        {1920, "05.03 08:00", 4},  // the fifth working day's shift start
    };
    for (const Case& c : cases) {
        SPlanDate d = At(1, 8);
        ASSERT_TRUE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, c.minutes));
        EXPECT_EQ(Text(d), c.end) << c.minutes;
        EXPECT_EQ(CountWorkingDaysBefore(cal, GUID_NULL, At(1, 8), d), c.days) << c.minutes;
    }
}

TEST_F(WorkingTime, CalendarWithoutWorkingTimeEndsTheWalk)
{
    // The first day's capacity counts whatever its type; work beyond it must
    // find a later working day, and a year of days off ends the search.
    for (int type : {CAL_DAY_OFF, CAL_DAY_HOLIDAY}) {
        SetUp();
        Use({kDay}, type);
        SPlanDate d = At(1, 13);
        EXPECT_FALSE(AdvanceByWorkingMinutes(cal, GUID_NULL, d, 600)) << type;
        EXPECT_LT(DateDiffDays(d, At(1)), 2 * common::kMaxIdleDays) << type;
    }
    SPlanDate d = At(1, 13);
    EXPECT_FALSE(AdvanceByWorkingMinutes(nullptr, GUID_NULL, d, 60));
    EXPECT_EQ(Text(d), "01.03 13:00");
}

TEST_F(WorkingTime, DeviationDays)
{
    struct Case {
        SPlanDate current, base;
        bool mondayHoliday;
        int days;
    } cases[] = {
        {At(2, 8), At(1, 8), false, 1},
        {At(2, 8, 1), At(1, 8), false, 2},
        {At(1, 8), At(2, 8), false, -1},
        {At(1, 8), At(2, 8, 1), false, -2},
        {At(2, 8), At(1, 8), true, 0},
        {At(2, 8, 1), At(1, 8), true, 1},
        {At(1, 8), At(1, 8), false, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Use({kDay});
        if (c.mondayHoliday)
            DayOff(1, CAL_DAY_HOLIDAY);
        EXPECT_EQ(DeviationDays(cal, c.current, c.base), c.days)
            << Text(c.current) << " against " << Text(c.base) << (c.mondayHoliday ? " (Monday holiday)" : "");
    }
    EXPECT_EQ(DaysText(-2), u"-2 дн");
}

}  // namespace
