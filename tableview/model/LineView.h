// One row of the table view: the header row, a data line or the closing row
// of a master view, with its cell views and its layout grid.
#pragma once

#include "model/CellView.h"
#include "model/LineGrid.h"

#include <kvcom/types.h>
#include <kvstorage/storage.h>


#include <cstdint>
#include <vector>

namespace tavrin::model {

// Where stored rows keep their type IDs: a table beside the rows that gives
// each GUID a small index (the master views' storage gives the host's data
// cache, DataCacheTypeIndex.h).
class CTypeIndex {
public:
    // The index of a type ID, added when new.
    virtual HRESULT IndexOf(const GUID& type, int* index) noexcept = 0;
    // The type ID at an index; a failure for an index the table lacks.
    virtual HRESULT TypeAt(int index, GUID* type) noexcept = 0;

protected:
    ~CTypeIndex() = default;
};

// Bits of a line view's flags (its line view type's).
enum LineViewFlags : int32_t { LVF_VISIBLE = 0x1, LVF_PRINTABLE = 0x2 };

class CLineView {
public:
    CLineView() = default;
    virtual ~CLineView() = default;
    CLineView(const CLineView&) = default;
    CLineView& operator=(const CLineView&) = default;

    // The line-view record (FORMATS.md). With a type index the type ID goes
    // as its two-byte index, without it as its 16 bytes; reading and writing
    // must use the same index. Reading replaces the cell views; it stops at
    // the first failing call, keeping what it read.
    virtual HRESULT Load(IStream* stream, CTypeIndex* types) noexcept;
    // E_FAIL, and nothing written, when the row has more cell views or grid
    // entries than the record can count or the index goes beyond two bytes.
    virtual HRESULT Save(IStream* stream, CTypeIndex* types) const noexcept;

    // GUID_NULL for the closing row.
    GUID typeId{};
    int32_t lineViewId = 0;
    // GUID_NULL for the header and the closing row.
    GUID lineId{};
    int32_t flags = 0;
    std::vector<SCellView> cellViews;
    CLineGrid grid;
    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    // 0 for the header row, 1 for the closing row; stored as its low byte.
    int32_t level = 0;
    int32_t undoId = 0;
    bool changed = true;
    int32_t pendingUndoFlags = 0;

    // The undo record of the row, its grid and its cell views: the view's
    // ModelUndo (ModelUndo.h).

    bool IsVisible() const noexcept { return (flags & LVF_VISIBLE) != 0; }
    int GetCellViewCount() const noexcept { return int(cellViews.size()); }
    // Index of the first cell view showing that data cell, or -1.
    int IndexOfCellViewByDataCell(int dataCellId) const noexcept;
    // The first cell view of that view cell ID, or null.
    SCellView* FindCellView(int viewCellId) noexcept;
    const SCellView* FindCellView(int viewCellId) const noexcept;
    // The first cell view showing that data cell, or null.
    SCellView* FindCellViewByDataCell(int dataCellId) noexcept;

    // Makes the row a closing row: one text-only cell over the whole grid
    // (columns 0 and 100, rows 0 and 1000) in the window colour. True.
    bool InitClosingRow();
};

}  // namespace tavrin::model
