// The table model's lookups of master views, rows and cells by ID and by
// GUID, the zoom of rectangles and the font cache's records.
#include "model/TableModel.h"

#include <cstdint>
#include <cstdlib>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

// Scans from the front, so the first match wins if two master views share a GUID; -1 when none
// matches.
int CTableModel::IndexOfMasterView(const GUID& masterId) const noexcept
{
    for (size_t i = 0; i < masterViews_.size(); ++i)
        if (masterViews_[i]->masterId == masterId)
            return int(i);
    return -1;
}

int CTableModel::IndexOfMasterViewByID(int masterViewId) const noexcept
{
    for (size_t i = 0; i < masterViews_.size(); ++i)
        if (masterViews_[i]->masterViewId == masterViewId)
            return int(i);
    return -1;
}

// The returned pointer is borrowed: masterViews_ owns the view, so it dangles once that entry is
// removed. Null when the index lookup gives -1.
CMasterView* CTableModel::FindMasterView(const GUID& masterId) const noexcept
{
    const int at = IndexOfMasterView(masterId);
    return at < 0 ? nullptr : masterViews_[size_t(at)].get();
}

CMasterView* CTableModel::FindMasterViewByID(int masterViewId) const noexcept
{
    const int at = IndexOfMasterViewByID(masterViewId);
    return at < 0 ? nullptr : masterViews_[size_t(at)].get();
}

CLineView* CTableModel::FindLineViewByIDs(int masterViewId, int lineViewId) const noexcept
{
    const CMasterView* master = FindMasterViewByID(masterViewId);
    return master ? master->FindLineViewByID(lineViewId) : nullptr;
}

CLineView* CTableModel::FindLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept
{
    const CMasterView* master = FindMasterView(masterId);
    return master ? master->FindLineView(lineId) : nullptr;
}

CLineView* CTableModel::FindLastLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept
{
    const CMasterView* master = FindMasterView(masterId);
    return master ? master->FindLastLineView(lineId) : nullptr;
}

// Narrows from master to row to cell, and a miss at one step yields null without trying the next.
SCellView* CTableModel::FindCellViewByIDs(int masterViewId, int lineViewId, int viewCellId) const noexcept
{
    CLineView* line = FindLineViewByIDs(masterViewId, lineViewId);
    return line ? line->FindCellView(viewCellId) : nullptr;
}

namespace {

// value x zoom / 100, rounded half away from zero as MulDiv rounds; -1
// beyond an int.
int ZoomLength(int value, int zoom) noexcept
{
    // Widened before multiplying, since two ints can overflow an int product.
    const long long product = (long long)value * zoom;
    // Rounding the magnitude and restoring the sign afterwards keeps both signs symmetric: 333 at
    // 50 % gives (16650 + 50) / 100 = 167, and -333 gives -167.
    const long long scaled = (std::llabs(product) + 50) / 100;
    const long long result = product < 0 ? -scaled : scaled;
    return result > INT32_MAX || result < INT32_MIN ? -1 : int(result);
}

}  // namespace

void CTableModel::ScaleRect(RECT* rect) const noexcept
{
    if (!rect)
        return;
    // Edges are scaled separately, so rectangles sharing an edge still touch, but a width may
    // differ from the scaled width: 1 to 2 at 150 % becomes 2 to 3.
    rect->left = ZoomLength(rect->left, zoom_);
    rect->top = ZoomLength(rect->top, zoom_);
    rect->right = ZoomLength(rect->right, zoom_);
    rect->bottom = ZoomLength(rect->bottom, zoom_);
}

uint16_t CTableModel::FindOrAddFont(const model::FontRecord& font)
{
    // Searched before the limit check, so a known font keeps its index even when the cache is
    // full.
    const int found = fontCache_.Find(font);
    if (found >= 0)
        return uint16_t(found);
    if (fontCache_.Count() >= kMaxCachedFonts)
        return 0;
    const int added = fontCache_.Add(font);
    // A negative result must not reach the cast, which would turn -1 into 65535.
    return added < 0 ? 0 : uint16_t(added);
}

}  // namespace tavrin
