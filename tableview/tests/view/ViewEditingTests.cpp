// Editing a cell in place on the plan: opening on a typed character, with
// everything selected or without a selection; read-only cells and views;
// the row wrapped again while the text changes; the commit read back as the
// line stored it; text-only cells; values the line refuses; texts too long
// for the editor.
#include "ViewFixture.h"

#include "Himetric.h"
#include "gui/tests/support/PngCompare.h"

#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

namespace tavrin::view::test {
namespace {

// The job row's cells (the shipped job line view type).
constexpr int kTypeCell = 1;       // text-only, read-only
// The constants are view cell ids, as used in SSelItem. The data cell numbers beside them are what
// LineText expects, so the name is cell 3 in the view but 102 in the line.
constexpr int kNumberCell = 2;     // data cell 100, read-only
constexpr int kNameCell = 3;       // data cell 102
constexpr int kDurationCell = 4;   // data cell 113

// Holds one plan with one view and the row of the job being edited. Open is called by the tests
// and not by a SetUp, because some of them need other lines or another window size before the view
// is made.
class ViewEditing : public ViewFixture {
protected:
    void Open()
    {
        job = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Кладка", "5дн");
        // The second job gives the edited row a neighbour below it, whose shift is measured when
        // the row grows.
        korvelt::InsertJob(*plan, plan->Jobs(), "2", "Кровля", "3дн");
        view = MakeView();
        ASSERT_TRUE(view);
        MoveWindow(view->Window(), 0, 0, 700, 400, TRUE);
        ShowWindow(view->Window(), SW_SHOW);
        view->UpdateExtents();
        // The row is found through the line's id, since the view numbers its rows itself. If the
        // job has no row, jobRow stays -1 and the assertion ends Open.
        for (const auto& row : view->Model().MasterViews().front()->lineViews)
            if (row->lineId == IdOf(job.Get()))
                jobRow = row->lineViewId;
        ASSERT_GE(jobRow, 0);
        Pump();
    }
    void TearDown() override
    {
        // The fixture's references to the line and the view are given up before the base class
        // tears down.
        job = nullptr;
        view = nullptr;
        ViewFixture::TearDown();
    }
    static void Pump() { kv::win::PumpMessages(); }
    SSelItem Cell(int viewCell) const { return SSelItem{0, jobRow, viewCell}; }
    // Looks the cell up by its ids at each call, so the tests read the model's present state after
    // a commit or a new layout.
    model::SCellView* CellView(const SSelItem& item) const
    {
        return view->Model().FindCellViewByIDs(item.master, item.line, item.cell);
    }
    // Reads the value from the plan's line and not from the view, so a test can tell what was
    // stored from what is shown. A missing cell or missing data gives an empty string.
    std::u16string LineText(int dataCell) const
    {
        kv::ComPtr<ICell> cell;
        kv::ComPtr<_IData> data;
        kv::Bstr text;
        job->GetCellByID(dataCell, &cell);
        if (cell)
            cell->GetData(&data);
        if (data)
            data->get_String(&text);
        return text.Str();
    }
    CTextInputCtrl& Editor() { return view->CellEditor().TextEditor(); }
    // The cell becomes the current one (closing an open edit elsewhere),
    // then the editor opens on it.
    void Edit(const SSelItem& item, bool selectAll, char typed)
    {
        view->Source().Selection().Select(item);
        view->BeginEdit(item, selectAll, typed);
    }
    // Replaces the editor's whole text as typing would, and lets the view
    // answer the change.
    void TypeOver(const char16_t* text)
    {
        // The selection has to cover the whole text here, so that ReplaceSel leaves nothing but
        // the new text.
        Editor().SetSel(-1, 0);
        Editor().ReplaceSel(text);
        // The view answers the change while messages are pumped. Row heights read before that
        // could still belong to the old text.
        Pump();
    }
    model::CLineView* Row(int lineViewId) const
    {
        return view->Model().MasterViews().front()->FindLineViewByID(lineViewId);
    }
    RECT EditorRectInView()
    {
        RECT r{};
        GetWindowRect(Editor().m_hWnd, &r);
        // GetWindowRect gives screen coordinates. The RECT is passed as two points, its top left
        // and bottom right corners, to bring both into the view's client area.
        MapWindowPoints(nullptr, view->Window(), reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    kv::ComPtr<ILine> job;
    kv::ComPtr<CTableFormViewObject> view;
    int jobRow = -1;
};

TEST_F(ViewEditing, TypingACharacterStartsANewValueWithTheCaretBehindIt)
{
    Open();
    // The old name is a longer text of digits, so a 5 merely inserted into 120 would not pass for
    // a new value.
    korvelt::SetCell(job.Get(), "Name", "120");
    view->UpdateContent();
    Edit(Cell(kNameCell), false, '5');
    Pump();
    EXPECT_TRUE(view->IsEditing());
    EXPECT_EQ(view->CellEditor().GetKind(), EK_TEXT);
    EXPECT_EQ(Editor().Text(), u"5");
    EXPECT_EQ(Editor().Caret(), 1);
    // Anchor and active end coincide, so nothing is selected and the next character typed goes
    // behind the 5 instead of replacing it.
    EXPECT_EQ(Editor().Anchor(), Editor().ActiveEnd());
    EXPECT_TRUE(IsWindowVisible(Editor().m_hWnd));
    EXPECT_EQ(GetFocus(), Editor().m_hWnd);
    // The editor lies on the cell's editing rectangle.
    RECT expected{};
    ASSERT_TRUE(view->Model().GetCellEditRect(kNameCell, jobRow, 0, &expected));
    const RECT shown = EditorRectInView();
    EXPECT_EQ(shown.left, expected.left);
    EXPECT_EQ(shown.top, expected.top);
    EXPECT_EQ(shown.right, expected.right);
    EXPECT_EQ(shown.bottom, expected.bottom);
}

TEST_F(ViewEditing, TheKeysOfTheViewOpenAndCommitTheEditor)
{
    Open();
    view->Source().Selection().Select(Cell(kNameCell));
    // Simulated keys go to the window with the focus. Here the view itself has to open the editor,
    // without a call to BeginEdit.
    SetFocus(view->Window());
    kv::win::TypeText(u"5");
    Pump();
    ASSERT_TRUE(view->IsEditing());
    EXPECT_EQ(Editor().Text(), u"5");
    EXPECT_EQ(Editor().Caret(), 1);
    // By now the editor has the focus, so the 0 lands behind the 5 and Return commits 50.
    kv::win::TypeText(u"0");
    kv::win::PressKey(VK_RETURN);
    Pump();
    EXPECT_FALSE(view->IsEditing());
    EXPECT_EQ(LineText(102), u"50");
    EXPECT_EQ(CellView(Cell(kNameCell))->GetText(), u"50");
    // F2 opens with everything selected.
    kv::win::PressKey(VK_F2);
    Pump();
    ASSERT_TRUE(view->IsEditing());
    EXPECT_EQ(Editor().Anchor(), 0);
    // The committed text 50 has two characters, so a full selection runs from 0 to 2.
    EXPECT_EQ(Editor().ActiveEnd(), 2);
}

TEST_F(ViewEditing, SelectAllOpensWithEverythingSelectedOtherwiseWithout)
{
    Open();
    Edit(Cell(kNameCell), true, 0);
    EXPECT_EQ(Editor().Anchor(), 0);
    // The name has six characters, so everything is selected from 0 to 6. Opened without
    // selecting, both ends stand at 6, behind the last character.
    EXPECT_EQ(Editor().ActiveEnd(), 6);
    view->EndEdit(Cell(kNameCell));
    EXPECT_FALSE(view->IsEditing());
    EXPECT_FALSE(IsWindowVisible(Editor().m_hWnd));
    EXPECT_EQ(GetFocus(), view->Window());
    Edit(Cell(kNameCell), false, 0);
    EXPECT_EQ(Editor().Anchor(), 6);
    EXPECT_EQ(Editor().ActiveEnd(), 6);
    // The editor was opened twice and closed once without a change to its text, and the line still
    // has its name.
    EXPECT_EQ(LineText(102), u"Кладка");
}

TEST_F(ViewEditing, ReadOnlyCellsAndViewsNeverOpen)
{
    Open();
    Edit(Cell(kNumberCell), true, 0);
    EXPECT_FALSE(view->IsEditing());
    Edit(Cell(kTypeCell), false, 'x');
    EXPECT_FALSE(view->IsEditing());
    // The name cell can be edited otherwise, so this time the view's flag alone keeps the editor
    // closed.
    view->SetReadOnly(1);
    Edit(Cell(kNameCell), false, 'x');
    EXPECT_FALSE(view->IsEditing());
    EXPECT_FALSE(IsWindowVisible(Editor().m_hWnd));
    EXPECT_EQ(GetFocus(), view->Window());
    EXPECT_EQ(LineText(102), u"Кладка");
}

TEST_F(ViewEditing, ACommitIsShownAsTheLineStoredIt)
{
    Open();
    Edit(Cell(kNameCell), false, 0);
    TypeOver(u"Штукатурка");
    view->EndEdit(Cell(kNameCell));
    EXPECT_EQ(LineText(102), u"Штукатурка");
    EXPECT_EQ(CellView(Cell(kNameCell))->GetText(), u"Штукатурка");

    Edit(Cell(kDurationCell), false, '7');
    Pump();
    view->EndEdit(Cell(kDurationCell));
    const std::u16string stored = LineText(113);
    // The line may store a duration in a form of its own, so the test asks only that the typed 7
    // is in it. The cell must then show exactly the stored text and not the typed one.
    EXPECT_NE(stored.find(u'7'), std::u16string::npos);
    EXPECT_EQ(CellView(Cell(kDurationCell))->GetText(), stored);
}

TEST_F(ViewEditing, EscapeBeforeTheCommitWritesNothing)
{
    Open();
    Edit(Cell(kNameCell), false, 'x');
    Pump();
    // Character 27 is Escape, sent straight to the editor's window. The EndEdit that follows must
    // not write the x into the line.
    SendMessageW(Editor().m_hWnd, WM_CHAR, 27, 1);
    Pump();
    view->EndEdit(Cell(kNameCell));
    EXPECT_EQ(LineText(102), u"Кладка");
    EXPECT_EQ(CellView(Cell(kNameCell))->GetText(), u"Кладка");
    // A closed editor that still holds a modified text writes into no cell.
    Edit(Cell(kNameCell), false, 'y');
    Pump();
    view->EndEdit(Cell(kNameCell));
    EXPECT_EQ(LineText(102), u"y");
    const std::u16string duration = LineText(113);
    // The editor is closed but still holds the y from the name cell. Ending an edit on the
    // duration cell must not carry that text over.
    view->EndEdit(Cell(kDurationCell));
    EXPECT_EQ(LineText(113), duration);
}

TEST_F(ViewEditing, AnEmptyTextKeepsTheRowOneTextLineHigh)
{
    Open();
    const int before = Row(jobRow)->pixelHeight;
    Edit(Cell(kNameCell), false, 0);
    TypeOver(u"");
    // An empty text has no characters to measure, yet the row must not collapse while it is being
    // edited.
    EXPECT_EQ(Row(jobRow)->pixelHeight, before);
    // No EndEdit has run, so the model's cell still has its old text while the editor is empty.
    EXPECT_EQ(CellView(Cell(kNameCell))->GetText(), u"Кладка");
}

TEST_F(ViewEditing, ALongerTextGrowsTheRowMovesTheRowsBelowAndTheEditor)
{
    Open();
    const int next = jobRow + 1;
    RECT belowBefore{};
    ASSERT_TRUE(view->Model().GetLineRect(0, next, &belowBefore));
    const int before = Row(jobRow)->pixelHeight;
    Edit(Cell(kNameCell), false, 0);
    TypeOver(u"Кладка наружных стен из кирпича с расшивкой швов и устройством перемычек над проёмами");
    const int after = Row(jobRow)->pixelHeight;
    EXPECT_GT(after, before);
    RECT belowAfter{};
    ASSERT_TRUE(view->Model().GetLineRect(0, next, &belowAfter));
    // The row below must move by exactly as many pixels as the edited row grew, or the rows would
    // overlap or leave a gap.
    EXPECT_EQ(belowAfter.top - belowBefore.top, after - before);
    RECT expected{};
    ASSERT_TRUE(view->Model().GetCellEditRect(kNameCell, jobRow, 0, &expected));
    const POINT offset = view->ScrollOffset();
    // The model's rectangle does not include the scrolling, while the editor's position is
    // measured in the window. The offset is taken off before the two are compared.
    OffsetRect(&expected, -offset.x, -offset.y);
    const RECT shown = EditorRectInView();
    EXPECT_EQ(shown.bottom, expected.bottom);
    EXPECT_EQ(shown.top, expected.top);
    // The editor's lines are the cell's wrapped lines: as many as it now has.
    EXPECT_GT(CellView(Cell(kNameCell))->GetLineStarts().size(), 2u);
}

TEST_F(ViewEditing, ATextOnlyCellTakesItsOwnTextAndRepaintsOnlyItself)
{
    Open();
    // The header row's cells show their own texts.
    const int header = view->Model().MasterViews().front()->lineViews.front()->lineViewId;
    model::CLineView* headerRow = Row(header);
    ASSERT_FALSE(headerRow->cellViews.empty());
    model::SCellView& cell = headerRow->cellViews[1];
    // A data cell id of -1 marks a cell that is bound to no value of a line, so the commit has to
    // go into the cell's own text.
    ASSERT_EQ(cell.GetDataCellID(), -1);
    // The cell is opened for editing by hand, since BeginEdit refuses read-only cells.
    cell.SetReadOnly(false);
    const SSelItem item{0, header, cell.GetViewCellID()};
    Edit(item, false, 0);
    ASSERT_TRUE(view->IsEditing());
    TypeOver(u"Н");
    // Everything still waiting to be painted is painted now. The update area read after EndEdit
    // then comes from the commit alone.
    UpdateWindow(view->Window());
    view->EndEdit(item);
    EXPECT_EQ(CellView(item)->GetText(), u"Н");
    RECT pending{};
    ASSERT_TRUE(GetUpdateRect(view->Window(), &pending, FALSE));
    RECT cellRect{};
    ASSERT_TRUE(view->Model().GetCellRect(0, header, item.cell, &cellRect));
    const POINT offset = view->ScrollOffset();
    OffsetRect(&cellRect, -offset.x, -offset.y);
    EXPECT_EQ(pending.left, cellRect.left);
    EXPECT_EQ(pending.top, cellRect.top);
    // The repainted area reaches one pixel beyond the cell's right and bottom edges. A larger area
    // would mean that more than this cell was invalidated.
    EXPECT_EQ(pending.right, cellRect.right + 1);
    EXPECT_EQ(pending.bottom, cellRect.bottom + 1);
}

TEST_F(ViewEditing, AValueTheLineRefusesLeavesTheOldTextShown)
{
    // The view is made only after the material has been added below the job, so Open, which would
    // create it with other lines, is not used.
    job = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Кладка", "5дн");
    kv::ComPtr<ILine> brick = korvelt::AddResource(*plan, job.Get(), {u"Материал", "M1", "Кирпич", "шт", 2, 10});
    view = MakeView();
    int brickRow = -1;
    for (const auto& row : view->Model().MasterViews().front()->lineViews)
        if (row->lineId == IdOf(brick.Get()))
            brickRow = row->lineViewId;
    ASSERT_GE(brickRow, 0);
    // The material's rate (data cell 5) holds a number.
    const SSelItem rate{0, brickRow, 4};
    const std::u16string before = CellView(rate)->GetText();
    kv::ComPtr<_IData> refused;
    ASSERT_EQ(CoCreateInstance(CLSID_StringData, nullptr, CLSCTX_ALL, _IData::iid, refused.PutVoid()), S_OK);
    refused->put_String(kv::Bstr(u"не число"));
    // A refused value is reported by the result alone, and the cell keeps the text it had.
    EXPECT_FALSE(view->PutCellData(rate, refused.Get()));
    EXPECT_EQ(CellView(rate)->GetText(), before);
    EXPECT_FALSE(view->PutCellData(rate, nullptr));
    // Cell 99 does not exist in the row. Like the null value above, it must give false and not be
    // written anywhere.
    EXPECT_FALSE(view->PutCellData(SSelItem{0, brickRow, 99}, refused.Get()));
    // A number goes through and is shown as the line stored it.
    refused->put_String(kv::Bstr(u"3"));
    EXPECT_TRUE(view->PutCellData(rate, refused.Get()));
    EXPECT_EQ(CellView(rate)->GetText(), u"3");
}

TEST_F(ViewEditing, CellValuesAreClonesOrStringsOfTextOnlyCells)
{
    Open();
    kv::ComPtr<_IData> name;
    ASSERT_TRUE(view->GetCellData(Cell(kNameCell), &name));
    // GetCellData must hand out a copy. If it gave out the line's own data object, this change
    // would reach the plan without any commit.
    name->put_String(kv::Bstr(u"клон"));
    EXPECT_EQ(LineText(102), u"Кладка");
    kv::ComPtr<_IData> type;
    ASSERT_TRUE(view->GetCellData(Cell(kTypeCell), &type));
    kv::Bstr text;
    type->get_String(&text);
    EXPECT_EQ(text.Str(), CellView(Cell(kTypeCell))->GetText());
    kv::ComPtr<_IData> none;
    // A cell that does not exist gives false and leaves the output pointer empty.
    EXPECT_FALSE(view->GetCellData(SSelItem{0, jobRow, 99}, &none));
    EXPECT_FALSE(none);
}

TEST_F(ViewEditing, ATextTooLongForTheEditorDoesNotOpen)
{
    Open();
    model::SCellView* cell = CellView(Cell(kTypeCell));
    // With the read-only flag lifted, the length of the text is the only thing left that can keep
    // the editor from opening.
    cell->SetReadOnly(false);
    // One character more than the limit, the shortest text that must be refused. It has to stay in
    // the cell uncut.
    cell->SetText(std::u16string(size_t(kMaxEditTextLength) + 1, u'a'), false);
    Edit(Cell(kTypeCell), true, 0);
    EXPECT_FALSE(view->IsEditing());
    EXPECT_EQ(GetFocus(), view->Window());
    EXPECT_EQ(cell->GetText().size(), size_t(kMaxEditTextLength) + 1);
}

TEST_F(ViewEditing, LineTablesPlaceTheLinesAtTheZoom)
{
    Open();
    model::SCellView cell;
    cell.SetText(u"abc def", false);
    // The layout is set by hand: the first line holds characters 0 to 3, the second 4 to 6, and 7
    // is the end of the text. Two lines therefore have three starts but only two widths.
    cell.SetLineStarts({0, 4, 7});
    cell.SetLineWidths({5000, 4000});
    cell.SetLineHeight(500);
    view->Model().SetZoom(200);
    const std::vector<STextLineEntry> entries = ReadTextLinesBlock(view->MakeTextLines(cell).data(),
                                                                   view->MakeTextLines(cell).size());
    ASSERT_EQ(entries.size(), 3u);
    int oneLine = 1000, twoLines = 2000;
    HimetricToDevice(nullptr, &oneLine);
    HimetricToDevice(nullptr, &twoLines);
    EXPECT_EQ(entries[0].top, 0);
    EXPECT_EQ(entries[1].top, oneLine);
    EXPECT_EQ(entries[2].top, twoLines);
    EXPECT_EQ(entries[0].width, 5000);
    EXPECT_EQ(entries[1].width, 4000);
    // The closing entry has no text of its own. Its width is 0, its first character is the text's
    // length, and its top is the lower edge of the last line.
    EXPECT_EQ(entries[2].width, 0);
    EXPECT_EQ(entries[2].firstChar, 7);
}

// Two jobs of one long name, centred: the first is edited with parts of its
// two lines selected, the second is painted below it. The editor's lines
// break where the painted cell's do.
TEST_F(ViewEditing, TheEditorDrawsTheCellsWrappedLinesWithTheSelectionInverted)
{
    const char* name = "Кладка наружных стен из кирпича с расшивкой швов";
    job = korvelt::InsertJob(*plan, plan->Jobs(), "1", name, "5дн");
    korvelt::InsertJob(*plan, plan->Jobs(), "2", name, "5дн");
    view = MakeView();
    MoveWindow(view->Window(), 0, 0, 520, 150, TRUE);
    ShowWindow(view->Window(), SW_SHOW);
    // Rows without a name cell are skipped, as FindCellView finds nothing in them.
    for (const auto& row : view->Model().MasterViews().front()->lineViews)
        if (model::SCellView* cell = row->FindCellView(kNameCell))
            cell->SetAlignment(1);
    // The alignment was set directly on the cells, so all the rows are laid out again before any
    // line break is read.
    view->Model().LayoutAllLines(true);
    view->UpdateExtents();
    // The first row of the master is the header, so index 1 is the row of the first job.
    jobRow = view->Model().MasterViews().front()->lineViews[1]->lineViewId;
    ASSERT_GT(CellView(Cell(kNameCell))->GetLineStarts().size(), 2u);
    const int secondLine = CellView(Cell(kNameCell))->GetLineStarts()[1];
    Edit(Cell(kNameCell), false, 0);
    // The selection starts 8 characters before the second line and ends 6 characters into it, so
    // 14 characters across the break are drawn inverted.
    Editor().SetSel(secondLine - 8, secondLine + 6);
    Pump();
    const std::string rendered = gui::test::OutputPath("tavrin_editor_over_wrapped_cell.png");
    ASSERT_TRUE(KvRenderWindowToPng(view->Window(), rendered.c_str()));
    // The rendering is compared with a stored picture, and up to 20 pixels may differ.
    EXPECT_LE(gui::test::DifferingPixels(rendered, std::string(TAVRIN_VIEW_RENDER) +
                                                       "/editor_over_wrapped_cell.png"),
              20);
}

}  // namespace
}  // namespace tavrin::view::test
