/*
 * Works out which data columns a table view shows, with their captions, and hands them out through
 * two COM interfaces. CollectViewColumns walks the shown masters, reads the cells of each master
 * type's job row and header row, and fills one list of distinct columns and one of tables.
 * GetColumns, GetTables and GetColumnCaption each run that walk afresh through WithViewColumns, so
 * nothing is cached and an answer reflects the view at the time of the call. The object behind the
 * interfaces is created by the view object's QueryInterfaceExtra and passes queries for other
 * interfaces back to its owner.
 */
#include "TableViewColumns.h"

#include "TableViewObject.h"
#include "common/Guarded.h"

#include <kvcom/variant.h>

#include <algorithm>
#include <new>

namespace tavrin {

namespace {

// x and y give the order of the columns; x and w are what HeaderAbove matches against the header.
struct SColumnCell {
    int dataCellID;
    int x, y, w;
};

// The cells of a line view type that show a data cell, from left to right
// (then top to bottom).
std::vector<SColumnCell> DataCellsOf(ILineTblViewTypeInfo* type)
{
    std::vector<SColumnCell> cells;
    CAL ids{};
    // A null type is accepted and gives no cells, which CollectViewColumns relies on when a master
    // type has no such row.
    if (!type || FAILED(type->GetCellViewTypeIDs(&ids)))
        return cells;
    for (ULONG i = 0; ids.pElems && i < ids.cElems; ++i) {
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        // The data cell starts at -1, and a negative ID means that the cell shows no data; such
        // cells form no column.
        int dataCell = -1, x = 0, y = 0, w = 0, h = 0;
        if (FAILED(type->GetCellViewTypeInfo(int(ids.pElems[i]), &cell)) || !cell ||
            FAILED(cell->GetDataCellID(&dataCell)) || dataCell < 0)
            continue;
        cell->GetCoords(&x, &y, &w, &h);
        cells.push_back({dataCell, x, y, w});
    }
    CoTaskMemFree(ids.pElems);
    // Cells at (100, 0), (0, 20) and (0, 0) come out as (0, 0), (0, 20), (100, 0). Cells at the
    // same place keep the order of the type.
    std::stable_sort(cells.begin(), cells.end(), [](const SColumnCell& a, const SColumnCell& b) {
        return a.x != b.x ? a.x < b.x : a.y < b.y;
    });
    return cells;
}

// A header cell needs no data cell ID, since it is matched to a column by position alone.
struct SHeaderCell {
    int x, w;
    std::u16string text;
};

// Unlike the data cells, these are not sorted and cells without text are kept: a blank header
// still matches its column, and the caption then falls back to the data cell's name.
std::vector<SHeaderCell> HeaderCellsOf(ILineTblViewTypeInfo* type)
{
    std::vector<SHeaderCell> cells;
    CAL ids{};
    if (!type || FAILED(type->GetCellViewTypeIDs(&ids)))
        return cells;
    for (ULONG i = 0; ids.pElems && i < ids.cElems; ++i) {
        kv::ComPtr<ICellTblViewTypeInfo> cell;
        int x = 0, y = 0, w = 0, h = 0;
        kv::Bstr text;
        if (FAILED(type->GetCellViewTypeInfo(int(ids.pElems[i]), &cell)) || !cell)
            continue;
        cell->GetCoords(&x, &y, &w, &h);
        cell->GetText(&text);
        cells.push_back({x, w, text.Str()});
    }
    CoTaskMemFree(ids.pElems);
    return cells;
}

// The header cell of the same column, else the one whose span holds the
// cell's middle; null when none does.
const SHeaderCell* HeaderAbove(const std::vector<SHeaderCell>& header, const SColumnCell& cell)
{
    // The exact match gets its own pass, because otherwise a wide header listed earlier could take
    // a column that has its own header.
    for (const SHeaderCell& h : header)
        if (h.x == cell.x && h.w == cell.w)
            return &h;
    // A cell at 100 with width 50 has its middle at 125, which a header at 80 with width 120
    // covers. The right edge is exclusive, so of two adjoining headers only the right one holds a
    // middle on their border. The result points into the header list and lives no longer than it.
    const int middle = cell.x + cell.w / 2;
    for (const SHeaderCell& h : header)
        if (h.x <= middle && middle < h.x + h.w)
            return &h;
    return nullptr;
}

// Serves as the caption where the header gives none. The name stays unset when a lookup fails, and
// no error is reported.
std::u16string ColumnDataCellName(ITypeManager2* types, const GUID& lineType, int dataCellID)
{
    kv::ComPtr<ILineTypeInfo> info;
    kv::ComPtr<ICellInfo> cell;
    kv::Bstr name;
    if (types && SUCCEEDED(types->GetLineTypeInfo(lineType, &info)) && info &&
        SUCCEEDED(info->GetCellInfo(dataCellID, &cell)) && cell)
        cell->GetName(&name);
    return name.Str();
}

}  // namespace

// Columns are unique over the whole view, tables over the master types. If one table shows data
// cells 3 and 5 and the next 5 and 7, the columns are 3, 5, 7 and the tables list {3, 5} and {5,
// 7}. Allocations may throw, so callers need a guard around it.
void CollectViewColumns(const CViewColumnSource& view, std::vector<SViewColumn>& columns,
                        std::vector<SViewTable>& tables)
{
    columns.clear();
    tables.clear();
    kv::ComPtr<ITableFormViewTypeManager> viewTypes = view.TableTypeManager();
    kv::ComPtr<ITypeManager2> types;
    // Both lists are already empty here, so a view without either type manager yields no columns
    // and no tables instead of an error.
    if (!viewTypes || !(types = view.PlanTypeManager()))
        return;
    std::vector<GUID> seenTypes;
    for (size_t index = 0; index < view.ShownMasterCount(); ++index) {
        const GUID typeId = view.ShownMasterType(index);
        if (std::find(seenTypes.begin(), seenTypes.end(), typeId) != seenTypes.end())
            continue;
        kv::ComPtr<IMasterTblViewTypeInfo> masterType;
        kv::ComPtr<ILine> root;
        GUID jobType{};
        if (FAILED(viewTypes->GetMasterViewTypeInfo(typeId, &masterType)) || !masterType ||
            !view.GetShownMasterLines(index, root.GetAddressOf()) || FAILED(root->GetType(&jobType)))
            continue;
        // Noted only after everything needed was found, so a later master of the same type gets a
        // try when this one failed.
        seenTypes.push_back(typeId);
        // The job rows are the lines of the root line's own type.
        kv::ComPtr<ILineTblViewTypeInfo> jobRow, headerRow;
        // The results are not checked: without a job row the table is still listed, with no
        // columns, and without a header row the captions come from the data cells' names.
        masterType->GetLineViewTypeInfoByDLTID(jobType, &jobRow);
        masterType->GetLineViewTypeInfoByDLTID(GUID{}, &headerRow);
        const std::vector<SHeaderCell> header = HeaderCellsOf(headerRow.Get());
        SViewTable table;
        kv::Bstr name;
        masterType->GetTypeName(&name);
        table.name = name.Str();
        for (const SColumnCell& cell : DataCellsOf(jobRow.Get())) {
            // A data cell may appear twice in one row; the cells are sorted, so its leftmost place
            // counts.
            if (std::find(table.columnIDs.begin(), table.columnIDs.end(), cell.dataCellID) != table.columnIDs.end())
                continue;
            table.columnIDs.push_back(cell.dataCellID);
            // A column known from an earlier table keeps the caption it got there, but this table
            // lists its ID all the same.
            if (std::any_of(columns.begin(), columns.end(),
                            [&](const SViewColumn& c) { return c.id == cell.dataCellID; }))
                continue;
            const SHeaderCell* above = HeaderAbove(header, cell);
            std::u16string caption = above ? above->text : std::u16string();
            if (caption.empty())
                caption = ColumnDataCellName(types.Get(), jobType, cell.dataCellID);
            columns.push_back({cell.dataCellID, std::move(caption)});
        }
        tables.push_back(std::move(table));
    }
}

// IUnknown is not answered here but by the owner, so this object shares the owner's COM identity.
HRESULT CTableViewColumns::QueryInterface(REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (riid == ITableViewColumns::iid)
        *ppv = static_cast<ITableViewColumns*>(this);
    else if (riid == ITableViewCaptions::iid)
        *ppv = static_cast<ITableViewCaptions*>(this);
    else
        return m_owner->QueryInterface(riid, ppv);
    // Only this object's own interfaces get here; for the others the owner does the counting.
    AddRef();
    return S_OK;
}

ULONG CTableViewColumns::Release() noexcept
{
    // The count is copied because the member is gone after the delete.
    const ULONG left = --m_ref;
    if (left == 0)
        delete this;
    return left;
}

namespace {

// The view's columns and tables handed to fill, which answers the
// operation's result; a failed allocation answers E_OUTOFMEMORY.
template <class Fill>
HRESULT WithViewColumns(const CViewColumnSource& view, Fill&& fill) noexcept
{
    // Both lists die when this call returns, so fill must copy whatever it hands out.
    return common::Guarded([&] {
        std::vector<SViewColumn> columns;
        std::vector<SViewTable> tables;
        CollectViewColumns(view, columns, tables);
        return fill(columns, tables);
    });
}

// A task-allocated array of at least one element.
template <class T>
T* TaskArray(size_t count) noexcept
{
    // The minimum of one element keeps an empty result from being a null pointer, so null means a
    // failed allocation only. The memory is not initialised.
    return static_cast<T*>(CoTaskMemAlloc(sizeof(T) * std::max<size_t>(count, 1)));
}

}  // namespace

HRESULT CTableViewColumns::GetColumns(ULONG* count, TableViewColumnInfo** out) noexcept
{
    if (!count || !out)
        return E_POINTER;
    *count = 0;
    *out = nullptr;
    // The outputs are set only once the list is filled. The array and its strings are new
    // allocations that pass to the caller.
    return WithViewColumns(m_view, [&](const std::vector<SViewColumn>& columns, const std::vector<SViewTable>&) {
        auto* list = TaskArray<TableViewColumnInfo>(columns.size());
        if (!list)
            return E_OUTOFMEMORY;
        for (size_t i = 0; i < columns.size(); ++i)
            list[i] = {columns[i].id, SysAllocString(columns[i].caption.c_str()), SysAllocString(u"")};
        *count = ULONG(columns.size());
        *out = list;
        return S_OK;
    });
}

HRESULT CTableViewColumns::GetTables(ULONG* count, TableViewTableInfo** out) noexcept
{
    if (!count || !out)
        return E_POINTER;
    *count = 0;
    *out = nullptr;
    return WithViewColumns(m_view, [&](const std::vector<SViewColumn>&, const std::vector<SViewTable>& tables) {
        auto* list = TaskArray<TableViewTableInfo>(tables.size());
        if (!list)
            return E_OUTOFMEMORY;
        for (size_t i = 0; i < tables.size(); ++i) {
            const std::vector<int>& ids = tables[i].columnIDs;
            LONG* copy = ids.empty() ? nullptr : TaskArray<LONG>(ids.size());
            if (copy)
                std::copy(ids.begin(), ids.end(), copy);
            // The count depends on the copied array, so a null array never comes with a count
            // above 0; a table without columns gives null and 0.
            list[i] = {SysAllocString(tables[i].name.c_str()), copy ? ULONG(ids.size()) : 0, copy};
        }
        *count = ULONG(tables.size());
        *out = list;
        return S_OK;
    });
}

HRESULT CTableViewColumns::GetColumnCaption(LONG columnID, BSTR* caption) noexcept
{
    if (!caption)
        return E_POINTER;
    *caption = nullptr;
    return WithViewColumns(m_view, [&](const std::vector<SViewColumn>& columns, const std::vector<SViewTable>&) {
        // Column IDs are unique in this list, so the first match settles it; an ID the view does
        // not show answers E_INVALIDARG.
        for (const SViewColumn& column : columns)
            if (column.id == columnID) {
                *caption = SysAllocString(column.caption.c_str());
                // An empty caption still gives a non-null string, so null can only mean that
                // memory ran out.
                return *caption ? S_OK : E_OUTOFMEMORY;
            }
        return E_INVALIDARG;
    });
}

HRESULT CTableFormViewObject::QueryInterfaceExtra(REFIID riid, void** ppv) noexcept
{
    if (riid != ITableViewColumns::iid && riid != ITableViewCaptions::iid)
        return E_NOINTERFACE;
    kv::ComPtr<IUnknown> self;
    if (FAILED(QueryInterface(IUnknown::iid, self.PutVoid())) || !self)
        return E_NOINTERFACE;
    // Each query makes a new object, so two queries for the same interface return different
    // pointers.
    auto* face = new (std::nothrow) CTableViewColumns(self.Get(), m_source);
    if (!face)
        return E_OUTOFMEMORY;
    // Keeps the object alive during the query. Release then gives this reference back, and the
    // caller's own is the one the query took.
    face->AddRef();
    const HRESULT hr = face->QueryInterface(riid, ppv);
    face->Release();
    return hr;
}

}  // namespace tavrin
