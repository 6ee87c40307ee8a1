#include "workingdays/WorkingTime.h"

#include "workingdays/CalendarDayScope.h"
#include "workingdays/WorkingDayTable.h"

#include "support/FakeCalendar.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace osgard;
using namespace osgard::workingdays;
using workingdaystest::CFakeCalendar;

namespace {

// 8 January 2024 is a Monday.
SPlanDate D(int day, int hour, int minute = 0) { return DateMake(2024, 1, day, hour, minute); }
constexpr int kMon = 8, kTue = 9, kWed = 10, kThu = 11, kFri = 12, kSat = 13, kSun = 14, kNextMon = 15, kNextTue = 16;
const GUID kJob = kv::MakeGuid("6D1B3C52-0E7A-4F0B-9C3A-5B8A2E4D7F10");

std::string Text(const SPlanDate& d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", d.year, d.month, d.day, d.hour, d.minute);
    return buf;
}

kv::ComPtr<CFakeCalendar> DayShift() { return CFakeCalendar::Workweek({{8, 0, 17, 0}}); }

// A night shift 22:00 ... 06:00 worked on Mondays and Tuesdays only.
kv::ComPtr<CFakeCalendar> NightShift()
{
    auto c = CFakeCalendar::Uniform(2, {{22, 0, 6, 0}});
    c->SetWeekDay(1, 0);
    c->SetWeekDay(2, 0);
    return c;
}

struct CountCase {
    const char* what;
    SPlanDate from, to;
    int minutes;
};

TEST(CountWorkingMinutes, DayShiftOnWorkdays)
{
    auto cal = DayShift();
    const CountCase cases[] = {
        {"one whole shift", D(kMon, 8), D(kMon, 17), 540},
        {"afternoon and next morning", D(kMon, 12), D(kTue, 10), 300 + 120},
        {"over a weekend of days off", D(kFri, 16), D(kNextMon, 9), 60 + 60},
        {"from inside a day off", D(kSat, 10), D(kNextMon, 9), 60},
        {"two whole days", D(kMon, 8), D(kTue, 17), 1080},
        {"between two shifts", D(kMon, 18), D(kMon, 20), 0},
        {"to before from", D(kMon, 17), D(kMon, 8), 0},
        {"equal moments", D(kMon, 10), D(kMon, 10), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountWorkingMinutes(c.from, c.to, kJob, cal), c.minutes) << c.what;
}

TEST(CountWorkingMinutes, NightShiftIsCarriedNotCounted)
{
    auto cal = NightShift();
    EXPECT_EQ(CountWorkingMinutes(D(kTue, 3), D(kTue, 5), kJob, cal), 0);
    SPlanDate to = D(kTue, 5);
    EXPECT_EQ(CountCarriedMinutes(D(kTue, 3), to, kJob, cal, false), 120);
    EXPECT_EQ(Text(to), "2024-01-09 05:00") << "only the marking form moves the end";
    // Monday's shift from its start to Tuesday 06:00.
    EXPECT_EQ(CountWorkingMinutes(D(kMon, 22), D(kTue, 6), kJob, cal), 480);
    // To midnight only when the last day's night shift is cut there.
    EXPECT_EQ(CountWorkingMinutes(D(kMon, 20), D(kMon, 23, 30), kJob, cal, true), 90);
}

TEST(CountCarriedMinutes, MarkingFormFindsTheEndOfTheCarriedPart)
{
    auto cal = NightShift();
    SPlanDate to = D(kTue, 0);
    EXPECT_EQ(CountCarriedMinutes(D(kTue, 0), to, kJob, cal, true), 360);
    EXPECT_EQ(Text(to), "2024-01-09 06:00");
    // Wednesday does not work: nothing carried into it unless the day test is skipped.
    SPlanDate wed = D(kWed, 6);
    EXPECT_EQ(CountCarriedMinutes(D(kWed, 0), wed, kJob, cal, false), 0);
    EXPECT_EQ(CountCarriedMinutes(D(kWed, 0), wed, kJob, cal, false, true), 360);
    EXPECT_EQ(CountCarriedMinutes(D(kWed, 0), wed, kJob, nullptr, false), -1);
    // A day shift carries nothing into the next day.
    SPlanDate tue = D(kTue, 12);
    EXPECT_EQ(CountCarriedMinutes(D(kTue, 0), tue, kJob, DayShift(), false), 0);
}

struct AddCase {
    const char* what;
    SPlanDate start;
    int minutes;
    const char* expected;
};

TEST(AddWorkingMinutesFromStart, LandsOnWorkingTime)
{
    auto cal = DayShift();
    cal->SetSingleDay(2024, 1, kFri, 3);  // a Friday holiday before the weekend
    const AddCase cases[] = {
        {"exactly the start day's shift", D(kMon, 8), 540, "2024-01-08 17:00"},
        {"half a shift", D(kMon, 8), 270, "2024-01-08 12:30"},
        {"into the next day", D(kMon, 8), 600, "2024-01-09 09:00"},
        {"two whole days", D(kMon, 8), 1080, "2024-01-09 17:00"},
        {"over the holiday and the weekend", D(kThu, 8), 600, "2024-01-15 09:00"},
        {"nothing, from a holiday", D(kFri, 8), 0, "2024-01-15 08:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(AddWorkingMinutesFromStart(cal, kJob, c.start, c.minutes)), c.expected) << c.what;
}

TEST(AddWorkingMinutes, MovesByShifts)
{
    auto cal = DayShift();
    const AddCase cases[] = {
        {"a whole shift goes on to the next working day", D(kMon, 8), 540, "2024-01-09 08:00"},
        {"within the shift", D(kMon, 8), 60, "2024-01-08 09:00"},
        {"over the weekend", D(kFri, 8), 600, "2024-01-15 09:00"},
        {"zero leaves the date", D(kWed, 13, 17), 0, "2024-01-10 13:17"},
        {"negative leaves the date", D(kWed, 13, 17), -5, "2024-01-10 13:17"},
    };
    for (const auto& c : cases) {
        SPlanDate d = c.start;
        EXPECT_TRUE(AddWorkingMinutes(cal, kJob, d, c.minutes)) << c.what;
        EXPECT_EQ(Text(d), c.expected) << c.what;
    }
}

// One walk for several counts lands each count where a walk of its own does:
// counts that end inside a shift, at a shift's or a day's end, over days off,
// past night shifts, zero and repeated counts, and counts a calendar without
// work cannot reach.
TEST(AddWorkingMinutesEach, LandsEachCountAsItsOwnWalk)
{
    auto split = CFakeCalendar::Workweek({{8, 0, 12, 0}, {13, 0, 17, 0}});
    split->SetSingleDay(2024, 1, kWed, 3);
    const struct {
        const char* what;
        kv::ComPtr<CFakeCalendar> calendar;
        SPlanDate start;
    } calendars[] = {
        {"day shift", DayShift(), D(kMon, 8)},
        {"day shift from a Friday afternoon", DayShift(), D(kFri, 15, 30)},
        {"two shifts and a holiday", split, D(kTue, 9)},
        {"night shifts", NightShift(), D(kMon, 22)},
        {"no working day", CFakeCalendar::Uniform(2, {{8, 0, 17, 0}}), D(kMon, 8)},
    };
    const std::vector<int> countLists[] = {
        {0, 0, 1, 60, 60, 239, 240, 241, 480, 540, 541, 1080, 2400, 5000},
        {-5, 0, 539, 540, 600, 1620, 1621},
        {30, 300, 3000, 30000},
    };
    for (const auto& c : calendars) {
        for (const std::vector<int>& counts : countLists) {
            SCOPED_TRACE(c.what);
            std::vector<SPlanDate> moved(counts.size());
            const bool complete =
                AddWorkingMinutesEach(c.calendar, kJob, c.start, counts.data(), counts.size(), moved.data());
            bool eachComplete = true;
            for (size_t k = 0; k < counts.size(); ++k) {
                SPlanDate alone = c.start;
                eachComplete = AddWorkingMinutes(c.calendar, kJob, alone, counts[k]) && eachComplete;
                EXPECT_EQ(Text(moved[k]), Text(alone)) << counts[k];
            }
            EXPECT_EQ(complete, eachComplete);
        }
    }
}

// Within a scope the whole days of a long walk come from the summed table:
// every span, from any hour to any hour, counts as the plain day walk, also
// with an overnight shift, a shift that starts before the one before it and
// holidays in between.
TEST(CalendarDayScope, SummedDaysCountAsTheWalk)
{
    auto cal = CFakeCalendar::Workweek({{8, 0, 12, 0}, {22, 0, 6, 0}, {5, 0, 7, 0}});
    cal->SetSingleDay(2024, 1, kWed, 3);
    cal->SetSingleDay(2024, 1, 24, 3);
    struct Span {
        SPlanDate from, to;
        bool toMidnight;
    };
    std::vector<Span> spans;
    for (int days = 0; days < 40; ++days)
        for (int h1 : {0, 5, 9, 23})
            for (int h2 : {0, 5, 9, 23})
                for (bool toMidnight : {false, true})
                    spans.push_back({D(kMon, h1), PlusDays(D(kMon, h2), days), toMidnight});
    std::vector<int> walked;
    for (const Span& s : spans)
        walked.push_back(CountWorkingMinutes(s.from, s.to, kJob, cal, s.toMidnight));
    CCalendarDayScope scope;
    for (size_t k = 0; k < spans.size(); ++k)
        ASSERT_EQ(CountWorkingMinutes(spans[k].from, spans[k].to, kJob, cal, spans[k].toMidnight), walked[k])
            << Text(spans[k].from) << " .. " << Text(spans[k].to) << (spans[k].toMidnight ? " to midnight" : "");
}

// Within a scope a day is asked of the calendar once and every later walk
// gives the same answers; a forgotten or closed scope asks again.
TEST(CalendarDayScope, AsksEachDayOnceAndAnswersAlike)
{
    auto cal = DayShift();
    cal->SetSingleDay(2024, 1, kWed, 3);
    const SPlanDate from = D(kMon, 9), to = D(kNextTue, 11);
    const int outside = CountWorkingMinutes(from, to, kJob, cal);
    const int callsOutside = cal->GetDayCalls();
    {
        CCalendarDayScope scope;
        const int before = cal->GetDayCalls();
        EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), outside);
        const int firstWalk = cal->GetDayCalls() - before;
        EXPECT_GT(firstWalk, 0);
        // The days from Monday to the next Tuesday, each once, and the 64 days
        // the summed table reads ahead when it is first asked.
        EXPECT_LE(firstWalk, 9 + 64);
        {
            CCalendarDayScope inner;
            EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), outside);
            EXPECT_FALSE(IsWorkingDay(cal, kJob, D(kWed, 10)));
            EXPECT_TRUE(IsWorkingDay(cal, kJob, D(kThu, 10)));
        }
        EXPECT_EQ(cal->GetDayCalls() - before, firstWalk);
        CCalendarDayScope::Forget();
        EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), outside);
        EXPECT_EQ(cal->GetDayCalls() - before, 2 * firstWalk);
    }
    const int after = cal->GetDayCalls();
    EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), outside);
    EXPECT_EQ(cal->GetDayCalls() - after, callsOutside);
}

// Within a scope the link minutes between two moments come from the summed
// table for the days in between and from the day walk near the end: both
// give what the walk alone gives, in both directions, whatever the shifts
// (breaks, a night shift, a shift that starts before the one before it, the
// whole day, holidays, long idle stretches).
TEST(CalendarDayScope, LinkMinutesFromTheTableAsTheWalk)
{
    auto breaks = CFakeCalendar::Workweek({{8, 0, 12, 0}, {13, 0, 17, 0}});
    breaks->SetSingleDay(2024, 1, kWed, 3);
    auto night = CFakeCalendar::Workweek({{8, 0, 12, 0}, {22, 0, 6, 0}, {5, 0, 7, 0}});
    night->SetSingleDay(2024, 1, 24, 3);
    auto sparse = CFakeCalendar::Uniform(2, {{9, 0, 18, 0}});
    sparse->SetWeekDay(3, 0);
    const kv::ComPtr<CFakeCalendar> calendars[] = {breaks, night, CFakeCalendar::Uniform(0, {{0, 0, 0, 0}}), sparse};
    for (const auto& cal : calendars) {
        std::vector<std::pair<SPlanDate, SPlanDate>> spans;
        std::vector<int> lengths;
        for (int days = 0; days < 30; days += 1)
            lengths.push_back(days);
        // Long spans, whose middle the table sums at once.
        lengths.insert(lengths.end(), {95, 400});
        for (int days : lengths)
            for (int h1 : {0, 7, 9, 12, 23})
                for (int h2 : {0, 6, 10, 17, 22})
                    spans.emplace_back(D(kMon, h1), PlusDays(D(kMon, h2), days));
        std::vector<std::pair<int, bool>> walked;
        for (const auto& [a, b] : spans)
            for (bool back : {false, true}) {
                bool reversed = false;
                const int minutes = back ? CountLinkMinutes(b, a, kJob, cal, reversed)
                                         : CountLinkMinutes(a, b, kJob, cal, reversed);
                walked.emplace_back(minutes, reversed);
            }
        CCalendarDayScope scope;
        size_t k = 0;
        for (const auto& [a, b] : spans)
            for (bool back : {false, true}) {
                bool reversed = false;
                const int minutes = back ? CountLinkMinutes(b, a, kJob, cal, reversed)
                                         : CountLinkMinutes(a, b, kJob, cal, reversed);
                ASSERT_EQ(std::make_pair(minutes, reversed), walked[k++]) << Text(a) << " .. " << Text(b);
            }
    }
}

// The summed table answers the counts of working days as the day walk does:
// the days of a working type in a span, and the calendar days that hold a
// number of them (none within the limit: -1); a working day without a shift
// counts as a working day here, unlike in the minute counts.
TEST(CalendarDayScope, TableCountsWorkingDaysAsTheWalk)
{
    struct Case {
        const char* what;
        kv::ComPtr<CFakeCalendar> calendar;
    };
    auto holidays = DayShift();
    holidays->SetSingleDay(2024, 1, kWed, 3);
    holidays->SetSingleDay(2024, 2, 1, 3);
    const Case cases[] = {
        {"workweek with holidays", holidays},
        {"working days without shifts", CFakeCalendar::Uniform(0)},
        {"no working day", CFakeCalendar::Uniform(2, {{8, 0, 17, 0}})},
    };
    const int64_t monday = ToMinutes(D(kMon, 0)) / kMinutesPerDay;
    auto workingType = [](CFakeCalendar* cal, int64_t day) {
        return ReadCalendarDay(cal, kJob, FromMinutes(day * kMinutesPerDay)).working;
    };
    constexpr int kLimit = 120;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWorkingDayTable table(c.calendar.Get(), kJob);
        for (int64_t first = monday - 3; first < monday + 40; first += 4) {
            for (int64_t end = first - 1; end < first + 50; end += 7) {
                int64_t walked = 0;
                for (int64_t d = first; d < end; ++d)
                    walked += workingType(c.calendar.Get(), d) ? 1 : 0;
                ASSERT_EQ(table.WorkingTypeDays(first, end), walked) << first << " .. " << end;
            }
            for (int working : {0, 1, 2, 5, 23, 80}) {
                int calendarDays = 0, counted = 0;
                while (counted < working) {
                    if (calendarDays >= kLimit) {
                        calendarDays = -1;
                        break;
                    }
                    counted += workingType(c.calendar.Get(), first + calendarDays) ? 1 : 0;
                    ++calendarDays;
                }
                ASSERT_EQ(table.CalendarDaysHolding(first, working, kLimit), calendarDays) << first << ", " << working;
            }
        }
    }
}

// What was read of a calendar that tells its state serves the next step too
// while the calendar stays as it was; a change, or a calendar that cannot tell,
// has the days asked again.
TEST(CalendarDayScope, KeepsTheDaysOfAnUnchangedCalendarForTheNextStep)
{
    const SPlanDate from = D(kMon, 9), to = D(kNextTue, 11);
    for (bool tells : {true, false}) {
        SCOPED_TRACE(tells ? "tells its state" : "cannot tell");
        auto cal = DayShift();
        if (tells)
            cal->TellState();
        // Both counts a step keeps: the working minutes and a link's minutes.
        auto link = [&cal](const SPlanDate& a, const SPlanDate& b) {
            bool reversed = false;
            return CountLinkMinutes(a, b, kJob, cal, reversed);
        };
        const int whole = CountWorkingMinutes(from, to, kJob, cal);
        const int wholeLink = link(from, to);
        int calls = cal->GetDayCalls();
        {
            CCalendarDayScope step;
            EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), whole);
            EXPECT_EQ(link(from, to), wholeLink);
        }
        const int firstStep = cal->GetDayCalls() - calls;
        EXPECT_GT(firstStep, 0);
        calls = cal->GetDayCalls();
        {
            CCalendarDayScope step;
            EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), whole);
            EXPECT_EQ(link(from, to), wholeLink);
            EXPECT_FALSE(IsWorkingDay(cal, kJob, D(kSat, 10)));
        }
        EXPECT_EQ(cal->GetDayCalls() - calls, tells ? 0 : firstStep);
        // Wednesday becomes a holiday between two steps.
        cal->SetSingleDay(2024, 1, kWed, 3);
        const int changed = CountWorkingMinutes(from, to, kJob, cal);
        const int changedLink = link(to, from);
        ASSERT_LT(changed, whole);
        ASSERT_LT(changedLink, wholeLink);
        calls = cal->GetDayCalls();
        {
            CCalendarDayScope step;
            EXPECT_EQ(CountWorkingMinutes(from, to, kJob, cal), changed);
            EXPECT_EQ(link(from, to), changedLink);
            EXPECT_FALSE(IsWorkingDay(cal, kJob, D(kWed, 10)));
        }
        EXPECT_GT(cal->GetDayCalls() - calls, 0);
    }
}

// A day read within a scope is found again under the line whose days it is
// (the job's own here: the calendar tells nothing of shared days; the
// project's for GUID_NULL), as the calendar answered it; outside a scope
// nothing is kept and the owner is the job asked for.
TEST(CalendarDayScope, FindsAJobsDayUnderItsOwner)
{
    auto cal = DayShift();
    cal->SetSingleDay(2024, 1, kWed, 3);
    GUID owner = GUID_NULL;
    EXPECT_EQ(CCalendarDayScope::FindJobDay(cal, kJob, D(kWed, 0), owner), nullptr);
    EXPECT_EQ(owner, kJob);
    CCalendarDayScope scope;
    for (const GUID& job : {kJob, GUID_NULL}) {
        for (int day : {kTue, kWed, kSat}) {
            SCOPED_TRACE(day);
            owner = kv::MakeGuid("00000000-0000-0000-0000-000000000001");
            EXPECT_EQ(CCalendarDayScope::FindJobDay(cal, job, D(day, 0), owner), nullptr);
            EXPECT_EQ(owner, job);
            const SCalendarDay read = ReadCalendarDay(cal, job, D(day, 9));
            const int calls = cal->GetDayCalls();
            const SCalendarDay* kept = CCalendarDayScope::FindJobDay(cal, job, D(day, 17), owner);
            ASSERT_NE(kept, nullptr);
            EXPECT_EQ(owner, job);
            EXPECT_EQ(kept->working, read.working);
            EXPECT_EQ(kept->type, read.type);
            EXPECT_EQ(kept->TotalMinutes(), read.TotalMinutes());
            SCalendarDay scratch;
            EXPECT_EQ(&CalendarDayOf(cal, job, D(day, 12), scratch), kept);
            EXPECT_EQ(cal->GetDayCalls(), calls);
        }
    }
}

// A walk over the project's days of one calendar goes on finding them, as
// kept, after the days of other calendars were read in between (each adds
// its own table of project days), after one of them was forgotten and in the
// next step.
TEST(CalendarDayScope, WalkOfTheProjectsDaysOutlivesOtherCalendars)
{
    auto cal = DayShift();
    cal->TellState();
    cal->SetSingleDay(2024, 1, kWed, 3);
    std::vector<kv::ComPtr<CFakeCalendar>> others;
    for (int k = 0; k < 6; ++k)
        others.push_back(NightShift());
    for (int step = 0; step < 2; ++step) {
        SCOPED_TRACE(step);
        CCalendarDayScope scope;
        std::vector<SCalendarDay> read;
        for (int day : {kMon, kTue, kWed})
            read.push_back(ReadCalendarDay(cal, GUID_NULL, D(day, 0)));
        const int calls = cal->GetDayCalls();
        for (size_t k = 0; k < others.size(); ++k) {
            ReadCalendarDay(others[k], GUID_NULL, D(kMon + int(k), 0));
            GUID owner = kJob;
            for (int i = 0; i < 3; ++i) {
                const SCalendarDay* kept = CCalendarDayScope::FindJobDay(cal, GUID_NULL, D(kMon + i, 12), owner);
                ASSERT_NE(kept, nullptr);
                EXPECT_EQ(owner, GUID_NULL);
                EXPECT_EQ(kept->working, i != 2);
                EXPECT_EQ(kept->type, read[size_t(i)].type);
                EXPECT_EQ(kept->TotalMinutes(), read[size_t(i)].TotalMinutes());
            }
            EXPECT_EQ(CCalendarDayScope::FindJobDay(cal, GUID_NULL, D(kThu, 12), owner), nullptr);
        }
        EXPECT_EQ(cal->GetDayCalls(), calls);
        CCalendarDayScope::Forget();
        GUID owner = kJob;
        EXPECT_EQ(CCalendarDayScope::FindJobDay(cal, GUID_NULL, D(kMon, 12), owner), nullptr);
    }
}

// Within a scope the working-time counts answer from the summed tables: the
// whole days between two dates by a difference of sums, the end days from the
// days the table holds. On calendars drawn at random, over spans from a few
// minutes to years, in both orders, every count is the plain day walk's.
TEST(CalendarDayScope, CountsFromTheTablesAsTheDayWalk)
{
    using Rng = std::mt19937;
    // A few days of the years the spans cover, drawn at random.
    auto someDays = [](Rng& rng, int count, auto&& each) {
        std::uniform_int_distribution<int> year(2023, 2026), month(1, 12), day(1, 28);
        for (int k = 0; k < count; ++k)
            each(year(rng), month(rng), day(rng));
    };
    struct CalendarCase {
        const char* what;
        std::function<kv::ComPtr<CFakeCalendar>(Rng&)> make;
        int longestSpan;  // days
    };
    const CalendarCase cases[] = {
        {"day shift with holidays",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Workweek({{8, 0, 17, 0}});
             someDays(rng, 30, [&](int y, int m, int d) { c->SetSingleDay(y, m, d, kHoliday); });
             return c;
         },
         900},
        {"split shifts, days off drawn per weekday and per day",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Workweek({{8, 0, 12, 0}, {13, 0, 17, 0}});
             for (int wd = 1; wd <= 7; ++wd)
                 c->SetWeekDay(wd, rng() % 3 == 0 ? kDayOff : 0);
             someDays(rng, 40, [&](int y, int m, int d) { c->SetSingleDay(y, m, d, rng() % 2 ? kDayOff : 0); });
             return c;
         },
         900},
        {"night shifts over midnight",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Uniform(0, {{22, 0, 6, 0}});
             c->SetWeekDay(6, kDayOff);
             someDays(rng, 30, [&](int y, int m, int d) { c->SetSingleDay(y, m, d, kHoliday); });
             return c;
         },
         900},
        {"shifts out of order, one on the next day",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Workweek({{8, 0, 12, 0}, {22, 0, 6, 0}, {5, 0, 7, 0}});
             someDays(rng, 30, [&](int y, int m, int d) { c->SetSingleDay(y, m, d, kHoliday); });
             return c;
         },
         900},
        {"mixed shift sets, whole days and empty working days",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Workweek({{7, 0, 15, 30}});
             const int sets[] = {c->AddShifts({}), c->AddShifts({{0, 0, 0, 0}}), c->AddShifts({{8, 0, 8, 0}}),
                                 c->AddShifts({{13, 0, 17, 0}, {8, 0, 12, 0}}), c->AddShifts({{18, 0, 2, 0}}),
                                 c->AddShifts({{23, 0, 23, 30}, {1, 0, 4, 0}})};
             someDays(rng, 400, [&](int y, int m, int d) {
                 c->SetSingleDayShifts(y, m, d, rng() % 5 == 0 ? kDayOff : 0, sets[rng() % std::size(sets)]);
             });
             return c;
         },
         900},
        {"days without an answer",
         [&](Rng& rng) {
             auto c = CFakeCalendar::Workweek({{8, 0, 17, 0}});
             someDays(rng, 20, [&](int y, int m, int d) { c->FailDay(y, m, d); });
             return c;
         },
         900},
        {"working days more than the walks' limit apart",
         [&](Rng&) {
             auto c = CFakeCalendar::Uniform(kDayOff, {{9, 0, 18, 0}});
             for (int y : {2024, 2035, 2036})
                 c->SetSingleDay(y, 3, 4, 0);
             return c;
         },
         9000},
    };
    const SPlanDate origin = DateMake(2024, 1, 1, 0, 0);
    for (const CalendarCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rng rng(20261216);
        auto cal = c.make(rng);
        struct Span {
            SPlanDate a, b;
        };
        std::vector<Span> spans;
        std::uniform_int_distribution<int> start(-400 * 1440, 700 * 1440), minute(0, 1439), drawDays(0, 20);
        std::uniform_int_distribution<int> longDays(0, c.longestSpan);
        for (int k = 0; k < 150; ++k) {
            const int64_t a = ToMinutes(origin) + start(rng);
            const int days = k % 3 == 0 ? longDays(rng) : drawDays(rng);
            const SPlanDate from = FromMinutes(a);
            SPlanDate to = PlusDays(DayStart(from), days);
            to = FromMinutes(ToMinutes(to) + (k % 5 == 0 ? ToMinutes(from) % kMinutesPerDay : minute(rng)));
            spans.push_back({from, to});
        }
        struct Counts {
            int working[2][2];  // [backwards][to midnight]
            std::pair<int, bool> link[2];
            bool operator==(const Counts&) const = default;
        };
        auto count = [&](const Span& s) {
            Counts out{};
            for (int back : {0, 1}) {
                const SPlanDate& x = back ? s.b : s.a;
                const SPlanDate& y = back ? s.a : s.b;
                for (int mid : {0, 1})
                    out.working[back][mid] = CountWorkingMinutes(x, y, kJob, cal, mid == 1);
                out.link[back].first = CountLinkMinutes(x, y, kJob, cal, out.link[back].second);
            }
            return out;
        };
        std::vector<Counts> walked;
        for (const Span& s : spans)
            walked.push_back(count(s));
        CCalendarDayScope scope;
        for (size_t k = 0; k < spans.size(); ++k)
            ASSERT_TRUE(count(spans[k]) == walked[k]) << Text(spans[k].a) << " .. " << Text(spans[k].b);
        // The minutes up to midnight of the days of a working type.
        CWorkingDayTable& table = CCalendarDayScope::Tables()->For(cal, kJob);
        for (size_t k = 0; k < spans.size(); k += 5) {
            const int64_t first = ToMinutes(spans[k].a) / kMinutesPerDay, end = ToMinutes(spans[k].b) / kMinutesPerDay;
            int64_t sum = 0;
            for (int64_t d = first; d < end; ++d) {
                const SCalendarDay day = ReadCalendarDay(cal, kJob, FromMinutes(d * kMinutesPerDay));
                if (!day.read || day.working)
                    sum += day.MinutesToMidnight();
            }
            ASSERT_EQ(table.DaysMinutesToMidnight(first, end), sum) << Text(spans[k].a) << " .. " << Text(spans[k].b);
        }
    }
}

TEST(WorkingDays, NextAndPrevious)
{
    auto cal = DayShift();
    cal->SetSingleDay(2024, 1, kWed, 3);
    SPlanDate d = D(kTue, 12);
    ASSERT_TRUE(NextWorkingDayStart(kJob, d, cal));
    EXPECT_EQ(Text(d), "2024-01-11 08:00");
    SPlanDate sunday = D(kSun, 10);
    ASSERT_TRUE(MoveToPreviousWorkingDay(sunday, cal, kJob));
    EXPECT_EQ(Text(sunday), "2024-01-12 10:00");
    SPlanDate thursday = D(kThu, 10);
    ASSERT_TRUE(MoveToPreviousWorkingDay(thursday, cal, kJob));
    EXPECT_EQ(Text(thursday), "2024-01-11 10:00");
}

// Calendars that hold no working time must not hang any walk.
TEST(WorkingTimeWithoutWork, EveryWalkStops)
{
    for (auto cal : {CFakeCalendar::Uniform(2, {{8, 0, 17, 0}}), CFakeCalendar::Uniform(0)}) {
        bool complete = true;
        const SPlanDate start = D(kMon, 8);
        AddWorkingMinutesFromStart(cal, kJob, start, 60, &complete);
        EXPECT_FALSE(complete);
        // The first day's own shifts are used whatever its type; more than
        // they hold needs a working day.
        SPlanDate d = start;
        EXPECT_FALSE(AddWorkingMinutes(cal, kJob, d, 600));
        d = start;
        EXPECT_FALSE(NextWorkingDayStart(kJob, d, cal));
        EXPECT_EQ(Text(d), "2024-01-08 08:00");
        EXPECT_EQ(CountDaysForMinutes(start, cal, kJob, 60), 0);
        EXPECT_EQ(CountWorkingMinutes(start, DateMake(2025, 1, 1, 0, 0), kJob, cal), 0);
        d = start;
        EXPECT_FALSE(AddShiftMinutes(cal, kJob, d, 600));
    }
    SPlanDate d = D(kMon, 8);
    EXPECT_FALSE(MoveToPreviousWorkingDay(d, CFakeCalendar::Uniform(3), kJob));
    EXPECT_EQ(Text(d), "2024-01-08 08:00");
}

TEST(FloatMeasures, WholeDaysAndLinks)
{
    auto cal = DayShift();
    bool reversed = true;
    EXPECT_EQ(CountWholeDayMinutes(cal, kJob, D(kMon, 8), D(kWed, 8), reversed), 1080);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(CountWholeDayMinutes(cal, kJob, D(kWed, 8), D(kMon, 8), reversed), 1080);
    EXPECT_TRUE(reversed);
    // Over the weekend only Friday counts.
    EXPECT_EQ(CountWholeDayMinutes(cal, kJob, D(kFri, 8), D(kNextMon, 8), reversed), 540);

    // Late dates two working days after the early ones, counted from the day
    // after a Friday finish: the weekend is passed over.
    EXPECT_EQ(CountDaysForMinutes(D(kSat, 17), cal, kJob, 1080), 2);
    EXPECT_EQ(CountDaysForMinutes(D(kSat, 17), cal, kJob, 1), 1);
    EXPECT_EQ(CountDaysForMinutes(D(kSat, 17), cal, kJob, 0), 0);

    EXPECT_EQ(CountLinkMinutes(D(kFri, 17), D(kNextTue, 8), kJob, cal, reversed), 540);
    EXPECT_FALSE(reversed);
    EXPECT_EQ(CountLinkMinutes(D(kNextTue, 8), D(kFri, 17), kJob, cal, reversed), 540);
    EXPECT_TRUE(reversed);
    EXPECT_EQ(CountLinkMinutes(D(kMon, 12), D(kMon, 14), kJob, cal, reversed), 120);

    SPlanDate d = D(kFri, 16);
    ASSERT_TRUE(AddShiftMinutes(cal, kJob, d, 600));
    EXPECT_EQ(Text(d), "2024-01-15 09:00");
    d = D(kMon, 9);
    ASSERT_TRUE(AddShiftMinutes(cal, kJob, d, 60));
    EXPECT_EQ(Text(d), "2024-01-08 10:00");
}

}  // namespace
