// SPlanWay: the way from a form view to the plan: the host's site, the data
// form the view shows and the view type manager it was initialised from,
// with the three lookups every view makes along it. CFormViewBase keeps one
// and answers GetDocument, GetDataForm and GetTypeManagers through it; a
// view's COM-free model is handed the same way. Every host object met on the
// way is released before a lookup returns; only out-parameters keep a
// reference.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/types.h>

#include "idl/FormView.h"
#include "idl/Host.h"

namespace tavrin::kit {

struct SPlanWay {
    kv::ComPtr<IViewWindowSite> site;
    GUID dataFormID{};
    GUID viewTypeManagerID{};

    // The site's document as IQMDocument: E_INVALIDARG for a null out,
    // E_FAIL without a site, E_NOINTERFACE when the site gives no such
    // document.
    HRESULT GetDocument(IQMDocument** document) const noexcept;
    // The data form through the document's form manager: E_INVALIDARG for a
    // null out, else the first failing call's answer (E_FAIL for a missing
    // form manager).
    HRESULT GetDataForm(IForm** form) const noexcept;
    // The document's type manager and the view type manager of
    // viewTypeManagerID; either out may be null. The first failing call's
    // answer (E_FAIL for a missing type manager); E_FAIL when the view type
    // manager is wanted and missing or not a form view type manager.
    HRESULT GetTypeManagers(ITypeManager2** typeManager, IFormViewTypeManager** viewTypeManager) const noexcept;
};

}  // namespace tavrin::kit
