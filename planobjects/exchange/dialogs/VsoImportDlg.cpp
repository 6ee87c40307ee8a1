/*
 * Moves the estimate import options between the options structure and the check boxes of the page.
 * The boxes are set when the page is created and greyed according to two of them, and the
 * structure changes only when ReadOptions is called, which the owning dialog does on OK.
 */
#include "exchange/dialogs/VsoImportDlg.h"

namespace osgard {

void CVsoImportDlg::OnInitDialog() noexcept
{
    SetChecked(m_hWnd, IDC_DELETE_EXISTING, options.deleteExisting);
    SetChecked(m_hWnd, IDC_APPLY_FACTORS, options.applyFactors);
    SetChecked(m_hWnd, IDC_DECODE_FACTORS, options.decodeFactors);
    SetChecked(m_hWnd, IDC_OVERHEAD_FROM_FACTORS, options.overheadFromFactors);
    SetChecked(m_hWnd, IDC_USE_CONVERT_TABLE, options.useConvertTable);
    SetChecked(m_hWnd, IDC_OVERHEAD_FROM_TABLE, options.overheadFromTable);
    SetChecked(m_hWnd, IDC_EXTRA_COSTS, options.extraCostsFromTable);
    SetChecked(m_hWnd, IDC_CREATE_LINKS, options.createLinks);
    SetChecked(m_hWnd, IDC_JOBS_FOR_RESOURCES, options.jobsForResources);
    // Has to follow the ticks above, because it reads them back from the boxes.
    UpdateEnabling();
}

void CVsoImportDlg::UpdateEnabling() noexcept
{
    const bool factors = IsChecked(m_hWnd, IDC_APPLY_FACTORS);
    // The table box counts only while factors are applied: with factors off and the table box
    // ticked, the two boxes that depend on it are still disabled.
    const bool table = factors && IsChecked(m_hWnd, IDC_USE_CONVERT_TABLE);
    for (int id : {IDC_DECODE_FACTORS, IDC_OVERHEAD_FROM_FACTORS, IDC_USE_CONVERT_TABLE})
        EnableWindow(GetDlgItem(id), factors);
    for (int id : {IDC_OVERHEAD_FROM_TABLE, IDC_EXTRA_COSTS})
        EnableWindow(GetDlgItem(id), table);
}

// Disabling a box does not clear its tick, so a greyed box is read as it stands.
void CVsoImportDlg::ReadOptions() noexcept
{
    options.deleteExisting = IsChecked(m_hWnd, IDC_DELETE_EXISTING);
    options.applyFactors = IsChecked(m_hWnd, IDC_APPLY_FACTORS);
    options.decodeFactors = IsChecked(m_hWnd, IDC_DECODE_FACTORS);
    options.overheadFromFactors = IsChecked(m_hWnd, IDC_OVERHEAD_FROM_FACTORS);
    options.useConvertTable = IsChecked(m_hWnd, IDC_USE_CONVERT_TABLE);
    options.overheadFromTable = IsChecked(m_hWnd, IDC_OVERHEAD_FROM_TABLE);
    options.extraCostsFromTable = IsChecked(m_hWnd, IDC_EXTRA_COSTS);
    options.createLinks = IsChecked(m_hWnd, IDC_CREATE_LINKS);
    options.jobsForResources = IsChecked(m_hWnd, IDC_JOBS_FOR_RESOURCES);
}

bool CVsoImportDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    if (msg == WM_INITDIALOG) {
        OnInitDialog();
        result = TRUE;
        return true;
    }
    // Only these two boxes govern others, so other commands pass on unhandled.
    if (msg == WM_COMMAND && (LOWORD(wParam) == IDC_APPLY_FACTORS || LOWORD(wParam) == IDC_USE_CONVERT_TABLE)) {
        UpdateEnabling();
        return true;
    }
    return false;
}

}  // namespace osgard
