// The tool bar: a row of buttons, each a command; check buttons and check
// groups keep their state; a click gives WM_COMMAND to the owner. With
// TBSTYLE_TOOLTIPS it owns a tool-tip control whose texts it asks the owner
// for (TTN_GETDISPINFO), falling back to the button's string.
#include "common.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kvw {

namespace {

// Used when a separator's iBitmap is zero or less; a positive iBitmap is its width in pixels.
constexpr int kSeparatorWidth = 8;

// A bitmap strip given with TB_ADDBITMAP: its pictures are the bar's
// images first .. first + count - 1.
struct TbStrip {
    HINSTANCE instance = nullptr;
    UINT_PTR id = 0;
    int first = 0, count = 0;
};

// The text lives either here or in the bar's string table. When it came by pointer, b.iString is
// -1 and the string in this record is the one that counts.
struct TbButton {
    TBBUTTON b{};
    std::u16string text;  // from a string pointer in iString
};

// The order of the buttons is their layout. No positions are stored: ButtonRect works them out
// from the indent, the shared button size and each button's state, so a change to any of these
// moves the buttons at once.
struct ToolbarState : Control {
    std::vector<TbButton> buttons;
    // Buttons refer to these by index through iString, and strings are only ever appended, so
    // indices already handed out stay valid.
    std::vector<std::u16string> strings;
    UINT structSize = sizeof(TBBUTTON);
    int bitmapCx = 16, bitmapCy = 15;
    int buttonCx = 23, buttonCy = 22;
    int indent = 0;
    // Also the index that the first picture of the next strip will get.
    int images = 0;  // images added with TB_ADDBITMAP
    std::vector<TbStrip> strips;
    int maxTextRows = 1;
    DWORD exStyle = 0;
    // Handles lent by the owner. Replacing one hands the old handle back to the caller, and the
    // bar destroys none of them.
    HIMAGELIST normal = nullptr, hot = nullptr, disabled = nullptr;
    // Made in WM_CREATE or given with TB_SETTOOLTIPS. It may be null or already destroyed, so each
    // use tests it with IsWindow first.
    HWND tips = nullptr;
    HWND notifyParent = nullptr;  // TB_SETPARENT
    // Position of the button held down by the mouse, from WM_LBUTTONDOWN to WM_LBUTTONUP; -1 when
    // there is none. It is separate from TBSTATE_PRESSED, which TB_PRESSBUTTON can also set.
    int pressed = -1;
};

ToolbarState* Bar(HWND h) { return EnsureCtl<ToolbarState>(h); }

// Finds the window that gets the notifications. A window set with TB_SETPARENT comes first, but
// only while it exists; otherwise it is the parent of a child bar or the owner of a popup one. The
// result can be null, so callers test it before sending.
HWND Owner(HWND h, ToolbarState& t)
{
    if (t.notifyParent && IsWindow(t.notifyParent))
        return t.notifyParent;
    return (h->style & WS_CHILD) ? h->parent : h->owner;
}

bool Separator(const TBBUTTON& b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }

// Walks the row from the indent, adding up widths. With no indent and the default sizes, a button,
// a plain separator and a button span 0-23, 23-31 and 31-54. A hidden button has zero width: it
// takes no room and cannot be hit. An index outside the row gives an empty rectangle.
RECT ButtonRect(ToolbarState& t, int index)
{
    int x = t.indent;
    for (int i = 0; i < (int)t.buttons.size(); ++i) {
        const TBBUTTON& b = t.buttons[(size_t)i].b;
        int w = 0;
        if (!(b.fsState & TBSTATE_HIDDEN))
            w = Separator(b) ? (b.iBitmap > 0 ? b.iBitmap : kSeparatorWidth) : t.buttonCx;
        if (i == index)
            return RECT{x, 0, x + w, t.buttonCy};
        x += w;
    }
    return RECT{};
}

// Turns a command id into a position, the first match winning. Separators are passed over because
// their idCommand may equal that of a real button. Returns -1 when nothing matches.
int IndexOf(ToolbarState& t, int command)
{
    for (size_t i = 0; i < t.buttons.size(); ++i)
        if (!Separator(t.buttons[i].b) && t.buttons[i].b.idCommand == command)
            return (int)i;
    return -1;
}

// The button's own text wins over the string table. An iString outside the table, such as the -1
// left by AddButtons, gives an empty string.
std::u16string ButtonText(ToolbarState& t, const TbButton& b)
{
    if (!b.text.empty())
        return b.text;
    INT_PTR s = b.b.iString;
    if (s >= 0 && s < (INT_PTR)t.strings.size())
        return t.strings[(size_t)s];
    return std::u16string();
}

// Registers the buttons with the tip control under their command ids, which is how WM_NOTIFY later
// finds the button from idFrom. Separators get no tool.
void SyncTools(HWND h, ToolbarState& t)
{
    if (!t.tips || !IsWindow(t.tips))
        return;
    for (int i = 0; i < (int)t.buttons.size(); ++i) {
        const TBBUTTON& b = t.buttons[(size_t)i].b;
        if (Separator(b))
            continue;
        TOOLINFOW ti{sizeof ti};
        ti.hwnd = h;
        ti.uId = (UINT_PTR)b.idCommand;
        ti.rect = ButtonRect(t, i);
        // No text is stored in the tip: it asks this window with TTN_GETDISPINFO when it needs
        // one, so the owner can give a different answer each time.
        ti.lpszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(t.tips, TTM_ADDTOOLW, 0, (LPARAM)&ti);
    }
}

// Call this after any change that can move buttons or alter their look: the tool rectangles depend
// on the layout just as the painting does.
void Changed(HWND h, ToolbarState& t)
{
    SyncTools(h, t);
    InvalidateRect(h, nullptr, TRUE);
}

// Copies the records, takes over their strings and inserts them as one block. A null pointer or a
// count of zero or less changes nothing and returns false.
bool AddButtons(HWND h, ToolbarState& t, int at, const void* data, int count, bool ansi)
{
    if (!data || count <= 0)
        return false;
    // The records are this build's TBBUTTON whatever size the owner announced
    // with TB_BUTTONSTRUCTSIZE (code written for 32-bit Windows says 20):
    // stepping by the announced size would read between the records.
    const auto* records = static_cast<const TBBUTTON*>(data);
    std::vector<TbButton> add;
    for (int i = 0; i < count; ++i) {
        TbButton nb;
        nb.b = records[i];
        // A string pointer in place of an index is copied now: the owner's
        // buffer need not outlive the call.
        if (nb.b.iString > 0xFFFF) {
            if (ansi)
                nb.text = FromAnsi(reinterpret_cast<const char*>(nb.b.iString));
            else
                nb.text = reinterpret_cast<const char16_t*>(nb.b.iString);
            // Without this the old pointer would stay in the record and be read as a string index
            // by ButtonText.
            nb.b.iString = -1;
        }
        add.push_back(nb);
    }
    // A position outside the row means the end, which is why TB_ADDBUTTONS passes -1. A position
    // equal to the current size also appends.
    at = at < 0 || at > (int)t.buttons.size() ? (int)t.buttons.size() : at;
    t.buttons.insert(t.buttons.begin() + at, add.begin(), add.end());
    Changed(h, t);
    return true;
}

// Adds to the string table from one of two sources: with a module handle, lParam is a string
// resource id; without one, it points to a list of null-ended strings closed by an empty one.
// Returns the index of the first string added, or -1 when there is no source to read.
int AddStrings(ToolbarState& t, HINSTANCE inst, LPARAM lParam, bool ansi)
{
    int first = (int)t.strings.size();
    if (inst) {
        // LoadStringW cuts a longer resource to fit, so at most 511 characters are split into
        // texts.
        char16_t buf[512] = {};
        int n = LoadStringW(inst, (UINT)lParam, buf, 512);
        if (n <= 0)
            return -1;
        // A resource string holds the texts separated by its first character.
        std::u16string all(buf, (size_t)n);
        char16_t sep = all[0];
        // Starts after the separator itself. "/New/Open/" gives "New" and "Open": after the last
        // separator pos equals the size, so no empty text is added. A last text without a closing
        // separator runs to the end.
        size_t pos = 1;
        while (pos < all.size()) {
            size_t end = all.find(sep, pos);
            if (end == std::u16string::npos)
                end = all.size();
            t.strings.push_back(all.substr(pos, end - pos));
            pos = end + 1;
        }
        return first;
    }
    if (!lParam)
        return -1;
    if (ansi) {
        for (auto* p = reinterpret_cast<const char*>(lParam); *p; p += std::strlen(p) + 1)
            t.strings.push_back(FromAnsi(p));
    } else {
        for (auto* p = reinterpret_cast<const char16_t*>(lParam); *p;) {
            std::u16string s(p);
            // Steps over the text and its null to the next string; a null found there ends the
            // list.
            p += s.size() + 1;
            t.strings.push_back(std::move(s));
        }
    }
    return first;
}

// Returns the button's position, or a negative number when no button is hit. A separator at
// position i gives -1 - i, and a point outside the row gives -1 - count: with three entries, a
// separator at 1 gives -2 and a miss gives -4.
int HitButton(ToolbarState& t, POINT pt)
{
    for (int i = 0; i < (int)t.buttons.size(); ++i) {
        RECT r = ButtonRect(t, i);
        if (PtInRect(&r, pt))
            return Separator(t.buttons[(size_t)i].b) ? -1 - i : i;
    }
    return -1 - (int)t.buttons.size();
}

// A click on a button: check buttons turn, a check group keeps one on.
void Clicked(HWND h, ToolbarState& t, int i)
{
    TBBUTTON& b = t.buttons[(size_t)i].b;
    if (b.fsStyle & TBSTYLE_CHECK) {
        // A group button that is already on stays on: clicking it changes no state, though the
        // command is still sent.
        if ((b.fsStyle & TBSTYLE_GROUP)) {
            if (!(b.fsState & TBSTATE_CHECKED)) {
                // The group is the run of check-group buttons around this one.
                int lo = i, hi = i;
                // Any entry without both the check and group bits ends the run, so a separator or
                // a plain button between them splits two groups.
                auto inGroup = [&](int k) {
                    const TBBUTTON& o = t.buttons[(size_t)k].b;
                    return !Separator(o) && (o.fsStyle & TBSTYLE_CHECKGROUP) == TBSTYLE_CHECKGROUP;
                };
                while (lo > 0 && inGroup(lo - 1))
                    --lo;
                while (hi + 1 < (int)t.buttons.size() && inGroup(hi + 1))
                    ++hi;
                for (int k = lo; k <= hi; ++k)
                    t.buttons[(size_t)k].b.fsState &= (BYTE)~TBSTATE_CHECKED;
                // Set after the loop, because the loop also clears the clicked button.
                b.fsState |= TBSTATE_CHECKED;
            }
        } else {
            b.fsState ^= TBSTATE_CHECKED;
        }
    }
    // The new check state is stored before the owner is told, so its WM_COMMAND handler can read
    // it with TB_ISBUTTONCHECKED. Nothing uses b or t after the send, as the handler may delete
    // buttons or destroy the bar.
    int command = b.idCommand;
    InvalidateRect(h, nullptr, TRUE);
    HWND owner = Owner(h, t);
    if (owner && IsWindow(owner))
        SendMessageW(owner, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), (LPARAM)h);
}

// Sets or clears one state bit of the button with this command. The result says whether the button
// exists, not whether the bit changed; layout and painting are refreshed only on a real change.
bool SetStateBit(HWND h, ToolbarState& t, int command, BYTE bit, bool on)
{
    int i = IndexOf(t, command);
    if (i < 0)
        return false;
    BYTE& s = t.buttons[(size_t)i].b.fsState;
    BYTE old = s;
    s = on ? (BYTE)(s | bit) : (BYTE)(s & ~bit);
    if (s != old)
        Changed(h, t);
    return true;
}

// The tip control does not see the bar's mouse messages by itself, so each is wrapped in a MSG and
// passed on. The pt field takes screen coordinates, unlike the client coordinates in lParam.
void Relay(HWND h, ToolbarState& t, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!t.tips || !IsWindow(t.tips))
        return;
    MSG m{h, msg, wParam, lParam, 0, {}};
    GetCursorPos(&m.pt);
    SendMessageW(t.tips, TTM_RELAYEVENT, 0, (LPARAM)&m);
}

}  // namespace

SIZE ToolbarPictureSize(HWND h)
{
    ToolbarState* t = Ctl<ToolbarState>(h);
    return t ? SIZE{t->bitmapCx, t->bitmapCy} : SIZE{0, 0};
}

// Draws picture number image at x, y from an image list or, without one, from the strip that holds
// it. A negative number, or one past all strips, draws nothing.
void DrawToolbarPicture(HWND h, HDC dc, int image, int x, int y, bool enabled)
{
    ToolbarState* t = Ctl<ToolbarState>(h);
    const KvPaintDriver* d = PaintDriver();
    if (!t || !d || image < 0)
        return;
    // The image lists, when the owner set them, stand before the strips.
    HIMAGELIST list = !enabled && t->disabled ? t->disabled : t->normal;
    // Once a list applies, the strips are not tried. A disabled button without a disabled list
    // uses the normal one.
    if (list) {
        if (d->drawListPicture)
            d->drawListPicture(dc, list, image, x, y);
        return;
    }
    // Strip ranges follow one another without overlap. After strips of 15 and 4 pictures, image 17
    // lies in the second, which starts at 15, and is its picture 2.
    for (const TbStrip& strip : t->strips) {
        if (image < strip.first || image >= strip.first + strip.count)
            continue;
        if (d->drawStripPicture)
            d->drawStripPicture(dc, strip.instance, strip.id, image - strip.first, t->bitmapCx, t->bitmapCy, x, y,
                                enabled ? FALSE : TRUE);
        return;
    }
}

LRESULT ToolbarProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ToolbarState* t = Bar(h);
    if (!t)
        return DefWindowProcW(h, msg, wParam, lParam);
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE)
        Relay(h, *t, msg, wParam, lParam);
    // The relayed message runs other window code, which may destroy this bar; t must not be used
    // until this test has passed.
    if (!Alive(h))
        return 0;
    switch (msg) {
    case WM_CREATE:
        if (h->style & TBSTYLE_TOOLTIPS) {
            t->tips = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, h, nullptr,
                                      h->instance, nullptr);
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    case WM_PAINT: PaintToolbar(h); return 0;
    case WM_DESTROY:
        if (t->tips && IsWindow(t->tips))
            DestroyWindow(t->tips);
        // Cleared so that later messages to this window do not reach for the destroyed tip.
        t->tips = nullptr;
        return 0;
    case TB_BUTTONSTRUCTSIZE: t->structSize = (UINT)wParam; return 0;
    case TB_ADDBUTTONSW:
    case TB_ADDBUTTONSA:
        return AddButtons(h, *t, -1, reinterpret_cast<const void*>(lParam), (int)wParam, msg == TB_ADDBUTTONSA);
    case TB_INSERTBUTTONW:
        return AddButtons(h, *t, (int)wParam, reinterpret_cast<const void*>(lParam), 1, false);
    case TB_DELETEBUTTON: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)t->buttons.size())
            return FALSE;
        // The tool goes before the button is erased, since its id is read from the button.
        if (t->tips && IsWindow(t->tips) && !Separator(t->buttons[(size_t)i].b)) {
            TOOLINFOW ti{sizeof ti};
            ti.hwnd = h;
            ti.uId = (UINT_PTR)t->buttons[(size_t)i].b.idCommand;
            SendMessageW(t->tips, TTM_DELTOOLW, 0, (LPARAM)&ti);
        }
        t->buttons.erase(t->buttons.begin() + i);
        Changed(h, *t);
        return TRUE;
    }
    case TB_GETBUTTON: {
        int i = (int)wParam;
        // A button whose text was given by pointer reads back with iString -1.
        auto* out = reinterpret_cast<TBBUTTON*>(lParam);
        if (!out || i < 0 || i >= (int)t->buttons.size())
            return FALSE;
        *out = t->buttons[(size_t)i].b;
        return TRUE;
    }
    case TB_BUTTONCOUNT: return (LRESULT)t->buttons.size();
    case TB_COMMANDTOINDEX: return IndexOf(*t, (int)wParam);
    case TB_ADDSTRINGW:
    case TB_ADDSTRINGA:
        return AddStrings(*t, reinterpret_cast<HINSTANCE>(wParam), lParam, msg == TB_ADDSTRINGA);
    case TB_GETBUTTONTEXTW: {
        int i = IndexOf(*t, (int)wParam);
        if (i < 0)
            return -1;
        std::u16string s = ButtonText(*t, t->buttons[(size_t)i]);
        // Copies the closing null too, so the buffer needs one more character than the returned
        // length. A null lParam asks for the length alone.
        if (lParam)
            std::copy(s.c_str(), s.c_str() + s.size() + 1, reinterpret_cast<char16_t*>(lParam));
        return (LRESULT)s.size();
    }
    case TB_ADDBITMAP: {
        auto* ab = reinterpret_cast<const TBADDBITMAP*>(lParam);
        if (!ab || (int)wParam <= 0)
            return -1;
        // The result is what the owner adds to its iBitmap values: adding 15 pictures and then 4
        // returns 0 and then 15. Only the module and id are kept here, no bitmap is loaded.
        int first = t->images;
        t->images += (int)wParam;
        t->strips.push_back(TbStrip{ab->hInst, ab->nID, first, (int)wParam});
        InvalidateRect(h, nullptr, TRUE);
        return first;
    }
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
        // A reference, so the assignment below changes the chosen field of the state.
        HIMAGELIST& slot = msg == TB_SETIMAGELIST ? t->normal : msg == TB_SETHOTIMAGELIST ? t->hot : t->disabled;
        HIMAGELIST old = slot;
        slot = reinterpret_cast<HIMAGELIST>(lParam);
        InvalidateRect(h, nullptr, TRUE);
        return (LRESULT)old;
    }
    case TB_GETIMAGELIST: return (LRESULT)t->normal;
    case TB_GETHOTIMAGELIST: return (LRESULT)t->hot;
    case TB_GETDISABLEDIMAGELIST: return (LRESULT)t->disabled;
    case TB_SETBITMAPSIZE:
        t->bitmapCx = LOWORD(lParam);
        t->bitmapCy = HIWORD(lParam);
        // Buttons grow to hold the pictures with their frame.
        t->buttonCx = std::max(t->buttonCx, t->bitmapCx + 7);
        // The default 23 by 22 is a 16 by 15 picture plus 7 each way; 24 by 24 pictures raise it
        // to 31 by 31. Smaller pictures never shrink the buttons.
        t->buttonCy = std::max(t->buttonCy, t->bitmapCy + 7);
        Changed(h, *t);
        return TRUE;
    case TB_SETBUTTONSIZE:
        // A size of zero is raised to 1, so a visible button always has some area.
        t->buttonCx = std::max<int>(LOWORD(lParam), 1);
        t->buttonCy = std::max<int>(HIWORD(lParam), 1);
        Changed(h, *t);
        return TRUE;
    case TB_GETBUTTONSIZE: return MAKELONG(t->buttonCx, t->buttonCy);
    case TB_SETMAXTEXTROWS: t->maxTextRows = (int)wParam; return TRUE;
    case TB_GETTEXTROWS: return t->maxTextRows;
    case TB_SETINDENT:
        t->indent = (int)wParam;
        Changed(h, *t);
        return TRUE;
    case TB_GETMAXSIZE: {
        auto* sz = reinterpret_cast<SIZE*>(lParam);
        if (!sz)
            return FALSE;
        int n = (int)t->buttons.size();
        // The right edge of the last button already includes the indent and leaves out hidden
        // buttons. An empty bar reports the indent as its width and no height.
        RECT last = n ? ButtonRect(*t, n - 1) : RECT{t->indent, 0, t->indent, 0};
        sz->cx = last.right;
        sz->cy = n ? t->buttonCy : 0;
        return TRUE;
    }
    case TB_GETITEMRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        // Here wParam is a position, separators included, while TB_GETRECT below takes a command
        // id.
        int i = (int)wParam;
        if (!r || i < 0 || i >= (int)t->buttons.size())
            return FALSE;
        *r = ButtonRect(*t, i);
        return TRUE;
    }
    case TB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        int i = IndexOf(*t, (int)wParam);
        if (!r || i < 0)
            return FALSE;
        *r = ButtonRect(*t, i);
        return TRUE;
    }
    case TB_HITTEST: {
        auto* pt = reinterpret_cast<const POINT*>(lParam);
        return pt ? HitButton(*t, *pt) : -1;
    }
    case TB_ENABLEBUTTON: return SetStateBit(h, *t, (int)wParam, TBSTATE_ENABLED, LOWORD(lParam) != 0);
    case TB_CHECKBUTTON: return SetStateBit(h, *t, (int)wParam, TBSTATE_CHECKED, LOWORD(lParam) != 0);
    case TB_PRESSBUTTON: return SetStateBit(h, *t, (int)wParam, TBSTATE_PRESSED, LOWORD(lParam) != 0);
    case TB_HIDEBUTTON: return SetStateBit(h, *t, (int)wParam, TBSTATE_HIDDEN, LOWORD(lParam) != 0);
    case TB_INDETERMINATE: return SetStateBit(h, *t, (int)wParam, TBSTATE_INDETERMINATE, LOWORD(lParam) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
        int i = IndexOf(*t, (int)wParam);
        if (i < 0)
            return FALSE;
        BYTE bit = msg == TB_ISBUTTONENABLED   ? TBSTATE_ENABLED
                   : msg == TB_ISBUTTONCHECKED ? TBSTATE_CHECKED
                   : msg == TB_ISBUTTONPRESSED ? TBSTATE_PRESSED
                                               : TBSTATE_HIDDEN;
        return (t->buttons[(size_t)i].b.fsState & bit) != 0;
    }
    case TB_SETSTATE: {
        int i = IndexOf(*t, (int)wParam);
        if (i < 0)
            return FALSE;
        // Replaces the whole state byte, so any bit left out, TBSTATE_ENABLED among them, is
        // cleared.
        t->buttons[(size_t)i].b.fsState = (BYTE)LOWORD(lParam);
        Changed(h, *t);
        return TRUE;
    }
    case TB_GETSTATE: {
        int i = IndexOf(*t, (int)wParam);
        return i < 0 ? -1 : (LRESULT)t->buttons[(size_t)i].b.fsState;
    }
    case TB_AUTOSIZE: {
        if (h->style & CCS_NORESIZE)
            return 0;
        HWND parent = GetParent(h);
        RECT pr{};
        if (parent)
            GetClientRect(parent, &pr);
        // Moves the bar to the top left of the parent, as wide as its client area and one button
        // high. Without a parent the width is zero.
        SetWindowPos(h, nullptr, 0, 0, pr.right, t->buttonCy, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case TB_GETTOOLTIPS: return (LRESULT)t->tips;
    case TB_SETTOOLTIPS:
        t->tips = reinterpret_cast<HWND>(wParam);
        // Buttons added before the control was set are registered now. A null handle makes this do
        // nothing.
        SyncTools(h, *t);
        return 0;
    case TB_SETPARENT: {
        // Read before the change, so the caller gets the window that was receiving notifications
        // until now.
        HWND old = Owner(h, *t);
        t->notifyParent = reinterpret_cast<HWND>(wParam);
        return (LRESULT)old;
    }
    case TB_SETSTYLE: SetWindowLongW(h, GWL_STYLE, (LONG)lParam); return 0;
    case TB_GETSTYLE: return (LRESULT)h->style;
    case TB_SETEXTENDEDSTYLE: {
        DWORD old = t->exStyle;
        t->exStyle = (DWORD)lParam;
        return old;
    }
    case TB_GETEXTENDEDSTYLE: return t->exStyle;
    case WM_NOTIFY: {
        // The tip asks for a button's text: the owner answers, else the
        // button's own string does.
        auto* hdr = reinterpret_cast<NMHDR*>(lParam);
        // Only text requests from the bar's own tip are handled; every other notification takes
        // the default path.
        if (!hdr || hdr->hwndFrom != t->tips || (hdr->code != TTN_GETDISPINFOW && hdr->code != TTN_GETDISPINFOA))
            return DefWindowProcW(h, msg, wParam, lParam);
        // The owner gets the same structure and writes its answer straight into it; the fallback
        // below then looks at what it left there.
        HWND owner = Owner(h, *t);
        if (owner && IsWindow(owner))
            SendMessageW(owner, WM_NOTIFY, wParam, lParam);
        // The owner's handler may have destroyed the bar, and t with it.
        if (!Alive(h))
            return 0;
        int i = IndexOf(*t, (int)hdr->idFrom);
        if (i < 0)
            return 0;
        std::u16string own = ButtonText(*t, t->buttons[(size_t)i]);
        if (own.empty())
            return 0;
        if (hdr->code == TTN_GETDISPINFOW) {
            auto* di = reinterpret_cast<NMTTDISPINFOW*>(lParam);
            bool empty = !di->lpszText || (di->lpszText == di->szText && !di->szText[0]);
            // A set hinst means the owner named a string resource, so lpszText is then no ordinary
            // text and must stay as it is.
            if (empty && !di->hinst)
                CopyOut(own, di->szText, 80), di->lpszText = di->szText;
        } else {
            auto* di = reinterpret_cast<NMTTDISPINFOA*>(lParam);
            bool empty = !di->lpszText || (di->lpszText == di->szText && !di->szText[0]);
            if (empty && !di->hinst) {
                // At most 79 bytes, as szText has room for 80 with the null.
                std::string a = ToAnsi(own).substr(0, 79);
                std::copy(a.c_str(), a.c_str() + a.size() + 1, di->szText);
                di->lpszText = di->szText;
            }
        }
        return 0;
    }
    case WM_LBUTTONDOWN: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = HitButton(*t, pt);
        // Reset first, so a press on a separator, a disabled button or empty space cannot leave an
        // earlier position for the button-up to act on.
        t->pressed = -1;
        if (i < 0 || !(t->buttons[(size_t)i].b.fsState & TBSTATE_ENABLED))
            return 0;
        t->pressed = i;
        t->buttons[(size_t)i].b.fsState |= TBSTATE_PRESSED;
        // With the capture held, the button-up arrives here even when the mouse has left the bar.
        SetCapture(h);
        InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_LBUTTONUP: {
        int i = t->pressed;
        // Taken and cleared before ReleaseCapture, which can send messages back into this
        // procedure.
        t->pressed = -1;
        if (GetCapture() == h)
            ReleaseCapture();
        if (!Alive(h) || i < 0 || i >= (int)t->buttons.size())
            return 0;
        t->buttons[(size_t)i].b.fsState &= (BYTE)~TBSTATE_PRESSED;
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // This reference serves only to fill nm before the send. The owner may add or delete
        // buttons while handling NM_CLICK, so afterwards the button is reached again by its
        // checked position.
        const TBBUTTON& b = t->buttons[(size_t)i].b;
        NMMOUSE nm{};
        nm.dwItemSpec = (DWORD_PTR)b.idCommand;
        nm.dwItemData = b.dwData;
        nm.pt = pt;
        // The command is given only if the mouse is released over the button it pressed; NM_CLICK
        // goes out either way.
        bool inside = HitButton(*t, pt) == i;
        nm.hdr = NMHDR{h, (UINT_PTR)h->id, NM_CLICK};
        HWND owner = Owner(h, *t);
        if (owner && IsWindow(owner))
            SendMessageW(owner, WM_NOTIFY, (WPARAM)h->id, (LPARAM)&nm);
        if (!Alive(h) || i >= (int)t->buttons.size())
            return 0;
        // The enabled bit is read again because the owner may have disabled the button in its
        // NM_CLICK handler.
        if (inside && (t->buttons[(size_t)i].b.fsState & TBSTATE_ENABLED))
            Clicked(h, *t, i);
        else
            InvalidateRect(h, nullptr, TRUE);
        return 0;
    }
    case WM_RBUTTONUP: {
        NMMOUSE nm{};
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        int i = HitButton(*t, pt);
        // Separators and empty space both report -1 as the item.
        nm.dwItemSpec = i >= 0 ? (DWORD_PTR)t->buttons[(size_t)i].b.idCommand : (DWORD_PTR)-1;
        nm.pt = pt;
        nm.hdr = NMHDR{h, (UINT_PTR)h->id, NM_RCLICK};
        HWND owner = Owner(h, *t);
        if (owner && IsWindow(owner) && SendMessageW(owner, WM_NOTIFY, (WPARAM)h->id, (LPARAM)&nm))
            return 0;
        // When the owner returns zero, the default handling goes on, which is what turns a right
        // click into WM_CONTEXTMENU.
        return Alive(h) ? DefWindowProcW(h, msg, wParam, lParam) : 0;
    }
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
