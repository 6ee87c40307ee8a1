// The calendar part of the MS Project export: the project calendar and the
// jobs' own calendars as week days, dated periods and working times.
#include "exchange/msproject/MsProjectCalendar.h"
#include "exchange/msproject/MsProjectExport.h"

#include "exchange/Automation.h"

#include <kvcom/text.h>

#include <cmath>

namespace osgard {

namespace {

constexpr const char16_t* kErrWeek = u"Ошибка при экспорте стандартной рабочей недели.";
constexpr const char16_t* kErrProjectCalendar = u"Ошибка при получении календаря проекта.";
// The number of Shift objects a day offers, Shift1 to Shift5, and so the most working spans one
// day can take.
constexpr int kShiftObjects = 5;
constexpr int kDayMinutes = 1440;

// Reads one shift set into a vector and frees the array the calendar allocated. A failed read
// gives an empty list, which WriteShifts takes as "keep the day's hours"; a positive count without
// an array raises the week error, and a negative count is read as zero.
std::vector<SHIFT> ShiftsOf(ICalendarSettings* calendar, int shiftSet)
{
    SHIFT* list = nullptr;
    int count = 0;
    if (FAILED(calendar->GetShifts(shiftSet, &list, &count)))
        return {};
    if (!list && count > 0)
        throw std::u16string(kErrWeek);
    std::vector<SHIFT> shifts(list, list + std::max(count, 0));
    CoTaskMemFree(list);
    return shifts;
}

// Marks the day as working and replaces its hours with those of the shift set. With no spans to
// write, the hours already in the day stay.
void WriteShifts(IDispatch* day, ICalendarSettings* calendar, int shiftSet)
{
    AutoPut(day, u"Working", AutoArg(true));
    const std::vector<MinuteSpan> spans = MsProjectWorkingTimes(ShiftsOf(calendar, shiftSet));
    if (spans.empty())
        return;
    const char16_t* names[kShiftObjects] = {u"Shift1", u"Shift2", u"Shift3", u"Shift4", u"Shift5"};
    // All five are cleared first; a day that had three shifts and now gets two would otherwise
    // keep the third.
    for (const char16_t* name : names)
        AutoCall(AutoGet(day, name).Object().Get(), u"Clear");
    for (size_t i = 0; i < spans.size(); ++i) {
        kv::ComPtr<IDispatch> shift = AutoGet(day, names[i]).Object();
        // Times of day are passed as fractions of a day: 08:00 is 480 minutes, so 480 / 1440 =
        // 0.333.
        AutoPut(shift.Get(), u"Start", AutoArg::Date(spans[i].from / double(kDayMinutes)));
        AutoPut(shift.Get(), u"Finish", AutoArg::Date(spans[i].to / double(kDayMinutes)));
    }
}

// Gives the date at midnight; a date that cannot be converted throws, so no period is written for
// it.
double DayDate(int year, int month, int day)
{
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    DATE date = 0;
    if (!SystemTimeToVariantTime(&st, &date))
        throw AutomationFailure{E_INVALIDARG};
    return std::floor(date);
}

}  // namespace

// Turns shifts into minute spans that fit one day. Shifts 8-16, 16-0 and 0-8 first become 480-960,
// 960-1440 and 1440-1920; the second is cut to 1439, the first two join into 480-1439, and the
// third, starting after midnight, is left out.
std::vector<MinuteSpan> MsProjectWorkingTimes(const std::vector<SHIFT>& shifts)
{
    std::vector<MinuteSpan> spans;
    if (shifts.empty())
        return spans;
    const int firstStart = shifts[0].startHour * 60 + shifts[0].startMinute;
    int nextDay = 0;
    for (const SHIFT& s : shifts) {
        MinuteSpan span{s.startHour * 60 + s.startMinute + nextDay, s.finishHour * 60 + s.finishMinute + nextDay};
        // An end at or before the first shift's start means that the shift runs past midnight.
        // From then on nextDay moves every later shift by a day, and the test on it keeps the
        // shift from being applied twice.
        if (span.to - nextDay <= firstStart && nextDay == 0) {
            span.to += kDayMinutes;
            nextDay = kDayMinutes;
        }
        spans.push_back(span);
    }
    for (size_t i = 0; i < spans.size(); ++i) {
        // 1440 minutes would be 1.0, already the next day as a date value, so the last end allowed
        // is 23:59. A span 1200-1920 is split into 1200-1439 and 1440-1920.
        if (spans[i].from < kDayMinutes && spans[i].to > kDayMinutes - 1) {
            const int end = spans[i].to;
            spans[i].to = kDayMinutes - 1;
            if (end > kDayMinutes)
                spans.insert(spans.begin() + long(i) + 1, MinuteSpan{kDayMinutes, end});
            break;
        }
    }
    std::vector<MinuteSpan> merged;
    for (const MinuteSpan& s : spans) {
        // Only spans that touch exactly are joined, which saves Shift objects; a lunch break
        // between 720 and 780 keeps its two spans apart.
        if (!merged.empty() && s.from == merged.back().to)
            merged.back().to = s.to;
        else
            merged.push_back(s);
    }
    std::vector<MinuteSpan> written;
    for (const MinuteSpan& s : merged)
        if (s.from < kDayMinutes)
            written.push_back(s);
    // Too many spans stop the export with a message instead of losing working time silently.
    if (written.size() > size_t(kShiftObjects))
        throw std::u16string(kErrTooManyShifts);
    return written;
}

kv::ComPtr<IDispatch> ExportMsProjectCalendar(const MsProjectContext& context, IPlanJobLine* job)
{
    if (!context.calendar || !context.application || !context.project)
        return nullptr;
    // Stays GUID_NULL for the project, so the same calendar calls below serve both the project and
    // a job.
    GUID id{};
    std::u16string number;
    if (job) {
        job->GetID(&id);
        BSTR text = nullptr;
        job->GetNumber(&text);
        number = text ? text : u"";
        SysFreeString(text);
    }
    ICalendarSettings* calendar = context.calendar;
    int projectSet = 0, ownSet = 0, projectWeek[7] = {}, week[7] = {}, specialCount = 0;
    calendar->GetJobShiftSet(GUID_NULL, &projectSet);
    calendar->GetWeek(GUID_NULL, projectWeek);
    if (FAILED(calendar->GetJobShiftSet(id, &ownSet)))
        return nullptr;
    calendar->GetWeek(id, week);
    calendar->GetSpecialDayCount(id, &specialCount);
    // A job with the project's shift set and week and no special days needs no calendar of its
    // own.
    if (job && ownSet == projectSet && std::equal(week, week + 7, projectWeek) && specialCount == 0)
        return nullptr;

    kv::ComPtr<IDispatch> target = AutoGet(context.project, u"Calendar").Object();
    if (!target)
        throw std::u16string(kErrProjectCalendar);
    if (job) {
        const std::u16string jobError = u"Ошибка при экспорте календаря работы №" + number;
        const std::u16string name = u"Календарь работы №" + number;
        AutoResult baseName = AutoGet(target.Get(), u"Name");
        VARIANT copyFrom{};
        VariantCopy(&copyFrom, baseName.Put());
        std::u16string from = copyFrom.vt == VT_BSTR && copyFrom.bstrVal ? copyFrom.bstrVal : u"";
        VariantClear(&copyFrom);
        // The new calendar starts as a copy of the project's, so the project calendar has to be
        // written before any job's. The call only tells success, hence the lookup by name
        // afterwards.
        if (!AutoCall(context.application, u"BaseCalendarCreate", {AutoArg(name), AutoArg(from)}).IsTrue())
            throw jobError;
        kv::ComPtr<IDispatch> calendars = AutoGet(context.project, u"BaseCalendars").Object();
        if (!calendars)
            throw jobError;
        target = AutoGet(calendars.Get(), u"Item", {AutoArg(name)}).Object();
        if (!target)
            throw jobError;
    }
    kv::ComPtr<IDispatch> weekDays = AutoGet(target.Get(), u"WeekDays").Object();
    if (!weekDays)
        throw std::u16string(kErrWeek);
    for (int i = 0; i < 7; ++i) {  // the plan's week starts on Monday, MS Project's on Sunday (1)
        // Monday, i = 0, gives item 2; Sunday, i = 6, gives item 1.
        kv::ComPtr<IDispatch> day = AutoGet(weekDays.Get(), u"Item", {AutoArg((i + 1) % 7 + 1)}).Object();
        // 0 is a working day with the calendar's own shifts and 1 a day off; any other value
        // leaves the day as it is.
        if (week[i] == 0)
            WriteShifts(day.Get(), calendar, ownSet);
        else if (week[i] == 1)
            AutoPut(day.Get(), u"Working", AutoArg(false));
    }
    for (int i = 0; i < specialCount; ++i) {
        int d = 0, m = 0, y = 0, type = 0, set = 0;
        if (FAILED(calendar->GetSpecialDay(id, i, &d, &m, &y, &type, &set)))
            continue;
        kv::ComPtr<IDispatch> period = AutoGet(target.Get(), u"Period", {AutoArg::Date(DayDate(y, m, d))}).Object();
        // Type 0 works by the calendar's usual shift set, type 1 by the set named for that day,
        // and the rest are days off.
        if (type == 0)
            WriteShifts(period.Get(), calendar, ownSet);
        else if (type == 1)
            WriteShifts(period.Get(), calendar, set);
        else
            AutoPut(period.Get(), u"Working", AutoArg(false));
    }
    // Yearly holidays of the project, for the years the project spans; none
    // when the project has no dates.
    if (!job && context.hasDates) {
        int holidays = 0;
        calendar->GetHolidayCount(&holidays);
        for (int i = 0; i < holidays; ++i) {
            int d = 0, m = 0, text = 0;
            if (FAILED(calendar->GetHoliday(i, &d, &m, &text)))
                continue;
            // Both end years count in full: a project from November 2023 to February 2025 gets the
            // holiday in 2023, 2024 and 2025. A finish date left at zero gives no turn at all.
            for (int y = context.start.wYear; y <= context.finish.wYear; ++y) {
                kv::ComPtr<IDispatch> period =
                    AutoGet(target.Get(), u"Period", {AutoArg::Date(DayDate(y, m, d))}).Object();
                AutoPut(period.Get(), u"Working", AutoArg(false));
            }
        }
    }
    return job ? target : nullptr;
}

}  // namespace osgard
