// The shift schedule of a non-standard day as the planner edits it in its
// dialog: OK only with an interval, Add's proposal, the interval message and
// the reopened interval dialog, deletion, the caption, and the dialog with
// its day bar against a reference picture.
#include "dialogs/JobDayPropWnd.h"
#include "dialogs/JobSmenaPropWnd.h"
#include "dialogs/NotStdJobDayPropWnd.h"

#include "PictureCheck.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane::test {
namespace {

// Runs the real dialogs without a user: a handler is queued under a window title before the dialog
// is shown, and does there what the planner would do. Run returns only after the handler has
// pressed a button, so handlers store what they see in local variables and the checks follow after
// Run. Handlers with the same title serve successive dialogs in the order they were queued. The
// window manager and its settings are shared by the tests, so the fixture resets them before and
// after each one.
class ShiftWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::SetMessageBoxEcho(false);
    }
    void TearDown() override
    {
        kv::win::ResetUser();
        kv::win::ResetWindowManager();
    }
};

// The list's rows as "group | shift | period | working time".
std::vector<std::string> ListRows(HWND schedule)
{
    HWND list = GetDlgItem(schedule, CJobDayPropWnd::IDC_LIST);
    std::vector<std::string> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::string row;
        for (int column = 0; column < 4; ++column) {
            char16_t text[64] = {};
            // For LVM_GETITEMTEXTW the row goes in as wParam; the structure names the column and
            // the buffer with its full size, terminator included.
            LVITEMW item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = 64;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            // A row without a group mark has an empty first column and so begins with " | ", as in
            // the expected texts.
            row += (column ? " | " : "") + kv::ToUtf8(text);
        }
        rows.push_back(row);
    }
    return rows;
}

// Answers the next interval dialog with these values.
void AnswerInterval(int startHour, int startMinute, int finishHour, int finishMinute)
{
    // Captures by value: the handler runs when the dialog opens, long after this function has
    // returned and its parameters are gone.
    kv::win::OnDialog(u"График работы смены", [=](HWND d) {
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_START_HOUR, kv::FromUtf8(std::to_string(startHour)));
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_START_MINUTE, kv::FromUtf8(std::to_string(startMinute)));
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_FINISH_HOUR, kv::FromUtf8(std::to_string(finishHour)));
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_FINISH_MINUTE, kv::FromUtf8(std::to_string(finishMinute)));
        kv::win::PressButton(d, IDOK);
    });
}

TEST_F(ShiftWindowTest, OkOnlyWithAnIntervalAndTheIntervalMessageReopensTheDialog)
{
    CNotStdJobDayPropWnd dialog;
    dialog.SetCaption(u"5 сентября");
    std::vector<std::string> afterAdd, afterRefused, afterDelete;
    std::string caption;
    // Each flag starts as the opposite of what is expected, so a handler that never ran cannot
    // pass the checks.
    bool okEmpty = true, okWithOne = false, okAfterDelete = true;
    std::u16string reopenedStart;
    kv::win::OnDialog(u"График смен для нестандартного рабочего дня", [&](HWND d) {
        CJobDayPropWnd& schedule = CNotStdJobDayPropWnd::FromHandle(d)->ScheduleWindow();
        caption = kv::ToUtf8(kv::win::GetField(schedule.m_hWnd, CJobDayPropWnd::IDC_LABEL));
        okEmpty = IsWindowEnabled(GetDlgItem(d, IDOK));
        // An empty day: shift 1 from 10:00 to 18:00, as proposed.
        kv::win::OnDialog(u"График работы смены", [](HWND s) { kv::win::PressButton(s, IDOK); });
        // Add opens the interval dialog and returns once it is closed, so its handler has to be
        // queued first.
        schedule.Add();
        afterAdd = ListRows(schedule.m_hWnd);
        okWithOne = IsWindowEnabled(GetDlgItem(d, IDOK));
        // 12:00 - 14:00 lies inside it: refused, and the dialog comes back
        // with what was typed; cancelled there.
        AnswerInterval(12, 0, 14, 0);
        // Queued behind the answer above, so it meets the dialog that comes up again after the
        // message. Without it the second showing would have no one to close it.
        kv::win::OnDialog(u"График работы смены", [&](HWND s) {
            reopenedStart = kv::win::GetField(s, CJobSmenaPropWnd::IDC_START_HOUR);
            kv::win::PressButton(s, IDCANCEL);
        });
        schedule.Add();
        afterRefused = ListRows(schedule.m_hWnd);
        // Deletion works on the selected row, so the selection has to come first.
        schedule.SelectRow(0);
        schedule.DeleteSelected();
        afterDelete = ListRows(schedule.m_hWnd);
        // With the last interval gone the schedule is empty again, and OK must be disabled as it
        // was at the start.
        okAfterDelete = IsWindowEnabled(GetDlgItem(d, IDOK));
        kv::win::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(dialog.Run(nullptr), IDCANCEL);
    EXPECT_EQ(caption, "Расписание рабочих смен на 5 сентября:");
    EXPECT_FALSE(okEmpty);
    EXPECT_EQ(afterAdd, (std::vector<std::string>{" | 1 | 10:00 - 18:00 | 8:00"}));
    EXPECT_TRUE(okWithOne);
    EXPECT_EQ(afterRefused, afterAdd);
    // A fresh proposal would start at 18:00, after the existing interval; "12" shows that the
    // typed values were kept.
    EXPECT_EQ(kv::ToUtf8(reopenedStart), "12");
    // Stops the test here if no message was logged, because back() on an empty log is undefined.
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::ToUtf8(kv::win::MessageBoxLog().back().text),
              "Интервал не может быть добавлен или изменен, так как он содержит ошибку:\n"
              "1) Содержит некорректные данные.\n"
              "2) Пересекается с другими интервалами.\n"
              "3) Нарушает порядок следования смен (одна смена не может быть разорвана другой).");
    EXPECT_TRUE(afterDelete.empty());
    EXPECT_FALSE(okAfterDelete);
}

TEST_F(ShiftWindowTest, OkHandsBackTheEditedIntervalsAndTheDayStartMovesThem)
{
    const SCalShift shifts[] = {{1, 10, 0, 18, 0}, {2, 22, 0, 6, 0}};
    CNotStdJobDayPropWnd dialog;
    dialog.SetShifts(shifts, 2);
    dialog.SetCaption(u"4 марта");
    std::vector<std::string> rows, moved;
    // Replaced by the comparison's result, which is empty when the picture matches. Should the
    // handler not run, this text remains and fails the check.
    std::string problem = "the dialog was not shown";
    kv::win::OnDialog(u"График смен для нестандартного рабочего дня", [&](HWND d) {
        CJobDayPropWnd& schedule = CNotStdJobDayPropWnd::FromHandle(d)->ScheduleWindow();
        rows = ListRows(schedule.m_hWnd);
        // Lets pending messages, painting among them, be handled before the picture is taken. The
        // comparison also has to come before the day start is edited, as the reference shows the
        // unmoved times.
        kv::win::PumpMessages();
        problem = common::test::CompareWithReference(d, std::string(ORVANE_TEST_DIR) + "/render/shift_dialog.png",
                                                     "shift_dialog.png");
        // The day start from 10:00 to 8:30 moves the schedule; "25:00" and
        // "8-30" are ignored.
        schedule.EndDayStartEdit(u"25:00");
        schedule.EndDayStartEdit(u"8-30");
        // Moves both shifts back by 1:30: 10:00 becomes 8:30, and the night shift 22:00 - 06:00
        // becomes 20:30 - 04:30. Had either ignored text taken effect, these times would differ.
        schedule.EndDayStartEdit(u"8:30");
        moved = ListRows(schedule.m_hWnd);
        kv::win::PressButton(d, IDOK);
    });
    ASSERT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_TRUE(problem.empty()) << problem;
    EXPECT_EQ(rows, (std::vector<std::string>{" | 1 | 10:00 - 18:00 | 8:00", " | 2 | 22:00 - 06:00 | 8:00"}));
    EXPECT_EQ(moved, (std::vector<std::string>{" | 1 | 08:30 - 16:30 | 8:00", " | 2 | 20:30 - 04:30 | 8:00"}));
    // The intervals are read from the dialog object after its window has closed with OK. The count
    // is checked first because the buffer below has room for exactly two.
    ASSERT_EQ(dialog.Count(), 2);
    SCalShift out[2]{};
    ASSERT_EQ(dialog.CollectShifts(out, 2), 2);
    EXPECT_EQ(out[0].startHour, 8);
    EXPECT_EQ(out[0].startMinute, 30);
    EXPECT_EQ(out[1].finishHour, 4);
    EXPECT_EQ(out[1].finishMinute, 30);
}

}  // namespace
}  // namespace orvane::test
