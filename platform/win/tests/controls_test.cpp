// The tree view with check boxes, the tool bar, tool tips and the property
// frame as an application drives them: clicks, keys, notifications.
#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/paint.h>
#include <kvwin/prsht.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace {

// What the owner window heard, and how it answers.
struct OwnerLog {
    std::vector<UINT> notes;  // WM_NOTIFY codes
    std::vector<WPARAM> commands;
    // Taken while the notification is being handled, so it shows the box before the tree acts on
    // the click.
    UINT boxAtClick = 0;  // state image of the clicked item when NM_CLICK came
    HWND tree = nullptr;
    HTREEITEM clicked = nullptr;
    // Nonzero tells the tree that the owner has dealt with the click, and the box then stays as it
    // is.
    LRESULT clickAnswer = 0;
    // Nonzero refuses the expansion the tree is asking about.
    LRESULT expandingAnswer = 0;
    UINT lastSelAction = 0;
    HTREEITEM lastSelected = nullptr;
    // The numbers given to Insert, in the order the items went away.
    std::vector<LPARAM> deleted;
    std::u16string tipText;  // answer to TTN_GETDISPINFO ("" leaves it to the control)
    std::vector<UINT_PTR> tipAsked;
};
// Shared by the window procedure and the tests. SetUp replaces it as a whole, so answers and
// records from one test do not reach the next.
OwnerLog g_owner;

// Notes the code first and then answers from the settings in g_owner, so a test steers the control
// by setting fields beforehand. Notifications and commands end here; the other messages go to
// DefWindowProcW.
LRESULT OwnerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_COMMAND) {
        g_owner.commands.push_back(w);
        return 0;
    }
    if (m != WM_NOTIFY)
        return DefWindowProcW(h, m, w, l);
    auto* hdr = reinterpret_cast<NMHDR*>(l);
    g_owner.notes.push_back(hdr->code);
    switch (hdr->code) {
    case NM_CLICK:
        // The state image index sits in bits 12 to 15, so the shift turns 0x1000 into 1 (empty
        // box) and 0x2000 into 2 (checked). Asking the tree from inside its own notification is
        // what proves the order of events.
        if (hdr->hwndFrom == g_owner.tree && g_owner.clicked)
            g_owner.boxAtClick =
                (UINT)SendMessageW(g_owner.tree, TVM_GETITEMSTATE, (WPARAM)g_owner.clicked, TVIS_STATEIMAGEMASK) >>
                12;
        return g_owner.clickAnswer;
    case TVN_ITEMEXPANDINGW: return g_owner.expandingAnswer;
    case TVN_SELCHANGEDW: {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(l);
        g_owner.lastSelAction = nm->action;
        g_owner.lastSelected = nm->itemNew.hItem;
        return 0;
    }
    // For a deletion the item's data comes in itemOld; itemNew is for the item that gets selected.
    case TVN_DELETEITEMW: g_owner.deleted.push_back(reinterpret_cast<NMTREEVIEWW*>(l)->itemOld.lParam); return 0;
    case TTN_GETDISPINFOW: {
        auto* di = reinterpret_cast<NMTTDISPINFOW*>(l);
        g_owner.tipAsked.push_back(hdr->idFrom);
        if (!g_owner.tipText.empty()) {
            // The size plus one copies the terminator too. szText has a fixed length, so the texts
            // in the tests must stay short enough for it. With an empty tipText the record is left
            // alone and the control falls back on its own text.
            std::copy(g_owner.tipText.c_str(), g_owner.tipText.c_str() + g_owner.tipText.size() + 1, di->szText);
            di->lpszText = di->szText;
        }
        return 0;
    }
    }
    return 0;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_owner = OwnerLog();
        kv::win::SetMessageBoxEcho(false);
        InitCommonControls();
        // Each test has a fixture object of its own, but the class stays registered for the
        // process, so it is registered once. If that fails, the flag stays false and the next test
        // tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXW wc{sizeof wc};
            wc.lpfnWndProc = &OwnerProc;
            wc.lpszClassName = u"KvControlsOwner";
            registered = RegisterClassExW(&wc) != 0;
        }
        owner = CreateWindowExW(0, u"KvControlsOwner", u"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(owner);
    }
    void TearDown() override { kv::win::ResetWindowManager(); }

    HWND owner = nullptr;
};

// Tree view ------------------------------------------------------------------

HTREEITEM Insert(HWND tree, HTREEITEM parent, const char16_t* text, LPARAM number)
{
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    // The state is not in the mask, so a new item shows the box the tree gives it by itself.
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = number;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, (LPARAM)&ins));
}

// Answers 1 for an empty box and 2 for a checked one.
UINT Box(HWND tree, HTREEITEM it)
{
    return (UINT)SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)it, TVIS_STATEIMAGEMASK) >> 12;
}

// A point on the item's check box, label or indent, in screen coordinates.
enum class Spot { Box, Label, Indent };
POINT PointOn(HWND tree, HTREEITEM it, Spot spot)
{
    // TVM_GETITEMRECT takes the item handle in the first bytes of the same rectangle that it then
    // fills, hence the cast on the next line.
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = it;
    // TRUE asks for the rectangle of the label alone, not of the whole row; the points below are
    // measured from its left edge.
    EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    int y = (r.top + r.bottom) / 2;
    // With a label starting at 60 this gives 63 for the label, 52 for the box and 2 for the
    // indent, far to the left of both.
    int x = spot == Spot::Label ? r.left + 3 : spot == Spot::Box ? r.left - 8 : 2;
    return kv::win::ClientPoint(tree, x, y);
}

// Builds a root with two children, a and b, and one grandchild, a1, under a. The items are
// numbered 1 to 4 in the order root, a, b, a1.
class TreeTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        tree = CreateWindowExW(0, WC_TREEVIEWW, u"",
                               WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES, 10, 10,
                               300, 300, owner, (HMENU)562, nullptr, nullptr);
        ASSERT_TRUE(tree);
        g_owner.tree = tree;
        root = Insert(tree, TVI_ROOT, u"Смета", 1);
        a = Insert(tree, root, u"Раздел 1", 2);
        b = Insert(tree, root, u"Раздел 2", 3);
        a1 = Insert(tree, a, u"Позиция 1", 4);
        // Both branches are opened so that the rows are root, a, a1, b and each item has a
        // rectangle to click on. This also uses up the first expansion of root and a, which the
        // test of silent repeats counts on.
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)root);
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)a);
        // Drops what the tree reported while it was being built.
        g_owner.notes.clear();
    }
    HWND tree = nullptr;
    HTREEITEM root = nullptr, a = nullptr, b = nullptr, a1 = nullptr;
};

TEST_F(TreeTest, ClickOnTheBoxTogglesItAfterTheOwnerHeardNmClick)
{
    struct Case {
        const char* what;
        Spot spot;
        LRESULT clickAnswer;
        UINT boxAfter;
        bool selects;
    };
    // The owner's answer matters for the box: 0 lets it turn from 1 to 2, 1 leaves it at 1. A
    // click on the label selects and does not check; a click on the indent does neither.
    const Case cases[] = {
        {"box", Spot::Box, 0, 2, false},
        {"box, owner takes the click", Spot::Box, 1, 1, false},
        {"label", Spot::Label, 0, 1, true},
        {"indent", Spot::Indent, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The selection is taken away first, so a caret found on b afterwards can only come from
        // the click.
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, 0);
        // Puts the box of b back to empty, since an earlier case may have checked it. The mask
        // limits the change to the state image bits.
        TVITEMW reset{TVIF_STATE, b, INDEXTOSTATEIMAGEMASK(1), TVIS_STATEIMAGEMASK};
        SendMessageW(tree, TVM_SETITEMW, 0, (LPARAM)&reset);
        g_owner.clicked = b;
        g_owner.clickAnswer = c.clickAnswer;
        g_owner.boxAtClick = 0;
        POINT pt = PointOn(tree, b, c.spot);
        kv::win::Click(pt.x, pt.y);
        kv::win::PumpMessages();
        // Holds in each case, the label and the indent too: the owner hears of the click wherever
        // in the row it lands.
        EXPECT_EQ(g_owner.boxAtClick, 1u) << "NM_CLICK comes before the box turns";
        EXPECT_EQ(Box(tree, b), c.boxAfter);
        HTREEITEM caret = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        EXPECT_EQ(caret, c.selects ? b : nullptr);
    }
    // A second click on the box clears it again.
    g_owner.clickAnswer = 0;
    // The loop did not touch a1, so its box starts empty and goes from 1 to 2 and back to 1.
    POINT pt = PointOn(tree, a1, Spot::Box);
    kv::win::Click(pt.x, pt.y);
    kv::win::PumpMessages();
    EXPECT_EQ(Box(tree, a1), 2u);
    kv::win::Click(pt.x, pt.y + 0);
    kv::win::PumpMessages();
    EXPECT_EQ(Box(tree, a1), 1u);
}

TEST_F(TreeTest, SpaceTogglesTheBoxOfTheSelectedItem)
{
    EXPECT_EQ(Box(tree, root), 1u) << "a tree with check boxes gives new items an empty box";
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a);
    // A key press goes to the window with the focus, so without this the tree would not get the
    // space.
    SetFocus(tree);
    kv::win::PressKey(VK_SPACE);
    kv::win::PumpMessages();
    EXPECT_EQ(Box(tree, a), 2u);
    EXPECT_EQ(Box(tree, a1), 1u) << "children keep their own boxes";
    kv::win::PressKey(VK_SPACE);
    kv::win::PumpMessages();
    EXPECT_EQ(Box(tree, a), 1u);
    // TVM_SETITEM with the state-image mask checks a box the way the owner does it.
    TVITEMW check{TVIF_STATE, b, 0x2000, 0xF000};
    // 0x2000 is image 2 shifted to bit 12, and the mask 0xF000 covers just those bits, so the
    // other states of the item stay as they are.
    ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, (LPARAM)&check));
    EXPECT_EQ(Box(tree, b), 2u);
    TVITEMW get{TVIF_STATE | TVIF_PARAM | TVIF_TEXT, b};
    char16_t text[32] = {};
    get.pszText = text;
    get.cchTextMax = 32;
    // Limits the answer to the state image bits. That is why the whole state can be compared with
    // 0x2000, whatever else is set on the item.
    get.stateMask = TVIS_STATEIMAGEMASK;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&get));
    EXPECT_EQ(get.state, 0x2000u);
    EXPECT_EQ(get.lParam, 3);
    EXPECT_EQ(std::u16string(text), u"Раздел 2");
}

TEST_F(TreeTest, NavigationHitTestsAndSelectionFollowTheVisibleItems)
{
    // Codes that start from the tree as a whole, such as the root, the last visible item and the
    // caret, get null as the item.
    auto next = [&](UINT code, HTREEITEM from) {
        return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, (LPARAM)from));
    };
    struct Case {
        UINT code;
        HTREEITEM from, expected;
    };
    // The visible order is root, a, a1, b. So the next visible item after a1 is b, one level up,
    // while the next sibling of b is null.
    const Case cases[] = {
        {TVGN_ROOT, nullptr, root},    {TVGN_CHILD, root, a},          {TVGN_NEXT, a, b},
        {TVGN_PREVIOUS, b, a},         {TVGN_NEXT, b, nullptr},        {TVGN_PARENT, a1, a},
        {TVGN_PARENT, root, nullptr},  {TVGN_NEXTVISIBLE, a, a1},      {TVGN_NEXTVISIBLE, a1, b},
        {TVGN_PREVIOUSVISIBLE, b, a1}, {TVGN_LASTVISIBLE, nullptr, b}, {TVGN_CHILD, a1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next(c.code, c.from), c.expected) << "code " << c.code;

    TVHITTESTINFO ht{};
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = a1;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, (LPARAM)&r));
    // The same 8 pixels left of the label as in PointOn must hit the box, and 2 pixels inside must
    // hit the label.
    ht.pt = POINT{r.left - 8, r.top + 2};
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, (LPARAM)&ht)), a1);
    EXPECT_EQ(ht.flags, (UINT)TVHT_ONITEMSTATEICON);
    ht.pt = POINT{r.left + 2, r.top + 2};
    SendMessageW(tree, TVM_HITTEST, 0, (LPARAM)&ht);
    EXPECT_EQ(ht.flags, (UINT)TVHT_ONITEMLABEL);
    // Far below the four rows: no item comes back and the flags say nowhere.
    ht.pt = POINT{5, 290};
    EXPECT_EQ(SendMessageW(tree, TVM_HITTEST, 0, (LPARAM)&ht), 0);
    EXPECT_EQ(ht.flags, (UINT)TVHT_NOWHERE);

    // Keys move the caret over what is shown; collapsing hides a1.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a);
    // A selection made by message is reported as unknown in origin, one made with an arrow key as
    // by keyboard.
    EXPECT_EQ(g_owner.lastSelAction, (UINT)TVC_UNKNOWN);
    SetFocus(tree);
    kv::win::PressKey(VK_DOWN);
    kv::win::PumpMessages();
    EXPECT_EQ(g_owner.lastSelected, a1);
    EXPECT_EQ(g_owner.lastSelAction, (UINT)TVC_BYKEYBOARD);
    kv::win::PressKey(VK_LEFT);  // to the parent
    kv::win::PressKey(VK_LEFT);  // collapses it
    kv::win::PressKey(VK_DOWN);
    kv::win::PumpMessages();
    // From a1 the first left key goes to a, the second closes a, and down then skips the hidden
    // a1. Had a stayed open, the caret would be on a1.
    EXPECT_EQ(next(TVGN_CARET, nullptr), b);
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)a, TVIS_EXPANDED), 0);
}

TEST_F(TreeTest, ExpandingCanBeRefusedAndRepeatsAreSilent)
{
    // Collapsing hides the child but does not make the tree forget that a was expanded once.
    SendMessageW(tree, TVM_EXPAND, TVE_COLLAPSE, (LPARAM)a);
    g_owner.notes.clear();
    // Expanded once already: TVM_EXPAND says nothing more.
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)a));
    EXPECT_EQ(std::count(g_owner.notes.begin(), g_owner.notes.end(), TVN_ITEMEXPANDINGW), 0);
    // A first expansion asks, and the owner may refuse it.
    HTREEITEM b1 = Insert(tree, b, u"Позиция 2", 5);
    g_owner.expandingAnswer = 1;
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)b));
    EXPECT_EQ(SendMessageW(tree, TVM_GETITEMSTATE, (WPARAM)b, TVIS_EXPANDED), 0);
    g_owner.expandingAnswer = 0;
    // The refused attempt does not count as a first expansion, so the tree asks again.
    EXPECT_TRUE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)b));
    // The first entry is the refused question, the second the question that was allowed and the
    // third the report that it is done. The expansion of a adds nothing.
    std::vector<UINT> expected{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW};
    EXPECT_EQ(g_owner.notes, expected);
    EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, (LPARAM)b1)) << "nothing to expand";
}

TEST_F(TreeTest, DeletingTheSelectedBranchMovesTheCaretAndReportsEveryItem)
{
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, (LPARAM)a1);
    ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, (LPARAM)a));
    // The numbers of a1 and a: the caret was on a1, inside the branch that goes away.
    std::vector<LPARAM> deleted{4, 2};
    EXPECT_EQ(g_owner.deleted, deleted) << "children go before their parent";
    // The caret moves out of the deleted branch to the next sibling of a.
    EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), b);
    EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 2);
    TVITEMW stale{TVIF_PARAM, a};
    EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, (LPARAM)&stale)) << "a deleted handle reads nothing";
    g_owner.deleted.clear();
    // Destroying the control must report the items still in it, so that an owner can free what it
    // hangs on them: b is 3 and root is 1, again the child first.
    DestroyWindow(tree);
    std::vector<LPARAM> rest{3, 1};
    EXPECT_EQ(g_owner.deleted, rest);
}

// Tool bar -------------------------------------------------------------------

class ToolbarTest : public ControlsTest {
protected:
    // Makes a bar of six entries, one of them a separator, that the tests address by command
    // number.
    void SetUp() override
    {
        ControlsTest::SetUp();
        bar = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr,
                              WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS | CCS_NORESIZE |
                                  CCS_NOPARENTALIGN | CCS_NODIVIDER,
                              0, 0, 300, 30, owner, (HMENU)77, nullptr, nullptr);
        ASSERT_TRUE(bar);
        // Has to come before the first buttons are added; the bar uses it to tell which layout of
        // the record the caller has.
        SendMessageW(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        // The strings are separated by a zero and the list ends with two. The answer is the index
        // of the first one added, so the first text is string 0 and the second is string 1.
        int first = (int)SendMessageW(bar, TB_ADDSTRINGW, 0, (LPARAM)u"Открыть\0Жирный\0\0");
        ASSERT_EQ(first, 0);
        // The fields are image, command, state, style, filler, data and string index, where -1
        // means no text. The last button has state 0 and so starts disabled. 103 and 104 stand
        // side by side and form one check group.
        TBBUTTON buttons[] = {
            {0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
            {0, 0, 0, TBSTYLE_SEP, {}, 0, -1},
            {1, 102, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 1},
            {2, 103, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, -1},
            {3, 104, TBSTATE_ENABLED, TBSTYLE_CHECKGROUP, {}, 0, -1},
            {4, 105, 0, TBSTYLE_BUTTON, {}, 0, -1},
        };
        ASSERT_TRUE(SendMessageW(bar, TB_ADDBUTTONSW, 6, (LPARAM)buttons));
    }
    // TB_GETRECT goes by command number, not by position, so the separator does not shift anything
    // here.
    POINT Center(int command)
    {
        RECT r{};
        EXPECT_TRUE(SendMessageW(bar, TB_GETRECT, command, (LPARAM)&r));
        return kv::win::ClientPoint(bar, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    HWND bar = nullptr;
};

TEST_F(ToolbarTest, ClicksGiveCommandsAndCheckButtonsKeepTheirState)
{
    struct Case {
        int command;
        bool gives;  // a WM_COMMAND
        std::vector<BYTE> checked;  // TBSTATE_CHECKED of 102, 103, 104 afterwards
    };
    // The state carries over from one click to the next, so the order of the rows matters: 102 is
    // pressed in the second row, stays down while the group changes, and comes up in the sixth.
    const Case cases[] = {
        {101, true, {0, 0, 0}},
        {102, true, {1, 0, 0}},
        {103, true, {1, 1, 0}},
        {104, true, {1, 0, 1}},
        {104, true, {1, 0, 1}},  // a check group keeps one button down
        {102, true, {0, 0, 1}},
        {105, false, {0, 0, 1}},  // disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        g_owner.commands.clear();
        POINT pt = Center(c.command);
        kv::win::Click(pt.x, pt.y);
        kv::win::PumpMessages();
        std::vector<WPARAM> expected;
        if (c.gives)
            expected.push_back(MAKEWPARAM(c.command, BN_CLICKED));
        // For the disabled button the expected list is empty: the click must give no command at
        // all.
        EXPECT_EQ(g_owner.commands, expected);
        std::vector<BYTE> checked;
        for (int id : {102, 103, 104})
            checked.push_back((BYTE)(SendMessageW(bar, TB_GETSTATE, id, 0) & TBSTATE_CHECKED));
        // TBSTATE_CHECKED is bit 0, so each masked state is 0 or 1 and can be compared with the
        // table.
        EXPECT_EQ(checked, c.checked);
    }
    // Enabled by message, the button answers clicks.
    ASSERT_TRUE(SendMessageW(bar, TB_ENABLEBUTTON, 105, TRUE));
    g_owner.commands.clear();
    POINT pt = Center(105);
    kv::win::Click(pt.x, pt.y);
    kv::win::PumpMessages();
    EXPECT_EQ(g_owner.commands, std::vector<WPARAM>{MAKEWPARAM(105, BN_CLICKED)});
}

TEST_F(ToolbarTest, StateMessagesAndSizes)
{
    EXPECT_TRUE(SendMessageW(bar, TB_CHECKBUTTON, 102, TRUE));
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 102, 0), TBSTATE_ENABLED | TBSTATE_CHECKED);
    EXPECT_TRUE(SendMessageW(bar, TB_ISBUTTONCHECKED, 102, 0));
    // Sets the whole state at once, so a bit that is not named here would be cleared.
    EXPECT_TRUE(SendMessageW(bar, TB_SETSTATE, 101, MAKELONG(TBSTATE_ENABLED | TBSTATE_PRESSED, 0)));
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 101, 0), TBSTATE_ENABLED | TBSTATE_PRESSED);
    // An unknown command answers -1, which differs from 0, the state of a button with no flags
    // set.
    EXPECT_EQ(SendMessageW(bar, TB_GETSTATE, 999, 0), -1);
    EXPECT_FALSE(SendMessageW(bar, TB_CHECKBUTTON, 999, TRUE));
    // The separator has a position of its own, so 101 is at 0 and 103 at 3; for the same reason
    // the count is 6.
    EXPECT_EQ(SendMessageW(bar, TB_COMMANDTOINDEX, 103, 0), 3);
    EXPECT_EQ(SendMessageW(bar, TB_BUTTONCOUNT, 0, 0), 6);

    // Bitmaps of 16 x 15 make buttons of 23 x 22; a separator is 8 wide.
    SendMessageW(bar, TB_SETBITMAPSIZE, 0, MAKELONG(16, 15));
    SendMessageW(bar, TB_SETBUTTONSIZE, 0, MAKELONG(23, 22));
    SIZE sz{};
    ASSERT_TRUE(SendMessageW(bar, TB_GETMAXSIZE, 0, (LPARAM)&sz));
    // Five buttons and the separator: 5 * 23 + 8 = 123. The disabled button takes its room like
    // the others.
    EXPECT_EQ(sz.cx, 5 * 23 + 8);
    EXPECT_EQ(sz.cy, 22);
    SendMessageW(bar, TB_HIDEBUTTON, 105, TRUE);
    SendMessageW(bar, TB_GETMAXSIZE, 0, (LPARAM)&sz);
    // A hidden button gives up its room, so four are left: 4 * 23 + 8 = 100.
    EXPECT_EQ(sz.cx, 4 * 23 + 8);

    // Just a number to be stored and given back; there is no image list behind it. Setting it
    // answers with the previous list, which is none.
    auto list = reinterpret_cast<HIMAGELIST>(0x1234);
    EXPECT_EQ(SendMessageW(bar, TB_SETIMAGELIST, 0, (LPARAM)list), 0);
    EXPECT_EQ(SendMessageW(bar, TB_GETIMAGELIST, 0, 0), (LRESULT)list);

    char16_t text[32] = {};
    // Button 102 refers to string 1, and the answer is its length without the terminator.
    EXPECT_EQ(SendMessageW(bar, TB_GETBUTTONTEXTW, 102, (LPARAM)text), 6);
    EXPECT_EQ(std::u16string(text), u"Жирный");
}

TEST_F(ToolbarTest, ButtonRecordsReadRightWhateverSizeWasAnnounced)
{
    // 20 is the size of the record with 4-byte pointers: 4 + 4 + 1 + 1 + 2 + 4 + 4. The array
    // below is the native one in both rounds. A bar that stepped through it by 20 where the record
    // is larger would read the second button from inside the first.
    for (UINT announced : {20u, (UINT)sizeof(TBBUTTON)}) {
        SCOPED_TRACE(announced);
        HWND other = CreateWindowExW(0, TOOLBARCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | CCS_NORESIZE, 0, 40, 300,
                                     30, owner, (HMENU)78, nullptr, nullptr);
        SendMessageW(other, TB_BUTTONSTRUCTSIZE, announced, 0);
        // Image, command and data differ from button to button, so a record read at the wrong
        // place shows up in the comparison.
        TBBUTTON buttons[] = {
            {0, 201, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 11, -1},
            {1, 202, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 12, -1},
            {2, 203, 0, TBSTYLE_BUTTON, {}, 13, -1},
        };
        ASSERT_TRUE(SendMessageW(other, TB_ADDBUTTONSW, 3, (LPARAM)buttons));
        for (int i = 0; i < 3; ++i) {
            TBBUTTON got{};
            ASSERT_TRUE(SendMessageW(other, TB_GETBUTTON, i, (LPARAM)&got));
            EXPECT_EQ(got.idCommand, buttons[i].idCommand);
            EXPECT_EQ(got.fsState, buttons[i].fsState);
            EXPECT_EQ(got.fsStyle, buttons[i].fsStyle);
            EXPECT_EQ(got.dwData, buttons[i].dwData);
        }
        DestroyWindow(other);
    }
}

// Tool tips ------------------------------------------------------------------

TEST_F(ToolbarTest, HoveringAButtonAsksTheOwnerForItsTip)
{
    // The bar makes this control by itself because it was created with TBSTYLE_TOOLTIPS.
    HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
    ASSERT_TRUE(IsWindow(tips));
    struct Case {
        int command;
        std::u16string ownerAnswer;
        std::u16string shown;
    };
    const Case cases[] = {
        {101, u"Открыть документ", u"Открыть документ"},
        {102, u"", u"Жирный"},  // the owner says nothing: the button's string
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Moves the mouse off the bar first, so each case starts a fresh hover and not one left
        // from the button before.
        kv::win::MouseMove(400, 380);
        kv::win::PumpMessages();
        g_owner.tipText = c.ownerAnswer;
        g_owner.tipAsked.clear();
        POINT pt = Center(c.command);
        kv::win::MouseMove(pt.x, pt.y);
        kv::win::PumpMessages();
        EXPECT_FALSE(IsWindowVisible(tips)) << "not before the initial delay";
        // Moves the test clock on instead of waiting; the pump after it delivers the timer that
        // has come due.
        kv::win::AdvanceClock(600);
        kv::win::PumpMessages();
        // The owner is asked once, with the command number of the button as the id of the tool.
        EXPECT_EQ(g_owner.tipAsked, std::vector<UINT_PTR>{(UINT_PTR)c.command});
        EXPECT_TRUE(IsWindowVisible(tips));
        char16_t shown[64] = {};
        GetWindowTextW(tips, shown, 64);
        EXPECT_EQ(std::u16string(shown), c.shown);
    }
}

TEST_F(ControlsTest, ToolTipShowsOnHoverAndHidesOnClickOrDeactivation)
{
    // The pane uses the owner's window class, so notifications sent to it land in OwnerProc and
    // g_owner as well.
    HWND pane = CreateWindowExW(0, u"KvControlsOwner", u"", WS_CHILD | WS_VISIBLE, 20, 20, 200, 100, owner,
                                (HMENU)5, nullptr, nullptr);
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0,
                               0, 0, 0, pane, nullptr, nullptr, nullptr);
    ASSERT_TRUE(tip);
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    TOOLINFOW ti{sizeof ti};
    // The tip control watches the mouse messages of the pane by itself, and the test does not have
    // to relay them.
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = pane;
    ti.uId = 800;
    ti.rect = RECT{0, 0, 50, 50};
    ti.lpszText = const_cast<LPWSTR>(u"Свернуть");
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&ti));
    ti.uId = 801;
    ti.rect = RECT{100, 0, 150, 50};
    // No text is stored for this tool; the control asks the pane with TTN_GETDISPINFOW when it is
    // about to show.
    ti.lpszText = LPSTR_TEXTCALLBACKW;
    ASSERT_TRUE(SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&ti));
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), 2);
    g_owner.tipText = u"Восстановить";

    // Both pumps are needed: the first delivers the mouse move that starts the delay, the second
    // the timer that the clock made due.
    auto hover = [&](int x, int y) {
        POINT pt = kv::win::ClientPoint(pane, x, y);
        kv::win::MouseMove(pt.x, pt.y);
        kv::win::PumpMessages();
        kv::win::AdvanceClock(600);
        kv::win::PumpMessages();
    };
    // The control may still hold its last text while hidden, so an empty string stands for a
    // hidden tip.
    auto shown = [&] {
        char16_t text[64] = {};
        GetWindowTextW(tip, text, 64);
        return IsWindowVisible(tip) ? std::u16string(text) : std::u16string();
    };
    struct Case {
        int x, y;
        std::u16string shown;
    };
    // 10 lies in the first tool's rectangle and 120 in the second's. 80 is in the gap between 50
    // and 100, where the tip has to go away. The last case returns to the first tool.
    const Case cases[] = {{10, 10, u"Свернуть"}, {120, 10, u"Восстановить"}, {80, 10, u""}, {10, 10, u"Свернуть"}};
    for (const Case& c : cases) {
        hover(c.x, c.y);
        EXPECT_EQ(shown(), c.shown) << c.x;
    }
    // Out of four hovers just the one over 801 asks: the other tool has a fixed text.
    EXPECT_EQ(g_owner.tipAsked, std::vector<UINT_PTR>{801});

    // New text shows at once; a click hides the tip and tells the owner.
    ti.uId = 800;
    ti.lpszText = const_cast<LPWSTR>(u"Свернуть панель");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, (LPARAM)&ti);
    // The last hover left tool 800 showing, so the new text must appear without another mouse
    // move.
    EXPECT_EQ(shown(), u"Свернуть панель");
    g_owner.notes.clear();
    POINT pt = kv::win::ClientPoint(pane, 10, 10);
    kv::win::Click(pt.x, pt.y);
    kv::win::PumpMessages();
    EXPECT_EQ(shown(), u"");
    EXPECT_NE(std::find(g_owner.notes.begin(), g_owner.notes.end(), TTN_POP), g_owner.notes.end());

    // An inactive control shows nothing.
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
    hover(120, 10);
    EXPECT_EQ(shown(), u"");

    // A tool without text shows nothing until it gets one and the mouse rests.
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    TOOLINFOW day{sizeof day};
    // This tool sets no flags, not even TTF_SUBCLASS, and still has to answer a hover over its
    // rectangle.
    day.hwnd = pane;
    day.uId = 1314;
    day.rect = RECT{0, 60, 200, 100};
    day.lpszText = const_cast<LPWSTR>(u"");
    SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&day);
    SendMessageW(tip, TTM_RELAYEVENT, 0, 0);  // nothing to relay: ignored
    hover(10, 70);
    EXPECT_EQ(shown(), u"");
    day.lpszText = const_cast<LPWSTR>(u"12 марта: выходной");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, (LPARAM)&day);
    // 12 and not 10, so that the mouse really moves and rests again.
    hover(12, 70);
    EXPECT_EQ(shown(), u"12 марта: выходной");
    day.lpszText = const_cast<LPWSTR>(u"");
    SendMessageW(tip, TTM_UPDATETIPTEXTW, 0, (LPARAM)&day);
    EXPECT_EQ(shown(), u"") << "an empty text takes the tip down";
    SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);

    // A tracking tool shows where and when its owner says.
    SendMessageW(tip, TTM_ACTIVATE, TRUE, 0);
    TOOLINFOW track{48};  // the size code written for 32-bit Windows announces
    // A tracking tool does not wait for the mouse. With TTF_ABSOLUTE the tip is put exactly at the
    // position given, not near it.
    track.uFlags = TTF_TRACK | TTF_ABSOLUTE;
    track.hwnd = pane;
    track.uId = 1313;
    track.lpszText = LPSTR_TEXTCALLBACKW;
    SendMessageW(tip, TTM_ADDTOOLW, 0, (LPARAM)&track);
    g_owner.tipText = u"Работа 1";
    SendMessageW(tip, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
    SendMessageW(tip, TTM_TRACKACTIVATE, TRUE, (LPARAM)&track);
    // No hover and no clock: activation alone shows the tip, with the text the owner gives in
    // answer to the callback.
    EXPECT_EQ(shown(), u"Работа 1");
    RECT r{};
    GetWindowRect(tip, &r);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    SendMessageW(tip, TTM_TRACKACTIVATE, FALSE, (LPARAM)&track);
    EXPECT_EQ(shown(), u"");
}

// Multi-line edit ------------------------------------------------------------

TEST_F(ControlsTest, MultiLineEditAnswersLineMessages)
{
    HWND edit = CreateWindowExW(0, WC_EDITW, u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_WANTRETURN, 0, 0, 200,
                                100, owner, (HMENU)9, nullptr, nullptr);
    SetWindowTextW(edit, u"Смета\r\n\r\nРаздел 12\r\nИтог");
    //                     0....5 6 7 8 9...........18 19 20..23
    EXPECT_EQ(SendMessageW(edit, EM_GETLINECOUNT, 0, 0), 4);
    struct Case {
        int line;
        LRESULT index, length;
        std::u16string text;
    };
    const Case lines[] = {
        {0, 0, 5, u"Смета"}, {1, 7, 0, u""}, {2, 9, 9, u"Раздел 12"}, {3, 20, 4, u"Итог"}, {4, -1, 0, u""},
    };
    for (const Case& c : lines) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, c.line, 0), c.index);
        if (c.index >= 0) {
            // EM_LINELENGTH takes a character index, not a line number. The missing line is left
            // out because -1 has a meaning of its own there, checked further down.
            EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, c.index, 0), c.length);
        }
        char16_t buf[32] = {};
        // The first character of the buffer tells the control how many it may write. The answer
        // has no terminator, so the string is built from the returned count.
        buf[0] = 31;
        LRESULT n = SendMessageW(edit, EM_GETLINE, c.line, (LPARAM)buf);
        EXPECT_EQ(std::u16string(buf, (size_t)n), c.text);
    }
    struct At {
        int at;
        LRESULT line;
    };
    const At chars[] = {{0, 0}, {5, 0}, {7, 1}, {8, 1}, {9, 2}, {19, 2}, {23, 3}, {24, 3}, {500, 3}};
    for (const At& c : chars)
        EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, c.at, 0), c.line) << c.at;

    // A small buffer takes what fits, without a terminator.
    char16_t small[4] = {3, u'x', u'x', u'x'};
    // Three is announced in a buffer of four, so three of the nine characters come back.
    EXPECT_EQ(SendMessageW(edit, EM_GETLINE, 2, (LPARAM)small), 3);
    EXPECT_EQ(std::u16string(small, 3), u"Раз");
    // The caret's line, and the unselected rest of the selected lines.
    SendMessageW(edit, EM_SETSEL, 11, 13);
    EXPECT_EQ(SendMessageW(edit, EM_LINEINDEX, (WPARAM)-1, 0), 9);
    EXPECT_EQ(SendMessageW(edit, EM_LINEFROMCHAR, (WPARAM)-1, 0), 2);
    EXPECT_EQ(SendMessageW(edit, EM_LINELENGTH, (WPARAM)-1, 0), 7);
}

// Bitmaps through the drawing layer -------------------------------------------

struct ImageCall {
    HINSTANCE instance;
    LPCWSTR name;
    UINT type;
    int cx, cy;
    UINT flags;
};
// The name is kept as the pointer it came in, which may also be a resource number. It can be read
// as text just where the test passed a literal.
std::vector<ImageCall> g_imageCalls;
// Its address serves as a handle that cannot be confused with null or with a real one.
int g_bitmapToken;

HANDLE FakeLoadImage(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    g_imageCalls.push_back(ImageCall{instance, name, type, cx, cy, flags});
    return &g_bitmapToken;
}

TEST_F(ControlsTest, BitmapsComeFromTheDrawingLayerWhenItLoadsThem)
{
    auto inst = reinterpret_cast<HINSTANCE>(0x5000);
    // A driver that fills only the members it knew of leaves loadImage null.
    KvPaintDriver older{nullptr, nullptr, nullptr};
    // With this driver in place both calls must notice the empty member and answer null, not call
    // through it.
    KvSetPaintDriver(&older);
    EXPECT_EQ(LoadBitmapW(inst, MAKEINTRESOURCEW(213)), nullptr);
    EXPECT_EQ(LoadImageW(inst, MAKEINTRESOURCEW(213), IMAGE_BITMAP, 0, 0, 0), nullptr);

    KvPaintDriver driver{};
    driver.loadImage = &FakeLoadImage;
    KvSetPaintDriver(&driver);
    g_imageCalls.clear();
    EXPECT_EQ(LoadBitmapW(inst, MAKEINTRESOURCEW(213)), reinterpret_cast<HBITMAP>(&g_bitmapToken));
    EXPECT_EQ(LoadImageW(inst, u"TOOLBAR", IMAGE_BITMAP, 16, 15, 0x2000), &g_bitmapToken);
    EXPECT_NE(LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_CURSOR, 0, 0, 0), &g_bitmapToken)
        << "cursors stay with the window layer";
    // Takes the fake out before the local driver goes out of scope and before another test can
    // load an image through it.
    KvSetPaintDriver(nullptr);
    // The cursor request must not be among them: two bitmap calls, two records.
    ASSERT_EQ(g_imageCalls.size(), 2u);
    // LoadBitmapW arrives as a loadImage call of type IMAGE_BITMAP, with the instance and the
    // number unchanged.
    EXPECT_EQ(g_imageCalls[0].instance, inst);
    EXPECT_EQ(g_imageCalls[0].name, MAKEINTRESOURCEW(213));
    EXPECT_EQ(g_imageCalls[0].type, (UINT)IMAGE_BITMAP);
    EXPECT_EQ(std::u16string(g_imageCalls[1].name), u"TOOLBAR");
    EXPECT_EQ(g_imageCalls[1].cx, 16);
    EXPECT_EQ(g_imageCalls[1].cy, 15);
    EXPECT_EQ(g_imageCalls[1].flags, 0x2000u);
}

// Dialog fonts ---------------------------------------------------------------

std::vector<std::pair<std::u16string, int>> g_fontAsks;
int g_fontToken;

// Notes the face and size asked for and gives the same token for any font. The name is copied into
// a string, so the list does not depend on the caller's memory.
HFONT FakeDialogFont(const char16_t* face, int points)
{
    g_fontAsks.emplace_back(face, points);
    return reinterpret_cast<HFONT>(&g_fontToken);
}

// FALSE for each message leaves the work to the default dialog handling, so the font seen later is
// not this procedure's doing.
INT_PTR QuietDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

TEST_F(ControlsTest, DialogWithSetFontGivesItsFontToEveryControl)
{
    KvPaintDriver driver{};
    driver.dialogFont = &FakeDialogFont;
    KvSetPaintDriver(&driver);
    g_fontAsks.clear();
    static const KvDialogItem items[] = {
        {u"EDIT", u"", 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 80, 12},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, 5, 20, 50, 14},
    };
    struct Case {
        DWORD style;
        LPCWSTR face;
        WORD points;
        std::vector<std::pair<std::u16string, int>> asked;
        bool gets;
    };
    // With DS_SETFONT and nothing named, the request falls back to MS Shell Dlg at 8 points.
    // Without the style the face in the template is ignored and no font is asked for.
    const Case cases[] = {
        {DS_SETFONT, u"Tahoma", 8, {{u"Tahoma", 8}}, true},
        {DS_SETFONT, nullptr, 0, {{u"MS Shell Dlg", 8}}, true},
        {0, u"Tahoma", 8, {}, false},  // no DS_SETFONT: the system font
    };
    for (const Case& c : cases) {
        g_fontAsks.clear();
        KvDialogTemplate t{(DWORD)(WS_POPUP | WS_CAPTION | c.style), 0, 0, 0, 120, 50, u"Шрифт", nullptr, c.points, c.face,
                           items, 2};
        HWND dlg = CreateDialogIndirectParamW(nullptr, &t, owner, &QuietDialogProc, 0);
        ASSERT_TRUE(dlg);
        // One request for a dialog with two controls: the font is made once and then shared.
        EXPECT_EQ(g_fontAsks, c.asked);
        HFONT expected = c.gets ? reinterpret_cast<HFONT>(&g_fontToken) : nullptr;
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(dlg, WM_GETFONT, 0, 0)), expected);
        // The dialog passes its font on to the children; without a font they answer null like the
        // dialog itself.
        EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, 10, WM_GETFONT, 0, 0)), expected);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageW(dlg, IDOK, WM_GETFONT, 0, 0)), expected);
        DestroyWindow(dlg);
    }
    KvSetPaintDriver(nullptr);
}

// Update region --------------------------------------------------------------

TEST_F(ControlsTest, ValidatingPartsLeavesExactlyTheRestToPaint)
{
    // One step on the update region: true adds the rectangle, false takes it out.
    struct Op {
        bool invalidate;
        RECT r;
    };
    struct Case {
        const char* what;
        std::vector<Op> ops;
        bool pending;
        RECT box;  // GetUpdateRect afterwards
    };
    // The region must be kept as an exact area, not as one box. In the third case the top, bottom
    // and left parts of the frame go, and just the right strip, x 60 to 100 and y 40 to 60, is
    // left. In the fourth the first square goes; what remains of the second is an L whose box is
    // still 25 to 75 both ways.
    const Case cases[] = {
        {"two apart, one validated", {{true, {0, 0, 10, 10}}, {true, {100, 100, 110, 110}}, {false, {0, 0, 10, 10}}},
         true, {100, 100, 110, 110}},
        {"a hole keeps the box", {{true, {0, 0, 100, 100}}, {false, {40, 40, 60, 60}}}, true, {0, 0, 100, 100}},
        {"frame around a hole validated piecewise",
         {{true, {0, 0, 100, 100}},
          {false, {40, 40, 60, 60}},
          {false, {0, 0, 100, 40}},
          {false, {0, 60, 100, 100}},
          {false, {0, 40, 40, 60}}},
         true, {60, 40, 100, 60}},
        {"overlapping, first validated", {{true, {0, 0, 50, 50}}, {true, {25, 25, 75, 75}}, {false, {0, 0, 50, 50}}},
         true, {25, 25, 75, 75}},
        {"all validated piecewise",
         {{true, {0, 0, 20, 20}}, {true, {10, 10, 30, 30}}, {false, {0, 0, 15, 30}}, {false, {15, 0, 30, 30}}},
         false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the region, so neither the creation of the window nor the case before adds to
        // the result.
        ValidateRect(owner, nullptr);
        for (const Op& op : c.ops) {
            if (op.invalidate)
                InvalidateRect(owner, &op.r, FALSE);
            else
                ValidateRect(owner, &op.r);
        }
        // Filled with -1 so that a call that leaves the rectangle alone is noticed: with nothing
        // pending it must be set to zeros.
        RECT box{-1, -1, -1, -1};
        EXPECT_EQ(GetUpdateRect(owner, &box, FALSE) != FALSE, c.pending);
        EXPECT_TRUE(EqualRect(&box, &c.box)) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    }

    // Scrolling both ways uncovers an L of two strips, not their bounding box.
    ValidateRect(owner, nullptr);
    RECT area{0, 0, 200, 100};
    // Moving the content 10 right and 10 down uncovers x 0 to 10 at full height and y 0 to 10 at
    // full width. With the left strip validated, the top strip from x 10 on remains. A bounding
    // box would have left the area down to y 100.
    ScrollWindowEx(owner, 10, 10, &area, &area, nullptr, nullptr, SW_INVALIDATE);
    RECT leftStrip{0, 0, 10, 100};
    ValidateRect(owner, &leftStrip);
    RECT box{};
    ASSERT_TRUE(GetUpdateRect(owner, &box, FALSE));
    RECT topStrip{10, 0, 200, 10};
    EXPECT_TRUE(EqualRect(&box, &topStrip));
}

// Property sheets ------------------------------------------------------------

struct SheetLog {
    // Each entry starts with the page number, so one list shows the order across both pages.
    std::vector<std::string> calls;
    LRESULT killActive[2] = {};  // answers, per page
    LRESULT apply[2] = {};
    LRESULT queryCancel = 0;
    HWND pages[2] = {};
};
// Read and written by the page procedures and by the scripts, which change the answers while the
// sheet is open.
SheetLog g_sheet;

// One instance for each page number: the number in the log and in the answers comes from the
// template, since the messages do not carry it.
template <int N>
INT_PTR SheetPageProc(HWND d, UINT m, WPARAM, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        g_sheet.pages[N] = d;
        // The sheet hands each page its own record here; lParam 70 or 71 in the log proves that
        // the right one came.
        auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(l);
        g_sheet.calls.push_back(std::to_string(N) + ":init " + std::to_string(psp->lParam));
        return TRUE;
    }
    if (m != WM_NOTIFY)
        return FALSE;
    auto* nm = reinterpret_cast<PSHNOTIFY*>(l);
    std::string who = std::to_string(N) + ":";
    LRESULT answer = 0;
    switch (nm->hdr.code) {
    case PSN_SETACTIVE: g_sheet.calls.push_back(who + "setactive"); break;
    case PSN_KILLACTIVE:
        g_sheet.calls.push_back(who + "killactive");
        answer = g_sheet.killActive[N];
        break;
    case PSN_APPLY:
        // lParam tells the OK button, where it is nonzero, from the Apply button, where it is
        // zero.
        g_sheet.calls.push_back(who + (nm->lParam ? "apply(ok)" : "apply"));
        answer = g_sheet.apply[N];
        break;
    case PSN_RESET: g_sheet.calls.push_back(who + "reset"); break;
    case PSN_QUERYCANCEL:
        g_sheet.calls.push_back(who + "querycancel");
        answer = g_sheet.queryCancel;
        break;
    default: return FALSE;
    }
    // The return value of a dialog procedure just says whether the message was handled. The real
    // answer, such as a refusal to be left, has to be stored in the window before TRUE is
    // returned.
    SetWindowLongPtrW(d, DWLP_MSGRESULT, answer);
    return TRUE;
}

TEST_F(ControlsTest, PropertySheetTellsPagesOfApplyOkAndCancel)
{
    static const KvDialogItem field[] = {{u"EDIT", u"", 10, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 80, 12}};
    static const KvDialogTemplate t0{WS_POPUP | WS_CAPTION, 0, 0, 0, 150, 80, u"Общие", nullptr, 0, nullptr, field, 1};
    static const KvDialogTemplate t1{WS_POPUP | WS_CAPTION, 0, 0, 0, 180, 90, u"Ресурсы", nullptr, 0, nullptr, field,
                                     1};
    PROPSHEETPAGEW pages[2] = {};
    pages[0].dwSize = pages[1].dwSize = sizeof(PROPSHEETPAGEW);
    // The templates are given in memory through pResource instead of being looked up in a module.
    pages[0].dwFlags = pages[1].dwFlags = PSP_DLGINDIRECT;
    pages[0].pResource = &t0;
    pages[1].pResource = &t1;
    pages[0].pfnDlgProc = &SheetPageProc<0>;
    pages[1].pfnDlgProc = &SheetPageProc<1>;
    pages[0].lParam = 70;
    pages[1].lParam = 71;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    // Says that ppsp is an array of page records and not of page handles.
    header.dwFlags = PSH_PROPSHEETPAGE;
    header.hwndParent = owner;
    header.pszCaption = u"Параметры";
    header.nPages = 2;
    header.ppsp = pages;

    struct Case {
        const char* what;
        // The script runs while PropertySheetW is waiting, so it has to end with a button that
        // closes the sheet.
        std::function<void(HWND)> act;
        INT_PTR result;
        std::vector<std::string> calls;  // after the first page came up
    };
    // PSM_CHANGED goes to the sheet, which is the parent of the page, and enables the Apply
    // button.
    auto change = [](int page) {
        SendMessageW(GetParent(g_sheet.pages[page]), PSM_CHANGED, (WPARAM)g_sheet.pages[page], 0);
    };
    // Clicks at x 10 for the first tab and x 70 for the second, so the point depends on how wide
    // the first tab is drawn.
    auto clickTab = [](HWND sheet, int tab) {
        HWND tabs = GetDlgItem(sheet, IDC_PROPSHEET_TABS);
        SendMessageW(tabs, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10 + 60 * tab, 8));
    };
    // The result is 1 once something was applied, even if the sheet is cancelled afterwards, and 0
    // otherwise. A page is created when it is first shown, so page 1 appears in the log just where
    // its tab was opened; OK then applies both pages in order, after the active one agreed to be
    // left.
    const Case cases[] = {
        {"apply, then cancel",
         [&](HWND d) {
             change(0);
             EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW)));
             kv::win::PressButton(d, ID_APPLY_NOW);
             EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW)));
             kv::win::PressButton(d, IDCANCEL);
         },
         1,
         {"0:killactive", "0:apply", "0:querycancel", "0:reset"}},
        {"cancel alone", [](HWND d) { kv::win::PressButton(d, IDCANCEL); }, 0, {"0:querycancel", "0:reset"}},
        {"ok", [](HWND d) { kv::win::PressButton(d, IDOK); }, 1, {"0:killactive", "0:apply(ok)"}},
        {"second page, then ok",
         [&](HWND d) {
             clickTab(d, 1);
             kv::win::PressButton(d, IDOK);
         },
         1,
         {"0:killactive", "1:init 71", "1:setactive", "1:killactive", "0:apply(ok)", "1:apply(ok)"}},
        {"a page that will not be left",
         [&](HWND d) {
             g_sheet.killActive[0] = TRUE;
             clickTab(d, 1);
             // The refusal keeps the old tab selected, and page 1 is not even created.
             EXPECT_EQ(SendMessageW(GetDlgItem(d, IDC_PROPSHEET_TABS), TCM_GETCURSEL, 0, 0), 0);
             g_sheet.killActive[0] = FALSE;
             kv::win::PressButton(d, IDCANCEL);
         },
         0,
         {"0:killactive", "0:querycancel", "0:reset"}},
        {"an invalid page keeps the sheet open",
         [&](HWND d) {
             // The refused OK leaves the sheet open. The first cancel is turned down by the page
             // and the second goes through, which is why querycancel appears twice and reset once.
             g_sheet.apply[0] = PSNRET_INVALID_NOCHANGEPAGE;
             kv::win::PressButton(d, IDOK);
             EXPECT_TRUE(IsWindowVisible(d));
             g_sheet.apply[0] = PSNRET_NOERROR;
             g_sheet.queryCancel = TRUE;  // the page asks to stay
             kv::win::PressButton(d, IDCANCEL);
             g_sheet.queryCancel = FALSE;
             kv::win::PressButton(d, IDCANCEL);
         },
         0,
         {"0:killactive", "0:apply(ok)", "0:querycancel", "0:querycancel", "0:reset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the log and also the answers that the script of the case before may have set.
        g_sheet = SheetLog();
        // Has to be set up before the call below, which returns when the sheet is closed.
        kv::win::OnDialog(u"Параметры", c.act);
        INT_PTR r = PropertySheetW(&header);
        EXPECT_EQ(r, c.result);
        std::vector<std::string> expected{"0:init 70", "0:setactive"};
        // The first page is initialised and activated in each case; the table lists just what
        // follows.
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(g_sheet.calls, expected);
    }
}

// Property frame -------------------------------------------------------------

struct PageLog {
    std::vector<std::string> calls;
    // Each entry holds a reference of its own until SetPageSite replaces it or clears it with
    // null.
    IPropertyPageSite* sites[2] = {};
    // What the page says when asked; the tests also report changes the other way, through the
    // site.
    int dirty[2] = {};  // what IsPageDirty answers: 1 S_OK
    HRESULT applyResult[2] = {S_OK, S_OK};
};
PageLog g_pages;

// A property page that does nothing but log its calls. Its settings and site are in g_pages,
// indexed by the template number, because the frame creates the objects itself and the test has no
// pointer to them.
template <int N>
class FakePage : public kv::ComImpl<FakePage<N>, IPropertyPage> {
public:
    // Lets go of the site held so far and takes a reference on the new one. A null site ends the
    // connection, and the tests check for that after the frame has closed.
    HRESULT SetPageSite(IPropertyPageSite* site) noexcept override
    {
        if (g_pages.sites[N])
            g_pages.sites[N]->Release();
        g_pages.sites[N] = site;
        if (site)
            site->AddRef();
        return S_OK;
    }
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL modal) noexcept override
    {
        Log("Activate");
        EXPECT_TRUE(IsWindow(parent));
        EXPECT_TRUE(modal);
        if (rect) {
            // Every page gets the room of the largest.
            EXPECT_EQ(rect->right - rect->left, 240);
            EXPECT_EQ(rect->bottom - rect->top, 120);
        }
        return S_OK;
    }
    HRESULT Deactivate() noexcept override { return Log("Deactivate"), S_OK; }
    HRESULT GetPageInfo(PROPPAGEINFO* info) noexcept override
    {
        // The memory comes from the task allocator because the frame has to free it. 16 bytes are
        // 8 characters, just enough for the longer title of 7 and its terminator.
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc(16));
        std::copy_n(N == 0 ? u"Общие" : u"Ресурсы", N == 0 ? 6 : 8, info->pszTitle);
        // Two different widths, 200 and 240, so that the test can tell whether the largest was
        // used.
        info->size = SIZE{200 + 40 * N, 120};
        return S_OK;
    }
    // The objects are not looked at. A count of zero is logged under another name, as it means
    // that the page must let go of them.
    HRESULT SetObjects(ULONG count, IUnknown**) noexcept override
    {
        return Log(count ? "SetObjects" : "SetObjects(0)"), S_OK;
    }
    HRESULT Show(UINT) noexcept override { return S_OK; }
    HRESULT Move(LPCRECT) noexcept override { return S_OK; }
    HRESULT IsPageDirty() noexcept override { return g_pages.dirty[N] ? S_OK : S_FALSE; }
    HRESULT Apply() noexcept override
    {
        Log("Apply");
        return g_pages.applyResult[N];
    }
    HRESULT Help(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    // S_FALSE says that the key was not used, so the frame goes on to handle it.
    HRESULT TranslateAccelerator(MSG*) noexcept override { return S_FALSE; }

protected:
    // Protected because the object's life is ruled by its reference count and not by a direct
    // delete.
    ~FakePage() override = default;

private:
    void Log(const char* what) { g_pages.calls.push_back(std::to_string(N) + ":" + what); }
};

// Known just through the registration in SetUp, so the frame can find these pages for as long as a
// test runs.
constexpr CLSID kPage0 = kv::MakeGuid("6A0C1E50-3B1D-4F5C-9E11-0D2B7A9C0001");
constexpr CLSID kPage1 = kv::MakeGuid("6A0C1E50-3B1D-4F5C-9E11-0D2B7A9C0002");

class FrameTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        g_pages = PageLog();
        kv::ComPtr<IClassFactory> f0, f1;
        ASSERT_EQ(kv::ClassObjectOf<FakePage<0>>(IClassFactory::iid, reinterpret_cast<void**>(f0.ReleaseAndGetAddressOf())),
                  S_OK);
        ASSERT_EQ(kv::ClassObjectOf<FakePage<1>>(IClassFactory::iid, reinterpret_cast<void**>(f1.ReleaseAndGetAddressOf())),
                  S_OK);
        // The frame gets nothing but class ids; with the factories registered in the process it
        // creates the pages by itself.
        ASSERT_EQ(CoRegisterClassObject(kPage0, f0.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[0]), S_OK);
        ASSERT_EQ(CoRegisterClassObject(kPage1, f1.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookies[1]), S_OK);
        factory = f0;  // any object will do for pages that only count them
    }
    void TearDown() override
    {
        // Revoked after each test, as the next SetUp registers the same two ids again.
        CoRevokeClassObject(cookies[0]);
        CoRevokeClassObject(cookies[1]);
        ControlsTest::TearDown();
    }
    // Opens the frame with both pages and one object and returns when it is closed. The script is
    // set first, because it runs while the call is waiting, and it has to press a button that
    // closes the frame.
    HRESULT Open(std::function<void(HWND)> script)
    {
        kv::win::OnDialog(u"Свойства работы", std::move(script));
        CLSID pages[] = {kPage0, kPage1};
        IUnknown* objects[] = {factory.Get()};
        return OleCreatePropertyFrame(owner, 0, 0, u"Свойства работы", 1, objects, 2, pages, 0, 0, nullptr);
    }
    // Keeps the entries that contain the word Apply, in order, so the tables need not list the
    // other calls.
    std::vector<std::string> Applied() const
    {
        std::vector<std::string> out;
        for (auto& c : g_pages.calls)
            if (c.find("Apply") != std::string::npos)
                out.push_back(c);
        return out;
    }
    DWORD cookies[2] = {};
    kv::ComPtr<IClassFactory> factory;
};

TEST_F(FrameTest, ApplyOkAndCancelApplyOnlyTheDirtyPages)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, DWORD>> changes;  // page, status told to its site
        bool applyEnabled;  // after the changes
        std::vector<int> buttons;
        std::vector<std::string> applied;
    };
    // The changes are reported through the site while the pages' own dirty answer stays 0, so the
    // last status told decides. Dirty then clean leaves nothing for OK to apply. Apply followed by
    // OK applies once, since applying clears the mark.
    const Case cases[] = {
        {"apply, then cancel", {{1, PROPPAGESTATUS_DIRTY}}, true, {ID_APPLY_NOW, IDCANCEL}, {"1:Apply"}},
        {"cancel applies nothing", {{0, PROPPAGESTATUS_DIRTY}}, true, {IDCANCEL}, {}},
        {"ok applies and closes", {{0, PROPPAGESTATUS_DIRTY}}, true, {IDOK}, {"0:Apply"}},
        {"clean then dirty again is dirty",
         {{1, PROPPAGESTATUS_DIRTY}, {1, PROPPAGESTATUS_CLEAN}, {1, PROPPAGESTATUS_DIRTY}},
         true,
         {IDOK},
         {"1:Apply"}},
        {"dirty then clean is clean", {{1, PROPPAGESTATUS_DIRTY}, {1, PROPPAGESTATUS_CLEAN}}, false, {IDOK}, {}},
        {"applied pages are not applied again",
         {{0, PROPPAGESTATUS_DIRTY}},
         true,
         {ID_APPLY_NOW, IDOK},
         {"0:Apply"}},
        {"no change, ok", {}, false, {IDOK}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pages.calls.clear();
        // The first flag starts with the value the check rejects, so a script that did not run
        // makes the test fail.
        bool applyEnabledBefore = true, applyEnabledAfterChanges = false;
        HRESULT hr = Open([&](HWND d) {
            applyEnabledBefore = IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW));
            for (auto& [page, status] : c.changes)
                g_pages.sites[page]->OnStatusChange(status);
            applyEnabledAfterChanges = IsWindowEnabled(GetDlgItem(d, ID_APPLY_NOW));
            for (int id : c.buttons)
                kv::win::PressButton(d, id);
        });
        EXPECT_EQ(hr, S_OK);
        EXPECT_FALSE(applyEnabledBefore);
        EXPECT_EQ(applyEnabledAfterChanges, c.applyEnabled);
        EXPECT_EQ(Applied(), c.applied);
        // Every page was let go of its objects and its site.
        EXPECT_EQ(std::count(g_pages.calls.begin(), g_pages.calls.end(), "0:SetObjects(0)"), 1);
        EXPECT_EQ(g_pages.sites[0], nullptr);
        EXPECT_EQ(g_pages.sites[1], nullptr);
    }
}

TEST_F(FrameTest, PagesSwitchOnTabsAndAFailedApplyKeepsTheFrameOpen)
{
    g_pages.applyResult[1] = E_FAIL;
    int closes = 0;
    HRESULT hr = Open([&](HWND d) {
        HWND tabs = GetDlgItem(d, IDC_PROPFRAME_TABS);
        EXPECT_EQ(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0), 2);
        // TCM_SETCURSEL changes the tab without telling the parent, so the script sends the
        // TCN_SELCHANGE itself; without it the page would not change.
        SendMessageW(tabs, TCM_SETCURSEL, 1, 0);
        NMHDR nm{tabs, IDC_PROPFRAME_TABS, TCN_SELCHANGE};
        SendMessageW(d, WM_NOTIFY, IDC_PROPFRAME_TABS, (LPARAM)&nm);
        // Nothing is said to the site here, so the frame must ask the page with IsPageDirty when
        // OK is pressed.
        g_pages.dirty[1] = 1;  // dirty by its own word only
        kv::win::PressButton(d, IDOK);
        // Counts 1 if the frame has gone after the refused OK. The second OK, with the page
        // willing, closes it.
        closes += IsWindow(d) && IsWindowVisible(d) ? 0 : 1;
        g_pages.applyResult[1] = S_OK;
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(closes, 0) << "the frame stays while a page refuses";
    // Both pages get the objects at once, but each is activated when it is first shown. Apply
    // appears twice for page 1, the refused one and the good one, and not at all for page 0, which
    // was not dirty.
    std::vector<std::string> expected{"0:SetObjects", "1:SetObjects", "0:Activate", "0:Deactivate", "1:Activate",
                                      "1:Apply",      "1:Apply",      "1:Deactivate", "0:SetObjects(0)",
                                      "1:SetObjects(0)"};
    EXPECT_EQ(g_pages.calls, expected);
    // No factory is registered under this id, so the call must fail; no script is set for it, as
    // no frame should open.
    CLSID missing = kv::MakeGuid("6A0C1E50-3B1D-4F5C-9E11-0D2B7A9C00FF");
    EXPECT_TRUE(FAILED(OleCreatePropertyFrame(owner, 0, 0, u"x", 0, nullptr, 1, &missing, 0, 0, nullptr)));
}

}  // namespace
