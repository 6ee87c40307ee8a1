// The standard controls as a dialog shows them, rendered to PNG through the
// drawing layer: statics, push buttons, check boxes, edit boxes, a report
// list view with its header and a selected row, and date-time pickers (a
// date, and the up-down style). Compared with the reference beside this test.
#include "gdi_test_util.h"

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Creates a dialog of standard controls from a constant table, puts them into a known state with
// window messages and compares the rendering with a stored picture. The test reaches the controls
// by the numbers in this table, so 5, 8, 9 and 10 must stay in step with its calls. The drawing
// layer is installed before the dialog is created, and the state is set before the rendering is
// taken. A changed text, style or position here shows up as a difference from the reference.
const KvDialogItem kControlItems[] = {
    {u"STATIC", u"&Наименование работы:", 1, WS_CHILD | WS_VISIBLE, 0, 5, 5, 90, 8},
    {u"STATIC", u"Монтаж каркаса", 2, WS_CHILD | WS_VISIBLE, 0, 100, 5, 80, 8},
    {u"BUTTON", u"&Добавить...", 3, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 5, 20, 60, 14},
    {u"BUTTON", u"&Удалить", 4, WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 0, 70, 20, 60, 14},
    {u"BUTTON", u"Критическая", 5, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 140, 20, 70, 14},
    {u"BUTTON", u"Изолированная", 6, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 140, 36, 70, 14},
    {u"EDIT", u"12", 7, WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 5, 40, 60, 12},
    {u"SysListView32", u"", 8, WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 0, 5, 58, 205, 50},
    {u"SysDateTimePick32", u"", 9, WS_CHILD | WS_VISIBLE, 0, 5, 112, 100, 14},
    {u"SysDateTimePick32", u"", 10, WS_CHILD | WS_VISIBLE | DTS_UPDOWN, 0, 110, 112, 100, 14},
};
// Sizes are in dialog units. The controls reach 5 + 205 = 210 across and 112 + 14 = 126 down, so
// 216 x 132 leaves a margin of 6.
const KvDialogTemplate kControlsDialog{WS_POPUP | WS_VISIBLE, 0, 0, 0, 216, 132, nullptr, nullptr, 0, nullptr,
                                 kControlItems, int(std::size(kControlItems))};

// Returning FALSE leaves each message to the default dialog handling, so nothing here alters the
// look.
INT_PTR QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

void FillList(HWND list)
{
    const char16_t* titles[] = {u"#", u"Дата начала", u"Дата окончания"};
    const int widths[] = {30, 140, 140};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.fmt = c == 0 ? LVCFMT_LEFT : LVCFMT_CENTER;
        col.cx = widths[c] / 1;
        col.pszText = const_cast<LPWSTR>(titles[c]);
        SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
    }
    // The first value is a mask: only the full-row bit is changed, other extended styles stay as
    // they are.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char16_t* rows[][3] = {{u"1", u"02.03.2026 9:00", u"03.03.2026 9:00"},
                                 {u"2", u"05.03.2026 9:00", u"06.03.2026 18:00"}};
    for (int r = 0; r < 2; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<LPWSTR>(rows[r][0]);
        // The row must exist before its further columns can be set, so column 0 goes in with the
        // insert and the others follow as subitems.
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 3; ++c) {
            LVITEMW sub{};
            sub.iSubItem = c;
            sub.pszText = const_cast<LPWSTR>(rows[r][c]);
            SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&sub));
        }
    }
    LVITEMW state{};
    // The mask names the bits to change and the state gives their new value. The index 1 in the
    // message is the second row.
    state.state = state.stateMask = LVIS_SELECTED;
    SendMessageW(list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
}

TEST(ControlsRender, StandardControlsMatchTheReference)
{
    KvGdiInstall();
    HWND dlg = CreateDialogIndirectParamW(nullptr, &kControlsDialog, nullptr, &QuietDialog, 0);
    ASSERT_TRUE(dlg);
    CheckDlgButton(dlg, 5, BST_CHECKED);
    FillList(GetDlgItem(dlg, 8));
    // A picker starts with the current time, so a fixed date is needed for the picture to be the
    // same on each run.
    SYSTEMTIME date{2026, 3, 1, 1, 9, 0, 0, 0};
    SendMessageW(GetDlgItem(dlg, 9), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
    SendMessageW(GetDlgItem(dlg, 10), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));

    std::string out;
    // The result is in thousandths of the pixels, rounded down, or -1 when a picture is missing.
    // Below 5 means under half a percent: of 100000 pixels, 499 may differ but 500 may not.
    const int off = kvgdi_test::PerMilleOffReference(dlg, "kvgdi_controls.png", "controls_reference.png", out);
    ASSERT_GE(off, 0) << out;
    EXPECT_LT(off, 5) << "see " << out;
    kv::win::ResetWindowManager();
}

}  // namespace
