// The view's data interface as the calendar view will answer it, over the
// fixture plan and an optional project calendar: what the layouts will read.
#pragma once

#include "CalViewDataInfo.h"
#include "model/CalJobDays.h"
#include "model/DayStyle.h"
#include "model/ProjectData.h"

#include <memory>

namespace caltest {

// Reads texts, duration and days from the form and the calendar at each call, while the colours
// and the job day object are set up once in the constructor.
class CTestDataInfo : public orvane::CCalViewDataInfo {
public:
    CTestDataInfo(IForm* form, ICalendarSettings* calendar, const GUID& startProp, const GUID& finishProp)
        : m_form(form), m_calendar(calendar), m_startProp(startProp), m_finishProp(finishProp)
    {
        m_colors = orvane::DefaultCalColors(0xFFFFFF);
        m_jobDays = std::make_unique<orvane::CCalJobDays>(form);
        // Nothing else in this class calls Rebuild, so fill the plan with its jobs before making
        // this object.
        m_jobDays->Rebuild();
    }
    virtual ~CTestDataInfo() = default;

    int GetColors(COLORREF colors[7]) override
    {
        // A null array is accepted and skipped; otherwise it needs room for kCalColorCount
        // colours.
        if (colors)
            for (int i = 0; i < orvane::kCalColorCount; ++i)
                colors[i] = m_colors[i];
        return 0;
    }
    HWND GetWindow() override { return nullptr; }
    POINT* GetScrollPos(POINT* out) override { return *out = POINT{0, 0}, out; }
    int GetYear() override { return 2031; }
    LOGFONTA* GetFont(LOGFONTA* out) override { return *out = LOGFONTA{}, out; }
    char* GetStartDateText() override { return orvane::NewText(orvane::ReadPropertyText(m_form.Get(), m_startProp)); }
    char* GetFinishDateText() override
    {
        return orvane::NewText(orvane::ReadPropertyText(m_form.Get(), m_finishProp));
    }
    int GetDuration() override { return orvane::ReadDuration(m_form.Get()); }
    bool GetDay(GUID, int day, int month, int year, int* dayType, int* shiftSet, int* mark) override
    {
        return orvane::ReadProjectDay(m_calendar.Get(), day, month, year, dayType, shiftSet, mark);
    }
    // Gives the address of the member, so a caller can store a handle there; it is valid as long
    // as this object.
    HWND* GetInfoWindow() override { return &m_tooltip; }
    int IsJobDay(int year, int month, int day) override
    {
        // Stays the answer when the query fails, so a failure reads as a day without a job.
        int covered = 0;
        return m_jobDays && SUCCEEDED(m_jobDays->IsCovered(year, month, day, &covered)) ? covered : 0;
    }
    bool GetDayJobs(int year, int month, int day, std::vector<std::string>* out) override
    {
        // True tells that the query succeeded; the entries themselves are in the list.
        return out && m_form && m_jobDays && SUCCEEDED(m_jobDays->GetDayJobs(out, year, month, day));
    }
    bool IsLegendShown() override { return false; }

private:
    kv::ComPtr<IForm> m_form;
    kv::ComPtr<ICalendarSettings> m_calendar;
    GUID m_startProp;
    GUID m_finishProp;
    orvane::CalColors m_colors{};
    // Declared after m_form and so destroyed before it, while the form is still referenced.
    std::unique_ptr<orvane::CCalJobDays> m_jobDays;
    HWND m_tooltip = nullptr;
};

}  // namespace caltest
