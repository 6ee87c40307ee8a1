// A calendar view's data as the drawing code reads it, held in plain fields:
// a Mon-Fri calendar of 2031 with a holiday on 8 March, a non-standard day,
// a working Saturday and an underlined day, a few job days, the view font of
// 12 points and the default colours.
#pragma once

#include "CalViewDataInfo.h"
#include "model/DayStyle.h"
#include "model/ProjectData.h"

#include "common/CivilDays.h"

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace caltest {

class CFakeCalData : public orvane::CCalViewDataInfo {
public:
    using Day = std::tuple<int, int, int>;  // year, month, day
    struct Entry {
        int type;
        int mark;
    };

    CFakeCalData()
    {
        colors = orvane::DefaultCalColors(RGB(255, 255, 255));
        font.lfHeight = 12;
        font.lfCharSet = 204;
        std::strcpy(font.lfFaceName, "Tahoma");
        days[{2031, 3, 8}] = {3, 0};   // a holiday (a Saturday)
        days[{2031, 3, 12}] = {1, 0};  // a non-standard working day
        days[{2031, 3, 15}] = {0, 0};  // a working Saturday
        days[{2031, 3, 20}] = {0, 1};  // underlined
        days[{2031, 1, 1}] = {3, 0};
        jobDays = {{2031, 3, 17}, {2031, 3, 18}, {2031, 3, 19}};
    }
    virtual ~CFakeCalData() = default;

    int GetColors(COLORREF out[7]) override
    {
        if (out)
            for (int i = 0; i < orvane::kCalColorCount; ++i)
                out[i] = colors[size_t(i)];
        return 0;
    }
    HWND GetWindow() override { return window; }
    POINT* GetScrollPos(POINT* out) override { return *out = scroll, out; }
    int GetYear() override { return year; }
    LOGFONTA* GetFont(LOGFONTA* out) override { return *out = font, out; }
    char* GetStartDateText() override { return orvane::NewText(start); }
    char* GetFinishDateText() override { return orvane::NewText(finish); }
    int GetDuration() override { return duration; }
    bool GetDay(GUID, int day, int month, int y, int* dayType, int* shiftSet, int* mark) override
    {
        ++dayQuestions;
        if (!hasCalendar)
            return false;
        auto found = days.find({y, month, day});
        if (found != days.end()) {
            *dayType = found->second.type;
            *mark = found->second.mark;
        } else {
            const int weekday = common::WeekdayMondayFirst(common::DaysFromCivil(y, month, day));
            *dayType = weekday >= 5 ? 2 : 0;
            *mark = 0;
        }
        *shiftSet = 0;
        return true;
    }
    HWND* GetInfoWindow() override { return &tooltip; }
    int IsJobDay(int y, int month, int day) override { return jobDays.count({y, month, day}) ? 1 : 0; }
    bool GetDayJobs(int, int, int, std::vector<std::string>*) override { return false; }
    bool IsLegendShown() override { return legendShown; }

    orvane::CalColors colors{};
    HWND window = nullptr;
    HWND tooltip = nullptr;
    POINT scroll{0, 0};
    int year = 2031;
    LOGFONTA font{};
    std::string start = "01.03.2031", finish = "30.11.2031";
    int duration = 275;
    bool hasCalendar = true;
    bool legendShown = true;
    std::map<Day, Entry> days;
    std::set<Day> jobDays;
    int dayQuestions = 0;
};

}  // namespace caltest
