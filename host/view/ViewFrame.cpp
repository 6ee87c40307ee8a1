/*
 * Hosts one form view inside a parent window, from finding its class to tearing it down. Open goes
 * from the site's document to its type manager, then to the view type manager, which names the
 * view's class; the view is set up step by step and kept only if every step succeeds.
 * LoadGuiProfile then adds the menus and bars the view describes, which the view can do without.
 * Close undoes all this in a fixed order and may be called repeatedly, so Open and the destructor
 * both begin with it.
 */
#include "ViewFrame.h"

#include "XmlNode.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvwin/windows.h>

namespace kvview {

namespace {

// Answers null if any step of the chain fails, so callers have one thing to check.
kv::ComPtr<IFormViewTypeManager> ViewTypeManager(IQMDocument* document, const GUID& viewTypeManagerID) noexcept
{
    kv::ComPtr<IFormViewTypeManager> manager;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<IUnknown> unknown;
    if (!document || FAILED(document->GetTypeManager(&types)) || !types ||
        FAILED(types->GetFormViewTypeManager(viewTypeManagerID, &unknown)) || !unknown)
        return manager;
    unknown->QueryInterface(IFormViewTypeManager::iid, manager.PutVoid());
    return manager;
}

kv::ComPtr<IQMDocument> SiteDocument(CViewSite* site) noexcept
{
    kv::ComPtr<IUnknown> unknown;
    kv::ComPtr<IQMDocument> document;
    if (site && SUCCEEDED(site->GetDocument(&unknown)) && unknown)
        unknown->QueryInterface(IQMDocument::iid, document.PutVoid());
    return document;
}

}  // namespace

// The list ends with an entry whose ID is zero and whose name is null. An empty list therefore
// gives a zero GUID, the same answer as a failure. The names and the array belong to the caller,
// and the ID is copied before they are freed.
GUID FirstFormViewType(IQMDocument* document, const GUID& viewTypeManagerID, const GUID& dataFormTypeID) noexcept
{
    GUID first{};
    kv::ComPtr<IFormViewTypeManager> manager = ViewTypeManager(document, viewTypeManagerID);
    FVTM_FORM_VIEW_TYPE_INFO_STRUCT* descs = nullptr;
    if (!manager || FAILED(manager->GetFormViewDescs(dataFormTypeID, &descs)) || !descs)
        return first;
    first = descs[0].guidTypeID;
    for (FVTM_FORM_VIEW_TYPE_INFO_STRUCT* d = descs; d->guidTypeID != GUID{} || d->bstrName; ++d)
        SysFreeString(d->bstrName);
    CoTaskMemFree(descs);
    return first;
}

CViewFrame::CViewFrame(CViewSite* site, HWND parent, HWND guiWindow) noexcept
    : m_site(site), m_parent(parent), m_guiWindow(guiWindow)
{
    // A failure leaves m_events null, and PumpMessages then only handles window messages.
    CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid, m_events.PutVoid());
}

CViewFrame::~CViewFrame() { Close(); }

HRESULT CViewFrame::Open(const GUID& viewTypeManagerID, const GUID& documentID, const GUID& dataFormID,
                         const GUID& formViewTypeID) noexcept
{
    Close();
    kv::ComPtr<IQMDocument> document = SiteDocument(m_site.Get());
    kv::ComPtr<IFormViewTypeManager> manager = ViewTypeManager(document.Get(), viewTypeManagerID);
    if (!manager)
        return E_FAIL;
    CLSID viewClass{};
    HRESULT hr = manager->GetFormViewCLSID(&viewClass);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IFormViewWindow> view;
    hr = CoCreateInstance(viewClass, nullptr, CLSCTX_ALL, IFormViewWindow::iid, view.PutVoid());
    if (FAILED(hr))
        return hr;
    // The view learns its site, document and form before its window is made, and Init comes last.
    // The chain stops at the first failure and hr keeps that step's code.
    if (FAILED(hr = view->SetSite(m_site.Get())) || FAILED(hr = view->SetDocID(documentID)) ||
        FAILED(hr = view->SetDataFormID(dataFormID)) || FAILED(hr = view->CreateWnd(m_parent)) ||
        FAILED(hr = view->Init(viewTypeManagerID, formViewTypeID))) {
        view->SetSite(nullptr);
        return hr;
    }
    // Members are set only now, so a failed Open leaves the frame closed. The former view is gone
    // by then in either case.
    m_view = view;
    m_viewTypeManagerID = viewTypeManagerID;
    m_formViewTypeID = formViewTypeID;
    m_dataFormID = dataFormID;
    m_viewClass = viewClass;
    if (m_undo)
        m_undo->AddRoot(m_view.Get());
    // This function is noexcept, so an exception leaving AddView would end the process.
    try {
        m_site->AddView(dataFormID, m_view.Get());
    } catch (...) {
    }
    LoadGuiProfile();
    return S_OK;
}

void CViewFrame::LoadGuiProfile() noexcept
{
    kv::Bstr text;
    if (!m_guiWindow || FAILED(m_view->GetGuiProfileDesc(&text)) || text.IsEmpty())
        return;
    CLSID guiClass{};
    if (FAILED(CLSIDFromProgID(u"QM.GUI", &guiClass)) ||
        FAILED(CoCreateInstance(guiClass, nullptr, CLSCTX_ALL, IGUI::iid, m_gui.PutVoid())) || !m_gui)
        return;
    // The root lays the profile's bands out in its window and the view in
    // the workspace between them; without a window it makes no profile.
    if (FAILED(m_gui->SetMainWindow(m_guiWindow))) {
        m_gui = nullptr;
        return;
    }
    kv::ComPtr<IXmlNodeElement> xml;
    kv::ComPtr<IGuiObjectFactory> factory;
    kv::ComPtr<IGUIProfile> profile;
    // CreateProfile comes last, so an earlier failure leaves no profile to delete. Clearing m_gui
    // then tells Close that nothing was bound.
    if (FAILED(kvhost::ParseXmlText(text.View(), &xml)) || !xml || FAILED(m_view->GetGuiObjectFactory(&factory)) ||
        FAILED(m_gui->CreateProfile(&m_profileID))) {
        m_gui = nullptr;
        return;
    }
    // Set as soon as the profile exists, so Close deletes it even if loading it fails further
    // down.
    m_hasProfile = true;
    // A text whose root is a "Profile" is handed over as the document;
    // otherwise its root element holds the profiles.
    kv::ComPtr<IXmlNodeElement> root;
    xml->GetFirstChildElement(nullptr, &root);
    kv::Bstr rootName;
    if (root)
        root->GetName(&rootName);
    IXmlNodeElement* parent = (!root || rootName.View() == u"Profile") ? xml.Get() : root.Get();
    // The framework loads the profile whose "Name" is the one asked for: the
    // view's own, the first "Profile" of its text ("Table1ViewProfile",
    // "NetFormViewDefProfile", ...). That name also keys the bands' saved
    // layout in the settings store.
    kv::ComPtr<IXmlNodeElement> first;
    kv::Bstr name;
    if (FAILED(parent->GetFirstChildElement(const_cast<LPWSTR>(u"Profile"), &first)) || !first ||
        FAILED(first->GetAttribute(const_cast<LPWSTR>(u"Name"), &name)))
        name = kv::Bstr();
    if (!name.IsEmpty() && SUCCEEDED(m_gui->GetProfile(m_profileID, &profile)) && profile &&
        SUCCEEDED(profile->Initialize(name, parent, factory.Get())) &&
        SUCCEEDED(m_gui->ActivateProfile(m_profileID)))
        m_gui->SetContainer(ViewWindow());
    m_site->BindGui(m_gui.Get());
}

void CViewFrame::Close() noexcept
{
    // The bars go first, while the view they serve still exists.
    if (m_gui) {
        m_site->BindGui(nullptr);
        if (m_hasProfile)
            m_gui->DeleteProfile(m_profileID);
        m_gui = nullptr;
        m_hasProfile = false;
    }
    if (!m_view)
        return;
    if (m_undo)
        m_undo->RemoveRoot(m_view.Get());
    m_site->RemoveView(m_view.Get());
    // The handle is taken while the view still has its site. Letting go of the site may already
    // destroy the window, hence the IsWindow check below.
    HWND window = ViewWindow();
    m_view->SetSite(nullptr);
    if (window && IsWindow(window))
        DestroyWindow(window);
    m_view = nullptr;
}

HWND CViewFrame::ViewWindow() const noexcept
{
    HWND window = nullptr;
    if (m_view)
        m_view->GetWindow(&window);
    return window;
}

void CViewFrame::Move(const RECT& rect) noexcept
{
    HWND window = ViewWindow();
    if (!window)
        return;
    // MoveWindow wants a size, not corners: a rect of 10, 20, 110, 70 gives a window 100 wide and
    // 50 high.
    MoveWindow(window, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
    ShowWindow(window, SW_SHOW);
}

// Returns once the queue is empty instead of waiting. Commit comes last, so changes queued by the
// message handlers are delivered in the same call.
void CViewFrame::PumpMessages() noexcept
{
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (m_events)
        m_events->Commit();
}

}  // namespace kvview
