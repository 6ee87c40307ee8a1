// Work-order data: the minute counts, the share of a job's volume in a
// period, the volume texts and the performer ticks.
#include "exchange/PerformerData.h"

#include <gtest/gtest.h>

#include <kvcom/text.h>

#include <set>

namespace osgard {
namespace {

// Checks work-order arithmetic against figures that can be worked out by hand. MinutesAt builds
// the minute counts the cases pass around, and FakeCalendar hands a fixed set of shifts and days
// off to CountWorkingMinutes through a callback. The counted minutes then go to PeriodVolume,
// which takes the period's share of a volume from them. The performer case at the end is one
// sequence: its ticks stay in the same object, so a later check depends on the steps before it.
PlanMinutes MinutesAt(int day, int month, int year, int hour = 0, int minute = 0)
{
    // Value initialisation leaves the seconds, milliseconds and day of the week at zero, so equal
    // arguments give equal counts.
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    return SystemTimeToMinutes(st);
}

// One calendar for every case: the given shifts on every day, the listed
// days off.
struct FakeCalendar {
    std::vector<SHIFT> shifts;
    std::set<PlanMinutes> daysOff;

    WorkDaySource Source() const
    {
        // The lambda keeps a pointer to this calendar, so the calendar must outlive the returned
        // source.
        return [this](PlanMinutes day, SWorkDay& out) {
            // The lookup needs the exact count, so daysOff must hold midnights, as MinutesAt gives
            // without an hour. A day off still reports its shifts; dayType alone marks it as not
            // worked.
            out.dayType = daysOff.count(day) ? PDT_DAY_OFF : 0;
            out.shifts = shifts;
            return true;
        };
    }
};

// 8:00 to 17:00 makes 9 * 60 = 540 minutes a day, with no break taken off.
const FakeCalendar kDayShift{{{1, 8, 0, 17, 0}}, {}};

TEST(PlanMinutesTest, DatesRoundTripThroughTheJulianCount)
{
    struct Case {
        int day, month, year, hour, minute;
        const char16_t* text;
    } cases[] = {
        {1, 1, 1, 0, 0, u"01.01.0001"},      {5, 3, 2011, 14, 35, u"05.03.2011"},
        {29, 2, 2012, 23, 59, u"29.02.2012"}, {31, 12, 2012, 6, 0, u"31.12.2012"},
        {28, 2, 2100, 0, 0, u"28.02.2100"},   {31, 12, 9999, 23, 59, u"31.12.9999"},
    };
    for (const Case& c : cases) {
        const PlanMinutes x = MinutesAt(c.day, c.month, c.year, c.hour, c.minute);
        EXPECT_EQ(MinutesToDateText(x), c.text);
        const SYSTEMTIME st = MinutesToSystemTime(x);
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(MinutesYear(x), c.year);
        // For 14:35 this is 14 * 60 + 35 = 875.
        EXPECT_EQ(MinutesTimeOfDay(x), c.hour * 60 + c.minute);
        EXPECT_EQ(MinutesFloorToDay(x), MinutesAt(c.day, c.month, c.year));
    }
    // The year 9999 lies far past what 32 bits hold.
    EXPECT_GT(MinutesAt(31, 12, 9999), PlanMinutes(INT32_MAX));
    // The year 2100 is a leap year in the Julian count.
    EXPECT_EQ(MinutesToDateText(MinutesAt(28, 2, 2100) + kPlanMinutesPerDay), u"29.02.2100");
    EXPECT_EQ(MinutesToDateText(MinutesSetDayOfMonth(MinutesAt(5, 3, 2011, 9), 20)), u"20.03.2011");
}

TEST(PerformerMinutesTest, AJobOverMonthsGetsTheShareOfItsShiftsInThePeriod)
{
    // The job covers four working days, 28 February to 3 March, and the period leaves out the
    // first. That gives 2160 minutes in total and 1620 in the period, so a volume of 100 becomes
    // 100 * 1620 / 2160 = 75.
    const SWorkingMinutes minutes = CountWorkingMinutes(kDayShift.Source(), MinutesAt(28, 2, 2011, 8), MinutesAt(3, 3, 2011, 17),
                                                        MinutesAt(1, 3, 2011), MinutesAt(31, 3, 2011));
    EXPECT_EQ(minutes.total, 4 * 540);
    EXPECT_EQ(minutes.inPeriod, 3 * 540);
    EXPECT_DOUBLE_EQ(PeriodVolume(100, minutes), 75);
}

TEST(PerformerMinutesTest, TheNightAfterMidnightGoesToTheNextCountedShift)
{
    // 22:00 to 6:00 splits at midnight into 120 minutes on the day it begins and 360 carried over,
    // 480 together.
    const FakeCalendar night{{{1, 22, 0, 6, 0}}, {}};
    const PlanMinutes d = MinutesAt(10, 3, 2011);
    // Day D alone: 120 minutes before midnight, the carry is dropped.
    SWorkingMinutes minutes = CountWorkingMinutes(night.Source(), d + 22 * 60, d + 23 * 60, d, d);
    EXPECT_EQ(minutes.total, 120);
    // D and D+1 with the period on D+1: its shift counts 120 + 360.
    minutes = CountWorkingMinutes(night.Source(), d, d + kPlanMinutesPerDay + 23 * 60, d + kPlanMinutesPerDay,
                                  d + kPlanMinutesPerDay);
    EXPECT_EQ(minutes.total, 120 + 480);
    EXPECT_EQ(minutes.inPeriod, 480);
    // A day off in between keeps the carry for the next working day.
    FakeCalendar withDayOff = night;
    withDayOff.daysOff.insert(d + kPlanMinutesPerDay);
    minutes = CountWorkingMinutes(withDayOff.Source(), d, d + 2 * kPlanMinutesPerDay + 23 * 60,
                                  d + 2 * kPlanMinutesPerDay, d + 2 * kPlanMinutesPerDay);
    EXPECT_EQ(minutes.inPeriod, 480);
    // A shift beginning at the job's finish brings only its carry.
    minutes = CountWorkingMinutes(night.Source(), d, d + kPlanMinutesPerDay + 22 * 60, d, d + kPlanMinutesPerDay);
    // D gives 120 and D+1 the 360 carried over; the 120 from 22:00 on D+1 fall outside the job.
    EXPECT_EQ(minutes.total, 120 + 360);
}

TEST(PerformerMinutesTest, AJobMeetingThePeriodOnDaysOffKeepsItsVolume)
{
    FakeCalendar calendar = kDayShift;
    // The 5th and 6th are the job's last two days and the period's first two, so the 3rd and 4th
    // make up the total and the period gets nothing.
    calendar.daysOff = {MinutesAt(5, 3, 2011), MinutesAt(6, 3, 2011)};
    const SWorkingMinutes minutes = CountWorkingMinutes(calendar.Source(), MinutesAt(3, 3, 2011, 8), MinutesAt(6, 3, 2011, 17),
                                                        MinutesAt(5, 3, 2011), MinutesAt(31, 3, 2011));
    EXPECT_EQ(minutes.total, 2 * 540);
    EXPECT_EQ(minutes.inPeriod, 0);
    // A plain share would be 40 * 0 / 1080 = 0 and the job would lose its volume; with no minutes
    // in the period the volume stays whole.
    EXPECT_DOUBLE_EQ(PeriodVolume(40, minutes), 40);
    // A negative volume comes back unscaled, although both minute counts are above zero and
    // differ.
    EXPECT_DOUBLE_EQ(PeriodVolume(-3, SWorkingMinutes{10, 5}), -3);
}

TEST(PerformerMinutesTest, VolumesPrintWithSixDigitsAndThreeExponentDigits)
{
    // The six digits are significant ones, not decimals: 1234567.8 rounds to 1.23457e+006.
    // Trailing zeros go, and a short exponent is padded to three digits.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"},  {1.0 / 3, "0.333333"}, {2, "2"},          {1234567.8, "1.23457e+006"},
        {0.5, "0.5"},    {0.00001234, "1.234e-005"}, {0, "0"},    {1e100, "1e+100"},
        {-2.25, "-2.25"}, {1e300 * 10, "1e+301"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VolumeText(value), text) << value;
}

TEST(PerformerDataTest, TickingEveryPerformerTicksTheWholeGroup)
{
    PerformerData data;
    // Five jobs with a repeated name and an empty one, so the performer list must come out shorter
    // than the job list. The job pointers are null because the checks below use names and counts.
    for (const char* name : {"Бригада 2", "Бригада 1", "", "Бригада 2", "Иванов"})
        data.AddJob(nullptr, kv::ToAnsi(kv::FromUtf8(name)));
    data.SetProjectDates(MinutesAt(1, 3, 2011), MinutesAt(31, 3, 2011));
    const std::string one = kv::ToAnsi(u"Бригада 1"), two = kv::ToAnsi(u"Бригада 2"), ivanov = kv::ToAnsi(u"Иванов");
    // The empty performer is reached through the jobs without performer.
    EXPECT_EQ(data.performers, (std::vector<std::string>{one, two, ivanov}));
    EXPECT_EQ(data.GetPeriodStart(), MinutesAt(1, 3, 2011));

    // The ticks come in another order than the list, yet selected must equal performers
    // afterwards, so the selection follows the list's order and not that of the ticks.
    for (const std::string& name : {ivanov, one, two}) {
        EXPECT_FALSE(data.IsChecked(AllPerformersItem()));
        data.SetChecked(name, true);
    }
    EXPECT_TRUE(data.IsChecked(AllPerformersItem()));
    EXPECT_EQ(data.selected, data.performers);
    data.SetChecked(two, false);
    EXPECT_FALSE(data.IsChecked(AllPerformersItem()));
    EXPECT_FALSE(data.IsChecked(two));
    EXPECT_TRUE(data.IsChecked(one));
    // A name no job carries is ignored: "Бригада 1" and "Иванов" remain the two selected.
    data.SetChecked(kv::ToAnsi(u"Никто"), true);
    EXPECT_EQ(data.selected.size(), 2u);

    data.SetChecked(AllPerformersItem(), true);
    EXPECT_EQ(data.selected, data.performers);
    data.SetChecked(AllPerformersItem(), false);
    EXPECT_TRUE(data.selected.empty());

    // An empty name stands for all five jobs here, not for the one job without performer, which
    // has its own item.
    EXPECT_EQ(data.JobsOfPerformer("").size(), 5u);
    EXPECT_EQ(data.JobsOfPerformer(two).size(), 2u);
    EXPECT_EQ(data.JobsOfPerformer(WithoutPerformerItem()).size(), 1u);

    // Two per work order plus one per job of its performer.
    data.SetChecked(two, true);
    // "Бригада 2" has two jobs: 2 + 2 = 4. The order without performer adds 2 + 1 and makes it 7.
    EXPECT_EQ(data.CountProgressSteps(), 4);
    data.SetChecked(WithoutPerformerItem(), true);
    EXPECT_TRUE(data.IsChecked(WithoutPerformerItem()));
    EXPECT_EQ(data.CountProgressSteps(), 7);
}

}  // namespace
}  // namespace osgard
