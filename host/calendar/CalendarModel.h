// The working calendar itself: the week, shift sets, holidays, dated special
// days, calendars of registered lines, and the placement of work in working
// time. Plain C++ with no COM, so that the object, its persistence and the
// benchmark share one model.
#pragma once

#include "common/CivilDays.h"
#include "common/GuidHash.h"
#include "common/PlanDate.h"
#include "common/WorkingTime.h"
#include "idl/Calendar.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kvcal {

// Days and moments are civil days (common/CivilDays.h): day 0 is 1 January
// of year 1, a moment is a day number * 1440 + the minute of the day.
using common::CivilFromDays;
using common::DaysFromCivil;
using common::WeekdayMondayFirst;
int64_t MomentFromSystemTime(const SYSTEMTIME& t) noexcept;  // seconds dropped, fields held to the calendar
using common::SystemTimeFromMoment;  // moments before day 0 taken as day 0

struct DayInfo {
    int dayType = CAL_DAY_WORKING;
    int shiftSet = 0;
    int mark = 0;
};

struct SpecialDay {
    int dayType = CAL_DAY_WORKING;
    int shiftSet = 0;
    int mark = 0;
};

// What a registered line changes of the project calendar.
struct LineCalendar {
    std::optional<std::array<int, 7>> week;
    std::optional<int> normalShiftSet;
    std::map<int64_t, SpecialDay> special;  // by day number
};

struct Holiday {
    int day;
    int month;
    int textID;
};

using common::WorkSpan;

enum class PlaceResult { Ok, BeforeProjectStart, NoWorkingTime, BadArgument };

class CalendarModel {
public:
    CalendarModel();

    // Registered lines (GUID_NULL is the project calendar and always exists).
    bool AddLine(const GUID& id);
    bool RemoveLine(const GUID& id);
    bool IsRegistered(const GUID& id) const;
    // False when no registered line holds a calendar of its own, so that
    // every line reads the project's days.
    bool HasLineCalendars() const { return !m_lines.empty(); }

    int AddHolidayText(const std::u16string& text);
    bool RemoveHolidayText(int textID);
    const std::u16string* HolidayText(int textID) const;
    int HolidayTextCount() const { return int(m_holidayTexts.size()); }
    bool AddHoliday(int day, int month, int textID);
    bool RemoveHoliday(int day, int month);
    const std::vector<Holiday>& Holidays() const { return m_holidays; }

    // A set equal to an existing one gives that set's number.
    int AddShiftSet(const std::vector<SHIFT>& shifts);
    const std::vector<SHIFT>* Shifts(int shiftSet) const;
    int ShiftSetCount() const { return int(m_shiftSets.size()); }

    std::array<int, 7> Week(const GUID& id) const;
    bool SetWeek(const GUID& id, const std::array<int, 7>& week);
    std::optional<int> NormalShiftSet(const GUID& id) const;  // none for an unregistered line
    bool SetNormalShiftSet(const GUID& id, int shiftSet);

    // Every date gets an answer: an unregistered line reads the project calendar.
    DayInfo Day(const GUID& id, int64_t dayNumber) const;
    bool SetDay(const GUID& id, int64_t dayNumber, int dayType, int shiftSet);
    bool SetDayShiftSet(const GUID& id, int64_t dayNumber, int shiftSet);
    bool SetDayMark(const GUID& id, int64_t dayNumber, int mark);
    std::vector<std::pair<int64_t, SpecialDay>> SpecialDays(const GUID& id) const;

    // The working spans that belong to a calendar day, in shift order: an
    // overnight shift ends on the next day; a shift that starts earlier in
    // the day than the one before it, and every shift after an overnight or
    // such a shift, lies on the next day.
    void DaySpans(const GUID& id, int64_t dayNumber, std::vector<WorkSpan>& out) const;

    // Calls each(begin, end) for the spans of the days [firstDay, lastDay],
    // day by day as DaySpans gives them; days before year 1 or after year
    // 9999 have none.
    template <class Each>
    void EachDaySpan(const GUID& id, int64_t firstDay, int64_t lastDay, Each&& each) const
    {
        firstDay = std::max(firstDay, DaysFromCivil(1, 1, 1));
        lastDay = std::min(lastDay, DaysFromCivil(9999, 12, 31));
        const LineDays days = DaysOf(id);
        for (int64_t day = firstDay; day <= lastDay; ++day)
            if (const std::vector<WorkSpan>* spans = DaySpansAtZero(days, day)) {
                const int64_t base = day * common::kMinutesPerDay;
                for (const WorkSpan& s : *spans)
                    each(s.begin + base, s.end + base);
            }
    }

    // Places work that begins at `from` (forward) or ends at `from`
    // (backward); the duration record is months, weeks, days, hours,
    // minutes and the unit kind (see Calendar.h).
    PlaceResult PlaceForward(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t& start,
                             int64_t& finish) const;
    PlaceResult PlaceBackward(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t projectStart,
                              int64_t& start, int64_t& finish) const;
    // Working minutes a duration record stands for on this line's calendar;
    // -1 when the calendar has no working time in its normal shift set.
    int64_t WorkingMinutes(const GUID& id, const SYSTEMTIME& duration) const;

    // A number for what the model holds, new after every change and unique in
    // the process: two models with the same stamp answer every question of
    // working time alike (a copy keeps the stamp of what it copied). Only
    // whether a line is registered, and so whether it has a shift set of its
    // own to give, may differ: registering a line keeps the stamp.
    uint64_t Stamp() const { return m_stamp; }

    bool Modified() const { return m_modified; }
    void SetModified(bool m) { m_modified = m; }

    // Persistence: our own little-endian stream (host/FORMATS.md).
    std::vector<uint8_t> Save() const;
    // Refuses damaged data and leaves the model as it was.
    bool Load(const uint8_t* data, size_t size, std::string* error = nullptr);
    bool operator==(const CalendarModel& o) const;

private:
    // A registered line's calendar (an empty one for a line with nothing of
    // its own), the project's for GUID_NULL, null for an unregistered line.
    const LineCalendar* Line(const GUID& id) const;
    // The calendar a line reads: its own, or the project's when it has none.
    // A line with nothing of its own reads every day and placement as the
    // project does, so only the few lines that have something are looked up,
    // and none while no line has.
    const LineCalendar& LineOrProject(const GUID& id) const
    {
        if (m_lines.empty())
            return m_project;
        auto it = m_lines.find(id);
        return it == m_lines.end() ? m_project : it->second;
    }
    // The normal shift set a line's days take: its own, or the project's.
    int NormalSetOf(const LineCalendar& line) const
    {
        return line.normalShiftSet ? *line.normalShiftSet : *m_project.normalShiftSet;
    }
    DayInfo DayOf(const LineCalendar& line, int64_t dayNumber) const;
    int64_t WorkingMinutesOf(const LineCalendar& line, const SYSTEMTIME& duration) const;
    // The working spans of a day of `line` placed on day 0 (add the day's
    // first moment); null for a day without working time.
    const std::vector<WorkSpan>* DaySpansAtZero(const LineCalendar& line, int64_t dayNumber) const;
    // What a walk over the days of one line reads, looked up once. A line
    // whose calendar and the project's have no special days, in a model
    // without holidays, is plain: each of its days is its week day with the
    // normal shifts.
    struct LineDays {
        const LineCalendar* line = nullptr;
        bool plain = false;
        const std::array<int, 7>* week = nullptr;
        const std::vector<WorkSpan>* normalSpans = nullptr;  // null when the set is unknown
        // A plain line's working minutes of a day when its normal shifts lie
        // within the day, in order (see m_setWholeDay); else 0.
        int64_t wholeDay = 0;
    };
    LineDays DaysOf(const GUID& id) const;
    const std::vector<WorkSpan>* DaySpansAtZero(const LineDays& days, int64_t dayNumber) const
    {
        if (!days.plain)
            return DaySpansAtZero(*days.line, dayNumber);
        if (common::IsNonWorkingDay((*days.week)[size_t(common::WeekdayMondayFirst(dayNumber))]))
            return nullptr;
        return days.normalSpans;
    }
    void PlaceShiftSets();
    // The line's own calendar, made when it has none yet (may throw).
    LineCalendar* EditableLine(const GUID& id);
    // Whether a line's calendar holds anything of its own.
    static bool HasOwn(const LineCalendar& line)
    {
        return line.week || line.normalShiftSet || !line.special.empty();
    }
    bool IsHoliday(int64_t dayNumber) const;
    void Touch()
    {
        m_modified = true;
        Restamp();
    }
    void Restamp();

    LineCalendar m_project;
    // The registered lines, each in one of the two: those with a calendar of
    // their own (looked up for every placement of a job: usually none or a
    // few), and those without (only registered). The stream writes them
    // together in GUID order (Save sorts).
    std::unordered_map<GUID, LineCalendar, common::GuidHash> m_lines;
    std::unordered_set<GUID, common::GuidHash> m_plainLines;
    // The lines without a calendar of their own in the order Save writes
    // them, made by a save and kept until that set changes: a plan saved
    // again walks one array, not a hash set's nodes spread over the heap.
    mutable std::vector<GUID> m_plainOrder;
    mutable bool m_plainOrderKnown = false;
    void PlainLinesChanged() noexcept
    {
        if (m_plainOrderKnown || !m_plainOrder.empty()) {
            m_plainOrderKnown = false;
            std::vector<GUID>().swap(m_plainOrder);
        }
    }
    std::vector<std::vector<SHIFT>> m_shiftSets;
    // Each shift set placed on day 0 (PlaceDayShifts), beside m_shiftSets:
    // a day's spans are the same from day to day but for its first moment.
    std::vector<std::vector<WorkSpan>> m_setSpans;
    // Each shift set's working minutes (a day's length in a duration).
    std::vector<int64_t> m_setMinutes;
    // Each set's working minutes where its spans on day 0 lie within the day
    // in order, one ending before the next begins (a whole day's work is
    // then their sum, from the first begin to the last end); 0 otherwise.
    std::vector<int64_t> m_setWholeDay;
    std::vector<Holiday> m_holidays;
    std::map<int, std::u16string> m_holidayTexts;
    int m_nextTextID = 1;
    bool m_modified = false;
    uint64_t m_stamp = 0;
};

}  // namespace kvcal
