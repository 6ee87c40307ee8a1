// List boxes and the tab strip as a dialog shows them, rendered to PNG and
// compared with the references beside this test: a single-selection list
// scrolled down by its top index, a multiple-selection list with a client
// edge and a disabled one; tabs with the second raised over the body.
#include "gdi_test_util.h"

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

namespace {

const char16_t* const kWorks[] = {u"Земляные работы", u"Фундаменты", u"Монтаж каркаса", u"Кровля",
                                  u"Отделка фасада", u"Благоустройство", u"Сдача объекта"};

// Renders the dialog, compares it with the reference and closes the windows.
void ExpectLooksLikeReference(HWND dlg, const char* outName, const char* refName)
{
    std::string out;
    const int off = kvgdi_test::PerMilleOffReference(dlg, outName, refName, out);
    EXPECT_GE(off, 0) << out;
    EXPECT_LT(off, 5) << "see " << out;
    kv::win::ResetWindowManager();
}

void FillWorks(HWND list)
{
    for (const char16_t* w : kWorks)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w));
}

TEST(ListBoxRender, ItemsSelectionTopIndexAndFramesMatchTheReference)
{
    const KvDialogItem items[] = {
        {u"LISTBOX", u"", 1, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY, 0, 5, 5, 80, 50},
        {u"LISTBOX", u"", 2, WS_CHILD | WS_VISIBLE | LBS_MULTIPLESEL, WS_EX_CLIENTEDGE, 90, 5, 80, 50},
        {u"LISTBOX", u"", 3, WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_BORDER, 0, 175, 5, 80, 50},
    };
    HWND dlg = kvgdi_test::ShowDialog(items, 260, 60);
    ASSERT_TRUE(dlg);
    HWND single = GetDlgItem(dlg, 1), multi = GetDlgItem(dlg, 2), disabled = GetDlgItem(dlg, 3);
    for (HWND list : {single, multi, disabled})
        FillWorks(list);
    // From the top index 2 the selected "Кровля" is the second row shown.
    SendMessageW(single, LB_SETCURSEL, 3, 0);
    SendMessageW(single, LB_SETTOPINDEX, 2, 0);
    SendMessageW(multi, LB_SETSEL, TRUE, 0);
    SendMessageW(multi, LB_SETSEL, TRUE, 2);
    SendMessageW(disabled, LB_SETCURSEL, 1, 0);

    ExpectLooksLikeReference(dlg, "kvgdi_listbox.png", "listbox_reference.png");
}

TEST(TabStripRender, CaptionsSelectedTabAndBodyMatchTheReference)
{
    const KvDialogItem items[] = {
        {u"SysTabControl32", u"", 1, WS_CHILD | WS_VISIBLE, 0, 5, 5, 200, 60},
    };
    HWND dlg = kvgdi_test::ShowDialog(items, 210, 70);
    ASSERT_TRUE(dlg);
    HWND tabs = GetDlgItem(dlg, 1);
    const char16_t* captions[] = {u"Общие", u"&Даты", u"Ресурсы"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<LPWSTR>(captions[i]);
        SendMessageW(tabs, TCM_INSERTITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
    }
    SendMessageW(tabs, TCM_SETCURSEL, 1, 0);

    ExpectLooksLikeReference(dlg, "kvgdi_tabs.png", "tabs_reference.png");
}

}  // namespace
