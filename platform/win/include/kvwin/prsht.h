// Property sheets: a modal dialog with one tab per page, each page a dialog
// of its own (a KvDialogTemplate, by resource name or in memory), with OK,
// Cancel and Apply. Pages hear PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY,
// PSN_RESET and PSN_QUERYCANCEL and answer through DWLP_MSGRESULT; they tell
// the sheet of changes with PSM_CHANGED / PSM_UNCHANGED.
#pragma once

#include <kvwin/resource.h>
#include <kvwin/windows.h>

struct KvPropSheetPage;
typedef KvPropSheetPage* HPROPSHEETPAGE;

#define PSP_DEFAULT 0x00000000
#define PSP_DLGINDIRECT 0x00000001
#define PSP_USETITLE 0x00000008

struct PROPSHEETPAGEW {
    DWORD dwSize;
    DWORD dwFlags;
    HINSTANCE hInstance;
    union {
        LPCWSTR pszTemplate;
        const KvDialogTemplate* pResource;  // with PSP_DLGINDIRECT
    };
    LPCWSTR pszIcon;
    LPCWSTR pszTitle;  // with PSP_USETITLE; else the template's caption
    DLGPROC pfnDlgProc;
    LPARAM lParam;
};

#define PSH_DEFAULT 0x00000000
#define PSH_PROPSHEETPAGE 0x00000008
#define PSH_NOAPPLYNOW 0x00000080
#define PSH_USECALLBACK 0x00000100

// The sheet's call-back (PSH_USECALLBACK): PSCB_INITIALIZED once the sheet
// window, its tab control, its buttons and its start page exist, before it
// is shown; the sheet may then grow, add child windows, move or hide its
// buttons and subclass itself. Pages made later are placed over the tab
// control where it then stands.
#define PSCB_INITIALIZED 1
typedef int (*PFNPROPSHEETCALLBACK)(HWND hwndSheet, UINT message, LPARAM lParam);

struct PROPSHEETHEADERW {
    DWORD dwSize;
    DWORD dwFlags;
    HWND hwndParent;
    HINSTANCE hInstance;
    LPCWSTR pszIcon;
    LPCWSTR pszCaption;
    UINT nPages;
    UINT nStartPage;
    union {
        const PROPSHEETPAGEW* ppsp;  // with PSH_PROPSHEETPAGE
        HPROPSHEETPAGE* phpage;
    };
    PFNPROPSHEETCALLBACK pfnCallback;  // with PSH_USECALLBACK
};

#define PSN_FIRST (0U - 200U)
#define PSN_SETACTIVE (PSN_FIRST - 0)
#define PSN_KILLACTIVE (PSN_FIRST - 1)
#define PSN_APPLY (PSN_FIRST - 2)
#define PSN_RESET (PSN_FIRST - 3)
#define PSN_QUERYCANCEL (PSN_FIRST - 9)
#define PSNRET_NOERROR 0
#define PSNRET_INVALID 1
#define PSNRET_INVALID_NOCHANGEPAGE 2

struct PSHNOTIFY {
    NMHDR hdr;
    LPARAM lParam;  // PSN_APPLY: TRUE when OK closes the sheet
};

#define PSM_SETCURSEL (WM_USER + 101)
#define PSM_CHANGED (WM_USER + 104)
#define PSM_UNCHANGED (WM_USER + 109)
#define PSM_APPLY (WM_USER + 110)
#define PSM_PRESSBUTTON (WM_USER + 113)
#define PSM_GETTABCONTROL (WM_USER + 116)
#define PSM_GETCURRENTPAGEHWND (WM_USER + 118)
// Control IDs of the sheet, for scripts that act inside it.
#ifndef ID_APPLY_NOW
#define ID_APPLY_NOW 0x3021
#endif
#define IDC_PROPSHEET_TABS 0x3020
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5

extern "C" {
KV_EXPORT HPROPSHEETPAGE CreatePropertySheetPageW(const PROPSHEETPAGEW* page) noexcept;
KV_EXPORT BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page) noexcept;
// Modal only. Answers 1 when any Apply (or OK) went through, 0 when none
// did, -1 when the sheet could not be shown.
KV_EXPORT INT_PTR PropertySheetW(const PROPSHEETHEADERW* header) noexcept;
}
#define PropertySheet PropertySheetW
#define PROPSHEETPAGE PROPSHEETPAGEW
#define PROPSHEETHEADER PROPSHEETHEADERW
