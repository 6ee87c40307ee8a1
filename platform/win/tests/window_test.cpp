// Windows, messages, hooks, timers, dialogs, clipboard and controls as an
// application sees them.
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/commctrl.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives windows, hooks, timers, dialogs, message boxes, the clipboard and two controls through
// Win32 calls, and compares what comes back. Window procedures and hooks write what they see into
// globals such as this one, and the tests read them afterwards. Tests that post messages or
// simulate keys and the mouse call PumpMessages before they look at the result. Modal dialogs are
// different: their script is registered first and runs inside the blocking call. The fixture
// empties this log before each test and resets the window manager after it.
std::vector<UINT> g_log;

LRESULT LoggingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Logged before the default handling, so a message that DefWindowProcW sends in turn comes
    // later in the log: WM_PAINT stands before the WM_ERASEBKGND it causes.
    g_log.push_back(m);
    return DefWindowProcW(h, m, w, l);
}

class WinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_log.clear();
        kv::win::SetMessageBoxEcho(false);
    }
    void TearDown() override { kv::win::ResetWindowManager(); }

    HWND Frame(int w = 400, int h = 300)
    {
        // Lives as long as the process, so the class is registered once for all tests and has to
        // outlast ResetWindowManager. If registration fails the flag stays false and the next call
        // tries again.
        static bool registered = false;
        if (!registered) {
            WNDCLASSEXW wc{sizeof wc};
            wc.lpfnWndProc = &LoggingProc;
            wc.lpszClassName = u"KvTestFrame";
            wc.style = CS_DBLCLKS;
            registered = RegisterClassExW(&wc) != 0;
        }
        return CreateWindowExW(0, u"KvTestFrame", u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, w, h,
                               nullptr, nullptr, nullptr, nullptr);
    }
};

// Keeps the order and the repeats of the log, so sequences can be compared without listing
// unrelated messages. A number given twice in keep would be copied twice per match.
std::vector<UINT> Only(const std::vector<UINT>& log, std::initializer_list<UINT> keep)
{
    std::vector<UINT> out;
    for (UINT m : log)
        for (UINT k : keep)
            if (m == k)
                out.push_back(m);
    return out;
}

TEST_F(WinTest, CreationPaintAndDestructionArriveInWindowsOrder)
{
    HWND h = Frame();
    ASSERT_TRUE(IsWindow(h));
    // Painting waits for the message loop. Without this call the window would be destroyed before
    // WM_PAINT arrived, and the expected sequence would lack it.
    kv::win::PumpMessages();
    ASSERT_TRUE(DestroyWindow(h));
    EXPECT_FALSE(IsWindow(h));
    std::vector<UINT> expected{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE,   WM_SIZE,       WM_MOVE,
                               WM_SHOWWINDOW, WM_PAINT,    WM_ERASEBKGND, WM_DESTROY, WM_NCDESTROY};
    EXPECT_EQ(Only(g_log, {WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_PAINT,
                           WM_ERASEBKGND, WM_DESTROY, WM_NCDESTROY}),
              expected);
}

TEST_F(WinTest, ParentIsDestroyedBeforeItsChildrenFinish)
{
    HWND parent = Frame();
    HWND child = CreateWindowExW(0, u"KvTestFrame", u"", WS_CHILD, 0, 0, 10, 10, parent, (HMENU)5, nullptr, nullptr);
    ASSERT_EQ(GetParent(child), parent);
    // For a child window the menu argument of CreateWindowExW carries the control id, here 5.
    EXPECT_EQ(GetDlgItem(parent, 5), child);
    // Drops the creation messages of both windows. The log holds numbers without handles, so the
    // check below shows that both WM_DESTROY messages come before either WM_NCDESTROY.
    g_log.clear();
    std::vector<std::pair<HWND, UINT>> seen;
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(child));
    // WM_DESTROY parent, WM_DESTROY child, WM_NCDESTROY child, WM_NCDESTROY parent
    EXPECT_EQ(Only(g_log, {WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY}));
}

TEST_F(WinTest, AHandleKeptPastItsWindowReachesNoNewWindow)
{
    // Whoever still holds a destroyed window's handle (a status bar that
    // outlived its main window, say) asks IsWindow or destroys it again: no
    // window made afterwards may answer to it.
    HWND old = Frame();
    ASSERT_TRUE(DestroyWindow(old));
    // The reset is part of the case: handle values must not start over after it and meet the old
    // one again.
    kv::win::ResetWindowManager();
    // Each window is destroyed before the next is made, which gives a freed handle value 200
    // chances to come back.
    for (int i = 0; i < 200; ++i) {
        HWND made = Frame();
        ASSERT_NE(made, old) << i;
        ASSERT_TRUE(DestroyWindow(made));
        kv::win::PumpMessages();
    }
    HWND last = Frame();
    EXPECT_FALSE(IsWindow(old));
    EXPECT_FALSE(DestroyWindow(old));
    // A live window exists while the old handle is refused, so the refusal is not merely the
    // result of having no windows.
    EXPECT_TRUE(IsWindow(last));
}

WNDPROC g_editProc;
std::u16string g_typedByUs;
LRESULT SubclassedEdit(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // Returning without calling the previous procedure keeps the character out of the edit's text;
    // it ends up in g_typedByUs alone.
    if (m == WM_CHAR && w == u'#') {
        g_typedByUs += u'#';
        return 0;  // handled here
    }
    // The stored value goes through CallWindowProcW because Win32 does not promise that it is a
    // plain function pointer.
    return CallWindowProcW(g_editProc, h, m, w, l);
}

TEST_F(WinTest, SubclassedEditPassesTheRestToTheOriginalProcedure)
{
    HWND frame = Frame();
    HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 20, frame, (HMENU)10, nullptr,
                                nullptr);
    // The call returns the procedure that was in place before. It has to be stored before the next
    // message reaches the edit, since SubclassedEdit passes messages on through it.
    g_editProc = (WNDPROC)SetWindowLongPtrW(edit, GWLP_WNDPROC, (LONG_PTR)&SubclassedEdit);
    // Typed characters go to the window with the focus, so this must come before TypeText.
    SetFocus(edit);
    kv::win::TypeText(u"a#b");
    kv::win::PumpMessages();
    char16_t buf[16];
    GetWindowTextW(edit, buf, 16);
    EXPECT_EQ(std::u16string(buf), u"ab");
    EXPECT_EQ(g_typedByUs, u"#");
}

HHOOK g_hook;
std::vector<UINT> g_hooked;
LRESULT GetMessageHook(int code, WPARAM w, LPARAM l)
{
    MSG* m = reinterpret_cast<MSG*>(l);
    // Noted before the rewrite below, so the record keeps the original number even for the
    // swallowed message.
    g_hooked.push_back(m->message);
    // The hook gets the message by pointer before it is dispatched, so changing the number here
    // changes what the window receives.
    if (m->message == WM_USER + 7)
        m->message = WM_NULL;  // swallowed
    return CallNextHookEx(g_hook, code, w, l);
}
HHOOK g_sendHook;
LRESULT CallWndProcHook(int code, WPARAM w, LPARAM l)
{
    // The added 0x10000 marks sent messages in the list both hooks share: a sent WM_USER + 1,
    // 0x401, appears as 0x10401 and cannot be taken for a posted one.
    g_hooked.push_back(reinterpret_cast<CWPSTRUCT*>(l)->message + 0x10000);
    return CallNextHookEx(g_sendHook, code, w, l);
}

TEST_F(WinTest, HooksSeeSentAndPostedMessagesAndCanSwallowOne)
{
    HWND h = Frame();
    kv::win::PumpMessages();
    // Installed after the frame's own messages have been pumped, so the exact comparison below
    // covers just the three messages of this test.
    g_hook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
    g_sendHook = SetWindowsHookExW(WH_CALLWNDPROC, &CallWndProcHook, nullptr, GetCurrentThreadId());
    g_log.clear();
    SendMessageW(h, WM_USER + 1, 0, 0);
    PostMessageW(h, WM_USER + 7, 0, 0);
    PostMessageW(h, WM_USER + 8, 0, 0);
    kv::win::PumpMessages();
    // The hooks are set for the whole thread and would go on recording later messages if they
    // stayed.
    UnhookWindowsHookEx(g_hook);
    UnhookWindowsHookEx(g_sendHook);
    // Dispatching a posted message is no send: WH_CALLWNDPROC sees only the sent one.
    EXPECT_EQ(g_hooked, (std::vector<UINT>{WM_USER + 1 + 0x10000, WM_USER + 7, WM_USER + 8}));
    EXPECT_EQ(Only(g_log, {WM_USER + 1, WM_USER + 7, WM_USER + 8}), (std::vector<UINT>{WM_USER + 1, WM_USER + 8}));
}

int g_ticks;
LRESULT TimerProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    // For WM_TIMER wParam is the timer id, which must match the 3 given to SetTimer.
    if (m == WM_TIMER && w == 3)
        ++g_ticks;
    return DefWindowProcW(h, m, w, l);
}

TEST_F(WinTest, TimerFiresAsTheClockAdvancesNeverOnWallTime)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &TimerProc;
    wc.lpszClassName = u"KvTimerWnd";
    RegisterClassExW(&wc);
    HWND h = CreateWindowExW(0, u"KvTimerWnd", u"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_ticks = 0;
    SetTimer(h, 3, 100, nullptr);
    // The advances add up to 0, 99, 100, 150, 200 and 1200 ms. The period is 100, so ticks come at
    // 100 and 200; the last jump spans ten periods but gives one more tick, because missed ones do
    // not pile up.
    struct Step {
        DWORD advance;
        int ticks;
    } steps[] = {{0, 0}, {99, 0}, {1, 1}, {50, 1}, {50, 2}, {1000, 3}};
    for (auto& s : steps) {
        kv::win::AdvanceClock(s.advance);
        kv::win::PumpMessages();
        EXPECT_EQ(g_ticks, s.ticks) << "after " << kv::win::Now();
    }
    KillTimer(h, 3);
    // Five periods pass after KillTimer, and the count has to stay at 3.
    kv::win::AdvanceClock(500);
    kv::win::PumpMessages();
    EXPECT_EQ(g_ticks, 3);
}

// A dialog with a name field that OK copies out and Cancel leaves alone.
struct NameData {
    std::u16string name;
};
// The caller's NameData travels as the creation parameter and is kept by pointer, so it must
// outlive the dialog. Only OK writes to it; both buttons end the dialog with their own id, which
// becomes the result of DialogBoxParamW.
INT_PTR NameDlgProc(HWND d, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_INITDIALOG) {
        // The creation parameter comes with WM_INITDIALOG alone, so it is stored in the window for
        // the later WM_COMMAND.
        SetWindowLongPtrW(d, DWLP_USER, l);
        auto* data = reinterpret_cast<NameData*>(l);
        SetDlgItemTextW(d, 100, data->name.c_str());
        return TRUE;
    }
    if (m == WM_COMMAND && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) {
        if (LOWORD(w) == IDOK) {
            char16_t buf[64];
            // The limit counts the terminator, so at most 63 characters are copied.
            GetDlgItemTextW(d, 100, buf, 64);
            reinterpret_cast<NameData*>(GetWindowLongPtrW(d, DWLP_USER))->name = buf;
        }
        EndDialog(d, LOWORD(w));
        return TRUE;
    }
    // FALSE leaves the message to the dialog's default handling.
    return FALSE;
}

const KvDialogItem kNameItems[] = {
    {u"EDIT", u"", 100, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 7, 100, 12},
    {u"BUTTON", u"OK", IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 25, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, WS_TABSTOP, 0, 60, 25, 50, 14},
};
// The final 3 is the number of entries in kNameItems and has to change with that array.
const KvDialogTemplate kNameDialog{WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 0, 120, 46, u"Имя", nullptr, 8,
                                   u"MS Shell Dlg", kNameItems, 3};
// The string's size is in bytes without the terminator: 6 characters of 2 bytes are 12, and
// LoadStringW later reports 6.
const KvResource kResources[] = {
    {RT_DIALOG, MAKEINTRESOURCEW(201), &kNameDialog, sizeof kNameDialog},
    {RT_STRING, MAKEINTRESOURCEW(5), u"Расчет", 12},
};

TEST_F(WinTest, ModalDialogFromTemplateRunsUntilTheScriptPressesOk)
{
    HINSTANCE inst = KvModuleInstance(reinterpret_cast<const void*>(&NameDlgProc));
    KvRegisterResources(inst, kResources, 2);
    HWND owner = Frame();
    struct Case {
        // With 0 no script is registered; the dialog then ends as if cancelled, and the stored
        // name stays.
        int pressed;
        INT_PTR result;
        std::u16string stored;
    } cases[] = {{IDOK, IDOK, u"Новое"}, {IDCANCEL, IDCANCEL, u"Старое"}, {0, IDCANCEL, u"Старое"}};
    for (auto& c : cases) {
        // Fresh for each case, so the name stored by OK cannot leak into the cancel cases.
        NameData data{u"Старое"};
        if (c.pressed)
            kv::win::OnDialog(201, [&](HWND d) {
                // The old name is already in the field, so the script runs after WM_INITDIALOG has
                // been handled.
                EXPECT_EQ(kv::win::GetField(d, 100), u"Старое");
                // A modal dialog disables its owner while it is open; the check after the call
                // confirms that the owner is enabled again.
                EXPECT_FALSE(IsWindowEnabled(owner));
                kv::win::SetField(d, 100, u"Новое");
                kv::win::PressButton(d, c.pressed);
            });
        INT_PTR r = DialogBoxParamW(inst, MAKEINTRESOURCEW(201), owner, &NameDlgProc, (LPARAM)&data);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(data.name, c.stored);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    // The desktop as the parent: the dialog runs without an owner.
    NameData data{u"Старое"};
    kv::win::OnDialog(201, [](HWND d) {
        EXPECT_EQ(GetWindow(d, GW_OWNER), nullptr);
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(DialogBoxParamW(inst, MAKEINTRESOURCEW(201), GetDesktopWindow(), &NameDlgProc, (LPARAM)&data), IDOK);
    char16_t s[16];
    EXPECT_EQ(LoadStringW(inst, 5, s, 16), 6);
    EXPECT_EQ(std::u16string(s), u"Расчет");
    KvUnregisterResources(inst);
}

TEST_F(WinTest, MessageBoxTakesTheScriptedOrTheDefaultAnswer)
{
    // A queued answer serves one box. Without one the default button answers: the first, or the
    // second with MB_DEFBUTTON2, which makes MB_YESNO give IDNO.
    struct Case {
        UINT type;
        int queued;  // 0: none
        int expected;
    } cases[] = {{MB_OK, 0, IDOK},
                 {MB_YESNO, 0, IDYES},
                 {MB_YESNO | MB_DEFBUTTON2, 0, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL, IDCANCEL},
                 {MB_OKCANCEL | MB_ICONERROR, IDOK, IDOK}};
    for (auto& c : cases) {
        if (c.queued)
            kv::win::QueueMessageBoxAnswer(c.queued);
        EXPECT_EQ(MessageBoxW(nullptr, u"Текст", u"Внимание", c.type), c.expected);
    }
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 5u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Внимание");
}

TEST_F(WinTest, ClipboardRoundTripsRegisteredFormatAndUnicodeText)
{
    UINT cells = RegisterClipboardFormatA("CF_QM_DATA_CELLS");
    // Registered formats are numbered from 0xC000 up, clear of the predefined ones. The narrow and
    // the wide spelling of a name must give the same number.
    ASSERT_GE(cells, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(u"CF_QM_DATA_CELLS"), cells);
    const BYTE payload[] = {1, 2, 3, 250};
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, sizeof payload);
    std::memcpy(GlobalLock(g), payload, sizeof payload);
    GlobalUnlock(g);
    const char16_t text[] = u"Работа 1";
    // The size includes the terminator, 9 characters or 18 bytes; the text is read back below as a
    // terminated string.
    HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    std::memcpy(GlobalLock(t), text, sizeof text);
    GlobalUnlock(t);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    // Once this succeeds the clipboard owns the memory, so the test frees neither g nor t.
    EXPECT_EQ(SetClipboardData(cells, g), g);
    EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, t), t);
    CloseClipboard();

    EXPECT_TRUE(IsClipboardFormatAvailable(cells));
    // Nobody stored CF_TEXT: it is derived from the Unicode text, and its content is compared with
    // kv::ToAnsi below.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL back = GetClipboardData(cells);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(GlobalSize(back), sizeof payload);
    EXPECT_EQ(std::memcmp(GlobalLock(back), payload, sizeof payload), 0);
    GlobalUnlock(back);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(GetClipboardData(CF_UNICODETEXT)))), text);
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(GetClipboardData(CF_TEXT)))), kv::ToAnsi(text));
    CloseClipboard();
    EXPECT_EQ(GetClipboardData(cells), nullptr);  // closed
}

// A report list view with three columns.
std::vector<std::pair<UINT, int>> g_notes;
LRESULT ListParentProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        // lParam points to a different structure for other notifications, so it is read as
        // NMITEMACTIVATE only for these two codes.
        if (hdr->code == NM_DBLCLK || hdr->code == NM_CLICK)
            g_notes.emplace_back(hdr->code, reinterpret_cast<NMITEMACTIVATE*>(l)->iItem);
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(WinTest, ReportListViewSelectsHitTestsAndReportsDoubleClicks)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &ListParentProc;
    wc.lpszClassName = u"KvListParent";
    RegisterClassExW(&wc);
    HWND parent = CreateWindowExW(0, u"KvListParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                  nullptr, nullptr);
    HWND lv = CreateWindowExW(0, WC_LISTVIEWW, u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 0, 0, 300,
                              200, parent, (HMENU)459, nullptr, nullptr);
    // The first value is the mask of styles to change, the second their new state. With full-row
    // selection a click in the last column still selects its row, which the double click at the
    // end needs.
    SendMessageW(lv, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const char16_t* heads[] = {u"#", u"Дата", u"Выполнено"};
    int widths[] = {40, 100, 80};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH, 0, widths[c], const_cast<LPWSTR>(heads[c])};
        EXPECT_EQ(SendMessageW(lv, LVM_INSERTCOLUMNW, c, (LPARAM)&col), c);
    }
    for (int r = 0; r < 3; ++r) {
        std::u16string n(1, char16_t(u'1' + r));
        LVITEMW it{LVIF_TEXT | LVIF_PARAM, r, 0, 0, 0, n.data(), 0, 0, 100 + r};
        ASSERT_EQ(SendMessageW(lv, LVM_INSERTITEMW, 0, (LPARAM)&it), r);
        std::u16string v = u"v" + n;
        // Sub-item 2 is the third column; the second column is left empty.
        LVITEMW sub{0, 0, 2, 0, 0, v.data()};
        SendMessageW(lv, LVM_SETITEMTEXTW, r, (LPARAM)&sub);
    }
    char16_t buf[32];
    LVITEMW get{0, 0, 2, 0, 0, buf, 32};
    EXPECT_EQ(SendMessageW(lv, LVM_GETITEMTEXTW, 1, (LPARAM)&get), 2);
    EXPECT_EQ(std::u16string(buf), u"v2");

    // Sub-item geometry and hit-testing.
    RECT sr{LVIR_BOUNDS, 2};
    // The rectangle is input as well: left holds the kind of bounds and top the sub-item, and the
    // message overwrites both. It has to be filled again before each use.
    ASSERT_TRUE(SendMessageW(lv, LVM_GETSUBITEMRECT, 1, (LPARAM)&sr));
    // The columns before it take 40 + 100 = 140 pixels, and its own 80 end at 220.
    EXPECT_EQ(sr.left, 140);
    EXPECT_EQ(sr.right, 220);
    LVHITTESTINFO ht{POINT{(sr.left + sr.right) / 2, (sr.top + sr.bottom) / 2}};
    EXPECT_EQ(SendMessageW(lv, LVM_SUBITEMHITTEST, 0, (LPARAM)&ht), 1);
    EXPECT_EQ(ht.iSubItem, 2);

    // Keyboard selection.
    SetFocus(lv);
    kv::win::PressKey(VK_DOWN);
    kv::win::PressKey(VK_DOWN);
    kv::win::PumpMessages();
    // Nothing was selected at first, so the first press goes to row 0 and the second to row 1. The
    // start index -1 searches from the top.
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 1);
    kv::win::PressKey(VK_END);
    kv::win::PumpMessages();
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 2);
    EXPECT_EQ(SendMessageW(lv, LVM_GETSELECTEDCOUNT, 0, 0), 1);

    // A double click on the first row's last column.
    RECT r0{LVIR_BOUNDS, 2};
    SendMessageW(lv, LVM_GETSUBITEMRECT, 0, (LPARAM)&r0);
    POINT p = kv::win::ClientPoint(lv, r0.left + 5, r0.top + 3);
    // Drops notifications from earlier steps, as the comparison below is exact.
    g_notes.clear();
    kv::win::DoubleClick(p.x, p.y);
    kv::win::PumpMessages();
    // The first press and release is a click; the second press the double
    // click, whose release clicks nothing more.
    EXPECT_EQ(g_notes, (std::vector<std::pair<UINT, int>>{{NM_CLICK, 0}, {NM_DBLCLK, 0}}));
    EXPECT_EQ(SendMessageW(lv, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED), 0);
}

// The duration picker of the job dialogs: callback fields answered by its owner.
struct Duration {
    int days = 5, hours = 3, minutes = 7;
} g_dur;
LRESULT PickerOwner(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_NOTIFY) {
        auto* hdr = reinterpret_cast<NMHDR*>(l);
        // The number of X letters tells the fields apart: "XX" gives 0 for days, "XXX" 1 for hours
        // and "XXXX" 2 for minutes. A format shorter than two characters would wrap around.
        auto which = [](const char* f) { return std::strlen(f) - 2; };
        if (hdr->code == DTN_FORMATA) {
            auto* f = reinterpret_cast<NMDATETIMEFORMATA*>(l);
            size_t k = which(f->pszFormat);
            // Days are shown without padding, hours and minutes with two digits: 5, 03 and 07.
            std::snprintf(f->szDisplay, sizeof f->szDisplay, k == 0 ? "%d" : "%02d",
                          k == 0 ? g_dur.days : k == 1 ? g_dur.hours : g_dur.minutes);
            return 0;
        }
        if (hdr->code == DTN_WMKEYDOWNA) {
            auto* k = reinterpret_cast<NMDATETIMEWMKEYDOWNA*>(l);
            size_t f = which(k->pszFormat);
            int* v = f == 0 ? &g_dur.days : f == 1 ? &g_dur.hours : &g_dur.minutes;
            // Each field stops at its limits, with no wrapping and no carry: at 59 minutes a
            // further step up changes nothing.
            int top = f == 0 ? 65535 : f == 1 ? 23 : 59;
            if (k->nVirtKey == VK_UP && *v < top)
                ++*v;
            if (k->nVirtKey == VK_DOWN && *v > 0)
                --*v;
            return 0;
        }
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(WinTest, DateTimePickerFormatsCallbackFieldsAndStepsThemWithArrows)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &PickerOwner;
    wc.lpszClassName = u"KvPickerOwner";
    RegisterClassExW(&wc);
    HWND owner = CreateWindowExW(0, u"KvPickerOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND dtp = CreateWindowExW(0, DATETIMEPICK_CLASSW, u"", WS_CHILD | WS_VISIBLE | DTS_UPDOWN, 0, 0, 200, 20, owner,
                               (HMENU)205, nullptr, nullptr);
    std::string fmt = kv::ToAnsi(u"XX дн XXX:XXXX");
    SendMessageW(dtp, DTM_SETFORMATA, 0, (LPARAM)fmt.c_str());
    g_dur = Duration{};
    auto shown = [&] {
        char16_t b[64];
        GetWindowTextW(dtp, b, 64);
        return std::u16string(b);
    };
    EXPECT_EQ(shown(), u"5 дн 03:07");
    SetFocus(dtp);
    // Typing starts in the days field. VK_RIGHT moves to the next callback field and leaves the
    // text alone, so each arrow key after it changes another number.
    struct Step {
        UINT key;
        std::u16string text;
    } steps[] = {{VK_UP, u"6 дн 03:07"}, {VK_RIGHT, u"6 дн 03:07"}, {VK_UP, u"6 дн 04:07"},
                 {VK_RIGHT, u"6 дн 04:07"}, {VK_DOWN, u"6 дн 04:06"}};
    for (auto& s : steps) {
        kv::win::PressKey(s.key);
        kv::win::PumpMessages();
        EXPECT_EQ(shown(), s.text);
    }
    // An ordinary date format steps the date itself.
    SendMessageW(dtp, DTM_SETFORMATW, 0, (LPARAM)u"dd.MM.yyyy");
    // The third member is the day of the week and the fourth the day, so this is 31 December 2026.
    SYSTEMTIME st{2026, 12, 0, 31, 0, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(dtp, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st));
    kv::win::PressKey(VK_UP);
    kv::win::PumpMessages();
    // The day wraps from 31 to 1 within its own field; month and year do not move on.
    EXPECT_EQ(shown(), u"01.12.2026");
}

}  // namespace
