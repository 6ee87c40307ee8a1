// The Windows user-interface calls the system relies on, with their Windows
// names, records and constant values, served by our headless window manager:
// window classes and procedures, a message queue, input, focus and capture,
// timers on a driven clock, dialogs, menus, accelerators, hooks, the
// clipboard and resources. Common controls are in kvwin/commctrl.h, the
// common dialogs in kvwin/commdlg.h, the scriptable user and the test input
// in kvwin/user.h.
#pragma once

#include <kvcom/types.h>

// A plain function pointer without a calling-convention keyword, so a window procedure can be an
// ordinary function or a lambda without captures. State for each window has to travel through the
// window itself, for example through GWLP_USERDATA.
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a window procedure, a dialog procedure answers whether it handled the message. The
// message's own result, where one is needed, goes into DWLP_MSGRESULT with SetWindowLongPtr before
// it returns nonzero.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
// By the Windows convention a hook that receives a negative code passes it straight to
// CallNextHookEx and returns that result without acting on the message.
typedef LRESULT (*HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// Returning FALSE ends the enumeration early. The LPARAM is the caller's own value, handed through
// unchanged, and usually points to where results are collected.
typedef BOOL (*WNDENUMPROC)(HWND, LPARAM);
typedef HANDLE HRSRC;
// DeferWindowPos may answer a different handle from the one it was given, so each call's result
// must be used for the next call and finally for EndDeferWindowPos.
typedef void* HDWP;

// Both arguments are cut to 8 bits before they are joined, so a stray high bit cannot leak into
// the other half. MAKEWORD(0x34, 0x12) gives 0x34 | 0x12 << 8 = 0x1234.
#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The low half comes first: MAKELONG(0x5678, 0x1234) is 0x12345678. The result is a signed LONG,
// so a high half of 0x8000 or more makes it negative.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
// The cast to DWORD_PTR lets pointer-sized values through. Only bits 0 to 15 count here and bits
// 16 to 31 in HIWORD, and both results are unsigned.
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
// Coordinates can be negative, for instance while the mouse is captured or on a monitor left of
// the origin. LOWORD alone would read 0xFFF6 as 65526; the cast to short restores -10.
#define GET_X_LPARAM(lp) ((int)(short)LOWORD(lp))
#define GET_Y_LPARAM(lp) ((int)(short)HIWORD(lp))
// The delta is signed: a high word of 0xFF88 becomes -120, one notch towards the user. Without the
// cast it would read as 65416.
#define GET_WHEEL_DELTA_WPARAM(wParam) ((short)HIWORD(wParam))
// The step through DWORD keeps a negative LONG from being sign-extended when WPARAM has 64 bits.
// With l = 0 and h = 0x8000 the result is 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a text pointer. The result must never be read as text, and a larger
// number is cut down: 65537 becomes 1.
#define MAKEINTRESOURCEW(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
// Tells a number made by MAKEINTRESOURCE from a pointer to text: 32512 >> 16 is 0, while a real
// address has higher bits set. Null passes the test too, so code that gives null a meaning of its
// own must check for it first.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTATOM(i) ((LPWSTR)((ULONG_PTR)((WORD)(i))))
// The delta of one full wheel notch. Finer wheels send fractions of it, which a handler has to add
// up as ScrollWindowImpl::OnWheel does: two deltas of 80 make 160, which is one notch with 40 kept
// for later.
#define WHEEL_DELTA 120

// ---------------------------------------------------------------------------
// Records.
struct MSG {
    // Null for a message posted to the thread rather than to a window. DispatchMessage has no
    // procedure to give such a message to, so the loop must handle it itself.
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    // The cursor in screen coordinates, whereas most client mouse messages carry client
    // coordinates in lParam.
    POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSEXW {
    // The caller sets this to sizeof(WNDCLASSEXW) before registering the class or asking for its
    // data.
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    // Extra bytes kept for each window, reached with SetWindowLongPtr at offsets from 0 upwards. A
    // class that uses DefDlgProc needs at least DLGWINDOWEXTRA here, and its own data starts after
    // those bytes.
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    // By the Windows convention this may also be a system colour index plus one, cast to HBRUSH.
    // The one is added because COLOR_SCROLLBAR is 0 and would look like null, which means that the
    // window erases its own background.
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
    HICON hIconSm;
};
// The same record as WNDCLASSEXW without cbSize and hIconSm. The fields before and after therefore
// lie at other offsets, and the two cannot be cast into each other.
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};
// A class registered with RegisterClassA is an ANSI class: its windows get
// WM_SETTEXT and WM_GETTEXT with ANSI texts (code page 1251), converted from
// and to a wide caller's; CREATESTRUCT stays wide.
struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};

struct CREATESTRUCTW {
    // The last argument of CreateWindowEx, untouched. It is the usual way to hand an object's
    // pointer to the window procedure, which reads it from lParam in WM_NCCREATE or WM_CREATE.
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    // Size and position stand in the reverse order of the CreateWindowEx arguments (cy, cx, y, x),
    // so fill and read them by name rather than by position.
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTW* LPCREATESTRUCTW;

// Passed with WM_WINDOWPOSCHANGING, where a handler may still alter the fields, and with
// WM_WINDOWPOSCHANGED, where they report what was done. The SWP_ bits in flags tell which of the
// other fields count.
struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
// Comes with WM_NCCALCSIZE when wParam is TRUE; otherwise lParam points to a single RECT. On entry
// rgrc[0] is the proposed window rectangle, and the handler leaves the client rectangle in its
// place.
struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};
// The limits arrive filled with defaults in WM_GETMINMAXINFO, so a handler changes just the fields
// it cares about.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};
// With WM_STYLECHANGING a handler may still edit styleNew. wParam tells whether the ordinary
// styles (GWL_STYLE) or the extended ones (GWL_EXSTYLE) are changing.
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};
// BeginPaint fills this record and EndPaint needs the same one back, so it has to live across the
// whole painting. A nonzero fErase means that the background is still to be erased by the painter.
struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
// What a WH_CALLWNDPROC hook finds behind lParam. The fields run in the reverse order of a window
// procedure's parameters.
struct CWPSTRUCT {
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
struct CWPRETSTRUCT {
    LRESULT lResult;
    LPARAM lParam;
    WPARAM wParam;
    UINT message;
    HWND hwnd;
};
// A request, not a subscription: once WM_MOUSELEAVE or WM_MOUSEHOVER has arrived, that tracking is
// over and must be asked for again, usually on the next WM_MOUSEMOVE.
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
struct SCROLLINFO {
    UINT cbSize;
    // Says which of the other fields are read or filled in; the rest are ignored or left alone. A
    // position can thus be changed without repeating the range.
    UINT fMask;
    int nMin;
    int nMax;
    // The length of the visible part, in the units of the range. The highest position is nMax -
    // nPage + 1: for a content of 1000 and a client area of 200, ScrollWindowImpl sets nMax 999
    // and nPage 200, so the bar ends at 800, the same limit as its own Clamp.
    UINT nPage;
    int nPos;
    // The thumb's position during a drag, at full width. The scroll messages carry only 16 bits of
    // it, which is why ScrollWindowImpl::OnScroll asks for it with SIF_TRACKPOS, so that contents
    // beyond 65535 scroll correctly.
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
struct ACCEL {
    // FVIRTKEY together with FSHIFT, FCONTROL and FALT. With FVIRTKEY, key is a virtual key code;
    // without it, a character code.
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
struct MENUITEMINFOW {
    UINT cbSize;
    // MIIM_ bits that choose the fields a call reads or writes. A field set without its bit has no
    // effect.
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    LPWSTR dwTypeData;
    // For reading, the caller passes the room in dwTypeData in characters, terminator included,
    // and gets back the length of the text.
    UINT cch;
    HBITMAP hbmpItem;
};
struct TPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
};
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
// The owner's reply to WM_MEASUREITEM goes into itemWidth and itemHeight; the other fields
// describe the item that is asked about.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
// Common head of the WM_NOTIFY records. Larger ones such as PSHNOTIFY put it first, so a handler
// can read code through an NMHDR pointer and only then cast lParam to the full type.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    // Unsigned, while common codes count down from zero: PSN_KILLACTIVE is 0U - 200U - 1, that is
    // 4294967095. Compare with the named constants and not with negative literals.
    UINT code;
};
typedef NMHDR* LPNMHDR;
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    // The rectangle the window has when it is neither minimised nor maximised, even while it is
    // one of them. This is the one to save when a window's place is to be restored later.
    RECT rcNormalPosition;
};
struct HELPINFO {
    UINT cbSize;
    int iContextType;
    int iCtrlId;
    HANDLE hItemHandle;
    DWORD_PTR dwContextId;
    POINT MousePos;
};

// ---------------------------------------------------------------------------
// Messages.
#define WM_NULL 0x0000
// Returning -1 makes the creation fail, and CreateWindowEx then answers null. WM_NCCREATE comes
// earlier and signals failure with FALSE instead.
#define WM_CREATE 0x0001
// Arrives while the child windows still exist. WM_NCDESTROY is the last message of a window and so
// the place to free an object bound to it.
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
// lParam holds the new client size, width in the low word and height in the high word, both
// unsigned. ScrollWindowImpl takes its client size from here.
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
// Arises from an invalid area and not from a posted message, so a handler has to validate the
// area, normally with BeginPaint and EndPaint, or the message keeps coming.
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
// Makes GetMessage answer 0 and so ends the loop. Request it with PostQuitMessage; it belongs to
// no window and reaches no window procedure.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
// The same number as WM_SETTINGCHANGE, so one switch cannot have a case for both names.
#define WM_WININICHANGE WM_SETTINGCHANGE
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_NEXTDLGCTL 0x0028
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
// The window does not take ownership of the font: whoever sent it must keep it alive as long as
// the window uses it. Fonts from KvPaintDriver::dialogFont are kept by the driver.
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_NOTIFYFORMAT 0x0055
// The position is in screen coordinates, and both parts are -1 when the keyboard asked for the
// menu; the handler then picks a place itself.
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_DISPLAYCHANGE 0x007E
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0109
// Sent once the controls exist. Returning TRUE lets the dialog set the focus; return FALSE after
// setting it yourself.
#define WM_INITDIALOG 0x0110
// The low word of wParam is the ID and lParam the control's window. For a menu or accelerator
// lParam is 0 and the high word is 0 or 1; for a control the high word is its notification code.
#define WM_COMMAND 0x0111
// The low four bits of wParam are used by the system, so compare (wParam & 0xFFF0) with the SC_
// values.
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_UNINITMENUPOPUP 0x0125
#define WM_CHANGEUISTATE 0x0127
#define WM_UPDATEUISTATE 0x0128
#define WM_QUERYUISTATE 0x0129
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
// The reply is a brush for the control's background, and the text colour is set in the device
// context in wParam. The parent keeps the brush, which must outlive the call.
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
// Unlike the button messages, the wheel messages carry screen coordinates in lParam. The delta is
// in the high word of wParam.
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
// Equal to WM_MOUSEHWHEEL, so a GetMessage filter from WM_MOUSEFIRST to WM_MOUSELAST takes in both
// wheels.
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSELEAVE 0x02A2
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// Numbers from here up to WM_APP are private to a window class, and the same number can mean
// different things to different windows: DM_GETDEFID, the EM_ messages of rich edit boxes and the
// PSM_ messages of property sheets all start from it. Send them only to a window of the right
// class.
#define WM_USER 0x0400
#define WM_APP 0x8000

// Message parameters.
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define ICON_SMALL 0
#define ICON_BIG 1

// Non-client hit-test codes.
#define HTERROR (-2)
// Passes the mouse on to the window beneath in the same thread, which is how a child can let its
// parent take the clicks.
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// Window styles.
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// Two bits, WS_BORDER | WS_DLGFRAME. Test with (style & WS_CAPTION) == WS_CAPTION, because a plain
// & is also nonzero for a window that has just a border.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
// The same bits as WS_GROUP and WS_TABSTOP, here and in the next line. They mean boxes in the
// caption of a top-level window, and grouping and tab order for a control in a dialog.
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_ACCEPTFILES 0x00000010L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_MDICHILD 0x00000040L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTEXTHELP 0x00000400L
#define WS_EX_RIGHT 0x00001000L
#define WS_EX_LEFT 0x00000000L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L
#define WS_EX_LAYERED 0x00080000L
#define WS_EX_COMPOSITED 0x02000000L
#define WS_EX_NOACTIVATE 0x08000000L
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_OWNDC 0x0020
#define CS_CLASSDC 0x0040
#define CS_PARENTDC 0x0080
#define CS_NOCLOSE 0x0200
#define CS_SAVEBITS 0x0800
#define CS_GLOBALCLASS 0x4000

// Given as x or width, it leaves the position or size to the system. It is the smallest int, so it
// cannot be mistaken for a real coordinate.
#define CW_USEDEFAULT ((int)0x80000000)

// Window and class data indices.
#define GWLP_WNDPROC (-4)
// Negative indices name data that the system keeps for each window; indices from 0 upwards reach
// the cbWndExtra bytes of the class.
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA
#define DWLP_MSGRESULT 0
// The offsets follow from the sizes of the fields before them. With 8-byte results and pointers,
// DWLP_DLGPROC is 8 and DWLP_USER 16; with 4-byte ones they are 4 and 8. Use the names, as fixed
// numbers would overlap on one of the two.
#define DWLP_DLGPROC (DWLP_MSGRESULT + (int)sizeof(LRESULT))
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DWL_MSGRESULT DWLP_MSGRESULT
#define DWL_USER DWLP_USER
#define DLGWINDOWEXTRA 30
#define GCLP_MENUNAME (-8)
#define GCLP_HBRBACKGROUND (-10)
#define GCLP_HCURSOR (-12)
#define GCLP_HICON (-14)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)

// GetWindow / GetAncestor.
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
#define GW_ENABLEDPOPUP 6
#define GA_PARENT 1
// GA_ROOT follows parents only and stops at the top-level window, while GA_ROOTOWNER also goes on
// through owners, for example from a dialog to the main window.
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// ShowWindow / SetWindowPos.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10
// Most SWP_ bits switch something off, so flags of 0 move, resize, reorder and activate the window
// all at once. The arguments of a part that is switched off are ignored.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
// Needed after a change of frame styles with SetWindowLongPtr, because the client area is
// otherwise not worked out again.
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080
#define SWP_NOCOPYBITS 0x0100
#define SWP_NOOWNERZORDER 0x0200
#define SWP_NOSENDCHANGING 0x0400
// The special handles are small numbers cast to HWND and depend on the parameter they are used
// for: the null value is HWND_TOP as insertAfter and HWND_DESKTOP in coordinate mapping.
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define HWND_MESSAGE ((HWND)-3)
#define HWND_BROADCAST ((HWND)0xffff)
#define HWND_DESKTOP ((HWND)0)

// Painting.
#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800

// Queue.
#define PM_NOREMOVE 0x0000
// Without this bit PeekMessage leaves the message in the queue, and the next call finds the same
// one again.
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_ALLINPUT 0x04FF

// Hooks.
#define WH_MSGFILTER (-1)
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_MOUSE 7
#define WH_CALLWNDPROCRET 12
#define HC_ACTION 0
#define HC_NOREMOVE 3
#define MSGF_DIALOGBOX 0
#define MSGF_MESSAGEBOX 1
#define MSGF_MENU 2
#define MSGF_SCROLLBAR 5
#define MSGF_NEXTWINDOW 6
// The first code free for an application's own loops to pass to CallMsgFilter, clear of the MSGF_
// codes above.
#define MSGF_USER 4096

// TrackMouseEvent.
#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF

// Virtual keys.
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
// The Alt key. While it is held, keys arrive as WM_SYSKEYDOWN rather than WM_KEYDOWN.
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
// The digits and function keys are consecutive, so VK_NUMPAD0 + n is digit n and VK_F1 + n - 1 is
// key Fn: VK_F1 + 4 = 0x74 is VK_F5. Letters and the main row's digits have no names because their
// codes are the characters 'A' to 'Z' and '0' to '9'.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
// The left and right codes are for asking the key state; WM_KEYDOWN itself carries the common
// codes VK_SHIFT, VK_CONTROL and VK_MENU.
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5

// Dialogs.
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
#define IDCLOSE 8
#define IDHELP 9
#define IDTRYAGAIN 10
#define IDCONTINUE 11
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// The high word of the reply to DM_GETDEFID when the dialog has a default button, whose ID is then
// in the low word. A reply of 0 means there is none.
#define DC_HASDEFID 0x534B
#define DS_ABSALIGN 0x01L
#define DS_SYSMODAL 0x02L
#define DS_LOCALEDIT 0x20L
#define DS_SETFONT 0x40L
#define DS_MODALFRAME 0x80L
#define DS_NOIDLEMSG 0x100L
#define DS_SETFOREGROUND 0x200L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Contains DS_SETFONT (0x40 | 0x08 = 0x48), so a test for DS_SETFONT also catches templates with
// the shell font.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// Message boxes.
#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
#define MB_CANCELTRYCONTINUE 0x00000006L
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_ICONSTOP MB_ICONHAND
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFBUTTON4 0x00000300L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_HELP 0x00004000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L
// The type packs separate fields into groups of four bits. MB_YESNO | MB_ICONQUESTION |
// MB_DEFBUTTON2 is 0x124, which the masks split into 0x4, 0x20 and 0x100. Mask before comparing:
// MB_ICONEXCLAMATION (0x30) contains the bits of both MB_ICONHAND and MB_ICONQUESTION.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONMASK 0x000000F0L
#define MB_DEFMASK 0x00000F00L

// Scroll bars.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
// The horizontal names share their values with the vertical ones, so one switch serves both bars,
// as in ScrollWindowImpl::OnScroll.
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Leaves out SIF_DISABLENOSCROLL, which is not a field but a wish: to grey a bar that is not
// needed instead of hiding it.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_LTUP 0x0001
#define ESB_DISABLE_RTDN 0x0002
#define ESB_DISABLE_BOTH 0x0003
// These SW_ flags are for ScrollWindowEx only. Their values repeat those of the ShowWindow
// commands: 1 is also SW_SHOWNORMAL and 2 SW_SHOWMINIMIZED.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// Menus and accelerators.
#define MF_INSERT 0x00000000L
// Several MF_ values serve twice and are told apart by the call they go to: 0x80 is MF_CHANGE,
// MF_HILITE and, in a menu template, MF_END; 0x100 is MF_APPEND and MF_OWNERDRAW; 0x1000 is
// MF_REMOVE and MF_DEFAULT.
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
// MF_BYCOMMAND is 0, so a position is taken for a command ID wherever this flag is forgotten.
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
// With this flag the idNewItem argument of AppendMenu and InsertMenu is the submenu's handle
// instead of a command ID, which is why that parameter is as wide as a pointer.
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L
#define MF_RIGHTJUSTIFY 0x00004000L
#define MFT_STRING MF_STRING
#define MFT_BITMAP MF_BITMAP
#define MFT_SEPARATOR MF_SEPARATOR
#define MFT_OWNERDRAW MF_OWNERDRAW
#define MFT_RADIOCHECK 0x00000200L
// Two bits, MF_GRAYED | MF_DISABLED. Clearing only one of them does not enable the item again.
#define MFS_GRAYED 0x00000003L
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_HILITE MF_HILITE
#define MFS_ENABLED MF_ENABLED
#define MFS_UNCHECKED MF_UNCHECKED
#define MFS_DEFAULT MF_DEFAULT
#define MIIM_STATE 0x00000001
#define MIIM_ID 0x00000002
#define MIIM_SUBMENU 0x00000004
#define MIIM_CHECKMARKS 0x00000008
#define MIIM_TYPE 0x00000010
#define MIIM_DATA 0x00000020
#define MIIM_STRING 0x00000040
#define MIIM_BITMAP 0x00000080
#define MIIM_FTYPE 0x00000100
#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
// TrackPopupMenu then answers the chosen command ID, or 0 when nothing was chosen, although its
// type is BOOL. Compare it with IDs and not with TRUE.
#define TPM_RETURNCMD 0x0100L
#define FVIRTKEY TRUE
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10

// Cursors and icons of the system (MAKEINTRESOURCE values).
#define IDC_ARROW MAKEINTRESOURCEW(32512)
// System cursors are loaded with a null instance. The icons below reuse the same numbers (32512 is
// both IDC_ARROW and IDI_APPLICATION), and the loading function decides which is meant.
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_HAND MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEW(32515)
#define IDI_ASTERISK MAKEINTRESOURCEW(32516)
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_ERROR IDI_HAND
#define IDI_INFORMATION IDI_ASTERISK

// Resource types.
#define RT_CURSOR MAKEINTRESOURCEW(1)
// These numbers are pointers in form, so resource types can be numbers or texts in one field, as
// in KvResource::type. Check with IS_INTRESOURCE before comparing them as text.
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_ACCELERATOR MAKEINTRESOURCEW(9)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEW(12)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_TOOLBAR MAKEINTRESOURCEW(241)
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_LOADTRANSPARENT 0x00000020
#define LR_DEFAULTSIZE 0x00000040
#define LR_LOADMAP3DCOLORS 0x00001000
#define LR_CREATEDIBSECTION 0x00002000
#define LR_SHARED 0x00008000
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_LIBRARY_AS_IMAGE_RESOURCE 0x00000020

// Clipboard formats.
#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_METAFILEPICT 3
#define CF_OEMTEXT 7
#define CF_DIB 8
// UTF-16 text with a terminating zero; CF_TEXT is the narrow form. The block may be larger than
// the text, so its length comes from the zero and not from the size of the block.
#define CF_UNICODETEXT 13
#define CF_ENHMETAFILE 14
#define CF_HDROP 15
#define CF_LOCALE 16

// System colours and metrics.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
// These names repeat values from above, so they cannot stand beside the originals as cases of one
// switch.
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CXMENUCHECK 71
#define SM_CYMENUCHECK 72
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SPI_GETWORKAREA 0x0030
#define SPI_GETNONCLIENTMETRICS 0x0029
#define SPI_GETWHEELSCROLLLINES 0x0068
#define SPI_GETWHEELSCROLLCHARS 0x006C
// A setting and not a number of lines: each notch scrolls a page. It must be tested before any
// arithmetic, as ScrollWindowImpl::OnWheel does before it caps the count at 1000 and multiplies by
// the line step.
#define WHEEL_PAGESCROLL 0xFFFFFFFFu

// ---------------------------------------------------------------------------
// Functions. Text is UTF-16; the few "A" forms take code page 1251.
extern "C" {
// Classes.
KV_EXPORT ATOM RegisterClassExW(const WNDCLASSEXW* wc) noexcept;
KV_EXPORT ATOM RegisterClassW(const WNDCLASSW* wc) noexcept;
KV_EXPORT ATOM RegisterClassA(const WNDCLASSA* wc) noexcept;
KV_EXPORT BOOL GetClassInfoA(HINSTANCE hInstance, LPCSTR className, WNDCLASSA* wc) noexcept;
// A narrow caller can create a window of any class. Whether the window itself takes narrow text
// depends on how its class was registered, which IsWindowUnicode tells.
KV_EXPORT HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param) noexcept;
KV_EXPORT BOOL IsWindowUnicode(HWND hWnd) noexcept;
KV_EXPORT BOOL UnregisterClassW(LPCWSTR className, HINSTANCE hInstance) noexcept;
KV_EXPORT BOOL GetClassInfoExW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSEXW* wc) noexcept;
KV_EXPORT BOOL GetClassInfoW(HINSTANCE hInstance, LPCWSTR className, WNDCLASSW* wc) noexcept;
KV_EXPORT int GetClassNameW(HWND hWnd, LPWSTR name, int maxCount) noexcept;
KV_EXPORT ULONG_PTR GetClassLongPtrW(HWND hWnd, int index) noexcept;
KV_EXPORT ULONG_PTR SetClassLongPtrW(HWND hWnd, int index, LONG_PTR value) noexcept;

// Windows.
KV_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                               int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                               LPVOID param) noexcept;
KV_EXPORT BOOL DestroyWindow(HWND hWnd) noexcept;
KV_EXPORT BOOL IsWindow(HWND hWnd) noexcept;
// A window's handle as a 32-bit number for interfaces that carry handles as
// integers, and back. Each window gets its own number while it lives; the
// number of a destroyed window (or any unknown number) maps to null, never
// to another window. 0 and null map to each other.
KV_EXPORT LONG HandleToLong(HWND hWnd) noexcept;
KV_EXPORT HWND LongToHandle(LONG number) noexcept;
KV_EXPORT BOOL IsChild(HWND parent, HWND hWnd) noexcept;
// Answers the parent of a child window but the owner of a pop-up window. Use GetAncestor with
// GA_PARENT where only a true parent will do.
KV_EXPORT HWND GetParent(HWND hWnd) noexcept;
KV_EXPORT HWND SetParent(HWND hWnd, HWND newParent) noexcept;
KV_EXPORT HWND GetAncestor(HWND hWnd, UINT flags) noexcept;
KV_EXPORT HWND GetWindow(HWND hWnd, UINT cmd) noexcept;
KV_EXPORT HWND GetTopWindow(HWND hWnd) noexcept;
KV_EXPORT HWND GetDesktopWindow() noexcept;
KV_EXPORT BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) noexcept;
KV_EXPORT BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) noexcept;
// Looks through the direct children of parent that come after childAfter (null: from the first).
// Feeding each answer back as childAfter walks through all matches.
KV_EXPORT HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) noexcept;
KV_EXPORT HWND WindowFromPoint(POINT pt) noexcept;
KV_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT pt) noexcept;
KV_EXPORT BOOL ShowWindow(HWND hWnd, int cmd) noexcept;
KV_EXPORT BOOL IsWindowVisible(HWND hWnd) noexcept;
KV_EXPORT BOOL EnableWindow(HWND hWnd, BOOL enable) noexcept;
KV_EXPORT BOOL IsWindowEnabled(HWND hWnd) noexcept;
KV_EXPORT BOOL IsIconic(HWND hWnd) noexcept;
KV_EXPORT BOOL IsZoomed(HWND hWnd) noexcept;
KV_EXPORT BOOL SetWindowPos(HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) noexcept;
KV_EXPORT BOOL MoveWindow(HWND hWnd, int x, int y, int width, int height, BOOL repaint) noexcept;
KV_EXPORT BOOL BringWindowToTop(HWND hWnd) noexcept;
KV_EXPORT HDWP BeginDeferWindowPos(int count) noexcept;
KV_EXPORT HDWP DeferWindowPos(HDWP info, HWND hWnd, HWND insertAfter, int x, int y, int cx, int cy,
                              UINT flags) noexcept;
KV_EXPORT BOOL EndDeferWindowPos(HDWP info) noexcept;
// Screen coordinates with the frame, whereas GetClientRect answers client coordinates whose left
// and top are always 0, so its right and bottom are the size.
KV_EXPORT BOOL GetWindowRect(HWND hWnd, LPRECT rect) noexcept;
KV_EXPORT BOOL GetClientRect(HWND hWnd, LPRECT rect) noexcept;
KV_EXPORT BOOL GetWindowPlacement(HWND hWnd, WINDOWPLACEMENT* wp) noexcept;
KV_EXPORT BOOL SetWindowPlacement(HWND hWnd, const WINDOWPLACEMENT* wp) noexcept;
KV_EXPORT BOOL ClientToScreen(HWND hWnd, LPPOINT pt) noexcept;
KV_EXPORT BOOL ScreenToClient(HWND hWnd, LPPOINT pt) noexcept;
// Converts the points in place from one window's client coordinates to the other's, null standing
// for the screen. A RECT can be passed as two points.
KV_EXPORT int MapWindowPoints(HWND from, HWND to, LPPOINT pts, UINT count) noexcept;
// Turns a wanted client rectangle into the window rectangle around it, in place. Scroll bars are
// not counted, so a window with WS_VSCROLL or WS_HSCROLL needs their size added.
KV_EXPORT BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) noexcept;
KV_EXPORT LONG_PTR GetWindowLongPtrW(HWND hWnd, int index) noexcept;
KV_EXPORT LONG_PTR SetWindowLongPtrW(HWND hWnd, int index, LONG_PTR value) noexcept;
// Carries 32 bits only. Pointers and handles must go through the LongPtr forms, or their upper
// half is lost where pointers have 64 bits.
KV_EXPORT LONG GetWindowLongW(HWND hWnd, int index) noexcept;
KV_EXPORT LONG SetWindowLongW(HWND hWnd, int index, LONG value) noexcept;
KV_EXPORT int GetDlgCtrlID(HWND hWnd) noexcept;
// maxCount counts the terminating zero, so a text of n characters needs n + 1; the answer leaves
// the zero out. The same holds for GetDlgItemText and GetClassName.
KV_EXPORT int GetWindowTextW(HWND hWnd, LPWSTR text, int maxCount) noexcept;
KV_EXPORT int GetWindowTextLengthW(HWND hWnd) noexcept;
KV_EXPORT BOOL SetWindowTextW(HWND hWnd, LPCWSTR text) noexcept;
KV_EXPORT int GetWindowTextA(HWND hWnd, LPSTR text, int maxCount) noexcept;
KV_EXPORT BOOL SetWindowTextA(HWND hWnd, LPCSTR text) noexcept;
KV_EXPORT BOOL SetPropW(HWND hWnd, LPCWSTR name, HANDLE data) noexcept;
KV_EXPORT HANDLE GetPropW(HWND hWnd, LPCWSTR name) noexcept;
KV_EXPORT HANDLE RemovePropW(HWND hWnd, LPCWSTR name) noexcept;
KV_EXPORT HMENU GetMenu(HWND hWnd) noexcept;
KV_EXPORT BOOL SetMenu(HWND hWnd, HMENU menu) noexcept;
KV_EXPORT BOOL DrawMenuBar(HWND hWnd) noexcept;
KV_EXPORT HWND GetActiveWindow() noexcept;
KV_EXPORT HWND SetActiveWindow(HWND hWnd) noexcept;
KV_EXPORT HWND GetForegroundWindow() noexcept;
KV_EXPORT BOOL SetForegroundWindow(HWND hWnd) noexcept;

// Procedures.
KV_EXPORT LRESULT DefWindowProcW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
// Calls the procedure that a subclass replaced, as answered by SetWindowLongPtr with GWLP_WNDPROC.
// Call that value through this function rather than directly.
KV_EXPORT LRESULT CallWindowProcW(WNDPROC proc, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT LRESULT DefDlgProcW(HWND hDlg, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;

// Messages.
KV_EXPORT LRESULT SendMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
// The ANSI forms: texts of WM_SETTEXT and WM_GETTEXT (size in bytes) in code
// page 1251; other messages as SendMessageW and DefWindowProcW.
KV_EXPORT LRESULT SendMessageA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT LRESULT DefWindowProcA(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
// Returns before the message is handled, so anything lParam points to must outlive the call; a
// pointer to a local variable is fit for SendMessage only.
KV_EXPORT BOOL PostMessageW(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT void PostQuitMessage(int exitCode) noexcept;
// Answers 0 for WM_QUIT and, by the Windows convention, -1 for an error. Since -1 counts as true,
// a loop that must stop on errors tests for > 0.
KV_EXPORT BOOL GetMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax) noexcept;
KV_EXPORT BOOL PeekMessageW(LPMSG msg, HWND hWnd, UINT filterMin, UINT filterMax, UINT removeMsg) noexcept;
// Leaves the message as it is and queues a WM_CHAR for keys that type a character. It therefore
// has to run before DispatchMessage, and after accelerators and dialog keys had their turn.
KV_EXPORT BOOL TranslateMessage(const MSG* msg) noexcept;
KV_EXPORT LRESULT DispatchMessageW(const MSG* msg) noexcept;
KV_EXPORT BOOL WaitMessage() noexcept;
KV_EXPORT DWORD GetQueueStatus(UINT flags) noexcept;
KV_EXPORT DWORD GetMessagePos() noexcept;
KV_EXPORT LONG GetMessageTime() noexcept;
KV_EXPORT BOOL InSendMessage() noexcept;
KV_EXPORT UINT RegisterWindowMessageW(LPCWSTR name) noexcept;
KV_EXPORT DWORD GetCurrentThreadId() noexcept;

// Hooks.
KV_EXPORT HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE hmod, DWORD threadId) noexcept;
KV_EXPORT BOOL UnhookWindowsHookEx(HHOOK hook) noexcept;
// The rest of the hook chain sees the event only if each hook calls this and returns its result.
KV_EXPORT LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT BOOL CallMsgFilterW(LPMSG msg, int code) noexcept;

// Timers (on the window manager's clock, see kvwin/user.h).
KV_EXPORT UINT_PTR SetTimer(HWND hWnd, UINT_PTR id, UINT elapse, TIMERPROC proc) noexcept;
KV_EXPORT BOOL KillTimer(HWND hWnd, UINT_PTR id) noexcept;
// Milliseconds in 32 bits, which wrap to 0 after about 49.7 days. Subtract two readings as
// unsigned numbers and compare the difference: 0x10 - 0xFFFFFFF0 is 32, still right across the
// wrap.
KV_EXPORT DWORD GetTickCount() noexcept;

// Focus, capture, keyboard and mouse state.
KV_EXPORT HWND SetFocus(HWND hWnd) noexcept;
KV_EXPORT HWND GetFocus() noexcept;
KV_EXPORT HWND SetCapture(HWND hWnd) noexcept;
KV_EXPORT HWND GetCapture() noexcept;
KV_EXPORT BOOL ReleaseCapture() noexcept;
// The top bit means that the key is down, so a test for < 0 works on the signed SHORT; the lowest
// bit is the toggle state of keys such as Caps Lock. The state matches the message being handled,
// not the key at this instant.
KV_EXPORT SHORT GetKeyState(int vKey) noexcept;
// The key that types a character (low byte) and whether Shift is needed (high byte); -1: none.
KV_EXPORT SHORT VkKeyScanW(WCHAR ch) noexcept;
KV_EXPORT SHORT VkKeyScanA(char ch) noexcept;
KV_EXPORT SHORT GetAsyncKeyState(int vKey) noexcept;
KV_EXPORT BOOL GetCursorPos(LPPOINT pt) noexcept;
KV_EXPORT BOOL SetCursorPos(int x, int y) noexcept;
KV_EXPORT HCURSOR SetCursor(HCURSOR cursor) noexcept;
KV_EXPORT HCURSOR GetCursor() noexcept;
// Moves a counter up or down, and the cursor shows while it is 0 or more, so each hiding call
// needs one showing call.
KV_EXPORT int ShowCursor(BOOL show) noexcept;
KV_EXPORT BOOL TrackMouseEvent(TRACKMOUSEEVENT* tme) noexcept;
KV_EXPORT UINT GetDoubleClickTime() noexcept;
KV_EXPORT BOOL DragDetect(HWND hWnd, POINT pt) noexcept;
KV_EXPORT BOOL CreateCaret(HWND hWnd, HBITMAP bitmap, int width, int height) noexcept;
KV_EXPORT BOOL DestroyCaret() noexcept;
KV_EXPORT BOOL ShowCaret(HWND hWnd) noexcept;
KV_EXPORT BOOL HideCaret(HWND hWnd) noexcept;
KV_EXPORT BOOL SetCaretPos(int x, int y) noexcept;
KV_EXPORT BOOL GetCaretPos(LPPOINT pt) noexcept;

// Painting and scrolling (the device contexts come from the drawing layer,
// see kvwin/paint.h).
KV_EXPORT BOOL InvalidateRect(HWND hWnd, const RECT* rect, BOOL erase) noexcept;
KV_EXPORT BOOL ValidateRect(HWND hWnd, const RECT* rect) noexcept;
KV_EXPORT BOOL GetUpdateRect(HWND hWnd, LPRECT rect, BOOL erase) noexcept;
KV_EXPORT BOOL UpdateWindow(HWND hWnd) noexcept;
KV_EXPORT BOOL RedrawWindow(HWND hWnd, const RECT* rect, HRGN rgn, UINT flags) noexcept;
KV_EXPORT HDC BeginPaint(HWND hWnd, PAINTSTRUCT* ps) noexcept;
KV_EXPORT BOOL EndPaint(HWND hWnd, const PAINTSTRUCT* ps) noexcept;
KV_EXPORT HDC GetDC(HWND hWnd) noexcept;
KV_EXPORT HDC GetWindowDC(HWND hWnd) noexcept;
// Pairs with GetDC and GetWindowDC. A context from BeginPaint is given back by EndPaint instead.
KV_EXPORT int ReleaseDC(HWND hWnd, HDC hdc) noexcept;
KV_EXPORT BOOL LockWindowUpdate(HWND hWnd) noexcept;
KV_EXPORT int SetScrollInfo(HWND hWnd, int bar, LPCSCROLLINFO si, BOOL redraw) noexcept;
KV_EXPORT BOOL GetScrollInfo(HWND hWnd, int bar, LPSCROLLINFO si) noexcept;
KV_EXPORT int SetScrollPos(HWND hWnd, int bar, int pos, BOOL redraw) noexcept;
KV_EXPORT int GetScrollPos(HWND hWnd, int bar) noexcept;
KV_EXPORT BOOL SetScrollRange(HWND hWnd, int bar, int minPos, int maxPos, BOOL redraw) noexcept;
KV_EXPORT BOOL GetScrollRange(HWND hWnd, int bar, int* minPos, int* maxPos) noexcept;
KV_EXPORT BOOL ShowScrollBar(HWND hWnd, int bar, BOOL show) noexcept;
KV_EXPORT BOOL EnableScrollBar(HWND hWnd, UINT sbFlags, UINT arrows) noexcept;
KV_EXPORT int ScrollWindowEx(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                             LPRECT updateRect, UINT flags) noexcept;
KV_EXPORT BOOL ScrollWindow(HWND hWnd, int dx, int dy, const RECT* scroll, const RECT* clip) noexcept;
KV_EXPORT DWORD GetSysColor(int index) noexcept;
// The system owns these brushes; the caller does not delete them.
KV_EXPORT HBRUSH GetSysColorBrush(int index) noexcept;
KV_EXPORT int GetSystemMetrics(int index) noexcept;
KV_EXPORT BOOL SystemParametersInfoW(UINT action, UINT param, LPVOID pv, UINT winIni) noexcept;

// Monitors: the screen is one or more monitors (kv::win::SetScreen and
// kv::win::AddMonitor set them; one 1024 x 768 monitor by default).
typedef struct KvMonitor* HMONITOR;
#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
struct MONITORINFO {
    // Must hold sizeof(MONITORINFO) before GetMonitorInfo is called.
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
typedef MONITORINFO* LPMONITORINFO;
KV_EXPORT HMONITOR MonitorFromPoint(POINT pt, DWORD flags) noexcept;
KV_EXPORT HMONITOR MonitorFromRect(LPCRECT rc, DWORD flags) noexcept;
KV_EXPORT HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags) noexcept;
KV_EXPORT BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) noexcept;

// Rectangles.
KV_EXPORT BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) noexcept;
KV_EXPORT BOOL SetRectEmpty(LPRECT rc) noexcept;
KV_EXPORT BOOL CopyRect(LPRECT dst, const RECT* src) noexcept;
// Empty means right <= left or bottom <= top, so rectangles turned inside out count as empty too.
KV_EXPORT BOOL IsRectEmpty(const RECT* rc) noexcept;
// The left and top edges belong to the rectangle, the right and bottom ones do not: a rectangle
// from 0 to 10 holds 9 but not 10. Neighbours that share an edge thus never both claim a point.
KV_EXPORT BOOL PtInRect(const RECT* rc, POINT pt) noexcept;
KV_EXPORT BOOL OffsetRect(LPRECT rc, int dx, int dy) noexcept;
// Moves every edge, so the size grows by twice the amount: a width of 10 inflated by 2 becomes 14.
// Negative amounts shrink it.
KV_EXPORT BOOL InflateRect(LPRECT rc, int dx, int dy) noexcept;
// Without an overlap it answers FALSE and leaves dst empty. UnionRect passes over an empty
// rectangle instead of stretching towards its corner.
KV_EXPORT BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) noexcept;
KV_EXPORT BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) noexcept;
KV_EXPORT BOOL EqualRect(const RECT* a, const RECT* b) noexcept;

// Dialogs. A dialog resource is a KvDialogTemplate (kvwin/resource.h).
KV_EXPORT INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                  LPARAM initParam) noexcept;
// Creates a modeless dialog and returns at once. The caller's loop must offer messages to
// IsDialogMessage for Tab, Enter and Esc to work, and the dialog is closed with DestroyWindow, as
// EndDialog is for modal ones.
KV_EXPORT HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                                  LPARAM initParam) noexcept;
// Only marks the modal dialog as finished and sets the answer of DialogBoxParam. The window still
// exists until the dialog procedure has returned, so its controls can be read until then.
KV_EXPORT BOOL EndDialog(HWND hDlg, INT_PTR result) noexcept;
KV_EXPORT HWND GetDlgItem(HWND hDlg, int id) noexcept;
KV_EXPORT BOOL SetDlgItemTextW(HWND hDlg, int id, LPCWSTR text) noexcept;
KV_EXPORT UINT GetDlgItemTextW(HWND hDlg, int id, LPWSTR text, int maxCount) noexcept;
KV_EXPORT BOOL SetDlgItemInt(HWND hDlg, int id, UINT value, BOOL isSigned) noexcept;
// An answer of 0 can be a typed 0 or a failure; only translated tells them apart.
KV_EXPORT UINT GetDlgItemInt(HWND hDlg, int id, BOOL* translated, BOOL isSigned) noexcept;
KV_EXPORT LRESULT SendDlgItemMessageW(HWND hDlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
KV_EXPORT BOOL CheckDlgButton(HWND hDlg, int id, UINT check) noexcept;
KV_EXPORT UINT IsDlgButtonChecked(HWND hDlg, int id) noexcept;
KV_EXPORT BOOL CheckRadioButton(HWND hDlg, int first, int last, int check) noexcept;
KV_EXPORT HWND GetNextDlgTabItem(HWND hDlg, HWND ctl, BOOL previous) noexcept;
KV_EXPORT HWND GetNextDlgGroupItem(HWND hDlg, HWND ctl, BOOL previous) noexcept;
// After a nonzero answer the message has been dealt with and must not go to TranslateMessage or
// DispatchMessage as well.
KV_EXPORT BOOL IsDialogMessageW(HWND hDlg, LPMSG msg) noexcept;
// Changes dialog units to pixels in place: quarters of the base width across, eighths of the base
// height down. With base units of 7 by 16 pixels, 40 by 8 units become 40 * 7 / 4 = 70 by 8 * 16 /
// 8 = 16 pixels.
KV_EXPORT BOOL MapDialogRect(HWND hDlg, LPRECT rect) noexcept;
KV_EXPORT LONG GetDialogBaseUnits() noexcept;

// Message boxes (answered by the scriptable user).
KV_EXPORT int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept;
KV_EXPORT int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) noexcept;
KV_EXPORT BOOL MessageBeep(UINT type) noexcept;

// Menus and accelerators. A menu resource is a KvMenuTemplate, an
// accelerator resource an array of ACCEL (kvwin/resource.h).
KV_EXPORT HMENU CreateMenu() noexcept;
KV_EXPORT HMENU CreatePopupMenu() noexcept;
// Also destroys the submenus. A menu attached to a window goes with that window, so only a menu
// without one has to be destroyed by hand.
KV_EXPORT BOOL DestroyMenu(HMENU menu) noexcept;
KV_EXPORT BOOL IsMenu(HMENU menu) noexcept;
KV_EXPORT HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) noexcept;
KV_EXPORT BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept;
KV_EXPORT BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR item) noexcept;
KV_EXPORT BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept;
KV_EXPORT BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) noexcept;
KV_EXPORT BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCWSTR item) noexcept;
KV_EXPORT BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) noexcept;
// Detaches a submenu but leaves it alive, whereas DeleteMenu destroys it. After this call the
// submenu's handle is the caller's to destroy or reuse.
KV_EXPORT BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) noexcept;
KV_EXPORT int GetMenuItemCount(HMENU menu) noexcept;
KV_EXPORT UINT GetMenuItemID(HMENU menu, int pos) noexcept;
KV_EXPORT HMENU GetSubMenu(HMENU menu, int pos) noexcept;
KV_EXPORT UINT GetMenuState(HMENU menu, UINT id, UINT flags) noexcept;
KV_EXPORT int GetMenuStringW(HMENU menu, UINT id, LPWSTR text, int maxCount, UINT flags) noexcept;
KV_EXPORT BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* mii) noexcept;
KV_EXPORT BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* mii) noexcept;
KV_EXPORT UINT EnableMenuItem(HMENU menu, UINT id, UINT enable) noexcept;
KV_EXPORT DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) noexcept;
KV_EXPORT BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPos) noexcept;
KV_EXPORT BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                              const RECT* rect) noexcept;
KV_EXPORT BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params) noexcept;
KV_EXPORT BOOL EndMenu() noexcept;
KV_EXPORT HACCEL CreateAcceleratorTableW(ACCEL* accels, int count) noexcept;
KV_EXPORT BOOL DestroyAcceleratorTable(HACCEL accel) noexcept;
KV_EXPORT int CopyAcceleratorTableW(HACCEL accel, ACCEL* dst, int count) noexcept;
KV_EXPORT HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) noexcept;
// A nonzero answer means that the key was turned into a command and sent to the window; the loop
// must then skip TranslateMessage and DispatchMessage, or the key would act twice.
KV_EXPORT int TranslateAcceleratorW(HWND hWnd, HACCEL accel, LPMSG msg) noexcept;

// The clipboard. Data blocks are global memory (kvstorage/storage.h); the
// clipboard owns a block once SetClipboardData accepted it.
KV_EXPORT BOOL OpenClipboard(HWND owner) noexcept;
KV_EXPORT BOOL CloseClipboard() noexcept;
// Frees the old contents and makes the window that opened the clipboard its owner. It belongs
// between OpenClipboard and the first SetClipboardData.
KV_EXPORT BOOL EmptyClipboard() noexcept;
KV_EXPORT HANDLE SetClipboardData(UINT format, HANDLE mem) noexcept;
// The clipboard keeps the block: copy the data out before CloseClipboard and do not free the
// handle.
KV_EXPORT HANDLE GetClipboardData(UINT format) noexcept;
KV_EXPORT BOOL IsClipboardFormatAvailable(UINT format) noexcept;
// Start with 0 and pass each answer on to get the next format, until 0 comes back.
KV_EXPORT UINT EnumClipboardFormats(UINT format) noexcept;
KV_EXPORT int CountClipboardFormats() noexcept;
// The same name gives the same number each time, which lets separate components agree on a private
// format.
KV_EXPORT UINT RegisterClipboardFormatW(LPCWSTR name) noexcept;
KV_EXPORT UINT RegisterClipboardFormatA(LPCSTR name) noexcept;
KV_EXPORT int GetClipboardFormatNameW(UINT format, LPWSTR name, int maxCount) noexcept;
KV_EXPORT HWND GetClipboardOwner() noexcept;
KV_EXPORT HWND GetOpenClipboardWindow() noexcept;

// Resources and modules.
KV_EXPORT HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) noexcept;
// The steps are FindResource, LoadResource, then LockResource for the pointer, with SizeofResource
// for the length. The size has to be asked for, as raw data has no terminator.
KV_EXPORT HGLOBAL LoadResource(HMODULE module, HRSRC res) noexcept;
KV_EXPORT LPVOID LockResource(HGLOBAL res) noexcept;
KV_EXPORT DWORD SizeofResource(HMODULE module, HRSRC res) noexcept;
KV_EXPORT BOOL FreeResource(HGLOBAL res) noexcept;
KV_EXPORT int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount) noexcept;
KV_EXPORT int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount) noexcept;
KV_EXPORT HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) noexcept;
KV_EXPORT HICON LoadIconW(HINSTANCE instance, LPCWSTR name) noexcept;
KV_EXPORT HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) noexcept;
KV_EXPORT HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept;
KV_EXPORT BOOL DestroyIcon(HICON icon) noexcept;
KV_EXPORT BOOL DestroyCursor(HCURSOR cursor) noexcept;
KV_EXPORT HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE reserved, DWORD flags) noexcept;
KV_EXPORT HMODULE LoadLibraryW(LPCWSTR fileName) noexcept;
KV_EXPORT BOOL FreeLibrary(HMODULE module) noexcept;
KV_EXPORT HMODULE GetModuleHandleW(LPCWSTR moduleName) noexcept;
// The file of a loaded library (its handle) or, for null, of the host program.
KV_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) noexcept;
}

// Unsuffixed names, as the code calls them.
#define RegisterClassEx RegisterClassExW
// These object-like macros replace the bare word wherever it appears after this header, including
// names of methods and members. A class that declares a method with such a name must be compiled
// with the same macros in force wherever it is used.
#define RegisterClass RegisterClassW
#define UnregisterClass UnregisterClassW
#define GetClassInfoEx GetClassInfoExW
#define GetClassInfo GetClassInfoW
#define GetClassName GetClassNameW
#define GetClassLongPtr GetClassLongPtrW
#define SetClassLongPtr SetClassLongPtrW
#define CreateWindowEx CreateWindowExW
// Function-like, with an extended style of 0 put in front. It works only as a call with all eleven
// arguments, and its address cannot be taken.
#define CreateWindowW(c, n, s, x, y, w, h, p, m, i, a) CreateWindowExW(0, c, n, s, x, y, w, h, p, m, i, a)
#define CreateWindow CreateWindowW
#define FindWindowEx FindWindowExW
#define GetWindowLongPtr GetWindowLongPtrW
#define SetWindowLongPtr SetWindowLongPtrW
#define GetWindowLong GetWindowLongW
#define SetWindowLong SetWindowLongW
#define GetWindowText GetWindowTextW
#define GetWindowTextLength GetWindowTextLengthW
#define SetWindowText SetWindowTextW
#define SetProp SetPropW
#define GetProp GetPropW
#define RemoveProp RemovePropW
#define DefWindowProc DefWindowProcW
#define CallWindowProc CallWindowProcW
#define DefDlgProc DefDlgProcW
#define SendMessage SendMessageW
#define PostMessage PostMessageW
#define PostThreadMessage PostThreadMessageW
#define GetMessage GetMessageW
#define PeekMessage PeekMessageW
#define DispatchMessage DispatchMessageW
#define RegisterWindowMessage RegisterWindowMessageW
#define SetWindowsHookEx SetWindowsHookExW
#define CallMsgFilter CallMsgFilterW
#define SystemParametersInfo SystemParametersInfoW
#define GetMonitorInfo GetMonitorInfoW
#define DialogBoxParam DialogBoxParamW
#define CreateDialogParam CreateDialogParamW
// Passes 0 as the initial parameter, so WM_INITDIALOG gets an lParam of 0. Use DialogBoxParam to
// hand data to the dialog.
#define DialogBox(i, t, p, f) DialogBoxParamW(i, t, p, f, 0)
#define CreateDialog(i, t, p, f) CreateDialogParamW(i, t, p, f, 0)
#define SetDlgItemText SetDlgItemTextW
#define GetDlgItemText GetDlgItemTextW
#define SendDlgItemMessage SendDlgItemMessageW
#define IsDialogMessage IsDialogMessageW
#define MessageBox MessageBoxW
#define LoadMenu LoadMenuW
#define AppendMenu AppendMenuW
#define InsertMenu InsertMenuW
#define InsertMenuItem InsertMenuItemW
#define ModifyMenu ModifyMenuW
#define GetMenuString GetMenuStringW
#define GetMenuItemInfo GetMenuItemInfoW
#define SetMenuItemInfo SetMenuItemInfoW
#define CreateAcceleratorTable CreateAcceleratorTableW
#define CopyAcceleratorTable CopyAcceleratorTableW
#define LoadAccelerators LoadAcceleratorsW
#define TranslateAccelerator TranslateAcceleratorW
#define RegisterClipboardFormat RegisterClipboardFormatW
#define GetClipboardFormatName GetClipboardFormatNameW
#define FindResource FindResourceW
#define LoadString LoadStringW
#define LoadCursor LoadCursorW
#define LoadIcon LoadIconW
#define LoadBitmap LoadBitmapW
#define LoadImage LoadImageW
#define LoadLibraryEx LoadLibraryExW
#define LoadLibrary LoadLibraryW
#define GetModuleHandle GetModuleHandleW
#define GetModuleFileName GetModuleFileNameW
// Record names are mapped like the functions, so the unsuffixed record always fits the wide call
// of the same name.
#define MENUITEMINFO MENUITEMINFOW
#define WNDCLASSEX WNDCLASSEXW
#define WNDCLASS WNDCLASSW
#define CREATESTRUCT CREATESTRUCTW
#define LPCREATESTRUCT LPCREATESTRUCTW
