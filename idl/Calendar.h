// The host's working calendar as the system calls it: day types, shift sets,
// holidays, per-line calendars and the placement of jobs in working time.
// Slots that no caller names are kept as placeholders so that every named
// method stands at its slot.
#pragma once

#include <kvcom/unknown.h>

// One shift: five 32-bit integers. A finish not after the start ends on the next day.
struct SHIFT {
    int32_t number;
    int32_t startHour;
    int32_t startMinute;
    int32_t finishHour;
    int32_t finishMinute;
};
static_assert(sizeof(SHIFT) == 20, "SHIFT keeps its stored size");

// The record of PlaceForward / PlaceBackward (100 bytes).
struct PLACE_JOB_STRUCT {
    GUID jobID;               // the job or link whose calendar applies
    int32_t reserved;         // always 0
    SYSTEMTIME projectStart;  // the earliest allowed begin
    SYSTEMTIME duration;      // a duration record: months, weeks, days, hours, minutes, unit kind
    SYSTEMTIME from;          // begin (forward) or end (backward)
    SYSTEMTIME start;         // out
    SYSTEMTIME finish;        // out
};
static_assert(sizeof(PLACE_JOB_STRUCT) == 100, "PLACE_JOB_STRUCT keeps its documented size");

// Day types.
inline constexpr int CAL_DAY_WORKING = 0;
inline constexpr int CAL_DAY_NONSTANDARD = 1;
inline constexpr int CAL_DAY_OFF = 2;
inline constexpr int CAL_DAY_HOLIDAY = 3;

// Duration record fields used as a duration (see the job line's duration text).
inline constexpr WORD DURATION_WORKING_UNITS = 0;
inline constexpr WORD DURATION_CALENDAR_UNITS = 1;

struct ICalendarSettings : IUnknown {
    KV_INTERFACE_ID(IUnknown, "317D0C9D-8C0C-4387-9802-793AD2382E49");
    // 3..8
    virtual HRESULT Reserved3() noexcept = 0;
    virtual HRESULT Reserved4() noexcept = 0;
    virtual HRESULT Reserved5() noexcept = 0;
    virtual HRESULT Reserved6() noexcept = 0;
    virtual HRESULT Reserved7() noexcept = 0;
    virtual HRESULT Reserved8() noexcept = 0;
    // 9, 10: lines with a calendar of their own (GUID_NULL is the project calendar).
    virtual HRESULT AddJob(GUID id) noexcept = 0;
    virtual HRESULT RemoveJob(GUID id) noexcept = 0;
    // 11..15
    virtual HRESULT IsJobRegistered(GUID id) noexcept = 0;  // S_OK or S_FALSE
    virtual HRESULT Reserved12() noexcept = 0;
    virtual HRESULT Reserved13() noexcept = 0;
    virtual HRESULT Reserved14() noexcept = 0;
    virtual HRESULT Reserved15() noexcept = 0;
    // 16..23: holidays (every year) and their texts.
    virtual HRESULT AddHolidayText(BSTR text, int* textID) noexcept = 0;
    virtual HRESULT GetHolidayTextCount(int* count) noexcept = 0;
    virtual HRESULT RemoveHolidayText(int textID) noexcept = 0;
    virtual HRESULT GetHolidayText(int textID, BSTR* text) noexcept = 0;
    virtual HRESULT AddHoliday(int day, int month, int textID) noexcept = 0;
    virtual HRESULT RemoveHoliday(int day, int month) noexcept = 0;
    virtual HRESULT GetHolidayCount(int* count) noexcept = 0;
    virtual HRESULT GetHoliday(int index, int* day, int* month, int* textID) noexcept = 0;
    // 24..28: shift sets; GetShifts hands out task memory the caller frees.
    virtual HRESULT AddShiftSet(const SHIFT* shifts, int count, int* shiftSet) noexcept = 0;
    virtual HRESULT GetShifts(int shiftSet, SHIFT** shifts, int* count) noexcept = 0;
    virtual HRESULT GetShiftSetCount(int* count) noexcept = 0;
    virtual HRESULT Reserved27() noexcept = 0;
    virtual HRESULT Reserved28() noexcept = 0;
    // 29..32: the week (day type per week day, Monday first) and the normal shift set.
    virtual HRESULT GetWeek(GUID id, int week[7]) noexcept = 0;
    virtual HRESULT SetWeek(GUID id, const int week[7]) noexcept = 0;
    virtual HRESULT GetJobShiftSet(GUID id, int* shiftSet) noexcept = 0;
    virtual HRESULT SetJobShiftSet(GUID id, int shiftSet) noexcept = 0;
    // 33..35
    virtual HRESULT Reserved33() noexcept = 0;
    virtual HRESULT Reserved34() noexcept = 0;
    virtual HRESULT Reserved35() noexcept = 0;
    // 36..41: single days. dayType -1 returns a day to its default.
    virtual HRESULT SetDay(GUID id, int day, int month, int year, int dayType, int shiftSet) noexcept = 0;
    virtual HRESULT GetDay(GUID id, int day, int month, int year, int* dayType, int* shiftSet,
                           int* mark) noexcept = 0;
    virtual HRESULT SetDayShiftSet(GUID id, int day, int month, int year, int shiftSet) noexcept = 0;
    virtual HRESULT SetDayMark(GUID id, int day, int month, int year, int mark) noexcept = 0;
    virtual HRESULT GetSpecialDayCount(GUID id, int* count) noexcept = 0;
    virtual HRESULT GetSpecialDay(GUID id, int index, int* day, int* month, int* year, int* dayType,
                                  int* shiftSet) noexcept = 0;
    // 42, 43: placement in working (or calendar) time. PlaceBackward answers 1
    // when the begin falls before projectStart (start and finish are still filled).
    virtual HRESULT PlaceForward(PLACE_JOB_STRUCT* place) noexcept = 0;
    virtual HRESULT PlaceBackward(PLACE_JOB_STRUCT* place) noexcept = 0;
    // 44, 45: whether the calendar changed since the flag was last cleared.
    virtual HRESULT GetModified(int* modified) noexcept = 0;
    virtual HRESULT SetModified(int modified) noexcept = 0;
};

// The change details of a "Calendar" change item.
struct ICalendarChange : IUnknown {
    KV_INTERFACE_ID(IUnknown, "A3C5D0B2-6E1F-4C7A-9B28-4F0E6D1C2B31");
    // S_OK (0) when the change touches the job's period [start, finish], S_FALSE when it does not.
    virtual HRESULT CheckJob(GUID jobID, SYSTEMTIME start, SYSTEMTIME finish) noexcept = 0;
};

// What a calendar holds, as one number: the same number means the same days,
// shifts and working time of every line, whichever object answers (a line
// registered with no calendar of its own keeps the number), so what was worked
// out from a calendar may be kept. A change gives a number not seen before.
struct ICalendarState : IUnknown {
    KV_INTERFACE_ID(IUnknown, "6B0E93D4-51C7-4F2A-8A3E-0D47B2C91E58");
    virtual HRESULT GetStateStamp(uint64_t* stamp) noexcept = 0;
};

// A line's working time as spans of moments (minutes from 1 January of year
// 1), day after day, from the shift sets the calendar keeps placed: one call
// for a run of days instead of GetDay and GetShifts for each day.
struct ICalendarSpans : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B12346EC-E332-45A8-9D65-8C70BC799816");
    // Calls each(context, begin, end) for the spans of the days [firstDay,
    // lastDay] (day 0 is 1 January of year 1), in day order and within a day
    // in shift order, as GetDay and GetShifts give them: a day off, a holiday
    // or a day GetDay has no date for gives none.
    virtual HRESULT EachDaySpan(GUID id, int64_t firstDay, int64_t lastDay,
                                void (*each)(void* context, int64_t begin, int64_t end) noexcept,
                                void* context) noexcept = 0;
};

// Whether any registered line has a calendar of its own (special days, a
// week or a normal shift set): while none has, every line reads the
// project's days, and a caller may take that for every line without asking
// the calendar line by line. A line given something of its own changes the
// calendar's state (see ICalendarState).
struct ICalendarLines : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7C8BDC19-3965-4EB4-B2E3-06A5684D0AFC");
    // S_OK when some line has a calendar of its own, S_FALSE when none has.
    virtual HRESULT HasLineCalendars() noexcept = 0;
};

// PlaceForward and PlaceBackward on moments (as ICalendarSpans counts them)
// rather than on a record of dates: the same placement and the same answers
// (S_OK, S_FALSE when the work begins before the project's start, the same
// errors), `start` and `finish` written where the record's would be. For a
// caller that counts in minutes itself, with no dates made and read between.
struct ICalendarPlacement : IUnknown {
    KV_INTERFACE_ID(IUnknown, "405B3C12-2B58-4922-86E3-6C432A769721");
    virtual HRESULT PlaceForwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t* start,
                                   int64_t* finish) noexcept = 0;
    virtual HRESULT PlaceBackwardAt(const GUID& id, const SYSTEMTIME& duration, int64_t from, int64_t projectStart,
                                    int64_t* start, int64_t* finish) noexcept = 0;
};

inline constexpr CLSID CLSID_CalendarSettings = kv::MakeGuid("5C1E7A40-2D8B-4B1F-9E63-7A0F3C2D9B11");
inline constexpr IID IID_ICalendarSettings = ICalendarSettings::iid;
