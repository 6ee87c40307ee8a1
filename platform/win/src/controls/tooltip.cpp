// Tool tips: tools are rectangles of windows (or whole windows); mouse
// messages relayed to the control (TTM_RELAYEVENT, or the control's own
// subclass with TTF_SUBCLASS) show the tip after the initial delay on the
// window-manager clock and hide it on a click, on leaving the tool or after
// the auto-pop delay. Tracking tools show where and when the owner says.
#include "common.h"

#include <kvwin/user.h>

#include <algorithm>
#include <cstddef>
#include <map>

namespace kvw {

// Keeps a list of tools for a tip window and turns mouse messages into showing and hiding that one
// window. Messages reach Relay from the owner or from SubclassProc, which forwards what a
// subclassed window receives; Relay finds the tool under the mouse and sets a timer, and the
// timer's message in ToolTipProc calls Show. The members hover, shown and tracking are positions
// in the tool list, so code that shortens the list has to adjust them. Asking for a text or
// notifying runs the owner's code, which may destroy the control or change the list; the Alive
// tests after such calls are there for that.
void SubclassForTip(HWND target, HWND tip);

namespace {

// Both timers belong to the tip window, so setting one that is already running restarts it instead
// of adding a second.
constexpr UINT_PTR kShowTimer = 1;
constexpr UINT_PTR kPopTimer = 2;

// One registered tool, identified by hwnd and id together. With TTF_IDISHWND the id is itself a
// window handle and that whole window is the tool; otherwise rect bounds it, in client coordinates
// of hwnd. SetText leaves at most one source for the text: text, textId with hinst, or callback.
struct Tool {
    UINT flags = 0;
    HWND hwnd = nullptr;
    UINT_PTR id = 0;
    RECT rect{};
    HINSTANCE hinst = nullptr;
    std::u16string text;
    bool callback = false;
    UINT textId = 0;  // a string resource of hinst, when not zero
    LPARAM param = 0;
    // Chooses the character set of the display-info request when the text is a callback.
    bool ansi = false;
};

struct TipState : Control {
    std::vector<Tool> tools;
    bool active = true;
    int hover = -1;   // the tool under the mouse
    int shown = -1;   // the tool whose tip is up
    // The tool started by TTM_TRACKACTIVATE, or -1.
    int tracking = -1;
    POINT trackPos{};
    // Milliseconds; reshow takes the place of initial when the mouse moves to another tool while a
    // tip is up.
    UINT initial = 500, autopop = 5000, reshow = 100;
    // Show applies a limit above zero only, so both -1 and 0 leave the width alone.
    int maxWidth = -1;
    COLORREF back = 0x00E1FFFF, fore = 0;  // info background, black text
};

TipState* Tip(HWND h) { return EnsureCtl<TipState>(h); }

// The fields of a TOOLINFO that both character sets share.
struct ToolKey {
    // These four must keep the order and types of the first TOOLINFO members, because ToolTipProc
    // casts the caller's pointer to this type to read the key of either character set.
    UINT cbSize;
    UINT uFlags;
    HWND hwnd;
    UINT_PTR uId;
};

// Callers fill this build's TOOLINFO but may announce the sizes of 32-bit
// Windows (44 without lParam, 48 with it): every field up to the text is
// there whatever they say, and lParam is read only when announced.
constexpr UINT kMinToolInfo = 44;
// With a cbSize of 44, AddTool leaves param at 0 and FillInfo leaves the caller's lParam
// untouched; a size of 40 is refused.
constexpr UINT kToolInfoWithParam = 48;

// The pair is unique in the list, since AddTool replaces a tool with the same pair, so the first
// match is the right one.
int Find(TipState& t, HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < t.tools.size(); ++i)
        if (t.tools[i].hwnd == hwnd && t.tools[i].id == id)
            return (int)i;
    return -1;
}

// A null or too short record gives -1, the same answer as an unknown tool, so callers need one
// test for both.
template <class Info>
int FindInfo(TipState& t, const Info* ti)
{
    if (!ti || ti->cbSize < kMinToolInfo)
        return -1;
    return Find(t, ti->hwnd, ti->uId);
}

// Resets every source first, so nothing of the old text survives. The order of the tests matters:
// the callback marker is -1 and a resource id is a small number (101 with an hinst becomes textId
// 101), so both must be ruled out before the pointer is read as a string. A null pointer leaves
// the text empty, and Show puts up no tip for that.
template <class Info>
void SetText(Tool& tool, const Info* ti)
{
    tool.callback = false;
    tool.textId = 0;
    tool.text.clear();
    tool.hinst = ti->hinst;
    // The character size picks the branch at compile time, so each instance compares the pointer
    // with the marker of its own type.
    if constexpr (sizeof(*ti->lpszText) == 1) {
        if (ti->lpszText == LPSTR_TEXTCALLBACKA)
            tool.callback = true;
        else if (ti->lpszText && ti->hinst && IS_INTRESOURCE(ti->lpszText))
            tool.textId = (UINT)(ULONG_PTR)ti->lpszText;
        else if (ti->lpszText)
            tool.text = FromAnsi(ti->lpszText);
    } else {
        if (ti->lpszText == LPSTR_TEXTCALLBACKW)
            tool.callback = true;
        else if (ti->lpszText && ti->hinst && IS_INTRESOURCE(ti->lpszText))
            tool.textId = (UINT)(ULONG_PTR)ti->lpszText;
        else if (ti->lpszText)
            tool.text = ti->lpszText;
    }
}

// A tool whose hwnd and id are already listed is overwritten in place, which keeps the positions
// in hover, shown and tracking right. The answer is false for a null or too short record.
template <class Info>
bool AddTool(HWND h, TipState& t, const Info* ti, bool ansi)
{
    if (!ti || ti->cbSize < kMinToolInfo)
        return false;
    Tool tool;
    tool.flags = ti->uFlags;
    tool.hwnd = ti->hwnd;
    tool.id = ti->uId;
    tool.rect = ti->rect;
    tool.ansi = ansi;
    if (ti->cbSize >= kToolInfoWithParam)
        tool.param = ti->lParam;
    SetText(tool, ti);
    int existing = Find(t, tool.hwnd, tool.id);
    if (existing >= 0)
        t.tools[(size_t)existing] = tool;
    else
        t.tools.push_back(tool);
    // The mouse messages arrive at the tool's own window when the id is a handle, otherwise at the
    // window that holds the rectangle.
    if (tool.flags & TTF_SUBCLASS) {
        HWND target = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
        SubclassForTip(target, h);
    }
    return true;
}

// Gives at most 511 characters, as the buffer also holds the terminator; a failed load gives an
// empty string.
std::u16string StringResource(HINSTANCE inst, UINT id)
{
    char16_t buf[512] = {};
    int n = LoadStringW(inst, id, buf, 512);
    return std::u16string(buf, (size_t)std::max(0, n));
}

// Asks the tool's window for its text with the display-info record of one
// character kind (`Info`, sent as `code`): a string resource, the text the
// window points to, or the text it wrote into the record's buffer, read by
// `toText`. `flags` receives the record's flags as the window left them.
template <class Info, class Pointer, class ToText>
std::u16string AskToolText(HWND h, const Tool& tool, UINT code, Pointer callback, ToText toText, UINT& flags)
{
    const HWND to = tool.hwnd;
    const UINT_PTR id = tool.id;
    Info di{};
    di.hdr.hwndFrom = h;
    di.hdr.idFrom = id;
    di.hdr.code = code;
    di.uFlags = tool.flags;
    di.lParam = tool.param;
    SendMessageW(to, WM_NOTIFY, (WPARAM)id, (LPARAM)&di);
    // Ends the buffer whatever the window wrote, so toText cannot read past it.
    di.szText[79] = 0;
    flags = di.uFlags;
    // A resource id comes before a pointer, and a pointer before the buffer. lpszText starts out
    // null, so an owner that fills szText alone gets to the last line.
    if (di.lpszText && di.hinst && IS_INTRESOURCE(di.lpszText))
        return StringResource(di.hinst, (UINT)(ULONG_PTR)di.lpszText);
    if (di.lpszText && di.lpszText != callback)
        return toText(di.lpszText);
    return toText(di.szText);
}

// The tool's text, asking its window for it when the tool has none of its own.
std::u16string TextOf(HWND h, TipState& t, int index)
{
    Tool& tool = t.tools[(size_t)index];
    if (tool.textId)
        return StringResource(tool.hinst, tool.textId);
    if (!tool.callback)
        return tool.text;
    // Kept by value, because the owner may change the list while it answers and `tool` may then
    // refer to freed memory; the tool is looked up again by this pair.
    HWND to = tool.hwnd;
    UINT_PTR id = tool.id;
    UINT flags = 0;
    std::u16string text =
        tool.ansi ? AskToolText<NMTTDISPINFOA>(h, tool, TTN_GETDISPINFOA, LPSTR_TEXTCALLBACKA,
                                               [](const char* a) { return FromAnsi(a); }, flags)
                  : AskToolText<NMTTDISPINFOW>(h, tool, TTN_GETDISPINFOW, LPSTR_TEXTCALLBACKW,
                                               [](const char16_t* w) { return std::u16string(w); }, flags);
    if (!Alive(h))
        return text;
    // The owner may ask the control to keep the answer.
    int again = Find(t, to, id);
    // From now on the tool has a plain text and the owner is not asked again, until SetText marks
    // it as a callback once more.
    if (again >= 0 && (flags & TTF_DI_SETITEM)) {
        t.tools[(size_t)again].callback = false;
        t.tools[(size_t)again].text = text;
    }
    return text;
}

// Goes to the tool's window rather than the control's parent. The index is not tested here, so the
// caller has to pass a valid one.
void Notify(HWND h, TipState& t, int index, UINT code)
{
    Tool& tool = t.tools[(size_t)index];
    NMHDR nm{h, tool.id, code};
    SendMessageW(tool.hwnd, WM_NOTIFY, (WPARAM)tool.id, (LPARAM)&nm);
}

// Stops the timers even when no tip is up, so a tip still waiting for its delay is cancelled too.
void Hide(HWND h, TipState& t)
{
    KillTimer(h, kShowTimer);
    KillTimer(h, kPopTimer);
    if (t.shown < 0)
        return;
    // Cleared before any message goes out, so a Hide called from the owner's TTN_POP handler
    // returns early and does not notify a second time.
    int was = t.shown;
    t.shown = -1;
    ShowWindow(h, SW_HIDE);
    if (Alive(h) && was < (int)t.tools.size())
        Notify(h, t, was, TTN_POP);
}

// Fetches the text, sizes the window to it and puts its top left corner at `at`, in screen
// coordinates. An empty text takes down whatever tip is up.
void Show(HWND h, TipState& t, int index, POINT at)
{
    std::u16string text = TextOf(h, t, index);
    // Tools may have been removed while the owner was asked for the text.
    if (!Alive(h) || index >= (int)t.tools.size())
        return;
    if (text.empty()) {
        Hide(h, t);
        return;
    }
    SetWindowTextW(h, text.c_str());
    SIZE ext = KvTextExtent(nullptr, h->font, text.c_str(), (int)text.size());
    // A text 100 wide and 14 high makes a window of 108 by 18; with maxWidth at 80 the width
    // becomes 80.
    int width = ext.cx + 8;
    if (t.maxWidth > 0)
        width = std::min(width, t.maxWidth);
    // Set before TTN_SHOW, so an owner that asks for the current tool in its handler already gets
    // this one.
    t.shown = index;
    Notify(h, t, index, TTN_SHOW);
    if (!Alive(h))
        return;
    SetWindowPos(h, HWND_TOPMOST, at.x, at.y, width, ext.cy + 4, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // A tracking tip gets no pop timer, as its owner decides when it goes.
    if (!(t.tools[(size_t)index].flags & TTF_TRACK))
        SetTimer(h, kPopTimer, t.autopop, nullptr);
}

// The first match in list order wins where tools overlap. m.pt is in screen coordinates and is
// converted for each tool, since rectangles are relative to their own window. PtInRect leaves out
// the right and bottom edges, so two rectangles that share an edge do not both match there.
int ToolAt(TipState& t, const MSG& m)
{
    POINT pt = m.pt;
    for (size_t i = 0; i < t.tools.size(); ++i) {
        const Tool& tool = t.tools[i];
        if (tool.flags & TTF_TRACK)
            continue;
        if (tool.flags & TTF_IDISHWND) {
            if (reinterpret_cast<HWND>(tool.id) == m.hwnd)
                return (int)i;
            continue;
        }
        if (tool.hwnd != m.hwnd || !IsWindow(tool.hwnd))
            continue;
        POINT c = pt;
        ScreenToClient(tool.hwnd, &c);
        if (PtInRect(&tool.rect, c))
            return (int)i;
    }
    return -1;
}

// Shows nothing itself: it sets kShowTimer, and the WM_TIMER branch shows the tip at the cursor's
// position of that later moment.
void Relay(HWND h, TipState& t, const MSG& m)
{
    if (!t.active)
        return;
    switch (m.message) {
    case WM_MOUSEMOVE: {
        int at = ToolAt(t, m);
        // Each further move sets the timer again, so the delay counts from the last move.
        if (at == t.hover) {
            // Resting inside a tool whose tip is not up (it had no text, or
            // a click took it down) brings it up after the initial delay.
            if (at >= 0 && t.shown < 0)
                SetTimer(h, kShowTimer, t.initial, nullptr);
            return;
        }
        // Read before Hide clears it. With the starting values the next tool's tip comes after 100
        // ms if one was up, else after 500.
        bool wasShown = t.shown >= 0;
        Hide(h, t);
        t.hover = at;
        if (at >= 0)
            SetTimer(h, kShowTimer, wasShown ? t.reshow : t.initial, nullptr);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
        Hide(h, t);
        return;
    // Forgetting the tool makes a return to it count as entering it again.
    case WM_MOUSELEAVE:
    case WM_NCMOUSEMOVE:
        Hide(h, t);
        t.hover = -1;
        return;
    }
}

void RemoveTool(HWND h, TipState& t, int index)
{
    if (index < 0)
        return;
    // Done while the index still names the tool, so TTN_POP goes to the right window.
    if (t.shown == index)
        Hide(h, t);
    t.tools.erase(t.tools.begin() + index);
    // Later tools move down by one: with tool 2 removed, a position of 4 becomes 3, 2 becomes -1
    // and 1 stays.
    auto fix = [&](int& i) {
        if (i == index)
            i = -1;
        else if (i > index)
            --i;
    };
    fix(t.hover);
    fix(t.shown);
    fix(t.tracking);
}

template <class Info>
void FillInfo(TipState& t, int index, Info* ti)
{
    const Tool& tool = t.tools[(size_t)index];
    ti->uFlags = tool.flags;
    ti->hwnd = tool.hwnd;
    ti->uId = tool.id;
    ti->rect = tool.rect;
    ti->hinst = tool.hinst;
    if (tool.callback)
        ti->lpszText = reinterpret_cast<decltype(ti->lpszText)>(-1);
    // cbSize is the caller's; writing lParam into a record announced as 44 bytes would go past its
    // stated end.
    if (ti->cbSize >= kToolInfoWithParam)
        ti->lParam = tool.param;
}

// The tools' windows whose mouse messages the control takes itself.
struct Subclassed {
    WNDPROC previous;
    std::vector<HWND> tips;
};

// Allocated once and not freed, so no destructor takes it away at exit while window procedures may
// still run.
std::map<HWND, Subclassed>& SubclassMap()
{
    static auto* m = new std::map<HWND, Subclassed>();
    return *m;
}

LRESULT SubclassProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto& map = SubclassMap();
    auto found = map.find(h);
    if (found == map.end())
        return DefWindowProcW(h, msg, wParam, lParam);
    // Copied out, because WM_NCDESTROY erases the entry before the last line uses the procedure.
    WNDPROC previous = found->second.previous;
    if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_MOUSELEAVE) {
        MSG m{h, msg, wParam, lParam, kv::win::Now(), {}};
        GetCursorPos(&m.pt);
        // A copy, since a relayed message can run owner code that adds a tip to the list. IsWindow
        // passes over tips destroyed in the meantime.
        auto tips = found->second.tips;
        for (HWND tip : tips)
            if (IsWindow(tip))
                SendMessageW(tip, TTM_RELAYEVENT, 0, (LPARAM)&m);
    }
    if (msg == WM_NCDESTROY)
        map.erase(h);
    return CallWindowProcW(previous, h, msg, wParam, lParam);
}

}  // namespace

// Installs SubclassProc once per window; a later call for the same window adds the tip to the
// entry. Reading the window procedure a second time would store SubclassProc as its own
// predecessor, and it would then call itself without end.
void SubclassForTip(HWND target, HWND tip)
{
    if (!IsWindow(target))
        return;
    // The mark tells a window we subclassed from a later one that happens to
    // get the same handle after the first died unseen.
    static const char16_t* const kMark = u"KvToolTipSubclass";
    auto& map = SubclassMap();
    auto found = map.find(target);
    if (found != map.end() && !GetPropW(target, kMark)) {
        map.erase(found);
        found = map.end();
    }
    if (found != map.end()) {
        auto& tips = found->second.tips;
        if (std::find(tips.begin(), tips.end(), tip) == tips.end())
            tips.push_back(tip);
        return;
    }
    auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWLP_WNDPROC));
    // The entry has to exist before the procedure is swapped: SubclassProc finds the predecessor
    // there and would otherwise hand messages to DefWindowProcW.
    map[target] = Subclassed{previous, {tip}};
    SetPropW(target, kMark, reinterpret_cast<HANDLE>(1));
    SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc));
}

LRESULT ToolTipProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TipState* t = Tip(h);
    if (!t)
        return DefWindowProcW(h, msg, wParam, lParam);
    switch (msg) {
    // Lets the mouse through to the window below, so a tip that comes up under the cursor does not
    // take the mouse from its tool.
    case WM_NCHITTEST: return HTTRANSPARENT;
    case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
    case TTM_ACTIVATE:
        t->active = wParam != 0;
        if (!t->active) {
            Hide(h, *t);
            t->hover = -1;
        }
        return 0;
    case TTM_ADDTOOLW: return AddTool(h, *t, reinterpret_cast<const TOOLINFOW*>(lParam), false);
    case TTM_ADDTOOLA: return AddTool(h, *t, reinterpret_cast<const TOOLINFOA*>(lParam), true);
    case TTM_DELTOOLW: RemoveTool(h, *t, FindInfo(*t, reinterpret_cast<const TOOLINFOW*>(lParam))); return 0;
    case TTM_DELTOOLA: RemoveTool(h, *t, FindInfo(*t, reinterpret_cast<const TOOLINFOA*>(lParam))); return 0;
    // One cast serves both messages, as the two records differ in the type of the text pointer and
    // rect lies at the same offset.
    case TTM_NEWTOOLRECTW:
    case TTM_NEWTOOLRECTA: {
        auto* ti = reinterpret_cast<const ToolKey*>(lParam);
        int i = ti && ti->cbSize >= kMinToolInfo ? Find(*t, ti->hwnd, ti->uId) : -1;
        if (i >= 0)
            t->tools[(size_t)i].rect = reinterpret_cast<const TOOLINFOW*>(lParam)->rect;
        return 0;
    }
    case TTM_UPDATETIPTEXTW:
    case TTM_UPDATETIPTEXTA: {
        int i = msg == TTM_UPDATETIPTEXTW ? FindInfo(*t, reinterpret_cast<const TOOLINFOW*>(lParam))
                                          : FindInfo(*t, reinterpret_cast<const TOOLINFOA*>(lParam));
        if (i < 0)
            return 0;
        if (msg == TTM_UPDATETIPTEXTW)
            SetText(t->tools[(size_t)i], reinterpret_cast<const TOOLINFOW*>(lParam));
        else
            SetText(t->tools[(size_t)i], reinterpret_cast<const TOOLINFOA*>(lParam));
        if (t->shown == i) {
            std::u16string text = TextOf(h, *t, i);
            if (!Alive(h))
                return 0;
            if (text.empty())
                Hide(h, *t);
            else
                SetWindowTextW(h, text.c_str());
        }
        return 0;
    }
    case TTM_GETTEXTW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        int i = FindInfo(*t, ti);
        if (i < 0 || !ti->lpszText)
            return 0;
        std::u16string text = TextOf(h, *t, i);
        // wParam is the room in the caller's buffer, in characters; 0 is taken as 80.
        CopyOut(text, ti->lpszText, wParam ? (int)wParam : 80);
        return 0;
    }
    case TTM_GETTOOLINFOW:
    case TTM_GETCURRENTTOOLW: {
        auto* ti = reinterpret_cast<TOOLINFOW*>(lParam);
        // The current tool is the one shown, whatever key the record holds. With a null record the
        // answer just tells whether a tip is up.
        int i = msg == TTM_GETCURRENTTOOLW ? t->shown : FindInfo(*t, ti);
        if (msg == TTM_GETCURRENTTOOLW && !ti)
            return i >= 0;
        if (i < 0 || !ti || ti->cbSize < kMinToolInfo)
            return FALSE;
        FillInfo(*t, i, ti);
        return TRUE;
    }
    case TTM_GETTOOLINFOA: {
        auto* ti = reinterpret_cast<TOOLINFOA*>(lParam);
        int i = FindInfo(*t, ti);
        if (i < 0)
            return FALSE;
        FillInfo(*t, i, ti);
        return TRUE;
    }
    case TTM_SETTOOLINFOW:
    case TTM_SETTOOLINFOA: {
        auto* key = reinterpret_cast<const ToolKey*>(lParam);
        int i = key && key->cbSize >= kMinToolInfo ? Find(*t, key->hwnd, key->uId) : -1;
        if (i < 0)
            return 0;
        Tool& tool = t->tools[(size_t)i];
        tool.flags = key->uFlags;
        if (msg == TTM_SETTOOLINFOW) {
            tool.rect = reinterpret_cast<const TOOLINFOW*>(lParam)->rect;
            SetText(tool, reinterpret_cast<const TOOLINFOW*>(lParam));
        } else {
            tool.rect = reinterpret_cast<const TOOLINFOA*>(lParam)->rect;
            SetText(tool, reinterpret_cast<const TOOLINFOA*>(lParam));
        }
        return 0;
    }
    case TTM_GETTOOLCOUNT: return (LRESULT)t->tools.size();
    case TTM_RELAYEVENT: {
        auto* m = reinterpret_cast<const MSG*>(lParam);
        if (m)
            Relay(h, *t, *m);
        return 0;
    }
    case TTM_TRACKACTIVATE: {
        auto* key = reinterpret_cast<const ToolKey*>(lParam);
        int i = key && key->cbSize >= kMinToolInfo ? Find(*t, key->hwnd, key->uId) : -1;
        // A start needs a known tool and an active control. A stop counts for the tracking tool
        // alone, so a late stop for an earlier tool leaves the present tip up.
        if (wParam) {
            if (i < 0 || !t->active)
                return 0;
            t->tracking = i;
            Show(h, *t, i, t->trackPos);
        } else if (i >= 0 && i == t->tracking) {
            t->tracking = -1;
            Hide(h, *t);
        }
        return 0;
    }
    case TTM_TRACKPOSITION:
        // Stored even when nothing is tracked, so the owner can set the place before it starts
        // tracking. The coordinates are signed, as they are negative on a monitor left of or above
        // the primary one.
        t->trackPos = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        if (t->tracking >= 0 && t->shown == t->tracking)
            SetWindowPos(h, HWND_TOPMOST, t->trackPos.x, t->trackPos.y, 0, 0,
                         SWP_NOSIZE | SWP_NOACTIVATE);
        return 0;
    case TTM_SETDELAYTIME: {
        // Read as a signed 16-bit number: 0xFFFF is -1 and brings back the default.
        int v = (int)(short)LOWORD(lParam);
        switch (wParam) {
        case TTDT_AUTOMATIC:
            // The other two follow from this one: 400 gives an auto-pop of 4000 and a reshow of
            // 80, and a negative value gives 500, 5000 and 100.
            t->initial = v < 0 ? 500 : (UINT)v;
            t->autopop = t->initial * 10;
            t->reshow = t->initial / 5;
            break;
        case TTDT_INITIAL: t->initial = v < 0 ? 500 : (UINT)v; break;
        case TTDT_AUTOPOP: t->autopop = v < 0 ? 5000 : (UINT)v; break;
        case TTDT_RESHOW: t->reshow = v < 0 ? 100 : (UINT)v; break;
        }
        return 0;
    }
    case TTM_GETDELAYTIME:
        switch (wParam) {
        case TTDT_INITIAL: return t->initial;
        case TTDT_AUTOPOP: return t->autopop;
        case TTDT_RESHOW: return t->reshow;
        }
        return t->initial;
    case TTM_SETMAXTIPWIDTH: {
        int old = t->maxWidth;
        t->maxWidth = (int)lParam;
        return old;
    }
    case TTM_GETMAXTIPWIDTH: return t->maxWidth;
    case TTM_SETTIPBKCOLOR: t->back = (COLORREF)wParam; return 0;
    case TTM_SETTIPTEXTCOLOR: t->fore = (COLORREF)wParam; return 0;
    case TTM_POP: Hide(h, *t); return 0;
    case TTM_POPUP:
        if (t->hover >= 0 && t->active) {
            POINT at;
            GetCursorPos(&at);
            Show(h, *t, t->hover, POINT{at.x, at.y + 20});
        }
        return 0;
    case TTM_UPDATE:
        if (t->shown >= 0) {
            std::u16string text = TextOf(h, *t, t->shown);
            if (Alive(h))
                SetWindowTextW(h, text.c_str());
        }
        return 0;
    case WM_TIMER:
        if (wParam == kShowTimer) {
            // Window timers repeat, so this one is stopped to act once.
            KillTimer(h, kShowTimer);
            if (t->hover >= 0 && t->active) {
                POINT at;
                GetCursorPos(&at);
                Show(h, *t, t->hover, POINT{at.x, at.y + 20});
            }
            return 0;
        }
        if (wParam == kPopTimer) {
            Hide(h, *t);
            return 0;
        }
        break;
    }
    return DefWindowProcW(h, msg, wParam, lParam);
}

}  // namespace kvw
