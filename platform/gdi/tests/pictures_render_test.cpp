// The pictures controls hold and the window scroll bars, rendered to PNG and
// compared with the reference beside this test: an icon in a static and on
// enabled and disabled buttons, a flat tool bar with its bitmap strip (one
// button checked, one disabled), a tree view with lines, expand boxes, check
// boxes and the focused selection, and a window with both scroll bars at a
// set position.
#include "gdi_test_util.h"

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

// The address of this table also serves to find the module handle in the test, so that the
// resources are registered and looked up under one and the same module.
extern const KvResource TestBitmaps[];
extern const size_t TestBitmapsCount;

namespace {

constexpr int kStripBitmap = 300;
constexpr int kIcon = 301;

// Inserts the item as the last child of parent and sets its check box with a second message, since
// the state needs the handle the insertion returns. That handle is returned so that the caller can
// hang children below the item.
HTREEITEM AddItem(HWND tree, HTREEITEM parent, const char16_t* text, bool checked)
{
    TVINSERTSTRUCTW insert{};
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_TEXT;
    insert.item.pszText = const_cast<LPWSTR>(text);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&insert)));
    TVITEMW state{};
    state.mask = TVIF_STATE;
    state.hItem = item;
    state.stateMask = TVIS_STATEIMAGEMASK;
    // A tree check box is a state image: 1 is the empty box, 2 the ticked one. The macro shifts
    // the index into bits 12 to 15, so a checked item gets 0x2000, and stateMask keeps the other
    // state bits out of the change.
    state.state = INDEXTOSTATEIMAGEMASK(checked ? 2 : 1);
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&state));
    return item;
}

TEST(PicturesRender, IconsToolBarTreeAndScrollBarsMatchTheReference)
{
    const HINSTANCE module = KvModuleInstance(reinterpret_cast<const void*>(&TestBitmaps));
    KvRegisterResources(module, TestBitmaps, TestBitmapsCount);
    const DWORD shown = WS_CHILD | WS_VISIBLE;
    const KvDialogItem items[] = {
        {u"STATIC", u"", 1, shown | SS_ICON, 0, 5, 5, 12, 10},
        {u"BUTTON", u"+", 2, shown | BS_ICON, 0, 20, 5, 20, 14},
        {u"BUTTON", u"-", 3, shown | BS_ICON | WS_DISABLED, 0, 45, 5, 20, 14},
        {u"SysTreeView32", u"", 4,
         shown | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES, 0, 5, 25, 110, 60},
        {u"STATIC", u"", 5, shown | WS_BORDER | WS_VSCROLL | WS_HSCROLL, 0, 120, 25, 60, 60},
    };
    HWND dlg = kvgdi_test::ShowDialog(items, 190, 90);
    ASSERT_TRUE(dlg);

    HICON icon = LoadIconW(module, MAKEINTRESOURCEW(kIcon));
    ASSERT_TRUE(icon);
    SendDlgItemMessageW(dlg, 1, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    for (int button : {2, 3})
        SendDlgItemMessageW(dlg, button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));

    // CCS_NORESIZE keeps the bar at the rectangle given here; without it a tool bar takes its
    // width and position from the parent.
    HWND bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, shown | TBSTYLE_FLAT | CCS_NORESIZE, 110, 5, 90, 23,
                               dlg, nullptr, module, nullptr);
    ASSERT_TRUE(bar);
    TBADDBITMAP strip{module, kStripBitmap};
    // The 2 is the number of images in the strip, so the buttons below may use image indexes 0 and
    // 1.
    SendMessageW(bar, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&strip));
    TBBUTTON buttons[4] = {};
    buttons[0] = TBBUTTON{0, 10, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, -1};
    buttons[1] = TBBUTTON{1, 11, TBSTATE_ENABLED | TBSTATE_CHECKED, TBSTYLE_CHECK, {}, 0, -1};
    buttons[2] = TBBUTTON{0, 0, 0, TBSTYLE_SEP, {}, 0, -1};
    // A state without TBSTATE_ENABLED makes the button disabled. It shares image 1 with the
    // checked button, so the picture shows that image both ways.
    buttons[3] = TBBUTTON{1, 12, 0, TBSTYLE_BUTTON, {}, 0, -1};
    SendMessageW(bar, TB_ADDBUTTONSW, 4, reinterpret_cast<LPARAM>(buttons));

    HWND tree = GetDlgItem(dlg, 4);
    HTREEITEM works = AddItem(tree, TVI_ROOT, u"Работы", true);
    AddItem(tree, works, u"Фундаменты", true);
    HTREEITEM walls = AddItem(tree, works, u"Стены", false);
    // The parent of this item is never expanded, so the item itself stays hidden; it is here to
    // give its parent an expand box.
    AddItem(tree, walls, u"Кладка", false);
    AddItem(tree, TVI_ROOT, u"Ресурсы", false);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(works));
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(walls));
    SetFocus(tree);

    HWND scrolled = GetDlgItem(dlg, 5);
    // The fields after the mask are minimum, maximum, page and position. The furthest position is
    // maximum - page + 1, here 99 - 25 + 1 = 75, so 50 puts the thumb two thirds of the way down.
    SCROLLINFO vertical{sizeof vertical, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 25, 50, 0};
    SetScrollInfo(scrolled, SB_VERT, &vertical, TRUE);
    SCROLLINFO horizontal{sizeof horizontal, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 199, 100, 0, 0};
    SetScrollInfo(scrolled, SB_HORZ, &horizontal, TRUE);

    std::string out;
    const int off = kvgdi_test::PerMilleOffReference(dlg, "kvgdi_pictures.png", "pictures_reference.png", out);
    // Checked apart from the limit below, which a negative result would also meet.
    EXPECT_GE(off, 0) << out;
    EXPECT_LT(off, 5) << "see " << out;
    // The windows go before the resources, so no control outlives the registration of the pictures
    // it was given.
    kv::win::ResetWindowManager();
    KvUnregisterResources(module);
}

}  // namespace
