// The plan source's way from the model to the plan: a master view's master
// and line set, the lines it shows, a line by its ID; the selection's header
// rows, the form's single-master flag; the print engine's paper for the
// layout and its page for the page plan.
#include "source/TableFormView.h"

#include "kit/PrintPage.h"

#include <kvcom/variant.h>

#include <cstdint>
#include <cstdlib>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

// Walks from the plan to the data form to the master, holding each in a local pointer, so a step
// that fails releases what came before and leaves out untouched. A call that succeeds but yields
// null counts as a failure. With a null out it serves as a plain existence test.
bool CTableFormView::GetMasterObject(const CMasterView* masterView, IMaster** out) const noexcept
{
    if (!masterView)
        return false;
    kv::ComPtr<IForm> form;
    if (FAILED(plan_.GetDataForm(form.GetAddressOf())) || !form)
        return false;
    kv::ComPtr<IMaster> master;
    if (FAILED(form->GetMaster(masterView->masterId, master.GetAddressOf())) || !master)
        return false;
    if (out)
        *out = master.Detach();
    return true;
}

bool CTableFormView::GetMasterObjectByID(int masterViewId, IMaster** out) const noexcept
{
    return GetMasterObject(model_.FindMasterViewByID(masterViewId), out);
}

// Goes on from GetMasterObject through the property of linesPropertyId to the root line, and
// writes out only once every step has succeeded.
bool CTableFormView::GetDataSet(const CMasterView* masterView, ILine** out) const noexcept
{
    if (!out)
        return false;
    kv::ComPtr<IMaster> master;
    if (!GetMasterObject(masterView, master.GetAddressOf()))
        return false;
    kv::ComPtr<IProperty> property;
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
    // Cleared first, so a master without a view or a line set gives an empty list and not the
    // caller's old IDs.
    out.clear();
    const CMasterView* masterView = model_.FindMasterView(masterId);
    kv::ComPtr<ILine> root;
    if (!masterView || !GetDataSet(masterView, root.GetAddressOf()))
        return;
    if (masterView->ShowsRootLine()) {
        GUID rootId{};
        if (SUCCEEDED(root->GetID(&rootId)))
            out.push_back(rootId);
    }
    tagCAUUID ids{};
    if (SUCCEEDED(root->GetSubLineIDs(GUID{}, &ids, FALSE))) {
        // The insert below can throw when memory runs out; the guard frees the host's array on
        // that way too.
        struct Free {
            GUID* p;
            ~Free() { CoTaskMemFree(p); }
        } freeIds{ids.pElems};
        if (ids.pElems)
            out.insert(out.end(), ids.pElems, ids.pElems + ids.cElems);
    }
}

// The root line is matched by its own ID, and only where the master view shows it; any other ID is
// asked of the root as a sub-line. Since a miss writes nothing, callers must start with a null
// pointer to tell the two cases apart.
void CTableFormView::GetLineObject(const CMasterView* masterView, ILine** out, const GUID& lineId) const noexcept
{
    if (!masterView || !out)
        return;
    kv::ComPtr<ILine> root;
    if (!GetDataSet(masterView, root.GetAddressOf()))
        return;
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
    for (const auto& masterView : model_.MasterViews()) {
        GetLineObject(masterView.get(), out, lineId);
        // A non-null pointer passed in would end the search here after the first master view.
        if (*out)
            return;
    }
}

bool CTableFormView::IsHeaderLine(const SSelItem& item) const noexcept
{
    if (item.master == -1 || item.line == -1)
        return false;
    const model::CMasterView* masterView = model_.FindMasterViewByID(item.master);
    // RefreshLines puts the header row in front and gives it a new ID each time, so an item kept
    // from before a line refresh no longer matches.
    return masterView && !masterView->lineViews.empty() &&
           masterView->lineViews.front()->lineViewId == item.line;
}

HRESULT CTableFormView::BuildPrintPlan(bool selectionOnly, STablePrintPlan& plan) const
{
    kit::SPrintPage page;
    if (HRESULT hr = kit::ReadPrintPage(printEngine_.Get(), page); FAILED(hr))
        return hr;
    // Checked before PlanPages; plan is assigned only past both checks, so a failed call leaves it
    // as it was.
    if (!page.HasPrintableArea())
        return E_FAIL;
    plan = model_.PlanPages(page.printableWidth, page.printableHeight, selectionOnly);
    return S_OK;
}

bool CTableFormView::PaperWidth(int* width) const noexcept
{
    int size[2] = {0, 0};
    if (!printEngine_ || FAILED(printEngine_->GetPaperSize(size)))
        return false;
    *width = size[0];
    return true;
}

bool CTableFormView::UserMargins(RECT* margins) const noexcept
{
    // Read into a local first, so a failing engine call leaves the caller's rectangle unchanged.
    RECT engineMargins{};
    if (!printEngine_ || FAILED(printEngine_->GetUserMargins(&engineMargins)))
        return false;
    *margins = engineMargins;
    return true;
}

bool CTableFormView::IsSingleMasterForm() const noexcept
{
    kv::ComPtr<IForm> form;
    if (FAILED(plan_.GetDataForm(&form)) || !form)
        return false;
    int flags = 0;
    // Only bit 0 counts: flags 5 give true, flags 4 give false, and flags that cannot be read give
    // false too.
    return SUCCEEDED(form->GetFlags(&flags)) && (flags & 1) != 0;
}

}  // namespace tavrin
