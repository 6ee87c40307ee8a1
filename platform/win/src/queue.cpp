// The message queue, hooks, timers, input, focus, capture and painting.
#include "state.h"

#include <kvcom/text.h>
#include <kvwin/paint.h>
#include <kvwin/user.h>

#include <algorithm>

namespace kvw {

namespace {
// Does the work of a window system's message queue in one process, with a clock that is advanced
// by calls and with injected input. Posted messages and raw input share one queue; PeekOne takes
// from it in order and then offers WM_QUIT, painting and due timers. ResolveInput gives a raw
// event its window and coordinates when it is taken, not when it is injected, so it meets the
// focus, capture and windows of that moment. Sent and dispatched messages reach window procedures
// through CallProc. Handlers may destroy windows, which is why Alive is asked again after many
// sends.
struct SendDepthGuard {
    SendDepthGuard() { ++S().sendDepth; }
    ~SendDepthGuard()
    {
        // Sends nest, so FreeGraveyard waits for the outermost call to finish. Before that,
        // callers further up the stack may still hold handles of windows destroyed in the
        // meantime.
        if (--S().sendDepth == 0)
            FreeGraveyard();
    }
};
}  // namespace

// Last step before a window procedure. A dead window or one without a procedure yields 0, and
// windows of ANSI classes go through CallAnsiProc.
LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!Alive(h) || !h->proc)
        return 0;
    SendDepthGuard g;
    if (h->cls && h->cls->ansi)
        return CallAnsiProc(h, msg, wParam, lParam);
    return h->proc(h, msg, wParam, lParam);
}

// Calls the first live hook of the type, which is the newest because SetWindowsHookExW inserts at
// the front. Older hooks run only if that one calls CallNextHookEx. Nothing is read from the list
// after the call, so a hook may remove itself while it runs.
LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam)
{
    for (Hook* hk : S().hooks)
        if (hk->alive && hk->type == type)
            return hk->proc(code, wParam, lParam);
    return 0;
}

// Raw input is left in place: it has no window yet and will find another receiver when it is
// resolved.
void RemoveWindowFromQueue(HWND h)
{
    auto& q = S().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [h](const QueuedMsg& m) { return !m.raw && m.msg.hwnd == h; }),
            q.end());
}

void KillWindowTimers(HWND h)
{
    auto& t = S().timers;
    t.erase(std::remove_if(t.begin(), t.end(), [h](const Timer& x) { return x.hwnd == h; }), t.end());
}

// Drops the references that the input state holds to the window. No WM_KILLFOCUS or
// WM_CAPTURECHANGED is sent here.
void OnWindowDestroyed(HWND h)
{
    auto& st = S();
    if (st.focus == h)
        st.focus = nullptr;
    if (st.capture == h)
        st.capture = nullptr;
    if (st.active == h)
        st.active = nullptr;
    if (st.caretOwner == h)
        st.caretOwner = nullptr;
    if (st.lastDownWnd == h)
        st.lastDownWnd = nullptr;
    if (st.mouseTracked == h)
        st.mouseTracked = nullptr;
    if (st.hoverWnd == h)
        st.hoverWnd = nullptr;
}

// Sends WM_COMMAND with the control's id in the low word and the code in the high word. The id is
// cut to 16 bits. Windows without WS_CHILD and children without a live parent send nothing.
void SendNotifyToParent(HWND h, UINT code)
{
    if (!Alive(h) || !(h->style & WS_CHILD) || !Alive(h->parent))
        return;
    SendMessageW(h->parent, WM_COMMAND, MAKEWPARAM((WORD)h->id, code), (LPARAM)h);
}

// Fills in the header and sends WM_NOTIFY to the parent of a child window, or to the owner of any
// other window. The caller may pass a larger structure that begins with an NMHDR. Without a
// receiver, or with the desktop as receiver, the result is 0.
LRESULT Notify(HWND ctl, UINT code, NMHDR* hdr)
{
    if (!Alive(ctl))
        return 0;
    hdr->hwndFrom = ctl;
    hdr->idFrom = (UINT_PTR)ctl->id;
    hdr->code = code;
    HWND parent = (ctl->style & WS_CHILD) ? ctl->parent : ctl->owner;
    if (!Alive(parent) || parent == S().desktop)
        return 0;
    return SendMessageW(parent, WM_NOTIFY, (WPARAM)ctl->id, (LPARAM)hdr);
}

// Both limits belong to the range; 0 and 0 together mean no filter.
static bool InFilter(UINT m, UINT fmin, UINT fmax)
{
    if (fmin == 0 && fmax == 0)
        return true;
    return m >= fmin && m <= fmax;
}

// A null filter takes everything, -1 takes messages without a window, and any other handle takes
// that window and its descendants.
static bool Matches(HWND msgWnd, HWND filter)
{
    if (!filter)
        return true;
    if (filter == (HWND)-1)
        return msgWnd == nullptr;
    return msgWnd == filter || IsChild(filter, msgWnd);
}

// Bit 0x80 of a key's byte means that it is held down; bit 0x01 is its toggle state.
static WPARAM MouseKeyFlags()
{
    auto& k = S().keys;
    WPARAM f = 0;
    if (k[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Records a key going down or up and keeps the generic modifier keys in step with their left and
// right versions.
static void SetKey(UINT vk, bool down)
{
    auto& k = S().keys;
    if (down) {
        // The toggle flips on the change from up to down, so a repeated press without a release
        // does not switch Caps Lock back.
        if (!(k[vk] & 0x80))
            k[vk] ^= 0x01;  // toggle state
        k[vk] |= 0x80;
    } else {
        k[vk] &= ~0x80;
    }
    auto mirror = [&](UINT l, UINT r, UINT both) {
        // The generic key is down while either side is down: with both Shift keys held, releasing
        // the left one leaves VK_SHIFT down. A press of the generic key is recorded for the left
        // side.
        if (vk == l || vk == r)
            k[both] = (BYTE)((k[both] & 0x01) | ((k[l] | k[r]) & 0x80));
        if (vk == both) {
            k[l] = (BYTE)((k[l] & 0x7F) | (k[both] & 0x80));
        }
    };
    mirror(VK_LSHIFT, VK_RSHIFT, VK_SHIFT);
    mirror(VK_LCONTROL, VK_RCONTROL, VK_CONTROL);
    mirror(VK_LMENU, VK_RMENU, VK_MENU);
}

// Turns a raw input event into the message that its window receives;
// answers false when the event has no receiver.
static bool ResolveInput(MSG& m)
{
    auto& st = S();
    // The time is that of delivery, so a clock advanced between injection and pumping counts.
    m.time = st.clock;
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) {
        bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        // Read before SetKey overwrites it, because bit 30 of lParam reports the previous state.
        bool wasDown = (st.keys[m.wParam & 0xFF] & 0x80) != 0;
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP)
            SetKey((UINT)m.wParam, down);
        // Read after SetKey, so that the press of Alt itself already counts as a key with Alt
        // held.
        bool alt = (st.keys[VK_MENU] & 0x80) != 0;
        // Without a focus window the keys go to the active window.
        HWND target = st.focus ? st.focus : st.active;
        if (!Alive(target))
            return false;
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
            bool sys = alt || !st.focus || m.wParam == VK_MENU || m.wParam == VK_F10;
            if (sys && (alt || !st.focus))
                m.message = down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
            if (m.wParam == VK_F10 && !alt && st.focus)
                m.message = down ? WM_KEYDOWN : WM_KEYUP;
            // Repeat count 1, then bit 29 for Alt, bit 30 for previously down and bit 31 for a
            // release. A first press without Alt gives 1; releasing that key gives 0xC0000001.
            m.lParam = 1 | (alt ? (1 << 29) : 0) | (wasDown ? (1 << 30) : 0) | (down ? 0 : (1u << 31));
        }
        if (m.message == WM_CHAR)
            m.lParam = 1;
        m.hwnd = target;
        m.pt = st.cursor;
        return true;
    }
    // Mouse.
    if (m.message == WM_NULL) {
        st.dblclkArmed = false;
        return false;
    }
    POINT pt = m.pt;
    bool isMove = m.message == WM_MOUSEMOVE;
    // The pointer position and button state are updated before a receiver is looked for, so they
    // stay right even when the event is dropped.
    st.cursor = pt;
    UINT btnVk = 0;
    bool down = false;
    switch (m.message) {
    case WM_LBUTTONDOWN: btnVk = VK_LBUTTON; down = true; break;
    case WM_LBUTTONUP: btnVk = VK_LBUTTON; break;
    case WM_RBUTTONDOWN: btnVk = VK_RBUTTON; down = true; break;
    case WM_RBUTTONUP: btnVk = VK_RBUTTON; break;
    case WM_MBUTTONDOWN: btnVk = VK_MBUTTON; down = true; break;
    case WM_MBUTTONUP: btnVk = VK_MBUTTON; break;
    }
    if (btnVk)
        SetKey(btnVk, down);
    HWND target = st.capture;
    LRESULT hit = HTCLIENT;
    // A live capture window gets the event without a hit test, and hit stays HTCLIENT. Otherwise
    // the window under the point is asked which part of it was hit.
    if (!Alive(target)) {
        target = WindowFromPoint(pt);
        if (!target)
            return false;
        hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        if (!Alive(target))
            return false;
        // A transparent window passes the event to its parent, which is then asked for a hit code
        // of its own.
        if (hit == HTTRANSPARENT) {
            HWND p = GetParent(target);
            if (!p)
                return false;
            target = p;
            hit = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        }
    }
    if (m.message == WM_MOUSEWHEEL || m.message == WM_MOUSEHWHEEL) {
        HWND f = st.focus ? st.focus : target;
        // The wheel goes to the focus window if there is one, not to the window under the pointer.
        // Its coordinates stay in screen units, unlike those of other client messages.
        m.hwnd = f;
        m.wParam = MAKEWPARAM(MouseKeyFlags(), HIWORD(m.wParam));
        m.lParam = MAKELPARAM(pt.x, pt.y);
        return Alive(f);
    }
    if (down) {
        HWND top = GetAncestor(target, GA_ROOT);
        if (top && top != st.active) {
            // A press in a top-level window that is not active first asks whether to activate it.
            // The two EAT answers swallow the press, although SetKey has already recorded the
            // button as down.
            LRESULT ma = SendMessageW(target, WM_MOUSEACTIVATE, (WPARAM)top, MAKELPARAM(hit, m.message));
            if ((ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) && Alive(top) && top != st.active) {
                SetActiveWindow(top);
            }
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT)
                return false;
        }
        if (!Alive(target))
            return false;
    }
    if (!st.capture)
        SendMessageW(target, WM_SETCURSOR, (WPARAM)target, MAKELPARAM(hit, m.message));
    if (!Alive(target))
        return false;
    // Double clicks.
    if (down) {
        // A second press pairs with the first if it hits the same window with the same button, at
        // most 500 ms later and at most 2 pixels away in each direction. The subtraction is
        // unsigned, so it also holds when the clock wraps.
        bool dbl = st.dblclkArmed && st.lastDownWnd == target && st.lastDownMsg == m.message &&
                   st.clock - st.lastDownTime <= GetDoubleClickTime() &&
                   std::abs(pt.x - st.lastDownPt.x) <= 2 && std::abs(pt.y - st.lastDownPt.y) <= 2;
        // Client presses become double clicks only for classes with CS_DBLCLKS. Without that style
        // the press is recorded as a possible first one again.
        if (dbl && target->cls && (target->cls->style & CS_DBLCLKS || hit != HTCLIENT)) {
            m.message += 2;  // WM_xBUTTONDOWN -> WM_xBUTTONDBLCLK
            // Disarmed so that a third quick press begins a new pair instead of making another
            // double click.
            st.dblclkArmed = false;
        } else {
            st.dblclkArmed = true;
            st.lastDownWnd = target;
            st.lastDownMsg = m.message;
            st.lastDownTime = st.clock;
            st.lastDownPt = pt;
        }
    }
    m.hwnd = target;
    if (hit == HTCLIENT || st.capture) {
        POINT c = pt;
        ScreenToClient(target, &c);
        m.lParam = MAKELPARAM(c.x, c.y);
        m.wParam = MouseKeyFlags();
        // Leave tracking works once: it is cleared before WM_MOUSELEAVE is posted, and the window
        // must ask again with TrackMouseEvent.
        if (isMove && st.mouseTracked && st.mouseTracked != target && (st.mouseTrackFlags & TME_LEAVE)) {
            HWND left = st.mouseTracked;
            st.mouseTracked = nullptr;
            PostMessageW(left, WM_MOUSELEAVE, 0, 0);
        }
    } else {
        // Client and non-client mouse messages run in the same order, so a fixed shift converts
        // them: WM_LBUTTONDOWN 0x0201 becomes WM_NCLBUTTONDOWN 0x00A1. Double clicks were changed
        // above and shift the same way.
        m.message = m.message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        m.wParam = (WPARAM)hit;
        m.lParam = MAKELPARAM(pt.x, pt.y);
    }
    return true;
}

// Finds the next message that passes the filters and returns false if there is none. The order of
// the sections is the priority: queue, WM_QUIT, painting, timers. A paint or timer message
// therefore waits until no queued message matches.
bool PeekOne(MSG* out, HWND filter, UINT fmin, UINT fmax, bool remove)
{
    auto& st = S();
    // Posted messages and input, in order.
    for (size_t i = 0; i < st.queue.size(); ++i) {
        // A copy, because resolving input runs window procedures that may post to the queue and
        // move its elements.
        QueuedMsg q = st.queue[i];
        if (q.raw) {
            // Input is resolved in order; it blocks later messages to other windows only by order.
            UINT probe = q.msg.message;
            // A raw key event also passes if the filter admits WM_KEYDOWN.
            if (!InFilter(probe, fmin, fmax) && !(probe >= WM_KEYFIRST && probe <= WM_KEYLAST && InFilter(WM_KEYDOWN, fmin, fmax)))
                continue;
            // Taken out before it is resolved, so that a handler which pumps messages itself does
            // not meet the same event again.
            st.queue.erase(st.queue.begin() + (long)i);
            MSG m = q.msg;
            if (!ResolveInput(m)) {
                // Steps back because the next entry has moved into this place. For i = 0 the
                // unsigned value wraps and the loop's increment brings it back to 0.
                --i;
                continue;
            }
            // Resolving changes key states and may activate windows, so it must happen once per
            // event. The result goes back as an ordinary message, which later calls return without
            // resolving it again.
            if (!Matches(m.hwnd, filter) || !remove) {
                // Keep the resolved message for its window.
                st.queue.insert(st.queue.begin() + (long)i, QueuedMsg{m, false});
                if (!Matches(m.hwnd, filter))
                    continue;
                *out = m;
                return true;
            }
            *out = m;
            return true;
        }
        if (!InFilter(q.msg.message, fmin, fmax) || !Matches(q.msg.hwnd, filter))
            continue;
        *out = q.msg;
        if (remove)
            st.queue.erase(st.queue.begin() + (long)i);
        return true;
    }
    if (st.quitPosted && InFilter(WM_QUIT, fmin, fmax)) {
        *out = MSG{nullptr, WM_QUIT, (WPARAM)st.quitCode, 0, st.clock, st.cursor};
        if (remove)
            st.quitPosted = false;
        return true;
    }
    // Paint.
    if (InFilter(WM_PAINT, fmin, fmax)) {
        // Walks the window tree depth first, parents before children. An invisible window hides
        // its whole subtree from the search. Children are pushed in reverse so that the first one
        // is visited first.
        std::vector<HWND> stack{st.desktop};
        while (!stack.empty()) {
            HWND h = stack.back();
            stack.pop_back();
            if (!h || !(h->style & WS_VISIBLE))
                continue;
            // Painting is a state of the window and not a queue entry, so remove has no effect
            // here. The message comes back until the window is validated or DispatchMessageW
            // clears its flags.
            if (h != st.desktop && (h->hasUpdate || h->internalPaint) && Matches(h, filter)) {
                *out = MSG{h, WM_PAINT, 0, 0, st.clock, st.cursor};
                return true;
            }
            stack.insert(stack.end(), h->children.rbegin(), h->children.rend());
        }
    }
    // Timers.
    if (InFilter(WM_TIMER, fmin, fmax)) {
        Timer* due = nullptr;
        for (auto& t : st.timers)
            if ((int32_t)(st.clock - t.due) >= 0 && Matches(t.hwnd, filter) && (!due || (int32_t)(t.due - due->due) < 0))
                due = &t;
        if (due) {
            *out = MSG{due->hwnd, WM_TIMER, due->id, (LPARAM)due->proc, st.clock, st.cursor};
            if (remove)
                due->due = st.clock + std::max<UINT>(due->elapse, 1);
            return true;
        }
    }
    return false;
}

void CallHooks(int type, int code, WPARAM wParam, LPARAM lParam) { CallHookChain(type, code, wParam, lParam); }

// Clears the keys, the pointer and the double-click memory. Focus, capture and the queue are left
// as they are.
void ResetInputState()
{
    auto& st = S();
    std::fill(std::begin(st.keys), std::end(st.keys), 0);
    st.cursor = POINT{0, 0};
    st.dblclkArmed = false;
    st.lastDownWnd = nullptr;
}

}  // namespace kvw

using namespace kvw;

extern "C" {

// Calls the window procedure directly, without the queue. A window that is not alive gives 0 and
// ERROR_INVALID_HANDLE.
LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (hWnd == HWND_BROADCAST) {
        // Copied, since a procedure may create or destroy top-level windows while the loop runs.
        auto tops = S().desktop ? S().desktop->children : std::vector<HWND>();
        for (HWND h : tops)
            if (Alive(h))
                SendMessageW(h, msg, wParam, lParam);
        return 0;
    }
    if (!Alive(hWnd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    bool hooked = false;
    for (Hook* hk : S().hooks)
        if (hk->alive && (hk->type == WH_CALLWNDPROC || hk->type == WH_CALLWNDPROCRET))
            hooked = true;
    if (hooked) {
        // The procedure is called with the fields of this structure, so what a WH_CALLWNDPROC hook
        // writes into them takes effect and is also seen by the WH_CALLWNDPROCRET hook.
        CWPSTRUCT cwp{lParam, wParam, msg, hWnd};
        CallHookChain(WH_CALLWNDPROC, HC_ACTION, TRUE, (LPARAM)&cwp);
        if (!Alive(hWnd))
            return 0;
        LRESULT r = CallProc(hWnd, cwp.message, cwp.wParam, cwp.lParam);
        CWPRETSTRUCT ret{r, cwp.lParam, cwp.wParam, cwp.message, hWnd};
        CallHookChain(WH_CALLWNDPROCRET, HC_ACTION, TRUE, (LPARAM)&ret);
        return r;
    }
    return CallProc(hWnd, msg, wParam, lParam);
}

// Appends to the queue, stamped with the present clock and pointer position. A null window is
// allowed and makes a message without a receiver. Broadcast returns TRUE whatever the single posts
// did.
BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    if (hWnd == HWND_BROADCAST) {
        for (HWND h : S().desktop ? S().desktop->children : std::vector<HWND>())
            PostMessageW(h, msg, wParam, lParam);
        return TRUE;
    }
    if (hWnd && !Alive(hWnd)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    try {
        S().queue.push_back(QueuedMsg{MSG{hWnd, msg, wParam, lParam, S().clock, S().cursor}, false});
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// There is one thread here, so its id is ignored and the message is posted without a window.
BOOL PostThreadMessageW(DWORD, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    return PostMessageW(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int exitCode) noexcept
{
    // A flag instead of a queue entry, so messages that are already waiting come out first. A
    // second call before delivery replaces the exit code.
    S().quitPosted = true;
    S().quitCode = exitCode;
}

BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) noexcept
{
    if (!msg)
        return FALSE;
    try {
        MSG m;
        if (!PeekOne(&m, hWnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0))
            return FALSE;
        // A WM_QUIT that is merely looked at is reported without calling hooks or changing
        // lastMsg.
        if (m.message == WM_QUIT && !(removeMsg & PM_REMOVE)) {
            *msg = m;
            return TRUE;
        }
        // Stored before the hook runs, so GetMessagePos and GetMessageTime describe the message as
        // it was taken. The hook works on m and can still change what the caller receives.
        S().lastMsg = m;
        CallHookChain(WH_GETMESSAGE, HC_ACTION, (removeMsg & PM_REMOVE) ? PM_REMOVE : PM_NOREMOVE, (LPARAM)&m);
        *msg = m;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) noexcept
{
    if (!msg)
        return -1;
    // Nothing waits in a process without a screen: a dry queue ends the
    // loop as WM_QUIT would, so that loops finish instead of hanging.
    if (!PeekMessageW(msg, hWnd, filterMin, filterMax, PM_REMOVE))
        *msg = MSG{nullptr, WM_QUIT, 0, 0, S().clock, S().cursor};
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage() noexcept { return TRUE; }

DWORD GetQueueStatus(UINT flags) noexcept
{
    DWORD st = 0;
    for (auto& q : S().queue) {
        if (q.raw)
            st |= (q.msg.message >= WM_KEYFIRST && q.msg.message <= WM_KEYLAST) ? QS_KEY : QS_MOUSEBUTTON;
        else
            st |= QS_POSTMESSAGE;
    }
    for (auto& t : S().timers)
        if ((int32_t)(S().clock - t.due) >= 0)
            st |= QS_TIMER;
    // The high word is for what is waiting and the low word for what is new. Arrival since the
    // last call is not tracked, so both carry the same bits.
    return (st & flags) << 16 | (st & flags);
}

DWORD GetMessagePos() noexcept { return (DWORD)MAKELONG(S().lastMsg.pt.x, S().lastMsg.pt.y); }
LONG GetMessageTime() noexcept { return (LONG)S().lastMsg.time; }
BOOL InSendMessage() noexcept { return FALSE; }
DWORD GetCurrentThreadId() noexcept { return 1; }

// The atom of the name serves as the message number; 0 reports a missing name or a failure.
UINT RegisterWindowMessageW(LPCWSTR name) noexcept
{
    if (!name || !*name)
        return 0;
    try {
        return AddAtom(name);
    } catch (...) {
        return 0;
    }
}

// Makes a character message from a key press, using the key states of the moment. It returns TRUE
// only if the key has a character. Letters, digits, the numeric keypad and a few control keys are
// known.
BOOL TranslateMessage(const MSG* msg) noexcept
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    UINT vk = (UINT)msg->wParam;
    auto& k = S().keys;
    bool shift = (k[VK_SHIFT] & 0x80) != 0;
    bool ctrl = (k[VK_CONTROL] & 0x80) != 0;
    bool caps = (k[VK_CAPITAL] & 0x01) != 0;
    char16_t ch = 0;
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl)
            ch = (char16_t)(vk - 'A' + 1);
        else
            ch = (char16_t)((shift != caps) ? vk : vk + 32);
    } else if (vk >= '0' && vk <= '9') {
        // Indexed by the digit, so Shift with 1 gives an exclamation mark and Shift with 0 a
        // closing bracket.
        static const char16_t shifted[] = u")!@#$%^&*(";
        ch = shift ? shifted[vk - '0'] : (char16_t)vk;
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        ch = (char16_t)('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
        case VK_SPACE: ch = u' '; break;
        case VK_RETURN: ch = ctrl ? 10 : 13; break;
        case VK_BACK: ch = 8; break;
        case VK_ESCAPE: ch = 27; break;
        case VK_TAB: ch = 9; break;
        case VK_DECIMAL: ch = u'.'; break;
        case VK_ADD: ch = u'+'; break;
        case VK_SUBTRACT: ch = u'-'; break;
        case VK_MULTIPLY: ch = u'*'; break;
        case VK_DIVIDE: ch = u'/'; break;
        }
    }
    if (!ch)
        return FALSE;
    // After PressKey the key-up already waits in the queue, so a character left at the end would
    // arrive behind it.
    PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
    // The character must follow its key before anything queued earlier.
    auto& q = S().queue;
    QueuedMsg last = q.back();
    q.pop_back();
    q.push_front(last);
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* msg) noexcept
{
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = (TIMERPROC)msg->lParam;
        bool known = false;
        // The timer may have been killed after its message was taken, so the procedure runs only
        // if a timer still uses it. The search ends before the call, because the procedure may
        // change the timer list.
        for (auto& t : S().timers)
            if (t.proc == proc)
                known = true;
        if (known)
            proc(msg->hwnd, WM_TIMER, msg->wParam, S().clock);
        return 0;
    }
    if (!Alive(msg->hwnd))
        return 0;
    LRESULT r = CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    if (msg->message == WM_PAINT && Alive(msg->hwnd)) {
        // A procedure that did not validate would be asked again forever.
        msg->hwnd->hasUpdate = false;
        msg->hwnd->internalPaint = false;
        msg->hwnd->erase = false;
    }
    return r;
}

// Hooks ---------------------------------------------------------------------
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE, DWORD) noexcept
{
    if (!proc)
        return nullptr;
    try {
        auto* h = new Hook{idHook, proc, true};
        // Inserted at the front, which puts the newest hook first in the chain. The handle is the
        // address of the Hook.
        S().hooks.insert(S().hooks.begin(), h);
        return reinterpret_cast<HHOOK>(h);
    } catch (...) {
        return nullptr;
    }
}

BOOL UnhookWindowsHookEx(HHOOK hook) noexcept
{
    auto& v = S().hooks;
    // The handle is looked up in the list before it is used as a pointer, so an unknown or already
    // removed hook gives FALSE.
    auto it = std::find(v.begin(), v.end(), reinterpret_cast<Hook*>(hook));
    if (it == v.end())
        return FALSE;
    delete *it;
    v.erase(it);
    return TRUE;
}

// Goes on to the next older hook of the same type. At the end of the chain, or when the given hook
// has been removed meanwhile, the result is 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept
{
    auto& v = S().hooks;
    auto it = std::find(v.begin(), v.end(), reinterpret_cast<Hook*>(hook));
    if (it == v.end())
        return 0;
    int type = (*it)->type;
    for (++it; it != v.end(); ++it)
        if ((*it)->alive && (*it)->type == type)
            return (*it)->proc(code, wParam, lParam);
    return 0;
}

BOOL CallMsgFilterW(LPMSG msg, int code) noexcept
{
    if (!msg)
        return FALSE;
    return CallHookChain(WH_MSGFILTER, code, 0, (LPARAM)msg) ? TRUE : FALSE;
}

// Timers --------------------------------------------------------------------
UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) noexcept
{
    // Starts a timer or restarts an existing one. A window's timer is identified by window and id
    // together, a timer without a window by its id alone. 0 means failure.
    if (hWnd && !Alive(hWnd))
        return 0;
    elapse = std::max<UINT>(elapse, 10);  // USER_TIMER_MINIMUM
    auto& st = S();
    try {
        if (hWnd) {
            for (auto& t : st.timers)
                if (t.hwnd == hWnd && t.id == id) {
                    t.elapse = elapse;
                    t.due = st.clock + elapse;
                    t.proc = proc;
                    // Id 0 is reported as 1 because 0 would mean failure. The timer itself is
                    // still stored under 0, and WM_TIMER carries 0.
                    return id ? id : 1;
                }
            st.timers.push_back(Timer{hWnd, id, elapse, st.clock + elapse, proc});
            return id ? id : 1;
        }
        for (auto& t : st.timers)
            if (!t.hwnd && t.id == id && id) {
                t.elapse = elapse;
                t.due = st.clock + elapse;
                t.proc = proc;
                return id;
            }
        // Without a window, an id that matches no existing timer is replaced by a new number,
        // which the caller needs for KillTimer.
        UINT_PTR nid = 0x7FF0 + st.nextThreadTimer++;
        st.timers.push_back(Timer{nullptr, nid, elapse, st.clock + elapse, proc});
        return nid;
    } catch (...) {
        return 0;
    }
}

BOOL KillTimer(HWND hWnd, UINT_PTR id) noexcept
{
    auto& t = S().timers;
    auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hWnd && x.id == id; });
    if (it == t.end())
        return FALSE;
    t.erase(it);
    // A WM_TIMER already taken from the timer is not retracted; queued ones do not exist.
    return TRUE;
}

DWORD GetTickCount() noexcept { return S().clock; }

// Focus and capture ---------------------------------------------------------
HWND SetActiveWindow(HWND hWnd) noexcept
{
    // Activates the top-level window that contains hWnd and returns the one active before. The old
    // window hears of it first, while st.active still names it; the new one is told after the
    // change. Each send may destroy either window, so both are checked again.
    auto& st = S();
    HWND top = hWnd ? GetAncestor(hWnd, GA_ROOT) : nullptr;
    if (hWnd && !top)
        return nullptr;
    HWND old = st.active;
    if (old == top)
        return old;
    if (Alive(old)) {
        SendMessageW(old, WM_NCACTIVATE, FALSE, 0);
        if (Alive(old))
            SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), (LPARAM)top);
    }
    st.active = top;
    if (Alive(top)) {
        SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
        if (Alive(top))
            SendMessageW(top, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(top)), (LPARAM)(Alive(old) ? old : nullptr));
    }
    return Alive(old) ? old : nullptr;
}

HWND GetActiveWindow() noexcept { return Alive(S().active) ? S().active : nullptr; }
HWND GetForegroundWindow() noexcept { return GetActiveWindow(); }
// SetActiveWindow returns null when nothing was active before, so the second test is needed to
// recognise success in that case.
BOOL SetForegroundWindow(HWND hWnd) noexcept { return SetActiveWindow(hWnd) || GetActiveWindow() == hWnd; }

// Activates the window's root first if needed, then moves the focus. Null takes the focus away,
// and keys then go to the active window.
HWND SetFocus(HWND hWnd) noexcept
{
    auto& st = S();
    HWND old = Alive(st.focus) ? st.focus : nullptr;
    if (hWnd && !Alive(hWnd))
        return nullptr;
    if (hWnd == old)
        return old;
    if (hWnd) {
        HWND top = GetAncestor(hWnd, GA_ROOT);
        if (top != st.active) {
            SetActiveWindow(top);
            if (!Alive(hWnd))
                return nullptr;
            // The activation messages may have moved the focus, so the old owner is read again; it
            // may even be hWnd already.
            old = Alive(st.focus) ? st.focus : nullptr;
            if (old == hWnd)
                return old;
        }
    }
    // Set before WM_KILLFOCUS, so a handler that calls GetFocus sees the new owner. If that
    // handler moves the focus elsewhere, the test below keeps WM_SETFOCUS from going to the wrong
    // window.
    st.focus = hWnd;
    if (old)
        SendMessageW(old, WM_KILLFOCUS, (WPARAM)hWnd, 0);
    if (hWnd && Alive(hWnd) && st.focus == hWnd)
        SendMessageW(hWnd, WM_SETFOCUS, (WPARAM)old, 0);
    return old;
}

HWND GetFocus() noexcept { return Alive(S().focus) ? S().focus : nullptr; }

// A dead window changes nothing. Otherwise the capture is switched first and the former owner is
// told afterwards.
HWND SetCapture(HWND hWnd) noexcept
{
    auto& st = S();
    HWND old = Alive(st.capture) ? st.capture : nullptr;
    if (!Alive(hWnd))
        return old;
    st.capture = hWnd;
    if (old && old != hWnd)
        SendMessageW(old, WM_CAPTURECHANGED, 0, (LPARAM)hWnd);
    return old;
}

HWND GetCapture() noexcept { return Alive(S().capture) ? S().capture : nullptr; }

BOOL ReleaseCapture() noexcept
{
    auto& st = S();
    HWND old = Alive(st.capture) ? st.capture : nullptr;
    // Cleared before the message, so a handler that calls ReleaseCapture again finds nothing to
    // release and does not recurse.
    st.capture = nullptr;
    if (old)
        SendMessageW(old, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

// Reports the state left by input that has been taken from the queue. Events still waiting there
// do not show, and the same holds for GetAsyncKeyState.
SHORT GetKeyState(int vKey) noexcept
{
    BYTE k = S().keys[vKey & 0xFF];
    return (SHORT)(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

SHORT GetAsyncKeyState(int vKey) noexcept { return (SHORT)((S().keys[vKey & 0xFF] & 0x80) ? 0x8000 : 0); }

BOOL GetCursorPos(LPPOINT pt) noexcept
{
    if (!pt)
        return FALSE;
    *pt = S().cursor;
    return TRUE;
}

// Moves the pointer without queuing a WM_MOUSEMOVE.
BOOL SetCursorPos(int x, int y) noexcept
{
    S().cursor = POINT{x, y};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) noexcept
{
    HCURSOR old = S().currentCursor;
    S().currentCursor = cursor;
    return old;
}

HCURSOR GetCursor() noexcept { return S().currentCursor; }

int ShowCursor(BOOL show) noexcept
{
    static int count = 0;
    return show ? ++count : --count;
}

// One window is tracked at a time, and a new request replaces the old one. A cancel counts only if
// it names the tracked window.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) noexcept
{
    if (!tme)
        return FALSE;
    auto& st = S();
    if (tme->dwFlags & TME_QUERY) {
        tme->dwFlags = st.mouseTracked ? st.mouseTrackFlags : 0;
        tme->hwndTrack = st.mouseTracked;
        return TRUE;
    }
    if (tme->dwFlags & TME_CANCEL) {
        if (st.mouseTracked == tme->hwndTrack)
            st.mouseTracked = nullptr;
        return TRUE;
    }
    if (!Alive(tme->hwndTrack))
        return FALSE;
    st.mouseTracked = tme->hwndTrack;
    st.mouseTrackFlags = tme->dwFlags;
    // The pointer may already be outside: Windows reports the leave at once.
    if ((tme->dwFlags & TME_LEAVE) && WindowFromPoint(st.cursor) != tme->hwndTrack) {
        st.mouseTracked = nullptr;
        PostMessageW(tme->hwndTrack, WM_MOUSELEAVE, 0, 0);
    }
    return TRUE;
}

UINT GetDoubleClickTime() noexcept { return 500; }

// Looks ahead in the raw input without taking it out. Whichever comes first decides: a move means
// a drag, a release of the left button means a click.
BOOL DragDetect(HWND hWnd, POINT) noexcept
{
    // A drag starts when the queued input moves the pointer with the left button down.
    for (auto& q : S().queue) {
        if (!q.raw)
            continue;
        if (q.msg.message == WM_LBUTTONUP)
            return FALSE;
        if (q.msg.message == WM_MOUSEMOVE)
            return TRUE;
    }
    return FALSE;
}

BOOL CreateCaret(HWND hWnd, HBITMAP, int, int) noexcept
{
    if (!Alive(hWnd))
        return FALSE;
    S().caretOwner = hWnd;
    // A new caret starts hidden and needs one ShowCaret.
    S().caretHide = 1;
    return TRUE;
}

BOOL DestroyCaret() noexcept
{
    S().caretOwner = nullptr;
    return TRUE;
}

// Takes back one HideCaret, so two hides need two shows, and the count stops at 0. A null window
// stands for the caret's owner.
BOOL ShowCaret(HWND hWnd) noexcept
{
    auto& st = S();
    if (!st.caretOwner || (hWnd && hWnd != st.caretOwner))
        return FALSE;
    if (st.caretHide > 0)
        --st.caretHide;
    return TRUE;
}

BOOL HideCaret(HWND hWnd) noexcept
{
    auto& st = S();
    if (!st.caretOwner || (hWnd && hWnd != st.caretOwner))
        return FALSE;
    ++st.caretHide;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) noexcept
{
    if (!S().caretOwner)
        return FALSE;
    S().caretPos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(LPPOINT pt) noexcept
{
    if (!pt)
        return FALSE;
    *pt = S().caretPos;
    return TRUE;
}

}  // extern "C"

// ---------------------------------------------------------------------------
// The clock and injected input.
namespace kv::win {

DWORD Now() noexcept { return S().clock; }

// Time passes here only by such calls. Timers that become due are delivered the next time messages
// are read.
void AdvanceClock(DWORD milliseconds) noexcept { S().clock += milliseconds; }

// Queues an event without a window. ResolveInput finds the receiver later, so earlier queued
// events can still change who gets it. If memory runs out the event is lost silently.
static void PushRaw(UINT msg, WPARAM wParam, POINT pt)
{
    try {
        S().queue.push_back(QueuedMsg{MSG{nullptr, msg, wParam, 0, S().clock, pt}, true});
    } catch (...) {
    }
}

static UINT DownMsg(Button b)
{
    return b == Button::Left ? WM_LBUTTONDOWN : b == Button::Right ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
}

void MouseMove(int x, int y) noexcept { PushRaw(WM_MOUSEMOVE, 0, POINT{x, y}); }
void MouseDown(Button b, int x, int y) noexcept { PushRaw(DownMsg(b), 0, POINT{x, y}); }
// Each button's up message follows its down message by one: 0x0201 becomes 0x0202 for the left
// button.
void MouseUp(Button b, int x, int y) noexcept { PushRaw(DownMsg(b) + 1, 0, POINT{x, y}); }

void Click(int x, int y, Button b) noexcept
{
    MouseMove(x, y);
    MouseDown(b, x, y);
    MouseUp(b, x, y);
    // A click of its own never pairs with the next one into a double click.
    PushRaw(WM_NULL, 0, POINT{x, y});
}

// The second press pairs with the first because no time passes between them. The closing WM_NULL
// keeps it apart from later clicks.
void DoubleClick(int x, int y) noexcept
{
    MouseMove(x, y);
    MouseDown(Button::Left, x, y);
    MouseUp(Button::Left, x, y);
    MouseDown(Button::Left, x, y);
    MouseUp(Button::Left, x, y);
    PushRaw(WM_NULL, 0, POINT{x, y});
}

// The delta travels as a signed 16-bit value in the high word: -120 is stored as 0xFF88.
void Wheel(int x, int y, int delta) noexcept { PushRaw(WM_MOUSEWHEEL, MAKEWPARAM(0, (WORD)(short)delta), POINT{x, y}); }

// Turns client coordinates into the screen coordinates that the mouse functions here expect.
POINT ClientPoint(HWND hWnd, int x, int y) noexcept
{
    POINT p{x, y};
    ClientToScreen(hWnd, &p);
    return p;
}

void KeyDown(UINT vk) noexcept { PushRaw(WM_KEYDOWN, vk, S().cursor); }
void KeyUp(UINT vk) noexcept { PushRaw(WM_KEYUP, vk, S().cursor); }
void PressKey(UINT vk) noexcept
{
    KeyDown(vk);
    KeyUp(vk);
}

// Sends one WM_CHAR for each UTF-16 unit, so a surrogate pair arrives as two messages. No key
// messages are sent and the key states do not change.
void TypeText(std::u16string_view text) noexcept
{
    for (char16_t c : text)
        PushRaw(WM_CHAR, c, S().cursor);
}

// Runs until nothing is left to deliver, including what handlers post meanwhile, and returns the
// number of messages dispatched. WM_QUIT ends the loop and is not counted.
int PumpMessages() noexcept
{
    int n = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            PostQuitMessage((int)m.wParam);  // left for the application's own loop
            break;
        }
        TranslateMessage(&m);
        DispatchMessageW(&m);
        ++n;
    }
    return n;
}

}  // namespace kv::win
