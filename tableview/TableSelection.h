// The table view's selection: what is selected (one or several cells, lines
// or masters, or everything), the current cell that keeps the keyboard focus
// and takes the in-place editor, the rules by which a click and a Ctrl+click
// change it, its record for the view's state and its undo record. Every
// change of what is shown selected is told to the view through its
// ITblSelSite.
#pragma once

#include "common/UndoSlot.h"
#include "idl/QMTableFormViewLibrary.h"
#include "idl/Undo.h"

#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace tavrin {

// One selectable element by the view model's IDs (-1: not given; all three
// -2: everything). Twelve bytes, stored as they lie in memory.
struct SSelItem {
    int32_t master = -1;
    int32_t line = -1;
    int32_t cell = -1;

    friend bool operator==(const SSelItem&, const SSelItem&) = default;
};
static_assert(sizeof(SSelItem) == 12);

inline constexpr SSelItem kNoSelItem{-1, -1, -1};
inline constexpr SSelItem kAllSelItem{-2, -2, -2};

// The sorts of an item, by which fields it gives.
enum class SelItemSort { None, Cell, Line, Master, All };
SelItemSort SortOf(const SSelItem& item) noexcept;

// The selection kinds (CTableSelection::Kind), stored as int32.
enum SelKind : int32_t {
    SK_NONE = 0,
    SK_CELL = 1,     // the one cell, which is also the current cell
    SK_CELLS = 2,    // two or more cells
    SK_LINE = 3,
    SK_LINES = 4,
    SK_MASTER = 5,
    SK_MASTERS = 6,
    SK_ALL = 7,
};

class CTableSelection {
public:
    CTableSelection();

    // The view, not counted; set once before anything is selected.
    void SetSite(ITblSelSite* site) noexcept { m_site = site; }

    // Replaces the selection by the item (a plain click).
    void Select(const SSelItem& item);
    // Adds the item to the selection or takes it away (a Ctrl+click).
    void Toggle(const SSelItem& item);
    // Whether the item is covered, compared at the selection's own
    // granularity (a cell's line while lines are selected, ...).
    bool IsSelected(const SSelItem& item) const noexcept;
    // The first listed item equal to it, -1 when none.
    int IndexOf(const SSelItem& item) const noexcept;

    // The selection record: kind, current cell, count, items. A failure is
    // the first failing read or write; the fields read before it keep their
    // new values and the list changes only when every item arrived.
    HRESULT Save(IStream* stream) const noexcept;
    HRESULT Load(IStream* stream) noexcept;

    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept { return m_undo.GetID(buffer, id); }
    HRESULT SetUndoID(int id) noexcept { return m_undo.SetID(id); }
    // Undo flags as IPersistUndo takes them (UNDO_SAVE_IF_MODIFIED, ...).
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept;

    SelKind Kind() const noexcept { return SelKind(m_kind); }
    const SSelItem& Current() const noexcept { return m_current; }
    const std::vector<SSelItem>& Items() const noexcept { return m_items; }
    bool IsModified() const noexcept { return m_undo.modified; }
    void SetModified(bool modified) noexcept { m_undo.modified = modified; }

private:
    void Notify(const SSelItem& item, bool selected, bool current) const noexcept;
    // Deselects everything that is shown selected.
    void Clear() const noexcept;
    void Become(SelKind kind, const SSelItem& only, bool current);
    void ToggleFromCell(const SSelItem& item, SelItemSort sort);
    void ToggleFromCells(const SSelItem& item, SelItemSort sort);
    void ToggleFromLines(const SSelItem& item, SelItemSort sort);
    void ToggleFromMasters(const SSelItem& item, SelItemSort sort);
    // Back to the current cell alone, or to nothing without one.
    void BackToCurrent();
    // Every listed item deselected, then the one item alone of that kind.
    void ReplaceAll(SelKind kind, const SSelItem& item);
    template <class Source>
    HRESULT ReadRecord(Source* source) noexcept;
    template <class Sink>
    HRESULT WriteRecord(Sink* sink) const noexcept;

    ITblSelSite* m_site = nullptr;
    int32_t m_kind = SK_NONE;
    SSelItem m_current = kNoSelItem;
    std::vector<SSelItem> m_items{kNoSelItem};
    common::UndoSlot m_undo;
};

}  // namespace tavrin
