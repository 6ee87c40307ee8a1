/*
 * Shows a small modal dialog, built from a template in memory, whose drop-down list holds the
 * table names given to the constructor. DoModal hands the object over as the creation parameter,
 * and the dialog procedure keeps that pointer in DWLP_USER for later messages. The result comes
 * back in two parts: the return code tells whether a table was chosen, and m_selection holds its
 * zero-based position among the given names.
 */
#include "exchange/csv/ExportCSVTableSelDlg.h"

#include "common/StringConverter.h"

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

namespace osgard {

namespace {

// The combo box has no CBS_SORT style, so a list position equals the index into m_tables; a sorted
// list would make the selection read on OK point at another name.
const KvDialogItem kExportCSVTableSelDlgItems[] = {
    {u"STATIC", u"Таблица:", 0xFFFF, WS_CHILD | WS_VISIBLE, 0, 7, 9, 40, 8},
    {u"COMBOBOX", u"", IDC_CSV_TABLE_LIST, WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 0, 50,
     7, 130, 100},
    {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 66, 28, 55, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 125, 28, 55, 14},
};

const KvDialogTemplate kExportCSVTableSelDlgTemplate = {
    DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 187, 49, kTableDialogCaption, nullptr,
    8, u"MS Sans Serif", kExportCSVTableSelDlgItems, int(sizeof kExportCSVTableSelDlgItems / sizeof kExportCSVTableSelDlgItems[0])};

}  // namespace

INT_PTR CExportCSVTableSelDlg::DoModal(HWND owner)
{
    // Clears the result of an earlier run first, so the early return for an empty list also leaves
    // -1.
    m_selection = -1;
    if (m_tables.empty())
        return IDCANCEL;
    return DialogBoxIndirectParamW(KvModuleInstance(&kExportCSVTableSelDlgTemplate), &kExportCSVTableSelDlgTemplate, owner, &DialogProc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CExportCSVTableSelDlg::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG has stored the pointer, which is why WM_COMMAND checks it before
    // use.
    auto* self = reinterpret_cast<CExportCSVTableSelDlg*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG: {
        self = reinterpret_cast<CExportCSVTableSelDlg*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        HWND list = GetDlgItem(dialog, IDC_CSV_TABLE_LIST);
        for (const std::u16string& name : self->m_tables) {
            // Table names pass through the ANSI code page, as the list shows them.
            common::CStringConverter convert;
            const char16_t* shown = convert.ToWide(convert.ToNarrow(name.c_str()));
            // A name that converts to null still gets an empty entry; leaving it out would shift
            // the indexes of the names after it.
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown ? shown : u""));
        }
        SendMessageW(list, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    case WM_COMMAND:
        if (!self)
            return FALSE;
        if (LOWORD(wParam) == IDOK) {
            self->m_selection = int(SendDlgItemMessageW(dialog, IDC_CSV_TABLE_LIST, CB_GETCURSEL, 0, 0));
            // CB_GETCURSEL gives CB_ERR, which is -1, when nothing is selected, and OK then ends
            // the dialog like Cancel.
            EndDialog(dialog, self->m_selection >= 0 ? IDOK : IDCANCEL);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            self->m_selection = -1;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace osgard
