// CViewFrame: the host's frame around one form view. It makes the view by the
// class its view type manager names and drives it in the contract's order
// (SetSite, SetDocID, SetDataFormID, CreateWnd, Init), hands the view's GUI
// profile and command factory to the GUI framework when one is registered,
// delivers the event service's change batches from its message loop, and on
// closing releases the GUI profile before the view. The view's state is kept
// with the plan: one storage per view in the plan's "Views" storage
// (host/FORMATS.md), handed to the view's Save and, once it is initialised,
// to its Load; the view is a root of the plan's undo driver while it is open.
#pragma once

#include "ViewSite.h"

#include "idl/Host.h"

#include <kvcom/ptr.h>

#include <string>

namespace kvview {

// The first form view type that a view type manager offers for a data form
// type; GUID_NULL when it offers none.
GUID FirstFormViewType(IQMDocument* document, const GUID& viewTypeManagerID, const GUID& dataFormTypeID) noexcept;

class CViewFrame {
public:
    // site: the host's view site (its document is the views' document);
    // parent: the window the view window goes into; guiWindow: the main
    // window in which the GUI framework shows the view's menus and bands,
    // with the view in the workspace between them (null: the view gets no
    // GUI profile, as in a headless picture of the view alone).
    CViewFrame(CViewSite* site, HWND parent, HWND guiWindow = nullptr) noexcept;
    ~CViewFrame();
    CViewFrame(const CViewFrame&) = delete;
    CViewFrame& operator=(const CViewFrame&) = delete;

    // Creates the view of a data form with a form view type of the view type
    // manager, sites it and initialises it. The first failing step's HRESULT;
    // on failure nothing stays open.
    HRESULT Open(const GUID& viewTypeManagerID, const GUID& documentID, const GUID& dataFormID,
                 const GUID& formViewTypeID) noexcept;
    // Releases the GUI profile, then the view (its window goes with it).
    void Close() noexcept;

    // The undo driver whose root the open view is (null: none). Set before
    // Open or while a view is open.
    void SetUndoDriver(IUndoDriver* driver) noexcept;
    // Stores the open view's state in `views`: its entry (replaced when the
    // same view has one) with the view's identity and its own storage.
    HRESULT SaveState(IStorage* views) noexcept;
    // Hands the open view the state its entry in `views` keeps. S_FALSE when
    // there is none; a state the view refuses is answered, after the view has
    // been initialised again from its type.
    HRESULT LoadState(IStorage* views) noexcept;

    IFormViewWindow* View() const noexcept { return m_view.Get(); }
    HWND ViewWindow() const noexcept;
    // Places the view window over the rectangle of the parent and shows it.
    void Move(const RECT& rect) noexcept;
    // Dispatches the queued window messages, then delivers the event
    // service's pending change batches to the views.
    void PumpMessages() noexcept;
    // The GUI root that holds the view's profile (null without a GUI window
    // or without "QM.GUI").
    IGUI* Gui() const noexcept { return m_gui.Get(); }

private:
    void LoadGuiProfile() noexcept;
    // The name of the entry of the open view in `views`, or empty.
    std::u16string FindStateEntry(IStorage* views) const noexcept;

    kv::ComPtr<CViewSite> m_site;
    HWND m_parent;
    HWND m_guiWindow;
    kv::ComPtr<IFormViewWindow> m_view;
    kv::ComPtr<IEventService> m_events;
    kv::ComPtr<IGUI> m_gui;
    kv::ComPtr<IUndoDriver> m_undo;
    // What Open was given: the identity the view's stored state goes under.
    GUID m_viewTypeManagerID{};
    GUID m_formViewTypeID{};
    GUID m_dataFormID{};
    CLSID m_viewClass{};
    GUID m_profileID{};
    bool m_hasProfile = false;
};

}  // namespace kvview
