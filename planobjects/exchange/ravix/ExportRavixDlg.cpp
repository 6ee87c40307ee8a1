/*
 * Runs the options dialog of the Ravix export on top of a RavixExportOptions object that belongs
 * to the caller. The options are the only state: each click first changes them and then calls
 * UpdateControls, which redraws every mark from them, so screen and options cannot drift apart.
 * WM_INITDIALOG puts the defaults in before the first redraw. The dialog ends with the id of the
 * button pressed, and the options then hold the last choice even after IDCANCEL.
 */
#include "exchange/ravix/ExportRavixDlg.h"

#include <kvwin/commctrl.h>

#include <iterator>

namespace osgard {

namespace {

constexpr DWORD kRavixChild = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
// Not the automatic radio style: a click moves no mark by itself, so UpdateControls has to set and
// clear them.
constexpr DWORD kRavixRadio = kRavixChild | BS_RADIOBUTTON;

// WS_GROUP on the first button of each radio set, and on the control after it, bounds the set for
// the arrow keys. A new radio button belongs inside its run, without WS_GROUP.
const KvDialogItem kRavixExportItems[] = {
    {u"BUTTON", u"Формировать документ", 0xFFFF, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 5, 186, 40},
    {u"BUTTON", u"Акт выполненных работ", CExportRavixDlg::IDC_ACT, kRavixRadio | WS_GROUP, 0, 15, 17, 170, 10},
    {u"BUTTON", u"Локальная смета", CExportRavixDlg::IDC_LOCAL, kRavixRadio, 0, 15, 30, 170, 10},
    {u"BUTTON", u"Способ формирования разделов", CExportRavixDlg::IDC_SECTIONS_BOX,
     WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 50, 186, 68},
    {u"BUTTON", u"общий раздел", CExportRavixDlg::IDC_COMMON, kRavixRadio | WS_GROUP, 0, 15, 62, 170, 10},
    {u"BUTTON", u"на основании групп верхнего уровня", CExportRavixDlg::IDC_TOP_LEVEL, kRavixRadio, 0, 15, 75, 170,
     10},
    {u"BUTTON", u"по каждой группе", CExportRavixDlg::IDC_EVERY_GROUP, kRavixRadio, 0, 15, 88, 170, 10},
    {u"BUTTON", u"только с работами нижнего уровня", CExportRavixDlg::IDC_LOWEST_LEVEL,
     kRavixChild | BS_CHECKBOX | WS_GROUP, 0, 27, 101, 158, 10},
    {u"BUTTON", u"Экспорт", IDOK, kRavixChild | BS_DEFPUSHBUTTON | WS_GROUP, 0, 79, 125, 55, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kRavixChild | BS_PUSHBUTTON, 0, 138, 125, 55, 14},
};

const KvDialogTemplate kRavixExportDialog{WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                          0,
                                          0,
                                          0,
                                          200,
                                          146,
                                          kRavixExportCaption,
                                          nullptr,
                                          8,
                                          u"MS Sans Serif",
                                          kRavixExportItems,
                                          int(std::size(kRavixExportItems))};

}  // namespace

const KvDialogTemplate& CExportRavixDlg::DialogTemplate() noexcept { return kRavixExportDialog; }

// Called after every change of m_options, and once at the start. It only reads the options, so
// calling it again changes nothing.
void CExportRavixDlg::UpdateControls() noexcept
{
    const bool act = m_options.documentKind == RavixDocumentKind::Act;
    CheckDlgButton(m_hWnd, IDC_ACT, act ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_LOCAL, act ? BST_UNCHECKED : BST_CHECKED);
    const RavixSectionMode mode = m_options.sectionMode;
    CheckDlgButton(m_hWnd, IDC_COMMON, mode == RavixSectionMode::Common ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_TOP_LEVEL, mode == RavixSectionMode::TopLevelGroups ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_EVERY_GROUP, mode == RavixSectionMode::EveryGroup ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_hWnd, IDC_LOWEST_LEVEL, m_options.onlyLowestLevel ? BST_CHECKED : BST_UNCHECKED);
    // Leaving EveryGroup greys the box but keeps onlyLowestLevel: ticked, then Common, then
    // EveryGroup again shows it still ticked.
    EnableWindow(GetDlgItem(IDC_LOWEST_LEVEL), mode == RavixSectionMode::EveryGroup);
}

void CExportRavixDlg::OnSectionMode(RavixSectionMode mode) noexcept
{
    m_options.sectionMode = mode;
    UpdateControls();
}

void CExportRavixDlg::OnDocumentKind(RavixDocumentKind kind) noexcept
{
    m_options.documentKind = kind;
    UpdateControls();
}

bool CExportRavixDlg::ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM, LRESULT& result) noexcept
{
    if (msg == WM_INITDIALOG) {
        CenterWindow(GetWindow(m_hWnd, GW_OWNER));
        // Overwrites whatever the caller had in the options, and must come before UpdateControls,
        // which would otherwise show the old values.
        m_options = RavixExportOptions{};
        UpdateControls();
        result = TRUE;
        return true;
    }
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED)
        return false;
    switch (LOWORD(wParam)) {
    case IDC_ACT:
        OnDocumentKind(RavixDocumentKind::Act);
        return true;
    case IDC_LOCAL:
        OnDocumentKind(RavixDocumentKind::LocalEstimate);
        return true;
    case IDC_COMMON:
        OnSectionMode(RavixSectionMode::Common);
        return true;
    case IDC_TOP_LEVEL:
        OnSectionMode(RavixSectionMode::TopLevelGroups);
        return true;
    case IDC_EVERY_GROUP:
        OnSectionMode(RavixSectionMode::EveryGroup);
        return true;
    case IDC_LOWEST_LEVEL:
        // BS_CHECKBOX does not toggle itself either, so the option is flipped here and the mark
        // follows from it.
        m_options.onlyLowestLevel = !m_options.onlyLowestLevel;
        UpdateControls();
        return true;
    // The command id becomes the result of DoModal, which is how Run gives IDOK or IDCANCEL.
    case IDOK:
    case IDCANCEL:
        EndDialog(LOWORD(wParam));
        return true;
    default:
        return false;
    }
}

}  // namespace osgard
