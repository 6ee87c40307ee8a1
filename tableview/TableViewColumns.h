// The table view's columns as the CSV export reads them
// (ITableViewColumns, ITableViewCaptions): a column is a cell of the job line
// view type that shows a data cell, its ID that data cell's ID; a table is a
// master view type the view shows, with the columns of its job row from left
// to right. The view hands the two interfaces out through a small object
// that keeps the view alive and answers every other interface as the view.
#pragma once

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ptr.h>

#include <atomic>
#include <string>
#include <vector>

namespace tavrin {

// One column: the data cell's ID and the caption the header row shows above
// it (the data cell's name where no header cell lies above).
struct SViewColumn {
    int id = 0;
    std::u16string caption;
};

// One table: the master view type's name and its job row's column IDs.
struct SViewTable {
    std::u16string name;
    std::vector<int> columnIDs;
};

// What the columns ask of the view: its table type manager, the plan's type
// manager, and the master views it shows (repeats of a type included), each
// by its view type and the root line of its line set.
class CViewColumnSource {
public:
    // Null when the view has none.
    virtual kv::ComPtr<ITableFormViewTypeManager> TableTypeManager() const noexcept = 0;
    virtual kv::ComPtr<ITypeManager2> PlanTypeManager() const noexcept = 0;
    virtual size_t ShownMasterCount() const noexcept = 0;
    virtual GUID ShownMasterType(size_t index) const noexcept = 0;
    // False when the master or its line set is gone; else root gets the
    // root line with one reference.
    virtual bool GetShownMasterLines(size_t index, ILine** root) const noexcept = 0;

protected:
    ~CViewColumnSource() = default;
};

// The columns of every master view type the view shows, each ID once, in the
// order of the view's masters and then from left to right; the tables in the
// same order.
void CollectViewColumns(const CViewColumnSource& view, std::vector<SViewColumn>& columns,
                        std::vector<SViewTable>& tables);

class CTableViewColumns final : public ITableViewColumns, public ITableViewCaptions {
public:
    // owner: the view's identity, kept for the object's life; view: what the
    // same view answers of its masters and types.
    CTableViewColumns(IUnknown* owner, const CViewColumnSource& view) noexcept : m_owner(owner), m_view(view) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override;
    ULONG AddRef() noexcept override { return ++m_ref; }
    ULONG Release() noexcept override;

    // ITableViewColumns
    HRESULT GetColumns(ULONG* count, TableViewColumnInfo** columns) noexcept override;
    HRESULT GetTables(ULONG* count, TableViewTableInfo** tables) noexcept override;
    // ITableViewCaptions: E_INVALIDARG (and a null caption) for an ID that
    // is no column of the view.
    HRESULT GetColumnCaption(LONG columnID, BSTR* caption) noexcept override;

private:
    ~CTableViewColumns() = default;

    std::atomic<ULONG> m_ref{0};
    kv::ComPtr<IUnknown> m_owner;
    const CViewColumnSource& m_view;
};

}  // namespace tavrin
