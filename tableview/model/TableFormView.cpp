/*
 * Finds the model's master, line and cell views by ID or GUID, and goes from a master view to the
 * host's data behind it. The view lookups are chained, a master view first, then its line, then
 * the cell, and a miss at one step comes out as null at the end. The way to the data is chained
 * too: the plan gives the form, the form the master, the master's lines property the root line,
 * and line IDs and line objects are read from that root. Interim host references sit in smart
 * pointers, and an out-parameter gets one only by Detach after the last step succeeded.
 */
#include "model/TableFormView.h"

#include <kvcom/variant.h>

#include <cstdint>
#include <cstdlib>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

// A linear search in the order of masterViews_; the first match wins.
int CTableFormView::IndexOfMasterView(const GUID& masterId) const noexcept
{
    for (size_t i = 0; i < masterViews_.size(); ++i)
        if (masterViews_[i]->masterId == masterId)
            return int(i);
    return -1;
}

int CTableFormView::IndexOfMasterViewByID(int masterViewId) const noexcept
{
    for (size_t i = 0; i < masterViews_.size(); ++i)
        if (masterViews_[i]->masterViewId == masterViewId)
            return int(i);
    return -1;
}

// The pointer is borrowed: masterViews_ keeps the ownership, so it is good only while that master
// view stays in the list.
CMasterView* CTableFormView::FindMasterView(const GUID& masterId) const noexcept
{
    const int at = IndexOfMasterView(masterId);
    return at < 0 ? nullptr : masterViews_[size_t(at)].get();
}

CMasterView* CTableFormView::FindMasterViewByID(int masterViewId) const noexcept
{
    const int at = IndexOfMasterViewByID(masterViewId);
    return at < 0 ? nullptr : masterViews_[size_t(at)].get();
}

CLineView* CTableFormView::FindLineViewByIDs(int masterViewId, int lineViewId) const noexcept
{
    const CMasterView* master = FindMasterViewByID(masterViewId);
    return master ? master->FindLineViewByID(lineViewId) : nullptr;
}

CLineView* CTableFormView::FindLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept
{
    const CMasterView* master = FindMasterView(masterId);
    return master ? master->FindLineView(lineId) : nullptr;
}

CLineView* CTableFormView::FindLastLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept
{
    const CMasterView* master = FindMasterView(masterId);
    return master ? master->FindLastLineView(lineId) : nullptr;
}

SCellView* CTableFormView::FindCellViewByIDs(int masterViewId, int lineViewId, int viewCellId) const noexcept
{
    CLineView* line = FindLineViewByIDs(masterViewId, lineViewId);
    return line ? line->FindCellView(viewCellId) : nullptr;
}

namespace {

// value x zoom / 100, rounded half away from zero as MulDiv rounds; -1
// beyond an int.
int ZoomLength(int value, int zoom) noexcept
{
    // The product is taken in 64 bits, so a large length times the zoom cannot overflow before the
    // range test below.
    const long long product = (long long)value * zoom;
    // Half is added to the magnitude and the sign put back afterwards: 333 at 150 % is 49950, plus
    // 50 is 50000, so 500; -333 gives -500.
    const long long scaled = (std::llabs(product) + 50) / 100;
    const long long result = product < 0 ? -scaled : scaled;
    return result > INT32_MAX || result < INT32_MIN ? -1 : int(result);
}

}  // namespace

// Edges are scaled one by one, not as origin and size, so rectangles that share an edge still
// share it afterwards. A width may round away: at 50 % the edges 1 and 2 both become 1.
void CTableFormView::ScaleRect(RECT* rect) const noexcept
{
    if (!rect)
        return;
    rect->left = ZoomLength(rect->left, zoom_);
    rect->top = ZoomLength(rect->top, zoom_);
    rect->right = ZoomLength(rect->right, zoom_);
    rect->bottom = ZoomLength(rect->bottom, zoom_);
}

bool CTableFormView::GetMasterObject(const CMasterView* masterView, IMaster** out) const noexcept
{
    if (!masterView)
        return false;
    kv::ComPtr<IForm> form;
    // Success with a null form counts as failure, as does a null master below.
    if (FAILED(plan_.GetDataForm(form.GetAddressOf())) || !form)
        return false;
    kv::ComPtr<IMaster> master;
    if (FAILED(form->GetMaster(masterView->masterId, master.GetAddressOf())) || !master)
        return false;
    // Without out the call is a mere test of existence, and the smart pointer releases the master.
    if (out)
        *out = master.Detach();
    return true;
}

bool CTableFormView::GetMasterObjectByID(int masterViewId, IMaster** out) const noexcept
{
    return GetMasterObject(FindMasterViewByID(masterViewId), out);
}

bool CTableFormView::GetDataSet(const CMasterView* masterView, ILine** out) const noexcept
{
    if (!out)
        return false;
    kv::ComPtr<IMaster> master;
    if (!GetMasterObject(masterView, master.GetAddressOf()))
        return false;
    kv::ComPtr<IProperty> property;
    // masterView is known to be non-null here, because GetMasterObject has already refused null.
    if (FAILED(master->GetPropertyByID(masterView->linesPropertyId, property.GetAddressOf())) || !property)
        return false;
    kv::ComPtr<ILine> root;
    if (FAILED(property->GetDataSet(root.GetAddressOf())) || !root)
        return false;
    *out = root.Detach();
    return true;
}

void CTableFormView::CollectLineIDs(std::vector<GUID>& out, const GUID& masterId) const
{
    // Cleared before anything can fail, so a caller never sees IDs left from an earlier call.
    out.clear();
    const CMasterView* masterView = FindMasterView(masterId);
    kv::ComPtr<ILine> root;
    if (!masterView || !GetDataSet(masterView, root.GetAddressOf()))
        return;
    // An unreadable root ID only drops the root from the list; the sub-lines are still collected.
    if (masterView->ShowsRootLine()) {
        GUID rootId{};
        if (SUCCEEDED(root->GetID(&rootId)))
            out.push_back(rootId);
    }
    tagCAUUID ids{};
    if (SUCCEEDED(root->GetSubLineIDs(GUID{}, &ids, FALSE))) {
        // The array comes from the host and is the caller's to free; the guard does so even when
        // the insert below throws.
        struct Free {
            GUID* p;
            ~Free() { CoTaskMemFree(p); }
        } freeIds{ids.pElems};
        if (ids.pElems)
            out.insert(out.end(), ids.pElems, ids.pElems + ids.cElems);
    }
}

void CTableFormView::GetLineObject(const CMasterView* masterView, ILine** out, const GUID& lineId) const noexcept
{
    if (!masterView || !out)
        return;
    kv::ComPtr<ILine> root;
    if (!GetDataSet(masterView, root.GetAddressOf()))
        return;
    // The root matches only in a master view that shows it; otherwise, or when its ID cannot be
    // read, the lookup goes on to GetSubLine.
    if (masterView->ShowsRootLine()) {
        GUID rootId{};
        if (SUCCEEDED(root->GetID(&rootId)) && rootId == lineId) {
            *out = root.Detach();
            return;
        }
    }
    kv::ComPtr<ILine> line;
    if (SUCCEEDED(root->GetSubLine(lineId, line.GetAddressOf())) && line)
        *out = line.Detach();
}

void CTableFormView::FindLineObject(ILine** out, const GUID& lineId) const noexcept
{
    if (!out)
        return;
    for (const auto& masterView : masterViews_) {
        GetLineObject(masterView.get(), out, lineId);
        // GetLineObject leaves out alone on a miss, so a pointer that was non-null on entry would
        // end the search at the first master view.
        if (*out)
            return;
    }
}

bool CTableFormView::IsHeaderLine(const SSelItem& item) const noexcept
{
    if (item.master == -1 || item.line == -1)
        return false;
    const model::CMasterView* masterView = FindMasterViewByID(item.master);
    // The test for emptiness must come before front(). Visibility plays no part: a hidden first
    // line view is still the header.
    return masterView && !masterView->lineViews.empty() &&
           masterView->lineViews.front()->lineViewId == item.line;
}

bool CTableFormView::IsSingleMasterForm() const noexcept
{
    kv::ComPtr<IForm> form;
    if (FAILED(plan_.GetDataForm(&form)) || !form)
        return false;
    int flags = 0;
    return SUCCEEDED(form->GetFlags(&flags)) && (flags & 1) != 0;
}

}  // namespace tavrin
