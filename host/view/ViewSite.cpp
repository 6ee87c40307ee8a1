/*
 * Answers a view's questions about its host from the window and document given at construction and
 * the GUI root bound later. The registered views stand in one list, which AddView extends,
 * RemoveView shrinks and both lookups read. A caller gets the IDs kept under a data form, then
 * turns an ID into its view. Each list entry holds a reference, so a registered view stays alive
 * until it is removed or the site goes.
 */
#include "ViewSite.h"

#include <algorithm>

namespace kvview {

HRESULT CViewSite::GetMainWindow(HWND* window) noexcept
{
    if (!window)
        return E_POINTER;
    *window = m_main;
    return S_OK;
}

HRESULT CViewSite::GetMainWindowObject(IMainWindow** window) noexcept
{
    if (window)
        *window = nullptr;
    return E_NOTIMPL;
}

HRESULT CViewSite::GetDocument(IUnknown** document) noexcept
{
    if (!document)
        return E_POINTER;
    *document = nullptr;
    if (!m_document)
        return E_FAIL;
    return m_document->QueryInterface(IQMDocument::iid, reinterpret_cast<void**>(document));
}

HRESULT CViewSite::GetGUIObjectByName(BSTR name, IUnknown** object) noexcept
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!m_gui)
        return E_FAIL;
    return m_gui->GetGUIObjectByName(name, object);
}

HRESULT CViewSite::GetHost(IFormViewsHolder** holder) noexcept
{
    if (!holder)
        return E_POINTER;
    *holder = this;
    AddRef();
    return S_OK;
}

HRESULT CViewSite::GetFormViewsID(GUID dataFormID, CountedLongs* viewIDs) noexcept
{
    if (!viewIDs)
        return E_POINTER;
    viewIDs->cElems = 0;
    viewIDs->pElems = nullptr;
    size_t count = size_t(std::count_if(m_views.begin(), m_views.end(),
                                        [&](const ShownView& v) { return v.dataFormID == dataFormID; }));
    if (count == 0)
        return S_OK;
    // Sized by the count above and freed by the caller with CoTaskMemFree. With views 1 and 3 on
    // the form asked for and 2 on another, it holds {1, 3}.
    auto* ids = static_cast<LONG*>(CoTaskMemAlloc(count * sizeof(LONG)));
    if (!ids)
        return E_OUTOFMEMORY;
    ULONG n = 0;
    for (const ShownView& v : m_views)
        if (v.dataFormID == dataFormID)
            ids[n++] = v.id;
    viewIDs->cElems = n;
    viewIDs->pElems = ids;
    return S_OK;
}

HRESULT CViewSite::GetFormViewByID(int viewID, IViewWindow** view) noexcept
{
    if (!view)
        return E_POINTER;
    *view = nullptr;
    for (const ShownView& v : m_views)
        if (v.id == viewID)
            return v.view.CopyTo(view);
    return E_INVALIDARG;
}

int CViewSite::AddView(const GUID& dataFormID, IViewWindow* view)
{
    // The counter never steps back, so a removed view's ID is not given to a later one.
    const int id = m_nextViewID++;
    m_views.push_back(ShownView{id, dataFormID, kv::ComPtr<IViewWindow>(view)});
    return id;
}

void CViewSite::RemoveView(IViewWindow* view) noexcept
{
    // Compares interface pointers, so it needs the very pointer given to AddView; an unknown one
    // changes nothing.
    m_views.erase(std::remove_if(m_views.begin(), m_views.end(),
                                 [&](const ShownView& v) { return v.view.Get() == view; }),
                  m_views.end());
}

}  // namespace kvview
