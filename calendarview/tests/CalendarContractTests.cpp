// The host's calendar object as the calendar view calls it: a Mon-Fri
// project calendar with a holiday on 8 March, read through the view's data
// interface and through the calls the day commands make.
#include "idl/Calendar.h"
#include "support/FixturePlan.h"
#include "support/TestDataInfo.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <gtest/gtest.h>

namespace {

class CalendarContract : public ::testing::Test {
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can use cal without
    // checking it.
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateByProgId(u"QMDataTypes.CalendarData", ICalendarSettings::iid, cal.PutVoid()), S_OK);
        // The array starts on Monday: indexes 0 to 4 are working days, 5 and 6 are Saturday and
        // Sunday. The week is set for the empty GUID, and the tests pass the same GUID to read it
        // back.
        const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                             CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
        ASSERT_EQ(cal->SetWeek(GUID{}, week), S_OK);
        // The text goes in first because the holiday refers to it by the ID that AddHolidayText
        // returns.
        kv::Bstr text(u"Международный женский день");
        ASSERT_EQ(cal->AddHolidayText(text, &textID), S_OK);
        ASSERT_EQ(cal->AddHoliday(8, 3, textID), S_OK);
    }
    int SpecialDays()
    {
        // Starts at -1, which no real count can be, so a call that leaves the output alone cannot
        // pass for an empty calendar.
        int count = -1;
        EXPECT_EQ(cal->GetSpecialDayCount(GUID{}, &count), S_OK);
        return count;
    }
    kv::ComPtr<ICalendarSettings> cal;
    int textID = 0;
};

TEST_F(CalendarContract, DaysReadThroughTheViewData)
{
    caltest::FixturePlan plan;
    // The data object is built from plain pointers into the plan and the calendar. The plan is
    // declared first, so it is destroyed after the object that uses it.
    caltest::CTestDataInfo info(plan.form.Get(), cal.Get(), caltest::FixturePlan::kStartProp,
                                caltest::FixturePlan::kFinishProp);
    struct Case {
        int day, month, year;
        int dayType;
    };
    const Case cases[] = {
        {8, 3, 2031, CAL_DAY_HOLIDAY},  // a Saturday, but the holiday wins
        {8, 3, 2032, CAL_DAY_HOLIDAY},  // a Monday: holidays repeat every year
        {15, 3, 2031, CAL_DAY_OFF},     // Saturday
        {16, 3, 2031, CAL_DAY_OFF},     // Sunday
        {17, 3, 2031, CAL_DAY_WORKING}, // Monday
    };
    for (const Case& c : cases) {
        // Stale values from an earlier call must be overwritten.
        int dayType = 99, shiftSet = 99, mark = 99;
        ASSERT_TRUE(info.GetDay(GUID{}, c.day, c.month, c.year, &dayType, &shiftSet, &mark));
        EXPECT_EQ(dayType, c.dayType) << c.day << "." << c.month << "." << c.year;
        // Checks only that the mark was written at all, whatever its value.
        EXPECT_NE(mark, 99);
    }
    // The outs beside the day type may be null.
    int dayType = -1;
    EXPECT_TRUE(info.GetDay(GUID{}, 17, 3, 2031, &dayType, nullptr, nullptr));
    EXPECT_EQ(dayType, CAL_DAY_WORKING);
}

TEST_F(CalendarContract, SetDayMinusOneBringsTheDefaultBack)
{
    const int before = SpecialDays();
    ASSERT_EQ(cal->SetDay(GUID{}, 18, 3, 2031, CAL_DAY_OFF, 0), S_OK);
    EXPECT_EQ(SpecialDays(), before + 1);
    int dayType = -1;
    cal->GetDay(GUID{}, 18, 3, 2031, &dayType, nullptr, nullptr);
    EXPECT_EQ(dayType, CAL_DAY_OFF);

    // A day type of -1 removes the day's own entry and does not store a working day. The count of
    // special days falling back to its old value shows the difference.
    ASSERT_EQ(cal->SetDay(GUID{}, 18, 3, 2031, -1, 0), S_OK);
    EXPECT_EQ(SpecialDays(), before);
    // dayType still holds CAL_DAY_OFF from the read above, so the call has to overwrite it. 18
    // March 2031 is a Tuesday, and the week makes it a working day.
    cal->GetDay(GUID{}, 18, 3, 2031, &dayType, nullptr, nullptr);
    EXPECT_EQ(dayType, CAL_DAY_WORKING);

    // A holiday marked working and then reset is a holiday again.
    ASSERT_EQ(cal->SetDay(GUID{}, 8, 3, 2031, CAL_DAY_WORKING, 0), S_OK);
    ASSERT_EQ(cal->SetDay(GUID{}, 8, 3, 2031, -1, 0), S_OK);
    cal->GetDay(GUID{}, 8, 3, 2031, &dayType, nullptr, nullptr);
    // This date is also a Saturday, so a reset that went straight back to the week would give
    // CAL_DAY_OFF. The holiday is looked up before the week.
    EXPECT_EQ(dayType, CAL_DAY_HOLIDAY);
}

TEST_F(CalendarContract, HolidaysListWithOrWithoutTheirTexts)
{
    int count = 0;
    ASSERT_EQ(cal->GetHolidayCount(&count), S_OK);
    ASSERT_EQ(count, 1);
    int day = 0, month = 0;
    // The text ID may be left out by passing null; the day and month are still filled in.
    EXPECT_EQ(cal->GetHoliday(0, &day, &month, nullptr), S_OK);
    EXPECT_EQ(day, 8);
    EXPECT_EQ(month, 3);
    int id = 0;
    EXPECT_EQ(cal->GetHoliday(0, &day, &month, &id), S_OK);
    EXPECT_EQ(id, textID);
    kv::Bstr text;
    EXPECT_EQ(cal->GetHolidayText(id, &text), S_OK);
    EXPECT_EQ(text.Str(), u"Международный женский день");
}

TEST_F(CalendarContract, ShiftSetsAndSpecialDays)
{
    // The shift runs from 22:00 to 6:00, over midnight, so its finish hour is smaller than its
    // start hour and must be accepted that way.
    const SHIFT night[] = {{1, 22, 0, 6, 0}};
    int set = -1;
    ASSERT_EQ(cal->AddShiftSet(night, 1, &set), S_OK);
    EXPECT_GE(set, 0);
    SHIFT* shifts = nullptr;
    int count = 0;
    ASSERT_EQ(cal->GetShifts(set, &shifts, &count), S_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(shifts[0].finishHour, 6);
    // GetShifts hands over an array that the caller owns and must release with CoTaskMemFree.
    CoTaskMemFree(shifts);

    // Only a shift set is given, but the day's type changes as well: the reads below find it
    // CAL_DAY_NONSTANDARD.
    ASSERT_EQ(cal->SetDayShiftSet(GUID{}, 19, 3, 2031, set), S_OK);
    int dayType = -1, shiftSet = -1;
    cal->GetDay(GUID{}, 19, 3, 2031, &dayType, &shiftSet, nullptr);
    EXPECT_EQ(dayType, CAL_DAY_NONSTANDARD);
    EXPECT_EQ(shiftSet, set);

    // The one special day is 19 March. The yearly holiday added in SetUp is kept in its own list
    // and is not counted here.
    ASSERT_EQ(SpecialDays(), 1);
    int day = 0, month = 0, year = 0;
    // Both still hold the right answers from GetDay, so they are reset to make GetSpecialDay
    // supply them itself.
    dayType = shiftSet = -1;
    ASSERT_EQ(cal->GetSpecialDay(GUID{}, 0, &day, &month, &year, &dayType, &shiftSet), S_OK);
    EXPECT_EQ(day, 19);
    EXPECT_EQ(month, 3);
    EXPECT_EQ(year, 2031);
    EXPECT_EQ(dayType, CAL_DAY_NONSTANDARD);
    EXPECT_EQ(shiftSet, set);
}

}  // namespace
