// The whole-day working minutes of one calendar, summed up to each day, so
// that the float measures and the working-time counts answer from two table
// reads instead of walking the days between two dates. Tables are shared by
// every job whose calendar days are the project's.
#pragma once

#include "helpers/PlanDate.h"
#include "workingdays/WorkingTime.h"

#include "idl/Calendar.h"

#include <kvcom/guid.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <deque>
#include <memory>
#include "common/FlatMap.h"

#include <unordered_map>
#include <vector>

struct ICalendarSettings;

namespace osgard::workingdays {

// The days of one calendar as one job sees them: for each day the shift
// minutes of a working day (0 for a day off), summed from the table's first
// day on, and the day itself as read. The table grows to either side on
// demand; it holds what the calendar answered when the day was first asked,
// so it lives no longer than the calendar day scope keeps the calendar's
// days (while the calendar's state stamp stays the one it was read in).
class CWorkingDayTable {
public:
    CWorkingDayTable(ICalendarSettings* calendar, const GUID& job) : m_pCalendar(calendar), m_Job(job) {}

    // CountWholeDayMinutes: the whole shift minutes of the working days from
    // the earlier date on, day by day while the day (at the earlier date's
    // time) is before the later date; `reversed` when `a` is not before `b`.
    int WholeDayMinutes(const SPlanDate& a, const SPlanDate& b, bool& reversed);
    // The whole-day minutes of the days [firstDay, endDay), day numbers
    // counted from the plan epoch.
    int64_t DaysMinutes(int64_t firstDay, int64_t endDay) { return SumOver(m_Minutes, firstDay, endDay); }
    // The same for one day, answered inline while the table holds it.
    int64_t DayMinutesOf(int64_t day)
    {
        const int64_t i = day - m_nFirst;
        if (i < 0 || i + 1 >= int64_t(m_Minutes.size()))
            return DaysMinutes(day, day + 1);
        return m_Minutes[size_t(i) + 1] - m_Minutes[size_t(i)];
    }
    // The most whole-day minutes of any one day the table holds (it never
    // holds fewer days than it once did, so the answer only grows).
    int64_t MostDayMinutes() const noexcept { return m_nMostDay; }
    // CountDaysForMinutes: how many days that hold working time it takes,
    // from the date's day on, to use up `minutes`.
    int DaysForMinutes(const SPlanDate& date, int minutes);
    // The days of [firstDay, endDay) whose type is a working one (neither a
    // day off nor a holiday; a day the calendar gives no answer for counts).
    int64_t WorkingTypeDays(int64_t firstDay, int64_t endDay);
    // The minutes of the days of a working type in [firstDay, endDay), each
    // shift counted up to midnight of its own day (SCalendarDay::MinutesToMidnight).
    int64_t DaysMinutesToMidnight(int64_t firstDay, int64_t endDay)
    {
        return SumOver(m_MinutesToMidnight, firstDay, endDay);
    }
    // Whether the calendar answered for every day of [firstDay, lastDay]: a
    // day it gave no answer for is asked again by a day walk, so the counts
    // that read days from the table leave such a span to the walk.
    bool Answered(int64_t firstDay, int64_t lastDay) { return SumOver(m_Unanswered, firstDay, lastDay + 1) == 0; }
    // No shift of a working day the table holds ends later than this many
    // minutes after the day's 00:00 (shifts placed as DayWorkingMinutes
    // places them); the answer only grows, as MostDayMinutes.
    int64_t LatestShiftEnd() const noexcept { return m_nLatestEnd; }
    // The day (0 or later) as the calendar gave it when the table read it
    // (the same day the scope keeps); the reference stays valid while the
    // table lives.
    const SCalendarDay& Day(int64_t day)
    {
        const int64_t i = day - m_nFirst;
        if (i < 0 || i + 1 >= int64_t(m_Minutes.size())) {
            Cover(day, day + 1);
            return m_Shapes[m_Shape[size_t(day - m_nFirst)]];
        }
        return m_Shapes[m_Shape[size_t(i)]];
    }
    // The first day after `after` by which the days (after, day] hold at
    // least `need` whole-day minutes, with no run of more than kMaxIdleDays
    // days without working time among them; `before` receives the minutes
    // of (after, day). False when the days the table holds do not reach it,
    // or such a run lies in between (a walk from day to day gives up there).
    bool FindDayHolding(int64_t after, int64_t need, int64_t& day, int64_t& before);
    // How many calendar days from `firstDay` on hold `working` days of a
    // working type: the least such count, or -1 when it is more than `limit`.
    int CalendarDaysHolding(int64_t firstDay, int working, int limit);

private:
    // Makes the table hold the days [first, last).
    void Cover(int64_t first, int64_t last);
    // The sum of a per-day column over the days [firstDay, endDay).
    template <class T>
    int64_t SumOver(const std::vector<T>& sums, int64_t firstDay, int64_t endDay)
    {
        if (endDay <= firstDay || firstDay < 0)
            return 0;
        if (firstDay < m_nFirst || endDay > End())
            Cover(firstDay, endDay);
        const size_t i = size_t(firstDay - m_nFirst);
        return int64_t(sums[i + size_t(endDay - firstDay)]) - int64_t(sums[i]);
    }
    // One day as the table holds it.
    struct SDayEntry {
        int64_t minutes;          // the whole shift minutes of a working day, 0 for a day off
        int64_t minutesToMidnight;  // the same, each shift up to midnight, on a day of a working type
        uint32_t shape;           // its place in m_Shapes
        bool workingType;
        bool answered;            // the calendar answered for it
    };
    SDayEntry ReadDay(int64_t day);
    SDayEntry EntryAt(size_t i) const noexcept;
    void Append(const SDayEntry& e, int& idle);
    void Reset(int64_t first);
    uint32_t ShapeOf(const SCalendarDay& day);
    int64_t End() const noexcept { return m_nFirst + int64_t(m_Minutes.size()) - 1; }

    ICalendarSettings* m_pCalendar;
    GUID m_Job;
    int64_t m_nFirst = 0;
    // Entry i covers the days [m_nFirst, m_nFirst + i): minutes, days that
    // hold minutes, and days that close a run of more than kMaxIdleDays days
    // without working time (where the day walk gives up).
    std::vector<int64_t> m_Minutes;
    std::vector<int32_t> m_Days;
    std::vector<int32_t> m_LongIdle;
    std::vector<int32_t> m_TypeDays;  // days of a working type
    std::vector<int64_t> m_MinutesToMidnight;
    std::vector<int32_t> m_Unanswered;  // days the calendar gave no answer for
    // Per day (entry i: day m_nFirst + i) the day as read, by its place among
    // the distinct days read: a calendar has few (a working day, a day off,
    // a holiday), so the table holds each once. A deque, so that a day handed
    // out stays where it is while more are read.
    std::vector<uint32_t> m_Shape;
    std::deque<SCalendarDay> m_Shapes;
    int64_t m_nMostDay = 0;           // see MostDayMinutes
    int64_t m_nLatestEnd = 0;         // see LatestShiftEnd
};

// The tables of one recalculation, one per calendar and per distinct set of
// calendar days: a job without days, week or shift set of its own reads the
// project's table.
class CWorkingDayTables {
public:
    CWorkingDayTable& For(ICalendarSettings* calendar, const GUID& job)
    {
        // Within a step every job of a calendar whose lines have no days of
        // their own reads the project's table.
        if (calendar == m_pPlainTableCalendar && calendar)
            return *m_pPlainTable;
        return Find(calendar, job);
    }
    void Clear() noexcept
    {
        m_pPlainTableCalendar = nullptr;
        m_Tables.clear();
        m_ProjectTables.clear();
        m_Plain.clear();
        m_pPlainCalendar = nullptr;
        m_Shared.Clear();
        m_Calendars.clear();
        m_bHasLast = false;
    }
    // Drops what was kept of one calendar.
    void Drop(ICalendarSettings* calendar) noexcept;
    // Lets the calendars asked go: the tables stay, for a keeper that knows
    // when the same calendar is asked again unchanged (see CCalendarDayScope).
    void ReleaseCalendars() noexcept
    {
        m_pPlainTableCalendar = nullptr;
        m_Calendars.clear();
        m_bHasLast = false;
    }
    // Called with every calendar asked before anything kept of it is used.
    void SetCheck(void (*check)(ICalendarSettings*)) noexcept { m_pCheck = check; }
    // The line whose days a job reads: GUID_NULL when the job has no days,
    // week or shift set of its own, else the job itself.
    GUID DayOwner(ICalendarSettings* calendar, const GUID& job)
    {
        return SharesProjectDays(calendar, job) ? GUID_NULL : job;
    }

private:
    struct SKey {
        ICalendarSettings* calendar;
        GUID job;
        bool operator==(const SKey& o) const noexcept { return calendar == o.calendar && job == o.job; }
    };
    struct SKeyHash {
        size_t operator()(const SKey& k) const noexcept;
    };
    // The calendars' answers whether a job's days are the project's; with
    // `checked`, the caller had the calendar checked already.
    bool SharesProjectDays(ICalendarSettings* calendar, const GUID& job, bool checked = false);
    bool AskSharesProjectDays(ICalendarSettings* calendar, const GUID& job);
    // Whether no line of the calendar has days of its own (ICalendarLines),
    // asked once per calendar while its tables stay: then every job reads
    // the project's days and none is asked about.
    bool NoLineCalendars(ICalendarSettings* calendar);
    CWorkingDayTable& Find(ICalendarSettings* calendar, const GUID& job);

    std::unordered_map<SKey, std::unique_ptr<CWorkingDayTable>, SKeyHash> m_Tables;
    // The project's table of each calendar (also in m_Tables), found without hashing.
    std::vector<std::pair<ICalendarSettings*, CWorkingDayTable*>> m_ProjectTables;
    // Each calendar's answer whether no line has days of its own.
    std::vector<std::pair<ICalendarSettings*, bool>> m_Plain;
    ICalendarSettings* m_pPlainCalendar = nullptr;  // the last one of them found so
    // The project's table of a calendar without line days, once For has
    // checked the calendar in this step (forgotten with the step's calendars).
    ICalendarSettings* m_pPlainTableCalendar = nullptr;
    CWorkingDayTable* m_pPlainTable = nullptr;
    // One entry per job asked: flat, as it is asked for every job of a step.
    common::FlatMap<SKey, bool, SKeyHash> m_Shared;
    // The last answer of m_Shared and what it was asked for.
    ICalendarSettings* m_pLastCalendar = nullptr;
    GUID m_LastJob{};
    bool m_bHasLast = false;
    bool m_bLast = false;
    // Keeps every calendar asked alive as long as its tables.
    std::vector<kv::ComPtr<ICalendarSettings>> m_Calendars;
    void (*m_pCheck)(ICalendarSettings*) = nullptr;
};

}  // namespace osgard::workingdays
