// CProjectStatPropPage: the project statistics page. It shows, read-only,
// the counts of not started, running and complete jobs, the current, base
// and actual dates, the working-day durations with their deviations from the
// base plan, the percent of completion weighted by working time and the
// costs. It writes nothing.
#pragma once

#include "PlanPropPage.h"

#include <string>

namespace osgard::pages {

class CProjectStatPropPage : public PlanPropPage<CProjectStatPropPage> {
public:
    enum : int {
        IDD = 269,
        IDC_TITLE = 505,
        IDC_NOT_STARTED = 491,
        IDC_RUNNING = 481,
        IDC_COMPLETE = 507,
        IDC_TOTAL = 214,
        IDC_TODAY = 512,
        IDC_START = 492,
        IDC_ACTUAL_START = 493,
        IDC_BASE_START = 510,
        IDC_START_DEVIATION = 511,
        IDC_FINISH = 521,
        IDC_ACTUAL_FINISH = 526,
        IDC_BASE_FINISH = 518,
        IDC_FINISH_DEVIATION = 519,
        IDC_DAYS = 213,
        IDC_BASE_DAYS = 513,
        IDC_DAYS_DEVIATION = 517,
        IDC_DAYS_LEFT = 520,
        IDC_DAYS_ACTUAL = 522,
        IDC_PERCENT = 525,
        IDC_COST = 514,
        IDC_BASE_COST = 515,
        IDC_COST_DEVIATION = 516,
        IDC_COST_LEFT = 524,
        IDC_COST_ACTUAL = 523,
    };

    CProjectStatPropPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept { return S_OK; }
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

protected:
    ~CProjectStatPropPage() override = default;

private:
    void FillControls();
    void SetText(int id, const std::u16string& text) noexcept;
};

}  // namespace osgard::pages
