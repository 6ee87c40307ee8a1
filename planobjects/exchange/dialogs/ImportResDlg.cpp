/*
 * Shows the resource import choices as a modal dialog: WM_INITDIALOG copies the public fields to
 * the controls, and Ok copies them back before closing, while Cancel leaves them untouched.
 */
#include "exchange/dialogs/ImportResDlg.h"

namespace osgard {

bool CImportResDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    if (msg == WM_INITDIALOG) {
        HWND active = GetActiveWindow();
        CenterWindow(active && active != m_hWnd ? active : nullptr);
        SetChecked(m_hWnd, IDC_DELETE_EXISTING, deleteExisting);
        SetChecked(m_hWnd, IDC_APPLY_COEFFICIENTS, applyCoefficients);
        SetChecked(m_hWnd, IDC_ADD_NEW_RESOURCES, addNewResources);
        SetChecked(m_hWnd, IDC_REPLACE_RESOURCES, replaceExistingResources);
        SetChecked(m_hWnd, IDC_MACHINES, machines);
        SetChecked(m_hWnd, IDC_MATERIALS, materials);
        // TRUE lets the system give the focus to the first control.
        result = TRUE;
        return true;
    }
    if (msg != WM_COMMAND)
        return false;
    // Only this pair may reach OnImportRadio: IDC_MACHINES has the number of a data kind, and
    // forwarding it would leave that box always checked.
    if (LOWORD(wParam) == IDC_ADD_NEW_RESOURCES || LOWORD(wParam) == IDC_REPLACE_RESOURCES) {
        OnImportRadio(m_hWnd, LOWORD(wParam));
        return true;
    }
    if (LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL)
        return false;
    if (LOWORD(wParam) == IDOK) {
        // This dialog's template has no such control, so the field becomes false on Ok.
        deleteExisting = IsChecked(m_hWnd, IDC_DELETE_EXISTING);
        applyCoefficients = IsChecked(m_hWnd, IDC_APPLY_COEFFICIENTS);
        addNewResources = IsChecked(m_hWnd, IDC_ADD_NEW_RESOURCES);
        replaceExistingResources = IsChecked(m_hWnd, IDC_REPLACE_RESOURCES);
        machines = IsChecked(m_hWnd, IDC_MACHINES);
        materials = IsChecked(m_hWnd, IDC_MATERIALS);
    }
    EndDialog(LOWORD(wParam));
    return true;
}

}  // namespace osgard
