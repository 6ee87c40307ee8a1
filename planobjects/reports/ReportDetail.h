// The detail page of the template editor (dialog 310, "Подробности"): the
// filter of the report's rows from the report source's list, the totals and
// the repetition of the first parameter, the designs of the page header and
// footer and the font of the report table.
#pragma once

#include "model/ReportTemplate.h"

#include "idl/Host.h"
#include "idl/PlanDatabase.h"

#include <kvcom/ptr.h>
#include <kvwin/winobj.h>

namespace reports {

class CReportDetail {
public:
    enum : int {
        IDD = 310,
        IDC_FILTER_ON = 534,
        IDC_FILTERS = 535,
        IDC_NEW_FILTER = 232,
        IDC_EDIT_FILTER = 233,
        IDC_OPTIONS_GROUP = 549,
        IDC_COLUMN_TOTALS = 463,
        IDC_ROW_TOTALS = 569,
        IDC_FIRST_PARAM = 537,
        IDC_HEADER = 229,
        IDC_FOOTER = 536,
        IDC_FONT = 231,
    };

    HWND m_hWnd = nullptr;

    CReportDetail(CReportTemplate& edited, IForm* form, IReportSource* source)
        : m_t(edited), m_form(form), m_source(source)
    {
    }

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    void ReloadFilters(bool reload);
    void UpdateOptions();

private:
    void OnInitDialog();
    void OnCreateFilter();
    void OnEditFilter();
    void OnDesign(bool header);
    BOOL JobFilters() const noexcept { return m_t.RowKind < RK_MATERIALS ? TRUE : FALSE; }
    HWND Item(int id) const noexcept { return m_hWnd ? GetDlgItem(m_hWnd, id) : nullptr; }

    CReportTemplate& m_t;
    kv::ComPtr<IForm> m_form;
    kv::ComPtr<IReportSource> m_source;
    ReportFilterList* m_filters = nullptr;  // the source's
};

}  // namespace reports
