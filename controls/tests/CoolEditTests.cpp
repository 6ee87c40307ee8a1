// The edit control through its messages, as its owner drives it.
#include <gtest/gtest.h>

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvstorage/storage.h>

#include "ControlClasses.h"
#include "ControlWindow.h"
#include "idl/QMCommonControlsLibrary.h"
#include "support/ControlHost.h"

#include <cstring>
#include <memory>
#include <string>

namespace hestrum::test {
namespace {

// Drives the edit control through window messages and checks the answers, the text, the selection
// and the notifications. The fixture registers the classes, notes how many controls are alive and
// creates one in a host window, which collects notifications in notices; small helpers wrap the
// messages used most. TearDown destroys the host and compares the number of live controls, so each
// test also checks that its control was freed. The clipboard is shared with the rest of the
// session, so a test fills or empties it before relying on its content.
constexpr int kEditId = 77;

class CoolEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterControlClasses(), S_OK);
        // Taken before the control exists, so that TearDown compares against the controls that
        // were alive already.
        m_baseline = CControlWindow::LiveCount();
        m_host = std::make_unique<ControlHost>();
        m_edit = m_host->CreateChild(u"QMCoolEditClass", kEditId);
        ASSERT_NE(m_edit, nullptr);
    }
    void TearDown() override
    {
        // The host has to go first: its child window is destroyed with it, and only then can the
        // count be back at the baseline.
        m_host.reset();
        EXPECT_EQ(CControlWindow::LiveCount(), m_baseline) << "a control outlived its window";
    }

    LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageW(m_edit, msg, wParam, lParam); }
    void SetText(const std::u16string& text) { Send(CEM_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str())); }
    std::u16string Text()
    {
        // The buffer has one character more for the terminator; the second resize cuts the string
        // to the count copied, which leaves the terminator out.
        std::u16string text(size_t(Send(CEM_GETTEXTLENGTH)) + 1, u'\0');
        text.resize(size_t(Send(CEM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(text.data()))));
        return text;
    }
    std::pair<int, int> Sel()
    {
        // No test expects -2, so a message that leaves the variables unwritten shows up as a
        // mismatch.
        int start = -2, end = -2;
        Send(CEM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        return {start, end};
    }
    LRESULT Replace(const std::u16string& text) { return Send(CEM_REPLACESELW, 0, reinterpret_cast<LPARAM>(text.c_str())); }

    std::unique_ptr<ControlHost> m_host;
    HWND m_edit = nullptr;
    int m_baseline = 0;
};

TEST_F(CoolEdit, SettingTheWholeTextKeepsAtMost8192Characters)
{
    SetText(std::u16string(10000, u'x'));
    EXPECT_EQ(Send(CEM_GETTEXTLENGTH), 8192);
    EXPECT_EQ(Send(WM_GETTEXTLENGTH), 8192);
    // Setting the text leaves an empty selection at its end.
    EXPECT_EQ(Sel(), std::make_pair(8192, 8192));
    // The result packs the start into the low word and the end into the high word.
    EXPECT_EQ(Send(CEM_GETSEL), LRESULT(MAKELONG(8192, 8192)));
    // A null text is refused with 0 and the old text stays.
    EXPECT_EQ(Send(CEM_SETTEXTW, 0, 0), 0);
    EXPECT_EQ(Send(CEM_GETTEXTLENGTH), 8192);
}

TEST_F(CoolEdit, SelectionIsOrderedAndLimitedToTheText)
{
    struct Case {
        int start, end;
        int wantStart, wantEnd;
    };
    // The text has 10 characters. An end of -1 after a valid start means the end of the text,
    // other negative positions become 0, positions past the end become 10, and a reversed pair is
    // put in order.
    const Case cases[] = {
        {7, 3, 3, 7}, {0, -1, 0, 10}, {2, 500, 2, 10}, {-5, 4, 0, 4}, {-3, -7, 0, 0}, {12, 11, 10, 10}, {4, 4, 4, 4},
    };
    SetText(u"0123456789");
    for (const Case& c : cases) {
        EXPECT_EQ(Send(CEM_SETSEL, WPARAM(c.start), LPARAM(c.end)), 1);
        EXPECT_EQ(Sel(), std::make_pair(c.wantStart, c.wantEnd)) << c.start << ", " << c.end;
        EXPECT_EQ(Send(CEM_GETSELLENGTH), c.wantEnd - c.wantStart);
    }
    // Negative positions cannot reach before the text when it is replaced.
    Send(CEM_SETSEL, WPARAM(-4), 2);
    EXPECT_EQ(Replace(u"ab"), 1);
    // The selection was 0 to 2, so "01" gave way to "ab".
    EXPECT_EQ(kv::ToUtf8(Text()), "ab23456789");
}

TEST_F(CoolEdit, TextIsCopiedOutTruncatedWithATerminator)
{
    SetText(u"abcdef");
    struct Case {
        WPARAM size;
        LRESULT count;
        std::u16string text;
    };
    // The size includes the terminator: 4 leaves room for three characters, and 1 for none.
    const Case cases[] = {{1, 0, u""}, {4, 3, u"abc"}, {7, 6, u"abcdef"}, {50, 6, u"abcdef"}};
    for (const Case& c : cases) {
        char16_t buffer[64];
        // The filler shows whether the terminator is written: at size 1 the first # has to become
        // zero.
        std::fill(std::begin(buffer), std::end(buffer), u'#');
        EXPECT_EQ(Send(CEM_GETTEXTW, c.size, reinterpret_cast<LPARAM>(buffer)), c.count) << c.size;
        EXPECT_EQ(std::u16string(buffer), c.text) << c.size;
    }
    char16_t untouched[4] = {u'#', u'#', 0, 0};
    // With a size of 0 or below there is no room even for a terminator, so the buffer must stay as
    // it was.
    EXPECT_EQ(Send(CEM_GETTEXTW, 0, reinterpret_cast<LPARAM>(untouched)), 0);
    EXPECT_EQ(Send(CEM_GETTEXTW, WPARAM(-3), reinterpret_cast<LPARAM>(untouched)), 0);
    EXPECT_EQ(untouched[0], u'#');
    EXPECT_EQ(Send(CEM_GETTEXTW, 10, 0), 0);

    // ANSI texts in code page 1251 both ways.
    SetText(u"Смета");
    char ansi[16]{};
    // Code page 1251 has one byte per Cyrillic letter, so five letters give 5.
    EXPECT_EQ(SendMessageA(m_edit, WM_GETTEXT, sizeof ansi, reinterpret_cast<LPARAM>(ansi)), 5);
    EXPECT_EQ(std::string(ansi), "\xD1\xEC\xE5\xF2\xE0");
    EXPECT_EQ(Send(CEM_SETTEXTA, 0, reinterpret_cast<LPARAM>("\xCF\xEB\xE0\xED")), 1);
    EXPECT_EQ(kv::ToUtf8(Text()), "План");
    // A wide caller's window text is converted on the way in and out.
    EXPECT_FALSE(IsWindowUnicode(m_edit));
    ASSERT_TRUE(SetWindowTextW(m_edit, u"Смета"));
    EXPECT_EQ(kv::ToUtf8(Text()), "Смета");
    char16_t wide[8]{};
    EXPECT_EQ(GetWindowTextW(m_edit, wide, 8), 5);
    EXPECT_EQ(kv::ToUtf8(wide), "Смета");
    EXPECT_EQ(Send(CEM_SETTEXTA, 0, reinterpret_cast<LPARAM>("\xCF\xEB\xE0\xED")), 1);
    Send(CEM_SETSEL, 1, 3);
    char16_t selected[8]{};
    EXPECT_EQ(Send(CEM_GETSELTEXTW, 8, reinterpret_cast<LPARAM>(selected)), 2);
    EXPECT_EQ(kv::ToUtf8(selected), "ла");
}

TEST_F(CoolEdit, ReplacementsChangeTheTextNotifyAndMarkItModified)
{
    SetText(u"hello world");
    EXPECT_EQ(Send(CEM_GETMODIFY), 0);
    Send(CEM_SETSEL, 0, 5);
    // Replacing the selection with equal text counts as no change: the answer is 0 and the
    // selection is not collapsed.
    EXPECT_EQ(Replace(u"hello"), 0);  // the same characters
    // This also shows that setting the text and moving the selection send no notification.
    EXPECT_TRUE(m_host->notices.empty());
    EXPECT_EQ(Sel(), std::make_pair(0, 5));
    EXPECT_EQ(Send(CEM_GETMODIFY), 0);

    EXPECT_EQ(Replace(u"goodbye"), 1);
    EXPECT_EQ(kv::ToUtf8(Text()), "goodbye world");
    // After a real change the selection is empty and lies behind the 7 characters put in.
    EXPECT_EQ(Sel(), std::make_pair(7, 7));
    EXPECT_EQ(Send(CEM_GETMODIFY), 1);
    ASSERT_EQ(m_host->notices.size(), 1u);
    const Notice& n = m_host->notices[0];
    EXPECT_EQ(n.id, WPARAM(kEditId));
    EXPECT_EQ(n.from, m_edit);
    EXPECT_EQ(n.idFrom, UINT_PTR(kEditId));
    EXPECT_EQ(n.code, -100);

    EXPECT_EQ(Send(CEM_REPLACESELA, 0, reinterpret_cast<LPARAM>("!")), 1);
    // A null replacement is refused, whereas an empty string would be a valid text.
    EXPECT_EQ(Send(CEM_REPLACESELW, 0, 0), 0);
    SetText(u"new");
    // Setting the whole text clears the modified mark that the replacements left.
    EXPECT_EQ(Send(CEM_GETMODIFY), 0);
}

TEST_F(CoolEdit, AlignmentTakesOnlyItsThreeValues)
{
    EXPECT_EQ(Send(CEM_GETALIGN), 0);
    EXPECT_EQ(Send(CEM_SETALIGN, 2), 1);
    // The refused value leaves the alignment at 2, as the next check shows.
    EXPECT_EQ(Send(CEM_SETALIGN, 3), 0);
    EXPECT_EQ(Send(CEM_GETALIGN), 2);
    EXPECT_EQ(Send(CEM_RESERVED), 0);
    // A nonzero answer tells the system that no further erasing of the background is needed.
    EXPECT_EQ(Send(WM_ERASEBKGND), 1);
}

TEST_F(CoolEdit, ColoursStartFromTheSystemAndAreKept)
{
    EXPECT_EQ(COLORREF(Send(CEM_GETTEXTCOLOR)), GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(COLORREF(Send(CEM_GETBKCOLOR)), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(Send(CEM_SETTEXTCOLOR, RGB(1, 2, 3)), 1);
    EXPECT_EQ(Send(CEM_SETBKCOLOR, RGB(4, 5, 6)), 1);
    EXPECT_EQ(COLORREF(Send(CEM_GETTEXTCOLOR)), RGB(1, 2, 3));
    EXPECT_EQ(COLORREF(Send(CEM_GETBKCOLOR)), RGB(4, 5, 6));
}

TEST_F(CoolEdit, AnyFontGivenBecomesHaettenschweilerOfHeight25)
{
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(Send(WM_GETFONT)), GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTA given{};
    given.lfHeight = -12;
    given.lfWeight = FW_BOLD;
    given.lfItalic = TRUE;
    std::strcpy(given.lfFaceName, "DejaVu Sans");
    HFONT font = CreateFontIndirectA(&given);
    EXPECT_EQ(Send(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE), 0);
    HFONT made = reinterpret_cast<HFONT>(Send(CEM_GETFONT));
    // A different handle shows that the control made a font of its own instead of keeping the
    // caller's.
    ASSERT_NE(made, font);
    LOGFONTA got{};
    ASSERT_NE(GetObjectA(made, sizeof got, &got), 0);
    EXPECT_STREQ(got.lfFaceName, "Haettenschweiler");
    EXPECT_EQ(got.lfHeight, 25);
    // Weight and slant come from the font given; only the face and the height were replaced.
    EXPECT_EQ(got.lfWeight, FW_BOLD);
    EXPECT_EQ(got.lfItalic, TRUE);
    DeleteObject(font);  // the control keeps its own
    Send(CEM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    // A new font is made from the one given; its handle may take the freed
    // one's place, so its attributes tell them apart.
    LOGFONTA again{};
    ASSERT_NE(GetObjectA(reinterpret_cast<HFONT>(Send(CEM_GETFONT)), sizeof again, &again), 0);
    EXPECT_STREQ(again.lfFaceName, "Haettenschweiler");
    EXPECT_EQ(again.lfHeight, 25);
    // The second font starts from the stock font, so the bold and italic of the first must not
    // linger.
    EXPECT_NE(again.lfWeight, FW_BOLD);
    EXPECT_EQ(again.lfItalic, FALSE);
}

// Two marker texts tell a clipboard that could not be opened from one that lacks the format, so a
// failed comparison shows which it was.
std::u16string ClipboardText(UINT format)
{
    std::u16string text;
    if (!OpenClipboard(nullptr))
        return u"(no clipboard)";
    // The block still belongs to the clipboard, so it is locked, copied and unlocked, but not
    // freed.
    if (HANDLE block = GetClipboardData(format)) {
        if (format == CF_TEXT)
            text = kv::FromAnsi(static_cast<const char*>(GlobalLock(block)));
        else
            text = static_cast<const char16_t*>(GlobalLock(block));
        GlobalUnlock(block);
    } else {
        text = u"(none)";
    }
    CloseClipboard();
    return text;
}

// Null data leaves the clipboard emptied, which the paste test uses for its last case.
void PutClipboard(UINT format, const void* data, size_t bytes)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    if (data) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        std::memcpy(GlobalLock(block), data, bytes);
        GlobalUnlock(block);
        // Once the clipboard has accepted the block the system owns it, so it is not freed here.
        SetClipboardData(format, block);
    }
    CloseClipboard();
}

TEST_F(CoolEdit, CopyAndCutPutBothTextFormatsAndLeaveTheClipboardForAnEmptySelection)
{
    PutClipboard(CF_UNICODETEXT, u"before", sizeof u"before");
    SetText(u"Смета 2026");
    // SetText left the selection empty, so neither copy nor cut has anything to take, and the
    // earlier content must survive.
    EXPECT_EQ(Send(CEM_COPY), 0);
    EXPECT_EQ(Send(CEM_CUT), 0);
    EXPECT_EQ(kv::ToUtf8(ClipboardText(CF_UNICODETEXT)), "before");

    Send(CEM_SETSEL, 0, 5);
    EXPECT_EQ(Send(CEM_COPY), 1);
    EXPECT_EQ(kv::ToUtf8(ClipboardText(CF_UNICODETEXT)), "Смета");
    EXPECT_EQ(kv::ToUtf8(ClipboardText(CF_TEXT)), "Смета");
    EXPECT_EQ(kv::ToUtf8(Text()), "Смета 2026");

    Send(CEM_SETSEL, 6, 10);
    EXPECT_EQ(Send(CEM_CUT), 1);
    EXPECT_EQ(kv::ToUtf8(Text()), "Смета ");
    EXPECT_EQ(kv::ToUtf8(ClipboardText(CF_UNICODETEXT)), "2026");
    // Of the four commands only the cut with a selection changed the text, so there is one
    // notification.
    EXPECT_EQ(m_host->notices.size(), 1u);
}

TEST_F(CoolEdit, PasteTakesUnicodeFirstAndTurnsControlCharactersIntoSpaces)
{
    SetText(u"[]");
    Send(CEM_SETSEL, 1, 1);
    PutClipboard(CF_UNICODETEXT, u"a\tb\r\n", sizeof u"a\tb\r\n");
    EXPECT_EQ(Send(CEM_PASTE), 1);
    // The tab, the carriage return and the line feed each become one space, so the length stays
    // the same: two spaces stand before the bracket.
    EXPECT_EQ(kv::ToUtf8(Text()), "[a b  ]");

    // Only CF_TEXT: converted from code page 1251.
    SetText(u"");
    // Five bytes are four letters and the literal's terminator.
    PutClipboard(CF_TEXT, "\xCF\xEB\xE0\xED", 5);
    EXPECT_EQ(Send(CEM_PASTE), 1);
    EXPECT_EQ(kv::ToUtf8(Text()), "План");

    // Nothing on the clipboard: nothing changes, still 1.
    PutClipboard(CF_TEXT, nullptr, 0);
    EXPECT_EQ(Send(CEM_PASTE), 1);
    EXPECT_EQ(kv::ToUtf8(Text()), "План");
}

TEST_F(CoolEdit, AMebibytePasteWithoutTerminatorStaysInsideItsBlock)
{
    std::u16string big(1 << 19, u'z');  // 1 MiB of UTF-16, no terminator in the block
    PutClipboard(CF_UNICODETEXT, big.data(), big.size() * sizeof(char16_t));
    SetText(u"");
    EXPECT_EQ(Send(CEM_PASTE), 1);
    // The limit of 8192 seen when the whole text is set does not apply to a paste.
    EXPECT_EQ(Send(CEM_GETTEXTLENGTH), LRESULT(big.size()));  // a replacement has no length limit
    // The packed result has 16 bits for each position, and 524288 does not fit, so -1 is returned;
    // Sel gets the full values through its pointers.
    EXPECT_EQ(Send(CEM_GETSEL), -1);  // positions past 0xFFFF
    EXPECT_EQ(Sel(), std::make_pair(int(big.size()), int(big.size())));
}

TEST_F(CoolEdit, ADestroyedControlIsFreedAndANewOneStartsWithDefaults)
{
    SetText(u"old");
    Send(CEM_SETALIGN, 1);
    EXPECT_EQ(CControlWindow::LiveCount(), m_baseline + 1);
    DestroyWindow(m_edit);
    // The count falls as soon as the window is destroyed, while the host still lives.
    EXPECT_EQ(CControlWindow::LiveCount(), m_baseline);
    // The new window goes into m_edit so that the helpers reach it, and TearDown checks that it is
    // freed as well.
    m_edit = m_host->CreateChild(u"QMCoolEditClass", kEditId);
    EXPECT_EQ(Send(CEM_GETTEXTLENGTH), 0);
    EXPECT_EQ(Send(CEM_GETALIGN), 0);
}

}  // namespace
}  // namespace hestrum::test
