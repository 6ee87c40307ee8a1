// One master of the data form as the table view shows it: its rows in order,
// the header row first and the closing row last.
#pragma once

#include "model/LineView.h"


#include <kvcom/types.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace tavrin::model {

// Bits of a master view's flags (its master view type's).
enum MasterViewFlags : int32_t { MVF_SHOW_ROOT_LINE = 0x1 };

class CMasterView {
public:
    CMasterView() = default;
    virtual ~CMasterView() = default;
    CMasterView(const CMasterView&) = delete;
    CMasterView& operator=(const CMasterView&) = delete;

    GUID typeId{};
    int32_t masterViewId = 0;
    // The master of the data form shown.
    GUID masterId{};
    // The master's property whose data set holds the lines.
    GUID linesPropertyId{};
    int32_t flags = 0;
    std::vector<std::unique_ptr<CLineView>> lineViews;
    bool usesDataCache = true;
    int32_t undoId = 0;
    bool changed = true;
    int32_t pendingUndoFlags = 0;

    // Its storage in the view's state: "MasterViewData", "LineViews" and
    // "Cache" (MasterViewState.cpp, FORMATS.md).
    HRESULT Save(IStorage* storage) const noexcept;
    HRESULT Load(IStorage* storage) noexcept;
    // The undo record of the master view and its rows: the view's ModelUndo
    // (ModelUndo.h).

    bool ShowsRootLine() const noexcept { return (flags & MVF_SHOW_ROOT_LINE) != 0; }
    int GetLineViewCount() const noexcept { return int(lineViews.size()); }

    // Linear searches taking the first match (the last match for the
    // variants from the back); -1 or null when nothing matches. GUID_NULL
    // finds the header row from the front and the closing row from the back.
    int IndexOfLineView(const GUID& lineId) const noexcept;
    int IndexOfLineViewByID(int lineViewId) const noexcept;
    int LastIndexOfLineView(const GUID& lineId) const noexcept;
    int LastIndexOfLineViewByID(int lineViewId) const noexcept;
    CLineView* FindLineView(const GUID& lineId) const noexcept;
    CLineView* FindLineViewByID(int lineViewId) const noexcept;
    // The same, looked for first at the index `next` (for a caller that asks
    // for rows in their order; a master's line view IDs are given one by one
    // from a counter, so the row found there is the one FindLineViewByID
    // finds); `next` then holds the index after the row found.
    CLineView* FindLineViewByID(int lineViewId, int& next) const noexcept;
    CLineView* FindLastLineView(const GUID& lineId) const noexcept;
    CLineView* FindLastLineViewByID(int lineViewId) const noexcept;

private:
    template <class Match>
    int IndexWhere(Match match, bool fromBack) const noexcept;
    CLineView* At(int index) const noexcept { return index < 0 ? nullptr : lineViews[size_t(index)].get(); }
};

}  // namespace tavrin::model
