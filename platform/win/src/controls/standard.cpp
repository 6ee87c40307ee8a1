// Buttons, statics, edit boxes, list boxes, combo boxes and scroll bars.
#include "common.h"

#include <kvcom/text.h>

#include <algorithm>
#include <cstring>

namespace kvw {

// Buttons ---------------------------------------------------------------------
struct ButtonState : Control {
    // Holds a BST_ value; the push states are kept apart and joined to it only in BM_GETSTATE.
    UINT check = BST_UNCHECKED;
    bool pushed = false;
    HANDLE image = nullptr;
};

static UINT BType(HWND h) { return h->style & BS_TYPEMASK; }

// Settles the new check state first and notifies last, so a parent that asks for BM_GETCHECK while
// handling BN_CLICKED reads the new value. Types without a case here, such as BS_CHECKBOX and
// BS_RADIOBUTTON, keep their state and leave the change to the parent.
static void ButtonClicked(HWND h)
{
    auto* b = EnsureCtl<ButtonState>(h);
    switch (BType(h)) {
    case BS_AUTOCHECKBOX: b->check = b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED; break;
    // Cycles unchecked, checked, indeterminate: 0, 1, 2 and back to 0.
    case BS_AUTO3STATE: b->check = (b->check + 1) % 3; break;
    case BS_AUTORADIOBUTTON: {
        // Checking one radio button of a group clears the others.
        HWND parent = h->parent;
        if (Alive(parent)) {
            HWND first = h;
            // Walk back to the control that opens the group, the nearest one with WS_GROUP
            // counting h itself, or to the first sibling when none has it.
            while (first && !(first->style & WS_GROUP)) {
                HWND prev = GetWindow(first, GW_HWNDPREV);
                if (!prev)
                    break;
                first = prev;
            }
            // Walk forward to the next WS_GROUP, which opens another group. The first control is
            // exempt from that test because it normally carries the style itself.
            for (HWND c = first; c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (c != first && (c->style & WS_GROUP))
                    break;
                // The class is compared before the type, as the same low style bits mean other
                // things in other classes and their control state is not a ButtonState.
                if (c != h && c->cls == h->cls && BType(c) == BS_AUTORADIOBUTTON)
                    if (auto* o = EnsureCtl<ButtonState>(c))
                        o->check = BST_UNCHECKED;
            }
        }
        b->check = BST_CHECKED;
        break;
    }
    }
    InvalidateRect(h, nullptr, FALSE);
    SendNotifyToParent(h, BN_CLICKED);
}

LRESULT ButtonProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* b = EnsureCtl<ButtonState>(h);
    if (!b)
        return 0;
    switch (msg) {
    case WM_PAINT:
        PaintButton(h);
        return 0;
    // Push buttons have no check state, so they answer 0 whatever check holds.
    case BM_GETCHECK: return BType(h) == BS_PUSHBUTTON || BType(h) == BS_DEFPUSHBUTTON ? 0 : b->check;
    case BM_SETCHECK:
        if (BType(h) != BS_PUSHBUTTON && BType(h) != BS_DEFPUSHBUTTON && BType(h) != BS_GROUPBOX) {
            b->check = (UINT)wParam;
            InvalidateRect(h, nullptr, FALSE);
        }
        return 0;
    // The parts are separate bits: a checked button that is held down and has the focus gives 1 +
    // 4 + 8 = 13.
    case BM_GETSTATE: return b->check | (b->pushed ? BST_PUSHED : 0) | (GetFocus() == h ? BST_FOCUS : 0);
    case BM_SETSTATE: b->pushed = wParam != 0; return 0;
    case BM_SETSTYLE:
        // Only the low word, which holds the button's own styles, is replaced; the WS_ bits above
        // it stay.
        h->style = (h->style & ~(DWORD)0xFFFF) | (DWORD)(wParam & 0xFFFF);
        return 0;
    // Does what a completed mouse click does, but without moving the focus or the capture. A
    // disabled button ignores it.
    case BM_CLICK:
        if (!(h->style & WS_DISABLED)) {
            if (BType(h) != BS_GROUPBOX)
                ButtonClicked(h);
        }
        return 0;
    case BM_SETIMAGE: {
        // The previous handle goes back to the caller and is not freed here.
        HANDLE old = b->image;
        b->image = (HANDLE)lParam;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    case BM_GETIMAGE: return (LRESULT)b->image;
    case WM_GETDLGCODE:
        // The dialog manager uses these codes to tell which button can become the default one and
        // which are radio buttons for the arrow keys.
        switch (BType(h)) {
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
        }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        if (BType(h) == BS_GROUPBOX)
            return 0;
        SetFocus(h);
        // With the capture the button also gets the release that happens outside it, and so can
        // clear pushed.
        SetCapture(h);
        b->pushed = true;
        if (msg == WM_LBUTTONDBLCLK && (BType(h) == BS_RADIOBUTTON || BType(h) == BS_AUTORADIOBUTTON ||
                                         (h->style & BS_NOTIFY)))
            SendNotifyToParent(h, BN_DBLCLK);
        return 0;
    case WM_LBUTTONUP: {
        // A click needs both halves: a press that began on this button and a release inside its
        // client area. Pushed is cleared and the capture given up before ButtonClicked, so the
        // parent's handler runs with the mouse free, even if it opens a dialog.
        bool was = b->pushed;
        b->pushed = false;
        if (GetCapture() == h)
            ReleaseCapture();
        RECT r = ClientRectOf(h);
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (was && PtInRect(&r, p))
            ButtonClicked(h);
        return 0;
    }
    case WM_KEYUP:
        // Space clicks on release, so the repeated WM_KEYDOWN messages of a held key don't click
        // again and again.
        if (wParam == VK_SPACE && BType(h) != BS_GROUPBOX)
            ButtonClicked(h);
        return 0;
    case WM_SETFOCUS:
        if (h->style & BS_NOTIFY)
            SendNotifyToParent(h, BN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        if (h->style & BS_NOTIFY)
            SendNotifyToParent(h, BN_KILLFOCUS);
        return 0;
    case WM_NCHITTEST:
        // A group box surrounds other controls; being transparent to the mouse, it lets clicks
        // reach what lies under it.
        if (BType(h) == BS_GROUPBOX)
            return HTTRANSPARENT;
        break;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Statics ---------------------------------------------------------------------
struct StaticState : Control {
    HANDLE image = nullptr;
};

LRESULT StaticProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* s = EnsureCtl<StaticState>(h);
    if (!s)
        return 0;
    switch (msg) {
    case WM_CREATE:
        // An icon static of a template names its icon by its text: "#213"
        // for a number, a name otherwise, in the module that made it.
        if ((h->style & SS_TYPEMASK) == SS_ICON && !h->text.empty()) {
            unsigned number = 0;
            // The size test makes a lone "#" a name. Any character that is no digit also turns the
            // whole text, "#" included, back into a name.
            bool numbered = h->text.size() > 1 && h->text[0] == u'#';
            for (size_t i = 1; numbered && i < h->text.size(); ++i) {
                const char16_t c = h->text[i];
                // Builds the number digit by digit, for "#213" 2, 21, 213. The loop stops as soon
                // as the value passes 0xFFFF, the largest resource number, so the multiplication
                // can't overflow.
                numbered = c >= u'0' && c <= u'9' && (number = number * 10 + unsigned(c - u'0')) <= 0xFFFF;
            }
            s->image = LoadIconW(h->instance, numbered ? MAKEINTRESOURCEW(number) : h->text.c_str());
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT:
        PaintStatic(h);
        return 0;
    case STM_SETIMAGE:
    case STM_SETICON: {
        HANDLE old = s->image;
        // The two messages carry the handle in different parameters: STM_SETICON in wParam,
        // STM_SETIMAGE in lParam, where wParam is the image type.
        s->image = msg == STM_SETICON ? (HANDLE)wParam : (HANDLE)lParam;
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    case STM_GETIMAGE:
    case STM_GETICON: return (LRESULT)s->image;
    // Without SS_NOTIFY the mouse passes through to the window below, so the click cases that
    // follow matter only with that style.
    case WM_NCHITTEST: return (h->style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONDOWN:
        if (h->style & SS_NOTIFY)
            SendNotifyToParent(h, STN_CLICKED);
        return 0;
    case WM_LBUTTONDBLCLK:
        if (h->style & SS_NOTIFY)
            SendNotifyToParent(h, STN_DBLCLK);
        return 0;
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
        // The new text is stored before the repaint is asked for, and the default result is kept
        // for the caller.
        LRESULT r = DefWindowProcW(h, msg, wParam, lParam);
        InvalidateRect(h, nullptr, TRUE);
        return r;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Edit boxes --------------------------------------------------------------------
struct EditState : Control {
    // Character indexes into the window text. selEnd is where the caret stands and selStart the
    // fixed end, so after Shift with an arrow key selStart can be the larger; code that needs a
    // range takes the minimum and maximum.
    DWORD selStart = 0, selEnd = 0;
    bool modified = false;
    // In characters; EM_LIMITTEXT changes it for later edits and doesn't cut the text already
    // there.
    DWORD limit = 30000;
    WORD leftMargin = 0, rightMargin = 0;
    // The whole text from before the last edit. canUndo is separate because an empty string is a
    // valid text to go back to.
    std::u16string undo;
    bool canUndo = false;
};

struct EditLine {
    DWORD start, length;  // without the line break
};

// Lines end at "\n", a "\r" before it belonging to the break; a single-line
// box is one line whatever it holds.
static std::vector<EditLine> EditLines(HWND h)
{
    // The result has at least one line, which lets callers index it with what LineOf returns.
    // Empty text gives one empty line, and text that ends in a line break gives an empty last
    // line.
    std::vector<EditLine> lines;
    const std::u16string& t = h->text;
    if (!(h->style & ES_MULTILINE)) {
        lines.push_back(EditLine{0, (DWORD)t.size()});
        return lines;
    }
    DWORD start = 0;
    for (DWORD i = 0; i < (DWORD)t.size(); ++i) {
        if (t[i] != u'\n')
            continue;
        // For "ab\r\ncd" the lines are {0, 2} and {4, 2}. The test i > start also keeps t[i - 1]
        // from reading before the text when it begins with a line break.
        DWORD end = i > start && t[i - 1] == u'\r' ? i - 1 : i;
        lines.push_back(EditLine{start, end - start});
        start = i + 1;
    }
    lines.push_back(EditLine{start, (DWORD)t.size() - start});
    return lines;
}

static int LineOf(const std::vector<EditLine>& lines, DWORD at)
{
    int line = 0;
    for (size_t i = 1; i < lines.size() && lines[i].start <= at; ++i)
        line = (int)i;
    return line;
}

// Called once the text and selection are final, since the parent may read both while it handles
// either notification. EN_UPDATE goes before EN_CHANGE.
static void EditChanged(HWND h)
{
    InvalidateRect(h, nullptr, TRUE);
    SendNotifyToParent(h, EN_UPDATE);
    SendNotifyToParent(h, EN_CHANGE);
}

// The one path for typing, deleting and EM_REPLACESEL: it puts ins in place of the selection and
// leaves the caret after it. An empty ins deletes the selection. Returns false when the limit
// leaves nothing to insert and nothing was selected; text, undo and modified then stay as they
// were.
static bool EditReplace(HWND h, EditState* e, std::u16string_view ins, bool byUser)
{
    // The ends are ordered and then cut to the text, because replace throws when its start lies
    // beyond the end.
    DWORD a = std::min(e->selStart, e->selEnd), b = std::max(e->selStart, e->selEnd);
    a = std::min<DWORD>(a, (DWORD)h->text.size());
    b = std::min<DWORD>(b, (DWORD)h->text.size());
    std::u16string add(ins);
    // Line breaks are dropped before the room is measured, so they don't use up the limit.
    if (!(h->style & ES_MULTILINE))
        add.erase(std::remove_if(add.begin(), add.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }),
                  add.end());
    if (h->style & ES_UPPERCASE)
        add = kv::ToUpper(add);
    if (h->style & ES_LOWERCASE)
        add = kv::ToLower(add);
    // Room is the limit less what remains once the selection is gone: limit 10, 8 characters, 3 of
    // them selected gives 10 - 5 = 5. Comparing first avoids an unsigned wrap when the text is
    // already longer than the limit.
    size_t room = e->limit > h->text.size() - (b - a) ? e->limit - (h->text.size() - (b - a)) : 0;
    if (add.size() > room) {
        add.resize(room);
        // Only input from the user reports EN_MAXTEXT; a program's text is cut without notice.
        if (byUser)
            SendNotifyToParent(h, EN_MAXTEXT);
        if (add.empty() && a == b)
            return false;
    }
    // The copy must be taken before the replacement. A single step is kept, so each edit
    // overwrites the one before.
    e->undo = h->text;
    e->canUndo = true;
    h->text.replace(a, b - a, add);
    e->selStart = e->selEnd = a + (DWORD)add.size();
    e->modified = true;
    EditChanged(h);
    return true;
}

LRESULT EditProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* e = EnsureCtl<EditState>(h);
    if (!e)
        return 0;
    // Measured on entry, so it is out of date as soon as a case changes the text.
    DWORD len = (DWORD)h->text.size();
    switch (msg) {
    case WM_PAINT:
        PaintEdit(h);
        return 0;
    case WM_CREATE:
        if (h->style & ES_MULTILINE)
            h->style &= ~(DWORD)0;  // nothing more to prepare
        return 0;
    case WM_SETTEXT: {
        DefWindowProcW(h, msg, wParam, lParam);
        // The limit applies to text set by a program as well. The selection and the undo text
        // belonged to the old content, so both are dropped.
        if (h->text.size() > e->limit)
            h->text.resize(e->limit);
        e->selStart = e->selEnd = 0;
        e->modified = false;
        e->canUndo = false;
        EditChanged(h);
        return TRUE;
    }
    case WM_GETDLGCODE: {
        LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        if (h->style & ES_MULTILINE)
            code |= DLGC_WANTALLKEYS;
        // The message is null when the dialog asks in general, and the key that is about to be
        // handled otherwise. A multi-line box takes every key except Tab, and except Enter without
        // ES_WANTRETURN, which stay with the dialog for moving the focus and pressing the default
        // button.
        MSG* m = reinterpret_cast<MSG*>(lParam);
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_RETURN && (h->style & ES_MULTILINE) &&
            !(h->style & ES_WANTRETURN))
            code &= ~(LRESULT)DLGC_WANTALLKEYS;
        if (m && m->message == WM_KEYDOWN && m->wParam == VK_TAB && (h->style & ES_MULTILINE))
            code &= ~(LRESULT)DLGC_WANTALLKEYS;
        return code;
    }
    case EM_GETSEL:
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = e->selStart;
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = e->selEnd;
        // The result has only 16 bits for each end, so 70000 reads as 65535; the pointers receive
        // the full values, which is why RichEditProc uses them.
        return MAKELRESULT(std::min<DWORD>(e->selStart, 0xFFFF), std::min<DWORD>(e->selEnd, 0xFFFF));
    case EM_SETSEL: {
        int a = (int)(INT_PTR)wParam, b = (int)lParam;
        // A negative start keeps no selection and leaves the caret at the old end.
        if (a < 0) {
            e->selStart = e->selEnd = std::min(e->selEnd, len);  // -1 removes the selection
            return 0;
        }
        // A negative or too large end means the end of the text, so 0 and -1 select everything.
        // Reversed ends are swapped: 5 and 2 become 2 to 5.
        if (b < 0 || (DWORD)b > len)
            b = (int)len;
        e->selStart = std::min<DWORD>((DWORD)a, len);
        e->selEnd = (DWORD)b;
        if (e->selStart > e->selEnd)
            std::swap(e->selStart, e->selEnd);
        return 0;
    }
    case EM_REPLACESEL:
        // ES_READONLY is not consulted here: it holds back the user's keys and WM_CLEAR, while a
        // program may still change the text.
        EditReplace(h, e, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"", false);
        if (!wParam)
            e->canUndo = false;
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit, not for an empty box.
        e->limit = wParam ? (DWORD)wParam : 0x7FFFFFFE;
        return 0;
    case EM_GETLIMITTEXT: return e->limit;
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wParam != 0; return 0;
    case EM_SETREADONLY:
        if (wParam)
            h->style |= ES_READONLY;
        else
            h->style &= ~(DWORD)ES_READONLY;
        return TRUE;
    case EM_SETMARGINS:
        // Only the sides flagged in wParam change; the left margin comes in the low word and the
        // right one in the high word. EC_USEFONTINFO gives a fixed 2.
        if (wParam & EC_LEFTMARGIN)
            e->leftMargin = LOWORD(lParam) == EC_USEFONTINFO ? 2 : LOWORD(lParam);
        if (wParam & EC_RIGHTMARGIN)
            e->rightMargin = HIWORD(lParam) == EC_USEFONTINFO ? 2 : HIWORD(lParam);
        return 0;
    case EM_GETMARGINS: return MAKELRESULT(e->leftMargin, e->rightMargin);
    case EM_CANUNDO: return e->canUndo;
    case EM_UNDO:
    case WM_UNDO:
        if (!e->canUndo)
            return FALSE;
        // Swapping keeps the undone text, so a second undo brings it back: after "ab" became
        // "abc", undo shows "ab" and the next one "abc". The selection returns to 0 because its
        // indexes may lie past the end of the other text.
        std::swap(h->text, e->undo);
        e->selStart = e->selEnd = 0;
        EditChanged(h);
        return TRUE;
    case EM_GETLINECOUNT: return (LRESULT)EditLines(h).size();
    case EM_LINEINDEX: {
        auto lines = EditLines(h);
        int line = (int)(INT_PTR)wParam;
        // A negative number asks for the caret's line; a line past the last gives -1.
        if (line < 0)
            line = LineOf(lines, e->selEnd);
        return line < (int)lines.size() ? (LRESULT)lines[(size_t)line].start : -1;
    }
    case EM_LINEFROMCHAR: {
        auto lines = EditLines(h);
        int at = (int)(INT_PTR)wParam;
        // A negative position stands for the start of the selection, and one past the end counts
        // as the end of the text.
        return LineOf(lines, at < 0 ? std::min(e->selStart, e->selEnd) : std::min<DWORD>((DWORD)at, len));
    }
    case EM_LINELENGTH: {
        auto lines = EditLines(h);
        // The parameter is a character position, not a line number.
        int at = (int)(INT_PTR)wParam;
        if (at >= 0) {
            if ((DWORD)at > len)
                return 0;
            return (LRESULT)lines[(size_t)LineOf(lines, (DWORD)at)].length;
        }
        // The unselected characters of the lines the selection touches.
        DWORD a = std::min(e->selStart, e->selEnd), b = std::min(std::max(e->selStart, e->selEnd), len);
        const EditLine& first = lines[(size_t)LineOf(lines, a)];
        const EditLine& last = lines[(size_t)LineOf(lines, b)];
        // With 1 to 5 selected in "ab\r\ncd", one character lies before on the first line and one
        // after on the last, so the result is 2. The comparison for after covers a selection that
        // ends inside a line break, where the subtraction would wrap.
        DWORD before = a - std::min(a, first.start);
        DWORD after = last.start + last.length > b ? last.start + last.length - b : 0;
        return (LRESULT)(before + after);
    }
    case EM_GETLINE: {
        // The buffer's first word gives its size in characters; the line is
        // copied without a terminator.
        auto* buf = reinterpret_cast<LPWSTR>(lParam);
        if (!buf)
            return 0;
        // The size must be read first, since the copied line overwrites that word.
        WORD room = 0;
        std::memcpy(&room, buf, sizeof room);
        auto lines = EditLines(h);
        size_t line = (h->style & ES_MULTILINE) ? (size_t)wParam : 0;
        if (line >= lines.size())
            return 0;
        // A line longer than the buffer is cut; the returned count tells the caller where the copy
        // ends.
        DWORD n = std::min<DWORD>(lines[line].length, room);
        std::copy_n(h->text.data() + lines[line].start, n, buf);
        return (LRESULT)n;
    }
    case EM_SCROLLCARET: return TRUE;
    case WM_CHAR: {
        if (h->style & ES_READONLY)
            return 0;
        char16_t c = (char16_t)wParam;
        if (c == 8) {
            // With nothing selected, backspace first selects the character before the caret, so
            // that the same replacement deletes it.
            if (e->selStart == e->selEnd && e->selStart > 0)
                --e->selStart;
            EditReplace(h, e, u"", true);
            return 0;
        }
        // Enter is stored as the pair that EditLines treats as one break. In a single-line box it
        // falls to the test below and is dropped with the other control characters.
        if (c == 13 && (h->style & ES_MULTILINE)) {
            EditReplace(h, e, u"\r\n", true);
            return 0;
        }
        if (c < 32)
            return 0;
        // The digit rule covers typed characters only, not text from EM_REPLACESEL or WM_SETTEXT.
        if ((h->style & ES_NUMBER) && (c < u'0' || c > u'9')) {
            MessageBeep(0);
            return 0;
        }
        EditReplace(h, e, std::u16string_view(&c, 1), true);
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) & 0x8000;
        DWORD caret = e->selEnd;
        switch (wParam) {
        case VK_LEFT: caret = caret > 0 ? caret - 1 : 0; break;
        case VK_RIGHT: caret = std::min(caret + 1, len); break;
        case VK_HOME: caret = 0; break;
        case VK_END: caret = len; break;
        case VK_DELETE:
            if (!(h->style & ES_READONLY)) {
                // Delete works like backspace in the other direction: an empty selection grows by
                // the next character, if there is one.
                if (e->selStart == e->selEnd)
                    e->selEnd = std::min(e->selEnd + 1, len);
                EditReplace(h, e, u"", true);
            }
            return 0;
        default: return 0;
        }
        // The caret end moves each time, while the other end follows only without Shift. From 5,
        // Shift+Left twice gives selStart 5 and selEnd 3.
        e->selEnd = caret;
        if (!shift)
            e->selStart = caret;
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(h);
        return 0;
    case WM_SETFOCUS:
        // Windows has one caret per message queue, so it is created with the focus and destroyed
        // when the focus leaves.
        CreateCaret(h, nullptr, 1, KV_NULL_CHAR_HEIGHT);
        ShowCaret(h);
        SendNotifyToParent(h, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        SendNotifyToParent(h, EN_KILLFOCUS);
        return 0;
    case WM_CLEAR:
        if (!(h->style & ES_READONLY))
            EditReplace(h, e, u"", true);
        return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// List boxes and combo boxes ----------------------------------------------------
struct ListItem {
    std::u16string text;
    // The owner's value, stored and returned as it came.
    LPARAM data = 0;
    bool selected = false;
};

struct ListState : Control {
    std::vector<ListItem> items;
    // The current item, -1 for none. In a multiple-selection list it is only the last row acted
    // on; the items' selected flags hold the selection.
    int cur = -1;
    int top = 0;
    bool dropped = false;
};

// Searches from the item after the given one, wraps round and tries the given one last. Comparison
// ignores case, and without exact the key need only begin the text. Returns -1 when nothing
// matches, for an empty list or for a null key.
static int FindString(const ListState& l, int after, LPCWSTR s, bool exact)
{
    if (!s)
        return -1;
    std::u16string_view key(s);
    int n = (int)l.items.size();
    for (int k = 1; k <= n; ++k) {
        // With 4 items and after = 2 the order is 3, 0, 1, 2; after = -1 starts at 0. An index out
        // of range searches from the top as well.
        int i = (after + k + n) % n;
        if (after < -1 || after >= n)
            i = k - 1;
        const auto& t = l.items[(size_t)i].text;
        if (exact ? kv::EqualsNoCase(t, key)
                  : t.size() >= key.size() && kv::CompareNoCase(std::u16string_view(t).substr(0, key.size()), key) == 0)
            return i;
    }
    return -1;
}

static int InsertString(HWND h, ListState& l, int at, LPCWSTR s, bool sorted)
{
    ListItem it{s ? s : u"", 0, false};
    if (sorted) {
        at = 0;
        // Equal texts are passed over, so a new item goes behind those already there: "b" added to
        // "a", "b", "c" lands at 2. This relies on the items being in order already.
        while (at < (int)l.items.size() && kv::CompareNoCase(l.items[(size_t)at].text, it.text) <= 0)
            ++at;
    } else if (at < 0 || at > (int)l.items.size()) {
        at = (int)l.items.size();
    }
    l.items.insert(l.items.begin() + at, it);
    // An insertion at or before the current item moves it down by one, so cur keeps naming the
    // same item. With none current, -1 stays below any position.
    if (l.cur >= at)
        ++l.cur;
    InvalidateRect(h, nullptr, TRUE);
    return at;
}

// The list messages that list boxes and combo boxes share (listbox numbering).
static LRESULT ListMessage(HWND h, ListState& l, UINT msg, WPARAM wParam, LPARAM lParam, bool sorted, bool& handled)
{
    // Assume a shared message; the end of the function takes it back. The flag is needed because 0
    // and LB_ERR are valid results of messages that were handled.
    handled = true;
    int n = (int)l.items.size();
    int i = (int)(INT_PTR)wParam;
    switch (msg) {
    case LB_ADDSTRING: return InsertString(h, l, -1, reinterpret_cast<LPCWSTR>(lParam), sorted);
    // The caller's position wins even in a sorted list, so sorted is passed as false.
    case LB_INSERTSTRING: return InsertString(h, l, i, reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_DELETESTRING:
        if (i < 0 || i >= n)
            return LB_ERR;
        l.items.erase(l.items.begin() + i);
        // Removing the current item leaves none current; removing one above it moves the index up.
        // The result, n - 1, is the number of items left.
        if (l.cur == i)
            l.cur = -1;
        else if (l.cur > i)
            --l.cur;
        return n - 1;
    case LB_RESETCONTENT: l.items.clear(); l.cur = -1; l.top = 0; return 0;
    case LB_GETCOUNT: return n;
    case LB_GETCURSEL: return l.cur;
    case LB_SETCURSEL:
        // -1 is allowed and clears the selection, yet it returns LB_ERR just as a bad index does.
        // The selected flags are rewritten to agree with cur.
        if (i < -1 || i >= n)
            return LB_ERR;
        l.cur = i;
        for (int k = 0; k < n; ++k)
            l.items[(size_t)k].selected = k == i;
        InvalidateRect(h, nullptr, TRUE);
        return i < 0 ? LB_ERR : i;
    case LB_GETTEXT:
        if (i < 0 || i >= n || !lParam)
            return LB_ERR;
        // The message carries no buffer size, so the caller must provide room for the length from
        // LB_GETTEXTLEN and a terminator.
        return CopyOut(l.items[(size_t)i].text, reinterpret_cast<LPWSTR>(lParam), (int)l.items[(size_t)i].text.size() + 1);
    case LB_GETTEXTLEN: return i < 0 || i >= n ? LB_ERR : (LRESULT)l.items[(size_t)i].text.size();
    case LB_GETITEMDATA: return i < 0 || i >= n ? LB_ERR : l.items[(size_t)i].data;
    case LB_SETITEMDATA:
        if (i < 0 || i >= n)
            return LB_ERR;
        l.items[(size_t)i].data = lParam;
        return TRUE;
    case LB_FINDSTRING: return FindString(l, i, reinterpret_cast<LPCWSTR>(lParam), false);
    case LB_FINDSTRINGEXACT: return FindString(l, i, reinterpret_cast<LPCWSTR>(lParam), true);
    case LB_SELECTSTRING: {
        int f = FindString(l, i, reinterpret_cast<LPCWSTR>(lParam), false);
        if (f >= 0)
            l.cur = f;
        return f;
    }
    }
    handled = false;
    return 0;
}

// List boxes report to the parent only with LBS_NOTIFY.
static void NotifyList(HWND h, UINT code)
{
    if (h->style & LBS_NOTIFY)
        SendNotifyToParent(h, code);
}

LRESULT ListBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* l = EnsureCtl<ListState>(h);
    if (!l)
        return 0;
    bool handled;
    // The shared messages go first; what is handled below is what a combo box doesn't share.
    LRESULT r = ListMessage(h, *l, msg, wParam, lParam, (h->style & LBS_SORT) != 0, handled);
    if (handled)
        return r;
    int n = (int)l->items.size();
    switch (msg) {
    case LB_GETSEL: return (int)wParam >= 0 && (int)wParam < n ? l->items[wParam].selected : LB_ERR;
    case LB_SETSEL: {
        // Here the item is in lParam and the new state in wParam; -1 addresses all items.
        int i = (int)lParam;
        for (int k = 0; k < n; ++k)
            if (i == -1 || k == i)
                l->items[(size_t)k].selected = wParam != 0;
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case LB_GETSELCOUNT: return std::count_if(l->items.begin(), l->items.end(), [](auto& x) { return x.selected; });
    case LB_GETSELITEMS: {
        int* out = reinterpret_cast<int*>(lParam);
        int m = 0;
        // wParam is the capacity of the array in entries, and the result is the number written.
        for (int k = 0; k < n && m < (int)wParam; ++k)
            if (l->items[(size_t)k].selected && out)
                out[m++] = k;
        return m;
    }
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX:
        // The inner maximum keeps the bounds in order for an empty list, where n - 1 is -1.
        l->top = std::clamp((int)wParam, 0, std::max(0, n - 1));
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: PaintListBox(h); return 0;
    case WM_NCPAINT:
        // The bar shows the rows as they stand: all of them the range, a
        // client area of rows the page, the top row the position. The style
        // stays as the owner gave it, so the client area does not change.
        h->vs.min = 0;
        h->vs.max = std::max(0, n - 1);
        // At least 1, since the bar's layout takes a page of 0 as no page size and draws a thumb
        // of fixed length.
        h->vs.page = std::max(1, int(ClientRectOf(h).bottom / RowHeight()));
        h->vs.pos = l->top;
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(h);
        // With top 3, rows 16 high and y 40 this is 3 + 2 = 5. A click below the last row gives an
        // index of n or more and changes nothing.
        int i = l->top + GET_Y_LPARAM(lParam) / RowHeight();
        if (i >= 0 && i < n) {
            if (h->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))
                l->items[(size_t)i].selected = !l->items[(size_t)i].selected;
            else
                for (int k = 0; k < n; ++k)
                    l->items[(size_t)k].selected = k == i;
            // Compared before cur is overwritten. A double click reports LBN_DBLCLK alone, and
            // with LBS_MULTIPLESEL a click on the current row is reported too, since it toggled
            // the row.
            bool changed = l->cur != i;
            l->cur = i;
            InvalidateRect(h, nullptr, TRUE);
            if (msg == WM_LBUTTONDBLCLK)
                NotifyList(h, LBN_DBLCLK);
            else if (changed || (h->style & LBS_MULTIPLESEL))
                NotifyList(h, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int i = l->cur;
        switch (wParam) {
        case VK_UP: i = std::max(0, i - 1); break;
        // With nothing current, i is -1 and Down goes to the first row.
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        default: return 0;
        }
        if (i != l->cur && i >= 0) {
            // LB_SETCURSEL doesn't notify, so a program's own change stays silent and the
            // notification for the key is sent here.
            SendMessageW(h, LB_SETCURSEL, (WPARAM)i, 0);
            NotifyList(h, LBN_SELCHANGE);
        }
        return 0;
    }
    case WM_SETFOCUS: NotifyList(h, LBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: NotifyList(h, LBN_KILLFOCUS); return 0;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Combo boxes answer the list-box messages renumbered.
static UINT ComboToList(UINT msg)
{
    switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_SETCURSEL: return LB_SETCURSEL;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_SELECTSTRING: return LB_SELECTSTRING;
    }
    return 0;
}

// The window text mirrors the current item, and is empty when there is none.
static void ComboSyncText(HWND h, ListState& l)
{
    h->text = l.cur >= 0 && l.cur < (int)l.items.size() ? l.items[(size_t)l.cur].text : std::u16string();
}

LRESULT ComboBoxProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* l = EnsureCtl<ListState>(h);
    if (!l)
        return 0;
    if (UINT lm = ComboToList(msg)) {
        bool handled;
        LRESULT r = ListMessage(h, *l, lm, wParam, lParam, (h->style & CBS_SORT) != 0, handled);
        // These messages can change which item is current. Insertions need no update, because
        // InsertString moves cur along with its item.
        if (msg == CB_SETCURSEL || msg == CB_SELECTSTRING || msg == CB_RESETCONTENT || msg == CB_DELETESTRING)
            ComboSyncText(h, *l);
        return r;
    }
    int n = (int)l->items.size();
    switch (msg) {
    case CB_SHOWDROPDOWN:
        // Notifies only on a real change, so closing a closed list is silent. The flag is set
        // first, so that the parent reads the new state while it handles the notification.
        if ((wParam != 0) != l->dropped) {
            l->dropped = wParam != 0;
            SendNotifyToParent(h, l->dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
        }
        return TRUE;
    case CB_GETDROPPEDSTATE: return l->dropped;
    case WM_PAINT: PaintComboBox(h); return 0;
    case WM_NCPAINT: return 0;  // WS_VSCROLL is its drop-down list's, which shows no bar while closed
    case CB_LIMITTEXT: return TRUE;
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN: {
        int i = l->cur;
        switch (wParam) {
        case VK_UP: i = std::max(0, i - 1); break;
        case VK_DOWN: i = std::min(n - 1, i + 1); break;
        case VK_HOME: i = 0; break;
        case VK_END: i = n - 1; break;
        case VK_F4: SendMessageW(h, CB_SHOWDROPDOWN, !l->dropped, 0); return 0;
        case VK_RETURN:
            // Enter accepts the choice in an open list: CBN_SELENDOK goes out before the
            // CBN_CLOSEUP that closing sends.
            if (l->dropped) {
                SendNotifyToParent(h, CBN_SELENDOK);
                SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
            }
            return 0;
        default: return 0;
        }
        if (i != l->cur && i >= 0) {
            SendMessageW(h, CB_SETCURSEL, (WPARAM)i, 0);
            SendNotifyToParent(h, CBN_SELCHANGE);
            // While the list is closed a key's choice is final at once; while it is open the
            // acceptance waits for Enter.
            if (!l->dropped)
                SendNotifyToParent(h, CBN_SELENDOK);
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
        SetFocus(h);
        SendMessageW(h, CB_SHOWDROPDOWN, !l->dropped, 0);
        return 0;
    case WM_SETFOCUS: SendNotifyToParent(h, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS:
        // An open list is closed first, so the parent gets CBN_CLOSEUP before CBN_KILLFOCUS.
        if (l->dropped)
            SendMessageW(h, CB_SHOWDROPDOWN, FALSE, 0);
        SendNotifyToParent(h, CBN_KILLFOCUS);
        return 0;
    case WM_SETTEXT:
        // The combo type is a value in the two low bits, not a flag, so both are compared. A
        // drop-down list can show only its items: text that matches none in full, ignoring case,
        // is refused and the old text stays.
        if ((h->style & 3) == CBS_DROPDOWNLIST) {
            int f = FindString(*l, -1, reinterpret_cast<LPCWSTR>(lParam), true);
            if (f < 0)
                return CB_ERR;
            l->cur = f;
        }
        DefWindowProcW(h, msg, wParam, lParam);
        return TRUE;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

// Scroll-bar controls -----------------------------------------------------------
LRESULT ScrollBarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A control keeps its range in vs even when it is horizontal; painting and ScrollBarMouse read
    // the same state.
    ScrollState& s = h->vs;
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
        if (!si)
            return 0;
        // Only the parts named in the mask are taken; the others keep their values.
        if (si->fMask & SIF_RANGE) {
            s.min = si->nMin;
            s.max = si->nMax;
        }
        if (si->fMask & SIF_PAGE)
            s.page = (int)si->nPage;
        if (si->fMask & SIF_POS)
            s.pos = si->nPos;
        // The last position leaves a full page in view: range 0 to 99 with page 10 ends at 99 - 9
        // = 90. The inner and outer maximum allow for page 0 and for a page longer than the range,
        // as clamp needs its bounds in order.
        s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max - std::max(s.page - 1, 0)));
        return s.pos;
    }
    case SBM_GETSCROLLINFO: {
        auto* si = reinterpret_cast<SCROLLINFO*>(lParam);
        if (!si)
            return FALSE;
        if (si->fMask & SIF_RANGE) {
            si->nMin = s.min;
            si->nMax = s.max;
        }
        if (si->fMask & SIF_PAGE)
            si->nPage = (UINT)s.page;
        if (si->fMask & SIF_POS)
            si->nPos = s.pos;
        // During a drag this runs ahead of pos, which a drag leaves alone until the parent sets
        // it.
        if (si->fMask & SIF_TRACKPOS)
            si->nTrackPos = s.track;
        return TRUE;
    }
    case SBM_SETPOS: {
        int old = s.pos;
        s.pos = std::clamp((int)wParam, s.min, std::max(s.min, s.max));
        return old;
    }
    case SBM_GETPOS: return s.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW:
        s.min = (int)wParam;
        s.max = (int)lParam;
        // The old position may lie outside the new range, so it is brought back in.
        s.pos = std::clamp(s.pos, s.min, std::max(s.min, s.max));
        return s.pos;
    case SBM_GETRANGE:
        if (wParam)
            *reinterpret_cast<int*>(wParam) = s.min;
        if (lParam)
            *reinterpret_cast<int*>(lParam) = s.max;
        return 0;
    case WM_PAINT:
        PaintScrollBar(h);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
    // Included so that a drag also ends when another window takes the capture.
    case WM_CAPTURECHANGED:
        return ScrollBarMouse(h, msg, lParam);
    case WM_KEYDOWN: {
        // 0xFFFF marks keys that don't scroll. The code is sent alone in wParam with a position
        // word of 0, and pos is not changed here: the parent decides and sets it.
        UINT code = wParam == VK_UP || wParam == VK_LEFT       ? SB_LINEUP
                    : wParam == VK_DOWN || wParam == VK_RIGHT  ? SB_LINEDOWN
                    : wParam == VK_PRIOR                       ? SB_PAGEUP
                    : wParam == VK_NEXT                        ? SB_PAGEDOWN
                    : wParam == VK_HOME                        ? SB_TOP
                    : wParam == VK_END                         ? SB_BOTTOM
                                                               : 0xFFFF;
        if (code != 0xFFFF && Alive(h->parent))
            SendMessageW(h->parent, (h->style & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL, code, (LPARAM)h);
        return 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
