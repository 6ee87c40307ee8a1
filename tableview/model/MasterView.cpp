/*
 * Searches a master view's rows by line ID or line view ID, from either end. The index methods
 * give IndexWhere a predicate and a direction, and the pointer methods pass the index on to At,
 * which turns -1 into null. The rows stay owned by lineViews.
 */
#include "model/MasterView.h"

namespace tavrin::model {

template <class Match>
int CMasterView::IndexWhere(Match match, bool fromBack) const noexcept
{
    const int count = GetLineViewCount();
    for (int k = 0; k < count; ++k) {
        // With three rows, the walk from the back visits 2, 1, 0; the index returned still counts
        // from the front.
        const int i = fromBack ? count - 1 - k : k;
        if (match(*lineViews[size_t(i)]))
            return i;
    }
    return -1;
}

int CMasterView::IndexOfLineView(const GUID& lineId) const noexcept
{
    return IndexWhere([&](const CLineView& l) { return l.lineId == lineId; }, false);
}

int CMasterView::IndexOfLineViewByID(int lineViewId) const noexcept
{
    return IndexWhere([&](const CLineView& l) { return l.lineViewId == lineViewId; }, false);
}

int CMasterView::LastIndexOfLineView(const GUID& lineId) const noexcept
{
    return IndexWhere([&](const CLineView& l) { return l.lineId == lineId; }, true);
}

int CMasterView::LastIndexOfLineViewByID(int lineViewId) const noexcept
{
    return IndexWhere([&](const CLineView& l) { return l.lineViewId == lineViewId; }, true);
}

CLineView* CMasterView::FindLineView(const GUID& lineId) const noexcept
{
    return At(IndexOfLineView(lineId));
}

CLineView* CMasterView::FindLineViewByID(int lineViewId) const noexcept
{
    return At(IndexOfLineViewByID(lineViewId));
}

CLineView* CMasterView::FindLineViewByID(int lineViewId, int& next) const noexcept
{
    int at = next;
    // After the last row was found, next equals the row count, hence the range test. A wrong guess
    // costs a full search, and next stays as it was when nothing matches.
    if (at < 0 || at >= GetLineViewCount() || lineViews[size_t(at)]->lineViewId != lineViewId)
        at = IndexOfLineViewByID(lineViewId);
    if (at >= 0)
        next = at + 1;
    return At(at);
}

CLineView* CMasterView::FindLastLineView(const GUID& lineId) const noexcept
{
    return At(LastIndexOfLineView(lineId));
}

CLineView* CMasterView::FindLastLineViewByID(int lineViewId) const noexcept
{
    return At(LastIndexOfLineViewByID(lineViewId));
}

}  // namespace tavrin::model
