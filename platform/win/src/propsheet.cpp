// Property sheets over dialog pages.
#include "state.h"

#include <kvwin/commctrl.h>
#include <kvwin/prsht.h>

#include <algorithm>
#include <memory>
#include <vector>

// Runs a modal property sheet: a dialog with a tab control, the OK, Cancel and Apply buttons, and
// a child dialog for each page. PropertySheetW copies the page descriptions into a Sheet on its
// stack and runs the dialog with SheetProc, which passes button presses to Press and tab changes
// to Show. Pages are created when they are first shown. Tell carries the PSN_ notifications
// through which a page may refuse to be left, applied or cancelled. A page's handler can end the
// sheet, so several steps check that the dialog is still alive before they go on.
struct KvPropSheetPage {
    PROPSHEETPAGEW page{};
};

namespace kvw {

// Sizes the dialog from the inside out: page size, then tab control, then buttons, then the window
// frame. The caller gets back the tab control's origin and the page rectangle, both in the
// dialog's client coordinates. With a null at the dialog keeps its present position.
void LayOutPropertyDialog(HWND dlg, HWND tabs, SIZE pages, bool noApply, const POINT* at, POINT& tabOrigin,
                          RECT& pageRect)
{
    constexpr int kMargin = 7;
    constexpr int kButtonW = 75, kButtonH = 23;
    const int pw = pages.cx, ph = pages.cy;
    RECT display{0, 0, pw, ph};
    // TRUE turns a display area into the tab control's full size. The call with FALSE further down
    // goes the other way and finds where the page lies inside the control.
    SendMessageW(tabs, TCM_ADJUSTRECT, TRUE, (LPARAM)&display);
    // The width never falls below three buttons and two gaps, 3 * 75 + 2 * 6 = 237, so the button
    // row fits under a narrow page.
    int tw = std::max<int>(display.right - display.left, 3 * kButtonW + 2 * 6);
    int th = display.bottom - display.top;
    MoveWindow(tabs, kMargin, kMargin, tw, th, FALSE);
    RECT inner{0, 0, tw, th};
    SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, (LPARAM)&inner);
    tabOrigin = POINT{kMargin, kMargin};
    pageRect = RECT{kMargin + inner.left, kMargin + inner.top, kMargin + inner.left + pw, kMargin + inner.top + ph};
    int y = kMargin + th + kMargin;
    int right = kMargin + tw;
    // Buttons are placed from the right edge leftwards, so this order reads OK, Cancel, Apply on
    // the screen. With tw = 237, right is 244 and the left edges come to 169 for Apply, 88 for
    // Cancel and 7 for OK, which is the margin again.
    int ids[] = {ID_APPLY_NOW, IDCANCEL, IDOK};
    int k = 0;
    for (int id : ids) {
        HWND b = GetDlgItem(dlg, id);
        if (id == ID_APPLY_NOW && noApply) {
            ShowWindow(b, SW_HIDE);
            // k is not advanced for the hidden button, so Cancel moves into the rightmost place
            // instead of leaving a gap.
            continue;
        }
        MoveWindow(b, right - (k + 1) * kButtonW - k * 6, y, kButtonW, kButtonH, FALSE);
        ++k;
    }
    RECT want{0, 0, right + kMargin, y + kButtonH + kMargin};
    // want is a client size up to here; the dialog's own styles add the caption and borders. FALSE
    // means that there is no menu bar.
    AdjustWindowRectEx(&want, (DWORD)GetWindowLongW(dlg, GWL_STYLE), FALSE, (DWORD)GetWindowLongW(dlg, GWL_EXSTYLE));
    if (at)
        SetWindowPos(dlg, nullptr, at->x, at->y, want.right - want.left, want.bottom - want.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(dlg, nullptr, 0, 0, want.right - want.left, want.bottom - want.top,
                     SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

}  // namespace kvw

namespace {

// Held through unique_ptr in Sheet, so the address of page stays the same while the vector grows.
// That address is handed to the page's dialog procedure.
struct SheetPage {
    PROPSHEETPAGEW page{};  // the copy whose address the page's WM_INITDIALOG gets
    KvDialogTemplate tmpl{};
    // Null until Show creates the page. Tell skips such a page, so one that was never opened gets
    // no notifications.
    HWND hwnd = nullptr;
    // Set by PSM_CHANGED and cleared by PSM_UNCHANGED or by a complete Apply. UpdateApply enables
    // the Apply button while at least one page has it set.
    bool changed = false;
};

struct Sheet {
    std::vector<std::unique_ptr<SheetPage>> pages;
    HWND dlg = nullptr;
    // Index of the page on show, or -1 when there is none to notify or hide.
    int current = -1;
    RECT pageRect{};
    // Stays true after a successful Apply even if the sheet is then cancelled, and decides between
    // the results 1 and 0 of PropertySheetW.
    bool saved = false;
    bool noApply = false;
    int startPage = 0;
    POINT tabOrigin{};  // where Layout put the tab control
    PFNPROPSHEETCALLBACK callback = nullptr;
};

// The tab control's place now, in the sheet's client coordinates.
POINT TabPlace(Sheet& s)
{
    RECT r{};
    GetWindowRect(GetDlgItem(s.dlg, IDC_PROPSHEET_TABS), &r);
    POINT at{r.left, r.top};
    ScreenToClient(s.dlg, &at);
    return at;
}

// Finds the page's template either directly in memory or among the module's dialog resources. Null
// means that the resource could not be found or loaded, and PropertySheetW then gives up with -1.
const KvDialogTemplate* TemplateOf(const PROPSHEETPAGEW& p)
{
    if (p.dwFlags & PSP_DLGINDIRECT)
        return p.pResource;
    HRSRC r = FindResourceW(p.hInstance, p.pszTemplate, RT_DIALOG);
    HGLOBAL g = r ? LoadResource(p.hInstance, r) : nullptr;
    return g ? static_cast<const KvDialogTemplate*>(LockResource(g)) : nullptr;
}

// Sends a WM_NOTIFY in the sheet's name and returns the page's answer. A page without a window
// answers 0, which the callers read as no objection.
LRESULT Tell(Sheet& s, SheetPage& p, UINT code, LPARAM lParam = 0)
{
    if (!p.hwnd || !IsWindow(p.hwnd))
        return 0;
    PSHNOTIFY nm{};
    nm.hdr = NMHDR{s.dlg, 0, code};
    nm.lParam = lParam;
    return SendMessageW(p.hwnd, WM_NOTIFY, 0, (LPARAM)&nm);
}

void UpdateApply(Sheet& s)
{
    bool any = std::any_of(s.pages.begin(), s.pages.end(), [](auto& p) { return p->changed; });
    if (HWND apply = GetDlgItem(s.dlg, ID_APPLY_NOW))
        EnableWindow(apply, any ? TRUE : FALSE);
}

// Makes a page current. It returns false when the index is out of range, when the current page
// refuses to be left, or when the new page cannot be created. Showing the page that is already
// current skips PSN_KILLACTIVE but still sends PSN_SETACTIVE.
bool Show(Sheet& s, int index)
{
    if (index < 0 || index >= (int)s.pages.size())
        return false;
    // The old page is asked before anything changes, so after a refusal it is still visible and
    // still current.
    if (s.current >= 0 && s.current != index) {
        // A page that finds its fields invalid keeps the focus.
        if (Tell(s, *s.pages[(size_t)s.current], PSN_KILLACTIVE))
            return false;
        ShowWindow(s.pages[(size_t)s.current]->hwnd, SW_HIDE);
    }
    SheetPage& p = *s.pages[(size_t)index];
    if (!p.hwnd) {
        p.hwnd = CreateDialogIndirectParamW(p.page.hInstance, &p.tmpl, s.dlg, p.page.pfnDlgProc,
                                            reinterpret_cast<LPARAM>(&p.page));
        // The page's WM_INITDIALOG has run by now and may have ended the sheet, in which case
        // there is nothing left to place the page on.
        if (!p.hwnd || !kvw::Alive(s.dlg))
            return false;
        // The sheet's call-back may have moved the tab control since Layout.
        const POINT tab = TabPlace(s);
        // The page follows the tab control by the same distance: a control moved from y = 7 to y =
        // 47 gives dy = 40, and pageRect.top is shifted down by 40. pageRect itself keeps the
        // values from Layout.
        const int dx = tab.x - s.tabOrigin.x, dy = tab.y - s.tabOrigin.y;
        SetWindowPos(p.hwnd, nullptr, s.pageRect.left + dx, s.pageRect.top + dy, s.pageRect.right - s.pageRect.left,
                     s.pageRect.bottom - s.pageRect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    s.current = index;
    SendDlgItemMessageW(s.dlg, IDC_PROPSHEET_TABS, TCM_SETCURSEL, (WPARAM)index, 0);
    // Sent before the window is made visible, so the page can refresh its fields without showing
    // the old ones first.
    Tell(s, p, PSN_SETACTIVE);
    ShowWindow(p.hwnd, SW_SHOW);
    return true;
}

// PSN_KILLACTIVE to the current page, then PSN_APPLY to every page made so
// far; a page that answers PSNRET_INVALID stops it and is shown.
bool Apply(Sheet& s, bool closing)
{
    if (s.current >= 0 && Tell(s, *s.pages[(size_t)s.current], PSN_KILLACTIVE))
        return false;
    for (size_t i = 0; i < s.pages.size(); ++i) {
        SheetPage& p = *s.pages[i];
        // lParam tells the page whether the sheet is about to close: TRUE from OK, FALSE from
        // Apply and PSM_APPLY.
        LRESULT r = Tell(s, p, PSN_APPLY, closing ? TRUE : FALSE);
        if (!kvw::Alive(s.dlg))
            return false;
        // Both answers stop the round, and the pages after this one are not asked. Only
        // PSNRET_INVALID also brings the refusing page to the front.
        if (r == PSNRET_INVALID || r == PSNRET_INVALID_NOCHANGEPAGE) {
            if (r == PSNRET_INVALID)
                Show(s, (int)i);
            return false;
        }
    }
    // Reached when no page has refused, so the changed flags are cleared for all pages together
    // and Apply is greyed again.
    s.saved = true;
    for (auto& p : s.pages)
        p->changed = false;
    UpdateApply(s);
    return true;
}

// Takes the largest width and height among the pages, so that one rectangle holds each of them.
// The factors 6/4 and 13/8 turn dialog units into pixels: 200 by 80 units ask for 300 by 130
// pixels.
void Layout(Sheet& s)
{
    int pw = 0, ph = 0;
    for (auto& p : s.pages) {
        pw = std::max(pw, kvw::MulDivDlg(p->tmpl.cx, 6, 4));
        ph = std::max(ph, kvw::MulDivDlg(p->tmpl.cy, 13, 8));
    }
    kvw::LayOutPropertyDialog(s.dlg, GetDlgItem(s.dlg, IDC_PROPSHEET_TABS), SIZE{pw, ph}, s.noApply, nullptr,
                              s.tabOrigin, s.pageRect);
}

SheetPage* PageOf(Sheet& s, HWND hwnd)
{
    for (auto& p : s.pages)
        if (p->hwnd == hwnd)
            return p.get();
    return nullptr;
}

void Press(Sheet& s, int button);

// Dialog procedure of the sheet. The Sheet pointer arrives with WM_INITDIALOG and is kept in
// DWLP_USER; messages that come earlier find it null, hence the tests of s. To answer a PSM_
// message, the result goes into DWLP_MSGRESULT and the procedure returns TRUE.
INT_PTR SheetProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = reinterpret_cast<Sheet*>(GetWindowLongPtrW(dlg, DWLP_USER));
    switch (msg) {
    case WM_INITDIALOG: {
        s = reinterpret_cast<Sheet*>(lParam);
        SetWindowLongPtrW(dlg, DWLP_USER, lParam);
        // Must be set before Layout and Show, which reach the dialog and its controls through
        // s->dlg.
        s->dlg = dlg;
        HWND tabs = GetDlgItem(dlg, IDC_PROPSHEET_TABS);
        for (size_t i = 0; i < s->pages.size(); ++i) {
            const PROPSHEETPAGEW& pg = s->pages[i]->page;
            // The title comes from the page when PSP_USETITLE is set and a title is given,
            // otherwise from the template's caption, otherwise it is empty.
            std::u16string title = (pg.dwFlags & PSP_USETITLE) && pg.pszTitle ? pg.pszTitle
                                   : s->pages[i]->tmpl.caption                 ? s->pages[i]->tmpl.caption
                                                                               : u"";
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = title.data();
            SendMessageW(tabs, TCM_INSERTITEMW, i, (LPARAM)&item);
        }
        Layout(*s);
        // The first page comes up before the user (or a script) acts.
        Show(*s, s->startPage);
        // The call-back runs after the start page has been created, so it can already find the tab
        // control and the page. The start page may have ended the sheet by then, hence the check.
        if (s->callback && kvw::Alive(dlg))
            s->callback(dlg, PSCB_INITIALIZED, 0);
        return TRUE;
    }
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        if (!s || !hdr || hdr->idFrom != IDC_PROPSHEET_TABS)
            return FALSE;
        if (hdr->code == TCN_SELCHANGING) {
            // The current page may refuse to be left.
            bool stay = s->current >= 0 && Tell(*s, *s->pages[(size_t)s->current], PSN_KILLACTIVE);
            // TRUE in the message result makes the tab control keep its old selection.
            SetWindowLongPtrW(dlg, DWLP_MSGRESULT, stay ? TRUE : FALSE);
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            int to = (int)SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0);
            // Leaving was agreed on TCN_SELCHANGING: no second PSN_KILLACTIVE.
            if (s->current >= 0 && s->current != to)
                ShowWindow(s->pages[(size_t)s->current]->hwnd, SW_HIDE);
            // With no current page, Show skips its own PSN_KILLACTIVE and goes straight to the new
            // page.
            s->current = -1;
            Show(*s, to);
        }
        return FALSE;
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED:
        if (SheetPage* p = s ? PageOf(*s, reinterpret_cast<HWND>(wParam)) : nullptr) {
            p->changed = msg == PSM_CHANGED;
            UpdateApply(*s);
        }
        return TRUE;
    case PSM_SETCURSEL:
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, s && Show(*s, (int)wParam));
        return TRUE;
    case PSM_APPLY:
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, s && Apply(*s, false));
        return TRUE;
    case PSM_PRESSBUTTON:
        if (s)
            Press(*s, (int)wParam);
        return TRUE;
    case PSM_GETTABCONTROL:
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT, (LONG_PTR)GetDlgItem(dlg, IDC_PROPSHEET_TABS));
        return TRUE;
    case PSM_GETCURRENTPAGEHWND:
        SetWindowLongPtrW(dlg, DWLP_MSGRESULT,
                          (LONG_PTR)(s && s->current >= 0 ? s->pages[(size_t)s->current]->hwnd : nullptr));
        return TRUE;
    case WM_COMMAND:
        if (!s)
            return FALSE;
        switch (LOWORD(wParam)) {
        case IDOK: Press(*s, PSBTN_OK); return TRUE;
        case IDCANCEL: Press(*s, PSBTN_CANCEL); return TRUE;
        case ID_APPLY_NOW: Press(*s, PSBTN_APPLYNOW); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Common path for the real buttons and for PSM_PRESSBUTTON. Button codes other than OK, Apply and
// Cancel are ignored.
void Press(Sheet& s, int button)
{
    switch (button) {
    case PSBTN_OK:
        // A page that refuses leaves the sheet open. EndDialog follows only after the whole Apply
        // has gone through.
        if (Apply(s, true) && kvw::Alive(s.dlg))
            EndDialog(s.dlg, IDOK);
        break;
    case PSBTN_APPLYNOW:
        if (!s.noApply)
            Apply(s, false);
        break;
    case PSBTN_CANCEL:
        // A nonzero answer from the current page keeps the sheet open, and no page gets PSN_RESET.
        if (s.current >= 0 && Tell(s, *s.pages[(size_t)s.current], PSN_QUERYCANCEL))
            break;
        for (auto& p : s.pages)
            if (kvw::Alive(s.dlg))
                Tell(s, *p, PSN_RESET);
        if (kvw::Alive(s.dlg))
            EndDialog(s.dlg, IDCANCEL);
        break;
    }
}

}  // namespace

extern "C" {

// Copies the description, so the caller's structure may go away, but the strings and template it
// points to are not duplicated. A null or too small structure gives null, as does a failed
// allocation.
HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) noexcept
{
    if (!page || page->dwSize < sizeof(PROPSHEETPAGEW))
        return nullptr;
    try {
        auto* p = new KvPropSheetPage;
        p->page = *page;
        return p;
    } catch (...) {
        return nullptr;
    }
}

BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) noexcept
{
    delete page;
    return TRUE;
}

// Returns 1 if changes were applied at some time while the sheet was open, 0 if not, and -1 if the
// sheet could not be built or run.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* h) noexcept
{
    if (!h || h->dwSize < sizeof(PROPSHEETHEADERW) || h->nPages == 0 || !h->ppsp)
        return -1;
    try {
        // May live on the stack because the dialog is modal: DialogBoxIndirectParamW returns after
        // the sheet has ended.
        Sheet s;
        s.noApply = (h->dwFlags & PSH_NOAPPLYNOW) != 0;
        if (h->dwFlags & PSH_USECALLBACK)
            s.callback = h->pfnCallback;
        for (UINT i = 0; i < h->nPages; ++i) {
            auto p = std::make_unique<SheetPage>();
            if (h->dwFlags & PSH_PROPSHEETPAGE)
                p->page = h->ppsp[i];
            else if (h->phpage[i])
                p->page = h->phpage[i]->page;
            else
                return -1;
            const KvDialogTemplate* t = TemplateOf(p->page);
            if (!t)
                return -1;
            // A page is a child of the sheet whatever its template says.
            p->tmpl = *t;
            // The popup, caption and frame styles would make the page a window of its own.
            // WS_VISIBLE is dropped so that the page does not appear before Show has placed it.
            p->tmpl.style = (t->style & ~(DWORD)(WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD;
            // Lets the Tab key move from the sheet's buttons into the controls of the page.
            p->tmpl.exStyle |= WS_EX_CONTROLPARENT;
            p->tmpl.x = p->tmpl.y = 0;
            s.pages.push_back(std::move(p));
        }
        // Positions and sizes here are provisional, since Layout replaces them during
        // WM_INITDIALOG. Apply starts disabled until a page reports a change. The number of
        // entries must agree with t.itemCount.
        static const KvDialogItem items[] = {
            {u"SysTabControl32", u"", IDC_PROPSHEET_TABS, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS, 0, 4,
             4, 200, 150},
            {u"BUTTON", u"OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 50, 14},
            {u"BUTTON", u"Отмена", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 50, 14},
            {u"BUTTON", u"Применить", ID_APPLY_NOW, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_DISABLED, 0, 0, 0, 50,
             14},
        };
        KvDialogTemplate t{};
        t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
        t.exStyle = WS_EX_CONTROLPARENT;
        t.cx = 212;
        t.cy = 180;
        t.caption = h->pszCaption ? h->pszCaption : u"";
        t.items = items;
        t.itemCount = 4;
        // A start page outside the array falls back to the first one.
        s.startPage = h->nStartPage < h->nPages ? (int)h->nStartPage : 0;
        INT_PTR r = DialogBoxIndirectParamW(h->hInstance, &t, h->hwndParent, &SheetProc, reinterpret_cast<LPARAM>(&s));
        if (r == -1)
            return -1;
        return s.saved ? 1 : 0;
    } catch (...) {
        return -1;
    }
}
}
