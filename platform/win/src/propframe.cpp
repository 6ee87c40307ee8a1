// The property frame over IPropertyPage objects.
#include "state.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/pagesite.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <vector>

namespace {

// Shows a modal dialog with one tab per property page and applies the pages' changes to the given
// objects. RunFrame creates the pages, connects each to a site and to the objects, then runs the
// dialog; FrameProc switches pages and handles OK, Cancel and Apply. Both work on one Frame on
// RunFrame's stack, which the sites and the dialog reach by pointer. Sites must therefore be
// detached from it before RunFrame returns. At most one page is current at a time, and it is
// deactivated before the dialog goes away.
struct Frame;

using PageSite = kv::win::PropertyPageSite<Frame>;

// A page with its site and the title and size it reported. The site's index is this entry's
// position in Frame::pages, so entries must not be reordered while the frame runs.
struct Page {
    kv::ComPtr<IPropertyPage> page;
    kv::ComPtr<PageSite> site;
    std::u16string title;
    SIZE size{};
    bool dirty = false;  // told DIRTY since the last Apply
};

struct Frame {
    std::vector<Page> pages;
    HWND dlg = nullptr;
    // Index of the active page, or -1 for none.
    int current = -1;
    // Filled by Layout and passed to each page on activation, so Layout has to run before the
    // first Activate.
    RECT pageRect{};
    POINT at{};

    // Returns a reference so the flag can be set through it. The index is not checked and must be
    // within pages.
    bool& PageDirtyFlag(size_t index) { return pages[index].dirty; }
};

void UpdateApply(Frame& f);

// A page counts as changed if its flag is set or if it says so itself. IsPageDirty answers S_OK
// for changed and S_FALSE for unchanged, both success codes, hence the exact comparison.
bool PageDirty(Page& p) { return p.dirty || p.page->IsPageDirty() == S_OK; }

void UpdateApply(Frame& f)
{
    bool any = false;
    for (auto& p : f.pages)
        any = any || PageDirty(p);
    if (HWND apply = GetDlgItem(f.dlg, ID_APPLY_NOW))
        EnableWindow(apply, any ? TRUE : FALSE);
}

void Activate(Frame& f, int index)
{
    // Choosing the current tab again does nothing. The range check also catches the -1 that
    // TCM_GETCURSEL gives when no tab is selected.
    if (index == f.current || index < 0 || index >= (int)f.pages.size())
        return;
    if (f.current >= 0)
        f.pages[(size_t)f.current].page->Deactivate();
    f.current = index;
    IPropertyPage* p = f.pages[(size_t)index].page.Get();
    if (SUCCEEDED(p->Activate(f.dlg, &f.pageRect, TRUE)))
        p->Show(SW_SHOW);
}

// May be called repeatedly: OK and Cancel call it before ending the dialog and WM_DESTROY calls it
// again, when current is already -1.
void DeactivateCurrent(Frame& f)
{
    if (f.current >= 0)
        f.pages[(size_t)f.current].page->Deactivate();
    f.current = -1;
}

// Applies every dirty page; a page that fails becomes the current one and
// the frame stays open.
bool ApplyAll(Frame& f)
{
    for (size_t i = 0; i < f.pages.size(); ++i) {
        Page& p = f.pages[i];
        if (!PageDirty(p))
            continue;
        // Stops at the first failure. Pages before it have been applied and stay so, while this
        // one keeps its flag and is tried again next time.
        if (FAILED(p.page->Apply())) {
            // Apply runs the page's own code, which may have closed the dialog, so the window is
            // checked before use.
            if (kvw::Alive(f.dlg)) {
                // TCM_SETCURSEL sends no TCN_SELCHANGE, so the page has to be switched explicitly.
                SendDlgItemMessageW(f.dlg, IDC_PROPFRAME_TABS, TCM_SETCURSEL, i, 0);
                Activate(f, (int)i);
            }
            return false;
        }
        p.dirty = false;
    }
    if (kvw::Alive(f.dlg))
        UpdateApply(f);
    return true;
}



void Layout(Frame& f)
{
    // The page area must fit every page, so width and height are maximised separately: pages of
    // 200 x 100 and 150 x 180 give 200 x 180.
    int pw = 0, ph = 0;
    for (auto& p : f.pages) {
        pw = std::max(pw, (int)p.size.cx);
        ph = std::max(ph, (int)p.size.cy);
    }
    POINT tabOrigin{};
    kvw::LayOutPropertyDialog(f.dlg, GetDlgItem(f.dlg, IDC_PROPFRAME_TABS), SIZE{pw, ph}, false, &f.at, tabOrigin,
                              f.pageRect);
}

INT_PTR FrameProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null until WM_INITDIALOG stores the pointer, and messages can arrive before that; the other
    // cases therefore test f.
    auto* f = reinterpret_cast<Frame*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        f = reinterpret_cast<Frame*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        f->dlg = dlg;
        HWND tabs = GetDlgItem(dlg, IDC_PROPFRAME_TABS);
        for (size_t i = 0; i < f->pages.size(); ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = f->pages[i].title.data();
            SendMessageW(tabs, TCM_INSERTITEMW, i, (LPARAM)&item);
        }
        SendMessageW(tabs, TCM_SETCURSEL, 0, 0);
        // Layout sets the page rectangle that Activate needs, and UpdateApply comes last so that
        // it sees the pages after activation.
        Layout(*f);
        Activate(*f, 0);
        UpdateApply(*f);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (f && hdr && hdr->idFrom == IDC_PROPFRAME_TABS && hdr->code == TCN_SELCHANGE)
            Activate(*f, (int)SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
        return FALSE;
    }
    case WM_COMMAND:
        if (!f)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // If a page refuses its changes the dialog stays open, with that page in front.
            if (ApplyAll(*f)) {
                DeactivateCurrent(*f);
                EndDialog(dlg, IDOK);
            }
            return TRUE;
        case IDCANCEL:
            DeactivateCurrent(*f);
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case ID_APPLY_NOW:
            ApplyAll(*f);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (f) {
            // Covers closing by a route other than the buttons, while the pages' parent window
            // still exists. The handle is dropped afterwards.
            DeactivateCurrent(*f);
            f->dlg = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

HRESULT RunFrame(HWND owner, int x, int y, LPCOLESTR caption, ULONG cObjects, IUnknown** objects, ULONG cPages,
                 const CLSID* clsids, LCID lcid)
{
    if ((cObjects && !objects) || (cPages && !clsids))
        return E_INVALIDARG;
    // With no pages there is nothing to show, which counts as success.
    if (cPages == 0)
        return S_OK;
    Frame f;
    f.at = POINT{x, y};
    // The position is relative to the owner's client area; without a valid owner it is taken as
    // screen coordinates.
    if (owner && IsWindow(owner))
        ClientToScreen(owner, &f.at);
    HRESULT hr = S_OK;
    // The sites lose their frame pointer first: a page may still hold a reference to its site
    // after the Frame is gone. Then each page lets go of the objects and of the site, which undoes
    // the mutual references.
    auto release = [&] {
        for (auto& p : f.pages) {
            if (p.site)
                p.site->frame = nullptr;
            if (p.page) {
                p.page->SetObjects(0, nullptr);
                p.page->SetPageSite(nullptr);
            }
        }
        f.pages.clear();
    };
    f.pages.reserve(cPages);
    for (ULONG i = 0; i < cPages; ++i) {
        Page p;
        hr = CoCreateInstance(clsids[i], nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid,
                              reinterpret_cast<void**>(p.page.ReleaseAndGetAddressOf()));
        // One page that cannot be set up fails the whole frame. This page is not in the list yet
        // and is released by its own smart pointers; those already added go through release.
        if (FAILED(hr))
            break;
        hr = kv::CreateObject(p.site.ReleaseAndGetAddressOf());
        if (FAILED(hr))
            break;
        p.site->frame = &f;
        p.site->index = f.pages.size();
        p.site->lcid = lcid;
        // Added before SetPageSite, so that calls the page makes through its site find its entry
        // by index, and so that release covers it if a later step fails.
        f.pages.push_back(std::move(p));
        Page& added = f.pages.back();
        if (FAILED(hr = added.page->SetPageSite(added.site.Get())))
            break;
        if (FAILED(hr = added.page->SetObjects(cObjects, objects)))
            break;
        PROPPAGEINFO info{sizeof info};
        // A page without information is still shown, with an empty title and size 0.
        if (SUCCEEDED(added.page->GetPageInfo(&info))) {
            if (info.pszTitle)
                added.title = info.pszTitle;
            added.size = info.size;
            // GetPageInfo hands its strings over to the caller, so they are freed here, after the
            // title has been copied.
            CoTaskMemFree(info.pszTitle);
            CoTaskMemFree(info.pszDocString);
            CoTaskMemFree(info.pszHelpFile);
        }
    }
    if (FAILED(hr)) {
        release();
        return hr;
    }
    static const KvDialogItem items[] = {
        {u"SysTabControl32", u"", IDC_PROPFRAME_TABS, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 4, 4,
         200, 150},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 50, 14},
        {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 50, 14},
        {u"BUTTON", u"Применить", ID_APPLY_NOW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 0, 0, 50,
         14},
    };
    KvDialogTemplate t{};
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    t.exStyle = WS_EX_CONTROLPARENT;
    t.cx = 212;
    t.cy = 180;
    t.caption = caption ? caption : u"";
    t.items = items;
    // Must match the number of entries in items.
    t.itemCount = 4;
    // Runs until EndDialog, so the pointer to the local Frame stays valid throughout.
    INT_PTR r = DialogBoxIndirectParamW(nullptr, &t, owner, &FrameProc, reinterpret_cast<LPARAM>(&f));
    release();
    // Only a dialog that could not be run is an error; OK and Cancel both return S_OK, so the
    // caller cannot tell them apart.
    return r == -1 ? E_FAIL : S_OK;
}

}  // namespace

extern "C" {

HRESULT OleCreatePropertyFrame(HWND hwndOwner, UINT x, UINT y, LPCOLESTR lpszCaption, ULONG cObjects,
                               IUnknown** ppUnk, ULONG cPages, const CLSID* pPageClsID, LCID lcid, DWORD,
                               void*) noexcept
{
    try {
        // The casts bring back negative positions passed as unsigned: 0xFFFFFFF6 becomes -10. No
        // exception may leave this noexcept function, so each one is turned into an error code.
        return RunFrame(hwndOwner, (int)x, (int)y, lpszCaption, cObjects, ppUnk, cPages, pPageClsID, lcid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT OleCreatePropertyFrameIndirect(OCPFIPARAMS* p) noexcept
{
    // Checked before other fields are read, as a smaller structure may not contain them all.
    if (!p || p->cbStructSize < sizeof(OCPFIPARAMS))
        return E_INVALIDARG;
    try {
        return RunFrame(p->hWndOwner, p->x, p->y, p->lpszCaption, p->cObjects, p->lplpUnk, p->cPages, p->lpPages,
                        p->lcid);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
}
