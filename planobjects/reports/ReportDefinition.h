// The definition page of the template editor (dialog 309, "Определение
// отчета"): what the rows of the report are, its columns chosen from the
// catalogue of the row kind, and its period with the time breakdown. It
// writes into the editor's working copy of the template as the user acts.
#pragma once

#include "model/ReportTemplate.h"

#include <kvwin/bitmapbutton.h>
#include <kvwin/winobj.h>

#include <vector>

namespace reports {

// The columns a row kind offers, in the order they are built (empty for a
// row kind outside 0 to 4).
std::vector<ReportColumn> ColumnCatalogue(int rowKind);
// Sorts by caption ignoring letter case.
void SortColumnsByCaption(std::vector<ReportColumn>& list);

class CReportDefinition {
public:
    enum : int {
        IDD = 309,
        IDC_ROW_KIND = 531,
        IDC_AVAILABLE = 532,
        IDC_CHOSEN = 533,
        IDC_ADD = 270,
        IDC_REMOVE = 271,
        IDC_UP = 272,
        IDC_DOWN = 273,
        IDC_START = 527,
        IDC_END = 528,
        IDC_WHOLE = 529,
        IDC_INTERVAL = 530,
        IDC_PERIOD_GROUP = 548,
    };
    // Sent to the sheet after a change of row kind.
    static constexpr UINT kRowKindChanged = WM_USER + 100;

    HWND m_hWnd = nullptr;

    explicit CReportDefinition(CReportTemplate& edited) : m_t(edited) {}

    static const KvDialogTemplate& DialogTemplate() noexcept;
    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

    void UpdateControls();
    void BuildColumnCatalogue(bool clearChosen);
    void OnRowKindChanged();
    void AddColumn();
    void RemoveColumn();
    void MoveColumnUp();
    void MoveColumnDown();

    const std::vector<ReportColumn>& Available() const noexcept { return m_available; }

private:
    void OnInitDialog();
    HWND Item(int id) const noexcept { return GetDlgItem(m_hWnd, id); }
    HWND OkButton() const noexcept { return GetDlgItem(GetParent(m_hWnd), IDOK); }

    CReportTemplate& m_t;
    std::vector<ReportColumn> m_available;
    int m_availableSel = -1;
    int m_chosenSel = -1;
    bool m_startLoaded = false;
    bool m_endLoaded = false;
    kv::win::BitmapButton m_arrows[4];
};

}  // namespace reports
