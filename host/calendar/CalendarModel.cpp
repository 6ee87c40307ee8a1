/*
 * Keeps working calendars for a project and for lines named by GUID, and places durations in them
 * as start and finish moments, counted in minutes from 1 January of year 1. A day is resolved from
 * the line's own special days, then the project's, then the holidays and the week, and the shift
 * set found gives its working spans. PlaceShiftSets works those spans out once per set and has to
 * run after each change of the sets; placement then only moves them to the day. Lines with no
 * settings are bare IDs in m_plainLines until an edit moves them to m_lines. Save writes the state
 * in one fixed order, and Load fills a separate model that replaces this one only when every check
 * has passed.
 */
#include "CalendarModel.h"

#include "common/ByteIO.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace kvcal {

namespace {

// The last day the calendar knows, with 1 January of year 1 as day 0. Forward placement stops
// here, and ReadLine refuses special days beyond it.
constexpr int64_t kLastDay = DaysFromCivil(9999, 12, 31);

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The working minutes of a day's spans placed on day 0 when they lie within
// the day in order, each ending before the next begins; 0 otherwise.
int64_t WholeDayMinutes(const std::vector<WorkSpan>& spans)
{
    // Spans 480..720 and 780..1020 give 240 + 240 = 480. A night span 1320..1800 ends past 1440
    // and gives 0, which sends placement to the day-by-day walk.
    int64_t total = 0, previousEnd = 0;
    for (const WorkSpan& s : spans) {
        if (s.begin < previousEnd || s.end <= s.begin || s.end > common::kMinutesPerDay)
            return 0;
        total += s.end - s.begin;
        previousEnd = s.end;
    }
    return total;
}

// Any seven days in a row hold this many working days, whichever weekday they begin on; the jumps
// over whole weeks rest on that.
int64_t WorkingDaysOfWeek(const std::array<int, 7>& week)
{
    int64_t n = 0;
    for (int t : week)
        n += common::IsNonWorkingDay(t) ? 0 : 1;
    return n;
}

// Monday comes first, as WeekdayMondayFirst indexes it: five working days, then two days off.
const std::array<int, 7> kDefaultWeek = {0, 0, 0, 0, 0, CAL_DAY_OFF, CAL_DAY_OFF};

constexpr uint32_t kMagic = 0x4C43564B;  // "KVCL"
// Load accepts this number only, so a change to the layout written by Save needs a new one, or
// older streams would be read with the wrong fields.
constexpr uint32_t kVersion = 1;

// Week and shift set are each led by a flag byte, so that "not set, use the project's" survives a
// round trip. A line with nothing of its own takes 6 bytes: two flags and a zero count. ReadLine
// has to read the same fields in the same order.
void WriteLine(common::ByteWriter& w, const LineCalendar& l)
{
    w.U8(l.week ? 1 : 0);
    if (l.week)
        for (int t : *l.week)
            w.I32(t);
    w.U8(l.normalShiftSet ? 1 : 0);
    if (l.normalShiftSet)
        w.I32(*l.normalShiftSet);
    w.U32(uint32_t(l.special.size()));
    for (auto& [day, s] : l.special) {
        w.I64(day);
        w.I32(s.dayType);
        w.I32(s.shiftSet);
        w.I32(s.mark);
    }
}

// Fills a calendar that the caller passes in empty: a field whose flag is 0 is left as it was.
// Gives false for a day outside the calendar or when the reader has failed.
bool ReadLine(common::ByteReader& r, LineCalendar& l)
{
    uint8_t hasWeek = 0, hasShiftSet = 0;
    if (r.U8(hasWeek) && hasWeek) {
        std::array<int, 7> week{};
        for (int& t : week)
            r.I32(t);
        l.week = week;
    }
    if (r.U8(hasShiftSet) && hasShiftSet) {
        int set = 0;
        r.I32(set);
        l.normalShiftSet = set;
    }
    uint32_t n = 0;
    // 20 is the size of one entry: 8 bytes for the day and three numbers of 4.
    if (!r.Count(n, 20))
        return false;
    for (uint32_t i = 0; i < n && r.Ok(); ++i) {
        int64_t day = 0;
        SpecialDay s;
        r.I64(day);
        r.I32(s.dayType);
        r.I32(s.shiftSet);
        r.I32(s.mark);
        if (day < 0 || day > kLastDay)
            return false;
        // A day named twice keeps the later entry.
        l.special[day] = s;
    }
    return r.Ok();
}

}  // namespace

namespace {

// Days before each month's first, in a common and in a leap year.
constexpr uint32_t kMonthStart[2][12] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
                                         {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335}};

}  // namespace

// Turns a date and time into minutes since the start of day 0; seconds and milliseconds are
// dropped. Fields out of range are pulled to the nearest valid value rather than refused, so every
// input gives a moment within years 1 to 9999.
int64_t MomentFromSystemTime(const SYSTEMTIME& t) noexcept
{
    // Fields within their ranges (a day up to the 28th is in every month)
    // are counted in unsigned arithmetic as they stand; others are held to
    // the calendar first.
    const uint32_t year = t.wYear, month = t.wMonth, day = t.wDay;
    // The subtractions are unsigned, so a zero year, month or day wraps to a huge number and fails
    // the test along with values that are too large.
    if (year - 1 < 9999 && month - 1 < 12 && day - 1 < 28 && t.wHour <= 23 && t.wMinute <= 59) {
        const uint32_t y = year - 1;
        // 1 January 2000: y = 1999, so 729635 + 499 - 19 + 4 + 0 + 1 - 1 = 730119 days.
        const uint32_t days =
            365 * y + y / 4 - y / 100 + y / 400 + kMonthStart[common::IsCivilLeapYear(year)][month - 1] + day - 1;
        // Widened before multiplying: the minutes up to year 9999 exceed 32 bits.
        return int64_t(uint64_t(days) * 1440 + uint32_t(t.wHour) * 60u + t.wMinute);
    }
    const int clampedYear = Clamp(t.wYear, 1, 9999), clampedMonth = Clamp(t.wMonth, 1, 12);
    // The day is held last, as its upper limit depends on the year and month already held: 31
    // February 2023 becomes 28 February.
    const int clampedDay = Clamp(t.wDay, 1, common::CivilDaysInMonth(clampedYear, clampedMonth));
    return DaysFromCivil(clampedYear, clampedMonth, clampedDay) * 1440 + Clamp(t.wHour, 0, 23) * 60 +
           Clamp(t.wMinute, 0, 59);
}

namespace {
// Shared by all models of the process and atomic, so that no two calls of Restamp get the same
// number, even on different threads.
std::atomic<uint64_t> g_lastStamp{0};
}  // namespace

void CalendarModel::Restamp() { m_stamp = ++g_lastStamp; }

// Starts with a usable project calendar: the default week and shift set 0, one shift from 8:00 to
// 17:00. The project's week and normal shift set must always hold a value, since Week, DayOf and
// DaysOf read the week without testing it; Load refuses a stream that lacks either.
CalendarModel::CalendarModel()
{
    Restamp();
    m_project.week = kDefaultWeek;
    m_project.normalShiftSet = 0;
    m_shiftSets.push_back({SHIFT{1, 8, 0, 17, 0}});
    PlaceShiftSets();
}

// Rebuilds the three tables that run parallel to m_shiftSets: spans placed on day 0, working
// minutes, and the minutes of a set that stays within its day (0 if it doesn't). They are indexed
// by shift set number, so they must be rebuilt before a new set is used.
void CalendarModel::PlaceShiftSets()
{
    m_setSpans.resize(m_shiftSets.size());
    m_setMinutes.resize(m_shiftSets.size());
    m_setWholeDay.resize(m_shiftSets.size());
    for (size_t i = 0; i < m_shiftSets.size(); ++i) {
        common::PlaceDayShifts(m_shiftSets[i], 0, m_setSpans[i]);
        m_setMinutes[i] = common::ShiftSetMinutes(m_shiftSets[i], common::MidnightRule::RunsIntoNextDay);
        m_setWholeDay[i] = WholeDayMinutes(m_setSpans[i]);
    }
}

// Gives the project for GUID_NULL and nullptr for an ID that isn't registered. All plain lines
// share one empty calendar, so the result says nothing about which line was asked for.
const LineCalendar* CalendarModel::Line(const GUID& id) const
{
    static const LineCalendar kNothingOwn;
    if (id == GUID_NULL)
        return &m_project;
    auto it = m_lines.find(id);
    if (it != m_lines.end())
        return &it->second;
    return m_plainLines.count(id) ? &kNothingOwn : nullptr;
}

// Gives a calendar that may be written to. A plain line is moved to m_lines first, so call this
// only after the other arguments have been checked: a refused edit would otherwise leave an empty
// calendar behind there.
LineCalendar* CalendarModel::EditableLine(const GUID& id)
{
    if (id == GUID_NULL)
        return &m_project;
    auto it = m_lines.find(id);
    if (it != m_lines.end())
        return &it->second;
    if (!m_plainLines.count(id))
        return nullptr;
    // The line must be in just one of the two containers: Save merges them without looking for
    // duplicates.
    LineCalendar* line = &m_lines.emplace(id, LineCalendar{}).first->second;
    m_plainLines.erase(id);
    PlainLinesChanged();
    return line;
}

// False for GUID_NULL, which stands for the project, and for an ID already registered in either
// container.
bool CalendarModel::AddLine(const GUID& id)
{
    if (id == GUID_NULL || m_lines.count(id))
        return false;
    // Registering a line changes no working time: the change flag stays, and
    // so does the stamp, as the new calendar holds nothing of its own and the
    // line's days, weeks and placements stay the project's (a plan registers
    // every link it gets: a kept working-day table survives that).
    if (!m_plainLines.insert(id).second)
        return false;
    PlainLinesChanged();
    return true;
}

bool CalendarModel::RemoveLine(const GUID& id)
{
    // An ID is in one container at most, so the sum is 0 or 1. GUID_NULL is in neither, which
    // keeps the project from being removed.
    if (m_lines.erase(id) + m_plainLines.erase(id) == 0)
        return false;
    PlainLinesChanged();
    Restamp();
    return true;
}

bool CalendarModel::IsRegistered(const GUID& id) const
{
    return id == GUID_NULL || m_lines.count(id) > 0 || m_plainLines.count(id) > 0;
}

// IDs only count up, and the counter is saved with the calendar, so the ID of a removed text isn't
// given out again, not even after a reload.
int CalendarModel::AddHolidayText(const std::u16string& text)
{
    int id = m_nextTextID++;
    m_holidayTexts[id] = text;
    Touch();
    return id;
}

// Holidays that refer to the text keep its ID; HolidayText then gives nullptr for them.
bool CalendarModel::RemoveHolidayText(int textID)
{
    if (!m_holidayTexts.erase(textID))
        return false;
    Touch();
    return true;
}

const std::u16string* CalendarModel::HolidayText(int textID) const
{
    auto it = m_holidayTexts.find(textID);
    return it == m_holidayTexts.end() ? nullptr : &it->second;
}

// A holiday has no year and comes back on the same date each year. A date already in the list only
// gets the new text ID, so a date appears once.
bool CalendarModel::AddHoliday(int day, int month, int textID)
{
    if (!common::IsValidCivilDate(2000, month, day))  // a leap year admits 29 February
        return false;
    for (Holiday& h : m_holidays)
        if (h.day == day && h.month == month) {
            h.textID = textID;
            Touch();
            return true;
        }
    m_holidays.push_back({day, month, textID});
    // Sorted by month and day, so that the order of adding doesn't show in the saved bytes, which
    // operator== compares.
    std::sort(m_holidays.begin(), m_holidays.end(),
              [](const Holiday& a, const Holiday& b) { return a.month != b.month ? a.month < b.month : a.day < b.day; });
    Touch();
    return true;
}

bool CalendarModel::RemoveHoliday(int day, int month)
{
    auto it = std::find_if(m_holidays.begin(), m_holidays.end(),
                           [&](const Holiday& h) { return h.day == day && h.month == month; });
    if (it == m_holidays.end())
        return false;
    m_holidays.erase(it);
    Touch();
    return true;
}

// Gives the number of the set, or -1 if a time is out of range. An identical set is reused instead
// of added. New sets go to the end and none is taken out, as line calendars and special days refer
// to sets by number. Hours stop at 23, so a finish at midnight has to be given as 0:00.
int CalendarModel::AddShiftSet(const std::vector<SHIFT>& shifts)
{
    for (const SHIFT& s : shifts)
        if (s.startHour < 0 || s.startHour > 23 || s.finishHour < 0 || s.finishHour > 23 || s.startMinute < 0 ||
            s.startMinute > 59 || s.finishMinute < 0 || s.finishMinute > 59)
            return -1;
    for (size_t i = 0; i < m_shiftSets.size(); ++i)
        if (m_shiftSets[i].size() == shifts.size() &&
            std::equal(shifts.begin(), shifts.end(), m_shiftSets[i].begin(), [](const SHIFT& a, const SHIFT& b) {
                // The whole record is compared, the shift's number included: the same times under
                // another number make another set.
                return std::memcmp(&a, &b, sizeof(SHIFT)) == 0;
            }))
            return int(i);
    m_shiftSets.push_back(shifts);
    PlaceShiftSets();
    Touch();
    return int(m_shiftSets.size() - 1);
}

// Doubles as the check that a shift set number exists. The pointer leads into m_shiftSets and may
// dangle after AddShiftSet, which can move the sets.
const std::vector<SHIFT>* CalendarModel::Shifts(int shiftSet) const
{
    if (shiftSet < 0 || size_t(shiftSet) >= m_shiftSets.size())
        return nullptr;
    return &m_shiftSets[size_t(shiftSet)];
}

// An unregistered line gets the project's week with no sign of it, whereas NormalShiftSet answers
// such a line with no value.
std::array<int, 7> CalendarModel::Week(const GUID& id) const
{
    const LineCalendar* l = Line(id);
    if (l && l->week)
        return *l->week;
    return *m_project.week;
}

// From here on the line has its own week, even if it equals the project's, and later changes to
// the project's week no longer reach it.
bool CalendarModel::SetWeek(const GUID& id, const std::array<int, 7>& week)
{
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    l->week = week;
    Touch();
    return true;
}

std::optional<int> CalendarModel::NormalShiftSet(const GUID& id) const
{
    const LineCalendar* l = Line(id);
    if (!l)
        return std::nullopt;
    return NormalSetOf(*l);
}

bool CalendarModel::SetNormalShiftSet(const GUID& id, int shiftSet)
{
    // Tested before EditableLine, so that a refused number doesn't move a plain line to m_lines.
    if (!Shifts(shiftSet))
        return false;
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    l->normalShiftSet = shiftSet;
    Touch();
    return true;
}

bool CalendarModel::IsHoliday(int64_t dayNumber) const
{
    // Spares turning the day number into a date on each lookup when there are no holidays.
    if (m_holidays.empty())
        return false;
    int y, m, d;
    CivilFromDays(dayNumber, y, m, d);
    for (const Holiday& h : m_holidays)
        if (h.day == d && h.month == m)
            return true;
    return false;
}

DayInfo CalendarModel::Day(const GUID& id, int64_t dayNumber) const { return DayOf(LineOrProject(id), dayNumber); }

// Resolves one day for a line. The line's special day wins over the project's, and the two are
// never merged: a line's entry hides the project's entry for that day entirely. Without an entry
// that gives a type, a holiday wins over the week. The shift set is the line's normal one unless
// an entry names another.
DayInfo CalendarModel::DayOf(const LineCalendar& lineCalendar, int64_t dayNumber) const
{
    const LineCalendar* line = &lineCalendar;
    auto special = [&](const LineCalendar& l) -> const SpecialDay* {
        auto it = l.special.find(dayNumber);
        return it == l.special.end() ? nullptr : &it->second;
    };
    int normal = NormalSetOf(*line);
    DayInfo info;
    info.shiftSet = normal;
    const SpecialDay* s = special(*line);
    if (!s && line != &m_project)
        s = special(m_project);
    if (s) {
        info.dayType = s->dayType;
        info.shiftSet = s->shiftSet;
        info.mark = s->mark;
        // Shift set and mark have already been taken from the entry; clearing the pointer only
        // sends the type to the holiday and week lookup below.
        if (info.dayType < 0)  // only a mark or a shift set was given: the type stays the default
            s = nullptr;
    }
    if (!s) {
        const auto& week = line->week ? *line->week : *m_project.week;
        info.dayType = IsHoliday(dayNumber) ? CAL_DAY_HOLIDAY : week[size_t(WeekdayMondayFirst(dayNumber))];
    }
    return info;
}

// Sets a day's type and shifts, or with type -1 drops the line's entry for that day together with
// its mark. A mark already on the day survives a change of type, as the entry is reused.
bool CalendarModel::SetDay(const GUID& id, int64_t dayNumber, int dayType, int shiftSet)
{
    if (dayType < -1 || dayType > CAL_DAY_HOLIDAY)
        return false;
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    if (dayType == -1) {
        l->special.erase(dayNumber);
        // This also covers clearing a day on a plain line: EditableLine has just moved it to
        // m_lines, and here it goes back. The project is never moved.
        if (l != &m_project && !HasOwn(*l)) {  // back among the lines without a calendar of their own
            m_plainLines.insert(id);
            m_lines.erase(id);
            PlainLinesChanged();
        }
    } else {
        SpecialDay& s = l->special[dayNumber];
        s.dayType = dayType;
        // A plain working day keeps the normal shifts; a non-standard day names its own.
        s.shiftSet = Shifts(shiftSet) && (dayType == CAL_DAY_NONSTANDARD || shiftSet != 0)
                         ? shiftSet
                         : *NormalShiftSet(id);
    }
    Touch();
    return true;
}

// Changes only the shift set if the day has an entry of its own; otherwise it makes one from the
// day as it stands.
bool CalendarModel::SetDayShiftSet(const GUID& id, int64_t dayNumber, int shiftSet)
{
    if (!Shifts(shiftSet))
        return false;
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    auto it = l->special.find(dayNumber);
    if (it == l->special.end()) {
        DayInfo current = Day(id, dayNumber);
        SpecialDay s;
        // A working day becomes non-standard, since it no longer follows the normal shifts; a day
        // off or holiday stays one and merely carries the set.
        s.dayType = common::IsNonWorkingDay(current.dayType) ? current.dayType : CAL_DAY_NONSTANDARD;
        // Copied because the new entry hides the project's entry for this day, mark included.
        s.mark = current.mark;
        it = l->special.emplace(dayNumber, s).first;
    }
    it->second.shiftSet = shiftSet;
    Touch();
    return true;
}

// Marks a day without fixing its type: a new entry gets type -1, so DayOf still takes the type
// from the holidays or the week.
bool CalendarModel::SetDayMark(const GUID& id, int64_t dayNumber, int mark)
{
    LineCalendar* l = EditableLine(id);
    if (!l)
        return false;
    auto it = l->special.find(dayNumber);
    if (it == l->special.end()) {
        SpecialDay s;
        s.dayType = -1;
        s.shiftSet = *NormalShiftSet(id);
        it = l->special.emplace(dayNumber, s).first;
    }
    it->second.mark = mark;
    Touch();
    return true;
}

// Lists the line's own entries only, not the project's, and leaves out those with type -1, which
// hold no day type.
std::vector<std::pair<int64_t, SpecialDay>> CalendarModel::SpecialDays(const GUID& id) const
{
    std::vector<std::pair<int64_t, SpecialDay>> out;
    if (const LineCalendar* l = Line(id))
        for (auto& [day, s] : l->special)
            if (s.dayType >= 0)
                out.emplace_back(day, s);
    return out;
}

// Gives the day's spans as placed on day 0, so the caller adds the day's first minute; nullptr
// means no work that day. Load doesn't check the shift set numbers of special days, so the range
// test here is what turns an unknown one into a day without work.
const std::vector<WorkSpan>* CalendarModel::DaySpansAtZero(const LineCalendar& line, int64_t dayNumber) const
{
    const DayInfo info = DayOf(line, dayNumber);
    if (common::IsNonWorkingDay(info.dayType) || info.shiftSet < 0 || size_t(info.shiftSet) >= m_setSpans.size())
        return nullptr;
    return &m_setSpans[size_t(info.shiftSet)];
}

// Gathers what placement needs for one line, so that the lookups by ID happen once and not for
// each day. The result points into the model and is good only until the model changes.
CalendarModel::LineDays CalendarModel::DaysOf(const GUID& id) const
{
    LineDays days;
    days.line = &LineOrProject(id);
    // With no special days and no holidays, the week alone decides each day. Only then may
    // wholeDay be set and whole weeks be skipped at once.
    days.plain = days.line->special.empty() && m_project.special.empty() && m_holidays.empty();
    days.week = days.line->week ? &*days.line->week : &*m_project.week;
    const int normal = NormalSetOf(*days.line);
    if (normal >= 0 && size_t(normal) < m_setSpans.size()) {
        days.normalSpans = &m_setSpans[size_t(normal)];
        if (days.plain)
            days.wholeDay = m_setWholeDay[size_t(normal)];
    }
    return days;
}

void CalendarModel::DaySpans(const GUID& id, int64_t dayNumber, std::vector<WorkSpan>& out) const
{
    out.clear();
    if (const std::vector<WorkSpan>* spans = DaySpansAtZero(LineOrProject(id), dayNumber)) {
        const int64_t base = dayNumber * common::kMinutesPerDay;
        for (const WorkSpan& s : *spans)
            out.push_back({s.begin + base, s.end + base});
    }
}

int64_t CalendarModel::WorkingMinutes(const GUID& id, const SYSTEMTIME& duration) const
{
    return WorkingMinutesOf(LineOrProject(id), duration);
}

// Reads the fields as counts: a month is 20 working days, a week (wDayOfWeek) 5, and a day is as
// long as the normal shift set. With a set of 540 minutes, 1 week, 2 days and 3 hours give 7 * 540
// + 180 = 3960. Days asked of a set without working time give -1; hours and minutes alone don't
// depend on the set.
int64_t CalendarModel::WorkingMinutesOf(const LineCalendar& line, const SYSTEMTIME& duration) const
{
    const int64_t days = int64_t(duration.wMonth) * 20 + int64_t(duration.wDayOfWeek) * 5 + duration.wDay;
    const int64_t loose = int64_t(duration.wHour) * 60 + duration.wMinute;
    const int normal = NormalSetOf(line);
    const int64_t dayLength = normal >= 0 && size_t(normal) < m_setMinutes.size() ? m_setMinutes[size_t(normal)] : 0;
    if (days > 0 && dayLength == 0)
        return -1;
    return days * dayLength + loose;
}

namespace {

// Time by the clock, for durations in calendar units: a month is 30 days and a week 7, each of
// 1440 minutes. One month and one day give 31 * 1440 = 44640.
int64_t CalendarSpan(const SYSTEMTIME& d)
{
    return (int64_t(d.wMonth) * 30 + int64_t(d.wDayOfWeek) * 7 + d.wDay) * 1440 + int64_t(d.wHour) * 60 + d.wMinute;
}

}  // namespace

// Places work at or after the given moment. Start is the first minute worked, so it can be later
// than from; finish is the end of the last minute worked, not the start of the next shift. Use
// both only on Ok: start may already be written when NoWorkingTime comes back.
PlaceResult CalendarModel::PlaceForward(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t& start,
                                        int64_t& finish) const
{
    if (duration.wMilliseconds > DURATION_CALENDAR_UNITS || from < 0)
        return PlaceResult::BadArgument;
    if (duration.wMilliseconds == DURATION_CALENDAR_UNITS) {
        start = from;
        finish = from + CalendarSpan(duration);
        return PlaceResult::Ok;
    }
    const LineDays days = DaysOf(id);
    int64_t remaining = WorkingMinutesOf(*days.line, duration);
    if (remaining < 0)
        return PlaceResult::NoWorkingTime;
    // No work to place: the moment is kept even if it falls outside working time.
    if (remaining == 0) {
        start = finish = from;
        return PlaceResult::Ok;
    }
    bool started = false;
    int64_t cursor = from;
    // Takes the working time of one day's spans from the cursor on.
    const auto take = [&](const std::vector<WorkSpan>& spans, int64_t day) {
        const int64_t base = day * common::kMinutesPerDay;
        common::DayVisit visit = common::DayVisit::Idle;
        for (const WorkSpan& z : spans) {
            const WorkSpan s{z.begin + base, z.end + base};
            // Clipping to the cursor also keeps time from being counted twice where spans overlap,
            // as when a night shift reaches into the next day's first one.
            int64_t b = std::max(s.begin, cursor);
            if (b >= s.end)
                continue;
            visit = common::DayVisit::Used;
            if (!started) {
                start = b;
                started = true;
            }
            // With shifts from 8:00 to 17:00, 3 hours from Friday 16:00 take 60 minutes on Friday
            // and 120 on Monday, so the finish is Monday 10:00.
            int64_t take = std::min(remaining, s.end - b);
            remaining -= take;
            cursor = b + take;
            if (remaining == 0) {
                finish = cursor;
                return common::DayVisit::Done;
            }
        }
        return visit;
    };
    // The walk begins a day early, as a shift begun the day before may still be running at from.
    // Days without work are counted only after the day of from itself.
    const int64_t firstDay = std::max<int64_t>(from / 1440 - 1, 0), countIdleAfter = from / 1440;
    if (days.wholeDay > 0) {
        // A plain calendar whose shifts lie within their day: a working day
        // wholly ahead of the cursor gives its whole length, and a run of
        // whole weeks their working days' length, so that only the days where
        // the work begins and ends are walked shift by shift.
        // The day before the begin's, which the walk below visits for a shift
        // running into the next day, has none here.
        const std::vector<WorkSpan>& spans = *days.normalSpans;
        const int64_t first = spans.front().begin, last = spans.back().end, dayLength = days.wholeDay;
        int64_t weekLength = -1;  // counted when first needed
        int idle = 0;
        for (int64_t day = countIdleAfter; day <= kLastDay; ++day) {
            common::DayVisit visit = common::DayVisit::Idle;
            if (!common::IsNonWorkingDay((*days.week)[size_t(common::WeekdayMondayFirst(day))])) {
                int64_t base = day * common::kMinutesPerDay;
                // Strictly more than a day must remain: the day on which the work ends has to go
                // through take, which finds the minute of the finish.
                if (cursor <= base + first && remaining > dayLength) {
                    if (!started) {
                        // Set before any jump over weeks, which moves base on.
                        start = base + first;
                        started = true;
                    }
                    // Never 0 here: this day is a working day and dayLength is positive, so the
                    // division below is sound.
                    if (weekLength < 0)
                        weekLength = WorkingDaysOfWeek(*days.week) * dayLength;
                    if (remaining > weekLength) {
                        // The -1 leaves at least one minute to place after the jump. At 540
                        // minutes a day and 5 days a week, 5400 minutes give 5399 / 2700 = 1 week,
                        // and 2700 remain to be walked. The second limit keeps the day within the
                        // calendar.
                        const int64_t weeks = std::min((remaining - 1) / weekLength, (kLastDay - day) / 7);
                        remaining -= weeks * weekLength;
                        day += weeks * 7;
                        base = day * common::kMinutesPerDay;
                        // The jump lands on the same weekday, so on a working day, and at its
                        // midnight all its shifts are still ahead.
                        cursor = base;
                    }
                    // Tested again because the jump may have left a day's work or less, which take
                    // must finish.
                    if (remaining > dayLength) {
                        remaining -= dayLength;
                        cursor = base + last;
                        idle = 0;
                        continue;
                    }
                }
                visit = take(spans, day);
            }
            if (visit == common::DayVisit::Done)
                return PlaceResult::Ok;
            // A day with work resets the count, so only an unbroken run of idle days gives up.
            // This also ends the search for a week made up of days off.
            if (visit == common::DayVisit::Used)
                idle = 0;
            else if (day > countIdleAfter && ++idle > common::kMaxIdleDays)
                return PlaceResult::NoWorkingTime;
        }
        return PlaceResult::NoWorkingTime;
    }
    // The general case, with special days, holidays or shifts past midnight: each day is resolved
    // on its own.
    const bool placed = common::WalkDaysForward(firstDay, kLastDay, countIdleAfter, [&](int64_t day) {
        const std::vector<WorkSpan>* spans = DaySpansAtZero(days, day);
        return spans ? take(*spans, day) : common::DayVisit::Idle;
    });
    return placed ? PlaceResult::Ok : PlaceResult::NoWorkingTime;
}

// The mirror of PlaceForward: work ends at or before from and is counted back. Work that begins
// before projectStart is still placed in full, with both moments set, and only the result tells of
// it.
PlaceResult CalendarModel::PlaceBackward(const GUID& id, const SYSTEMTIME& duration, int64_t from,
                                         int64_t projectStart, int64_t& start, int64_t& finish) const
{
    if (duration.wMilliseconds > DURATION_CALENDAR_UNITS || from < 0)
        return PlaceResult::BadArgument;
    // Reads start when called, so it may be used only after start has been written.
    auto result = [&] { return start < projectStart ? PlaceResult::BeforeProjectStart : PlaceResult::Ok; };
    if (duration.wMilliseconds == DURATION_CALENDAR_UNITS) {
        finish = from;
        start = from - CalendarSpan(duration);
        return result();
    }
    const LineDays days = DaysOf(id);
    int64_t remaining = WorkingMinutesOf(*days.line, duration);
    if (remaining < 0)
        return PlaceResult::NoWorkingTime;
    if (remaining == 0) {
        start = finish = from;
        return result();
    }
    bool started = false;
    int64_t cursor = from;
    // Takes the working time of one day's spans, last first, up to the cursor.
    const auto take = [&](const std::vector<WorkSpan>& spans, int64_t day) {
        const int64_t base = day * common::kMinutesPerDay;
        common::DayVisit visit = common::DayVisit::Idle;
        for (auto z = spans.rbegin(); z != spans.rend(); ++z) {
            const WorkSpan s{z->begin + base, z->end + base};
            // Clipped to the cursor from above, so time already taken by a later span isn't
            // counted again.
            int64_t e = std::min(s.end, cursor);
            if (e <= s.begin)
                continue;
            visit = common::DayVisit::Used;
            if (!started) {
                finish = e;
                started = true;
            }
            // With shifts from 8:00 to 17:00, 3 hours back from Monday 10:00 take 120 minutes on
            // Monday and 60 on Friday, so the start is Friday 16:00.
            int64_t take = std::min(remaining, e - s.begin);
            remaining -= take;
            cursor = e - take;
            if (remaining == 0) {
                start = cursor;
                return common::DayVisit::Done;
            }
        }
        return visit;
    };
    if (days.wholeDay > 0) {
        // As forward: whole days and whole weeks behind the cursor at once.
        const std::vector<WorkSpan>& spans = *days.normalSpans;
        const int64_t first = spans.front().begin, last = spans.back().end, dayLength = days.wholeDay;
        int64_t weekLength = -1;  // counted when first needed
        int idle = 0;
        // No extra day is needed at this end: shifts of the day after from begin later than from,
        // and a night shift of the day before is met on the next step back.
        for (int64_t day = from / 1440; day >= 0; --day) {
            common::DayVisit visit = common::DayVisit::Idle;
            if (!common::IsNonWorkingDay((*days.week)[size_t(common::WeekdayMondayFirst(day))])) {
                int64_t base = day * common::kMinutesPerDay;
                // The whole day lies behind the cursor and more than it remains, so the day on
                // which the work begins is left to take.
                if (cursor >= base + last && remaining > dayLength) {
                    if (!started) {
                        finish = base + last;
                        started = true;
                    }
                    if (weekLength < 0)
                        weekLength = WorkingDaysOfWeek(*days.week) * dayLength;
                    if (remaining > weekLength) {
                        // As forward, at least one minute stays to be placed; day / 7 keeps the
                        // jump from passing day 0.
                        const int64_t weeks = std::min((remaining - 1) / weekLength, day / 7);
                        remaining -= weeks * weekLength;
                        day -= weeks * 7;
                        base = day * common::kMinutesPerDay;
                        // The end of the day landed on, so that all its shifts lie behind the
                        // cursor.
                        cursor = base + common::kMinutesPerDay;
                    }
                    if (remaining > dayLength) {
                        remaining -= dayLength;
                        cursor = base + first;
                        idle = 0;
                        continue;
                    }
                }
                visit = take(spans, day);
            }
            if (visit == common::DayVisit::Done)
                return result();
            if (visit == common::DayVisit::Used)
                idle = 0;
            else if (++idle > common::kMaxIdleDays)
                return PlaceResult::NoWorkingTime;
        }
        return PlaceResult::NoWorkingTime;
    }
    const bool placed = common::WalkDaysBackward(from / 1440, 0, [&](int64_t day) {
        const std::vector<WorkSpan>* spans = DaySpansAtZero(days, day);
        return spans ? take(*spans, day) : common::DayVisit::Idle;
    });
    return placed ? result() : PlaceResult::NoWorkingTime;
}

// Equal content has to give equal bytes, as operator== compares them; hence the sorted lines.
// Although const, this fills the kept order of the plain lines, so two threads must not call it on
// one model at the same time.
std::vector<uint8_t> CalendarModel::Save() const
{
    // The lines in the order of their IDs' bytes (as GUID's operator< puts
    // them), each ID's bytes taken as two big-endian numbers once rather than
    // compared byte by byte at every step of the sort: a plan has a calendar
    // line per job.
    static_assert(std::endian::native == std::endian::little);
    struct SOrdered {
        uint64_t high, low;
        const GUID* id;
        const LineCalendar* line;
    };
    const auto ordered = [](const GUID& id, const LineCalendar* line) {
        // On a little-endian machine the first byte of the ID loads as the lowest; swapping makes
        // it the highest, so comparing the numbers compares the bytes in order. An ID beginning 01
        // 00 then sorts after one beginning 00 FF.
        uint64_t high = 0, low = 0;
        std::memcpy(&high, &id, 8);
        std::memcpy(&low, reinterpret_cast<const uint8_t*>(&id) + 8, 8);
        return SOrdered{__builtin_bswap64(high), __builtin_bswap64(low), &id, line};
    };
    const auto before = [](const SOrdered& a, const SOrdered& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    };
    // Must outlive the lists below, which hold pointers to it for each plain line.
    const LineCalendar nothingOwn;
    // The sorted order is kept between calls, so saving again without a change to the plain lines
    // skips the sort.
    if (!m_plainOrderKnown) {
        std::vector<SOrdered> plain;
        plain.reserve(m_plainLines.size());
        for (const GUID& id : m_plainLines)
            plain.push_back(ordered(id, &nothingOwn));
        std::sort(plain.begin(), plain.end(), before);
        m_plainOrder.clear();
        m_plainOrder.reserve(plain.size());
        for (const SOrdered& l : plain)
            m_plainOrder.push_back(*l.id);
        m_plainOrderKnown = true;
    }
    // The lines with a calendar of their own (a few) sorted, then merged with
    // the others (no line is in both).
    std::vector<SOrdered> own;
    own.reserve(m_lines.size());
    for (auto& [id, line] : m_lines)
        own.push_back(ordered(id, &line));
    std::sort(own.begin(), own.end(), before);
    std::vector<SOrdered> lines;
    lines.reserve(own.size() + m_plainOrder.size());
    auto nextOwn = own.begin();
    for (const GUID& id : m_plainOrder) {
        const SOrdered plain = ordered(id, &nothingOwn);
        for (; nextOwn != own.end() && before(*nextOwn, plain); ++nextOwn)
            lines.push_back(*nextOwn);
        lines.push_back(plain);
    }
    // Own lines that sort after the last plain one.
    lines.insert(lines.end(), nextOwn, own.end());

    // May run twice, so it must not change anything. Load reads the same fields in the same order.
    const auto write = [&](common::ByteWriter& w) {
        w.U32(kMagic);
        w.U32(kVersion);
        w.I32(m_nextTextID);
        WriteLine(w, m_project);
        w.U32(uint32_t(lines.size()));
        for (const SOrdered& l : lines) {
            w.Guid(*l.id);
            WriteLine(w, *l.line);
        }
        w.U32(uint32_t(m_shiftSets.size()));
        for (auto& set : m_shiftSets) {
            w.U32(uint32_t(set.size()));
            for (const SHIFT& s : set) {
                w.I32(s.number);
                w.I32(s.startHour);
                w.I32(s.startMinute);
                w.I32(s.finishHour);
                w.I32(s.finishMinute);
            }
        }
        w.U32(uint32_t(m_holidays.size()));
        for (const Holiday& h : m_holidays) {
            w.I32(h.day);
            w.I32(h.month);
            w.I32(h.textID);
        }
        w.U32(uint32_t(m_holidayTexts.size()));
        for (auto& [id, text] : m_holidayTexts) {
            w.I32(id);
            w.Text(text);
        }
    };
    // Written in place into room for the most the model can take (every line
    // with a week and a shift set), cut to what was written; should the room
    // fall short, the bytes are written again into a growing vector.
    const auto lineMost = [](const LineCalendar& l) { return size_t(1 + 7 * 4 + 1 + 4 + 4) + 20 * l.special.size(); };
    size_t most = 4 + 4 + 4 + lineMost(m_project) + 4 + lines.size() * 16 + 4 + 12 * m_holidays.size() + 4 + 4;
    for (const SOrdered& l : lines)
        most += lineMost(*l.line);
    for (auto& set : m_shiftSets)
        most += 4 + 20 * set.size();
    for (auto& [id, text] : m_holidayTexts)
        most += 4 + 4 + 2 * text.size();
    std::vector<uint8_t> bytes(most);
    common::ByteWriter room(bytes.data(), bytes.size());
    write(room);
    if (SUCCEEDED(room.Status())) {
        bytes.resize(room.Position());
        return bytes;
    }
    common::ByteWriter w;
    write(w);
    return w.TakeBytes();
}

// On failure gives false with a reason in error, if one is wanted, and leaves this model as it
// was, since everything is read into m first.
bool CalendarModel::Load(const uint8_t* data, size_t size, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    common::ByteReader r(data, data ? size : 0);
    uint32_t magic = 0, version = 0;
    if (!data || !r.U32(magic) || magic != kMagic)
        return fail("not a calendar stream");
    if (!r.U32(version) || version != kVersion)
        return fail("unknown calendar stream version");
    CalendarModel m;
    // The constructor's default set must go, or the stream's set 0 would end up as number 1.
    m.m_shiftSets.clear();
    r.I32(m.m_nextTextID);
    // Emptied so that a week or shift set absent from the stream is noticed below rather than
    // covered by the defaults.
    m.m_project = LineCalendar{};
    if (!ReadLine(r, m.m_project) || !m.m_project.week || !m.m_project.normalShiftSet)
        return fail("damaged project calendar");
    uint32_t n = 0;
    // The least a line takes: 16 bytes of ID, two flags and a count of 4.
    if (!r.Count(n, 16 + 6))
        return fail("damaged line list");
    // Most lines have no calendar of their own: their set is made to the
    // count at once rather than grown and rehashed as they come.
    m.m_plainLines.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        GUID id{};
        r.Guid(id);
        LineCalendar l;
        if (!ReadLine(r, l) || id == GUID_NULL)
            return fail("damaged line calendar");
        // A line named twice keeps the later calendar.
        if (HasOwn(l)) {
            m.m_plainLines.erase(id);
            m.m_lines[id] = std::move(l);
        } else {
            if (!m.m_lines.empty())
                m.m_lines.erase(id);
            m.m_plainLines.insert(id);
        }
    }
    if (!r.Count(n, 4))
        return fail("damaged shift sets");
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t count = 0;
        if (!r.Count(count, 20))
            return fail("damaged shift set");
        std::vector<SHIFT> set(count);
        for (SHIFT& s : set) {
            r.I32(s.number);
            r.I32(s.startHour);
            r.I32(s.startMinute);
            r.I32(s.finishHour);
            r.I32(s.finishMinute);
            if (s.startHour < 0 || s.startHour > 23 || s.finishHour < 0 || s.finishHour > 23 || s.startMinute < 0 ||
                s.startMinute > 59 || s.finishMinute < 0 || s.finishMinute > 59)
                return fail("shift time out of range");
        }
        m.m_shiftSets.push_back(std::move(set));
    }
    // The tables still describe the constructor's set until this is run on the sets just read.
    m.PlaceShiftSets();
    if (!r.Count(n, 12))
        return fail("damaged holidays");
    for (uint32_t i = 0; i < n; ++i) {
        Holiday h{};
        r.I32(h.day);
        r.I32(h.month);
        r.I32(h.textID);
        // The same test as in AddHoliday, with a leap year so that 29 February passes.
        if (!common::IsValidCivilDate(2000, h.month, h.day))
            return fail("holiday date out of range");
        m.m_holidays.push_back(h);
    }
    if (!r.Count(n, 8))
        return fail("damaged holiday texts");
    for (uint32_t i = 0; i < n; ++i) {
        int id = 0;
        std::u16string text;
        r.I32(id);
        if (!r.Text(text))
            return fail("damaged holiday text");
        m.m_holidayTexts[id] = std::move(text);
    }
    if (!r.Ok())
        return fail("truncated calendar stream");
    // Checked only now because the shift sets come after the lines in the stream, so their number
    // wasn't known earlier.
    auto validSet = [&](int set) { return set >= 0 && size_t(set) < m.m_shiftSets.size(); };
    if (!validSet(*m.m_project.normalShiftSet))
        return fail("normal shift set out of range");
    for (auto& [id, l] : m.m_lines)
        if (l.normalShiftSet && !validSet(*l.normalShiftSet))
            return fail("line shift set out of range");
    *this = std::move(m);
    return true;
}

// Compares all that is saved, including the counter for text IDs: two models with the same
// calendars differ if one has given out more IDs. The stamp isn't saved and plays no part.
bool CalendarModel::operator==(const CalendarModel& o) const { return Save() == o.Save(); }

}  // namespace kvcal
