// The host's property frame over a tree of page nodes.
#include "PropertyFrame.h"

#include "common/Guarded.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/pagesite.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvhost {

namespace {

// Declared ahead because the page site is a template over it and each node holds such a site.
struct PropertyFrameState;

using FramePageSite = kv::win::PropertyPageSite<PropertyFrameState>;

// One node of the tree: a group, a page, or a page that could not be made.
struct FrameNode {
    // Points into the caller's parameter array, so that array must stay in place until the frame
    // is closed.
    const SPropertyPageNode* node = nullptr;
    kv::ComPtr<IPropertyPage> page;
    kv::ComPtr<FramePageSite> site;
    std::u16string text;
    SIZE size{};
    // Set by FillTree; nodes inserted later look it up as their parent.
    HTREEITEM item = nullptr;
    bool dirty = false;  // told dirty since the last Apply
};

// The state of one Show call, on RunFrame's stack and reached by the window procedure and the page
// sites. A node's index in nodes is also the lParam of its tree item and the index of its site, so
// the vector must keep its size and order while the frame is open.
struct PropertyFrameState {
    std::vector<FrameNode> nodes;
    bool readOnly = false;
    int initial = -1;  // the node shown first
    int current = -1;  // the node whose page is active
    HWND dlg = nullptr;
    RECT pageRect{};

    bool& PageDirtyFlag(size_t index) { return nodes[index].dirty; }
};

void UpdateApply(PropertyFrameState& f);

constexpr int kMargin = 7;
constexpr int kTreeWidth = 180;
constexpr int kButtonW = 75, kButtonH = 23, kButtonGap = 6;
constexpr SIZE kMinPage{240, 160};

// A page is dirty when its flag is set or when it answers S_OK itself; S_FALSE means unchanged. A
// node without a page is never dirty, which is why ApplyAll can use n.page without a test.
bool NodeDirty(FrameNode& n) { return n.page && (n.dirty || n.page->IsPageDirty() == S_OK); }

void UpdateApply(PropertyFrameState& f)
{
    bool any = false;
    for (FrameNode& n : f.nodes)
        any = any || NodeDirty(n);
    if (HWND apply = GetDlgItem(f.dlg, IDC_PROPERTY_APPLY))
        EnableWindow(apply, any && !f.readOnly ? TRUE : FALSE);
}

// Resetting current makes a second call do nothing: OK and Cancel call this before EndDialog, and
// WM_DESTROY calls it again.
void DeactivateCurrent(PropertyFrameState& f)
{
    if (f.current >= 0 && f.nodes[size_t(f.current)].page)
        f.nodes[size_t(f.current)].page->Deactivate();
    f.current = -1;
}

// Shows the page of a node; a group node or a page that could not be made
// leaves the area empty.
void ShowNode(PropertyFrameState& f, int index)
{
    // A repeated request for the shown node must not deactivate its page and activate it again.
    if (index == f.current || index < 0 || index >= int(f.nodes.size()))
        return;
    DeactivateCurrent(f);
    f.current = index;
    if (IPropertyPage* page = f.nodes[size_t(index)].page.Get()) {
        if (SUCCEEDED(page->Activate(f.dlg, &f.pageRect, TRUE)))
            page->Show(SW_SHOW);
    }
}

void SelectNode(PropertyFrameState& f, int index)
{
    if (index < 0)
        return;
    HWND tree = GetDlgItem(f.dlg, IDC_PROPERTY_TREE);
    // Selecting an item sends TVN_SELCHANGED, on which FrameProc calls ShowNode itself; the call
    // below then returns at once. It still matters when the item was already selected and no
    // notification comes.
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(f.nodes[size_t(index)].item));
    ShowNode(f, index);
}

// Applies every dirty page; a page that refuses becomes the shown one and
// the frame stays open.
bool ApplyAll(PropertyFrameState& f)
{
    // Goes in node order and rolls nothing back: if nodes 1 and 3 are dirty and 3 refuses, 1 stays
    // applied with its flag cleared, and 3 is selected.
    for (size_t i = 0; i < f.nodes.size(); ++i) {
        FrameNode& n = f.nodes[i];
        if (!NodeDirty(n))
            continue;
        if (FAILED(n.page->Apply())) {
            // Apply runs the page's own code, which may have closed the frame. WM_DESTROY sets dlg
            // to null, and IsWindow answers FALSE for null.
            if (IsWindow(f.dlg))
                SelectNode(f, int(i));
            return false;
        }
        n.dirty = false;
    }
    if (IsWindow(f.dlg))
        UpdateApply(f);
    return true;
}

void FillTree(PropertyFrameState& f)
{
    HWND tree = GetDlgItem(f.dlg, IDC_PROPERTY_TREE);
    for (size_t i = 0; i < f.nodes.size(); ++i) {
        FrameNode& n = f.nodes[i];
        HTREEITEM parent = TVI_ROOT;
        // Only earlier nodes are searched, because only they have tree items yet: a parent must
        // stand before its children in the array. A node whose parent id matches none of them goes
        // to the root.
        for (size_t k = 0; k < i; ++k) {
            if (f.nodes[k].node->id == n.node->parent) {
                parent = f.nodes[k].item;
                break;
            }
        }
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = n.text.data();
        insert.item.lParam = LPARAM(i);
        n.item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, LPARAM(&insert)));
    }
    // Expanding waits until all nodes are in, since an item without children has nothing to
    // expand.
    for (FrameNode& n : f.nodes)
        SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, LPARAM(n.item));
}

// Sizes the frame around its largest page, in pixels. With no page above the minimum of 240 by
// 160, the page area starts at 7 + 180 + 7 = 194 and ends at 434, and the buttons lie at y = 174.
// They are placed from the right edge leftwards: Apply at 359, Cancel at 278, OK at 197. The
// client area becomes 441 by 204.
void Layout(PropertyFrameState& f)
{
    int pageW = kMinPage.cx, pageH = kMinPage.cy;
    for (const FrameNode& n : f.nodes) {
        pageW = std::max(pageW, int(n.size.cx));
        pageH = std::max(pageH, int(n.size.cy));
    }
    MoveWindow(GetDlgItem(f.dlg, IDC_PROPERTY_TREE), kMargin, kMargin, kTreeWidth, pageH, FALSE);
    const int pageLeft = kMargin + kTreeWidth + kMargin;
    f.pageRect = RECT{pageLeft, kMargin, pageLeft + pageW, kMargin + pageH};
    const int right = pageLeft + pageW;
    const int y = kMargin + pageH + kMargin;
    const int ids[] = {IDC_PROPERTY_APPLY, IDCANCEL, IDOK};
    for (int k = 0; k < 3; ++k)
        MoveWindow(GetDlgItem(f.dlg, ids[k]), right - (k + 1) * kButtonW - k * kButtonGap, y, kButtonW, kButtonH,
                   FALSE);
    // The rectangle starts as the client area and grows by the caption and borders; its left and
    // top turn negative, so the window size is the difference of its sides.
    RECT want{0, 0, right + kMargin, y + kButtonH + kMargin};
    AdjustWindowRectEx(&want, DWORD(GetWindowLongW(f.dlg, GWL_STYLE)), FALSE, DWORD(GetWindowLongW(f.dlg, GWL_EXSTYLE)));
    SetWindowPos(f.dlg, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
}

INT_PTR FrameProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Null for messages that come before WM_INITDIALOG has stored the pointer, hence the tests of
    // f below.
    auto* f = reinterpret_cast<PropertyFrameState*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG:
        f = reinterpret_cast<PropertyFrameState*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        f->dlg = dlg;
        // The order matters: Layout sets the pageRect that a page is activated with, and FillTree
        // makes the items that SelectNode selects.
        Layout(*f);
        FillTree(*f);
        SelectNode(*f, f->initial);
        UpdateApply(*f);
        return TRUE;
    case WM_NOTIFY: {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (f && header && header->idFrom == UINT_PTR(IDC_PROPERTY_TREE) && header->code == TVN_SELCHANGEDW) {
            auto* change = reinterpret_cast<NMTREEVIEWW*>(lParam);
            ShowNode(*f, int(change->itemNew.lParam));
        }
        return FALSE;
    }
    case WM_COMMAND:
        if (!f)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK:
            // Read-only: OK closes as Cancel does.
            if (f->readOnly || ApplyAll(*f)) {
                DeactivateCurrent(*f);
                EndDialog(dlg, f->readOnly ? IDCANCEL : IDOK);
            }
            return TRUE;
        case IDCANCEL:
            DeactivateCurrent(*f);
            EndDialog(dlg, IDCANCEL);
            return TRUE;
        case IDC_PROPERTY_APPLY:
            if (!f->readOnly)
                ApplyAll(*f);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (f) {
            DeactivateCurrent(*f);
            f->dlg = nullptr;
        }
        return FALSE;
    }
    return FALSE;
}

// Creates the page of a page node and hands it its site and objects; a page
// that refuses any of it is dropped (its node keeps an empty area).
void MakePage(PropertyFrameState& f, size_t index)
{
    FrameNode& n = f.nodes[index];
    const SPropertyPageNode& spec = *n.node;
    // The caption is the fallback; a title from GetPageInfo replaces it below.
    if (spec.caption)
        n.text = spec.caption;
    if (spec.group || spec.page == GUID_NULL)
        return;
    kv::ComPtr<IPropertyPage> page;
    if (FAILED(CoCreateInstance(spec.page, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, page.PutVoid())))
        return;
    kv::ComPtr<FramePageSite> site;
    if (FAILED(kv::CreateObject(site.ReleaseAndGetAddressOf())))
        return;
    site->frame = &f;
    site->index = index;
    const ULONG objectCount = spec.objects && spec.objectCount > 0 ? ULONG(spec.objectCount) : 0;
    if (FAILED(page->SetPageSite(site.Get())) || FAILED(page->SetObjects(objectCount, spec.objects))) {
        // The page may still hold the site, so the site loses its pointer to the frame before the
        // page is told to let go of its objects and site.
        site->frame = nullptr;
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
        return;
    }
    PROPPAGEINFO info{sizeof info};
    if (SUCCEEDED(page->GetPageInfo(&info))) {
        if (info.pszTitle)
            n.text = info.pszTitle;
        n.size = info.size;
        // The page allocates these strings and the caller frees them; CoTaskMemFree accepts null
        // for those left unset.
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);
    }
    n.page = std::move(page);
    n.site = std::move(site);
}

// Each site is cut from the frame before its page is called, because a page or site kept alive by
// someone else would otherwise point at a state that is gone from the stack.
void ReleasePages(PropertyFrameState& f) noexcept
{
    for (FrameNode& n : f.nodes) {
        if (n.site)
            n.site->frame = nullptr;
        if (n.page) {
            n.page->SetObjects(0, nullptr);
            n.page->SetPageSite(nullptr);
        }
    }
    f.nodes.clear();
}

// The node shown first: the first page node of the initial page, else the
// first page node, else the first node.
int InitialNode(const PropertyFrameState& f, const GUID& initialPage) noexcept
{
    auto isPage = [](const FrameNode& n) { return !n.node->group && n.node->page != GUID_NULL; };
    if (initialPage != GUID_NULL) {
        for (size_t i = 0; i < f.nodes.size(); ++i)
            if (isPage(f.nodes[i]) && f.nodes[i].node->page == initialPage)
                return int(i);
    }
    for (size_t i = 0; i < f.nodes.size(); ++i)
        if (isPage(f.nodes[i]))
            return int(i);
    // With groups alone the first node is shown. For no nodes the -1 makes SelectNode return
    // without touching the tree.
    return f.nodes.empty() ? -1 : 0;
}

HRESULT RunFrame(const SPropertyFrameParams& params, const GUID& initialPage, bool readOnly)
{
    PropertyFrameState f;
    // Declared after f and so destroyed before it: the pages are released while the state still
    // exists, also when something below throws.
    struct ReleaseOnExit {
        PropertyFrameState& frame;
        ~ReleaseOnExit() { ReleasePages(frame); }
    } release{f};
    f.readOnly = readOnly;
    f.nodes.resize(size_t(params.count));
    for (size_t i = 0; i < f.nodes.size(); ++i)
        f.nodes[i].node = &params.nodes[i];
    for (size_t i = 0; i < f.nodes.size(); ++i)
        MakePage(f, i);
    f.initial = InitialNode(f, initialPage);

    // The rectangles are placeholders, as Layout moves all four controls on WM_INITDIALOG.
    static const KvDialogItem kItems[] = {
        {WC_TREEVIEWW, u"", WORD(IDC_PROPERTY_TREE),
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
             TVS_SHOWSELALWAYS,
         0, 4, 4, 100, 100},
        {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 50, 14},
        {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 50, 14},
        {u"BUTTON", u"Применить", WORD(IDC_PROPERTY_APPLY), WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 0, 0,
         50, 14},
    };
    KvDialogTemplate frame{};
    frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    frame.exStyle = WS_EX_CONTROLPARENT;
    frame.cx = 300;
    frame.cy = 200;
    frame.caption = params.caption ? params.caption : u"";
    frame.items = kItems;
    frame.itemCount = int(std::size(kItems));
    const INT_PTR result =
        DialogBoxIndirectParamW(nullptr, &frame, params.owner, &FrameProc, reinterpret_cast<LPARAM>(&f));
    // The dialog call answers -1 when it fails. OK and Cancel both become S_OK, so the caller does
    // not learn which of them closed the frame.
    return result == -1 ? E_FAIL : S_OK;
}

}  // namespace

HRESULT CPropertyFrame::Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept
{
    // A count of zero may come with null nodes; the frame then opens with an empty tree.
    if (!params || params->count < 0 || (params->count > 0 && !params->nodes))
        return E_INVALIDARG;
    return common::Guarded([&] {
        return RunFrame(*params, initialPage, readOnly != FALSE);
    }, E_OUTOFMEMORY);
}

}  // namespace kvhost
