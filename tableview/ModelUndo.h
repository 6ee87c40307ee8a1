// Undo of the table view's model: the undo records of its master views, rows,
// grids and cell views and of its font cache (FORMATS.md), written to the
// host's undo buffer under the undo IDs the model's records keep, and read
// back from its undo storage. The view's IPersistUndo (TableViewState.cpp)
// drives them; the model itself knows no undo buffer.
#pragma once

#include "idl/Undo.h"
#include "model/FontCache.h"
#include "model/MasterView.h"

namespace tavrin::model {

struct ModelUndo {
    // A cell view's or a grid's undo ID, taken from the buffer the first time
    // one is given (0 while none was).
    static int32_t UndoID(SCellView& cell, IUndoBuffer* buffer) noexcept;
    static int32_t UndoID(CLineGrid& grid, IUndoBuffer* buffer) noexcept;
    // IPersistUndo::GetUndoID of a row, a master view, the font cache.
    static HRESULT GetUndoID(CLineView& row, IUndoBuffer* buffer, int* id) noexcept;
    static HRESULT GetUndoID(CMasterView& masterView, IUndoBuffer* buffer, int* id) noexcept;
    static HRESULT GetUndoID(CFontCache& fonts, IUndoBuffer* buffer, int* id) noexcept;
    // IPersistUndo::SaveUndo and LoadUndo: a row with its grid and cell
    // views, a master view with its rows.
    static HRESULT Save(SCellView& cell, IUndoBuffer* buffer, int flags) noexcept;
    static HRESULT Save(CLineGrid& grid, IUndoBuffer* buffer, int flags) noexcept;
    static HRESULT Save(CLineView& row, IUndoBuffer* buffer, int flags) noexcept;
    static HRESULT Save(CMasterView& masterView, IUndoBuffer* buffer, int flags) noexcept;
    static HRESULT Save(CFontCache& fonts, IUndoBuffer* buffer, int flags) noexcept;
    static HRESULT Load(SCellView& cell, IUndoStorage* storage, int flags) noexcept;
    static HRESULT Load(CLineGrid& grid, IUndoStorage* storage, int flags) noexcept;
    static HRESULT Load(CLineView& row, IUndoStorage* storage, int flags) noexcept;
    static HRESULT Load(CMasterView& masterView, IUndoStorage* storage, int flags) noexcept;
    static HRESULT Load(CFontCache& fonts, IUndoStorage* storage, int flags) noexcept;
};

}  // namespace tavrin::model
