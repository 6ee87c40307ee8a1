// Cut, copy and paste while a cell is edited in place: the three commands
// act on the editor's text and leave the plan, the selection and the view's
// own clipboard formats alone until the edit is committed.
#include "CommandFixture.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <cstring>

namespace tavrin::view::test {
namespace {

std::u16string ClipboardUnicodeText()
{
    std::u16string out;
    if (!OpenClipboard(nullptr))
        return out;
    if (HGLOBAL block = GetClipboardData(CF_UNICODETEXT)) {
        const auto* at = static_cast<const char16_t*>(GlobalLock(block));
        out.assign(at);
        GlobalUnlock(block);
    }
    CloseClipboard();
    return out;
}

void PutClipboardUnicodeText(const std::u16string& text)
{
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * 2);
    std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * 2);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
}

class ViewEditorClipboard : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        a = Job("1", "Кладка");
        b = Job("2", "Кровля");
        Open();
        MoveWindow(view->Window(), 0, 0, 700, 400, TRUE);
        ShowWindow(view->Window(), SW_SHOW);
        view->UpdateExtents();
        kv::win::PumpMessages();
    }
    void TearDown() override
    {
        a = b = nullptr;
        CommandFixture::TearDown();
    }
    // Opens the editor on the name of a with the characters [first, last)
    // of its text selected.
    void EditNameOfA(int first, int last)
    {
        const SSelItem item = Cell(a.Get(), kNameCell);
        Select(SK_CELL, {item});
        view->BeginEdit(item, false, 0);
        kv::win::PumpMessages();
        ASSERT_TRUE(view->IsEditing());
        Editor().SetSel(first, last);
    }
    CTextInputCtrl& Editor() { return view->CellEditor().TextEditor(); }
    void RunCommand(const char16_t* name) { view->ExecuteCommand(name); }
    bool OwnCellsOnClipboard() { return IsClipboardFormatAvailable(Formats().dataCells) != FALSE; }

    kv::ComPtr<ILine> a, b;
};

TEST_F(ViewEditorClipboard, CopyTakesTheEditorsSelectedTextNotTheCell)
{
    EditNameOfA(0, 3);
    RunCommand(u"EditCopyCommand");
    EXPECT_EQ(ClipboardUnicodeText(), u"Кла");
    EXPECT_FALSE(OwnCellsOnClipboard());
    EXPECT_EQ(Editor().Text(), u"Кладка");
    EXPECT_TRUE(view->IsEditing());
}

TEST_F(ViewEditorClipboard, CutRemovesTheSelectedTextFromTheEditorOnly)
{
    EditNameOfA(3, 6);
    RunCommand(u"EditCutCommand");
    EXPECT_EQ(ClipboardUnicodeText(), u"дка");
    EXPECT_FALSE(OwnCellsOnClipboard());
    EXPECT_EQ(Editor().Text(), u"Кла");
    // The line keeps its name until the edit is committed, then takes the
    // editor's text; no line was cut.
    EXPECT_EQ(korvelt::JobName(a.Get()), "Кладка");
    view->EndEdit(Cell(a.Get(), kNameCell));
    EXPECT_EQ(korvelt::JobName(a.Get()), "Кла");
    EXPECT_EQ(plan->JobLines().size(), 2u);
}

TEST_F(ViewEditorClipboard, PasteReplacesTheEditorsSelectionWithTheClipboardText)
{
    // Cells copied by the view: the editor takes their text (with the CR LF
    // after it, as blanks), not the value.
    Select(SK_CELL, {Cell(b.Get(), kNameCell)});
    ASSERT_TRUE(view->CopyToClipboard());
    EditNameOfA(0, 6);
    RunCommand(u"EditPasteCommand");
    EXPECT_EQ(Editor().Text(), u"Кровля  ");
    EXPECT_EQ(korvelt::JobName(a.Get()), "Кладка");

    // A tab pastes as a blank.
    PutClipboardUnicodeText(u"x\ty");
    Editor().SetSel(0, 8);
    RunCommand(u"EditPasteCommand");
    EXPECT_EQ(Editor().Text(), u"x y");
    view->EndEdit(Cell(a.Get(), kNameCell));
    EXPECT_EQ(korvelt::JobName(a.Get()), "x y");
    EXPECT_EQ(korvelt::JobName(b.Get()), "Кровля");
}

}  // namespace
}  // namespace tavrin::view::test
