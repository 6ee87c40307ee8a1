// The view's standard commands over a plan: their enabled states by
// selection and read-only flag, masters and lines created through the type
// dialogs, deleted and re-levelled, and the font, colour and alignment of
// the covered cells.
#include "CommandFixture.h"

#include "designer/ColorDlg.h"
#include "designer/SelLineTypeDlg.h"
#include "designer/SelMasterTypeDlg.h"
#include "paint/CellFont.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <cstring>

namespace tavrin::view::test {
namespace {

using designer::CColorDlg;
using designer::CSelLineTypeDlg;
using designer::CSelMasterTypeDlg;

// Chooses the list entry of that text in a type dialog and confirms it.
void ChooseInTypeDialog(HWND dlg, int listId, const char16_t* text)
{
    // Picks the entry the way a user's click would, so the dialog's own handlers see the change
    // before OK is pressed. LB_FINDSTRINGEXACT starts its search behind the index it is given, so
    // -1 covers the whole list from the first entry.
    HWND list = GetDlgItem(dlg, listId);
    const LRESULT index = SendMessageW(list, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(text));
    // The search returns LB_ERR, which is -1, when no entry has exactly this text. The message
    // then names the text that was looked for.
    ASSERT_GE(index, 0) << kv::ToUtf8(text);
    SendMessageW(list, LB_SETCURSEL, WPARAM(index), 0);
    // LB_SETCURSEL moves the selection without notifying the parent, so LBN_SELCHANGE is sent by
    // hand. Without it a dialog that takes its choice from the notification would confirm the old
    // entry.
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(listId, LBN_SELCHANGE), LPARAM(list));
    kv::win::PressButton(dlg, IDOK);
}

// Reads the list's current entry. With nothing selected LB_GETCURSEL returns a negative index and
// the result is an empty string.
std::u16string SelectedText(HWND dlg, int listId)
{
    HWND list = GetDlgItem(dlg, listId);
    const LRESULT index = SendMessageW(list, LB_GETCURSEL, 0, 0);
    if (index < 0)
        return {};
    // LB_GETTEXT takes no buffer length, so an entry has to fit 127 characters and the terminator.
    char16_t text[128] = {};
    SendMessageW(list, LB_GETTEXT, WPARAM(index), LPARAM(text));
    return text;
}

// Reads the ids straight from the plan's form, in the form's order. The tests can therefore check
// where a master was inserted without refreshing the view first.
std::vector<GUID> FormMasterIds(IForm* form)
{
    CAUUID ids{};
    form->GetMasterIDs(&ids);
    std::vector<GUID> out(ids.pElems, ids.pElems + ids.cElems);
    // The caller owns the array that GetMasterIDs hands out. It is freed only after the ids have
    // been copied into the vector.
    CoTaskMemFree(ids.pElems);
    return out;
}

// Gives the tests a plan of four jobs, 1 with the children 1.1 and 1.2, then 2 at the top level.
// That order matters: single is the last job line, and second has an earlier sibling while first
// has none.
class ViewCommands : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        group = Job("1", "Группа");
        first = Job("1.1", "Первая", group.Get());
        second = Job("1.2", "Вторая", group.Get());
        single = Job("2", "Одна");
        // Opened last, when the four jobs are already in the plan.
        Open();
    }
    bool Enabled(const char16_t* name) { return view->UpdateCommand(name); }
    // Executes without asking Enabled first. A command that is disabled must therefore refuse by
    // itself, which the print engine and read-only checks below rely on.
    void Run(const char16_t* name) { view->ExecuteCommand(name); }
    // Confirms the next master dialog with the shipped master view type.
    void AnswerMasterDialog()
    {
        // The answer has to be registered before the command runs, because the dialog is opened
        // and closed within ExecuteCommand.
        kv::win::OnDialog(CSelMasterTypeDlg::IDD,
                          [](HWND dlg) { ChooseInTypeDialog(dlg, CSelMasterTypeDlg::kListId, u"Работы и ресурсы"); });
    }
    void AnswerLineDialog(const char16_t* type, std::u16string* preselected = nullptr)
    {
        // The lambda keeps only the two pointers, so the type text and the string behind
        // preselected must still exist when the dialog opens. The preselected entry is read first,
        // since choosing the type replaces it.
        kv::win::OnDialog(CSelLineTypeDlg::IDD, [type, preselected](HWND dlg) {
            if (preselected)
                *preselected = SelectedText(dlg, CSelLineTypeDlg::kListId);
            ChooseInTypeDialog(dlg, CSelLineTypeDlg::kListId, type);
        });
    }

    kv::ComPtr<ILine> group, first, second, single;
};

TEST_F(ViewCommands, EnabledStatesFollowTheSelectionAndTheReadOnlyFlag)
{
    // One row of the table: the command, the selection's kind and items, the view's read-only
    // flag, and the state UpdateCommand must report for them.
    struct Case {
        const char16_t* command;
        int kind;
        std::vector<SSelItem> items;
        bool readOnly;
        bool enabled;
    };
    const SSelItem cell = Cell(single.Get(), kNameCell);
    const SSelItem line = Line(single.Get());
    // Some rows differ in one input only, to show what decides the state. MasterDeleteCommand is
    // enabled for a cell but not for a selected master, and read-only switches it off.
    // LineLevelDownCommand is disabled for 1.1, the first child of its group, and enabled for 1.2,
    // which has 1.1 before it. Copying a line and the colour command stay enabled in a read-only
    // view, and so does an unknown name.
    const Case cases[] = {
        {u"EditFindCommand", SK_CELL, {cell}, false, false},
        {u"EditFindNextCommand", SK_ALL, {SSelItem{-2, -2, -2}}, false, false},
        {u"MasterDeleteCommand", SK_MASTER, {Master()}, false, false},
        {u"MasterDeleteCommand", SK_CELL, {cell}, false, true},
        {u"MasterDeleteCommand", SK_CELL, {cell}, true, false},
        {u"LineCreateBeforeCommand", SK_NONE, {}, false, true},
        {u"LineCreateAfterCommand", SK_NONE, {}, true, false},
        {u"EditCutCommand", SK_LINE, {line}, false, true},
        {u"EditCutCommand", SK_LINE, {line}, true, false},
        {u"EditPasteCommand", SK_CELL, {cell}, true, false},
        {u"EditCopyCommand", SK_LINE, {line}, true, true},
        {u"EditCopyCommand", SK_NONE, {}, false, false},
        {u"EditCopyCommand", SK_CELL, {Cell(single.Get(), kNumberCell)}, false, false},
        {u"EditDeleteCommand", SK_LINE, {line}, false, true},
        {u"EditDeleteCommand", SK_CELL, {cell}, false, false},
        {u"EditSelectLineCommand", SK_CELL, {cell}, false, true},
        {u"EditSelectMasterCommand", SK_LINE, {line}, false, false},
        {u"EditSelectAllCommand", SK_NONE, {}, true, true},
        {u"FormatFontCommand", SK_NONE, {}, false, false},
        {u"FormatColorCommand", SK_LINE, {line}, true, true},
        {u"MasterCreateCommand", SK_LINE, {line}, false, false},
        {u"LineLevelDownCommand", SK_CELL, {Cell(first.Get(), kNameCell)}, false, false},
        {u"LineLevelDownCommand", SK_CELL, {Cell(second.Get(), kNameCell)}, false, true},
        {u"LineLevelUpCommand", SK_CELL, {Cell(second.Get(), kNameCell)}, false, true},
        {u"LineLevelUpCommand", SK_CELL, {Cell(second.Get(), kNameCell)}, true, false},
        {u"FormPropertiesCommand", SK_NONE, {}, true, true},
        {u"ProjectSettingsCommand", SK_LINE, {line}, false, true},
        {u"NoSuchCommand", SK_NONE, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kv::ToUtf8(c.command) + " kind " + std::to_string(c.kind) + (c.readOnly ? " read-only" : ""));
        // All the cases share one view, so each sets both the flag and the selection and takes
        // nothing over from the case before it.
        view->SetReadOnly(c.readOnly ? 1 : 0);
        Select(c.kind, c.items);
        EXPECT_EQ(Enabled(c.command), c.enabled);
    }
}

TEST_F(ViewCommands, FactoryCommandsRunAndAskTheView)
{
    kv::ComPtr<IGuiObjectFactory> factory;
    ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    // Creates a command by name and asks it for ICommand. The result stays empty if the creation
    // or the query fails, which the assertion below catches before the pointers are used.
    auto command = [&](const char16_t* name) {
        kv::ComPtr<IUnknown> made;
        kv::ComPtr<ICommand> out;
        EXPECT_EQ(factory->CreateCommand(kv::Bstr(name), &made), S_OK);
        if (made)
            made->QueryInterface(ICommand::iid, out.PutVoid());
        return out;
    };
    Select(SK_CELL, {Cell(single.Get(), kNameCell)});
    kv::ComPtr<ICommand> selectAll = command(u"EditSelectAllCommand");
    kv::ComPtr<ICommand> find = command(u"EditFindCommand");
    ASSERT_TRUE(selectAll && find);
    // S_FALSE is a success code, so the states are compared with the exact values. A SUCCEEDED
    // test could not tell a disabled command from an enabled one.
    EXPECT_EQ(find->IsEnabled(), S_FALSE);
    EXPECT_EQ(selectAll->IsEnabled(), S_OK);
    EXPECT_EQ(selectAll->IsChecked(), S_FALSE);
    EXPECT_EQ(selectAll->Execute(), S_OK);
    // The selection was a single cell before Execute, so the new kind shows that the factory's
    // command acted on this view.
    EXPECT_EQ(Selection().Kind(), SK_ALL);
}

TEST_F(ViewCommands, FileCommandsNeedAPrintEngine)
{
    Select(SK_LINE, {Line(single.Get())});
    // A line is selected and the view is writable, so the missing engine is what keeps the three
    // commands disabled.
    view->Source().SetPrintEngine(nullptr);
    for (const char16_t* name : {u"FilePageSetupCommand", u"FilePrintPreviewCommand", u"FilePrintCommand"}) {
        EXPECT_FALSE(Enabled(name)) << kv::ToUtf8(name);
        Run(name);  // nothing happens, nothing is asked
    }
    // The commands were run although they are disabled. An empty log means that none of them put
    // up a message box.
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
}

TEST_F(ViewCommands, FindAndUnknownCommandsAndCreatingBeforeNothingDoNothing)
{
    // Both the view's dump and the job numbers are taken beforehand, so a change in either the
    // display or the plan would be noticed at the end.
    const std::string before = Dump(view.Get());
    const std::vector<std::string> jobs = JobNumbers();
    bool dialogShown = false;
    // Should the dialog open against expectation, the handler cancels it, so the test goes on and
    // fails on the flag instead of waiting for an answer.
    kv::win::OnDialog(CSelLineTypeDlg::IDD, [&](HWND dlg) {
        dialogShown = true;
        kv::win::PressButton(dlg, IDCANCEL);
    });
    Select(SK_CELL, {Cell(single.Get(), kNameCell)});
    for (const char16_t* name : {u"EditFindCommand", u"EditFindNextCommand", u"NoSuchCommand"})
        Run(name);
    Select(SK_NONE, {});
    // The table of enabled states has this command enabled without a selection, yet running it
    // must neither open the type dialog nor create a line.
    Run(u"LineCreateBeforeCommand");
    EXPECT_FALSE(dialogShown);
    EXPECT_EQ(Dump(view.Get()), before);
    EXPECT_EQ(JobNumbers(), jobs);
}

TEST_F(ViewCommands, SelectionCommandsSelectTheCurrentLineMasterOrAll)
{
    const SSelItem cell = Cell(single.Get(), kNameCell);
    Select(SK_CELL, {cell});
    Run(u"EditSelectLineCommand");
    EXPECT_EQ(Selection().Kind(), SK_LINE);
    EXPECT_EQ(Selection().Items().front().line, cell.line);
    // The cell is selected again because the previous command left a line selection, for which
    // EditSelectMasterCommand is disabled.
    Select(SK_CELL, {cell});
    Run(u"EditSelectMasterCommand");
    EXPECT_EQ(Selection().Kind(), SK_MASTER);
    EXPECT_EQ(Selection().Items().front().master, cell.master);
    Run(u"EditSelectAllCommand");
    EXPECT_EQ(Selection().Kind(), SK_ALL);
}

TEST_F(ViewCommands, NewMastersGoLastWithoutSelectionAndBeforeTheSelectedCellsMaster)
{
    // The id of the plan's own master is the fixed point for the order checks that follow.
    const GUID firstMaster = FormMasterIds(plan->Form()).front();
    Select(SK_NONE, {});
    AnswerMasterDialog();
    Run(u"MasterCreateCommand");
    std::vector<GUID> masters = FormMasterIds(plan->Form());
    ASSERT_EQ(masters.size(), 2u);
    EXPECT_EQ(masters[0], firstMaster) << "appended: position 1, no reference";
    const GUID appended = masters[1];
    // The form already holds the new master. The view's model is checked only after a refresh.
    Refresh();
    ASSERT_EQ(view->Model().GetMasterViewCount(), 2);
    EXPECT_EQ(MasterView(1).masterId, appended);
    EXPECT_EQ(MasterView(1).typeId, kShippedMasterViewType);

    // A cell of the second master: the new one goes before it.
    Select(SK_CELL, {SSelItem{MasterId(1), MasterView(1).lineViews.front()->lineViewId, 1}});
    AnswerMasterDialog();
    Run(u"MasterCreateCommand");
    masters = FormMasterIds(plan->Form());
    ASSERT_EQ(masters.size(), 3u);
    // With the old ids still at positions 0 and 2, the new master must be at position 1, directly
    // before the one whose cell was selected.
    EXPECT_EQ(masters[0], firstMaster);
    EXPECT_EQ(masters[2], appended);

    // A cancelled dialog creates nothing.
    kv::win::OnDialog(CSelMasterTypeDlg::IDD, [](HWND dlg) { kv::win::PressButton(dlg, IDCANCEL); });
    Run(u"MasterCreateCommand");
    EXPECT_EQ(FormMasterIds(plan->Form()).size(), 3u);
}

TEST_F(ViewCommands, DeletingAMasterClearsTheSelection)
{
    // A second master is created first, so that the deletion leaves one behind and the count can
    // drop from 2 to 1.
    Select(SK_NONE, {});
    AnswerMasterDialog();
    Run(u"MasterCreateCommand");
    Refresh();
    ASSERT_EQ(view->Model().GetMasterViewCount(), 2);
    Select(SK_CELL, {SSelItem{MasterId(1), MasterView(1).lineViews.front()->lineViewId, 1}});
    Run(u"MasterDeleteCommand");
    EXPECT_EQ(FormMasterIds(plan->Form()).size(), 1u);
    // The selected cell belonged to the deleted master, so its ids would no longer name anything
    // in the view.
    EXPECT_EQ(Selection().Kind(), SK_NONE);
}

TEST_F(ViewCommands, NewLinesGoAtTheEndForAMasterAndAfterTheCellsLine)
{
    // A selected master names no line to insert after, so the new job goes behind all the others.
    Select(SK_MASTER, {Master()});
    std::u16string preselected;
    AnswerLineDialog(u"Работа", &preselected);
    Run(u"LineCreateAfterCommand");
    // This guards the later check of the remembered type. If the dialog offered this type from the
    // start, finding it preselected the second time would prove nothing.
    ASSERT_NE(preselected, u"Работа") << "the dialog's own first choice differs";
    std::vector<kv::ComPtr<ILine>> jobs = plan->JobLines();
    ASSERT_EQ(jobs.size(), 5u);
    // Held separately because the vector is filled again below, while the row of this line is
    // looked up at the end.
    const kv::ComPtr<ILine> appended = jobs.back();
    EXPECT_EQ(IdOf(jobs[3].Get()), IdOf(single.Get()));

    // After the cell's line; the dialog offers the type chosen last.
    Select(SK_CELL, {Cell(first.Get(), kNameCell)});
    AnswerLineDialog(u"Работа", &preselected);
    Run(u"LineCreateAfterCommand");
    EXPECT_EQ(preselected, u"Работа");
    jobs = plan->JobLines();
    ASSERT_EQ(jobs.size(), 6u);
    // The order is now 1, 1.1, the new line, 1.2, 2, and the line appended before. With first at 1
    // and second at 3, the new line must be at 2.
    EXPECT_EQ(IdOf(jobs[1].Get()), IdOf(first.Get()));
    EXPECT_EQ(IdOf(jobs[3].Get()), IdOf(second.Get()));
    // The new rows show with the chosen line view type.
    Refresh();
    const model::CLineView* row = MasterView().FindLineView(IdOf(appended.Get()));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->typeId, kJobLineViewType);
    EXPECT_EQ(view->LastLineViewType(), kJobLineViewType);
}

TEST_F(ViewCommands, DeletingLinesMovesTheSelectionAndDeletesOnlyTopLines)
{
    // The last data line: the current cell goes to the closing row.
    Select(SK_CELL, {Cell(single.Get(), kNameCell)});
    Run(u"LineDeleteCommand");
    EXPECT_EQ(Selection().Kind(), SK_CELL);
    EXPECT_EQ(Selection().Current().line, ClosingRow());
    EXPECT_EQ(Selection().Current().cell, view->Model().FirstCellOfLine(MasterId(), ClosingRow()));
    Refresh();
    EXPECT_EQ(JobNumbers(), (std::vector<std::string>{"1", "1.1", "1.2"}));

    // A parent with its selected sub-lines: one removal, the parent's.
    std::vector<SSelItem> top = {Line(first.Get()), Line(group.Get()), Line(second.Get()), Master()};
    view->ReduceToTopLines(top);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].line, Row(group.Get()));
    Select(SK_LINES, {Line(first.Get()), Line(group.Get()), Line(second.Get())});
    Run(u"EditDeleteCommand");
    // Job 2 was deleted above, so removing the group together with its sub-lines empties the plan.
    EXPECT_TRUE(JobNumbers().empty());
}

TEST_F(ViewCommands, LevelCommandsMoveTheCurrentLine)
{
    Select(SK_CELL, {Cell(second.Get(), kNameCell)});
    Run(u"LineLevelDownCommand");
    int level = 0;
    second->GetLevel(&level);
    int firstLevel = 0;
    first->GetLevel(&firstLevel);
    // The level is compared with that of 1.1, its former sibling, so the test does not depend on
    // the number at which levels start.
    EXPECT_EQ(level, firstLevel + 1);
    view->SetReadOnly(1);
    // Run skips the enabled check, so ExecuteCommand itself has to respect the read-only flag.
    Run(u"LineLevelUpCommand");
    int after = 0;
    second->GetLevel(&after);
    EXPECT_EQ(after, level) << "read-only moves nothing";
}

TEST_F(ViewCommands, ATwelvePointFontIsCachedInPointsAndRewrapsTheLine)
{
    const SSelItem cell = Cell(single.Get(), kNameCell);
    Select(SK_CELL, {cell});
    const int fontsBefore = view->Model().FontCache().Count();
    // Queues the answer for the next font dialog as a pair of face name and size in points. It
    // must be queued before the command runs.
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"DejaVu Sans"), 12));
    Run(u"FormatFontCommand");
    const model::SCellView* shown = view->Model().FindCellViewByIDs(cell.master, cell.line, cell.cell);
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(view->Model().FontCache().Count(), fontsBefore + 1);
    LOGFONTA font{};
    ASSERT_TRUE(paint::GetCachedFont(view->Model().FontCache(), shown->GetFontIndex(), &font));
    // The cache keeps the height as the plain point size, positive and not converted to the
    // screen's pixels.
    EXPECT_EQ(font.lfHeight, 12);
    EXPECT_STREQ(font.lfFaceName, "DejaVu Sans");
    // Laid out again with the larger font: its text lines are taller.
    HDC screen = GetDC(nullptr);
    const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The height is in hundredths of a millimetre, 2540 to the inch, and a point is 1/72 inch. In
    // integer steps 12 * 2540 / 72 gives 423, and nine tenths of that is 380, which leaves room
    // for rounding. The screen's resolution only appears in the failure message.
    EXPECT_GT(shown->GetLineHeight(), 12 * 2540 / 72 * 9 / 10) << pixels;

    // The same font again for the same cell: the cached entry.
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"DejaVu Sans"), 12));
    Run(u"FormatFontCommand");
    EXPECT_EQ(view->Model().FontCache().Count(), fontsBefore + 1);
    // A whole line: every cell of it takes one font.
    Select(SK_LINE, {Line(first.Get())});
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"DejaVu Sans"), 14));
    Run(u"FormatFontCommand");
    const auto& lineCells = MasterView().FindLineView(IdOf(first.Get()))->cellViews;
    ASSERT_TRUE(paint::GetCachedFont(view->Model().FontCache(), lineCells.front().GetFontIndex(), &font));
    EXPECT_EQ(font.lfHeight, 14);
    for (const model::SCellView& each : lineCells)
        EXPECT_EQ(each.GetFontIndex(), lineCells.front().GetFontIndex());
    // Cancel changes nothing.
    kv::win::QueueFontAnswer(std::nullopt);
    Select(SK_CELL, {Cell(second.Get(), kNameCell)});
    Run(u"FormatFontCommand");
    // No earlier step touched this row, so after a cancelled dialog its name cell must still share
    // the font of the row's first cell.
    EXPECT_EQ(view->Model().FindCellViewByIDs(cell.master, Row(second.Get()), kNameCell)->GetFontIndex(),
              MasterView().FindLineView(IdOf(second.Get()))->cellViews.front().GetFontIndex());
}

TEST_F(ViewCommands, ColourDialogStartsBlackForMixedCellsAndColoursThemAll)
{
    const std::vector<SSelItem> cells = {Cell(single.Get(), kNameCell), Cell(first.Get(), kNameCell),
                                         Cell(second.Get(), kNameCell)};
    // Three different text colours make the selection mixed. COLORREF holds red in the low byte,
    // so these are red, green and blue.
    const COLORREF colours[] = {0x0000FF, 0x00FF00, 0xFF0000};
    for (size_t i = 0; i < cells.size(); ++i)
        view->Model().FindCellViewByIDs(cells[i].master, cells[i].line, cells[i].cell)->SetTextColor(colours[i]);
    Select(SK_CELLS, cells);
    // The start value 1 is neither of the expected colours, so the test also fails if the dialog
    // never opens and the handler does not run.
    COLORREF startText = 1, startBack = 1;
    kv::win::OnDialog(CColorDlg::IDD, [&](HWND dlg) {
        CColorDlg* dialog = CColorDlg::FromHandle(dlg);
        startText = dialog->m_textColor;
        startBack = dialog->m_backColor;
        dialog->m_textColor = 0x123456;
        dialog->m_backColor = 0x00FFFF;
        kv::win::PressButton(dlg, IDOK);
    });
    Run(u"FormatColorCommand");
    EXPECT_EQ(startText, 0x000000u);
    // The test changes no cell background, so the dialog starts with white there, while the
    // differing text colours make it fall back to black.
    EXPECT_EQ(startBack, 0xFFFFFFu);
    for (const SSelItem& item : cells) {
        const model::SCellView* cell = view->Model().FindCellViewByIDs(item.master, item.line, item.cell);
        EXPECT_EQ(cell->GetTextColor(), 0x123456u);
        EXPECT_EQ(cell->GetBackColor(), 0x00FFFFu);
    }
}

TEST_F(ViewCommands, AlignmentCommandsSetLeftCentreRight)
{
    Select(SK_LINE, {Line(single.Get())});
    // The values 0, 1 and 2 stand for left, centre and right. The row is looked up again in each
    // round, and every one of its cells must have taken the value.
    for (int align : {0, 1, 2}) {
        view->SetAlignment(align);
        for (const model::SCellView& cell : MasterView().FindLineView(IdOf(single.Get()))->cellViews)
            EXPECT_EQ(cell.GetAlignment(), align);
    }
}

}  // namespace
}  // namespace tavrin::view::test
