// The cell editor: the kind from the value's type, the three windows it
// shows and hides, the date editor's picker (height, background, keys with
// and without Shift and while dropped down, Escape), the choice editor, the
// values it loads and stores, and its undo record.
#include <gtest/gtest.h>

#include "CellEditor.h"
#include "DataTypes.h"
#include "support/EditorParent.h"
#include "common/testing/RecordingUndo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::test {
namespace {

// The weekday and the time of day stay zero, so such a date is compared through SameDay and not
// field by field.
SYSTEMTIME Date(int year, int month, int day)
{
    SYSTEMTIME date{};
    date.wYear = WORD(year);
    date.wMonth = WORD(month);
    date.wDay = WORD(day);
    return date;
}

// Each test gets a parent window and an editor of its own. The parent's log, read through
// EditorParentLog(), is what shows which keys and changes the editor passed on.
class CellEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        view = CreateEditorParent();
        // A fatal failure here skips the test body, but TearDown still runs, so it has to cope
        // with an editor that was not yet made; reset() on an empty pointer does nothing.
        ASSERT_TRUE(view);
        editor = std::make_unique<CCellEditor>();
        ASSERT_EQ(editor->Create(view), S_OK);
    }
    void TearDown() override
    {
        // The editor goes before its parent: its three windows are children of the view, and
        // DestroyWindow(view) would otherwise destroy them while the editor still holds their
        // handles.
        editor.reset();
        DestroyWindow(view);
        kv::win::ResetWindowManager();
    }
    // Tests call this after input and before they read the log, so that queued messages have been
    // dispatched by then.
    static void Pump() { kv::win::PumpMessages(); }
    // Opens the editor of a kind over (10, 10) with the given size.
    void Open(int typeId, int width, int height)
    {
        // The kind is set before the window is moved and shown, because it decides which of the
        // three windows those calls act on.
        editor->SetKind(typeId);
        editor->Move(10, 10, width, height);
        editor->Show(SW_SHOW);
        editor->FocusEditor();
        Pump();
        // Cleared last, after the pump, so that the log holds just what the test's own steps cause
        // and nothing from showing or focusing the editor.
        EditorParentLog().clear();
    }
    static SYSTEMTIME PickerDate(HWND picker)
    {
        SYSTEMTIME date{};
        SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&date));
        return date;
    }
    // The weekday and the time are left out because the picker may fill them while Date() leaves
    // them zero.
    static bool SameDay(const SYSTEMTIME& a, const SYSTEMTIME& b)
    {
        return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay;
    }
    static COLORREF PixelOf(HWND window, int x, int y)
    {
        // The coordinates are those of the rendered picture, so (0, 0) is the window's own corner
        // wherever the window stands in its parent. The bitmap belongs to this method, which
        // deletes it.
        HBITMAP picture = KvRenderWindowToBitmap(window);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, picture);
        const COLORREF colour = GetPixel(dc, x, y);
        // A bitmap cannot be deleted while it is selected into a device context, so the old one
        // goes back first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
        return colour;
    }

    HWND view = nullptr;
    std::unique_ptr<CCellEditor> editor;
};

TEST_F(CellEditorTest, TheThreeWindowsAreMadeHiddenWithTheirIds)
{
    const UINT ids[] = {kTextEditorId, kDateEditorId, kChoiceEditorId};
    for (UINT id : ids) {
        HWND window = GetDlgItem(view, int(id));
        ASSERT_TRUE(window) << id;
        EXPECT_FALSE(IsWindowVisible(window)) << id;
        // The upper 16 bits of a style hold the general window styles and the lower 16 those
        // particular to a control class. The mask leaves the latter out, as they may differ
        // between the three windows.
        EXPECT_EQ(DWORD(GetWindowLongPtrW(window, GWL_STYLE)) & 0xFFFF0000u, kEditorWindowStyle) << id;
    }
    // The picker offers 1970 to 2070.
    SYSTEMTIME range[2]{};
    // The answer tells which limits are set; both flags are needed before range[0] and range[1]
    // mean anything.
    EXPECT_EQ(SendMessageW(editor->DateEditor().Picker(), DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range)),
              GDTR_MIN | GDTR_MAX);
    EXPECT_TRUE(SameDay(range[0], Date(1970, 1, 1)));
    EXPECT_TRUE(SameDay(range[1], Date(2070, 1, 1)));
}

TEST_F(CellEditorTest, TheKindFollowsTheValueType)
{
    // Types 2 and 203 share the text editor, 6 gives the date editor, 10001 the choice editor and
    // 0 none. A null window stands for the last case.
    struct Case {
        int type;
        int kind;
        HWND shown;
    } cases[] = {
        {2, EK_TEXT, editor->TextEditor().m_hWnd},     {203, EK_TEXT, editor->TextEditor().m_hWnd},
        {6, EK_DATE, editor->DateEditor().m_hWnd},     {10001, EK_CHOICE, editor->ChoiceEditor().m_hWnd},
        {0, EK_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Hiding first makes each case start with no editor showing, so a window left over from
        // the case before cannot pass for the right one.
        editor->Show(SW_HIDE);
        Open(c.type, 100, 20);
        EXPECT_EQ(editor->GetKind(), c.kind);
        // For type 0 no handle equals null, so the comparison demands that all three windows are
        // hidden.
        for (HWND window : {editor->TextEditor().m_hWnd, editor->DateEditor().m_hWnd, editor->ChoiceEditor().m_hWnd})
            EXPECT_EQ(bool(IsWindowVisible(window)), window == c.shown);
        // A child may hold the focus too: the date editor hands it to its picker.
        if (c.shown)
            EXPECT_TRUE(GetFocus() == c.shown || IsChild(c.shown, GetFocus()));
    }
}

TEST_F(CellEditorTest, OnlyTheKeptKindsMarkTheStateModified)
{
    kv::ComPtr<common::testing::RecordingUndo> undo = common::testing::NewRecordingUndo(7);
    editor->SetKind(6);
    ASSERT_EQ(editor->SaveUndo(undo.Get(), 0), S_OK);
    EXPECT_FALSE(editor->IsModified());
    // After the save the state counts as unmodified. Type 4 leaves it so, whereas going to type 6
    // afterwards sets the mark.
    editor->SetKind(4);
    EXPECT_FALSE(editor->IsModified());
    editor->SetKind(6);
    EXPECT_TRUE(editor->IsModified());
}

TEST_F(CellEditorTest, TheUndoRecordHoldsTheKind)
{
    kv::ComPtr<common::testing::RecordingUndo> undo = common::testing::NewRecordingUndo(7);
    editor->SetKind(10001);
    ASSERT_EQ(editor->SaveUndo(undo.Get(), EUF_BEGIN_OBJECT), S_OK);
    // The record is the value type, not the EK_ constant, as four bytes with the lowest first:
    // 10001 is 0x2711, hence 0x11, 0x27, 0, 0.
    EXPECT_EQ(undo->Record(7), (std::vector<uint8_t>{0x11, 0x27, 0, 0}));
    // Unchanged since: nothing written with the only-modified flag.
    ASSERT_EQ(editor->SaveUndo(undo.Get(), EUF_ONLY_MODIFIED | EUF_BEGIN_OBJECT), S_OK);
    EXPECT_EQ(undo->begun, 1);
    // Moves away from the saved kind, so that the choice kind found below can only have come from
    // the record.
    editor->SetKind(0);
    ASSERT_EQ(editor->LoadUndo(undo.Get(), 0), S_OK);
    EXPECT_EQ(editor->GetKind(), EK_CHOICE);
    EXPECT_FALSE(editor->IsModified());
    EXPECT_EQ(editor->LoadUndo(nullptr, 0), E_POINTER);
    int id = 0;
    EXPECT_EQ(editor->GetUndoID(nullptr, &id), S_OK);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(editor->GetUndoID(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(CellEditorTest, TextIsAnsweredOnlyByTheTextKind)
{
    kv::ComPtr<kvhost::CStringData> value;
    ASSERT_EQ(kv::CreateObject(&value), S_OK);
    value->put_String(kv::Bstr(u"120"));
    editor->SetKind(203);
    ASSERT_EQ(editor->LoadValue(value.Get()), S_OK);
    kv::Bstr text;
    EXPECT_EQ(editor->GetText(&text), S_OK);
    EXPECT_EQ(text.Str(), u"120");

    // The marker 0x1 points to no string and must not be read or freed. It is only compared, to
    // show that neither the date kind (S_FALSE) nor no kind (S_OK) writes to the output.
    BSTR untouched = reinterpret_cast<BSTR>(0x1);
    editor->SetKind(6);
    EXPECT_EQ(editor->GetText(&untouched), S_FALSE);
    editor->SetKind(0);
    EXPECT_EQ(editor->GetText(&untouched), S_OK);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(0x1));
    EXPECT_EQ(editor->ReplaceSel(u"x"), S_FALSE);
    // With the same kind a real string gives S_FALSE, so a null string is refused whatever the
    // kind would answer.
    EXPECT_EQ(editor->ReplaceSel(nullptr), E_INVALIDARG);
}

TEST_F(CellEditorTest, TheTextKindStoresItsText)
{
    kv::ComPtr<kvhost::CStringData> value;
    ASSERT_EQ(kv::CreateObject(&value), S_OK);
    value->put_String(kv::Bstr(u"old"));
    editor->SetKind(203);
    editor->LoadValue(value.Get());
    // The pair -1, 0 has to select the whole text: the replacement leaves exactly "new", with
    // nothing of "old" before or after it.
    editor->SetSel(-1, 0);
    editor->ReplaceSel(u"new");
    EXPECT_FALSE(editor->IsUnchanged());
    ASSERT_EQ(editor->StoreValue(value.Get()), S_OK);
    kv::Bstr stored;
    value->get_String(&stored);
    EXPECT_EQ(stored.Str(), u"new");
}

TEST_F(CellEditorTest, ADateEditorShowsThePickerTwentyPixelsHighOverTheCellColour)
{
    editor->SetKind(6);
    editor->SetColors(RGB(10, 200, 30), RGB(0, 0, 0));
    Open(6, 120, 30);
    RECT picker{};
    GetWindowRect(editor->DateEditor().Picker(), &picker);
    EXPECT_EQ(picker.bottom - picker.top, kDatePickerHeight);
    EXPECT_EQ(picker.right - picker.left, 120);
    // The editor is 30 pixels high and the picker 20, so row 26 lies below the picker, where the
    // cell colour must show.
    EXPECT_EQ(PixelOf(editor->DateEditor().m_hWnd, 60, 26), RGB(10, 200, 30));
}

TEST_F(CellEditorTest, DateKeysMoveInThePickerWithShiftAndReachTheViewWithout)
{
    kv::ComPtr<kvhost::CDateTimeData> value;
    ASSERT_EQ(kv::CreateObject(&value), S_OK);
    value->SetValue(Date(2027, 3, 14));
    editor->SetKind(6);
    ASSERT_EQ(editor->LoadValue(static_cast<IDateTimeFormat*>(value.Get())), S_OK);
    Open(6, 120, 20);
    ASSERT_EQ(GetFocus(), editor->DateEditor().Picker());

    // Shift+Left moves between the picker's fields and alters no date, so not even a "changed"
    // entry is expected.
    kv::win::KeyDown(VK_SHIFT);
    kv::win::PressKey(VK_LEFT);
    kv::win::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_TRUE(EditorParentLog().empty());
    kv::win::PressKey(VK_LEFT);
    kv::win::PressKey(VK_NEXT);
    Pump();
    // The log gives the virtual key codes: 37 is VK_LEFT and 34 is VK_NEXT.
    EXPECT_EQ(EditorParentLog(), (std::vector<std::string>{"key 37", "key 34"}));

    // Dropped down, the picker keeps every key.
    EditorParentLog().clear();
    // The notification is sent by hand and no calendar opens, so this checks only that the editor
    // remembers the dropped-down state from DTN_DROPDOWN until DTN_CLOSEUP.
    NMHDR header{editor->DateEditor().Picker(), kDatePickerId, UINT(DTN_DROPDOWN)};
    SendMessageW(editor->DateEditor().m_hWnd, WM_NOTIFY, kDatePickerId, reinterpret_cast<LPARAM>(&header));
    kv::win::PressKey(VK_LEFT);
    kv::win::PressKey(VK_RIGHT);
    Pump();
    EXPECT_TRUE(EditorParentLog().empty());
    header.code = UINT(DTN_CLOSEUP);
    SendMessageW(editor->DateEditor().m_hWnd, WM_NOTIFY, kDatePickerId, reinterpret_cast<LPARAM>(&header));
    kv::win::PressKey(VK_RIGHT);
    kv::win::PressKey(VK_RETURN);
    Pump();
    // After closing, keys reach the view again: Right as key 39, Return as the character 13.
    EXPECT_EQ(EditorParentLog(), (std::vector<std::string>{"key 39", "char 13"}));
}

TEST_F(CellEditorTest, EscapeInTheDateEditorRestoresTheLoadedDate)
{
    kv::ComPtr<kvhost::CDateTimeData> value;
    ASSERT_EQ(kv::CreateObject(&value), S_OK);
    value->SetValue(Date(2027, 3, 14));
    editor->SetKind(6);
    editor->LoadValue(static_cast<IDateTimeFormat*>(value.Get()));
    Open(6, 120, 20);
    // Shift keeps the Up key in the picker, where it changes the selected field and with it the
    // date.
    kv::win::KeyDown(VK_SHIFT);
    kv::win::PressKey(VK_UP);
    kv::win::KeyUp(VK_SHIFT);
    Pump();
    EXPECT_FALSE(editor->IsUnchanged());
    EXPECT_EQ(EditorParentLog(), (std::vector<std::string>{"changed"}));
    EXPECT_FALSE(SameDay(PickerDate(editor->DateEditor().Picker()), Date(2027, 3, 14)));

    kv::win::PressKey(VK_ESCAPE);
    Pump();
    EXPECT_TRUE(editor->IsUnchanged());
    EXPECT_TRUE(SameDay(PickerDate(editor->DateEditor().Picker()), Date(2027, 3, 14)));
    // Escape takes back the date but does not close the editor.
    EXPECT_TRUE(IsWindowVisible(editor->DateEditor().m_hWnd));
    // Nothing to store now; a hidden picker stores nothing either.
    editor->Show(SW_HIDE);
    EXPECT_TRUE(editor->IsUnchanged());
}

TEST_F(CellEditorTest, MovingToWhereTheEditorStandsRepaintsNothing)
{
    Open(203, 100, 20);
    // Paints whatever opening the editor left pending. Without it the update region would not be
    // empty, and the check after the move could not tell old damage from new.
    UpdateWindow(editor->TextEditor().m_hWnd);
    RECT pending{};
    ASSERT_FALSE(GetUpdateRect(editor->TextEditor().m_hWnd, &pending, FALSE));
    editor->Move(10, 10, 100, 20);
    EXPECT_FALSE(GetUpdateRect(editor->TextEditor().m_hWnd, &pending, FALSE));
    editor->Move(10, 12, 100, 20);
    RECT moved{};
    editor->GetEditorRect(&moved);
    // GetEditorRect answers in screen coordinates, so the corner is converted before it is
    // compared with the position given to Move.
    POINT corner{moved.left, moved.top};
    ScreenToClient(view, &corner);
    EXPECT_EQ(corner.y, 12);
}

TEST_F(CellEditorTest, TheChoiceEditorIsAnEmptyShadowWindowThatPassesTheMovesOn)
{
    Open(10001, 100, 20);
    EXPECT_EQ(GetFocus(), editor->ChoiceEditor().m_hWnd);
    EXPECT_EQ(PixelOf(editor->ChoiceEditor().m_hWnd, 50, 10), GetSysColor(COLOR_BTNSHADOW));
    kv::win::PressKey(VK_DOWN);
    kv::win::PressKey(VK_HOME);  // without Ctrl: kept
    kv::win::PressKey(VK_PRIOR);
    Pump();
    EXPECT_EQ(EditorParentLog(), (std::vector<std::string>{"key 40", "key 33"}));
    EXPECT_TRUE(editor->IsUnchanged());
    kv::ComPtr<kvhost::CStringData> value;
    ASSERT_EQ(kv::CreateObject(&value), S_OK);
    value->put_String(kv::Bstr(u"kept"));
    // The choice editor has no content of its own: storing succeeds and leaves the value as it
    // was.
    EXPECT_EQ(editor->StoreValue(value.Get()), S_OK);
    kv::Bstr stored;
    value->get_String(&stored);
    EXPECT_EQ(stored.Str(), u"kept");
}

}  // namespace
}  // namespace tavrin::test
