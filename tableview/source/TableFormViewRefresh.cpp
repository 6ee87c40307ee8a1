// The refresh of the table view's model from the data form and the view
// types: master views in the form's order, and in each the header row, one
// row per line in outline order and the closing row.
#include "source/TableFormView.h"

#include "CellText.h"
#include "common/CellData.h"
#include "idl/CellValues.h"

#include <kvcom/ptr.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cstring>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

namespace {

// Frees a CoTaskMemAlloc'ed array when it goes.
template <class T>
struct TaskMemArray {
    T* p = nullptr;
    // CoTaskMemFree accepts null, so an empty array needs no test.
    ~TaskMemArray() { CoTaskMemFree(p); }
};

}  // namespace

// Asks the plan for its general view type manager and that one for the table interface. Either
// step failing leaves the result null, which callers must expect.
kv::ComPtr<ITableFormViewTypeManager> CTableFormView::TableTypeManager() const noexcept
{
    kv::ComPtr<IFormViewTypeManager> manager;
    kv::ComPtr<ITableFormViewTypeManager> table;
    if (SUCCEEDED(plan_.GetTypeManagers(nullptr, &manager)) && manager)
        manager->QueryInterface(ITableFormViewTypeManager::iid, table.PutVoid());
    return table;
}

kv::ComPtr<ITypeManager2> CTableFormView::PlanTypeManager() const noexcept
{
    kv::ComPtr<ITypeManager2> types;
    plan_.GetTypeManagers(&types, nullptr);
    return types;
}

size_t CTableFormView::ShownMasterCount() const noexcept
{
    return model_.MasterViews().size();
}

GUID CTableFormView::ShownMasterType(size_t index) const noexcept
{
    // The index is not checked: it must be below ShownMasterCount, and a refresh of the masters
    // can change what it stands for.
    return model_.MasterViews()[index]->typeId;
}

bool CTableFormView::GetShownMasterLines(size_t index, ILine** root) const noexcept
{
    return GetDataSet(model_.MasterViews()[index].get(), root);
}

// One above the highest ID in use, 0 for an empty model: IDs 0, 2 and 5 give 6, and gaps are not
// filled.
int CTableFormView::NextMasterViewID() const noexcept
{
    int next = 0;
    for (const auto& masterView : model_.MasterViews())
        next = std::max(next, masterView->masterViewId + 1);
    return next;
}

// Finds the view type first and creates the view only when there is one. The result has no rows
// and no masterViewId of its own yet; RefreshModel assigns the ID and, with RF_LINES, fills the
// rows.
std::unique_ptr<CMasterView> CTableFormView::MakeMasterView(IForm* form, const GUID& masterId,
                                                            ITableFormViewTypeManager* types)
{
    if (!types)
        return nullptr;
    kv::ComPtr<IMasterTblViewTypeInfo> type;
    GUID chosen{};
    // A choice made for this master goes before the type derived from its data type. Taking it
    // uses it up, and if the chosen type is not found there is no fall back to the data type.
    if (TakeMasterTypeChoice(masterId, &chosen)) {
        types->GetMasterViewTypeInfo(chosen, &type);
    } else {
        kv::ComPtr<IMaster> master;
        GUID dataMasterType{};
        if (FAILED(form->GetMaster(masterId, &master)) || !master || FAILED(master->GetType(&dataMasterType)))
            return nullptr;
        types->GetMasterViewTypeInfoByDMTID(dataMasterType, &type);
    }
    if (!type)
        return nullptr;
    auto masterView = std::make_unique<CMasterView>();
    masterView->masterId = masterId;
    masterView->usesDataCache = true;
    type->GetTypeID(&masterView->typeId);
    type->GetLinesPropID(&masterView->linesPropertyId);
    int flags = 0;
    type->GetFlags(&flags);
    masterView->flags = flags;
    return masterView;
}

// Masters are synchronised before lines, so a master view made here gets its rows in the same
// call. Without a data form, or when the master IDs cannot be read, it returns early and the model
// stays as it was.
void CTableFormView::RefreshModel(int flags, SPendingChanges* changes) noexcept
{
    try {
        kv::ComPtr<IForm> form;
        if (FAILED(plan_.GetDataForm(&form)) || !form)
            return;
        kv::ComPtr<ITableFormViewTypeManager> types = TableTypeManager();
        if (flags & RF_MASTERS) {
            CAUUID ids{};
            if (FAILED(form->GetMasterIDs(&ids)))
                return;
            TaskMemArray<GUID> freeIds{ids.pElems};
            std::vector<std::unique_ptr<CMasterView>> kept;
            // Taken while every view is still in the model. Once the loop has moved views out, the
            // highest ID could be missing from the list and be given out twice.
            int nextId = NextMasterViewID();
            // Builds the new list in the form's order: with views A, B in the model and masters B,
            // C, A in the form, B is moved over, C is made and A is moved over. Moved views keep
            // their IDs and rows.
            for (ULONG i = 0; ids.pElems && i < ids.cElems; ++i) {
                const GUID& masterId = ids.pElems[i];
                const int at = model_.IndexOfMasterView(masterId);
                if (at >= 0) {
                    kept.push_back(std::move(model_.MasterViews()[size_t(at)]));
                    // The moved-from entry is an empty pointer and must leave the list before the
                    // next lookup walks it.
                    model_.MasterViews().erase(model_.MasterViews().begin() + at);
                    continue;
                }
                std::unique_ptr<CMasterView> made = MakeMasterView(form.Get(), masterId, types.Get());
                if (!made)
                    continue;
                made->masterViewId = nextId++;
                kept.push_back(std::move(made));
            }
            // Views still in the old list belong to masters the form no longer has; this
            // assignment destroys them.
            model_.MasterViews() = std::move(kept);
            model_.SetModified(true);
        }
        if (flags & RF_LINES) {
            for (auto& masterView : model_.MasterViews())
                RefreshLines(*masterView, types.Get(), (flags & RF_LINE_LEVELS) != 0, changes);
        }
    } catch (...) {
        // Out of memory: the model keeps what was done so far.
    }
}

// Makes the row of one data line under the ID given. It answers null when the line, its view type
// or, for a visible row, a cell cannot be had; the caller then leaves the line out and uses the ID
// for the next one.
std::unique_ptr<CLineView> CTableFormView::MakeLineView(CMasterView& masterView, const GUID& lineId, int id,
                                                        IMasterTblViewTypeInfo* masterType,
                                                        ITableFormViewTypeManager* types)
{
    auto lineView = std::make_unique<CLineView>();
    lineView->lineViewId = id;
    lineView->lineId = lineId;
    lineView->pixelWidth = 1;
    lineView->pixelHeight = 1;
    kv::ComPtr<ILine> line;
    GetLineObject(&masterView, &line, lineId);
    if (!line)
        return nullptr;
    int level = 0;
    line->GetLevel(&level);
    lineView->level = level;
    kv::ComPtr<ILineTblViewTypeInfo> lineType;
    GUID chosenMasterType{}, chosenLineType{};
    // The choice is keyed by master and line and names a master view type as well, so the line
    // type is looked up in that type and not in masterType. It is used up here, and a failed
    // lookup does not fall back to the data type.
    if (TakeLineTypeChoice(masterView.masterId, lineId, &chosenMasterType, &chosenLineType)) {
        kv::ComPtr<IMasterTblViewTypeInfo> chosenMaster;
        if (types && SUCCEEDED(types->GetMasterViewTypeInfo(chosenMasterType, &chosenMaster)) && chosenMaster)
            chosenMaster->GetLineViewTypeInfo(chosenLineType, &lineType);
    } else if (masterType) {
        GUID dataLineType{};
        if (SUCCEEDED(line->GetType(&dataLineType)))
            masterType->GetLineViewTypeInfoByDLTID(dataLineType, &lineType);
    }
    if (!lineType)
        return nullptr;
    lineType->GetTypeID(&lineView->typeId);
    int lineFlags = 0;
    lineType->GetFlags(&lineFlags);
    lineView->flags = lineFlags;
    // A hidden row is kept without cells; only a visible one has to build completely.
    if (lineView->IsVisible() && !BuildLineView(line.Get(), lineType.Get(), lineView.get()))
        return nullptr;
    return lineView;
}

// Builds a new row list beside the old one: a fresh header row, the data rows in the order of
// CollectLineIDs, a fresh closing row. Known data rows are moved over with their IDs and cells.
// The old header and closing rows and the rows of vanished lines go when the list is replaced at
// the end.
void CTableFormView::RefreshLines(CMasterView& masterView, ITableFormViewTypeManager* types, bool rereadLevels,
                                  SPendingChanges* changes)
{
    int nextId = 0;
    // Old rows 0 (header), 1, 2 and 3 (closing) give 4: the new header is 4, rows 1 and 2 keep
    // their IDs, and the new closing row is 5 if no line is added. No ID of the old list is given
    // to a different row.
    for (const auto& lineView : masterView.lineViews)
        nextId = std::max(nextId, lineView->lineViewId + 1);
    kv::ComPtr<IMasterTblViewTypeInfo> masterType;
    if (types)
        types->GetMasterViewTypeInfo(masterView.typeId, &masterType);

    std::vector<std::unique_ptr<CLineView>> rows;
    // The header row comes first even when its type is missing: without one
    // it has no cells and is not shown.
    auto header = std::make_unique<CLineView>();
    header->lineViewId = nextId++;
    header->pixelWidth = 1;
    header->pixelHeight = 1;
    header->level = 0;
    kv::ComPtr<ILineTblViewTypeInfo> headerType;
    // The zero GUID in place of a data line type asks for the header's type.
    if (masterType)
        masterType->GetLineViewTypeInfoByDLTID(GUID{}, &headerType);
    if (headerType) {
        headerType->GetTypeID(&header->typeId);
        int headerFlags = 0;
        headerType->GetFlags(&headerFlags);
        header->flags = headerFlags;
        // The result is not used: a header that fails part of the way stays in the list with the
        // cells it has, as the first row must be the header.
        BuildLineView(nullptr, headerType.Get(), header.get());
    } else {
        header->flags = 0;
    }
    if (changes)
        changes->linesToLayOut.insert({masterView.masterViewId, header->lineViewId, -1});
    rows.push_back(std::move(header));

    // Data lines need the master view type; without it the master shows as
    // an empty master (no rows besides the header and the closing row).
    std::vector<GUID> lineIds;
    if (masterType)
        CollectLineIDs(lineIds, masterView.masterId);
    for (const GUID& lineId : lineIds) {
        const int at = masterView.IndexOfLineView(lineId);
        if (at >= 0) {
            std::unique_ptr<CLineView>& old = masterView.lineViews[size_t(at)];
            // Levels of kept rows are read again only on request, since that costs a line lookup
            // per row. A level that cannot be read leaves the row as it is.
            if (rereadLevels) {
                kv::ComPtr<ILine> line;
                GetLineObject(&masterView, &line, lineId);
                int level = old->level;
                if (line && SUCCEEDED(line->GetLevel(&level)) && level != old->level) {
                    old->level = level;
                    old->changed = true;
                }
            }
            rows.push_back(std::move(old));
            // The reference old ends with this erase. Taking the emptied entry out keeps null
            // pointers from the lookup for the next line.
            masterView.lineViews.erase(masterView.lineViews.begin() + at);
            continue;
        }
        std::unique_ptr<CLineView> made = MakeLineView(masterView, lineId, nextId, masterType.Get(), types);
        if (!made)
            continue;
        // Raised only for a row that was made, so a line left out does not use up an ID.
        ++nextId;
        rows.push_back(std::move(made));
    }

    auto closing = std::make_unique<CLineView>();
    closing->lineViewId = nextId++;
    closing->pixelWidth = 1;
    closing->pixelHeight = 1;
    closing->level = 1;
    closing->flags = model::LVF_VISIBLE;
    closing->InitClosingRow();
    if (changes)
        changes->linesToLayOut.insert({masterView.masterViewId, closing->lineViewId, -1});
    rows.push_back(std::move(closing));

    masterView.lineViews = std::move(rows);
    masterView.changed = true;
}

// Works on the rows in place: none is added, removed or reordered, and where a type or a line
// cannot be found the row keeps its old cells. It notes nothing in linesToLayOut, so laying out
// the new texts is left to the caller.
void CTableFormView::RebuildLineContents() noexcept
{
    kv::ComPtr<ITableFormViewTypeManager> types = TableTypeManager();
    if (!types)
        return;
    for (auto& masterView : model_.MasterViews()) {
        kv::ComPtr<IMasterTblViewTypeInfo> masterType;
        if (FAILED(types->GetMasterViewTypeInfo(masterView->typeId, &masterType)) || !masterType)
            continue;
        for (auto& row : masterView->lineViews) {
            // A row without a line ID, such as the header, has no data to read again, and hidden
            // rows carry no cells.
            if (row->lineId == GUID{} || !row->IsVisible())
                continue;
            kv::ComPtr<ILineTblViewTypeInfo> lineType;
            kv::ComPtr<ILine> line;
            GetLineObject(masterView.get(), &line, row->lineId);
            if (line && SUCCEEDED(masterType->GetLineViewTypeInfo(row->typeId, &lineType)) && lineType)
                BuildLineView(line.Get(), lineType.Get(), row.get());
        }
    }
}

// Runs in two passes. The first reads each cell's type, collects the grid lines of its edges and
// settles its text; the second turns the edges into grid indices and fills the cell map. The old
// cells are cleared first, so after a failure the row holds only what was built until then.
bool CTableFormView::BuildLineView(ILine* line, ILineTblViewTypeInfo* type, CLineView* lineView) noexcept
{
    if (!lineView || !type)
        return false;
    try {
        lineView->cellViews.clear();
        lineView->grid.Clear();
        CAL ids{};
        if (FAILED(type->GetCellViewTypeIDs(&ids)))
            return false;
        TaskMemArray<LONG> freeIds{reinterpret_cast<LONG*>(ids.pElems)};
        kv::ComPtr<ILine> found;
        // The local pointer found keeps the reference while line is used as a plain pointer. If no
        // line is found, the cells show the texts of their types.
        if (!line) {
            FindLineObject(&found, lineView->lineId);
            line = found.Get();
        }
        std::vector<RECT> coords;
        bool complete = true;
        for (ULONG i = 0; ids.pElems && i < ids.cElems; ++i) {
            kv::ComPtr<ICellTblViewTypeInfo> cellType;
            if (FAILED(type->GetCellViewTypeInfo(int(ids.pElems[i]), &cellType)) || !cellType) {
                // The cells read so far still get their grid places below; only the answer tells
                // the caller that the row is not whole.
                complete = false;
                break;
            }
            SCellView cell;
            int value = 0;
            cellType->GetViewCellID(&value);
            cell.SetViewCellID(value);
            // The defaults here and below stand when the type does not supply a value: no data
            // cell, black text on white.
            int dataCell = -1;
            cellType->GetDataCellID(&dataCell);
            cell.SetDataCellID(dataCell);
            model::FontRecord font{};
            cellType->GetFont(font.data());
            cell.SetFontIndex(int16_t(model_.FindOrAddFont(font)));
            COLORREF back = 0xFFFFFF, text = 0;
            cellType->GetColors(&back, &text);
            cell.SetBackColor(back);
            cell.SetTextColor(text);
            int align = 0;
            cellType->GetTextAlign(&align);
            cell.SetAlignment(align);
            int readOnly = 0;
            cellType->GetReadOnlyFlag(&readOnly);
            cell.SetReadOnly(readOnly != 0);
            int x = 0, y = 0, w = 0, h = 0;
            cellType->GetCoords(&x, &y, &w, &h);
            lineView->grid.AddColumnLine(x);
            lineView->grid.AddColumnLine(x + w);
            lineView->grid.AddRowLine(y);
            lineView->grid.AddRowLine(y + h);
            // Pushed once per cell, as is the cell itself, so coords[i] belongs to cellViews[i] in
            // the second pass.
            coords.push_back(RECT{x, y, x + w, y + h});

            kv::Bstr typeText;
            cellType->GetText(&typeText);
            std::u16string shown = typeText.Str();
            // The type's text is the fallback: it stays when there is no data cell or its text
            // cannot be read. An empty data text that was read does replace it.
            if (line && dataCell != -1) {
                std::u16string dataText;
                if (GetDataCellText(line, dataCell, dataText))
                    shown = std::move(dataText);
            }
            cell.SetText(std::move(shown), true);
            lineView->cellViews.push_back(std::move(cell));
        }
        // Indices are taken only now, from the finished grid, because lines added by later cells
        // could change them.
        lineView->grid.ResetCellMap();
        for (size_t i = 0; i < lineView->cellViews.size(); ++i) {
            const RECT& c = coords[i];
            RECT gridRect{lineView->grid.IndexOfColumn(c.left), lineView->grid.IndexOfRow(c.top),
                          lineView->grid.IndexOfColumn(c.right), lineView->grid.IndexOfRow(c.bottom)};
            SCellView& cell = lineView->cellViews[i];
            cell.SetGridRect(gridRect);
            lineView->grid.FillCellMap(cell.GetViewCellID(), gridRect.left, gridRect.top, gridRect.right,
                                       gridRect.bottom);
        }
        return complete;
    } catch (...) {
        return false;
    }
}

// Tries the computed labour cost first, then the text held by the line itself, then the cell's
// data object. The text is set only when the answer is true, so callers can keep their own text
// otherwise.
bool CTableFormView::GetDataCellText(ILine* line, int dataCellId, std::u16string& text) const noexcept
{
    if (!line)
        return false;
    try {
        if (dataCellId == kLabourCostDataCell) {
            kv::Bstr name;
            // The cell number alone is not enough: the same data cell on a line of another name
            // goes on to the plain reads below.
            if (SUCCEEDED(GetLineName(line, &name)) && name.View() == std::u16string_view(kLabourCostLineName)) {
                double price = 0, rate = 0;
                // A factor that cannot be read counts as 0, so the cell shows the formatted 0 and
                // not the type's text. With a price of 120.5 and a rate of 2 it shows 241.
                if (FAILED(GetLineCellDouble(line, u"TotalPrice", &price)))
                    price = 0;
                if (FAILED(GetLineCellDouble(line, u"Rate", &rate)))
                    rate = 0;
                text = FormatCellNumber(price * rate);
                return true;
            }
        }
        // A text the line holds is seen where it lies; any other is its data object's text.
        kv::ComPtr<ICellValues> values;
        if (line->QueryInterface(IID_ICellValues, values.PutVoid()) == S_OK && values) {
            LPCOLESTR held = nullptr;
            UINT length = 0;
            if (values->ViewCellString(dataCellId, &held, &length) == S_OK) {
                // Copied at once, with the length given, because the pointer refers to text that
                // the line holds.
                text.assign(held ? held : u"", length);
                return true;
            }
        }
        kv::ComPtr<_IData> data;
        kv::Bstr value;
        if (FAILED(common::LineCellData(line, dataCellId, data.GetAddressOf())) || FAILED(data->get_String(&value)))
            return false;
        text = value.Str();
        return true;
    } catch (...) {
        return false;
    }
}

HRESULT CTableFormView::GetLineCellDouble(ILine* line, const char16_t* cellName, double* value) const noexcept
{
    if (!cellName || !value)
        return E_INVALIDARG;
    if (!line)
        return E_POINTER;
    // A number the line answers without a data object; any other read is the object's.
    kv::ComPtr<ICellValues> values;
    int id = 0;
    // Each step has to answer exactly S_OK; S_FALSE also passes the SUCCEEDED test but would mean
    // no number here, so it leads to the data object.
    if (line->QueryInterface(IID_ICellValues, values.PutVoid()) == S_OK && values &&
        values->FindCellID(cellName, &id) == S_OK && values->ReadCellDouble(id, value) == S_OK)
        return S_OK;
    kv::ComPtr<_IData> data;
    const HRESULT hr = common::LineCellData(line, cellName, data.GetAddressOf());
    return FAILED(hr) ? hr : data->get_Double(value);
}

// The name is set to null before the line is checked, so on these early failures the caller has no
// stale string to free. A data object that cannot be had passes its own error on; a failed read of
// the text becomes E_FAIL.
HRESULT CTableFormView::GetLineName(ILine* line, BSTR* name) const noexcept
{
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    if (!line)
        return E_POINTER;
    kv::ComPtr<_IData> data;
    const HRESULT hr = common::LineCellData(line, u"Name", data.GetAddressOf());
    if (FAILED(hr))
        return hr;
    return SUCCEEDED(data->get_String(name)) ? S_OK : E_FAIL;
}

void CTableFormView::AddMasterTypeChoice(const GUID& master, const GUID& masterViewType)
{
    masterChoices_.push_back(MasterTypeChoice{master, masterViewType});
}

// Takes the oldest choice for the master and removes it, so it serves one new view. A second
// choice for the same master stays for the next call.
bool CTableFormView::TakeMasterTypeChoice(const GUID& master, GUID* masterViewType) noexcept
{
    for (auto it = masterChoices_.begin(); it != masterChoices_.end(); ++it) {
        if (it->master != master)
            continue;
        if (masterViewType)
            *masterViewType = it->masterViewType;
        // The erase invalidates the iterator, so the value is copied out before it and the loop is
        // left right after.
        masterChoices_.erase(it);
        return true;
    }
    return false;
}

void CTableFormView::AddLineTypeChoice(const GUID& key1, const GUID& key2, const GUID& value1, const GUID& value2)
{
    lineChoices_.push_back(LineTypeChoice{key1, key2, value1, value2});
}

// Both keys must match; MakeLineView passes the master's ID and the line's ID. Without a match
// value1 and value2 stay untouched and the list is unchanged.
bool CTableFormView::TakeLineTypeChoice(const GUID& key1, const GUID& key2, GUID* value1, GUID* value2) noexcept
{
    for (auto it = lineChoices_.begin(); it != lineChoices_.end(); ++it) {
        if (it->key1 != key1 || it->key2 != key2)
            continue;
        if (value1)
            *value1 = it->value1;
        if (value2)
            *value2 = it->value2;
        lineChoices_.erase(it);
        return true;
    }
    return false;
}

}  // namespace tavrin
