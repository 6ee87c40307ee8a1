// Dialogs: templates in dialog units, the dialog procedure protocol, modal
// loops, keyboard navigation and the dialog-item helpers.
#include "state.h"

#include <kvcom/text.h>
#include <kvwin/paint.h>
#include <kvwin/resource.h>
#include <kvwin/user.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kvw {

// Builds dialogs from templates, routes their messages and runs them modally. CreateFromTemplate
// converts dialog units, creates the window and its controls and sends WM_INITDIALOG; RunModal
// wraps it, disabling the owner and pumping messages in RunModalLoop. DefDlgProcW offers a message
// to the procedure kept in the window's extra bytes before handling it itself, and
// IsDialogMessageW turns keys into focus moves or WM_COMMAND. They share the DialogState attached
// to the window: EndDialog sets the flag and result there that the modal loop polls, and
// WM_NCDESTROY deletes it.
struct DialogState {
    bool ended = false;
    INT_PTR result = 0;
    // The numeric resource id, or -1 when the template was named by text or passed directly.
    // RunModalLoop hands it to RunUserDialogScript.
    int templateId = -1;
    // The command Enter sends when the focus is not on a push button; DM_SETDEFID replaces it.
    WORD defId = IDOK;
    // The control may be destroyed while it is remembered here, so readers test it with Alive
    // first.
    HWND lastFocus = nullptr;
};

// The dialog base units of the fixed dialog font (8-point at 96 dpi).
constexpr int kBaseX = 6;
// Four horizontal units make kBaseX pixels and eight vertical units make kBaseY pixels.
constexpr int kBaseY = 13;

static DLGPROC DlgProcOf(HWND h)
{
    DLGPROC p = nullptr;
    // The size test covers windows whose extra bytes are too small to hold the slot; they count as
    // having no procedure.
    if (h->extra.size() >= (size_t)DWLP_DLGPROC + sizeof p)
        std::memcpy(&p, h->extra.data() + DWLP_DLGPROC, sizeof p);
    return p;
}

static void SetMsgResult(HWND h, LRESULT r)
{
    if (h->extra.size() >= sizeof r)
        std::memcpy(h->extra.data() + DWLP_MSGRESULT, &r, sizeof r);
}

static LRESULT MsgResult(HWND h)
{
    LRESULT r = 0;
    if (h->extra.size() >= sizeof r)
        std::memcpy(&r, h->extra.data() + DWLP_MSGRESULT, sizeof r);
    return r;
}

// Controls of a dialog in tab order, descending into control parents.
static void Controls(HWND parent, std::vector<HWND>& out)
{
    for (HWND c : parent->children) {
        // The container itself is not listed, only what it holds. A hidden or disabled one takes
        // its whole subtree out of keyboard navigation and out of the id lookup in ButtonFor.
        if (c->exStyle & WS_EX_CONTROLPARENT) {
            if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
                Controls(c, out);
        } else {
            out.push_back(c);
        }
    }
}

static bool Tabbable(HWND c)
{
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

static void FocusControl(HWND dlg, HWND ctl)
{
    if (!Alive(ctl))
        return;
    SetFocus(ctl);
    // Controls that report DLGC_HASSETSEL, such as edit fields, get all their text selected, so
    // typing replaces it.
    if (SendMessageW(ctl, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessageW(ctl, 0x00B1 /*EM_SETSEL*/, 0, -1);
    // The messages above can run code that destroys the dialog, hence the second check before its
    // state is touched.
    if (Alive(dlg) && dlg->dialog)
        dlg->dialog->lastFocus = ctl;
}

static HWND FirstTabItem(HWND dlg)
{
    std::vector<HWND> v;
    Controls(dlg, v);
    for (HWND c : v)
        if (Tabbable(c))
            return c;
    return nullptr;
}

static HWND ButtonFor(HWND dlg, int id)
{
    std::vector<HWND> v;
    Controls(dlg, v);
    // Matches any control with the id, not just buttons, and unlike GetDlgItem also finds those
    // nested in control parents.
    for (HWND c : v)
        if (c->id == id)
            return c;
    return nullptr;
}

static void DialogCommand(HWND dlg, int id)
{
    HWND btn = ButtonFor(dlg, id);
    // A disabled button blocks its command for the keyboard and for closing too. With no such
    // control the command still goes out with a null lParam, so Escape works in a dialog that has
    // no Cancel button.
    if (btn && (btn->style & WS_DISABLED))
        return;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, 0 /*BN_CLICKED*/), (LPARAM)btn);
}

static HWND CreateFromTemplate(HINSTANCE inst, const KvDialogTemplate* t, HWND owner, DLGPROC proc, LPARAM init,
                               int templateId, bool modal)
{
    if (!t)
        return nullptr;
    EnsureSystemClasses();
    // The window is created hidden and shown only at the end, after its controls exist and
    // WM_INITDIALOG has run.
    DWORD style = t->style & ~WS_VISIBLE;
    if (modal)
        style &= ~WS_CHILD;
    // The template gives the client size, which AdjustWindowRectEx then grows by the frame. For cx
    // = 200 and cy = 100 the client area is 300 by 162 pixels.
    RECT rc{0, 0, MulDivDlg(t->cx, kBaseX, 4), MulDivDlg(t->cy, kBaseY, 8)};
    AdjustWindowRectEx(&rc, style, FALSE, t->exStyle);
    int x = MulDivDlg(t->x, kBaseX, 4), y = MulDivDlg(t->y, kBaseY, 8);
    // A top-level dialog's position is relative to the owner's client area, so it is moved to
    // screen coordinates; a child keeps parent coordinates.
    if (!(style & WS_CHILD) && Alive(owner)) {
        POINT o{0, 0};
        ClientToScreen(owner, &o);
        x += o.x;
        y += o.y;
    }
    int w = rc.right - rc.left, h = rc.bottom - rc.top;
    // Centring replaces the position worked out above, using the owner's root window or else the
    // primary monitor. A 300-pixel dialog over an area from 0 to 1000 gets x = 350.
    if ((t->style & DS_CENTER) && !(style & WS_CHILD)) {
        RECT area = PrimaryMonitorRect();
        if (Alive(owner))
            GetWindowRect(GetAncestor(owner, GA_ROOT), &area);
        x = area.left + (area.right - area.left - w) / 2;
        y = area.top + (area.bottom - area.top - h) / 2;
    }
    LPCWSTR cls = t->className ? t->className : u"#32770";
    HWND dlg = CreateWindowExW(t->exStyle, cls, t->caption ? t->caption : u"", style, x, y, w, h, owner, nullptr,
                               inst, nullptr);
    if (!dlg)
        return nullptr;
    // The state already exists if the window procedure passed WM_NCCREATE to DefDlgProcW. A
    // template class that handles it otherwise gets its state here.
    if (!dlg->dialog)
        dlg->dialog = new DialogState();
    // A template may name a class with fewer extra bytes than the dialog slots need.
    if (dlg->extra.size() < (size_t)DLGWINDOWEXTRA)
        dlg->extra.resize(DLGWINDOWEXTRA, 0);
    // Stored only after creation, so the messages sent inside CreateWindowExW don't reach this
    // procedure.
    std::memcpy(dlg->extra.data() + DWLP_DLGPROC, &proc, sizeof proc);
    dlg->dialog->templateId = templateId;
    HFONT font = nullptr;
    if (t->style & DS_SETFONT) {
        const KvPaintDriver* d = PaintDriver();
        if (d && d->dialogFont)
            font = d->dialogFont(t->faceName ? t->faceName : u"MS Shell Dlg", t->pointSize ? t->pointSize : 8);
        if (font)
            SendMessageW(dlg, WM_SETFONT, (WPARAM)font, FALSE);
        // WM_SETFONT goes through the dialog procedure, which may destroy the dialog; the same
        // test follows the creation of each control.
        if (!Alive(dlg))
            return nullptr;
    }
    for (int i = 0; i < t->itemCount; ++i) {
        const KvDialogItem& it = t->items[i];
        // Edges are converted, not widths, so neighbours share an edge despite rounding. With x =
        // 1 and cx = 1 the edges are 1 and 3, a width of 2; converting cx alone would give 1.
        RECT r{MulDivDlg(it.x, kBaseX, 4), MulDivDlg(it.y, kBaseY, 8), MulDivDlg(it.x + it.cx, kBaseX, 4),
               MulDivDlg(it.y + it.cy, kBaseY, 8)};
        HWND c = CreateWindowExW(it.exStyle | WS_EX_NOPARENTNOTIFY, it.className, it.text ? it.text : u"",
                                 it.style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, dlg,
                                 reinterpret_cast<HMENU>((UINT_PTR)it.id), inst, nullptr);
        if (!Alive(dlg))
            return nullptr;
        if (c && font)
            SendMessageW(c, WM_SETFONT, (WPARAM)font, FALSE);
        // One control that can't be created fails the whole dialog unless DS_NOFAILCREATE accepts
        // the gap.
        if (!c && !(t->style & DS_NOFAILCREATE)) {
            DestroyWindow(dlg);
            return nullptr;
        }
    }
    HWND first = FirstTabItem(dlg);
    LRESULT r = SendMessageW(dlg, WM_INITDIALOG, (WPARAM)first, init);
    if (!Alive(dlg))
        return nullptr;
    // A nonzero answer asks for the default focus; zero means the procedure has chosen its own. It
    // may also have destroyed or moved the control, so first is checked again.
    if (r && Alive(first) && IsChild(dlg, first))
        FocusControl(dlg, first);
    if (t->style & WS_VISIBLE)
        ShowWindow(dlg, SW_SHOWNORMAL);
    return dlg;
}

// Integer division drops the fraction toward zero: 3 units at base 6 over 4 give 18 / 4 = 4.
int MulDivDlg(int v, int base, int div) { return v * base / div; }

INT_PTR RunModalLoop(HWND dlg, HWND owner, int msgfCode)
{
    bool askedUser = false;
    bool cancelSent = false;
    // State is read afresh on each turn, because any dispatched message may end or destroy the
    // dialog.
    while (Alive(dlg) && dlg->dialog && !dlg->dialog->ended) {
        MSG m;
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) {
                // The quit message has just been removed from the queue, so it is posted again for
                // the outer loop to see.
                PostQuitMessage((int)m.wParam);
                EndDialog(dlg, IDCANCEL);
                break;
            }
            if (CallMsgFilterW(&m, msgfCode))
                continue;
            // IsDialogMessageW dispatches what it accepts, so only messages for windows outside
            // this dialog are dispatched here.
            if (!IsDialogMessageW(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            continue;
        }
        // Reached only with an empty queue. The owner's handler may end or destroy the dialog,
        // hence the test that follows.
        if (Alive(owner) && !(GetWindowLongW(dlg, GWL_STYLE) & DS_NOIDLEMSG))
            SendMessageW(owner, WM_ENTERIDLE, (WPARAM)msgfCode, (LPARAM)dlg);
        if (!Alive(dlg) || dlg->dialog->ended)
            break;
        // The script is asked once per loop. If it reports that it acted, pumping resumes so that
        // its effects are handled before any cancelling.
        if (!askedUser) {
            askedUser = true;
            if (RunUserDialogScript(dlg, dlg->dialog->templateId))
                continue;
        }
        // Nobody acts any more: the user closes the dialog.
        if (!cancelSent) {
            cancelSent = true;
            DialogCommand(dlg, IDCANCEL);
            continue;
        }
        EndDialog(dlg, IDCANCEL);
    }
    // A dialog destroyed without EndDialog leaves no state to read and counts as cancelled.
    INT_PTR result = Alive(dlg) && dlg->dialog ? dlg->dialog->result : IDCANCEL;
    return result;
}

static INT_PTR RunModal(HINSTANCE inst, const KvDialogTemplate* t, HWND parent, DLGPROC proc, LPARAM init,
                        int templateId)
{
    // A dialog given the desktop as its parent has no owner.
    if (parent == GetDesktopWindow())
        parent = nullptr;
    HWND owner = parent ? GetAncestor(parent, GA_ROOT) : nullptr;
    if (parent && !owner)
        return -1;
    // Only an owner that was enabled is disabled and later restored, so a nested dialog doesn't
    // enable a window that an outer one had disabled.
    bool ownerWasEnabled = owner && IsWindowEnabled(owner);
    if (ownerWasEnabled)
        EnableWindow(owner, FALSE);
    HWND dlg = CreateFromTemplate(inst, t, owner, proc, init, templateId, true);
    if (!dlg) {
        if (ownerWasEnabled && Alive(owner))
            EnableWindow(owner, TRUE);
        return -1;
    }
    INT_PTR result = IDCANCEL;
    // The procedure may have called EndDialog during WM_INITDIALOG; then the dialog is not shown
    // here and the loop is skipped.
    if (!dlg->dialog->ended) {
        ShowWindow(dlg, SW_SHOWNORMAL);
        result = RunModalLoop(dlg, owner, MSGF_DIALOGBOX);
    } else {
        result = dlg->dialog->result;
    }
    // The owner is enabled before the dialog goes, so that it can take the activation back.
    if (ownerWasEnabled && Alive(owner))
        EnableWindow(owner, TRUE);
    if (Alive(dlg)) {
        if (Alive(owner) && GetActiveWindow() == dlg)
            SetActiveWindow(owner);
        DestroyWindow(dlg);
    }
    return result;
}

void ResetDialogs() {}

}  // namespace kvw

using namespace kvw;

extern "C" {

LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d)
        return 0;
    // Created at the first non-client message, so the state is there for the later messages of
    // window creation.
    if (d->dialog == nullptr && msg == WM_NCCREATE)
        d->dialog = new DialogState();
    DLGPROC proc = DlgProcOf(d);
    if (proc) {
        // Cleared before each call, so a procedure that returns nonzero without setting a result
        // yields 0 and not an older message's value.
        SetMsgResult(d, 0);
        INT_PTR r = proc(hDlg, msg, wParam, lParam);
        // The procedure may have destroyed the window, after which d must not be touched.
        if (!Alive(hDlg))
            return r;
        // The dialog's own state goes with its window whatever the
        // procedure answered to WM_NCDESTROY.
        if (r && msg != WM_NCDESTROY) {
            // For these messages the procedure's return value is itself the answer, a brush or a
            // comparison result for example. For the others nonzero only means handled, and the
            // answer is in the DWLP_MSGRESULT slot.
            switch (msg) {
            case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
            case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
            case 0x0039 /*WM_COMPAREITEM*/: case 0x002E /*WM_VKEYTOITEM*/: case 0x002F /*WM_CHARTOITEM*/:
            case 0x0037 /*WM_QUERYDRAGICON*/:
                return r;
            }
            return MsgResult(d);
        }
    }
    switch (msg) {
    case WM_NCDESTROY: {
        // Default handling runs before the delete, while the state is still attached.
        LRESULT r = DefWindowProcW(hDlg, msg, wParam, lParam);
        delete d->dialog;
        d->dialog = nullptr;
        return r;
    }
    case WM_CLOSE:
        DialogCommand(hDlg, IDCANCEL);
        return 0;
    case WM_ACTIVATE:
        // Losing activation records the focused control and regaining it restores that control, or
        // the first tab stop if it is gone.
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND f = GetFocus();
            if (f && IsChild(hDlg, f) && d->dialog)
                d->dialog->lastFocus = f;
        } else if (d->dialog) {
            HWND f = Alive(d->dialog->lastFocus) ? d->dialog->lastFocus : FirstTabItem(d);
            if (f)
                SetFocus(f);
        }
        return 0;
    case WM_SETFOCUS: {
        HWND f = d->dialog && Alive(d->dialog->lastFocus) ? d->dialog->lastFocus : FirstTabItem(d);
        if (f)
            FocusControl(d, f);
        return 0;
    }
    case WM_NEXTDLGCTL: {
        // A nonzero low word of lParam makes wParam a window handle; otherwise wParam is a
        // direction, nonzero meaning the previous tab stop.
        HWND target = LOWORD(lParam) ? (HWND)wParam : GetNextDlgTabItem(hDlg, GetFocus(), wParam != 0);
        if (target)
            FocusControl(d, target);
        return 0;
    }
    case DM_GETDEFID:
        return d->dialog ? MAKELRESULT(d->dialog->defId, DC_HASDEFID) : 0;
    case DM_SETDEFID:
        if (d->dialog)
            d->dialog->defId = (WORD)wParam;
        return TRUE;
    case WM_ERASEBKGND: {
        // The dialog's face, as its controls paint their own backgrounds.
        const KvPaintDriver* driver = PaintDriver();
        RECT face = ClientRectOf(hDlg);
        if (driver && driver->fillRect && wParam)
            driver->fillRect(reinterpret_cast<HDC>(wParam), &face, GetSysColor(COLOR_BTNFACE));
        // Nonzero tells the sender that the background is done, even when there is no driver to
        // fill it.
        return 1;
    }
    case WM_GETFONT: return (LRESULT)d->font;
    case WM_SETFONT: d->font = (HFONT)wParam; return 0;
    }
    return DefWindowProcW(hDlg, msg, wParam, lParam);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const KvDialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                LPARAM initParam) noexcept
{
    try {
        return RunModal(instance, tmpl, parent, proc, initParam, -1);
    } catch (...) {
        return -1;
    }
}

HWND CreateDialogIndirectParamW(HINSTANCE instance, const KvDialogTemplate* tmpl, HWND parent, DLGPROC proc,
                                LPARAM initParam) noexcept
{
    try {
        return CreateFromTemplate(instance, tmpl, parent, proc, initParam, -1, false);
    } catch (...) {
        return nullptr;
    }
}

static const KvDialogTemplate* FindTemplate(HINSTANCE instance, LPCWSTR name)
{
    HRSRC r = FindResourceW(instance, name, RT_DIALOG);
    return r ? static_cast<const KvDialogTemplate*>(LockResource(LoadResource(instance, r))) : nullptr;
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) noexcept
{
    try {
        const KvDialogTemplate* t = FindTemplate(instance, templateName);
        if (!t) {
            SetLastError(1812 /*ERROR_RESOURCE_NAME_NOT_FOUND*/);
            return -1;
        }
        // Only a numeric name yields an id; for a text the pointer value would be meaningless.
        int id = IS_INTRESOURCE(templateName) ? (int)(ULONG_PTR)templateName : -1;
        return RunModal(instance, t, parent, proc, initParam, id);
    } catch (...) {
        return -1;
    }
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM initParam) noexcept
{
    try {
        const KvDialogTemplate* t = FindTemplate(instance, templateName);
        if (!t)
            return nullptr;
        int id = IS_INTRESOURCE(templateName) ? (int)(ULONG_PTR)templateName : -1;
        return CreateFromTemplate(instance, t, parent, proc, initParam, id, false);
    } catch (...) {
        return nullptr;
    }
}

BOOL EndDialog(HWND hDlg, INT_PTR result) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d || !d->dialog)
        return FALSE;
    // Only the flag and result are set. RunModalLoop sees them at its next test, so the calling
    // procedure still runs to its end with a live window.
    d->dialog->ended = true;
    d->dialog->result = result;
    // A modeless dialog is only hidden; its owner destroys it.
    return TRUE;
}

HWND GetDlgItem(HWND hDlg, int id) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d)
        return nullptr;
    // Searches direct children only, and the first match wins when an id is used twice.
    for (HWND c : d->children)
        if ((int)c->id == id)
            return c;
    return nullptr;
}

BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text) noexcept
{
    HWND c = GetDlgItem(hDlg, id);
    return c ? SetWindowTextW(c, text) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR text, int maxCount) noexcept
{
    HWND c = GetDlgItem(hDlg, id);
    if (!c) {
        // A missing control still leaves the caller a terminated, empty string.
        if (text && maxCount > 0)
            text[0] = 0;
        return 0;
    }
    return (UINT)GetWindowTextW(c, text, maxCount);
}

BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) noexcept
{
    // The same bits give different texts: 0xFFFFFFFF is written as -1 when signed and as
    // 4294967295 when not.
    std::string s = isSigned ? std::to_string((int)value) : std::to_string(value);
    std::u16string w(s.begin(), s.end());
    return SetDlgItemTextW(hDlg, id, w.c_str());
}

UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) noexcept
{
    // Set to FALSE first, so every early return below reports failure and a returned 0 can be told
    // from a real zero.
    if (translated)
        *translated = FALSE;
    char16_t buf[64] = {};
    if (!GetDlgItemTextW(hDlg, id, buf, 64))
        return 0;
    const char16_t* p = buf;
    while (*p == u' ')
        ++p;
    bool neg = false;
    if (isSigned && *p == u'-') {
        neg = true;
        ++p;
    }
    if (*p < u'0' || *p > u'9')
        return 0;
    unsigned long long v = 0;
    while (*p >= u'0' && *p <= u'9') {
        v = v * 10 + (unsigned)(*p++ - u'0');
        // Testing after each digit keeps v far below the 64-bit range. The signed limit is
        // 0x80000000 here so that -2147483648 can pass.
        if (v > (isSigned ? 0x80000000ull : 0xFFFFFFFFull))
            return 0;
    }
    while (*p == u' ')
        ++p;
    // Anything but spaces after the digits fails, as in "12x". A signed 2147483648 without a minus
    // sign is refused here too.
    if (*p || (isSigned && !neg && v > 0x7FFFFFFFull))
        return 0;
    if (translated)
        *translated = TRUE;
    return neg ? (UINT)(-(long long)v) : (UINT)v;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    HWND c = GetDlgItem(hDlg, id);
    return c ? SendMessageW(c, msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int id, UINT check) noexcept
{
    HWND c = GetDlgItem(hDlg, id);
    if (!c)
        return FALSE;
    SendMessageW(c, 0x00F1 /*BM_SETCHECK*/, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int id) noexcept
{
    HWND c = GetDlgItem(hDlg, id);
    return c ? (UINT)SendMessageW(c, 0x00F0 /*BM_GETCHECK*/, 0, 0) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int first, int last, int check) noexcept
{
    // Ids in the range without a control are skipped, because CheckDlgButton just returns FALSE
    // for them.
    for (int id = first; id <= last; ++id)
        CheckDlgButton(hDlg, id, id == check ? 1 : 0);
    return TRUE;
}

HWND GetNextDlgTabItem(HWND hDlg, HWND ctl, BOOL previous) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d)
        return nullptr;
    std::vector<HWND> v;
    Controls(d, v);
    if (v.empty())
        return nullptr;
    // Reversing the list lets the same forward search serve both directions.
    if (previous)
        std::reverse(v.begin(), v.end());
    auto it = std::find(v.begin(), v.end(), ctl);
    // A control not in the list starts the search at the last index, so the first step wraps to
    // index 0: with 4 controls, (3 + 1) % 4 = 0.
    size_t start = it == v.end() ? v.size() - 1 : (size_t)(it - v.begin());
    // Running k up to the list size tests the starting control last, so a lone tab stop finds
    // itself.
    for (size_t k = 1; k <= v.size(); ++k) {
        HWND c = v[(start + k) % v.size()];
        if (Tabbable(c))
            return c;
    }
    return ctl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND ctl, BOOL previous) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d || !Alive(ctl))
        return nullptr;
    std::vector<HWND> v;
    Controls(d, v);
    auto it = std::find(v.begin(), v.end(), ctl);
    if (it == v.end())
        return nullptr;
    // The group runs from a WS_GROUP control to the control before the next one.
    size_t i = (size_t)(it - v.begin());
    size_t begin = i;
    // Stops on the control itself if it has WS_GROUP, or at index 0 when no earlier control starts
    // a group.
    while (begin > 0 && !(v[begin]->style & WS_GROUP))
        --begin;
    size_t end = i + 1;
    while (end < v.size() && !(v[end]->style & WS_GROUP))
        ++end;
    size_t n = end - begin;
    for (size_t k = 1; k <= n; ++k) {
        // Both directions wrap inside the group; adding n keeps the unsigned value from going
        // below zero. With begin = 2 and n = 3, previous from index 2 gives 2 + (0 + 3 - 1) % 3 =
        // 4, and next from 4 gives 2.
        size_t j = previous ? begin + (i - begin + n - k) % n : begin + (i - begin + k) % n;
        HWND c = v[j];
        if ((c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
            return c;
    }
    return ctl;
}

BOOL IsDialogMessageW(HWND hDlg, LPMSG msg) noexcept
{
    KvWindow* d = W(hDlg);
    if (!d || !msg)
        return FALSE;
    // FALSE leaves the message to the caller, who must then dispatch it; after TRUE it must not be
    // dispatched again.
    if (msg->hwnd != hDlg && !IsChild(hDlg, msg->hwnd))
        return FALSE;
    if (msg->message == WM_KEYDOWN) {
        // The control is asked first which keys it wants. Those it claims skip the navigation and
        // are dispatched normally at the end.
        LRESULT code = Alive(msg->hwnd) ? SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, (LPARAM)msg) : 0;
        if (!Alive(hDlg))
            return TRUE;
        if (!(code & DLGC_WANTMESSAGE)) {
            switch (msg->wParam) {
            case VK_TAB:
                if (!(code & DLGC_WANTTAB)) {
                    HWND next = GetNextDlgTabItem(hDlg, GetFocus(), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
                    if (next)
                        FocusControl(d, next);
                    return TRUE;
                }
                break;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN:
                if (!(code & DLGC_WANTARROWS)) {
                    HWND next = GetNextDlgGroupItem(hDlg, GetFocus(), msg->wParam == VK_LEFT || msg->wParam == VK_UP);
                    // In a group with one usable control the search returns that same control, and
                    // nothing is clicked again.
                    if (next && next != GetFocus()) {
                        FocusControl(d, next);
                        // Selection follows focus among radio buttons, so the arrow key also
                        // clicks the one it reaches.
                        if (SendMessageW(next, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON)
                            SendMessageW(next, 0x00F5 /*BM_CLICK*/, 0, 0);
                    }
                    return TRUE;
                }
                break;
            case VK_RETURN: {
                HWND f = GetFocus();
                int id = IDOK;
                LRESULT fc = f ? SendMessageW(f, WM_GETDLGCODE, 0, 0) : 0;
                // Enter presses the focused push button. Elsewhere it uses the dialog's default
                // id, and IDOK if DM_GETDEFID reports none.
                if (f && (fc & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsChild(hDlg, f)) {
                    id = (int)f->id;
                } else {
                    LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                    if (HIWORD(def) == DC_HASDEFID)
                        id = LOWORD(def);
                }
                DialogCommand(hDlg, id);
                return TRUE;
            }
            case VK_ESCAPE:
                DialogCommand(hDlg, IDCANCEL);
                return TRUE;
            }
        }
    }
    TranslateMessage(msg);
    DispatchMessageW(msg);
    return TRUE;
}

BOOL MapDialogRect(HWND hDlg, LPRECT rect) noexcept
{
    if (!rect || !Alive(hDlg))
        return FALSE;
    // Uses the same conversion as template creation, so the result matches the placed controls:
    // left = 8 becomes 12 and top = 8 becomes 13.
    rect->left = MulDivDlg(rect->left, kBaseX, 4);
    rect->right = MulDivDlg(rect->right, kBaseX, 4);
    rect->top = MulDivDlg(rect->top, kBaseY, 8);
    rect->bottom = MulDivDlg(rect->bottom, kBaseY, 8);
    return TRUE;
}

LONG GetDialogBaseUnits() noexcept { return MAKELONG(8, 16); }

}  // extern "C"
