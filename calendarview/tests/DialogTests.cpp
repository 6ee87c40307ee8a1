// The calendar view's colour, font and holiday dialogs, answered by the
// scripted user: what each keeps on OK and on Cancel, and the colour
// dialog's sample month against its reference picture.
#include "dialogs/ColorDlg.h"
#include "dialogs/FontDlg.h"
#include "dialogs/HolidaysDescrDlg.h"
#include "dialogs/JobSmenaPropWnd.h"

#include "PictureCheck.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace orvane::test {
namespace {

class DialogTest : public ::testing::Test {
protected:
    // The window manager's state outlives a single test. It is reset both before and after, so
    // windows, scripts or queued answers left by one test cannot reach another.
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::SetMessageBoxEcho(false);
    }
    void TearDown() override { kv::win::ResetWindowManager(); }
};

// Gives the six colours six different values, so a colour stored under the wrong role shows up in
// a comparison.
void Fill(CColorPreview& colours)
{
    colours.text = RGB(0, 0, 0);
    colours.background = RGB(255, 255, 255);
    colours.lines = RGB(0, 0, 128);
    colours.holiday = RGB(0, 255, 0);
    colours.dayOff = RGB(255, 0, 0);
    colours.nonStandard = RGB(255, 255, 0);
}

TEST_F(DialogTest, ColourButtonsChangeOnlyWhenTheChooserSaysOk)
{
    CColorDlg dialog;
    Fill(dialog.Colors());
    // Run does not return until the dialog closes, so the script that presses its buttons has to
    // be registered before Run is called.
    kv::win::OnDialog(u"Цвет", [](HWND d) {
        // Each press of a colour button opens the chooser, which takes one queued answer, so an
        // answer is queued just before its press. The empty answer goes to the lines button, whose
        // colour must stay as Fill set it.
        kv::win::QueueColorAnswer(std::nullopt);  // the chooser cancelled
        kv::win::PressButton(d, CColorDlg::IDC_LINES);
        kv::win::QueueColorAnswer(RGB(10, 20, 30));
        kv::win::PressButton(d, CColorDlg::IDC_HOLIDAY);
        kv::win::QueueColorAnswer(RGB(40, 50, 60));
        kv::win::PressButton(d, CColorDlg::IDC_BACKGROUND);
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_EQ(dialog.Colors().lines, RGB(0, 0, 128));
    EXPECT_EQ(dialog.Colors().holiday, RGB(10, 20, 30));
    EXPECT_EQ(dialog.Colors().background, RGB(40, 50, 60));
    // No button was pressed for this colour, so it must come through OK unchanged.
    EXPECT_EQ(dialog.Colors().dayOff, RGB(255, 0, 0));

    CColorDlg cancelled;
    kv::win::OnDialog(u"Цвет", [](HWND d) {
        kv::win::QueueColorAnswer(RGB(1, 2, 3));
        kv::win::PressButton(d, CColorDlg::IDC_TEXT);
        kv::win::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(cancelled.Run(nullptr), IDCANCEL);
}

TEST_F(DialogTest, TheSampleMonthMatchesItsReference)
{
    common::test::InstallDrawing();
    CColorDlg dialog;
    Fill(dialog.Colors());
    // Starts as a failure text. If the script never runs, nothing replaces it and the test fails
    // instead of passing without a comparison.
    std::string problem = "the dialog was not shown";
    kv::win::OnDialog(u"Цвет", [&](HWND d) {
        // Lets the pending paint messages run first; the picture would otherwise be taken of a
        // dialog not yet drawn.
        kv::win::PumpMessages();
        problem = common::test::CompareWithReference(d, std::string(ORVANE_TEST_DIR) + "/render/colour_dialog.png",
                                                     "colour_dialog.png");
        kv::win::PressButton(d, IDCANCEL);
    });
    dialog.Run(nullptr);
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(DialogTest, HolidayDescriptionIsShownAndCutTo254)
{
    CHolidaysDescrDlg dialog(kv::Bstr(u"Международный женский день"));
    std::u16string shown;
    kv::win::OnDialog(u"Праздник", [&](HWND d) {
        char16_t text[300] = {};
        GetWindowTextW(GetDlgItem(d, CHolidaysDescrDlg::IDC_DESCRIPTION), text, 300);
        shown = text;
        // Puts 300 letters in the field, 46 more than may be kept. The dialog accepts OK and keeps
        // the first 254 without refusing the text.
        SetWindowTextW(GetDlgItem(d, CHolidaysDescrDlg::IDC_DESCRIPTION), std::u16string(300, u'Ж').c_str());
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_EQ(kv::ToUtf8(shown), "Международный женский день");
    EXPECT_EQ(dialog.Description().Str(), std::u16string(254, u'Ж'));

    CHolidaysDescrDlg cancelled(kv::Bstr(u"Новый год"));
    kv::win::OnDialog(u"Праздник", [](HWND d) {
        SetWindowTextW(GetDlgItem(d, CHolidaysDescrDlg::IDC_DESCRIPTION), u"Другое");
        kv::win::PressButton(d, IDCANCEL);
    });
    EXPECT_EQ(cancelled.Run(nullptr), IDCANCEL);
    // The text typed before Cancel is dropped, and the description passed to the constructor
    // remains.
    EXPECT_EQ(kv::ToUtf8(std::u16string(cancelled.Description().View())), "Новый год");
}

TEST_F(DialogTest, TheFontChoiceBecomesTheViewsFontInPoints)
{
    LOGFONTA font{};
    // The height is a size in points here, not the negative pixel height that LOGFONT often
    // carries: a choice of 16 points comes back as 16.
    font.lfHeight = 10;
    // The chooser's answer carries just a face name and a size, so the character set has to be
    // carried over from the font given at the start.
    font.lfCharSet = 204;
    std::strcpy(font.lfFaceName, "Tahoma");
    CFontDlg dialog(font);
    // The checks inside the script count for nothing if it is never called, so this flag proves
    // that the chooser was really shown.
    bool looked = false;
    // The script only looks and presses nothing. The queued font answer is what closes the
    // chooser.
    kv::win::OnDialog(u"Шрифт", [&looked](HWND chooser) {
        looked = true;
        // The colour choice is hidden: the controls' own style says so.
        for (int id : {1091, 1139}) {
            ASSERT_NE(GetDlgItem(chooser, id), nullptr);
            // Tests the control's own style bit. IsWindowVisible would also depend on whether the
            // parent windows are shown, and could report a control as hidden for that reason
            // alone.
            EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(chooser, id), GWL_STYLE) & WS_VISIBLE, 0) << id;
        }
    });
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Verdana"), 16));
    ASSERT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_TRUE(looked);
    EXPECT_EQ(dialog.Font().lfHeight, 16);
    EXPECT_STREQ(dialog.Font().lfFaceName, "Verdana");
    EXPECT_EQ(dialog.Font().lfCharSet, 204);

    // Sizes beyond the chooser's limits of 8 and 20 points are held to them.
    for (const auto& [answered, kept] : {std::pair{30, 20}, std::pair{5, 8}}) {
        // Each size gets a new dialog with the same 10-point font. An answer of 30 is kept as 20
        // and an answer of 5 as 8, and the dialog still ends with OK.
        CFontDlg limited(font);
        kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Verdana"), answered));
        ASSERT_EQ(limited.Run(nullptr), IDOK);
        EXPECT_EQ(limited.Font().lfHeight, kept) << answered;
    }

    CFontDlg cancelled(font);
    kv::win::QueueFontAnswer(std::nullopt);
    EXPECT_EQ(cancelled.Run(nullptr), IDCANCEL);
    EXPECT_EQ(cancelled.Font().lfHeight, 10);
    EXPECT_STREQ(cancelled.Font().lfFaceName, "Tahoma");
}

TEST_F(DialogTest, AnIntervalOutsideTheClockIsRefusedAndKeptOpen)
{
    CJobSmenaPropWnd dialog;
    dialog.shift = 1;
    dialog.highestShift = 2;
    dialog.startHour = 10;
    dialog.finishHour = 18;
    HWND focused = nullptr;
    std::u16string shownStart;
    kv::win::OnDialog(u"График работы смены", [&](HWND d) {
        shownStart = kv::win::GetField(d, CJobSmenaPropWnd::IDC_START_HOUR);
        // 24 is the first hour past the clock's range and 70 is past the last minute, so two
        // fields are wrong at once.
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_START_HOUR, u"24");
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_FINISH_MINUTE, u"70");
        // The error box opens inside the press of OK and waits for an answer, so the answer has to
        // be queued first.
        kv::win::QueueMessageBoxAnswer(IDOK);
        kv::win::PressButton(d, IDOK);
        // Reading the focus after OK shows that the dialog is still open. Of the two wrong fields
        // the focus goes to the finish minute, not to the start hour that was changed first.
        focused = GetFocus();
        EXPECT_EQ(GetDlgItem(d, CJobSmenaPropWnd::IDC_FINISH_MINUTE), focused) << "the last wrong field";
        kv::win::PressButton(d, IDCANCEL);
    });
    // The refused OK did not end the dialog; the result comes from the Cancel pressed after it.
    EXPECT_EQ(dialog.Run(nullptr), IDCANCEL);
    EXPECT_EQ(kv::ToUtf8(shownStart), "10");
    // An ASSERT, because calling back() on an empty log would be undefined.
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::ToUtf8(kv::win::MessageBoxLog().back().text), "Параметры окна содержат ошибку.");
    EXPECT_EQ(kv::ToUtf8(kv::win::MessageBoxLog().back().caption), "Ошибка");
    // The 24 typed into the field never reached the member, so the second run below starts from
    // the old values.
    EXPECT_EQ(dialog.startHour, 10);

    kv::win::OnDialog(u"График работы смены", [](HWND d) {
        // The list index counts from 0 and shifts from 1, so selecting index 1 gives shift 2, the
        // highest one allowed by highestShift.
        SendMessageW(GetDlgItem(d, CJobSmenaPropWnd::IDC_SHIFT), CB_SETCURSEL, 1, 0);
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_START_HOUR, u"22");
        // A finish hour before the start hour is accepted as a shift over midnight. Each field is
        // held to its own range, and the two are not compared.
        kv::win::SetField(d, CJobSmenaPropWnd::IDC_FINISH_HOUR, u"6");
        kv::win::PressButton(d, IDOK);
    });
    ASSERT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_EQ(dialog.shift, 2);
    EXPECT_EQ(dialog.startHour, 22);
    EXPECT_EQ(dialog.finishHour, 6);
}

}  // namespace
}  // namespace orvane::test
