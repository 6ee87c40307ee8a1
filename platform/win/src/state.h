// The window manager's state: one per process, inside this library only.
#pragma once

#include <kvwin/windows.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct KvPaintDriver;

namespace kvw {

struct Control {
    virtual ~Control() = default;
};

struct WndClass {
    std::u16string name;
    std::u16string key;  // the name in capitals: class names match without regard to case
    ATOM atom = 0;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int clsExtra = 0;
    int wndExtra = 0;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSm = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::u16string menuName;
    bool system = false;
    bool ansi = false;  // registered with RegisterClassA
    std::vector<BYTE> extra;
};

struct ScrollState {
    int min = 0, max = 0, page = 0, pos = 0, track = 0;
    UINT arrows = ESB_ENABLE_BOTH;
    bool dragging = false;  // a scroll-bar control's thumb is being dragged
    int grab = 0;           // where on the thumb it was taken, in pixels
};

struct DialogState;

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    DWORD due;
    TIMERPROC proc;
};

struct Hook {
    int type;
    HOOKPROC proc;
    bool alive = true;
};

// A queued message; raw input is resolved to its window when it is taken.
struct QueuedMsg {
    MSG msg;
    bool raw = false;
};

}  // namespace kvw

struct KvWindow {
    uint32_t magic = 0x4B57494E;
    kvw::WndClass* cls = nullptr;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;  // the desktop for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    DWORD style = 0, exStyle = 0;
    RECT rect{};    // window rectangle in the parent's client coordinates
    RECT client{};  // client rectangle relative to the window's top-left corner
    std::u16string text;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    HMENU menu = nullptr;
    std::vector<BYTE> extra;
    std::vector<std::pair<std::u16string, HANDLE>> props;
    bool dead = false;
    bool destroying = false;
    bool hasUpdate = false;
    bool erase = false;
    bool internalPaint = false;
    RECT update{};  // bounding box of the update region, client coordinates
    std::vector<RECT> updateParts;  // the region itself: disjoint rectangles, while hasUpdate
    kvw::ScrollState hs, vs;
    std::unique_ptr<kvw::Control> control;
    kvw::DialogState* dialog = nullptr;
    HFONT font = nullptr;  // WM_SETFONT of the default procedure
    bool redraw = true;
    LONG number = 0;  // HandleToLong's number, unique among live windows
};

namespace kvw {

struct State {
    HWND desktop = nullptr;
    std::vector<std::unique_ptr<WndClass>> classes;
    std::map<std::u16string, ATOM> atomsByName;  // upper-cased names
    std::map<ATOM, std::u16string> atomNames;
    ATOM nextAtom = 0xC000;
    std::vector<HWND> live;  // sorted handles of live windows
    std::map<LONG, HWND> numbered;  // HandleToLong's numbers of live windows
    LONG nextNumber = 0x10000;
    std::vector<KvWindow*> graveyard;
    // Destroyed windows whose memory is kept, emptied, so that their handles
    // are not handed out again soon: a handle kept past its window's end
    // (IsWindow, DestroyWindow on it) must not reach a new window.
    std::deque<KvWindow*> retired;
    std::deque<QueuedMsg> queue;
    bool quitPosted = false;
    int quitCode = 0;
    std::vector<Timer> timers;
    UINT_PTR nextThreadTimer = 1;
    std::vector<Hook*> hooks;  // newest first
    DWORD clock = 0;
    HWND focus = nullptr, active = nullptr, capture = nullptr;
    BYTE keys[256] = {};
    POINT cursor{};
    HCURSOR currentCursor = nullptr;
    int sendDepth = 0;
    MSG lastMsg{};
    // double-click tracking
    HWND lastDownWnd = nullptr;
    UINT lastDownMsg = 0;
    DWORD lastDownTime = 0;
    POINT lastDownPt{};
    bool dblclkArmed = false;
    HWND mouseTracked = nullptr;
    DWORD mouseTrackFlags = 0;
    // caret
    HWND caretOwner = nullptr;
    POINT caretPos{};
    int caretHide = 1;
    HWND hoverWnd = nullptr;
};

State& S();

bool Alive(HWND h) noexcept;
KvWindow* W(HWND h) noexcept;  // null unless alive
void EnsureSystemClasses();
void RegisterSystemClass(const char16_t* name, WNDPROC proc, UINT style, int wndExtra, HCURSOR cursor = nullptr,
                         HBRUSH background = nullptr);
std::u16string Upper(std::u16string_view s);
ATOM AddAtom(std::u16string_view name);
std::u16string AtomName(ATOM a);
std::u16string ResName(LPCWSTR name);  // "#12" for an integer resource
RECT ClientRectOf(HWND h);
POINT ClientOrigin(HWND h);   // the client area's top-left in screen coordinates
RECT WindowRectScreen(HWND h);
void FreeGraveyard();
LRESULT CallProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
// Calls the procedure of a window of an ANSI class with a wide message,
// converting the texts of WM_SETTEXT and WM_GETTEXT (ansi.cpp).
LRESULT CallAnsiProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam);
void CallHooks(int type, int code, WPARAM wParam, LPARAM lParam);
LRESULT CallHookChain(int type, int code, WPARAM wParam, LPARAM lParam);
void RemoveWindowFromQueue(HWND h);
void KillWindowTimers(HWND h);
void OnWindowDestroyed(HWND h);  // focus, capture, active
void SendNotifyToParent(HWND h, UINT code);  // WM_COMMAND with the control's ID
LRESULT Notify(HWND ctl, UINT code, NMHDR* hdr);  // WM_NOTIFY to the parent
bool PeekOne(MSG* out, HWND filter, UINT fmin, UINT fmax, bool remove);
int DefaultMessageBoxAnswer(UINT type);
void ResetDialogs();
void ResetClipboard();
void ResetMenus();
void ResetUserScript();
void ResetPrintDialogs();                // printdlg.cpp
void SetCommDlgError(DWORD code);       // what CommDlgExtendedError answers next
// The screen (monitor.cpp).
RECT PrimaryMonitorRect();
RECT PrimaryWorkArea();
SIZE FullScreenSize();
void ResetScreen();
std::u16string FromAnsi(const char* s, int len = -1);
std::string ToAnsi(std::u16string_view s);
int CopyOut(std::u16string_view s, LPWSTR buf, int max);  // truncating copy with terminator; answers chars copied
bool RunUserDialogScript(HWND dlg, int templateId);  // true when a script acted

int MulDivDlg(int v, int base, int div);
// Shared state of the dialog manager that other parts need.
INT_PTR RunModalLoop(HWND dlg, HWND owner, int msgfCode);
void ResetInputState();
const KvPaintDriver* PaintDriver() noexcept;  // null while none is installed
// The scroll bars of a window with WS_HSCROLL or WS_VSCROLL, in its
// non-client area (controls/scrollbar.cpp; what WM_NCPAINT draws).
void PaintWindowScrollBars(HWND h);
// The bytes of an icon that LoadIcon found in a resource table; false for a
// system icon or a handle that is no icon resource.
bool IconBytes(HICON icon, const void** bytes, DWORD* size) noexcept;
// The layout of a property sheet or frame (propsheet.cpp): the tab control as
// large as a page area of `pages` with its frame (at least three buttons wide),
// OK, Cancel and Apply right-aligned under it (Apply hidden with `noApply`),
// and the dialog sized to hold them, moved to `*at` when given. The tab
// control's place and the page area (client coordinates) are set before the
// buttons move and the dialog is sized.
void LayOutPropertyDialog(HWND dlg, HWND tabs, SIZE pages, bool noApply, const POINT* at, POINT& tabOrigin,
                          RECT& pageRect);

}  // namespace kvw
