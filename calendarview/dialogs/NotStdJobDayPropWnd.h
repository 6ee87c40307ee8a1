// CNotStdJobDayPropWnd: the modal dialog "График смен для нестандартного
// рабочего дня" (dialog 215) that hosts the day's shift schedule window
// (CJobDayPropWnd) over its placeholder 354. OK is enabled only while the
// schedule holds an interval; after IDOK the caller collects the intervals.
#pragma once

#include "JobDayPropWnd.h"

#include <kvwin/winobj.h>

#include <string>
#include <vector>

namespace orvane {

class CNotStdJobDayPropWnd : public kv::win::DialogImpl<CNotStdJobDayPropWnd> {
public:
    enum : int { IDD = 215, IDC_PLACEHOLDER = 354 };

    static const KvDialogTemplate& DialogTemplate() noexcept;

    // Before Run: the day's intervals and its caption ("%d %s", the day and
    // the month in the genitive).
    void SetShifts(const SCalShift* shifts, int count);
    void SetCaption(std::u16string caption) { m_caption = std::move(caption); }

    // IDOK or IDCANCEL.
    INT_PTR Run(HWND owner) noexcept { return DoModal(owner); }
    int Count() const noexcept { return int(m_schedule.Schedule().Count()); }
    // Fills at most `count` records; answers how many.
    int CollectShifts(SCalShift* out, int count) const noexcept { return m_schedule.Schedule().Collect(out, count); }
    CJobDayPropWnd& ScheduleWindow() noexcept { return m_schedule; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnInitDialog() noexcept;

    CJobDayPropWnd m_schedule;
    std::vector<SCalShift> m_shifts;
    std::u16string m_caption;
};

}  // namespace orvane
