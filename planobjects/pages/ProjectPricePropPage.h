// CProjectPricePropPage: the project cost page, the main page of the
// project's settings. It edits the project's name, start date and status
// report date, and shows the finish, the durations, the cost totals of the
// top-level jobs and the earned-value figures of the plan.
#pragma once

#include "PlanPropPage.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>

#include <string>

namespace osgard::pages {

class CProjectPricePropPage : public PlanPropPage<CProjectPricePropPage> {
public:
    enum : int {
        IDD = 315,
        IDC_NAME = 453,
        IDC_START = 378,
        IDC_FINISH = 399,
        IDC_CALENDAR_DAYS = 400,
        IDC_WORKING_DAYS = 213,
        IDC_TOTAL_COST = 395,
        IDC_WAGES = 396,
        IDC_MATERIALS = 397,
        IDC_MACHINES = 398,
        IDC_LABOUR = 401,
        IDC_USERS_COST = 402,
        IDC_REPORT_SET = 540,
        IDC_REPORT_DATE = 541,
        IDC_EV_ACTUAL = 491,        // ФСВР
        IDC_EV_PLANNED_BASE = 492,  // БСЗР
        IDC_EV_PERFORMED = 493,     // БСВР
        IDC_EV_COST_VAR = 500,      // ОКП
        IDC_EV_SCHEDULE_VAR = 501,  // ОПС
        IDC_EV_TO_GO = 502,         // ПЭВ
        IDC_EV_SCHEDULE_IDX = 503,  // ИОКП
        IDC_EV_COST_IDX = 504,      // ИОС
        IDC_EV_FORECAST = 505,      // ПОПЗ
        IDC_EV_FORECAST_VAR = 414,  // ОПЗ
    };

    CProjectPricePropPage() noexcept = default;

    static const KvDialogTemplate& DialogTemplate() noexcept;
    static const char16_t* Title() noexcept;

    HRESULT ApplyChanges() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    // The total cost of the last dialog initialisation.
    double TotalCost() const noexcept { return m_totalCost; }

protected:
    ~CProjectPricePropPage() override = default;

private:
    void FillControls();
    void FillEarnedValue(bool reportDateSet);
    // The report-date switch; false when it ended without a single master.
    bool OnReportSwitch();
    HRESULT PassReportDate(const SYSTEMTIME& date);
    void SetText(int id, const std::u16string& text) noexcept;
    SYSTEMTIME PickerDate(int id) const noexcept;

    kv::ComPtr<IForm> m_form;
    std::u16string m_name;
    double m_totalCost = 0;
};

}  // namespace osgard::pages
