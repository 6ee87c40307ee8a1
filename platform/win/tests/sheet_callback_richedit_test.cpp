// The property sheet's initialisation call-back, and rich edit boxes.
#include <kvwin/commctrl.h>
#include <kvwin/prsht.h>
#include <kvwin/richedit.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

namespace {

// Checks the callback that a property sheet makes on initialisation, and the range, alignment and
// replacement messages of a rich edit box. SheetGrows runs as the callback, notes the call in
// g_seen and shifts the sheet's children; the function given to OnDialog then compares the page
// positions and cancels the sheet. That function has to be registered before PropertySheetW, which
// returns only when the sheet has closed. The rich edit test works on a box of its own and shares
// no state with the sheet test.
INT_PTR QuietPageProc(HWND, UINT msg, WPARAM, LPARAM) noexcept { return msg == WM_INITDIALOG ? TRUE : FALSE; }

const KvDialogTemplate kSheetTestPage{WS_CHILD, 0, 0, 0, 120, 80, u"Страница", nullptr, 0, nullptr, nullptr, 0};

struct SheetSeen {
    int calls = 0;
    HWND sheet = nullptr;
};
// Written by the callback and read by the script and the test body; the test resets it first, so
// the count starts at 0.
SheetSeen g_seen;

// GetWindowRect answers in screen coordinates, so both corners are mapped back into the parent's
// client area, the system SetWindowPos expects for a child.
RECT ClientRectOf(HWND parent, HWND child)
{
    RECT r{};
    GetWindowRect(child, &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(parent, &a);
    ScreenToClient(parent, &b);
    return RECT{a.x, a.y, b.x, b.y};
}

int SheetGrows(HWND sheet, UINT message, LPARAM)
{
    if (message != PSCB_INITIALIZED)
        return 0;
    ++g_seen.calls;
    g_seen.sheet = sheet;
    // Everything moves down 40 pixels, as a sheet that adds a field on top does.
    for (HWND child = GetWindow(sheet, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT r = ClientRectOf(sheet, child);
        // SWP_NOSIZE makes the two zeros meaningless, and SWP_NOZORDER keeps the sibling order
        // that the GW_HWNDNEXT walk depends on.
        SetWindowPos(child, nullptr, r.left, r.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return 0;
}

}  // namespace

TEST(SheetCallback, RunsOnceTheStartPageIsThereAndLaterPagesFollowTheTabs)
{
    kv::win::ResetWindowManager();
    kv::win::ResetUser();
    g_seen = {};
    PROPSHEETPAGEW pages[2]{};
    for (auto& p : pages) {
        p.dwSize = sizeof p;
        p.dwFlags = PSP_DLGINDIRECT;
        p.pResource = &kSheetTestPage;
        p.pfnDlgProc = &QuietPageProc;
    }
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    header.pszCaption = u"Лист";
    header.nPages = 2;
    header.ppsp = pages;
    header.pfnCallback = &SheetGrows;
    kv::win::OnDialog(u"Лист", [](HWND sheet) {
        // A count of 1 at this point shows that the callback ran before the script got the sheet.
        EXPECT_EQ(g_seen.calls, 1);
        EXPECT_EQ(g_seen.sheet, sheet);
        HWND tabs = GetDlgItem(sheet, IDC_PROPSHEET_TABS);
        HWND first = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        const RECT firstAt = ClientRectOf(sheet, first);
        EXPECT_GT(firstAt.top, ClientRectOf(sheet, tabs).top);
        SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
        HWND second = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(second, first);
        const RECT secondAt = ClientRectOf(sheet, second);
        // SheetGrows does not run again for the second page, so equal corners mean the sheet
        // itself places that page where the shifted first one stood.
        EXPECT_EQ(secondAt.left, firstAt.left);
        EXPECT_EQ(secondAt.top, firstAt.top);
        SendMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    });
    // Leaving by IDCANCEL makes the sheet return 0.
    EXPECT_EQ(PropertySheetW(&header), 0);
    EXPECT_EQ(g_seen.calls, 1);
}

TEST(RichEdit, GivesRangesKeepsAlignmentAndReplacesWithoutUndo)
{
    kv::win::ResetWindowManager();
    HWND box = CreateWindowExW(0, u"RICHEDIT", u"Отчет за март", WS_POPUP | ES_MULTILINE, 0, 0, 200, 50, nullptr,
                               nullptr, nullptr, nullptr);
    ASSERT_TRUE(box);
    // The text has 13 characters. An end of -1 means up to the end, 6..13 or 7 characters; 99 is
    // cut to 13, which leaves 4 from 9; a start of -3 counts as 0.
    const struct {
        LONG from, to;
        const char16_t* text;
        LRESULT length;
    } ranges[] = {{0, 5, u"Отчет", 5}, {6, -1, u"за март", 7}, {9, 99, u"март", 4}, {-3, 2, u"От", 2}};
    for (const auto& r : ranges) {
        // EM_GETTEXTRANGE is given no buffer size, so the buffer must hold the longest expected
        // range and its terminator.
        char16_t buffer[32]{};
        TEXTRANGEW range{{r.from, r.to}, buffer};
        EXPECT_EQ(SendMessageW(box, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)), r.length);
        EXPECT_EQ(std::u16string(buffer), r.text);
    }
    PARAFORMAT format{};
    format.cbSize = sizeof format;
    format.dwMask = PFM_ALIGNMENT;
    format.wAlignment = PFA_RIGHT;
    EXPECT_TRUE(SendMessageW(box, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&format)));
    EXPECT_TRUE(GetWindowLongPtrW(box, GWL_STYLE) & ES_RIGHT);
    PARAFORMAT read{};
    SendMessageW(box, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(read.wAlignment, PFA_RIGHT);

    // The end is exclusive: 6..8 selects the two letters of the middle word, and the spaces on
    // both sides stay.
    CHARRANGE at{6, 8};
    SendMessageW(box, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&at));
    SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(u"$X"));
    char16_t text[64]{};
    GetWindowTextW(box, text, 64);
    EXPECT_EQ(std::u16string(text), u"Отчет $X март");
    // FALSE in wParam asked for a replacement that cannot be undone, so the box has nothing to
    // take back.
    EXPECT_FALSE(SendMessageW(box, EM_CANUNDO, 0, 0));
    DestroyWindow(box);
}
