// The one interface through which the calendar's year layouts, decorators and
// page renderers read the view: colours, font, year, scroll position and
// windows, the project's dates and duration, day types from the project
// calendar and the days covered by jobs. The view implements it.
#pragma once

#include <kvcom/guid.h>
#include <kvcom/types.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace orvane {

class CCalViewDataInfo {
public:
    // The seven colours in the order of ECalColor; nothing for a null array.
    virtual int GetColors(COLORREF colors[7]) = 0;
    virtual HWND GetWindow() = 0;
    virtual POINT* GetScrollPos(POINT* out) = 0;
    virtual int GetYear() = 0;
    // The view font; its lfHeight is the size in points.
    virtual LOGFONTA* GetFont(LOGFONTA* out) = 0;
    // The project start and finish as text ("нет" when unreadable), made
    // with array new: the caller deletes them.
    virtual char* GetStartDateText() = 0;
    virtual char* GetFinishDateText() = 0;
    // The project duration in days, -1 when it cannot be read.
    virtual int GetDuration() = 0;
    // The day from the project calendar (the job is not used); false, with
    // the outs untouched, without a calendar.
    virtual bool GetDay(GUID job, int day, int month, int year, int* dayType, int* shiftSet, int* mark) = 0;
    // The address of the view's tooltip handle.
    virtual HWND* GetInfoWindow() = 0;
    virtual int IsJobDay(int year, int month, int day) = 0;
    virtual bool GetDayJobs(int year, int month, int day, std::vector<std::string>* out) = 0;
    virtual bool IsLegendShown() = 0;

protected:
    ~CCalViewDataInfo() = default;
};

}  // namespace orvane
