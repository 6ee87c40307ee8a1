// CViewSite: what a form view sees of the host that shows it
// (IViewWindowSite): the main window, the document, the GUI objects of the
// active profile and the list of the host's views per data form
// (IFormViewsHolder). The views register with it through their frames.
#pragma once

#include "idl/FormView.h"
#include "idl/Host.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <vector>

namespace kvview {

class CViewSite : public kv::ComImpl<CViewSite, IViewWindowSite, IFormViewsHolder> {
public:
    CViewSite(HWND mainWindow, IQMDocument* document) noexcept : m_main(mainWindow), m_document(document) {}

    // IViewWindowSite
    HRESULT GetMainWindow(HWND* window) noexcept override;
    HRESULT GetMainWindowObject(IMainWindow** window) noexcept override;
    HRESULT GetDocument(IUnknown** document) noexcept override;
    // From the GUI root's active profile; E_FAIL while no GUI root is bound.
    HRESULT GetGUIObjectByName(BSTR name, IUnknown** object) noexcept override;
    HRESULT GetHost(IFormViewsHolder** holder) noexcept override;
    // IFormViewsHolder
    HRESULT GetFormViewsID(GUID dataFormID, CountedLongs* viewIDs) noexcept override;
    HRESULT GetFormViewByID(int viewID, IViewWindow** view) noexcept override;

    // The GUI root whose profile the views' GUI objects come from (null: none).
    void BindGui(IGUI* gui) noexcept { m_gui = gui; }
    // A view of a data form; its ID for GetFormViewByID (IDs start at 1).
    int AddView(const GUID& dataFormID, IViewWindow* view);
    void RemoveView(IViewWindow* view) noexcept;

protected:
    ~CViewSite() override = default;

private:
    struct ShownView {
        int id;
        GUID dataFormID;
        kv::ComPtr<IViewWindow> view;
    };
    HWND m_main;
    kv::ComPtr<IQMDocument> m_document;
    kv::ComPtr<IGUI> m_gui;
    std::vector<ShownView> m_views;
    int m_nextViewID = 1;
};

}  // namespace kvview
