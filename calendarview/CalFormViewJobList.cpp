// The jobs of a day, listed in the popup on a double click: those that cover
// the day and work on it by their own calendar; a job with sub-jobs only
// while the group view is on.
#include "CalFormView.h"

#include "draw/MonthView.h"
#include "idl/QMDataSetLibrary.h"

#include <kvcom/text.h>

#include <algorithm>
#include <string>

namespace orvane {

// Holds the form and builds a fresh day index for it. A null form drops the index, and ShowDayJobs
// then returns at once because it needs one.
void CCalFormView::UseForm(IForm* form)
{
    m_form = form;
    m_jobDays = form ? std::make_unique<CCalJobDays>(form) : nullptr;
    if (m_jobDays)
        m_jobDays->Rebuild();
}

void CCalFormView::ShowDayJobs(POINT client) noexcept
{
    CCalViewStrategy* layout = Layout();
    if (!layout || !m_jobList.m_hWnd || !m_jobDays)
        return;
    int month = 0, day = -1;
    // A point that hits no day, or a day that IsJobDay turns down for the shown year, ends here,
    // before the list is touched.
    if (!layout->HitTestDay(nullptr, client.x, client.y, &month, &day) || day <= 0 || !IsJobDay(m_year, month, day))
        return;
    // Building the strings and the job vector can throw, and an exception leaving a noexcept
    // method would end the program, so it is swallowed below.
    try {
        HWND list = m_jobList.m_hWnd;
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
        const std::u16string heading = kv::FromUtf8(std::to_string(day)) + u" " + GenitiveMonthName(month, true) +
                                       u" " + kv::FromUtf8(std::to_string(m_year));
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(heading.c_str()));

        kv::ComPtr<ICalendarSettings> calendar;
        GetCalendarSettings(&calendar);
        const int year = m_year;
        const bool groupView = m_groupView;
        // GetDayJobs gets this test to pick jobs. It reads the group view flag and the calendar
        // fetched once above, so one click judges the jobs by the same settings.
        auto works = [&](ILine* line) {
            GUID type{};
            // If the type can't be read the count stays 0, and the line is treated as a job
            // without sub-jobs.
            int subJobs = 0;
            if (SUCCEEDED(line->GetType(&type)))
                line->GetSubLineCount(type, &subJobs, 1);
            if (!groupView && subJobs != 0)
                return false;
            // With no calendar no job passes, so the list holds only its heading and is not shown.
            if (!calendar)
                return false;
            GUID id{};
            line->GetID(&id);
            int dayType = -1;
            calendar->GetDay(id, day, month, year, &dayType, nullptr, nullptr);
            return dayType == CAL_DAY_WORKING || dayType == CAL_DAY_NONSTANDARD;
        };
        std::vector<std::string> jobs;
        m_jobDays->GetDayJobs(&jobs, year, month, day, works);
        for (const std::string& job : jobs) {
            const std::u16string text = kv::FromAnsi(job);
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
        // The list already has its heading by now; without jobs it is neither moved, shown nor
        // focused.
        if (jobs.empty())
            return;

        POINT at = client;
        ClientToScreen(m_window.m_hWnd, &at);
        // The whole screen serves as the fallback if the work area can't be read.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        const int width = std::min<int>(150, work.right - work.left);
        const int height = std::min<int>(200, work.bottom - work.top);
        // Keeps the popup inside the work area. With an area from 0 to 1920 and a width of 150, a
        // click at x 1900 gives min(1900, 1770) = 1770.
        at.x = std::max<int>(work.left, std::min<int>(at.x, work.right - width));
        at.y = std::max<int>(work.top, std::min<int>(at.y, work.bottom - height));
        SetWindowPos(list, HWND_TOP, at.x, at.y, width, height, SWP_SHOWWINDOW);
        SetFocus(list);
    } catch (...) {
    }
}

}  // namespace orvane
