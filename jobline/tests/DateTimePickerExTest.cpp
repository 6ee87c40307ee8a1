// The picker that edits durations, inside a dialog that reflects its
// notifications, and the period dialog answered by the scripted user.
#include "DateTimePickerEx.h"
#include "IdleTimeEditDlg.h"

#include "PictureCheck.h"

#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brask::test {
namespace {

// The address of this function selects the module, so the window class is registered for the
// module that contains the tests.
HINSTANCE TestInstance() { return KvModuleInstance(reinterpret_cast<const void*>(&TestInstance)); }

// A dialog with one picker; it reflects what its children tell it and keeps
// the records of the change notifications.
class CPickerHost : public kv::win::DialogImpl<CPickerHost> {
public:
    static const KvDialogTemplate& DialogTemplate()
    {
        static const KvDialogItem items[] = {
            {kDateTimePickerExClass, u"", 100, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 5, 5, 100, 14}};
        static const KvDialogTemplate t{WS_POPUP | WS_VISIBLE, 0, 0, 0, 120, 30, nullptr, nullptr, 0, nullptr,
                                        items, 1};
        return t;
    }
    // A date change from the picker ends here, recorded in arrival order, and result is left
    // untouched. Every other message goes to ReflectNotifications, which lets the picker handle
    // what it tells its parent.
    bool ProcessWindowMessage(HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == DTN_DATETIMECHANGE) {
            changes.push_back(reinterpret_cast<NMDATETIMECHANGE*>(lParam)->st);
            return true;
        }
        return kv::win::ReflectNotifications(msg, wParam, lParam, result);
    }
    std::vector<SYSTEMTIME> changes;
};

// Each test starts from a reset window manager and a freshly created host dialog, so no window or
// focus carries over from the test before.
class PickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        // The class has to be registered before the host is created, because the host's dialog
        // template names it for its only child.
        ASSERT_TRUE(RegisterDateTimePickerExClass(TestInstance()));
        ASSERT_TRUE(host.Create(nullptr));
        picker = host.GetDlgItem(100);
        ASSERT_TRUE(picker);
        // PressKey names no window, so the keys reach the picker only through the focus.
        SetFocus(picker);
    }
    void TearDown() override
    {
        host.DestroyWindow();
        kv::win::ResetWindowManager();
    }

    // Year and month stay zero, which is what makes the picker treat the record as a duration;
    // ARealDateIsTheStandardPickers sends a year and gets a date instead. The date format is sent
    // after the value so that every test using this also shows the format does not disturb a
    // duration.
    void SetDuration(WORD days, WORD hours, WORD minutes)
    {
        SYSTEMTIME r{};
        r.wDay = days;
        r.wHour = hours;
        r.wMinute = minutes;
        EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&r)), 1);
        SendMessageW(picker, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("dd.MM.yyyy"));
    }
    std::u16string Text()
    {
        char16_t text[64] = {};
        GetWindowTextW(picker, text, 64);
        return text;
    }
    SYSTEMTIME Value()
    {
        SYSTEMTIME r{};
        EXPECT_EQ(SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&r)), GDT_VALID);
        return r;
    }
    // The queue is pumped after the last key, so the value, the text and the recorded changes are
    // settled when the caller looks at them.
    void Keys(std::initializer_list<UINT> keys)
    {
        for (UINT k : keys)
            kv::win::PressKey(k);
        kv::win::PumpMessages();
    }

    CPickerHost host;
    HWND picker = nullptr;
};

TEST_F(PickerTest, ShowsADurationInItsOwnFormatWhateverFormatItIsGiven)
{
    SetDuration(5, 3, 7);
    EXPECT_EQ(Text(), u"5 дн 03:07");
    EXPECT_TRUE(GetWindowLongPtrW(picker, GWL_STYLE) & DTS_UPDOWN);
    SYSTEMTIME r = Value();
    EXPECT_EQ(r.wDay, 5);
    EXPECT_EQ(r.wHour, 3);
    EXPECT_EQ(r.wMinute, 7);
    // A null record with GDT_VALID is refused with 0, where an accepted one answers 1.
    EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, 0), 0);
}

// The caret starts on the days, so one VK_RIGHT reaches the hours and a second the minutes. Up at
// 59 minutes neither wraps to 0 nor carries into the hours.
TEST_F(PickerTest, KeysStepTheFieldUnderTheCaretWithinItsBounds)
{
    SetDuration(5, 3, 59);
    Keys({VK_RIGHT, VK_UP});  // hours
    EXPECT_EQ(Text(), u"5 дн 04:59");
    // Two keys give one notification: stepping 3 to 4 hours reports a change, moving the caret
    // does not. The count is still 1 after the refused step at 59 minutes.
    ASSERT_EQ(host.changes.size(), 1u);
    EXPECT_EQ(host.changes[0].wHour, 4);
    Keys({VK_RIGHT, VK_UP});  // minutes at 59
    EXPECT_EQ(Text(), u"5 дн 04:59");
    EXPECT_EQ(host.changes.size(), 1u);
    Keys({VK_DOWN});
    EXPECT_EQ(Value().wMinute, 58);
}

// A digit is appended in decimal: 0 becomes 4, then 4 * 10 + 5 = 45. Backspace divides by ten, so
// 45 becomes 4 and 4 becomes 0. Appending 3 to 65535 would not fit a WORD, so the field restarts
// at 3.
TEST_F(PickerTest, DigitsAndBackspaceOnTheDays)
{
    struct Case {
        const char* name;
        WORD days;
        std::vector<UINT> keys;
        WORD expected;
    } const cases[] = {
        {"4 then 5 from 0", 0, {'4', '5'}, 45},
        {"number pad", 0, {VK_NUMPAD7}, 7},
        {"backspace drops the last digit", 45, {VK_BACK}, 4},
        {"backspace on one digit", 4, {VK_BACK}, 0},
        {"past the bound starts again", 65535, {'3'}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetDuration(c.days, 0, 0);
        for (UINT k : c.keys)
            kv::win::PressKey(k);
        kv::win::PumpMessages();
        EXPECT_EQ(Value().wDay, c.expected);
    }
}

TEST_F(PickerTest, ARealDateIsTheStandardPickers)
{
    SetDuration(5, 3, 7);
    // The third member is the day of the week and the fourth the day, so this is 1 March 2026,
    // 09:00.
    SYSTEMTIME date{2026, 3, 0, 1, 9, 0, 0, 0};
    EXPECT_EQ(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date)), TRUE);
    SendMessageW(picker, DTM_SETFORMATA, 0, reinterpret_cast<LPARAM>("dd.MM.yyyy"));
    EXPECT_EQ(Text(), u"01.03.2026");
    // Without a caret move the key steps the first field of the format, the day, from 1 to 2.
    Keys({VK_UP});
    SYSTEMTIME r = Value();
    EXPECT_EQ(r.wYear, 2026);
    EXPECT_EQ(r.wDay, 2);
}

TEST(IdleTimeEditDialog, EqualBoundsWarnAndKeepTheDialogOpen)
{
    kv::win::ResetWindowManager();
    RegisterDateTimePickerExClass(KvModuleInstance(reinterpret_cast<const void*>(&TestInstance)));
    SYSTEMTIME start{2026, 3, 0, 1, 9, 0, 0, 0};
    bool stayedOpen = false;
    // The script is installed before Run, which does not return until the dialog closes. The first
    // OK meets equal bounds and must leave the dialog open; moving the finish from 09:00 to 09:01
    // lets the second OK close it.
    kv::win::OnDialog(u"Простой", [&](HWND dlg) {
        kv::win::PressButton(dlg, IDOK);
        // Visibility is sampled inside the callback, while the dialog still exists.
        stayedOpen = IsWindowVisible(dlg) != FALSE;
        SYSTEMTIME later = start;
        later.wMinute = 1;
        SendMessageW(GetDlgItem(dlg, CIdleTimeEditDlg::IDC_FINISH), DTM_SETSYSTEMTIME, GDT_VALID,
                     reinterpret_cast<LPARAM>(&later));
        kv::win::PressButton(dlg, IDOK);
    });
    kv::win::SetMessageBoxEcho(false);
    CIdleTimeEditDlg dialog(start, start);
    EXPECT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_TRUE(stayedOpen);
    // A single logged box shows that the second OK passed without a warning.
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Внимание");
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"Значение даты начала должно быть меньше значения даты окончания");
    EXPECT_EQ(dialog.Finish().wMinute, 1);
    kv::win::ResetWindowManager();
}

TEST(IdleTimeEditDialog, DurationPictureMatchesTheReference)
{
    kv::win::ResetWindowManager();
    common::test::InstallDrawing();
    RegisterDateTimePickerExClass(KvModuleInstance(reinterpret_cast<const void*>(&TestInstance)));
    // Zero years make both bounds durations: 1 day 02:30 and 3 days 00:00.
    SYSTEMTIME start{}, finish{};
    start.wDay = 1;
    start.wHour = 2;
    start.wMinute = 30;
    finish.wDay = 3;
    // The text stands until the callback overwrites it, so a dialog that never opens fails the
    // test instead of passing with an empty problem.
    std::string problem = "the dialog was not shown";
    kv::win::OnDialog(u"Простой", [&](HWND dlg) {
        problem = common::test::CompareWithReference(
            dlg, std::string(KV_SOURCE_DIR) + "/jobline/tests/render/idle_period_dialog.png", "idle_period_dialog.png");
        kv::win::PressButton(dlg, IDCANCEL);
    });
    CIdleTimeEditDlg dialog(start, finish);
    EXPECT_EQ(dialog.Run(nullptr), IDCANCEL);
    EXPECT_TRUE(problem.empty()) << problem;
    kv::win::ResetWindowManager();
}

}  // namespace
}  // namespace brask::test
