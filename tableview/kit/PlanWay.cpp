// The three lookups from a form view to the plan.
#include "kit/PlanWay.h"

namespace tavrin::kit {

// The three lookups build on one another: GetDocument asks the site for its document, and
// GetDataForm and GetTypeManagers start from that document and stop at the first failure. Given
// outs are set to null before any host call, so a lookup that stops early does not leave the
// caller a stale pointer.
HRESULT SPlanWay::GetDocument(IQMDocument** document) const noexcept
{
    if (!document)
        return E_INVALIDARG;
    *document = nullptr;
    if (!site)
        return E_FAIL;
    // The site answers with a plain IUnknown. The ComPtr drops that reference on each return,
    // while the one made by QueryInterface goes to the caller.
    kv::ComPtr<IUnknown> unknown;
    if (FAILED(site->GetDocument(unknown.GetAddressOf())) || !unknown ||
        FAILED(unknown->QueryInterface(IQMDocument::iid, reinterpret_cast<void**>(document))) || !*document)
        return E_NOINTERFACE;
    return S_OK;
}

HRESULT SPlanWay::GetDataForm(IForm** form) const noexcept
{
    if (!form)
        return E_INVALIDARG;
    *form = nullptr;
    kv::ComPtr<IQMDocument> document;
    HRESULT hr = GetDocument(document.GetAddressOf());
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IFormManager> forms;
    hr = document->GetFormManager(forms.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!forms)
        return E_FAIL;
    return forms->GetForm(dataFormID, form);
}

HRESULT SPlanWay::GetTypeManagers(ITypeManager2** typeManager, IFormViewTypeManager** viewTypeManager) const noexcept
{
    if (typeManager)
        *typeManager = nullptr;
    if (viewTypeManager)
        *viewTypeManager = nullptr;
    kv::ComPtr<IQMDocument> document;
    HRESULT hr = GetDocument(document.GetAddressOf());
    if (FAILED(hr))
        return hr;
    kv::ComPtr<ITypeManager2> types;
    hr = document->GetTypeManager(types.GetAddressOf());
    if (FAILED(hr))
        return hr;
    if (!types)
        return E_FAIL;
    if (viewTypeManager) {
        kv::ComPtr<IUnknown> manager;
        if (FAILED(types->GetFormViewTypeManager(viewTypeManagerID, manager.GetAddressOf())) || !manager ||
            FAILED(manager->QueryInterface(IFormViewTypeManager::iid, reinterpret_cast<void**>(viewTypeManager))) ||
            !*viewTypeManager)
            return E_FAIL;
    }
    // Handed out last, so a failed view type manager lookup above leaves this out null. Detach
    // passes the reference on without another AddRef.
    if (typeManager)
        *typeManager = types.Detach();
    return S_OK;
}

}  // namespace tavrin::kit
