// Window classes, window trees, positions and window data.
#include "state.h"

#include <kvcom/text.h>

#include <kvcom/text.h>
#include <kvwin/paint.h>

#include <algorithm>
#include <cstring>

namespace kvw {

// Nearly all functions here reach their shared data through this one object: the class list, the
// sorted list of live windows, atoms, window numbers, focus, capture and the windows waiting to be
// freed. It is built on the first call and never deleted.
State& S()
{
    static State* s = new State();  // lives as long as the process: windows may outlive static destruction
    return *s;
}

// Looks the address up in the sorted live list and never dereferences it, so a stale or arbitrary
// handle can be tested. The binary search depends on AddLive and RemoveLive keeping the list
// ordered by address.
bool Alive(HWND h) noexcept
{
    if (!h)
        return false;
    auto& live = S().live;
    return std::binary_search(live.begin(), live.end(), h);
}

// The gate that exported functions pass a handle through before touching the object. Null and
// destroyed windows both come out as null, so one test covers both.
KvWindow* W(HWND h) noexcept { return Alive(h) ? h : nullptr; }

std::u16string Upper(std::u16string_view s) { return kv::ToUpper(s); }

// Atoms are case-insensitive: the folded name is the lookup key, while the spelling of the first
// caller is what AtomName later returns. Adding "Frame" and then "FRAME" gives the same atom
// twice.
ATOM AddAtom(std::u16string_view name)
{
    auto key = Upper(name);
    auto& st = S();
    auto it = st.atomsByName.find(key);
    if (it != st.atomsByName.end())
        return it->second;
    // An ATOM has 16 bits. Stopping here keeps the counter from wrapping to 0, which callers read
    // as failure. 0xFFFF itself is never handed out.
    if (st.nextAtom == 0xFFFF)
        return 0;
    ATOM a = st.nextAtom++;
    st.atomsByName[key] = a;
    st.atomNames[a] = std::u16string(name);
    return a;
}

// An unknown atom gives an empty string rather than an error.
std::u16string AtomName(ATOM a)
{
    auto it = S().atomNames.find(a);
    return it == S().atomNames.end() ? std::u16string() : it->second;
}

// An integer resource such as 101 becomes the text "#101" and a real name is folded to upper case,
// so both kinds can serve as one string key.
std::u16string ResName(LPCWSTR name)
{
    if (IS_INTRESOURCE(name)) {
        auto n = std::to_string((unsigned)(ULONG_PTR)name);
        return u"#" + std::u16string(n.begin(), n.end());
    }
    return Upper(name);
}

// A negative length means the text ends at its zero. Otherwise exactly len bytes are taken,
// including zeros among them. Null gives an empty string.
std::u16string FromAnsi(const char* s, int len)
{
    if (!s)
        return {};
    return kv::FromAnsi(len < 0 ? std::string_view(s) : std::string_view(s, (size_t)len));
}

std::string ToAnsi(std::u16string_view s) { return kv::ToAnsi(s); }

// Cuts the text to fit and always ends it with a zero when the buffer is usable. The result counts
// characters without the zero: "Button" with max 4 writes "But" and returns 3.
int CopyOut(std::u16string_view s, LPWSTR buf, int max)
{
    if (!buf || max <= 0)
        return 0;
    int n = std::min<int>((int)s.size(), max - 1);
    std::memcpy(buf, s.data(), (size_t)n * sizeof(char16_t));
    buf[n] = 0;
    return n;
}

// Turns an atom back into its name before folding, so a class can be found by the atom from
// registration as well as by its name, in any letter case.
static std::u16string ClassKey(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return Upper(AtomName((ATOM)(ULONG_PTR)name));
    return Upper(name);
}

// Lookup order of CreateWindowEx: the instance's own classes, then global
// application classes, then the system classes.
static WndClass* FindClass(LPCWSTR name, HINSTANCE inst)
{
    // Runs before the scan so that the classes it registers are already in the list being
    // searched.
    EnsureSystemClasses();
    auto key = ClassKey(name);
    WndClass* global = nullptr;
    WndClass* sys = nullptr;
    for (auto& c : S().classes) {
        if (c->key != key)
            continue;
        // This test has to come before the CS_GLOBALCLASS one: RegisterSystemClass sets that bit
        // too, so a system class would otherwise count as an application's global class and could
        // hide it.
        if (c->system)
            sys = c.get();
        else if (c->style & CS_GLOBALCLASS)
            global = c.get();
        else if (c->instance == inst)
            return c.get();
    }
    // Reached when the instance has no class of its own by this name. Null means that nothing
    // matched at all.
    return global ? global : sys;
}

// Appends without looking for duplicates, unlike RegisterClassExW. The system flag is what later
// keeps the class from being unregistered and lets an application register the same name for
// itself.
void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, int wndExtra, HCURSOR cursor,
                         HBRUSH background)
{
    auto c = std::make_unique<WndClass>();
    c->name = name;
    c->key = Upper(c->name);
    c->atom = AddAtom(name);
    c->style = style | CS_GLOBALCLASS;
    c->proc = proc;
    c->wndExtra = wndExtra;
    c->cursor = cursor;
    c->background = background;
    c->system = true;
    S().classes.push_back(std::move(c));
}

// The stored client rectangle is relative to the window's own top left corner. This moves it to
// 0,0, so right and bottom are the width and height: {4,23,796,596} becomes {0,0,792,573}.
RECT ClientRectOf(HWND h)
{
    return RECT{0, 0, h->client.right - h->client.left, h->client.bottom - h->client.top};
}

// Adds up offsets along the parent chain: a window's rect is relative to its parent's client area,
// and its client area to its own corner. A frame at 100,50 with client offset 4,23, holding a
// borderless child at 10,10, gives 114,83 for the child when the desktop starts at 0,0. The window
// and its parents must still exist.
POINT ClientOrigin(HWND h)
{
    POINT p{0, 0};
    for (HWND w = h; w; w = w->parent) {
        p.x += w->client.left + w->rect.left;
        p.y += w->client.top + w->rect.top;
        if (w->parent) {
            p.x += 0;
        }
    }
    return p;
}

// Only the parent's client origin is added, since the stored rect is already relative to it. The
// desktop has no parent and its rect is returned as it stands.
RECT WindowRectScreen(HWND h)
{
    RECT r = h->rect;
    if (h->parent) {
        POINT o = ClientOrigin(h->parent);
        OffsetRect(&r, o.x, o.y);
    }
    return r;
}

// Releases what destroyed windows hold, but only when no message is being sent. With sendDepth
// above 0, a procedure further up the stack may still be using a window that has died, so the work
// is left to a later call.
void FreeGraveyard()
{
    auto& st = S();
    if (st.sendDepth > 0)
        return;
    // The list is taken over first, so a window added to the graveyard while contents are being
    // released lands in the emptied list and not in the one being walked.
    auto g = std::move(st.graveyard);
    st.graveyard.clear();
    // A handle is the window's address: the shell stays allocated for the
    // next many windows, so that a new window does not take a handle someone
    // still holds. Its contents go now.
    constexpr size_t kRetiredWindows = 16384;
    for (KvWindow* w : g) {
        // Destroying and rebuilding in place frees the strings, vectors and control, yet leaves a
        // valid empty object at the same address. The delete further down needs such an object.
        std::destroy_at(w);
        std::construct_at(w)->magic = 0;
        st.retired.push_back(w);
    }
    // The oldest shells go first. With 16384 already kept, retiring one more deletes the one that
    // has waited longest, and only then can its address be used again.
    while (st.retired.size() > kRetiredWindows) {
        delete st.retired.front();
        st.retired.pop_front();
    }
}

// Non-client insets that DefWindowProc answers to WM_NCCALCSIZE.
static RECT NcInsets(HWND h)
{
    RECT in{0, 0, 0, 0};
    int frame = 0;
    // One frame width is chosen, the thick frame winning over the dialog frame and that over the
    // plain border. WS_CAPTION contains the WS_DLGFRAME bit, so a captioned window without a thick
    // frame gets 3.
    if (h->style & WS_THICKFRAME)
        frame = 4;
    else if ((h->style & WS_DLGFRAME) || (h->exStyle & WS_EX_DLGMODALFRAME))
        frame = 3;
    else if (h->style & WS_BORDER)
        frame = 1;
    in = RECT{frame, frame, frame, frame};
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared. Testing for
    // any bit would give a merely bordered window a caption.
    if ((h->style & WS_CAPTION) == WS_CAPTION)
        in.top += 19;
    // Child windows have no menu bar; for them CreateWindowExW stores its menu argument as the id
    // instead.
    if (h->menu && !(h->style & WS_CHILD))
        in.top += 19;
    int edge = (h->exStyle & WS_EX_CLIENTEDGE) ? 2 : (h->exStyle & WS_EX_STATICEDGE) ? 1 : 0;
    in.left += edge;
    in.top += edge;
    in.right += edge;
    in.bottom += edge;
    // The scroll bars add to the frame and edge. A window with thick frame, caption, menu and
    // vertical bar ends with left 4, top 4+19+19 = 42, right 4+17 = 21 and bottom 4. WM_NCHITTEST
    // in DefWindowProcW uses the same 17.
    if (h->style & WS_VSCROLL)
        in.right += 17;
    if (h->style & WS_HSCROLL)
        in.bottom += 17;
    return in;
}

// Lets the window procedure decide the client area through WM_NCCALCSIZE and stores the answer
// relative to the window's corner. The procedure can destroy the window, so callers must check
// Alive afterwards.
static void RecalcClient(HWND h, bool created)
{
    NCCALCSIZE_PARAMS p{};
    p.rgrc[0] = h->rect;
    p.rgrc[1] = h->rect;
    p.rgrc[2] = h->rect;
    // Creation passes a single RECT, later changes the full structure. Since rgrc is its first
    // member, both pointers lead to the same rectangle, which is why DefWindowProcW can treat the
    // two forms alike.
    if (created)
        SendMessageW(h, WM_NCCALCSIZE, FALSE, (LPARAM)&p.rgrc[0]);
    else
        SendMessageW(h, WM_NCCALCSIZE, TRUE, (LPARAM)&p);
    if (!Alive(h))
        return;
    // Insets larger than the window turn the rectangle inside out. For a window 5 wide with insets
    // of 4 on each side, left is 4 and right is 1; right is raised to 4 and the width becomes 0.
    RECT c = p.rgrc[0];
    if (c.right < c.left)
        c.right = c.left;
    if (c.bottom < c.top)
        c.bottom = c.top;
    // The answer came in the parent's coordinates, as h->rect is. Subtracting the corner makes it
    // independent of position, so a later move needs no recalculation.
    h->client = RECT{c.left - h->rect.left, c.top - h->rect.top, c.right - h->rect.left, c.bottom - h->rect.top};
}

// The children vector is the z-order, with the topmost window at the front. Only the list changes
// here; the caller sets child->parent.
static void InsertChild(HWND parent, HWND child, HWND after)
{
    auto& v = parent->children;
    // The old entry goes first, so the same call serves both to add and to restack without leaving
    // a window in the list twice.
    v.erase(std::remove(v.begin(), v.end(), child), v.end());
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        v.insert(v.begin(), child);
    } else if (after == HWND_BOTTOM) {
        v.push_back(child);
    } else {
        // The child goes directly below the given sibling: with {A,B,C}, placing C after A gives
        // {A,C,B}. A handle that is not among the siblings puts it at the bottom.
        auto it = std::find(v.begin(), v.end(), after);
        v.insert(it == v.end() ? v.end() : it + 1, child);
    }
}

// Numbers go up by 4 from 0x10000 and wrap back there; a number still held
// by a live window is skipped, so no two live windows share one and a stale
// number finds nothing until the counter has gone round.
static void NumberWindow(HWND h)
{
    auto& st = S();
    for (;;) {
        LONG n = st.nextNumber;
        // Wraps well before a signed LONG could overflow. Counting in fours from 0x10000,
        // 0x7FFFFFF0 is the last number given before the count starts over.
        st.nextNumber = n >= 0x7FFFFFF0 ? 0x10000 : n + 4;
        // emplace changes nothing when the number is already taken; the loop then tries the next
        // one.
        if (st.numbered.emplace(n, h).second) {
            h->number = n;
            return;
        }
    }
}

// Inserts at the sorted position that Alive's binary search relies on. From this call on the
// handle passes W and can receive messages. A window must be added only once.
static void AddLive(HWND h)
{
    auto& live = S().live;
    live.insert(std::upper_bound(live.begin(), live.end(), h), h);
    NumberWindow(h);
}

// After this the handle counts as dead everywhere, though its memory still exists until the
// graveyard is handled. Erasing the number makes LongToHandle stop finding it as well.
static void RemoveLive(HWND h)
{
    auto& live = S().live;
    auto it = std::lower_bound(live.begin(), live.end(), h);
    // lower_bound gives the first entry not less than h, which may be another window, so equality
    // is checked before erasing.
    if (it != live.end() && *it == h)
        live.erase(it);
    S().numbered.erase(h->number);
    h->number = 0;
}

static LRESULT DesktopProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// Creates the root of the window tree on first use and keeps it. No class is assigned to it, which
// is one reason why class queries test w->cls before using it.
static HWND Desktop()
{
    auto& st = S();
    if (!st.desktop) {
        auto* d = new KvWindow();
        // The visible bit matters: IsWindowVisible climbs to this root and would report every
        // window hidden without it.
        d->style = WS_VISIBLE | WS_CLIPCHILDREN;
        d->rect = PrimaryMonitorRect();
        d->client = d->rect;
        d->proc = &DesktopProc;
        d->text = u"";
        st.desktop = d;
        AddLive(d);
    }
    return st.desktop;
}

}  // namespace kvw

using namespace kvw;

extern "C" {

// Checks for a clash, then stores a copy of the class, with its strings held by the list. The name
// may be text or an existing atom, and the atom returned can be used in place of the name.
ATOM RegisterClassExW(const WNDCLASSEXW* wc) noexcept
{
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    try {
        EnsureSystemClasses();
        auto key = ClassKey(wc->lpszClassName);
        // System classes are skipped, so an application may take a system class's name, and
        // FindClass then prefers the application's class. A class conflicts only if it is global
        // or belongs to the same instance; two instances can each have a private class called
        // "Frame".
        for (auto& c : S().classes) {
            if (c->system || c->key != key)
                continue;
            if ((c->style & CS_GLOBALCLASS) || c->instance == wc->hInstance) {
                SetLastError(ERROR_CLASS_ALREADY_EXISTS);
                return 0;
            }
        }
        auto c = std::make_unique<WndClass>();
        c->name = IS_INTRESOURCE(wc->lpszClassName) ? AtomName((ATOM)(ULONG_PTR)wc->lpszClassName)
                                                    : std::u16string(wc->lpszClassName);
        c->key = Upper(c->name);
        c->atom = AddAtom(c->name);
        c->style = wc->style;
        c->proc = wc->lpfnWndProc;
        // Negative sizes count as 0; otherwise the conversion to size_t would ask for a huge
        // block.
        c->clsExtra = std::max(0, wc->cbClsExtra);
        c->wndExtra = std::max(0, wc->cbWndExtra);
        c->instance = wc->hInstance;
        c->icon = wc->hIcon;
        c->iconSm = wc->hIconSm;
        c->cursor = wc->hCursor;
        c->background = wc->hbrBackground;
        // A numeric menu resource is kept in its "#n" form, so menuName is text in both cases.
        if (wc->lpszMenuName)
            c->menuName = IS_INTRESOURCE(wc->lpszMenuName) ? ResName(wc->lpszMenuName) : wc->lpszMenuName;
        c->extra.assign((size_t)c->clsExtra, 0);
        // Read before the move, because c is empty once the list has taken ownership.
        ATOM a = c->atom;
        S().classes.push_back(std::move(c));
        return a;
    } catch (...) {
        // The function is noexcept, so an allocation failure has to become an error code here;
        // letting it out would end the process.
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
}

ATOM RegisterClassW(const WNDCLASSW* wc) noexcept
{
    if (!wc)
        return 0;
    WNDCLASSEXW x{sizeof(WNDCLASSEXW), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                  wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
    return RegisterClassExW(&x);
}

// Removes only a class registered by exactly this instance. System classes can't be removed.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE hInstance) noexcept
{
    if (!className)
        return FALSE;
    auto key = ClassKey(className);
    auto& v = S().classes;
    for (auto it = v.begin(); it != v.end(); ++it) {
        WndClass* c = it->get();
        if (c->system || c->key != key || c->instance != hInstance)
            continue;
        // Windows keep a plain pointer to their class, and erasing the entry frees it. A live
        // window of the class would be left with a dangling pointer.
        for (HWND h : S().live)
            if (h->cls == c) {
                SetLastError(ERROR_ACCESS_DENIED);
                return FALSE;  // windows of the class still exist
            }
        v.erase(it);
        return TRUE;
    }
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
}

// Searches as CreateWindowExW does, so it reports the class that would be used for a new window.
// Returns the class atom as its true value.
BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSEXW* wc) noexcept
{
    if (!className || !wc)
        return FALSE;
    WndClass* c = FindClass(className, hInstance);
    if (!c || (!c->system && !(c->style & CS_GLOBALCLASS) && c->instance != hInstance)) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // RegisterSystemClass adds CS_GLOBALCLASS to each system class, so the bit is taken off again
    // for the caller. An application's own global class keeps it.
    wc->style = c->style & ~(c->system ? CS_GLOBALCLASS : 0u);
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->clsExtra;
    wc->cbWndExtra = c->wndExtra;
    wc->hInstance = c->system ? nullptr : c->instance;
    wc->hIcon = c->icon;
    wc->hIconSm = c->iconSm;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = nullptr;
    // This is the caller's own pointer, not a copy, so it is valid only as long as the caller's
    // string is, or is an atom if one was passed in.
    wc->lpszClassName = className;
    return c->atom;
}

BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSW* wc) noexcept
{
    WNDCLASSEXW x{};
    x.cbSize = sizeof x;
    if (!wc || !GetClassInfoExW(hInstance, className, &x))
        return FALSE;
    *wc = WNDCLASSW{x.style, x.lpfnWndProc, x.cbClsExtra, x.cbWndExtra, x.hInstance, x.hIcon, x.hCursor,
                    x.hbrBackground, x.lpszMenuName, x.lpszClassName};
    return TRUE;
}

// Returns the name as it was spelled at registration, cut to the buffer, not the folded key.
int GetClassNameW(HWND hWnd, LPWSTR name, int maxCount) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !w->cls)
        return 0;
    return CopyOut(w->cls->name, name, maxCount);
}

// The named constants are negative and select fields of the class; an index of 0 or more is a byte
// offset into the extra class bytes.
ULONG_PTR GetClassLongPtrW(HWND hWnd, int index) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !w->cls)
        return 0;
    WndClass* c = w->cls;
    switch (index) {
    case GCL_STYLE: return c->style;
    case GCLP_WNDPROC: return (ULONG_PTR)c->proc;
    case GCL_CBWNDEXTRA: return (ULONG_PTR)c->wndExtra;
    case GCL_CBCLSEXTRA: return (ULONG_PTR)c->clsExtra;
    case GCLP_HCURSOR: return (ULONG_PTR)c->cursor;
    case GCLP_HICON: return (ULONG_PTR)c->icon;
    case GCLP_HICONSM: return (ULONG_PTR)c->iconSm;
    case GCLP_HBRBACKGROUND: return (ULONG_PTR)c->background;
    case GCLP_HMODULE: return (ULONG_PTR)c->instance;
    default:
        // The whole value must fit. With 16 extra bytes and 8-byte pointers, 8 is the last valid
        // offset. The copy goes through memcpy because the offset need not be aligned.
        if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c->extra.size()) {
            ULONG_PTR v;
            std::memcpy(&v, c->extra.data() + index, sizeof v);
            return v;
        }
        return 0;
    }
}

// The change lands in the class shared by its windows. A new cursor or brush shows up in existing
// windows, since they read it through cls, but a new procedure reaches only windows created later,
// because CreateWindowExW copies proc into each window. Returns the previous value.
ULONG_PTR SetClassLongPtrW(HWND hWnd, int index, LONG_PTR value) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !w->cls)
        return 0;
    WndClass* c = w->cls;
    ULONG_PTR old = GetClassLongPtrW(hWnd, index);
    switch (index) {
    case GCL_STYLE: c->style = (UINT)value; break;
    case GCLP_WNDPROC: c->proc = (WNDPROC)value; break;
    case GCLP_HCURSOR: c->cursor = (HCURSOR)value; break;
    case GCLP_HICON: c->icon = (HICON)value; break;
    case GCLP_HICONSM: c->iconSm = (HICON)value; break;
    case GCLP_HBRBACKGROUND: c->background = (HBRUSH)value; break;
    // The fields that can't be set, such as the two extra sizes, have negative indexes, so they
    // end up here and return 0 unchanged.
    default:
        if (index >= 0 && (size_t)index + sizeof(ULONG_PTR) <= c->extra.size())
            std::memcpy(c->extra.data() + index, &value, sizeof value);
        else
            return 0;
    }
    return old;
}

HWND GetDesktopWindow() noexcept { return Desktop(); }

// Builds the window, enters it in the live list and its parent's children, then sends the creation
// messages: WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE in that order, and shows it
// last. Any handler may destroy the window, so Alive is tested before the pointer is used again.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) noexcept
{
    try {
        if (!className) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        WndClass* c = FindClass(className, instance);
        if (!c) {
            SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
            return nullptr;
        }
        HWND desk = Desktop();
        // A message-only window is made as an ordinary top-level window without an owner. Combined
        // with WS_CHILD it fails in the next check, because a child needs a live parent.
        if (parent == HWND_MESSAGE)
            parent = nullptr;
        if ((style & WS_CHILD) && !Alive(parent)) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (parent && !Alive(parent)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        auto* w = new KvWindow();
        w->cls = c;
        w->proc = c->proc;
        w->style = style;
        w->exStyle = exStyle;
        w->instance = instance;
        w->extra.assign((size_t)c->wndExtra, 0);
        // The style decides what two arguments mean. For a child, parent is the real parent and
        // menu carries the control id. Otherwise the window sits under the desktop, parent names
        // the owner and menu is a menu.
        if (style & WS_CHILD) {
            w->parent = parent;
            w->id = (LONG_PTR)menu;
        } else {
            w->parent = desk;
            HWND own = parent;
            // If a dialog's button is passed as the parent of a popup, the climb ends at the
            // dialog, which becomes the owner.
            while (own && (own->style & WS_CHILD))
                own = own->parent;  // the owner of a popup is a top-level window
            w->owner = own;
            w->menu = menu;
            // A window that is neither child nor popup gets a caption even if the caller didn't
            // ask for one, and NcInsets then counts it.
            if (!(style & WS_POPUP))
                w->style |= WS_CLIPSIBLINGS | WS_CAPTION;
        }
        static int cascade = 0;
        // x alone decides and y is then ignored. Successive top-level windows are placed at 0, 26,
        // 52 and so on up to 182, then at 0 again, with one counter shared by all classes.
        if (x == CW_USEDEFAULT) {
            if (style & WS_CHILD) {
                x = y = 0;
            } else {
                x = y = 26 * (cascade++ % 8);
            }
        }
        // As with x, the default width also replaces the height, whatever was passed for it.
        if (width == CW_USEDEFAULT) {
            width = (style & WS_CHILD) ? 0 : 800;
            height = (style & WS_CHILD) ? 0 : 600;
        }
        if (!(style & (WS_CHILD | WS_POPUP))) {
            MINMAXINFO mmi{};
            mmi.ptMaxSize = POINT{1024, 768};
            mmi.ptMaxTrackSize = POINT{1024, 768};
            mmi.ptMinTrackSize = POINT{112, 27};
            (void)mmi;
        }
        w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
        // A provisional client area covering the whole window, so that handlers running before
        // WM_NCCALCSIZE see a consistent rectangle.
        w->client = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        w->text = windowName ? (IS_INTRESOURCE(windowName) ? std::u16string() : std::u16string(windowName))
                             : std::u16string();
        // Must come before the first message. DefWindowProcW returns 0 for a handle that isn't
        // live, and a 0 from WM_NCCREATE would cancel the creation.
        AddLive(w);
        InsertChild(w->parent, w, (exStyle & WS_EX_TOPMOST) ? HWND_TOP : HWND_TOP);
        if (!(style & WS_CHILD)) {
            // An owned window stays above its owner: it is inserted at the top.
        }

        CREATESTRUCTW cs{param, instance, menu, parent, height, width, y, x, (LONG)style, windowName, className,
                         exStyle};
        if (!(style & WS_CHILD)) {
            MINMAXINFO mmi{};
            mmi.ptMaxSize = POINT{1024, 768};
            mmi.ptMaxTrackSize = POINT{1024, 768};
            SendMessageW(w, WM_GETMINMAXINFO, 0, (LPARAM)&mmi);
        }
        // An answer of 0 refuses the window. If the handler hasn't destroyed it already, that is
        // done here, so the caller never gets a handle to a half-made window.
        if (!Alive(w) || !SendMessageW(w, WM_NCCREATE, 0, (LPARAM)&cs)) {
            if (Alive(w))
                DestroyWindow(w);
            SetLastError(ERROR_CANCELLED);
            return nullptr;
        }
        RecalcClient(w, true);
        // Only -1 cancels at this stage; 0 means to go on. The Alive test comes first because the
        // WM_NCCALCSIZE handler may have destroyed the window.
        if (!Alive(w) || SendMessageW(w, WM_CREATE, 0, (LPARAM)&cs) == -1) {
            if (Alive(w))
                DestroyWindow(w);
            SetLastError(ERROR_CANCELLED);
            return nullptr;
        }
        if (!Alive(w))
            return nullptr;
        // Taken after WM_CREATE, whose handler may have resized the window, so WM_SIZE reports the
        // current client size and not the one requested.
        RECT cr = ClientRectOf(w);
        UINT sizeType = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                                                          : SIZE_RESTORED;
        SendMessageW(w, WM_SIZE, sizeType, MAKELPARAM(cr.right, cr.bottom));
        if (!Alive(w))
            return nullptr;
        SendMessageW(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        if (!Alive(w))
            return nullptr;
        // The news climbs through the ancestors. The first one that isn't a child, or that has
        // WS_EX_NOPARENTNOTIFY, is still told and then ends the climb; the desktop is never told.
        if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
            for (HWND p = w->parent; p && p != desk; p = p->parent) {
                SendMessageW(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, (WORD)w->id), (LPARAM)w);
                if (!(p->style & WS_CHILD) || (p->exStyle & WS_EX_NOPARENTNOTIFY))
                    break;
            }
        }
        if (!Alive(w))
            return nullptr;
        if (w->style & WS_VISIBLE) {
            // ShowWindow compares the wanted state with this bit. Left set, the window would count
            // as already shown and get neither WM_SHOWWINDOW nor the position messages.
            w->style &= ~WS_VISIBLE;
            ShowWindow(w, SW_SHOW);
        }
        return Alive(w) ? w : nullptr;
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

static void DestroyTree(HWND h)
{
    // WM_DESTROY reaches a window before its children; WM_NCDESTROY after them.
    if (Alive(h))
        SendMessageW(h, WM_DESTROY, 0, 0);
    if (!Alive(h))
        return;
    // A copy is walked because each destroyed child removes itself from h->children.
    auto kids = h->children;
    for (HWND c : kids)
        if (Alive(c) && !c->destroying) {
            // Marks the child so that a handler's nested destruction does not start it a second
            // time; a child already marked is left to the call that marked it.
            c->destroying = true;
            DestroyTree(c);
        }
    if (!Alive(h))
        return;
    // Timers stop before WM_NCDESTROY, the last message this function sends to the window. The
    // remaining cleanup runs while the handle is still live.
    KillWindowTimers(h);
    SendMessageW(h, WM_NCDESTROY, 0, 0);
    if (!Alive(h))
        return;
    RemoveWindowFromQueue(h);
    OnWindowDestroyed(h);
    if (h->parent) {
        auto& v = h->parent->children;
        v.erase(std::remove(v.begin(), v.end(), h), v.end());
    }
    // Windows that lose their owner stay alive without one. Leaving the pointer would make
    // GetParent or GetAncestor return a dead window.
    for (HWND other : S().live)
        if (other->owner == h)
            other->owner = nullptr;
    // The object is only parked, not deleted, since callers up the stack may still hold the
    // pointer. FreeGraveyard empties it once no message is in progress.
    RemoveLive(h);
    h->dead = true;
    h->control.reset();
    S().graveyard.push_back(h);
}

// Takes a window down in a fixed order: owned windows, hiding, the notice to the parent, the tree
// itself, then the freeing of dead objects. Each step sends messages that may already finish the
// job, so a window found dead in between counts as success. The desktop is refused.
BOOL DestroyWindow(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || w == S().desktop) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (w->destroying && !w->dead) {
        // re-entered from its own destruction: the first call finishes the job
    }
    try {
        w->destroying = true;
        // Owned windows go first.
        std::vector<HWND> owned;
        // Collected first because destroying windows changes the live list that is being walked.
        for (HWND o : S().live)
            if (o->owner == w)
                owned.push_back(o);
        for (HWND o : owned)
            if (Alive(o) && !o->destroying)
                DestroyWindow(o);
        if (!Alive(w))
            return TRUE;
        // Hiding goes through SetWindowPos while the window is still intact, so capture is
        // released and activation passes to a visible owner before WM_DESTROY arrives.
        if (w->style & WS_VISIBLE)
            SetWindowPos(w, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!Alive(w))
            return TRUE;
        if ((w->style & WS_CHILD) && !(w->exStyle & WS_EX_NOPARENTNOTIFY) && Alive(w->parent))
            SendMessageW(w->parent, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, (WORD)w->id), (LPARAM)w);
        DestroyTree(w);
        // Does nothing when this call was made from inside a message handler; a later call at
        // depth 0 then frees the windows.
        FreeGraveyard();
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// The desktop is in the live list, so Alive accepts it, but it is reported here as no window.
BOOL IsWindow(HWND hWnd) noexcept { return Alive(hWnd) && hWnd != S().desktop ? TRUE : FALSE; }

// Gives the 32-bit number that stands for a window where a pointer would not fit. A dead handle
// gives 0, which NumberWindow does not hand out.
LONG HandleToLong(HWND hWnd) noexcept { return Alive(hWnd) ? hWnd->number : 0; }

// No Alive check is needed: RemoveLive erases the number together with the live entry, so the
// table holds live windows only.
HWND LongToHandle(LONG number) noexcept
{
    auto& numbered = S().numbered;
    auto it = numbered.find(number);
    return it == numbered.end() ? nullptr : it->second;
}

// Climbs only as long as the window is a child, so a popup is not a child of its owner, and no
// window is a child of itself. A null hWnd gives FALSE, which callers rely on when they pass an
// empty focus or capture.
BOOL IsChild(HWND parent, HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !Alive(parent))
        return FALSE;
    while (w && (w->style & WS_CHILD)) {
        w = w->parent;
        if (w == parent)
            return TRUE;
    }
    return FALSE;
}

// A child answers with its parent, a popup with its owner. Any other top-level window answers null
// even if it has an owner; GetWindow with GW_OWNER does return that.
HWND GetParent(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return nullptr;
    if (w->style & WS_CHILD)
        return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

// Relinks the window and puts it on top of its new siblings. Neither the style nor the rect
// changes, so the same coordinates now count from the new parent's client area. Null is returned
// for a failure and also when the old parent was the desktop.
HWND SetParent(HWND hWnd, HWND newParent) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || (newParent && !Alive(newParent)))
        return nullptr;
    HWND old = w->parent;
    HWND np = newParent ? newParent : Desktop();
    // Finding w among the new parent and its ancestors means it would end up inside itself, and
    // loops that climb parents would never finish. The desktop is refused here too, since parent
    // chains end at it.
    for (HWND p = np; p; p = p->parent)
        if (p == w)
            return nullptr;  // no cycles
    auto& v = old->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    w->parent = np;
    InsertChild(np, w, HWND_TOP);
    return old == S().desktop ? nullptr : old;
}

// GA_ROOT stops just below the desktop. GA_ROOTOWNER starts from there and follows owners, so a
// control in an owned dialog leads to the main window that owns the dialog.
HWND GetAncestor(HWND hWnd, UINT flags) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || w == S().desktop)
        return nullptr;
    switch (flags) {
    case GA_PARENT: return w->parent;
    case GA_ROOT:
        while (w->parent && w->parent != S().desktop)
            w = w->parent;
        return w;
    case GA_ROOTOWNER: {
        HWND r = GetAncestor(hWnd, GA_ROOT);
        while (r && r->owner)
            r = r->owner;
        return r;
    }
    }
    return nullptr;
}

// Sibling queries read the parent's children list, whose front is the topmost window: GW_HWNDNEXT
// goes down in z-order and GW_HWNDPREV goes up. The desktop has no parent and therefore no
// siblings.
HWND GetWindow(HWND hWnd, UINT cmd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return nullptr;
    if (cmd == GW_CHILD)
        return w->children.empty() ? nullptr : w->children.front();
    if (cmd == GW_OWNER)
        return (w->style & WS_CHILD) ? nullptr : w->owner;
    // The live list is sorted by address, so with several enabled popups the one returned does not
    // depend on z-order.
    if (cmd == GW_ENABLEDPOPUP) {
        for (HWND o : S().live)
            if (o->owner == w && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED))
                return o;
        return nullptr;
    }
    if (!w->parent)
        return nullptr;
    auto& v = w->parent->children;
    auto it = std::find(v.begin(), v.end(), w);
    switch (cmd) {
    case GW_HWNDFIRST: return v.front();
    case GW_HWNDLAST: return v.back();
    case GW_HWNDNEXT: return (it + 1) < v.end() ? *(it + 1) : nullptr;
    case GW_HWNDPREV: return it != v.begin() ? *(it - 1) : nullptr;
    }
    return nullptr;
}

HWND GetTopWindow(HWND hWnd) noexcept { return GetWindow(hWnd ? hWnd : Desktop(), GW_CHILD); }

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) noexcept
{
    KvWindow* p = parent ? W(parent) : Desktop();
    if (!p || !proc)
        return FALSE;
    // All descendants, depth first, on a snapshot so that the callback may destroy windows.
    std::vector<HWND> all;
    // Children are pushed in reverse so that the topmost is popped first. For A, containing A1,
    // and B, the stack starts as B, A; A is taken, A1 is pushed and taken, then B, so the order is
    // A, A1, B.
    std::vector<HWND> stack(p->children.rbegin(), p->children.rend());
    while (!stack.empty()) {
        HWND h = stack.back();
        stack.pop_back();
        all.push_back(h);
        stack.insert(stack.end(), h->children.rbegin(), h->children.rend());
    }
    // Windows that an earlier callback destroyed are skipped, and windows created meanwhile aren't
    // visited. A callback returning FALSE stops the walk and becomes the result.
    for (HWND h : all)
        if (Alive(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) noexcept
{
    if (!proc)
        return FALSE;
    // A copy of the top-level list, so the callback may create, destroy or restack windows during
    // the walk.
    auto tops = Desktop()->children;
    for (HWND h : tops)
        if (Alive(h) && !proc(h, lParam))
            return FALSE;
    return TRUE;
}

// Searches direct children only, from the top down. A null class or title matches anything; the
// class ignores letter case, while the title must be equal and is read from the stored text
// without sending a message.
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) noexcept
{
    KvWindow* p = parent ? W(parent) : Desktop();
    if (!p)
        return nullptr;
    bool started = childAfter == nullptr;
    for (HWND h : p->children) {
        // Everything up to and including childAfter is passed over. If it is not a child of this
        // parent, the search never starts and the result is null.
        if (!started) {
            started = h == childAfter;
            continue;
        }
        if (className && ClassKey(className) != Upper(h->cls->name))
            continue;
        if (windowName && h->text != windowName)
            continue;
        return h;
    }
    return nullptr;
}

// Goes down from h to the innermost window under a screen point. The first visible child from the
// top that contains the point decides the outcome; siblings below it are not tried.
static HWND DeepestAt(HWND h, POINT screen, bool skipDisabled)
{
    for (HWND c : h->children) {
        if (!(c->style & WS_VISIBLE))
            continue;
        RECT r = WindowRectScreen(c);
        if (!PtInRect(&r, screen))
            continue;
        // A disabled child lets the hit fall to its parent h, whereas a disabled top-level window
        // is returned itself and not looked into.
        if (skipDisabled && (c->style & WS_DISABLED))
            return (c->style & WS_CHILD) ? h : c;
        // A point on a child's frame or scroll bar belongs to that child, so its own children are
        // searched only when the point is inside its client area.
        if (c->style & WS_CHILD) {
            POINT o = ClientOrigin(c);
            RECT cr = ClientRectOf(c);
            OffsetRect(&cr, o.x, o.y);
            if (!PtInRect(&cr, screen))
                return c;
        }
        return DeepestAt(c, screen, skipDisabled);
    }
    return h;
}

HWND WindowFromPoint(POINT pt) noexcept
{
    HWND h = DeepestAt(Desktop(), pt, true);
    return h == S().desktop ? nullptr : h;
}

// The point is in the parent's client coordinates, the same system as the children's rects, so
// nothing is converted. Hidden and disabled children count too, and grandchildren are not
// searched. Outside the client area the result is null; on a bare spot it is the parent.
HWND ChildWindowFromPoint(HWND parent, POINT pt) noexcept
{
    KvWindow* p = W(parent);
    if (!p)
        return nullptr;
    RECT cr = ClientRectOf(p);
    if (!PtInRect(&cr, pt))
        return nullptr;
    for (HWND c : p->children) {
        if (PtInRect(&c->rect, pt))
            return c;
    }
    return p;
}

// Returns whether the window was visible before, not whether the call succeeded. The actual
// showing and hiding is done by SetWindowPos.
BOOL ShowWindow(HWND hWnd, int cmd) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    BOOL was = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool show = cmd != SW_HIDE;
    UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
    // These commands, and child windows in general, must not take the activation.
    if (cmd == SW_SHOWNOACTIVATE || cmd == SW_SHOWNA || cmd == SW_HIDE || cmd == SW_SHOWMINNOACTIVE ||
        (w->style & WS_CHILD))
        flags |= SWP_NOACTIVATE;
    if (cmd == SW_MAXIMIZE || cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_RESTORE ||
        cmd == SW_SHOWMINNOACTIVE) {
        DWORD old = w->style;
        w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        if (cmd == SW_MAXIMIZE)
            w->style |= WS_MAXIMIZE;
        else if (cmd != SW_RESTORE)
            w->style |= WS_MINIMIZE;
        // WM_SIZE is sent only if the maximized or minimized bits really changed. It carries the
        // present client size, since this step alters the style and not the rectangle.
        if (old != w->style) {
            RECT cr = ClientRectOf(w);
            SendMessageW(w, WM_SIZE,
                         (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                                                            : SIZE_RESTORED,
                         MAKELPARAM(cr.right, cr.bottom));
            if (!Alive(w))
                return was;
        }
    }
    // Nothing to show or hide, so no WM_SHOWWINDOW is sent. A visible top-level window is still
    // activated unless the command forbids it.
    if (show == (bool)was) {
        if (show && !(flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD))
            SetActiveWindow(w);
        return was;
    }
    // Sent before SetWindowPos changes the WS_VISIBLE bit, so the handler still sees the old state
    // in the style.
    SendMessageW(w, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    if (!Alive(w))
        return was;
    SetWindowPos(w, nullptr, 0, 0, 0, 0, flags | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
    return was;
}

// A window counts as visible only if all its ancestors are too. For a dead handle the loop doesn't
// run at all, which is why the last line tests Alive again.
BOOL IsWindowVisible(HWND hWnd) noexcept
{
    for (KvWindow* w = W(hWnd); w; w = w->parent)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return Alive(hWnd) ? TRUE : FALSE;
}

// The result is whether the window was disabled before the call.
BOOL EnableWindow(HWND hWnd, BOOL enable) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    // Already in the wanted state: enabling an enabled window compares true with !FALSE and
    // returns without sending WM_ENABLE.
    if ((bool)enable == !wasDisabled)
        return wasDisabled;
    if (enable)
        w->style &= ~WS_DISABLED;
    else {
        w->style |= WS_DISABLED;
        // Keyboard input must not stay with a disabled window, so the focus is dropped if it is on
        // the window or on anything inside it.
        if (S().focus == w || IsChild(w, S().focus))
            SetFocus(nullptr);
        if (S().capture == w)
            ReleaseCapture();
    }
    SendMessageW(w, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

// The common path for moving, sizing, restacking, showing and hiding. WM_WINDOWPOSCHANGING may
// edit the request, the result is applied, and WM_WINDOWPOSCHANGED reports it; DefWindowProcW
// turns that into WM_MOVE and WM_SIZE.
BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || w == S().desktop)
        return FALSE;
    WINDOWPOS wp{w, insertAfter, x, y, cx, cy, flags};
    // The current values replace the ignored arguments. The handler then sees real coordinates,
    // and the code below can apply wp without testing these two flags again.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = w->rect.right - w->rect.left;
        wp.cy = w->rect.bottom - w->rect.top;
    }
    if (!(flags & SWP_NOSENDCHANGING)) {
        SendMessageW(w, WM_WINDOWPOSCHANGING, 0, (LPARAM)&wp);
        if (!Alive(w))
            return FALSE;
    }
    // Read after the message, because its handler may itself have moved or resized the window.
    RECT old = w->rect;
    RECT oldClient = w->client;
    wp.cx = std::max(0, wp.cx);
    wp.cy = std::max(0, wp.cy);
    w->rect = RECT{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
    // Compared with the actual rectangle and not judged by the flags, so a request for the size
    // the window already has does not count as sizing.
    bool sized = (old.right - old.left) != wp.cx || (old.bottom - old.top) != wp.cy;
    bool moved = old.left != wp.x || old.top != wp.y;
    // The client rectangle is relative to the window's corner, so a plain move keeps it valid. A
    // new size or an explicit frame change has to ask the procedure again.
    if (sized || (wp.flags & SWP_FRAMECHANGED))
        RecalcClient(w, false);
    else
        w->client = oldClient;
    if (!Alive(w))
        return FALSE;
    if (!(wp.flags & SWP_NOZORDER) && w->parent)
        InsertChild(w->parent, w, wp.hwndInsertAfter);
    if (wp.flags & SWP_SHOWWINDOW)
        w->style |= WS_VISIBLE;
    // A hidden window must not go on receiving the mouse, so capture held by it or by a window
    // inside it is released.
    if (wp.flags & SWP_HIDEWINDOW) {
        w->style &= ~WS_VISIBLE;
        if (S().capture == w || IsChild(w, S().capture))
            ReleaseCapture();
    }
    // A plain move invalidates nothing; only a new size, a new frame or becoming visible needs a
    // repaint.
    if (!(wp.flags & SWP_NOREDRAW) &&
        (sized || (wp.flags & (SWP_SHOWWINDOW | SWP_FRAMECHANGED)))) {
        InvalidateRect(w, nullptr, TRUE);
    }
    if ((wp.flags & SWP_SHOWWINDOW) && !(wp.flags & SWP_NOACTIVATE) && !(w->style & WS_CHILD))
        SetActiveWindow(w);
    if ((wp.flags & SWP_HIDEWINDOW) && S().active == w) {
        // The owner, if any, takes over the activation.
        HWND next = w->owner && IsWindowVisible(w->owner) ? w->owner : nullptr;
        if (next)
            SetActiveWindow(next);
        else
            S().active = nullptr;
    }
    // Marks what did not change. If MoveWindow keeps the position but changes the width,
    // SWP_NOMOVE is added here and DefWindowProcW sends only WM_SIZE.
    wp.flags |= (moved ? 0 : SWP_NOMOVE) | (sized ? 0 : SWP_NOSIZE);
    SendMessageW(w, WM_WINDOWPOSCHANGED, 0, (LPARAM)&wp);
    return Alive(w) ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) noexcept
{
    return SetWindowPos(hWnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

BOOL BringWindowToTop(HWND hWnd) noexcept
{
    return SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// What an HDWP handle points to: the position requests in the order they were added. It belongs to
// the caller from BeginDeferWindowPos until EndDeferWindowPos deletes it.
struct DeferList {
    std::vector<WINDOWPOS> items;
};

HDWP BeginDeferWindowPos(int count) noexcept
{
    try {
        auto* d = new DeferList();
        // The count is only a hint for reserving memory; more windows may be added than announced.
        d->items.reserve((size_t)std::max(0, count));
        return d;
    } catch (...) {
        return nullptr;
    }
}

// Only records the request; nothing moves until EndDeferWindowPos. The handle returned on success
// is the same one that was passed in.
HDWP DeferWindowPos(HDWP info, HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) noexcept
{
    if (!info || !Alive(hWnd))
        return nullptr;
    try {
        static_cast<DeferList*>(info)->items.push_back(WINDOWPOS{hWnd, insertAfter, x, y, cx, cy, flags});
        return info;
    } catch (...) {
        return nullptr;
    }
}

// Applies the requests one after another, each with its full set of messages. A failure, for
// instance because an earlier handler destroyed the window, makes the result FALSE but doesn't
// stop or undo the others. The handle must not be used afterwards.
BOOL EndDeferWindowPos(HDWP info) noexcept
{
    if (!info)
        return FALSE;
    auto* d = static_cast<DeferList*>(info);
    BOOL ok = TRUE;
    for (auto& p : d->items)
        if (!SetWindowPos(p.hwnd, p.hwndInsertAfter, p.x, p.y, p.cx, p.cy, p.flags))
            ok = FALSE;
    delete d;
    return ok;
}

BOOL GetWindowRect(HWND hWnd, LPRECT rect) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !rect)
        return FALSE;
    *rect = WindowRectScreen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT rect) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !rect)
        return FALSE;
    *rect = ClientRectOf(w);
    return TRUE;
}

BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* wp) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !wp)
        return FALSE;
    wp->flags = 0;
    // Hidden takes precedence, so a maximized window that isn't visible reports SW_HIDE and not
    // its maximized state.
    wp->showCmd = !(w->style & WS_VISIBLE) ? SW_HIDE : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                                                    : (w->style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                                                                                 : SW_SHOWNORMAL;
    wp->ptMinPosition = POINT{-1, -1};
    wp->ptMaxPosition = POINT{-1, -1};
    wp->rcNormalPosition = w->rect;
    return TRUE;
}

// Sets the rectangle first and then the show state, so the window appears at its new place. The
// flags and the minimized and maximized positions are not used.
BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* wp) noexcept
{
    if (!wp || !Alive(hWnd))
        return FALSE;
    const RECT& r = wp->rcNormalPosition;
    SetWindowPos(hWnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(hWnd, (int)wp->showCmd);
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT pt) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !pt)
        return FALSE;
    POINT o = ClientOrigin(w);
    pt->x += o.x;
    pt->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT pt) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !pt)
        return FALSE;
    POINT o = ClientOrigin(w);
    pt->x -= o.x;
    pt->y -= o.y;
    return TRUE;
}

// Moves points by the difference of the two client origins; a null or dead handle stands for the
// screen's 0,0. From an origin of 114,83 to one of 100,50 the shift is 14,33, returned with x in
// the low word and y in the high word. Null pts still returns the shift.
int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) noexcept
{
    POINT a = from && Alive(from) ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to && Alive(to) ? ClientOrigin(to) : POINT{0, 0};
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; pts && i < count; ++i) {
        pts[i].x += dx;
        pts[i].y += dy;
    }
    return MAKELONG((WORD)(short)dx, (WORD)(short)dy);
}

// The reverse of the default WM_NCCALCSIZE, built on the same NcInsets so the two agree. A client
// area of 0,0,300,200 with just WS_CAPTION has a frame of 3 and a top of 3+19 = 22, giving
// -3,-22,303,203.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) noexcept
{
    if (!rect)
        return FALSE;
    // A temporary object that only carries the styles to NcInsets. It never enters the live list,
    // so no message can be sent to it.
    KvWindow probe;
    probe.style = style;
    probe.exStyle = exStyle;
    // NcInsets only tests whether there is a menu, so any non-null value will do; it is never used
    // as a handle.
    probe.menu = menu ? reinterpret_cast<HMENU>(1) : nullptr;
    RECT in = NcInsets(&probe);
    rect->left -= in.left;
    rect->top -= in.top;
    rect->right += in.right;
    rect->bottom += in.bottom;
    return TRUE;
}

// Negative indexes select fields and others are byte offsets into the window's extra bytes, whose
// size came from the class at creation. A stored 0 and a failure both return 0; only the failure
// sets an error.
LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    switch (index) {
    case GWLP_WNDPROC: return (LONG_PTR)w->proc;
    case GWLP_HINSTANCE: return (LONG_PTR)w->instance;
    case GWLP_HWNDPARENT: return (LONG_PTR)((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG extends the sign, so a style with its top bit set, such as WS_POPUP,
    // comes back negative.
    case GWL_STYLE: return (LONG_PTR)(LONG)w->style;
    case GWL_EXSTYLE: return (LONG_PTR)(LONG)w->exStyle;
    case GWLP_USERDATA: return w->userData;
    default:
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size()) {
            LONG_PTR v;
            std::memcpy(&v, w->extra.data() + index, sizeof v);
            return v;
        }
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
}

// Returns the previous value. A style change stores only the bits: the client area isn't
// recalculated, so a changed border or scroll bar takes effect on it with a SetWindowPos that has
// SWP_FRAMECHANGED, or with the next change of size.
LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    LONG_PTR old = GetWindowLongPtrW(hWnd, index);
    switch (index) {
    case GWLP_WNDPROC: w->proc = (WNDPROC)value; break;
    case GWLP_HINSTANCE: w->instance = (HINSTANCE)value; break;
    case GWLP_HWNDPARENT:
        // Sets the owner and not the parent; for a child window the value is ignored, as SetParent
        // is the way to move it. A dead handle clears the owner.
        if (!(w->style & WS_CHILD))
            w->owner = Alive((HWND)value) ? (HWND)value : nullptr;
        break;
    case GWLP_ID: w->id = value; break;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
        STYLESTRUCT ss{(DWORD)old, (DWORD)value};
        WPARAM which = (WPARAM)(LONG_PTR)index;
        // The handler may edit styleNew, so the value stored below is read from the structure and
        // not from the argument.
        SendMessageW(w, WM_STYLECHANGING, which, (LPARAM)&ss);
        if (!Alive(w))
            return old;
        if (index == GWL_STYLE)
            // WS_CHILD may change too (a docking bar becomes a child and back); SetParent then
            // moves the window, and GetParent follows the bit.
            w->style = ss.styleNew;
        else
            w->exStyle = ss.styleNew;
        SendMessageW(w, WM_STYLECHANGED, which, (LPARAM)&ss);
        break;
    }
    case GWLP_USERDATA: w->userData = value; break;
    default:
        if (index >= 0 && (size_t)index + sizeof(LONG_PTR) <= w->extra.size())
            std::memcpy(w->extra.data() + index, &value, sizeof value);
        else {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    }
    return old;
}

// Reads 4 bytes where the pointer version reads a full LONG_PTR. With 12 extra bytes, offset 8
// works here but not there in a 64-bit build. Negative indexes go to the pointer version and are
// cut to 32 bits.
LONG GetWindowLongW(HWND hWnd, int index) noexcept
{
    KvWindow* w = W(hWnd);
    if (w && index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
    }
    return (LONG)GetWindowLongPtrW(hWnd, index);
}

// Writes only 4 of the extra bytes, so two neighbouring LONG values don't overwrite each other as
// they would with a pointer-sized write.
LONG SetWindowLongW(HWND hWnd, int index, LONG value) noexcept
{
    KvWindow* w = W(hWnd);
    if (w && index >= 0 && (size_t)index + sizeof(LONG) <= w->extra.size()) {
        LONG old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return (LONG)SetWindowLongPtrW(hWnd, index, (LONG_PTR)(DWORD)value);
    return (LONG)SetWindowLongPtrW(hWnd, index, value);
}

int GetDlgCtrlID(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    return w && (w->style & WS_CHILD) ? (int)w->id : 0;
}

// The text is requested by message, so a window procedure that keeps its own text can answer.
int GetWindowTextW(HWND hWnd, LPWSTR text, int maxCount) noexcept
{
    if (!Alive(hWnd) || !text || maxCount <= 0)
        return 0;
    // Leaves a valid empty string in the buffer in case the procedure ignores WM_GETTEXT.
    text[0] = 0;
    return (int)SendMessageW(hWnd, WM_GETTEXT, (WPARAM)maxCount, (LPARAM)text);
}

int GetWindowTextLengthW(HWND hWnd) noexcept
{
    return Alive(hWnd) ? (int)SendMessageW(hWnd, WM_GETTEXTLENGTH, 0, 0) : 0;
}

BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) noexcept
{
    return Alive(hWnd) ? (BOOL)SendMessageW(hWnd, WM_SETTEXT, 0, (LPARAM)(text ? text : u"")) : FALSE;
}

int GetWindowTextA(HWND hWnd, LPSTR text, int maxCount) noexcept
{
    if (!text || maxCount <= 0 || !Alive(hWnd))
        return 0;
    // One more than the reported length, to leave room for the terminating zero that the wide
    // version writes.
    std::u16string buf((size_t)GetWindowTextLengthW(hWnd) + 1, u'\0');
    int n = GetWindowTextW(hWnd, buf.data(), (int)buf.size());
    std::string a = ToAnsi(std::u16string_view(buf.data(), (size_t)n));
    // maxCount is in bytes of the converted text, so the cut is made after the conversion and not
    // on the wide characters.
    int m = std::min<int>((int)a.size(), maxCount - 1);
    std::memcpy(text, a.data(), (size_t)m);
    text[m] = 0;
    return m;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR text) noexcept
{
    try {
        std::u16string w = FromAnsi(text ? text : "");
        return SetWindowTextW(hWnd, w.c_str());
    } catch (...) {
        return FALSE;
    }
}

// The lower-case prefix keeps atom properties apart from text ones: text keys are folded to upper
// case, so a property literally named "#atomX" is stored as "#ATOMX" and can't collide.
static std::u16string PropKey(LPCWSTR name)
{
    return IS_INTRESOURCE(name) ? u"#atom" + AtomName((ATOM)(ULONG_PTR)name) : Upper(name);
}

// Whether a kept property's key is PropKey(name), without building it for a
// name given as text (properties are looked up far more often than set).
static bool PropKeyIs(const std::u16string& key, LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return key == PropKey(name);
    // Window objects' names share a long prefix of plain letters: those are
    // compared here, the rest by the library's letter case.
    const char16_t* const kept = key.data();
    const size_t size = key.size();
    size_t i = 0;
    for (; name[i]; ++i) {
        // The kept key has ended while the name goes on, so they differ; this also keeps the index
        // within the key.
        if (i >= size)
            return false;
        const char16_t c = name[i];
        // Plain ASCII letters are folded by subtracting 0x20, so 'a' (0x61) becomes 'A' (0x41).
        // The result must match what Upper produced when the key was stored.
        const char16_t upper = c < 0x80 ? (c >= u'a' && c <= u'z' ? char16_t(c - 0x20) : c) : kv::ToUpper(c);
        if (kept[i] != upper)
            return false;
    }
    // The name has ended, and the key must end here too. For the key "COLOR" and the name "col", i
    // is 3 and the size 5, so there is no match.
    return i == size;
}

// Replaces the value of an existing property or appends a new one, so each key occurs once. Only
// the handle is stored; whatever it refers to remains the caller's to free.
BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !name)
        return FALSE;
    try {
        for (auto& p : w->props)
            if (PropKeyIs(p.first, name)) {
                p.second = data;
                return TRUE;
            }
        w->props.emplace_back(PropKey(name), data);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// Null means either that the property isn't there or that null was stored under it.
HANDLE GetPropW(HWND hWnd, LPCWSTR name) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !name)
        return nullptr;
    try {
        for (auto& p : w->props)
            if (PropKeyIs(p.first, name))
                return p.second;
    } catch (...) {
    }
    return nullptr;
}

// Hands the stored value back so the caller can free what it refers to; afterwards the window no
// longer knows the property.
HANDLE RemovePropW(HWND hWnd, LPCWSTR name) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || !name)
        return nullptr;
    try {
        for (auto it = w->props.begin(); it != w->props.end(); ++it)
            if (PropKeyIs(it->first, name)) {
                HANDLE d = it->second;
                w->props.erase(it);
                return d;
            }
    } catch (...) {
    }
    return nullptr;
}

HMENU GetMenu(HWND hWnd) noexcept
{
    KvWindow* w = W(hWnd);
    return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND hWnd, HMENU menu) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w || (w->style & WS_CHILD))
        return FALSE;
    w->menu = menu;
    // A menu takes space from the top of the client area, so the frame has to be recalculated even
    // though neither size nor position changes. The previous menu is not destroyed.
    SetWindowPos(w, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    return TRUE;
}

BOOL DrawMenuBar(HWND hWnd) noexcept { return Alive(hWnd); }

// ---------------------------------------------------------------------------
// The default procedure.
LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    KvWindow* w = W(hWnd);
    if (!w)
        return 0;
    switch (msg) {
    case WM_NCCREATE: {
        auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
        // The title is taken again from the creation data, so a procedure that altered the name
        // before passing the message on gets its version stored.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            w->text = cs->lpszName;
        // CreateWindowExW cancels the creation on 0, so this answer lets windows without their own
        // handler come into being.
        return TRUE;
    }
    case WM_NCCALCSIZE: {
        RECT* r = reinterpret_cast<RECT*>(lParam);
        if (r) {
            RECT in = NcInsets(w);
            r->left += in.left;
            r->top += in.top;
            r->right -= in.right;
            r->bottom -= in.bottom;
        }
        return 0;
    }
    case WM_NCPAINT:
        // The frame and caption are the drawing layer's; the scroll bars,
        // which need the window's scroll state, are drawn here.
        PaintWindowScrollBars(w);
        return 0;
    // Works from the outside in: outside the window, client area, scroll bars, sizing frame, then
    // caption, menu and border. The point is in screen coordinates, so both rectangles are
    // converted to match.
    case WM_NCHITTEST: {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        RECT wr = WindowRectScreen(w);
        if (!PtInRect(&wr, pt))
            return HTNOWHERE;
        POINT o = ClientOrigin(w);
        RECT cr = ClientRectOf(w);
        OffsetRect(&cr, o.x, o.y);
        if (PtInRect(&cr, pt))
            return HTCLIENT;
        // The bars lie just outside the client area, in the 17 units that NcInsets set aside. A
        // change to that number has to be made in both places.
        if ((w->style & WS_VSCROLL) && pt.x >= cr.right && pt.x < cr.right + 17 && pt.y >= cr.top && pt.y < cr.bottom)
            return HTVSCROLL;
        if ((w->style & WS_HSCROLL) && pt.y >= cr.bottom && pt.y < cr.bottom + 17 && pt.x >= cr.left && pt.x < cr.right)
            return HTHSCROLL;
        if (w->style & WS_THICKFRAME) {
            bool l = pt.x < wr.left + 4, r = pt.x >= wr.right - 4, t = pt.y < wr.top + 4, b = pt.y >= wr.bottom - 4;
            // Corners are tested before sides, since a corner point lies on two sides at once. In
            // a window starting at 100,50 the point 101,52 is within 4 of both the left and the
            // top and gives HTTOPLEFT.
            if (t && l) return HTTOPLEFT;
            if (t && r) return HTTOPRIGHT;
            if (b && l) return HTBOTTOMLEFT;
            if (b && r) return HTBOTTOMRIGHT;
            if (l) return HTLEFT;
            if (r) return HTRIGHT;
            if (t) return HTTOP;
            if (b) return HTBOTTOM;
        }
        if ((w->style & WS_CAPTION) == WS_CAPTION && pt.y < cr.top)
            return HTCAPTION;
        if (w->menu && !(w->style & WS_CHILD) && pt.y < cr.top)
            return HTMENU;
        return HTBORDER;
    }
    case WM_GETTEXT: {
        if (!lParam || wParam == 0)
            return 0;
        return CopyOut(w->text, reinterpret_cast<LPWSTR>(lParam), (int)wParam);
    }
    case WM_GETTEXTLENGTH: return (LRESULT)w->text.size();
    case WM_SETTEXT:
        try {
            w->text = lParam ? std::u16string(reinterpret_cast<LPCWSTR>(lParam)) : std::u16string();
        } catch (...) {
            return FALSE;
        }
        return TRUE;
    case WM_SETFONT:
        w->font = (HFONT)wParam;
        // The low word says whether to redraw at once. The font handle is only stored; the window
        // doesn't become its owner.
        if (LOWORD(lParam))
            InvalidateRect(w, nullptr, TRUE);
        return 0;
    case WM_GETFONT: return (LRESULT)w->font;
    case WM_CLOSE: DestroyWindow(w); return 0;
    // Nothing is drawn, but the pair still has to run: in Win32 it is BeginPaint that clears the
    // update region, and without it the window would be asked to paint over and over.
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_PRINTCLIENT: return 0;
    // Only reports whether the class has a background brush; no filling happens in this branch.
    case WM_ERASEBKGND: return w->cls && w->cls->background ? 1 : 0;
    // WM_MOVE and WM_SIZE come from here, guided by the flags that SetWindowPos set for what
    // didn't change. A procedure that handles this message without passing it on gets neither. The
    // window is tested again before WM_SIZE because the WM_MOVE handler may destroy it.
    case WM_WINDOWPOSCHANGED: {
        auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
        if (wp && !(wp->flags & SWP_NOMOVE))
            SendMessageW(w, WM_MOVE, 0, MAKELPARAM(w->rect.left + w->client.left, w->rect.top + w->client.top));
        if (wp && !(wp->flags & SWP_NOSIZE) && Alive(w)) {
            RECT cr = ClientRectOf(w);
            SendMessageW(w, WM_SIZE,
                         (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED
                                                                                            : SIZE_RESTORED,
                         MAKELPARAM(cr.right, cr.bottom));
        }
        return 0;
    }
    case WM_ACTIVATE:
        // An activated window takes the keyboard focus unless it is minimized.
        if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE))
            SetFocus(w);
        return 0;
    case WM_NCACTIVATE: return TRUE;
    case WM_MOUSEACTIVATE:
        // The parents are asked first, up to the top-level window. The first non-zero answer wins,
        // which lets a frame decide for all its controls.
        if ((w->style & WS_CHILD) && w->parent && w->parent != S().desktop) {
            LRESULT r = SendMessageW(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
            if (r)
                return r;
        }
        return MA_ACTIVATE;
    case WM_SETCURSOR:
        // A parent may set the cursor and stop the search by answering non-zero. Only then does
        // the class cursor apply, and only over the client area.
        if ((w->style & WS_CHILD) && w->parent && w->parent != S().desktop &&
            SendMessageW(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        if (LOWORD(lParam) == HTCLIENT && w->cls && w->cls->cursor) {
            SetCursor(w->cls->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_CONTEXTMENU:
        // Passed from parent to parent until one handles it or a top-level window is reached; the
        // wheel messages below travel the same way.
        if ((w->style & WS_CHILD) && w->parent && w->parent != S().desktop)
            return SendMessageW(w->parent, WM_CONTEXTMENU, wParam, lParam);
        return 0;
    case WM_RBUTTONUP: {
        POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The button message has client coordinates, whereas WM_CONTEXTMENU carries screen
        // coordinates.
        ClientToScreen(w, &p);
        SendMessageW(w, WM_CONTEXTMENU, (WPARAM)w, MAKELPARAM(p.x, p.y));
        return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if ((w->style & WS_CHILD) && w->parent && w->parent != S().desktop)
            return SendMessageW(w->parent, msg, wParam, lParam);
        return 0;
    case WM_SYSKEYDOWN:
        // Posted and not sent, so the closing starts after this key message has been dealt with.
        // It goes to the top-level window even if a control has the focus.
        if (wParam == VK_F4 && (HIWORD(lParam) & 0x2000))
            PostMessageW(GetAncestor(w, GA_ROOT), WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off: 0xF063
        // is still SC_CLOSE, 0xF060. Closing goes through WM_CLOSE, which gives the window the
        // chance to refuse.
        if ((wParam & 0xFFF0) == SC_CLOSE)
            SendMessageW(w, WM_CLOSE, 0, 0);
        else if ((wParam & 0xFFF0) == SC_MINIMIZE)
            ShowWindow(w, SW_MINIMIZE);
        else if ((wParam & 0xFFF0) == SC_MAXIMIZE)
            ShowWindow(w, SW_MAXIMIZE);
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            ShowWindow(w, SW_RESTORE);
        return 0;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Edit fields and list boxes get the window colour, the other controls the colour of
        // button faces.
        return (LRESULT)GetSysColorBrush(msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX ? COLOR_WINDOW
                                                                                              : COLOR_BTNFACE);
    case WM_NOTIFYFORMAT: return 2;  // NFR_UNICODE
    case WM_QUERYUISTATE: return 0;
    case WM_GETDLGCODE: return 0;
    }
    return 0;
}

// Calls the procedure directly and not through SendMessageW, as a replacement procedure does to
// pass a message on to the one it got from SetWindowLongPtrW. A null procedure gives 0.
LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept
{
    return proc ? proc(hWnd, msg, wParam, lParam) : 0;
}

}  // extern "C"
