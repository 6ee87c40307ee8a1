// The table view's standard commands: what each one runs and when it is
// enabled, and the small ones themselves (selection, delete, font, colour,
// alignment). Masters and lines are TableViewMasters.cpp, the clipboard
// TableClipboard.cpp, the properties TableViewProperties.cpp.
#include "TableViewObject.h"

#include "designer/ColorDlg.h"
#include "kit/FontDlg.h"

#include <kvgdi/wingdi.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace tavrin {

namespace {

// What a command name resolves to, so that ExecuteCommand and UpdateCommand can switch over it.
// Unknown stands for a name that kStdCommands does not hold.
enum class StdCommand {
    FilePageSetup,
    FilePrintPreview,
    FilePrint,
    SaveImage,
    EditDelete,
    EditCut,
    EditCopy,
    EditPaste,
    EditSelectLine,
    EditSelectMaster,
    EditSelectAll,
    EditFind,
    EditFindNext,
    FormatFont,
    FormatColor,
    MasterCreate,
    MasterDelete,
    LineCreateBefore,
    LineCreateAfter,
    LineDelete,
    LineLevelUp,
    LineLevelDown,
    FormProperties,
    ProjectSettings,
    Unknown,
};

struct StdCommandName {
    std::u16string_view name;
    StdCommand command;
};

// FindStdCommand compares these names exactly, upper and lower case included. A new command needs
// a value in StdCommand, an entry here and a case in both switches; without the entry its name
// resolves to Unknown, which ExecuteCommand ignores and UpdateCommand reports as enabled.
constexpr StdCommandName kStdCommands[] = {
    {u"FilePageSetupCommand", StdCommand::FilePageSetup},
    {u"FilePrintPreviewCommand", StdCommand::FilePrintPreview},
    {u"FilePrintCommand", StdCommand::FilePrint},
    {u"SaveImageCommand", StdCommand::SaveImage},
    {u"EditDeleteCommand", StdCommand::EditDelete},
    {u"EditCutCommand", StdCommand::EditCut},
    {u"EditCopyCommand", StdCommand::EditCopy},
    {u"EditPasteCommand", StdCommand::EditPaste},
    {u"EditSelectLineCommand", StdCommand::EditSelectLine},
    {u"EditSelectMasterCommand", StdCommand::EditSelectMaster},
    {u"EditSelectAllCommand", StdCommand::EditSelectAll},
    {u"EditFindCommand", StdCommand::EditFind},
    {u"EditFindNextCommand", StdCommand::EditFindNext},
    {u"FormatFontCommand", StdCommand::FormatFont},
    {u"FormatColorCommand", StdCommand::FormatColor},
    {u"MasterCreateCommand", StdCommand::MasterCreate},
    {u"MasterDeleteCommand", StdCommand::MasterDelete},
    {u"LineCreateBeforeCommand", StdCommand::LineCreateBefore},
    {u"LineCreateAfterCommand", StdCommand::LineCreateAfter},
    {u"LineDeleteCommand", StdCommand::LineDelete},
    {u"LineLevelUpCommand", StdCommand::LineLevelUp},
    {u"LineLevelDownCommand", StdCommand::LineLevelDown},
    {u"FormPropertiesCommand", StdCommand::FormProperties},
    {u"ProjectSettingsCommand", StdCommand::ProjectSettings},
};

StdCommand FindStdCommand(std::u16string_view name) noexcept
{
    for (const StdCommandName& entry : kStdCommands)
        if (entry.name == name)
            return entry.command;
    return StdCommand::Unknown;
}

bool IsLineKind(int kind) noexcept { return kind == SK_LINE || kind == SK_LINES; }

// Every cell view the selection covers, with the master view ID and the line
// view that hold it, in selection order.
template <class Visit>
void VisitCoveredCells(const CTableModel& view, const CTableSelection& selection, Visit visit)
{
    auto visitLine = [&](int masterViewId, model::CLineView* lineView) {
        for (model::SCellView& cell : lineView->cellViews)
            visit(masterViewId, lineView, cell);
    };
    auto visitMaster = [&](model::CMasterView* masterView) {
        for (auto& lineView : masterView->lineViews)
            visitLine(masterView->masterViewId, lineView.get());
    };
    // The kind decides how many IDs of an item count. The cell kinds use all three, the line kinds
    // master and line, the master kinds the master alone: an item {4, 7, -1} of kind SK_LINE
    // visits each cell of line view 7 in master view 4. SK_ALL ignores the items and walks the
    // view's own masters; SK_NONE visits nothing.
    switch (selection.Kind()) {
    case SK_CELL:
    case SK_CELLS:
        for (const SSelItem& item : selection.Items()) {
            model::CLineView* lineView = view.FindLineViewByIDs(item.master, item.line);
            model::SCellView* cell = lineView ? lineView->FindCellView(item.cell) : nullptr;
            // An ID the view does not find is passed over, so a stale item shortens the visit
            // instead of ending it.
            if (cell)
                visit(item.master, lineView, *cell);
        }
        break;
    case SK_LINE:
    case SK_LINES:
        for (const SSelItem& item : selection.Items())
            if (model::CLineView* lineView = view.FindLineViewByIDs(item.master, item.line))
                visitLine(item.master, lineView);
        break;
    case SK_MASTER:
    case SK_MASTERS:
        for (const SSelItem& item : selection.Items())
            if (model::CMasterView* masterView = view.FindMasterViewByID(item.master))
                visitMaster(masterView);
        break;
    case SK_ALL:
        for (const auto& masterView : view.MasterViews())
            visitMaster(masterView.get());
        break;
    default:
        break;
    }
}

// The covered cell views; false when the list cannot be made.
bool TryCollectSelectedCellViews(const CTableFormViewObject& view, std::vector<model::SCellView*>& cells) noexcept
{
    // Growing the vector may throw, while FormatColor and SetAlignment are noexcept: an exception
    // leaving them would end the process.
    try {
        view.CollectSelectedCellViews(cells);
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// ---- dispatch ---------------------------------------------------------------------

void CTableFormViewObject::ExecuteCommand(const std::u16string& name) noexcept
{
    // Runs the command without asking whether it is enabled; a caller that cares asks
    // UpdateCommand first, as the Delete key in OnKeyDown does. DeleteSelectedLines,
    // SelectCurrentLine and the format commands repeat a test of the selection themselves, so a
    // call in the wrong state does nothing there.
    switch (FindStdCommand(name)) {
    case StdCommand::FilePageSetup:
        PageSetup();
        return;
    case StdCommand::FilePrintPreview:
        PrintPreview();
        return;
    case StdCommand::FilePrint:
        Print();
        return;
    case StdCommand::SaveImage:
        SaveImage();
        return;
    case StdCommand::EditDelete:
        return DeleteSelectedLines();
    case StdCommand::EditCut:
        return EditCut();
    case StdCommand::EditCopy:
        return EditCopy();
    case StdCommand::EditPaste:
        return EditPaste();
    case StdCommand::EditSelectLine:
        return SelectCurrentLine();
    case StdCommand::EditSelectMaster:
        return SelectCurrentMaster();
    case StdCommand::EditSelectAll:
        return SelectAll();
    case StdCommand::FormatFont:
        return FormatFont();
    case StdCommand::FormatColor:
        return FormatColor();
    case StdCommand::MasterCreate:
        return CreateMasterCommand();
    case StdCommand::MasterDelete:
        return DeleteMasterCommand();
    case StdCommand::LineCreateBefore:
        return CreateLineBefore();
    case StdCommand::LineCreateAfter:
        return CreateLineAfter();
    case StdCommand::LineDelete:
        return DeleteLineCommand();
    case StdCommand::LineLevelUp:
        return LineLevelUp();
    case StdCommand::LineLevelDown:
        return LineLevelDown();
    case StdCommand::FormProperties:
        // The form's and the project's properties open through the same call; the page GUID is the
        // difference.
        return ShowProperties(GUID_NULL);
    case StdCommand::ProjectSettings:
        return ShowProperties(kit::kProjectPricePage);
    case StdCommand::EditFind:
    case StdCommand::EditFindNext:
    case StdCommand::Unknown:
        return;
    }
}

bool CTableFormViewObject::UpdateCommand(const std::u16string& name) noexcept
{
    const CTableSelection& selection = m_source.Selection();
    const int kind = selection.Kind();
    const bool readOnly = Model().GetReadOnly();
    switch (FindStdCommand(name)) {
    case StdCommand::FilePageSetup:
    case StdCommand::FilePrintPreview:
    case StdCommand::FilePrint:
        // A view without a print engine has the three print commands disabled. The comparison is
        // with S_OK itself, because S_FALSE is a success code too and would pass SUCCEEDED.
        return m_source.PrintEngine() && m_source.PrintEngine()->CanPrint() == S_OK;
    case StdCommand::EditDelete:
        return !readOnly && IsLineKind(kind);
    case StdCommand::EditCut:
        return CanCut();
    case StdCommand::EditCopy:
        return CanCopy();
    case StdCommand::EditPaste:
        return CanPaste();
    case StdCommand::EditSelectLine:
    case StdCommand::EditSelectMaster:
        return kind == SK_CELL;
    case StdCommand::EditFind:
    case StdCommand::EditFindNext:
        return false;
    case StdCommand::FormatFont:
    case StdCommand::FormatColor:
        return kind != SK_NONE;
    case StdCommand::MasterCreate:
        // A new master can be asked for with nothing, one cell or one master selected. A
        // single-master form takes its first master but no second: with a master view count of 1
        // the command is off. OnMouseMove applies the same rule before it offers the master bar.
        return (kind == SK_NONE || kind == SK_CELL || kind == SK_MASTER) && !readOnly &&
               !(m_source.IsSingleMasterForm() && Model().GetMasterViewCount() > 0);
    case StdCommand::MasterDelete:
    case StdCommand::LineDelete:
        return kind == SK_CELL && !readOnly;
    case StdCommand::LineCreateBefore:
    case StdCommand::LineCreateAfter:
        return !readOnly;
    case StdCommand::LineLevelUp:
    case StdCommand::LineLevelDown:
        // The selection and read-only tests come first, so ChangeLineLevel is asked only about the
        // line of a single selected cell in a writable view. Its direction is 0 for up and 1 for
        // down; the name is looked up again because both commands share this case.
        return kind == SK_CELL && !readOnly &&
               ChangeLineLevel(selection.Current().master, selection.Current().line,
                               FindStdCommand(name) == StdCommand::LineLevelUp ? 0 : 1, true);
    case StdCommand::SaveImage:
    case StdCommand::EditSelectAll:
    case StdCommand::FormProperties:
    case StdCommand::ProjectSettings:
    case StdCommand::Unknown:
        return true;
    }
    return true;
}

// ---- selection and delete -----------------------------------------------------------

void CTableFormViewObject::SelectCurrentLine() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() != SK_CELL)
        return;
    // The -1 in the cell's place makes the item mean the whole line. The two IDs are copied into a
    // new item before the selection changes.
    SelectItem(SSelItem{selection.Current().master, selection.Current().line, -1});
    if (Window())
        SetFocus(Window());
}

void CTableFormViewObject::SelectCurrentMaster() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_CELL)
        SelectItem(SSelItem{selection.Current().master, -1, -1});
}

// The triple -2 is the item for everything; -1 is taken already, as the mark for a line without a
// cell or a master without a line.
void CTableFormViewObject::SelectAll() noexcept { SelectItem(SSelItem{-2, -2, -2}); }

// Keeps the lines whose direct parent is not in the list too, so that DeleteSelectedLines does not
// delete a parent and its child one after the other. With A, its child B and B's child C selected,
// B goes because A is listed, C goes because B is listed, and A alone remains. The order of the
// remaining items is kept.
void CTableFormViewObject::ReduceToTopLines(std::vector<SSelItem>& items) const
{
    struct TopLine {
        SSelItem item;
        GUID lineId;
        GUID parentId;
    };
    std::vector<TopLine> records;
    for (const SSelItem& item : items) {
        const model::CMasterView* masterView = Model().FindMasterViewByID(item.master);
        const model::CLineView* lineView = masterView ? masterView->FindLineViewByID(item.line) : nullptr;
        // A line whose view or parent line cannot be found drops out of the list, and so is not
        // deleted.
        if (!lineView)
            continue;
        kv::ComPtr<ILine> parent;
        if (!GetParentLine(masterView, lineView, parent.GetAddressOf()))
            continue;
        GUID parentId{};
        parent->GetID(&parentId);
        records.push_back(TopLine{item, lineView->lineId, parentId});
    }
    // The list is emptied only once the records hold copies of its items with both GUIDs. The
    // second pass needs the complete set, since a parent may stand after its child in the
    // selection.
    items.clear();
    for (const TopLine& record : records) {
        bool parentListed = false;
        for (const TopLine& other : records)
            parentListed = parentListed || other.lineId == record.parentId;
        if (!parentListed)
            items.push_back(record.item);
    }
}

void CTableFormViewObject::DeleteSelectedLines() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (Model().GetReadOnly() || !IsLineKind(selection.Kind()))
        return;
    try {
        // The loop walks a copy, so a DeleteLine that changes the selection cannot disturb it.
        std::vector<SSelItem> items = selection.Items();
        ReduceToTopLines(items);
        for (const SSelItem& item : items)
            DeleteLine(item.master, item.line);
    } catch (...) {
    }
}

// ---- font, colour, alignment --------------------------------------------------------

void CTableFormViewObject::CollectSelectedCellViews(std::vector<model::SCellView*>& out) const
{
    // The pointers lead into the cell lists of the line views and belong to the model. Use them
    // before anything adds or removes cells or lines.
    out.clear();
    VisitCoveredCells(Model(), m_source.Selection(),
                      [&](int, model::CLineView*, model::SCellView& cell) { out.push_back(&cell); });
}

void CTableFormViewObject::FormatFont() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_NONE)
        return;
    // Only a single selected cell gives the dialog a font to start with; for other kinds the
    // dialog gets a null pointer and this record stays unused.
    LOGFONTA start{};
    if (selection.Kind() == SK_CELL) {
        const SSelItem& item = selection.Items().front();
        const model::SCellView* cell = Model().FindCellViewByIDs(item.master, item.line, item.cell);
        if (!cell)
            return;
        paint::GetCachedFont(Model().FontCache(), cell->GetFontIndex(), &start);
        HDC screen = GetDC(nullptr);
        // The cached record holds the height in points, the dialog wants device units, and a
        // negative lfHeight means character height. At 96 dots per inch, 10 points give 96 * 10 /
        // -72 = -13.
        start.lfHeight = GetDeviceCaps(screen, LOGPIXELSY) * start.lfHeight / -72;
        ReleaseDC(nullptr, screen);
    }
    kit::CFontDlg dialog(selection.Kind() == SK_CELL ? &start : nullptr, Window());
    if (dialog.DoModal(Window()) != IDOK)
        return;
    LOGFONTA chosen{};
    dialog.GetCurrentFont(&chosen);
    // The dialog's size is in tenths of a point and goes back to the whole points the font table
    // holds: 120 becomes 12, and 105 becomes 10 because the division drops the rest.
    chosen.lfHeight = dialog.GetSize() / 10;
    // The cell's open editor writes its text before the cell changes.
    if (selection.Kind() == SK_CELL && IsEditing())
        EndEdit(selection.Items().front());
    try {
        model::FontRecord record{};
        std::memcpy(record.data(), &chosen, sizeof chosen);
        // Cells store an index and not the font itself, so one lookup serves the whole selection.
        const int16_t index = int16_t(Model().FindOrAddFont(record));
        // Every line touched once, in the order met.
        std::vector<model::CLineView*> lines;
        VisitCoveredCells(Model(), selection, [&](int, model::CLineView* lineView, model::SCellView& cell) {
            cell.SetFontIndex(index);
            if (std::find(lines.begin(), lines.end(), lineView) == lines.end())
                lines.push_back(lineView);
        });
        // Layout waits until all the selected cells have their new index. Three selected cells of
        // one line thus cost one LayoutLine, which sees all three in the new font.
        for (model::CLineView* lineView : lines)
            Model().LayoutLine(lineView, true);
        // Rows may have become taller or lower, so the scroll extents follow after the last
        // layout.
        UpdateExtents();
    } catch (...) {
    }
}

void CTableFormViewObject::FormatColor() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_NONE)
        return;
    // The cells are gathered before the dialog opens, because its starting colours come from them.
    // If the list cannot be made, no dialog appears.
    std::vector<model::SCellView*> cells;
    if (!TryCollectSelectedCellViews(*this, cells))
        return;
    designer::CColorDlg dialog;
    dialog.m_textColor = 0x000000;
    dialog.m_backColor = 0xFFFFFF;
    // A selection can cover no cells, a master without lines for example, and front() needs at
    // least one; the dialog then starts with black on white.
    if (!cells.empty()) {
        // Gives the colour all the cells share, else the fallback. Text colours 0x0000FF, 0x0000FF
        // and 0x00FF00 differ, so the dialog starts with 0x000000. OK writes both of the dialog's
        // colours into each cell.
        auto common = [&](COLORREF (model::SCellView::*get)() const noexcept, COLORREF otherwise) {
            const COLORREF first = (cells.front()->*get)();
            for (const model::SCellView* cell : cells)
                if ((cell->*get)() != first)
                    return otherwise;
            return first;
        };
        dialog.m_textColor = common(&model::SCellView::GetTextColor, 0x000000);
        dialog.m_backColor = common(&model::SCellView::GetBackColor, 0xFFFFFF);
    }
    if (dialog.DoModal(Window()) != IDOK)
        return;
    // An open editor shows the old colours and may hold typed text, so it is committed and closed
    // before the cells change.
    if ((selection.Kind() == SK_CELL || selection.Kind() == SK_CELLS) && IsEditing())
        EndEdit(selection.Current());
    for (model::SCellView* cell : cells) {
        cell->SetTextColor(dialog.m_textColor);
        cell->SetBackColor(dialog.m_backColor);
    }
    // Colours change neither line breaks nor row heights, so repainting is enough and no layout
    // runs.
    InvalidateWindowRect(nullptr, true);
}

void CTableFormViewObject::SetAlignment(int align) noexcept
{
    // The window's alignment commands pass 0 for left, 1 for centre and 2 for right. As with
    // colours, the cells are repainted without a new layout.
    std::vector<model::SCellView*> cells;
    if (m_source.Selection().Kind() == SK_NONE || !TryCollectSelectedCellViews(*this, cells))
        return;
    for (model::SCellView* cell : cells)
        cell->SetAlignment(align);
    InvalidateWindowRect(nullptr, true);
}

}  // namespace tavrin
