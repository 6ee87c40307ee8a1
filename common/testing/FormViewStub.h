// A form view for the tests that is also its own site and view holder: it is
// the only view of every form (ID 7) and bears `title`; every other slot of
// IFormViewWindow, IViewWindowSite and IFormViewsHolder answers E_NOTIMPL. A
// fake derives from it, names its further interfaces and overrides the slots
// it plays.
#pragma once

#include <kvcom/object.h>

#include "idl/FormView.h"

#include <string>

namespace common::testing {

template <class Derived, class... Extra>
class FormViewStub : public kv::ComImpl<Derived, IFormViewWindow, IViewWindowSite, IFormViewsHolder, Extra...> {
public:
    static constexpr int kViewID = 7;
    std::u16string title;

    // IOleWindow, IViewWindow, IFormViewWindow
    HRESULT GetWindow(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT ContextSensitiveHelp(BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IViewWindowSite*) noexcept override { return E_NOTIMPL; }
    HRESULT GetSite(IViewWindowSite** site) noexcept override
    {
        this->AddRef();
        *site = this;
        return S_OK;
    }
    HRESULT CreateWnd(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT LoadRebar(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT SaveRebar(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT GetViewType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetViewTypeName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTitle(BSTR* out) noexcept override
    {
        *out = SysAllocString(title.c_str());
        return S_OK;
    }
    HRESULT GetMenu(HMENU*) noexcept override { return E_NOTIMPL; }
    HRESULT GetAccelerators(HACCEL*) noexcept override { return E_NOTIMPL; }
    HRESULT GetGuiProfileDesc(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT GetGuiObjectFactory(IGuiObjectFactory**) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateContent() noexcept override { return E_NOTIMPL; }
    HRESULT GetPermanentStatus(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT TryLoadFromHGlobal(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT TrySaveToHGlobal(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT SetReadOnly(LONG) noexcept override { return E_NOTIMPL; }
    HRESULT Init(GUID, GUID) noexcept override { return E_NOTIMPL; }
    HRESULT SetDocID(GUID) noexcept override { return E_NOTIMPL; }
    HRESULT GetDataFormID(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT SetDataFormID(GUID) noexcept override { return E_NOTIMPL; }

    // IViewWindowSite, IFormViewsHolder: this view is the form's only one.
    HRESULT GetMainWindow(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMainWindowObject(IMainWindow**) noexcept override { return E_NOTIMPL; }
    HRESULT GetDocument(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT GetGUIObjectByName(BSTR, IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IFormViewsHolder** holder) noexcept override
    {
        this->AddRef();
        *holder = this;
        return S_OK;
    }
    HRESULT GetFormViewsID(GUID, CountedLongs* ids) noexcept override
    {
        ids->cElems = 1;
        ids->pElems = static_cast<LONG*>(CoTaskMemAlloc(sizeof(LONG)));
        ids->pElems[0] = kViewID;
        return S_OK;
    }
    HRESULT GetFormViewByID(int id, IViewWindow** view) noexcept override
    {
        if (id != kViewID)
            return E_INVALIDARG;
        this->AddRef();
        *view = this;
        return S_OK;
    }
};

}  // namespace common::testing
