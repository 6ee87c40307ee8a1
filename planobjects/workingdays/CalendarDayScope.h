// CCalendarDayScope: the calendar days read on a thread while a scope lives,
// kept and answered again without asking the calendar.
#pragma once

#include "workingdays/WorkingTime.h"

#include <cstdint>

struct ICalendarSettings;

namespace osgard::workingdays {

class CWorkingDayTables;

// One recalculation step reads the same days of a job many times over (its
// duration, float, crews and cost distribution), and the calendar answers
// each from its tables by the job's GUID and then copies the day's shifts.
// While a scope lives on the thread, ReadCalendarDay and IsWorkingDay keep
// each day they read and give it again. A scope opened inside another uses
// the outer one's days; the days go with the outer scope, so a calendar
// changed between two steps is read anew. Days are kept per calendar and per
// line whose days they are: every job without days of its own shares the
// project's. A step that changes the days of a
// calendar itself calls Forget().
class CCalendarDayScope {
public:
    CCalendarDayScope();
    ~CCalendarDayScope();
    CCalendarDayScope(const CCalendarDayScope&) = delete;
    CCalendarDayScope& operator=(const CCalendarDayScope&) = delete;

    // Whether a scope lives on this thread.
    static bool Active() noexcept;
    // The kept day; null when no scope lives or the day was not read yet.
    static const SCalendarDay* Find(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day) noexcept;
    // The kept day of the days `job` reads (its own, or the project's when it
    // has none of its own), found with one look at the thread's state; null
    // when no scope lives or the day was not read yet. `owner` receives the
    // line whose days they are (`job` when no scope lives).
    static const SCalendarDay* FindJobDay(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                                          GUID& owner);
    // The same with the thread's kept days already at hand.
    static const SCalendarDay* FindJobDay(SThreadDays& state, ICalendarSettings* calendar, const GUID& job,
                                          const SPlanDate& day, GUID& owner);
    // Keeps a day just read (nothing without a scope, or when memory runs out).
    static void Keep(ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                     const SCalendarDay& read) noexcept;
    static void Keep(SThreadDays& state, ICalendarSettings* calendar, const GUID& job, const SPlanDate& day,
                     const SCalendarDay& read) noexcept;
    // The working-day tables of the scope (null when no scope lives): whole
    // days summed once per calendar and per distinct set of days, and which
    // jobs read the project's days.
    static CWorkingDayTables* Tables() noexcept;
    // What a kept count counts.
    enum class ECount {
        WorkingMinutes,            // CountWorkingMinutes
        WorkingMinutesToMidnight,  // CountWorkingMinutes, the last day's night shift up to 24:00
        LinkMinutes,               // CountLinkMinutes, between two dates packed field by field
        DayMinutesToMidnight,      // the shifts of whole working days, a night shift up to 24:00
    };
    // A count over the days of one line (`owner`: GUID_NULL for the project's
    // days) between two points, kept while the scope lives; false when no
    // scope lives or none was kept.
    static bool FindCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to, ECount kind,
                          int& count) noexcept;
    static void KeepCount(ICalendarSettings* calendar, const GUID& owner, int64_t from, int64_t to, ECount kind,
                          int count) noexcept;
    // Drops every kept day, count and table.
    static void Forget() noexcept;
    // A number of the outermost scope living on the thread, different for
    // every such scope opened in the process; 0 when no scope lives. Work
    // done once per step is keyed by it.
    static unsigned long long StepSerial() noexcept;
};

}  // namespace osgard::workingdays
