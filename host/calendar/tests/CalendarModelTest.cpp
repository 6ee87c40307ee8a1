/*
 * Checks how CalendarModel places work on shifts, and how it edits, saves and loads calendars. The
 * helpers build moments as whole minutes and durations as SYSTEMTIME, so a test states its
 * expectation as two minute numbers, start and finish. Two tests check against a second
 * computation instead of fixed numbers: one recounts working minutes day by day, the other places
 * the same work in a calendar that differs by one remote special day. The later tests compare
 * saved bytes and change stamps, so they depend on the order in which lines and edits are applied.
 * GUID_NULL addresses the project's calendar, and another GUID addresses one line's.
 */
#include "CalendarModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace {

using kvcal::CalendarModel;
using kvcal::PlaceResult;

// A moment is a count of minutes from midnight on 1 January of year 1, which is day 0. Whole days
// are therefore multiples of 1440, and At(Y, M, 11, 8) is the day number times 1440 plus 480.
int64_t At(int y, int m, int d, int h = 0, int min = 0) { return kvcal::DaysFromCivil(y, m, d) * 1440 + h * 60 + min; }

// Builds a duration, not a date: wDay carries the number of days and wMilliseconds carries the
// unit they are counted in. Hours and minutes stay zero and may be filled in afterwards to add a
// part of a day.
SYSTEMTIME Days(int days, WORD units = DURATION_WORKING_UNITS)
{
    SYSTEMTIME t{};
    t.wDay = WORD(days);
    t.wMilliseconds = units;
    return t;
}

// Splits minutes into hours and minutes without carrying into days. Minutes(270) is 4:30, and
// Minutes(5000) is 83:20, so wHour can exceed 23, which is fine for a duration but not for a time
// of day.
SYSTEMTIME Minutes(int minutes)
{
    SYSTEMTIME t{};
    t.wHour = WORD(minutes / 60);
    t.wMinute = WORD(minutes % 60);
    return t;
}

// 11 December 2026 is a Friday.
constexpr int Y = 2026, M = 12;

TEST(CalendarModel, DateArithmetic)
{
    EXPECT_EQ(kvcal::DaysFromCivil(1, 1, 1), 0);
    // Days are numbered from Monday as 0, so Friday is 4. SYSTEMTIME below counts from Sunday as
    // 0, and the two must not be mixed.
    EXPECT_EQ(kvcal::WeekdayMondayFirst(kvcal::DaysFromCivil(Y, M, 11)), 4);
    int y, m, d;
    kvcal::CivilFromDays(kvcal::DaysFromCivil(2024, 2, 29), y, m, d);
    // Folding year, month and day into one number checks all three at once and shows the whole
    // wrong date when it fails.
    EXPECT_EQ(y * 10000 + m * 100 + d, 20240229);
    SYSTEMTIME t = kvcal::SystemTimeFromMoment(At(Y, M, 13, 9, 30));
    EXPECT_EQ(t.wDayOfWeek, 0);  // a Sunday
    EXPECT_EQ(kvcal::MomentFromSystemTime(t), At(Y, M, 13, 9, 30));
}

TEST(CalendarModel, PlacesWorkOnTheStandardWeek)
{
    CalendarModel cal;
    // For a forward case, from is the earliest begin; for a backward case it is the latest end.
    // Both kinds expect the full span, start and finish.
    struct Case {
        const char* what;
        bool forward;
        SYSTEMTIME duration;
        int64_t from;
        int64_t start, finish;
    };
    // The standard day runs 08:00 to 17:00 without a break, 540 minutes, so 270 minutes from noon
    // end at 16:30. Two days from Friday 08:00 use up Friday, skip the weekend and end on Monday
    // at 17:00. A begin exactly at 17:00 has no work left that day and moves to Monday 08:00;
    // backward, an end at 08:00 moves to Friday 17:00 in the same way.
    const Case cases[] = {
        {"2 days forward from Friday 08:00", true, Days(2), At(Y, M, 11, 8), At(Y, M, 11, 8), At(Y, M, 14, 17)},
        {"2 days backward from Monday 17:00", false, Days(2), At(Y, M, 14, 17), At(Y, M, 11, 8), At(Y, M, 14, 17)},
        {"a begin in the evening moves to the next shift", true, Days(1), At(Y, M, 11, 17), At(Y, M, 14, 8),
         At(Y, M, 14, 17)},
        {"an end in the morning moves to the last shift", false, Days(1), At(Y, M, 14, 8), At(Y, M, 11, 8),
         At(Y, M, 11, 17)},
        {"half a day from noon", true, Minutes(270), At(Y, M, 11, 12), At(Y, M, 11, 12), At(Y, M, 11, 16, 30)},
        {"3 calendar days ignore the weekend", true, Days(3, DURATION_CALENDAR_UNITS), At(Y, M, 11, 8),
         At(Y, M, 11, 8), At(Y, M, 14, 8)},
        {"no duration stays where it is", true, Days(0), At(Y, M, 12, 3), At(Y, M, 12, 3), At(Y, M, 12, 3)},
    };
    for (const Case& c : cases) {
        // No expected moment is negative, so a result left unwritten shows up as -1.
        int64_t s = -1, f = -1;
        PlaceResult r = c.forward ? cal.PlaceForward(GUID_NULL, c.duration, c.from, s, f)
                                  : cal.PlaceBackward(GUID_NULL, c.duration, c.from, At(Y, 1, 1), s, f);
        EXPECT_EQ(r, PlaceResult::Ok) << c.what;
        EXPECT_EQ(s, c.start) << c.what;
        EXPECT_EQ(f, c.finish) << c.what;
    }
}

TEST(CalendarModel, BackwardBeforeProjectStartAnswersSo)
{
    CalendarModel cal;
    int64_t s, f;
    // Two days back from Monday 17:00 reach Friday 08:00, four hours before the project start
    // given here, Friday noon.
    EXPECT_EQ(cal.PlaceBackward(GUID_NULL, Days(2), At(Y, M, 14, 17), At(Y, M, 11, 12), s, f),
              PlaceResult::BeforeProjectStart);
    // The computed start is still delivered with this answer, so a caller can tell how far before
    // the project start the work would begin.
    EXPECT_EQ(s, At(Y, M, 11, 8));
    // A start exactly at the project start is accepted.
    EXPECT_EQ(cal.PlaceBackward(GUID_NULL, Days(2), At(Y, M, 14, 17), At(Y, M, 11, 8), s, f), PlaceResult::Ok);
}

TEST(CalendarModel, HolidaysAndSpecialDaysMoveTheFinish)
{
    CalendarModel cal;
    int text = cal.AddHolidayText(u"Праздник");
    // The arguments are day, then month, with no year. The text is added first because the holiday
    // refers to it by the returned number.
    ASSERT_TRUE(cal.AddHoliday(14, 12, text));
    int64_t s, f;
    ASSERT_EQ(cal.PlaceForward(GUID_NULL, Days(2), At(Y, M, 11, 8), s, f), PlaceResult::Ok);
    // Monday the 14th is now a holiday, so the second working day is Tuesday the 15th.
    EXPECT_EQ(f, At(Y, M, 15, 17));
    // 14 December 2030 falls on a Saturday, so this also shows that a holiday takes precedence
    // over the weekly day off.
    EXPECT_EQ(cal.Day(GUID_NULL, kvcal::DaysFromCivil(2030, 12, 14)).dayType, CAL_DAY_HOLIDAY) << "every year";

    // Saturday made a working day for one registered line only.
    const GUID job = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    ASSERT_TRUE(cal.AddLine(job));
    // The last argument is a shift set number. A new model hands out 1 for the first added set, so
    // 0 is the set it starts with, 08:00 to 17:00.
    ASSERT_TRUE(cal.SetDay(job, kvcal::DaysFromCivil(Y, M, 12), CAL_DAY_WORKING, 0));
    ASSERT_EQ(cal.PlaceForward(job, Days(2), At(Y, M, 11, 8), s, f), PlaceResult::Ok);
    // Friday and Saturday make the two days for this line. The same request for the project, next,
    // still ends on Tuesday the 15th.
    EXPECT_EQ(f, At(Y, M, 12, 17));
    ASSERT_EQ(cal.PlaceForward(GUID_NULL, Days(2), At(Y, M, 11, 8), s, f), PlaceResult::Ok);
    EXPECT_EQ(f, At(Y, M, 15, 17));
    // A day type of -1 removes the special day, and Saturday falls back to the week's day off.
    EXPECT_TRUE(cal.SetDay(job, kvcal::DaysFromCivil(Y, M, 12), -1, 0));
    EXPECT_EQ(cal.Day(job, kvcal::DaysFromCivil(Y, M, 12)).dayType, CAL_DAY_OFF);
}

TEST(CalendarModel, NightShiftRunsOverMidnight)
{
    CalendarModel cal;
    // Hours and minutes of start and finish follow the first number: 22:00 to 06:00. A finish not
    // later than the start belongs to the next calendar day.
    int night = cal.AddShiftSet({SHIFT{1, 22, 0, 6, 0}});
    ASSERT_TRUE(cal.SetNormalShiftSet(GUID_NULL, night));
    int64_t s, f;
    // Monday 14 December: the shift of the day runs 22:00 to Tuesday 06:00.
    ASSERT_EQ(cal.PlaceForward(GUID_NULL, Days(1), At(Y, M, 14, 12), s, f), PlaceResult::Ok);
    // Noon lies before the shift, so the work waits until 22:00; one day of work is then the whole
    // eight-hour shift.
    EXPECT_EQ(s, At(Y, M, 14, 22));
    EXPECT_EQ(f, At(Y, M, 15, 6));
    ASSERT_EQ(cal.PlaceBackward(GUID_NULL, Minutes(120), At(Y, M, 15, 5), At(Y, 1, 1), s, f), PlaceResult::Ok);
    // Tuesday 03:00 to 05:00 is still Monday's shift, so going backward has to look at the shifts
    // of the day before as well.
    EXPECT_EQ(s, At(Y, M, 15, 3));
}

TEST(CalendarModel, ACalendarWithoutWorkingTimeFailsPromptly)
{
    CalendarModel cal;
    // Day type 2 on all seven days leaves no working day at all, so a search for one would have no
    // natural end.
    ASSERT_TRUE(cal.SetWeek(GUID_NULL, {2, 2, 2, 2, 2, 2, 2}));
    int64_t s, f;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(cal.PlaceForward(GUID_NULL, Days(5), At(Y, M, 11, 8), s, f), PlaceResult::NoWorkingTime);
    // The backward search has a project start in the year 2000, yet the expected answer is that
    // there is no working time, not that the start was passed.
    EXPECT_EQ(cal.PlaceBackward(GUID_NULL, Days(5), At(Y, M, 11, 8), At(2000, 1, 1), s, f),
              PlaceResult::NoWorkingTime);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20)) << "the walk is bounded";

    CalendarModel noShifts;
    // An empty shift set is accepted as valid. Its days count as working days but hold no minutes,
    // and placement must report that as a lack of working time too.
    int empty = noShifts.AddShiftSet({});
    ASSERT_TRUE(noShifts.SetNormalShiftSet(GUID_NULL, empty));
    EXPECT_EQ(noShifts.PlaceForward(GUID_NULL, Days(1), At(Y, M, 11, 8), s, f), PlaceResult::NoWorkingTime);
}

// Working minutes between two moments, counted day by day over the placed
// shifts of each working day (the way the job processor counts them).
int64_t CountWorkingMinutes(const CalendarModel& cal, int64_t from, int64_t to)
{
    int64_t total = 0;
    // Counting begins with the shifts of the day that contains from. A night shift begun the day
    // before is not looked at, so from must not lie in the part of a shift after midnight.
    for (int64_t day = from / 1440; day * 1440 < to; ++day) {
        auto info = cal.Day(GUID_NULL, day);
        // Days of types 2 and 3 add no minutes, whatever shift set they carry.
        if (info.dayType == 2 || info.dayType == 3)
            continue;
        const auto* shifts = cal.Shifts(info.shiftSet);
        bool next = false;
        int prevStart = -1;
        for (const SHIFT& sh : *shifts) {
            // Shifts are listed in working order, so one that starts at an earlier hour than its
            // predecessor lies after midnight. Once that happens, the remaining shifts of the day
            // are moved to the next date as well.
            if (prevStart >= 0 && sh.startHour < prevStart)
                next = true;
            prevStart = sh.startHour;
            int64_t s = day * 1440 + (next ? 1440 : 0) + sh.startHour * 60 + sh.startMinute;
            int64_t f = day * 1440 + (next ? 1440 : 0) + sh.finishHour * 60 + sh.finishMinute;
            // The shift crosses midnight or ends exactly at it. For 23:30 to 04:00 the finish
            // becomes 28:00 and the shift lasts 270 minutes; a finish at 00:00 becomes 24:00.
            if (f <= s) {
                f += 1440;
                next = true;
            }
            // Adds only the overlap of the shift with the asked range. Where they do not meet the
            // difference is negative, and the zero keeps it from reducing the total.
            total += std::max<int64_t>(0, std::min(f, to) - std::max(s, from));
        }
    }
    return total;
}

TEST(CalendarModel, PlacementAgreesWithWorkingMinuteCount)
{
    CalendarModel cal;
    // This set holds 240 + 270 = 510 minutes and the night set 180 + 270 = 450, against 540 on a
    // standard day, so a placement that assumed equal days would miss its finish.
    int two = cal.AddShiftSet({SHIFT{1, 8, 0, 12, 0}, SHIFT{2, 13, 0, 17, 30}});
    int night = cal.AddShiftSet({SHIFT{1, 20, 0, 23, 0}, SHIFT{2, 23, 30, 4, 0}});
    ASSERT_TRUE(cal.SetDay(GUID_NULL, kvcal::DaysFromCivil(Y, M, 16), CAL_DAY_NONSTANDARD, two));
    ASSERT_TRUE(cal.SetDay(GUID_NULL, kvcal::DaysFromCivil(Y, M, 17), CAL_DAY_NONSTANDARD, night));
    cal.AddHoliday(18, 12, cal.AddHolidayText(u"x"));
    const int64_t starts[] = {At(Y, M, 11, 8), At(Y, M, 14, 8), At(Y, M, 16, 8), At(Y, M, 16, 13), At(Y, M, 17, 20)};
    // From Monday the 14th, 5000 minutes take 540 + 540 + 510 + 450 up to Thursday's night shift,
    // skip Friday's holiday and leave 2960 for the following weeks. The small values end inside or
    // at the edge of a shift.
    const int minutes[] = {1, 59, 240, 540, 600, 1080, 2000, 5000};
    for (int64_t from : starts)
        for (int m : minutes) {
            int64_t s, f;
            ASSERT_EQ(cal.PlaceForward(GUID_NULL, Minutes(m), from, s, f), PlaceResult::Ok);
            EXPECT_EQ(CountWorkingMinutes(cal, s, f), m) << "from " << from << " minutes " << m;
            int64_t bs, bf;
            ASSERT_EQ(cal.PlaceBackward(GUID_NULL, Minutes(m), f, At(2000, 1, 1), bs, bf), PlaceResult::Ok);
            // Holds because the starts tried here are moments at which a shift begins, so the
            // forward placement does not move them and the way back ends on the same minute.
            EXPECT_EQ(bs, s) << "backward undoes forward";
        }
}

// A calendar without special days or holidays places long work by whole days
// and weeks; the same calendar with one special day far off walks it day by
// day and must agree, for every kind of week and shift set.
TEST(CalendarModel, PlainCalendarPlacesAsTheDayByDayWalk)
{
    // The week lists seven day types from Monday on; 0 is a day that works by the normal shift
    // set.
    struct Calendar {
        const char* what;
        std::array<int, 7> week;
        std::vector<SHIFT> shifts;
    };
    const Calendar calendars[] = {
        {"the standard week", {0, 0, 0, 0, 0, CAL_DAY_OFF, CAL_DAY_OFF}, {SHIFT{1, 8, 0, 17, 0}}},
        {"two shifts, one day a week", {CAL_DAY_OFF, CAL_DAY_OFF, 0, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF},
         {SHIFT{1, 8, 0, 12, 0}, SHIFT{2, 13, 0, 17, 30}}},
        {"every day to midnight", {0, 0, 0, 0, 0, 0, 0}, {SHIFT{1, 0, 0, 6, 0}, SHIFT{2, 18, 0, 0, 0}}},
        {"a night shift", {0, 0, 0, 0, 0, CAL_DAY_OFF, 0}, {SHIFT{1, 22, 0, 6, 0}}},
    };
    // The last two begins lie on day 0 of the count and eleven days before the end of the year
    // 9999, where longer durations run over an edge. There the two models have to agree on the
    // answer, whatever it is.
    const int64_t froms[] = {At(Y, M, 11, 8), At(Y, M, 12, 3), At(Y, M, 14, 12, 30), At(Y, M, 16, 23, 59),
                             At(1, 1, 1), At(9999, 12, 20, 9)};
    // 35 is a whole number of weeks for both a five-day and a seven-day week; its neighbours in
    // the list leave remainders, and 400 makes the run long.
    const int days[] = {1, 2, 4, 5, 6, 7, 8, 13, 35, 400};
    const int minutes[] = {0, 1, 59, 300};
    for (const Calendar& c : calendars) {
        CalendarModel plain;
        ASSERT_TRUE(plain.SetWeek(GUID_NULL, c.week));
        ASSERT_TRUE(plain.SetNormalShiftSet(GUID_NULL, plain.AddShiftSet(c.shifts)));
        CalendarModel walked = plain;
        // The copy is taken before this edit, so the special day is the only difference. Even 400
        // weeks, the longest case with one working day a week, stay far from the year 5000, so it
        // must not affect a result.
        ASSERT_TRUE(walked.SetDay(GUID_NULL, kvcal::DaysFromCivil(5000, 1, 1), CAL_DAY_WORKING, 0));
        for (int64_t from : froms)
            for (int d : days)
                for (int m : minutes) {
                    SYSTEMTIME duration = Days(d);
                    duration.wHour = WORD(m / 60);
                    duration.wMinute = WORD(m % 60);
                    int64_t s1 = -1, f1 = -1, s2 = -1, f2 = -1;
                    const auto what = [&] { return ::testing::Message() << c.what << ", from " << from << ", " << d << " days " << m << " minutes"; };
                    EXPECT_EQ(plain.PlaceForward(GUID_NULL, duration, from, s1, f1),
                              walked.PlaceForward(GUID_NULL, duration, from, s2, f2)) << what();
                    EXPECT_EQ(s1, s2) << what();
                    EXPECT_EQ(f1, f2) << what();
                    // Reset so that a backward call that writes nothing is not compared with the
                    // forward results.
                    s1 = f1 = s2 = f2 = -1;
                    EXPECT_EQ(plain.PlaceBackward(GUID_NULL, duration, from, At(Y, 1, 1), s1, f1),
                              walked.PlaceBackward(GUID_NULL, duration, from, At(Y, 1, 1), s2, f2)) << what();
                    EXPECT_EQ(s1, s2) << what();
                    EXPECT_EQ(f1, f2) << what();
                }
    }
}

TEST(CalendarModel, SavedAndLoadedCalendarsAreEqual)
{
    CalendarModel cal;
    cal.AddHoliday(1, 1, cal.AddHolidayText(u"Новый год"));
    int night = cal.AddShiftSet({SHIFT{1, 22, 0, 6, 0}});
    const GUID job = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    cal.AddLine(job);
    cal.SetNormalShiftSet(job, night);
    cal.SetDay(GUID_NULL, kvcal::DaysFromCivil(Y, M, 12), CAL_DAY_WORKING, 0);
    cal.SetDayMark(GUID_NULL, kvcal::DaysFromCivil(Y, M, 13), 1);
    std::vector<uint8_t> bytes = cal.Save();
    CalendarModel loaded;
    std::string error;
    ASSERT_TRUE(loaded.Load(bytes.data(), bytes.size(), &error)) << error;
    EXPECT_TRUE(loaded == cal);
    EXPECT_EQ(loaded.Day(GUID_NULL, kvcal::DaysFromCivil(Y, M, 13)).mark, 1);
    // The loaded calendar places work in the shifts it loaded.
    int64_t s = 0, f = 0, ls = 0, lf = 0;
    ASSERT_EQ(cal.PlaceForward(job, Days(1), At(Y, M, 14, 12), s, f), PlaceResult::Ok);
    ASSERT_EQ(loaded.PlaceForward(job, Days(1), At(Y, M, 14, 12), ls, lf), PlaceResult::Ok);
    // Asked at noon on Monday, the line's own set gives 22:00 to 06:00, which is 480 minutes; the
    // standard set would give 540.
    EXPECT_EQ(f - s, 8 * 60) << "one night shift";
    EXPECT_EQ(ls, s);
    EXPECT_EQ(lf, f);

    // Every truncation and a hostile count are refused and change nothing.
    CalendarModel untouched;
    // Tries each length from 0 to one byte short of the full size on the same model, so a partly
    // applied load would show in the comparison at the end.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(untouched.Load(bytes.data(), n)) << n;
    std::vector<uint8_t> hostile = bytes;
    // Sets the lowest and, three bytes on, the highest byte of a little-endian count. Two special
    // days were saved, so 2 becomes 0x7F0000FF, a count far beyond the bytes that follow. The
    // offset is tied to the saved layout and must move with it.
    hostile[12 + 1 + 28 + 1 + 4] = 0xFF;  // the project's special-day count
    hostile[12 + 1 + 28 + 1 + 4 + 3] = 0x7F;
    EXPECT_FALSE(untouched.Load(hostile.data(), hostile.size()));
    EXPECT_TRUE(untouched == CalendarModel());
}

// Every change gives the model a stamp not seen before; a copy keeps it, a
// refused load changes nothing, a load gives a new one. Registering a line
// changes no working time: it keeps the stamp, and the line's days stay the
// project's until its own calendar is edited.
TEST(CalendarModel, EveryChangeGivesANewStamp)
{
    const GUID job = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    const int64_t day = kvcal::DaysFromCivil(Y, M, 14);
    CalendarModel cal;
    std::vector<uint64_t> seen{cal.Stamp()};
    std::vector<kvcal::WorkSpan> before, after;
    cal.DaySpans(job, day, before);
    ASSERT_TRUE(cal.AddLine(job));
    EXPECT_EQ(cal.Stamp(), seen.back());
    cal.DaySpans(job, day, after);
    EXPECT_EQ(after, before);
    // The order matters: the shift set added second must get number 1, which the next edit uses,
    // the holiday must exist before it is removed, and the line goes last because earlier edits
    // need it.
    const std::vector<std::pair<const char*, std::function<bool(CalendarModel&)>>> edits = {
        {"week", [&](CalendarModel& c) { return c.SetWeek(job, {0, 0, 0, 0, 2, 2, 2}); }},
        {"shift set", [&](CalendarModel& c) { return c.AddShiftSet({SHIFT{1, 22, 0, 6, 0}}) == 1; }},
        {"normal shift set", [&](CalendarModel& c) { return c.SetNormalShiftSet(job, 1); }},
        {"day", [&](CalendarModel& c) { return c.SetDay(GUID_NULL, day, CAL_DAY_OFF, 0); }},
        {"day's shift set", [&](CalendarModel& c) { return c.SetDayShiftSet(job, day, 0); }},
        {"mark", [&](CalendarModel& c) { return c.SetDayMark(GUID_NULL, day, 2); }},
        {"holiday", [&](CalendarModel& c) { return c.AddHoliday(1, 5, c.AddHolidayText(u"1 мая")); }},
        {"holiday removed", [&](CalendarModel& c) { return c.RemoveHoliday(1, 5); }},
        {"line removed", [&](CalendarModel& c) { return c.RemoveLine(job); }},
    };
    for (const auto& [what, edit] : edits) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(edit(cal));
        // Compared with all stamps so far and not just the last one, so a stamp may not come back
        // even when an edit undoes an earlier one, as removing the holiday does.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), cal.Stamp()), 0);
        seen.push_back(cal.Stamp());
    }
    // Asking changes nothing, nor does an edit that finds everything as asked.
    cal.Day(job, day);
    cal.Save();
    EXPECT_FALSE(cal.RemoveLine(job));
    EXPECT_EQ(cal.Stamp(), seen.back());
    CalendarModel copy = cal;
    EXPECT_EQ(copy.Stamp(), cal.Stamp());
    const std::vector<uint8_t> bytes = cal.Save();
    EXPECT_FALSE(copy.Load(bytes.data(), bytes.size() - 1));
    EXPECT_EQ(copy.Stamp(), cal.Stamp());
    // The bytes describe the content the copy already has, and the stamp must still be new.
    ASSERT_TRUE(copy.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(std::count(seen.begin(), seen.end(), copy.Stamp()), 0);
}

// A registered line with nothing of its own reads every day and placement as
// the project does, and saves alike however it came to have nothing: never
// edited, or edited back, or after an edit that was refused. A day that holds
// only a mark is the line's own and hides the project's day.
TEST(CalendarModel, LinesWithoutACalendarOfTheirOwnReadAsTheProject)
{
    const GUID plain = kv::MakeGuid("11111111-0000-0000-0000-000000000001");
    const GUID own = kv::MakeGuid("11111111-0000-0000-0000-000000000002");
    const GUID cleared = kv::MakeGuid("11111111-0000-0000-0000-000000000003");
    const GUID unknown = kv::MakeGuid("11111111-0000-0000-0000-000000000004");
    const int64_t day = kvcal::DaysFromCivil(Y, M, 14), dayOff = kvcal::DaysFromCivil(Y, M, 15);
    const std::array<int, 7> week = {0, 0, 0, 0, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF};
    CalendarModel cal, ref;
    // The two models get their lines in different orders, so the equal saves further down also
    // show that the order of registration leaves no trace.
    for (const GUID& id : {cleared, own, plain})
        ASSERT_TRUE(cal.AddLine(id));
    for (const GUID& id : {plain, cleared, own})
        ASSERT_TRUE(ref.AddLine(id));
    EXPECT_FALSE(cal.AddLine(own));
    EXPECT_FALSE(cal.HasLineCalendars());
    ASSERT_TRUE(cal.SetWeek(own, week));
    ASSERT_TRUE(ref.SetWeek(own, week));
    EXPECT_TRUE(cal.HasLineCalendars());
    // Adding a registered line again is refused and must not wipe its calendar; its week is
    // checked again below.
    EXPECT_FALSE(cal.AddLine(own));
    ASSERT_TRUE(cal.SetDay(cleared, day, CAL_DAY_OFF, 0));
    ASSERT_TRUE(cal.SetDay(cleared, day, -1, 0));
    EXPECT_FALSE(cal.SetNormalShiftSet(plain, 99));
    EXPECT_FALSE(cal.SetWeek(unknown, week));
    // The day set and cleared, the unknown shift set 99 and the edit of an unregistered line must
    // all have left nothing behind in the saved bytes.
    EXPECT_EQ(cal.Save(), ref.Save());
    ASSERT_TRUE(cal.SetDay(GUID_NULL, dayOff, CAL_DAY_OFF, 0));

    std::vector<kvcal::WorkSpan> project, line;
    for (const GUID& id : {plain, cleared, unknown}) {
        SCOPED_TRACE(int(id.Data4[7]));
        EXPECT_EQ(cal.IsRegistered(id), id != unknown);
        // An unregistered ID reads days as the project does, but its shift set is empty; this is
        // how the two are told apart.
        EXPECT_EQ(cal.NormalShiftSet(id).has_value(), id != unknown);
        EXPECT_TRUE(cal.SpecialDays(id).empty());
        EXPECT_EQ(cal.Day(id, dayOff).dayType, CAL_DAY_OFF) << "the project's special day";
        for (int64_t d = day - 3; d <= dayOff + 3; ++d) {
            cal.DaySpans(GUID_NULL, d, project);
            cal.DaySpans(id, d, line);
            EXPECT_EQ(line, project) << d;
        }
        int64_t s = 0, f = 0, ps = 0, pf = 0;
        ASSERT_EQ(cal.PlaceForward(id, Days(3), At(Y, M, 14, 12), s, f), PlaceResult::Ok);
        ASSERT_EQ(cal.PlaceForward(GUID_NULL, Days(3), At(Y, M, 14, 12), ps, pf), PlaceResult::Ok);
        EXPECT_EQ(std::pair(s, f), std::pair(ps, pf));
    }
    EXPECT_EQ(cal.Week(own), week);
    // Tuesday works in this line's own week, so the day off comes from the project: having its own
    // week does not hide the project's special days.
    EXPECT_EQ(cal.Day(own, dayOff).dayType, CAL_DAY_OFF);

    // Setting only a mark creates the line's own entry for that day. It reads as working although
    // the project has the day off, while the other line keeps following the project.
    ASSERT_TRUE(cal.SetDayMark(plain, dayOff, 1));
    EXPECT_EQ(cal.Day(plain, dayOff).dayType, CAL_DAY_WORKING);
    EXPECT_EQ(cal.Day(plain, dayOff).mark, 1);
    EXPECT_EQ(cal.Day(cleared, dayOff).dayType, CAL_DAY_OFF);

    const std::vector<uint8_t> bytes = cal.Save();
    CalendarModel loaded;
    ASSERT_TRUE(loaded.Load(bytes.data(), bytes.size()));
    EXPECT_EQ(loaded.Save(), bytes);
    EXPECT_EQ(loaded.Day(plain, dayOff).dayType, CAL_DAY_WORKING);
    EXPECT_EQ(loaded.Day(cleared, dayOff).dayType, CAL_DAY_OFF);
    for (const GUID& id : {plain, own, cleared}) {
        EXPECT_TRUE(loaded.RemoveLine(id));
        EXPECT_FALSE(loaded.IsRegistered(id));
        EXPECT_FALSE(loaded.RemoveLine(id));
    }
    EXPECT_FALSE(loaded.HasLineCalendars());
}

// Forty line IDs whose little-endian Data1 runs out of their bytes' order;
// the last byte numbers them.
std::vector<GUID> ScatteredLineIds()
{
    std::vector<GUID> lines;
    for (int k = 0; k < 40; ++k) {
        GUID id = kv::MakeGuid("00000000-0000-0000-0000-000000000000");
        // The unsigned product wraps, which scatters the values. For k = 1 it is 0x9E3779B1,
        // stored from B1 on, and for k = 3 it is 0xDAA66D13, stored from 13 on: the larger number
        // comes first in byte order.
        id.Data1 = uint32_t(k * 2654435761u);
        id.Data4[7] = uint8_t(k);
        lines.push_back(id);
    }
    return lines;
}

// Lines are written in the order of their IDs (GUID's operator<, the bytes'
// order, which the little-endian Data1 of these IDs does not follow),
// whatever order they came in.
TEST(CalendarModel, SavesLinesInTheOrderOfTheirIDs)
{
    std::vector<GUID> lines = ScatteredLineIds();
    std::vector<uint8_t> first;
    for (int order = 0; order < 3; ++order) {
        CalendarModel cal;
        for (const GUID& id : lines) {
            cal.AddLine(id);
            // A day of its own gives each line something to save. The day of the month comes from
            // the ID's last byte and not from the loop position, so it stays the same when the
            // order changes.
            cal.SetDay(id, kvcal::DaysFromCivil(Y, M, 1 + int(id.Data4[7]) % 28), CAL_DAY_OFF, 0);
        }
        if (order == 0) {
            first = cal.Save();
            std::vector<GUID> sorted = lines;
            std::sort(sorted.begin(), sorted.end());
            std::vector<ptrdiff_t> at;
            for (const GUID& id : sorted) {
                const auto* b = reinterpret_cast<const uint8_t*>(&id);
                // Finds where the ID's raw bytes stand in the saved data; an ID that is not found
                // yields the full size.
                at.push_back(std::search(first.begin(), first.end(), b, b + sizeof id) - first.begin());
            }
            EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
            // As the positions are sorted, the last one lying inside the data proves that each ID
            // was found.
            EXPECT_LT(at.back(), ptrdiff_t(first.size()));
        } else
            EXPECT_EQ(cal.Save(), first) << order;
        std::reverse(lines.begin(), lines.end());
        if (order == 1)
            std::rotate(lines.begin(), lines.begin() + 13, lines.end());
    }
}

// A model saved after every change of its lines writes what a model given
// the same changes and saved once writes: lines without a calendar of their
// own come and go, get one and lose it again between the saves.
TEST(CalendarModel, SavedAfterEveryChangeOfItsLinesAsIfSavedOnce)
{
    std::vector<GUID> lines = ScatteredLineIds();
    const int64_t day = kvcal::DaysFromCivil(Y, M, 14);
    const std::array<int, 7> week = {0, 0, 0, 0, CAL_DAY_OFF, CAL_DAY_OFF, CAL_DAY_OFF};
    using Edit = std::function<void(CalendarModel&)>;
    const std::pair<const char*, Edit> edits[] = {
        {"lines added",
         [&](CalendarModel& c) {
             for (int k = 0; k < 30; ++k)
                 c.AddLine(lines[k]);
         }},
        {"a day of their own for some",
         [&](CalendarModel& c) {
             for (int k = 0; k < 30; k += 7)
                 c.SetDay(lines[k], day, CAL_DAY_OFF, 0);
         }},
        {"a week of its own", [&](CalendarModel& c) { c.SetWeek(lines[3], week); }},
        {"more lines added",
         [&](CalendarModel& c) {
             for (int k = 30; k < 40; ++k)
                 c.AddLine(lines[k]);
         }},
        {"a day cleared again", [&](CalendarModel& c) { c.SetDay(lines[14], day, -1, 0); }},
        {"lines removed",
         [&](CalendarModel& c) {
             for (int k : {0, 1, 7, 39})
                 c.RemoveLine(lines[k]);
         }},
        {"a line added back", [&](CalendarModel& c) { c.AddLine(lines[1]); }},
        {"nothing changed", [](CalendarModel&) {}},
    };
    CalendarModel cal;
    for (size_t i = 0; i < std::size(edits); ++i) {
        SCOPED_TRACE(edits[i].first);
        edits[i].second(cal);
        CalendarModel once;
        // Replays the edits up to this step on a fresh model that has never been saved, so
        // anything an earlier save left behind in the long-lived model shows as a difference.
        for (size_t k = 0; k <= i; ++k)
            edits[k].second(once);
        EXPECT_EQ(cal.Save(), once.Save());
    }
}

}  // namespace
