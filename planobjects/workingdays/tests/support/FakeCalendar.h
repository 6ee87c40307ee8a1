// A calendar of fixed week days, single days and shift sets, answering only
// what the working-time arithmetic asks: the day and its shifts.
#pragma once

#include "idl/Calendar.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <map>
#include <tuple>
#include <vector>

namespace workingdaystest {

struct ShiftTime {
    int startHour, startMinute, finishHour, finishMinute;
};

class CFakeCalendar : public kv::ComImpl<CFakeCalendar, ICalendarSettings, ICalendarState> {
public:
    // Monday to Friday working with `shifts`, Saturday and Sunday off.
    static kv::ComPtr<CFakeCalendar> Workweek(std::vector<ShiftTime> shifts);
    // Every day of the week of the given type, with no shifts.
    static kv::ComPtr<CFakeCalendar> Uniform(int dayType, std::vector<ShiftTime> shifts = {});

    // dayOfWeek 1 Monday .. 7 Sunday.
    void SetWeekDay(int dayOfWeek, int dayType)
    {
        m_week[dayOfWeek - 1] = dayType;
        if (m_stamp)
            m_stamp = NewStamp();
    }
    void SetSingleDay(int year, int month, int day, int dayType)
    {
        m_days[{year, month, day}] = dayType;
        if (m_stamp)
            m_stamp = NewStamp();
    }
    // A further shift set (numbered from 1), and a single day working with it.
    int AddShifts(std::vector<ShiftTime> shifts)
    {
        m_sets.push_back(std::move(shifts));
        return int(m_sets.size());
    }
    void SetSingleDayShifts(int year, int month, int day, int dayType, int shiftSet)
    {
        SetSingleDay(year, month, day, dayType);
        m_daySets[{year, month, day}] = shiftSet;
    }
    // A day the calendar gives no answer for.
    void FailDay(int year, int month, int day) { m_failing[{year, month, day}] = true; }
    int GetDayCalls() const { return m_getDayCalls; }
    // A calendar that tells its state (a new stamp after every change); by
    // default the fake cannot tell.
    void TellState() { m_stamp = NewStamp(); }

    HRESULT GetStateStamp(uint64_t* stamp) noexcept override
    {
        if (!m_stamp)
            return E_NOTIMPL;
        *stamp = m_stamp;
        return S_OK;
    }

    HRESULT GetDay(GUID, int day, int month, int year, int* dayType, int* shiftSet, int* mark) noexcept override;
    HRESULT GetShifts(int shiftSet, SHIFT** shifts, int* count) noexcept override;

#define KV_FAKE_NI(name, ...) HRESULT name(__VA_ARGS__) noexcept override { return E_NOTIMPL; }
    KV_FAKE_NI(Reserved3) KV_FAKE_NI(Reserved4) KV_FAKE_NI(Reserved5) KV_FAKE_NI(Reserved6)
    KV_FAKE_NI(Reserved7) KV_FAKE_NI(Reserved8) KV_FAKE_NI(AddJob, GUID) KV_FAKE_NI(RemoveJob, GUID)
    KV_FAKE_NI(IsJobRegistered, GUID) KV_FAKE_NI(Reserved12) KV_FAKE_NI(Reserved13) KV_FAKE_NI(Reserved14)
    KV_FAKE_NI(Reserved15) KV_FAKE_NI(AddHolidayText, BSTR, int*) KV_FAKE_NI(GetHolidayTextCount, int*)
    KV_FAKE_NI(RemoveHolidayText, int) KV_FAKE_NI(GetHolidayText, int, BSTR*) KV_FAKE_NI(AddHoliday, int, int, int)
    KV_FAKE_NI(RemoveHoliday, int, int) KV_FAKE_NI(GetHolidayCount, int*) KV_FAKE_NI(GetHoliday, int, int*, int*, int*)
    KV_FAKE_NI(AddShiftSet, const SHIFT*, int, int*) KV_FAKE_NI(GetShiftSetCount, int*) KV_FAKE_NI(Reserved27)
    KV_FAKE_NI(Reserved28) KV_FAKE_NI(GetWeek, GUID, int*) KV_FAKE_NI(SetWeek, GUID, const int*)
    KV_FAKE_NI(GetJobShiftSet, GUID, int*) KV_FAKE_NI(SetJobShiftSet, GUID, int) KV_FAKE_NI(Reserved33)
    KV_FAKE_NI(Reserved34) KV_FAKE_NI(Reserved35) KV_FAKE_NI(SetDay, GUID, int, int, int, int, int)
    KV_FAKE_NI(SetDayShiftSet, GUID, int, int, int, int) KV_FAKE_NI(SetDayMark, GUID, int, int, int, int)
    KV_FAKE_NI(GetSpecialDayCount, GUID, int*) KV_FAKE_NI(GetSpecialDay, GUID, int, int*, int*, int*, int*, int*)
    KV_FAKE_NI(PlaceForward, PLACE_JOB_STRUCT*) KV_FAKE_NI(PlaceBackward, PLACE_JOB_STRUCT*)
    KV_FAKE_NI(GetModified, int*) KV_FAKE_NI(SetModified, int)
#undef KV_FAKE_NI

protected:
    ~CFakeCalendar() override = default;

    // Unique in the process, as a real calendar's: a fake made where another
    // was never tells that one's state.
    static uint64_t NewStamp()
    {
        static uint64_t last = 0;
        return ++last;
    }

private:
    int m_week[7] = {0, 0, 0, 0, 0, 2, 2};
    std::map<std::tuple<int, int, int>, int> m_days;
    std::vector<ShiftTime> m_shifts;  // set 0
    std::vector<std::vector<ShiftTime>> m_sets;
    std::map<std::tuple<int, int, int>, int> m_daySets;
    std::map<std::tuple<int, int, int>, bool> m_failing;
    int m_getDayCalls = 0;
    uint64_t m_stamp = 0;
};

}  // namespace workingdaystest
