// Creating, deleting and re-levelling the data form's masters and lines.
// The view asks the form or the master's line set for the change; its model
// follows when the change events arrive.
#include "TableViewObject.h"

#include "designer/SelLineTypeDlg.h"
#include "designer/SelMasterTypeDlg.h"

namespace tavrin {

namespace {

// The flags of a new master and of a new line: create by type, initialise,
// insert at the position, report the insertion, run "OnCreate", return the
// new ID.
constexpr int kInsertNewFlags = 0x173;

}  // namespace

// ---- masters ------------------------------------------------------------------------

void CTableFormViewObject::CreateMasterCommand() noexcept
{
    // With nothing selected the new master goes to the end of the form, since the view ID -1 gives
    // InsertMaster no reference. With a cell or a master selected it goes before the first
    // selected item's master. Other kinds of selection do nothing.
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_NONE)
        CreateMaster(-1, IMP_LAST);
    else if (selection.Kind() == SK_CELL || selection.Kind() == SK_MASTER)
        CreateMaster(selection.Items().front().master, IMP_BEFORE);
}

// Collects what the dialog needs (the form's type and both type managers), lets the user pick a
// data type and a view type, and hands the pair to InsertMaster. The position only has meaning
// when masterViewId names a known master. The result true tells that both types were chosen.
bool CTableFormViewObject::CreateMaster(int masterViewId, int position) noexcept
{
    kv::ComPtr<IForm> form;
    if (FAILED(GetDataForm(form.GetAddressOf())) || !form)
        return false;
    GUID formType{};
    form->GetType(&formType);
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ITableFormViewTypeManager> tableTypes = m_source.TableTypeManager();
    if (FAILED(GetTypeManagers(types.GetAddressOf(), nullptr)) || !types || !tableTypes)
        return false;
    // Both start as GUID_NULL, so a dialog closed with OK but without a full choice is caught by
    // the test after it.
    GUID dataMasterType{}, masterViewType{};
    designer::CSelMasterTypeDlg dialog(types.Get(), tableTypes.Get(), formType, m_formViewTypeID, &dataMasterType,
                                       &masterViewType);
    if (dialog.DoModal(Window()) != IDOK || dataMasterType == GUID_NULL || masterViewType == GUID_NULL)
        return false;
    InsertMaster(masterViewId, position, dataMasterType, masterViewType);
    // The modal dialog had the keyboard focus; it is handed back here so that typing reaches the
    // table again.
    if (Window())
        SetFocus(Window());
    return true;
}

// The form knows only the data type of a master. The view type is therefore kept aside under the
// new master's ID, for the refresh that later builds the master view.
bool CTableFormViewObject::InsertMaster(int masterViewId, int position, const GUID& dataMasterType,
                                        const GUID& masterViewType) noexcept
{
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<IForm> form;
    if (FAILED(GetTypeManagers(types.GetAddressOf(), nullptr)) || !types || !m_source.TableTypeManager() ||
        FAILED(GetDataForm(form.GetAddressOf())) || !form)
        return false;
    INSERT_MASTER_STRUCT insert{};
    insert.iFlags = kInsertNewFlags;
    insert.clsid = CLSID_MasterObject;
    insert.guidMasterTypeID = dataMasterType;
    // A borrowed pointer: the local ComPtr keeps the type manager alive until the insertion has
    // returned.
    insert.pTypeMgr = types.Get();
    insert.iPos = IMP_LAST;
    // The end of the form is the default. A known reference master replaces it: view ID -1 leaves
    // IMP_LAST, while the ID of an existing master with IMP_BEFORE sends that master's data ID and
    // IMP_BEFORE. An ID the model does not know also ends up at the end.
    if (const model::CMasterView* reference = masterViewId == -1 ? nullptr : Model().FindMasterViewByID(masterViewId)) {
        insert.guidPosMasterID = reference->masterId;
        insert.iPos = position;
    }
    if (FAILED(form->InsertMaster(&insert)))
        return false;
    // guidRetID is filled by the insertion, so the choice can only be recorded after it. The
    // master already exists in the form by now; an exception while recording must neither leave
    // this noexcept method nor turn the result into a failure.
    try {
        m_source.AddMasterTypeChoice(insert.guidRetID, masterViewType);
    } catch (...) {
    }
    return true;
}

void CTableFormViewObject::DeleteMasterCommand() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_CELL)
        DeleteMaster(selection.Items().front().master);
}

bool CTableFormViewObject::DeleteMaster(int masterViewId) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(masterViewId);
    kv::ComPtr<IForm> form;
    if (Model().GetReadOnly() || !masterView || FAILED(GetDataForm(form.GetAddressOf())) || !form)
        return false;
    // Only S_OK counts as removed. Any other success code, such as S_FALSE, leaves the selection
    // as it is.
    if (form->RemoveMaster(masterView->masterId, nullptr) != S_OK)
        return false;
    // All three IDs at -1 select nothing, so the selection no longer names the master that has
    // just left the form.
    SelectItem(SSelItem{-1, -1, -1});
    return true;
}

// ---- lines ------------------------------------------------------------------------

namespace {

// A new line at the selection: at the end of a selected master, or at the
// selected cell's line (before or after it).
void CreateLineAtSelection(CTableFormViewObject& view, int cellPosition) noexcept
{
    const CTableSelection& selection = view.Source().Selection();
    if (view.Model().GetReadOnly())
        return;
    const SSelItem item = selection.Items().front();
    // A selected master has no line to refer to, hence line ID -1 together with ISP_LAST;
    // cellPosition matters only for a selected cell.
    if (selection.Kind() == SK_MASTER)
        view.CreateLine(item.master, -1, ISP_LAST);
    else if (selection.Kind() == SK_CELL)
        view.CreateLine(item.master, item.line, cellPosition);
}

}  // namespace

void CTableFormViewObject::CreateLineBefore() noexcept { CreateLineAtSelection(*this, ISP_BEFORE); }

void CTableFormViewObject::CreateLineAfter() noexcept { CreateLineAtSelection(*this, ISP_AFTER); }

// Fills the three types InsertLine needs. The master's view type comes from the model, the other
// two from the dialog, which also receives the line view type chosen last time. The outputs can be
// partly filled when the result is false, so callers must use them only after true.
bool CTableFormViewObject::ChooseLineType(int masterViewId, GUID* dataLineType, GUID* lineViewType,
                                          GUID* masterViewType) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(masterViewId);
    if (!masterView || !dataLineType || !lineViewType || !masterViewType)
        return false;
    *masterViewType = masterView->typeId;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ITableFormViewTypeManager> tableTypes = m_source.TableTypeManager();
    if (FAILED(GetTypeManagers(types.GetAddressOf(), nullptr)) || !types || !tableTypes)
        return false;
    designer::CSelLineTypeDlg dialog(types.Get(), tableTypes.Get(), m_lastLineViewType, masterView->typeId,
                                     dataLineType, lineViewType);
    if (dialog.DoModal(Window()) != IDOK || *dataLineType == GUID_NULL || *masterViewType == GUID_NULL ||
        *lineViewType == GUID_NULL)
        return false;
    // Remembered only after a confirmed and complete choice; a cancelled dialog keeps the earlier
    // one.
    m_lastLineViewType = *lineViewType;
    if (Window())
        SetFocus(Window());
    return true;
}

bool CTableFormViewObject::CreateLine(int masterViewId, int lineViewId, int position) noexcept
{
    // Tested before the dialog opens, so that a read-only view does not ask for a choice it cannot
    // use. InsertLine tests again because it can be called without this method.
    if (Model().GetReadOnly())
        return false;
    GUID dataLineType{}, lineViewType{}, masterViewType{};
    if (!ChooseLineType(masterViewId, &dataLineType, &lineViewType, &masterViewType))
        return false;
    InsertLine(masterViewId, lineViewId, position, dataLineType, masterViewType, lineViewType);
    return true;
}

// Inserts through the master's line set, not through the form. As with masters, the line view type
// is unknown to the data side and is recorded separately once the line has its ID.
bool CTableFormViewObject::InsertLine(int masterViewId, int lineViewId, int position, const GUID& dataLineType,
                                      const GUID& masterViewType, const GUID& lineViewType) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(masterViewId);
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ILine> lines;
    if (Model().GetReadOnly() || !masterView || FAILED(GetTypeManagers(types.GetAddressOf(), nullptr)) || !types ||
        !m_source.GetDataSet(masterView, lines.GetAddressOf()))
        return false;
    INSERT_SUBLINE_STRUCT insert{};
    insert.iFlags = kInsertNewFlags;
    insert.guidLineTypeID = dataLineType;
    insert.pTypeMgr = types.Get();
    // With line ID -1, as for a selected master, no line view is expected to match and
    // guidPosLineID stays GUID_NULL; the position is then ISP_LAST and needs no reference.
    if (const model::CLineView* reference = masterView->FindLineViewByID(lineViewId))
        insert.guidPosLineID = reference->lineId;  // GUID_NULL for the header and the closing row
    insert.iPos = position;
    if (FAILED(lines->InsertSubLine(&insert)))
        return false;
    // The line exists already, so a failure to record its view type is swallowed and the insertion
    // still counts. The choice is keyed by the master's data ID and the new line's ID.
    try {
        m_source.AddLineTypeChoice(masterView->masterId, insert.guidRetID, masterViewType, lineViewType);
    } catch (...) {
    }
    return true;
}

void CTableFormViewObject::DeleteLineCommand() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_CELL)
        DeleteLine(selection.Current().master, selection.Current().line);
}

// Turns the view ID into an index first, because the index is needed again after the removal to
// find the neighbour. An unknown master or line gives -1 and ends here.
bool CTableFormViewObject::DeleteLine(int masterViewId, int lineViewId) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(masterViewId);
    const int index = masterView ? masterView->IndexOfLineViewByID(lineViewId) : -1;
    kv::ComPtr<ILine> lines;
    if (Model().GetReadOnly() || index < 0 || !m_source.GetDataSet(masterView, lines.GetAddressOf()))
        return false;
    const GUID lineId = masterView->lineViews[size_t(index)]->lineId;
    if (lines->RemoveSubLine(lineId, nullptr) != S_OK)
        return false;
    // The selection moves to the neighbour now; the row itself goes when the
    // change event arrives.
    const int count = masterView->GetLineViewCount();
    // The next row is preferred, then the previous one. With three rows, deleting index 1 selects
    // index 2, and deleting index 2 selects index 1. A single row has no neighbour, and the master
    // itself gets selected.
    const model::CLineView* neighbour = index + 1 < count ? masterView->lineViews[size_t(index) + 1].get()
                                        : index > 0       ? masterView->lineViews[size_t(index) - 1].get()
                                                          : nullptr;
    if (neighbour)
        SelectItem(SSelItem{masterViewId, neighbour->lineViewId,
                            Model().FirstCellOfLine(masterViewId, neighbour->lineViewId)});
    else
        SelectItem(SSelItem{masterViewId, -1, -1});
    return true;
}

void CTableFormViewObject::LineLevelUp() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    // Direction 0 moves the line up a level and 1, in LineLevelDown, moves it down.
    if (!Model().GetReadOnly() && selection.Kind() == SK_CELL)
        ChangeLineLevel(selection.Current().master, selection.Current().line, 0, false);
}

void CTableFormViewObject::LineLevelDown() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (!Model().GetReadOnly() && selection.Kind() == SK_CELL)
        ChangeLineLevel(selection.Current().master, selection.Current().line, 1, false);
}

// A line cannot change its level by itself: its parent line is asked to do it. The testOnly flag
// is passed on to the parent, and only S_OK is reported as true.
bool CTableFormViewObject::ChangeLineLevel(int masterViewId, int lineViewId, int direction,
                                           bool testOnly) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(masterViewId);
    const model::CLineView* lineView = masterView ? masterView->FindLineViewByID(lineViewId) : nullptr;
    if (Model().GetReadOnly() || !lineView)
        return false;
    kv::ComPtr<ILine> parent;
    if (!GetParentLine(masterView, lineView, parent.GetAddressOf()))
        return false;
    return parent->ChangeLineLevel(lineView->lineId, direction, testOnly ? TRUE : FALSE) == S_OK;
}

// ---- the selection ------------------------------------------------------------------

bool CTableFormViewObject::GetParentLine(const model::CMasterView* masterView, const model::CLineView* lineView,
                                         ILine** parent) const noexcept
{
    // The result of the call is not tested; an empty pointer, also left when lineView is null,
    // makes the test below fail. The parent is the line's host, provided that it offers ILine.
    // QueryInterface adds a reference, which the caller must release.
    kv::ComPtr<ILine> line;
    if (lineView)
        m_source.GetLineObject(masterView, line.GetAddressOf(), lineView->lineId);
    kv::ComPtr<IUnknown> host;
    return line && SUCCEEDED(line->GetHost(host.GetAddressOf())) && host &&
           SUCCEEDED(host->QueryInterface(ILine::iid, reinterpret_cast<void**>(parent))) && *parent;
}

// Selecting can throw, and callers such as DeleteLine have already changed the data by then, so an
// exception ends here and is not reported.
void CTableFormViewObject::SelectItem(const SSelItem& item) noexcept
{
    try {
        m_source.Selection().Select(item);
    } catch (...) {
    }
}

}  // namespace tavrin
