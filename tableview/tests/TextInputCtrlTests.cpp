// The text editor over a cell: keys, characters, clipboard and Escape as a
// table of cases (starting text and selection, input, then the text, caret,
// selection and the messages its parent received), and its lines: widths
// stretched to the view's share, alignment, the caret's line, moves between
// lines, the mouse and a stale line table.
#include <gtest/gtest.h>

#include "TextInputCtrl.h"
#include "support/EditorParent.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace tavrin::test {
namespace {

// Client size of the editor in every test.
constexpr int kWidth = 200;
// Three lines of kLineHeight fill the height exactly: 3 * 16 = 48.
constexpr int kHeight = 48;
constexpr int kLineHeight = 16;

// Each test gets a fresh parent and editor. The helpers bring the editor to a known state and pump
// the message queue, so that a check sees the effect of the input before it.
class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        parent = CreateEditorParent();
        // A failed ASSERT in SetUp keeps the test body from running, so the tests can use parent
        // and editor without checking them. TearDown still runs.
        ASSERT_TRUE(parent);
        editor = std::make_unique<CTextInputCtrl>();
        ASSERT_TRUE(editor->Create(parent, RECT{10, 10, 10 + kWidth, 10 + kHeight}, WS_CHILD | WS_VISIBLE, 100));
        // The editor ignores keys while it lacks the focus, so without this line the key tests
        // would change nothing.
        SetFocus(editor->m_hWnd);
        Pump();
    }
    void TearDown() override
    {
        // The editor goes before its parent, since destroying the parent first would take the
        // child window away from under the object. The window manager is reset last, so that no
        // state reaches the next test.
        editor.reset();
        DestroyWindow(parent);
        kv::win::ResetWindowManager();
    }

    static void Pump() { kv::win::PumpMessages(); }

    // The text as one line the full width, then the selection.
    void Load(const char16_t* text, int first = -2, int second = -2)
    {
        // A failed ASSERT in a helper leaves only the helper and not the test that called it; the
        // test goes on with whatever state the editor has.
        ASSERT_EQ(editor->SetText(text), S_OK);
        const int length = int(std::u16string(text).size());
        // An entry holds the line's first character, its width in ten-thousandths of the view and
        // its top. The last entry only closes the table: "abc" gives {0, 10000, 0} and {3, 0, 16},
        // one line with characters 0 to 3.
        SetLines({{0, 10000, 0}, {uint16_t(length), 0, kLineHeight}});
        // The marker is -2 because -1 is a real argument: SetSel(-1, 0) selects the whole text, as
        // one of the cases below uses it.
        if (first != -2)
            editor->SetSel(first, second);
        Pump();
        // Cleared after the pump, so messages caused by loading do not count as a reaction to the
        // test's input.
        EditorParentLog().clear();
    }
    void SetLines(const std::vector<STextLineEntry>& entries)
    {
        ASSERT_EQ(editor->SetTextLines(MakeTextLinesBlock(entries)), S_OK);
    }
    POINT CaretAt()
    {
        // Stays at -1, -1 if the caret's position can't be read, so the x and y checks then fail
        // rather than compare an uninitialised value.
        POINT p{-1, -1};
        GetCaretPos(&p);
        return p;
    }
    void Key(UINT key, bool shift = false)
    {
        if (shift)
            kv::win::KeyDown(VK_SHIFT);
        // Shift is released again before the helper returns, so it can't carry over into the next
        // key.
        kv::win::PressKey(key);
        if (shift)
            kv::win::KeyUp(VK_SHIFT);
        Pump();
    }
    static void PutOnClipboard(const std::u16string& text)
    {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // Two bytes a character plus two for the terminating null, by which a reader of
        // CF_UNICODETEXT finds the end.
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 2 * text.size() + 2);
        auto* chars = static_cast<char16_t*>(GlobalLock(memory));
        std::memcpy(chars, text.c_str(), 2 * text.size() + 2);
        GlobalUnlock(memory);
        // From here on the system owns the memory, so it is not freed here.
        SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    }

    HWND parent = nullptr;
    std::unique_ptr<CTextInputCtrl> editor;
};

// One input of a case.
struct Input {
    // The kind decides which field counts: code is a virtual key for the two presses and a
    // character for Char, and clip is used by Paste alone.
    enum Kind { Press, ShiftPress, Char, Paste } kind;
    UINT code = 0;
    const char16_t* clip = nullptr;
};

struct EditCase {
    const char* name;
    const char16_t* start;
    int selFirst, selSecond;  // -2: as loaded (caret at the end)
    std::vector<Input> inputs;
    const char16_t* text;
    // caret and active are the same in each row, while anchor is the end that stays put:
    // Shift+Home from the end of "abc" gives anchor 3 and active 0.
    int caret, anchor, active;
    bool unchanged;
    std::vector<std::string> received;
};

// Escape counts as a change of its own, hence "changed" twice after one typed character, and the
// text is then unchanged again. In the paste at position 1, CR, LF and tab turn into one blank
// each, so six characters go in and the caret lands on 7. Left with 2 to 4 selected starts from
// the active end, 4, and arrives at 3. Two Shift+Left from 6 leave anchor 6 and active 4, and the
// paste must still replace just "ef".
const EditCase kEditCases[] = {
    {"EscapeBringsBackTheLoadedTextAllSelected", u"abc", -2, -2,
     {{Input::Char, 'x'}, {Input::Press, VK_ESCAPE}}, u"abc", 3, 0, 3, true, {"changed", "changed"}},
    {"EscapeWithoutAChangeDoesNothing", u"abc", -2, -2, {{Input::Press, VK_ESCAPE}}, u"abc", 3, 3, 3, true, {}},
    {"ASecondEscapeDoesNothing", u"abc", -2, -2,
     {{Input::Char, 'x'}, {Input::Press, VK_ESCAPE}, {Input::Press, VK_ESCAPE}}, u"abc", 3, 0, 3, true,
     {"changed", "changed"}},
    {"PasteReplacesExactlyASelectionMadeRightToLeft", u"abcdef", -2, -2,
     {{Input::ShiftPress, VK_LEFT}, {Input::ShiftPress, VK_LEFT}, {Input::Paste, 0, u"XY"}}, u"abcdXY", 6, 6, 6,
     false, {"changed"}},
    {"PastedLineBreakAndTabBecomeThreeBlanks", u"ab", 1, 1, {{Input::Paste, 0, u"1\r\n2\t3"}}, u"a1  2 3b", 7, 7, 7,
     false, {"changed"}},
    {"DeleteAtTheEndChangesNothing", u"abc", -2, -2, {{Input::Press, VK_DELETE}}, u"abc", 3, 3, 3, true, {}},
    {"BackspaceAtTheStartChangesNothing", u"abc", 0, 0, {{Input::Press, VK_BACK}}, u"abc", 0, 0, 0, true, {}},
    {"BackspaceRemovesTheCharacterBeforeTheCaret", u"abc", 2, 2, {{Input::Press, VK_BACK}}, u"ac", 1, 1, 1, false,
     {"changed"}},
    {"DeleteRemovesTheSelection", u"abcdef", 1, 4, {{Input::Press, VK_DELETE}}, u"aef", 1, 1, 1, false,
     {"changed"}},
    {"ACharacterReplacesTheSelection", u"120", -1, 0, {{Input::Char, '5'}}, u"5", 1, 1, 1, false, {"changed"}},
    {"ACyrillicCharacterArrivesAsItself", u"", -2, -2, {{Input::Char, u'Ж'}}, u"Ж", 1, 1, 1, false, {"changed"}},
    {"ControlCharactersAreIgnored", u"ab", -2, -2, {{Input::Char, 1}, {Input::Char, 9}}, u"ab", 2, 2, 2, true, {}},
    {"EnterGoesToTheParentAsACharacter", u"ab", -2, -2, {{Input::Press, VK_RETURN}}, u"ab", 2, 2, 2, true,
     {"char 13"}},
    {"LeftDropsTheSelectionAndMovesBack", u"abcdef", 2, 4, {{Input::Press, VK_LEFT}}, u"abcdef", 3, 3, 3, true, {}},
    {"ShiftRightAtTheEndDoesNothing", u"ab", -2, -2, {{Input::ShiftPress, VK_RIGHT}}, u"ab", 2, 2, 2, true, {}},
    {"ShiftHomeSelectsToTheLineStart", u"abc", -2, -2, {{Input::ShiftPress, VK_HOME}}, u"abc", 0, 3, 0, true, {}},
};

TEST_F(TextInputTest, KeysCharactersAndPasteAsATableOfCases)
{
    for (const EditCase& c : kEditCases) {
        SCOPED_TRACE(c.name);
        // The rows share one editor, so Load has to reset text, lines, selection and message log
        // for each of them.
        Load(c.start, c.selFirst, c.selSecond);
        for (const Input& input : c.inputs) {
            switch (input.kind) {
            case Input::Press:
                Key(input.code);
                break;
            case Input::ShiftPress:
                Key(input.code, true);
                break;
            case Input::Char:
                // The character goes straight to the window procedure, so the case does not depend
                // on a keyboard layout that could produce it.
                SendMessageW(editor->m_hWnd, WM_CHAR, input.code, 1);
                Pump();
                break;
            case Input::Paste:
                PutOnClipboard(input.clip);
                editor->Paste();
                Pump();
                break;
            }
        }
        // Both sides are turned into UTF-8 so that a failure prints readable text.
        EXPECT_EQ(kv::ToUtf8(editor->Text()), kv::ToUtf8(c.text));
        EXPECT_EQ(editor->Caret(), c.caret);
        EXPECT_EQ(editor->Anchor(), c.anchor);
        EXPECT_EQ(editor->ActiveEnd(), c.active);
        EXPECT_EQ(editor->IsUnchanged(), c.unchanged);
        EXPECT_EQ(EditorParentLog(), c.received);
    }
}

TEST_F(TextInputTest, SelectedTextIsExactlyTheSelectedCharacters)
{
    Load(u"abcdef");
    // Three steps back from 6 put the active end at 3 with the anchor at 6, so the text has to be
    // cut out from the smaller end to the larger.
    Key(VK_LEFT, true);
    Key(VK_LEFT, true);
    Key(VK_LEFT, true);
    kv::Bstr selected;
    ASSERT_EQ(editor->GetSelText(&selected), S_OK);
    EXPECT_EQ(selected.Str(), u"def");
    EXPECT_EQ(editor->GetSelText(nullptr), E_INVALIDARG);
    EXPECT_EQ(editor->ReplaceSel(nullptr), E_INVALIDARG);
}

TEST_F(TextInputTest, LongTextsAreKeptWholeUpToWhatTheLineTablesAddress)
{
    // The length must survive unshortened; nothing may cut the text to a smaller fixed buffer.
    const std::u16string long9000(9000, u'x');
    ASSERT_EQ(editor->SetText(long9000.c_str()), S_OK);
    EXPECT_EQ(editor->Text().size(), 9000u);
    const std::u16string longest(size_t(kMaxEditTextLength), u'y');
    ASSERT_EQ(editor->SetText(longest.c_str()), S_OK);
    EXPECT_EQ(editor->Text().size(), size_t(kMaxEditTextLength));
    // One more is refused and the editor keeps what it had.
    const std::u16string tooLong(size_t(kMaxEditTextLength) + 1, u'z');
    // The refusal is checked together with the text: the longest allowed one, set just before,
    // must still be there in full.
    EXPECT_EQ(editor->SetText(tooLong.c_str()), E_BOUNDS);
    EXPECT_EQ(editor->Text(), longest);
    EXPECT_EQ(editor->SetText(nullptr), E_INVALIDARG);
}

TEST_F(TextInputTest, CopyPutsTheSelectionInCodePage1251AndInUtf16)
{
    Load(u"Смета 12", 0, 5);
    ASSERT_EQ(editor->Copy(), S_OK);
    // Opened by the test itself, which requires that Copy has closed the clipboard again.
    ASSERT_TRUE(OpenClipboard(nullptr));
    HGLOBAL ansi = GetClipboardData(CF_TEXT);
    HGLOBAL wide = GetClipboardData(CF_UNICODETEXT);
    ASSERT_TRUE(ansi);
    ASSERT_TRUE(wide);
    // The string is built up to the first null, so this also checks that the copied bytes are
    // terminated. The handle belongs to the clipboard and is unlocked but not freed.
    EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(ansi))), "\xD1\xEC\xE5\xF2\xE0");
    GlobalUnlock(ansi);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(GlobalLock(wide))), u"Смета");
    GlobalUnlock(wide);
    CloseClipboard();
}

TEST_F(TextInputTest, KeysWithoutTheFocusChangeNothing)
{
    // The caret stands in the middle, where Delete and Left would both have a visible effect if
    // they were obeyed.
    Load(u"abc", 1, 1);
    SetFocus(parent);
    Pump();
    // Sent directly to the editor, because a simulated key press would go to the window that has
    // the focus, now the parent.
    SendMessageW(editor->m_hWnd, WM_KEYDOWN, VK_DELETE, 0);
    SendMessageW(editor->m_hWnd, WM_KEYDOWN, VK_LEFT, 0);
    Pump();
    EXPECT_EQ(editor->Text(), u"abc");
    EXPECT_EQ(editor->Caret(), 1);
    EXPECT_TRUE(EditorParentLog().empty());
}

// ---- lines -----------------------------------------------------------------------

TEST_F(TextInputTest, ALineTakesItsShareOfTheWidthAndIsCentred)
{
    editor->SetAlign(1);
    Load(u"abcdef");
    // 5000 of 10000 is half of 200 pixels, so the line is 100 wide. Centring leaves 50 on either
    // side: the line runs from x = 50 to x = 150.
    SetLines({{0, 5000, 0}, {6, 0, kLineHeight}});
    // Caret at the end: behind a line stretched or squeezed to 100 pixels.
    EXPECT_EQ(CaretAt().x, 150);
    Key(VK_HOME);
    EXPECT_EQ(editor->Caret(), 0);
    EXPECT_EQ(CaretAt().x, 50);
}

TEST_F(TextInputTest, ALineOfOneCharacterIsNeverStretched)
{
    Load(u"W");
    // A tenth of the width given, then all of it: the caret stands behind
    // the character's own width both times.
    SetLines({{0, 1000, 0}, {1, 0, kLineHeight}});
    // A tenth of the view is 20 pixels and the full width 200. The bound of 40 below therefore
    // rules out a character stretched to the whole line.
    const int narrow = CaretAt().x;
    SetLines({{0, 10000, 0}, {1, 0, kLineHeight}});
    EXPECT_EQ(CaretAt().x, narrow);
    EXPECT_GT(narrow, 0);
    EXPECT_LT(narrow, 40);
}

TEST_F(TextInputTest, EndOnTheFirstOfTwoLinesStaysOnThatLine)
{
    Load(u"abc def", 0, 0);
    // Position 4 is both the end of "abc " and the start of "def". The caret index alone can't
    // tell the two apart, so the test looks at the caret's y.
    SetLines({{0, 3000, 0}, {4, 3000, kLineHeight}, {7, 0, 2 * kLineHeight}});
    Key(VK_END);
    EXPECT_EQ(editor->Caret(), 4);
    EXPECT_EQ(CaretAt().y, 0);
    EXPECT_GT(CaretAt().x, 0);
    // Right moves on into the second line, whose start the caret shows.
    Key(VK_RIGHT);
    EXPECT_EQ(editor->Caret(), 5);
    EXPECT_EQ(CaretAt().y, kLineHeight);
}

TEST_F(TextInputTest, UpOnTheFirstAndDownOnTheLastLineDoNothing)
{
    // Two equal lines: a move keeps the caret's column.
    Load(u"xxxxxxxx", 1, 1);
    // Four characters a line: from position 1, Down leads to the same column of the second line, 4
    // + 1 = 5, and Up leads back to 1.
    SetLines({{0, 4000, 0}, {4, 4000, kLineHeight}, {8, 0, 2 * kLineHeight}});
    Key(VK_UP);
    EXPECT_EQ(editor->Caret(), 1);
    Key(VK_DOWN);
    EXPECT_EQ(editor->Caret(), 5);
    EXPECT_EQ(CaretAt().y, kLineHeight);
    Key(VK_DOWN);
    EXPECT_EQ(editor->Caret(), 5);
    // With Shift the move extends the selection, so the anchor stays at 5 while the caret returns
    // to 1.
    Key(VK_UP, true);
    EXPECT_EQ(editor->Caret(), 1);
    EXPECT_EQ(editor->Anchor(), 5);
}

TEST_F(TextInputTest, ADragAboveTheEditorSelectsAsOnTheFirstLine)
{
    Load(u"abc def");
    SetLines({{0, 3000, 0}, {4, 3000, kLineHeight}, {7, 0, 2 * kLineHeight}});
    // y = 20 lies in the second line, 16 to 32. That line is only 30 % of 200, 60 pixels wide, so
    // x = 199 is behind its end and the press lands on position 7.
    const POINT down = kv::win::ClientPoint(editor->m_hWnd, 200 - 1, kLineHeight + 4);
    const POINT above = kv::win::ClientPoint(editor->m_hWnd, 0, -30);
    kv::win::MouseDown(kv::win::Button::Left, down.x, down.y);
    Pump();
    EXPECT_EQ(editor->Anchor(), 7);
    // The point lies 30 pixels above the client area. The move still has to reach the editor, and
    // it counts as the first line, where x = 0 means position 0.
    kv::win::MouseMove(above.x, above.y);
    Pump();
    EXPECT_EQ(editor->Caret(), 0);
    EXPECT_EQ(editor->Anchor(), 7);
    kv::win::MouseUp(kv::win::Button::Left, above.x, above.y);
    Pump();
    // The button's release has to give the mouse capture back, or later mouse input would keep
    // going to the editor.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(TextInputTest, AStaleLineTableIsNeitherDrawnNorHit)
{
    Load(u"abc", 1, 1);
    // The text has 3 characters, but the table speaks of positions 50 and 60, as happens when the
    // text shrinks before new lines arrive.
    SetLines({{0, 10000, 0}, {50, 10000, kLineHeight}, {60, 0, 2 * kLineHeight}});
    // Near the left edge of the first line: a hit would move the caret from 1 to 0, so a caret
    // still at 1 shows that the table was not used.
    const POINT at = kv::win::ClientPoint(editor->m_hWnd, 5, 4);
    kv::win::Click(at.x, at.y);
    Pump();
    EXPECT_EQ(editor->Caret(), 1);
    Key(VK_END);
    Key(VK_DOWN);
    EXPECT_EQ(editor->Caret(), 1);
    // Nothing but the background reaches the picture.
    HBITMAP picture = KvRenderWindowToBitmap(editor->m_hWnd);
    ASSERT_TRUE(picture);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, picture);
    // Counts the pixels that differ from white; a single one would mean that something was drawn
    // from the stale table.
    int inked = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            inked += GetPixel(dc, x, y) != RGB(255, 255, 255);
    // The bitmap is taken out of the device context first, since one that is still selected can't
    // be deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(picture);
    EXPECT_EQ(inked, 0);
}

// The lines a view would hand over: ten characters a line, half the width.
std::vector<STextLineEntry> TenCharacterLines(size_t length)
{
    std::vector<STextLineEntry> entries;
    // For a length of 25 the starts are 0, 10, 20 and 25 and the tops 0, 16, 32 and 48. A length
    // of 20 ends at 20 without an extra empty line, and a length of 0 yields the closing entry
    // alone.
    for (size_t at = 0;; at += 10) {
        entries.push_back({uint16_t(std::min<size_t>(at, length)), 5000, int32_t(entries.size()) * kLineHeight});
        if (at >= length)
            break;
    }
    // The last entry closes the table and is no line of its own, so it gets no width.
    entries.back().width = 0;
    return entries;
}

TEST_F(TextInputTest, ABoundedRandomRunOfInputKeepsCaretAndSelectionInsideTheText)
{
    // The seed is fixed, so a failing run can be repeated with the same build.
    std::mt19937 random(20261214);
    // Gives 0 to n - 1; n must be above 0, as it is the divisor.
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const UINT keys[] = {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_HOME, VK_END, VK_DELETE, VK_BACK, VK_ESCAPE, VK_RETURN};
    Load(u"Кладка стен из кирпича", 0, 3);
    for (int step = 0; step < 600; ++step) {
        // Eight equal chances: characters get two of them, and keys, mouse, paste, selection, line
        // table and copy one each.
        switch (pick(8)) {
        case 0:
            Key(keys[pick(10)], pick(2) == 0);
            break;
        case 1:
        case 2:
            // Any byte, the code page's holes included.
            SendMessageA(editor->m_hWnd, WM_CHAR, WPARAM(pick(256)), 1);
            break;
        case 3: {
            // Both points may lie outside the 200 by 48 client area: x runs from -20 to 219, the
            // press's y from -20 to 67 and the target's y from -40 to 87.
            const POINT at = kv::win::ClientPoint(editor->m_hWnd, pick(kWidth + 40) - 20, pick(kHeight + 40) - 20);
            const POINT to = kv::win::ClientPoint(editor->m_hWnd, pick(kWidth + 40) - 20, pick(kHeight + 80) - 40);
            kv::win::MouseDown(kv::win::Button::Left, at.x, at.y);
            kv::win::MouseMove(to.x, to.y);
            kv::win::MouseUp(kv::win::Button::Left, to.x, to.y);
            Pump();
            // A press beside the editor may have moved the focus, and without it the later keys
            // would test nothing.
            SetFocus(editor->m_hWnd);
            break;
        }
        case 4: {
            // Mostly 0 to 39 characters; when the step is a multiple of 97, up to 2999.
            std::u16string clip(size_t(pick(step % 97 == 0 ? 3000 : 40)), u' ');
            // One in four comes from 0 to 39, which brings in control characters, the rest from
            // 0x20 to 0x47F, which includes Cyrillic. A 0 ends the clipboard text early.
            for (char16_t& c : clip)
                c = char16_t(pick(4) == 0 ? pick(40) : 0x20 + pick(0x460));
            PutOnClipboard(clip);
            editor->Paste();
            break;
        }
        case 5:
            // Values from -10 to 49, so the ends also come negative, in reverse order and beyond
            // the 22 characters loaded at the start.
            editor->SetSel(pick(60) - 10, pick(60) - 10);
            break;
        case 6:
            // Sometimes a stale table: lines beyond the text.
            SetLines(TenCharacterLines(editor->Text().size() + size_t(pick(3) == 0 ? pick(30) : 0)));
            break;
        default:
            editor->Copy();
            break;
        }
        // Pending messages are handled first, so the checks see the state after the whole step.
        Pump();
        const int length = int(editor->Text().size());
        // The rule checked after each step: caret, anchor and active end lie between 0 and the
        // text's present length, the length itself included. ASSERT stops at the first step that
        // breaks it, before later input blurs the cause.
        ASSERT_GE(editor->Caret(), 0);
        ASSERT_LE(editor->Caret(), length);
        ASSERT_LE(std::max(editor->Anchor(), editor->ActiveEnd()), length);
        ASSERT_GE(std::min(editor->Anchor(), editor->ActiveEnd()), 0);
    }
    // Whatever text, selection and line table the run ends with must still be paintable; the
    // picture's content is not compared.
    HBITMAP picture = KvRenderWindowToBitmap(editor->m_hWnd);
    EXPECT_TRUE(picture);
    DeleteObject(picture);
}

}  // namespace
}  // namespace tavrin::test
