// The common dialogs (open/save file, font, colour, page set-up, print) and
// the shell's folder browser, answered by the scriptable user (kvwin/user.h). A file dialog
// with OFN_ENABLEHOOK runs its hook as an explorer-style child dialog
// (WM_INITDIALOG, CDN_INITDONE, for each choice of the user CDN_FOLDERCHANGE
// when its folder is another than the last one's and CDN_SELCHANGE, then
// CDN_FILEOK whose non-zero answer refuses the choice; with
// OFN_ENABLEINCLUDENOTIFY, CDN_INCLUDEITEM for each entry of a folder the
// user opens, whose answer changes nothing since every entry is a file
// system item; CDN_TYPECHANGE when the user picks another file type, with
// nFilterIndex already set); OFN_OVERWRITEPROMPT asks the user (Yes/No, No by default) before
// an existing file is chosen; OFN_FILEMUSTEXIST and OFN_PATHMUSTEXIST refuse
// a name that does not exist before the hook hears of it. With
// OFN_ENABLETEMPLATE the hook's dialog is the caller's template (a dialog
// resource of hInstance), so its controls are there for the hook and the
// user. The frame answers CDM_SETCONTROLTEXT and CDM_GETFILEPATH. A refused
// choice takes the user's next queued answer, none left cancels. The other
// hooks are accepted and not run.
#pragma once

#include <kvwin/windows.h>

#include <string>
#include <vector>

#ifndef KV_LOGFONT_DEFINED
#define KV_LOGFONT_DEFINED
#define LF_FACESIZE 32
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;
#endif

typedef UINT_PTR (*LPCCHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct OPENFILENAMEW {
    DWORD lStructSize;
    HWND hwndOwner;
    HINSTANCE hInstance;
    LPCWSTR lpstrFilter;
    LPWSTR lpstrCustomFilter;
    DWORD nMaxCustFilter;
    DWORD nFilterIndex;
    LPWSTR lpstrFile;
    DWORD nMaxFile;
    LPWSTR lpstrFileTitle;
    DWORD nMaxFileTitle;
    LPCWSTR lpstrInitialDir;
    LPCWSTR lpstrTitle;
    DWORD Flags;
    WORD nFileOffset;
    WORD nFileExtension;
    LPCWSTR lpstrDefExt;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    void* pvReserved;
    DWORD dwReserved;
    DWORD FlagsEx;
};
typedef OPENFILENAMEW* LPOPENFILENAMEW;

struct OFNOTIFYW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    LPWSTR pszFile;
};

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_SHOWHELP 0x00000010
#define OFN_ENABLEHOOK 0x00000020
#define OFN_ENABLETEMPLATE 0x00000040
#define OFN_ENABLETEMPLATEHANDLE 0x00000080
#define OFN_NOVALIDATE 0x00000100
#define OFN_ALLOWMULTISELECT 0x00000200
#define OFN_EXTENSIONDIFFERENT 0x00000400
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_NOREADONLYRETURN 0x00008000
#define OFN_EXPLORER 0x00080000
#define OFN_LONGNAMES 0x00200000
#define OFN_ENABLEINCLUDENOTIFY 0x00400000
#define OFN_ENABLESIZING 0x00800000
#define FNERR_BUFFERTOOSMALL 0x3003

// Explorer-style notifications to a file dialog's hook (WM_NOTIFY).
#define CDN_FIRST (0U - 601U)
#define CDN_INITDONE (CDN_FIRST - 0x0000)
#define CDN_SELCHANGE (CDN_FIRST - 0x0001)
#define CDN_FOLDERCHANGE (CDN_FIRST - 0x0002)
#define CDN_SHAREVIOLATION (CDN_FIRST - 0x0003)
#define CDN_HELP (CDN_FIRST - 0x0004)
#define CDN_FILEOK (CDN_FIRST - 0x0005)
#define CDN_TYPECHANGE (CDN_FIRST - 0x0006)
#define CDN_INCLUDEITEM (CDN_FIRST - 0x0007)
#define CDM_FIRST (WM_USER + 100)

struct ITEMIDLIST;
// CDN_INCLUDEITEM's notification: the entry as an item ID list of the
// folder browser's kind (SHGetPathFromIDListW gives its path), valid during
// the notification; there is no shell folder object here (psf is null).
struct OFNOTIFYEXW {
    NMHDR hdr;
    LPOPENFILENAMEW lpOFN;
    void* psf;
    const ITEMIDLIST* pidl;
};
#define CDM_GETFILEPATH (CDM_FIRST + 0x0001)
#define CDM_SETCONTROLTEXT (CDM_FIRST + 0x0004)
#define CDERR_STRUCTSIZE 0x0001

struct CHOOSEFONTW {
    DWORD lStructSize;
    HWND hwndOwner;
    HDC hDC;
    LPLOGFONTW lpLogFont;
    INT iPointSize;
    DWORD Flags;
    COLORREF rgbColors;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
    HINSTANCE hInstance;
    LPWSTR lpszStyle;
    WORD nFontType;
    WORD ___MISSING_ALIGNMENT__;
    INT nSizeMin;
    INT nSizeMax;
};
#define CF_SCREENFONTS 0x00000001
#define CF_PRINTERFONTS 0x00000002
#define CF_SHOWHELP 0x00000004
#define CF_ENABLEHOOK 0x00000008
#define CF_INITTOLOGFONTSTRUCT 0x00000040
#define CF_EFFECTS 0x00000100
#define CF_LIMITSIZE 0x00002000
#define CF_NOSCRIPTSEL 0x00800000

struct CHOOSECOLORW {
    DWORD lStructSize;
    HWND hwndOwner;
    HWND hInstance;
    COLORREF rgbResult;
    COLORREF* lpCustColors;
    DWORD Flags;
    LPARAM lCustData;
    LPCCHOOKPROC lpfnHook;
    LPCWSTR lpTemplateName;
};
#define CC_RGBINIT 0x00000001
#define CC_FULLOPEN 0x00000002
#define CC_PREVENTFULLOPEN 0x00000004
#define CC_ENABLEHOOK 0x00000010
#define CC_ANYCOLOR 0x00000100

// The folder browser. An item ID list here holds the folder's path; free it
// with CoTaskMemFree as on Windows.
struct ITEMIDLIST;
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef int (*BFFCALLBACK)(HWND hwnd, UINT msg, LPARAM lParam, LPARAM lpData);
struct BROWSEINFOW {
    HWND hwndOwner;
    LPCITEMIDLIST pidlRoot;
    LPWSTR pszDisplayName;
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BIF_SHAREABLE 0x00008000
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETEXPANDED (WM_USER + 106)
#define MAX_PATH 260


// The page set-up and print dialogs of the one printer there is: a printer
// whose pages go to a PDF file.
//
// PageSetupDlgW starts from the caller's paper (ptPaperSize, as it lies:
// wider than high in landscape; A4 portrait when either side is not
// positive) and, with PSD_MARGINS, the caller's margins (rtMargin; one inch
// otherwise), in 0.01 mm, or 0.001 inch with PSD_INTHOUSANDTHSOFINCHES. The
// user may change the paper, the orientation and the margins; what the
// answer leaves out stays. Margins that leave no printable area refuse the
// answer. The orientation shows only in ptPaperSize; there is no device mode.
//
// PrintDlgW asks for the output file and, unless PD_NOPAGENUMS, a page
// range within nMinPage..nMaxPage. hDevNames receives a new DEVNAMES block
// (GMEM_MOVEABLE, freed by the caller with GlobalFree; one given is freed
// first) naming the printer, its driver and, as the output, the file; a
// range sets PD_PAGENUMS with nFromPage and nToPage, all pages clear it. No
// device context is made: the drawing layer makes printer device contexts
// (KvCreatePrinterDC). A refused answer takes the user's next one; none left
// cancels.
typedef UINT_PTR (*LPPAGESETUPHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPPAGEPAINTHOOK)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPPRINTHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef UINT_PTR (*LPSETUPHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

struct PAGESETUPDLGW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    DWORD Flags;
    POINT ptPaperSize;
    RECT rtMinMargin;
    RECT rtMargin;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPAGESETUPHOOK lpfnPageSetupHook;
    LPPAGEPAINTHOOK lpfnPagePaintHook;
    LPCWSTR lpPageSetupTemplateName;
    HGLOBAL hPageSetupTemplate;
};
typedef PAGESETUPDLGW* LPPAGESETUPDLGW;
#define PSD_DEFAULTMINMARGINS 0x00000000
#define PSD_MINMARGINS 0x00000001
#define PSD_MARGINS 0x00000002
#define PSD_INTHOUSANDTHSOFINCHES 0x00000004
#define PSD_INHUNDREDTHSOFMILLIMETERS 0x00000008
#define PSD_DISABLEMARGINS 0x00000010
#define PSD_DISABLEPRINTER 0x00000020
#define PSD_DISABLEORIENTATION 0x00000100
#define PSD_DISABLEPAPER 0x00000200

struct PRINTDLGW {
    DWORD lStructSize;
    HWND hwndOwner;
    HGLOBAL hDevMode;
    HGLOBAL hDevNames;
    HDC hDC;
    DWORD Flags;
    WORD nFromPage;
    WORD nToPage;
    WORD nMinPage;
    WORD nMaxPage;
    WORD nCopies;
    HINSTANCE hInstance;
    LPARAM lCustData;
    LPPRINTHOOKPROC lpfnPrintHook;
    LPSETUPHOOKPROC lpfnSetupHook;
    LPCWSTR lpPrintTemplateName;
    LPCWSTR lpSetupTemplateName;
    HGLOBAL hPrintTemplate;
    HGLOBAL hSetupTemplate;
};
typedef PRINTDLGW* LPPRINTDLGW;
#define PD_ALLPAGES 0x00000000
#define PD_SELECTION 0x00000001
#define PD_PAGENUMS 0x00000002
#define PD_NOSELECTION 0x00000004
#define PD_NOPAGENUMS 0x00000008
#define PD_COLLATE 0x00000010
#define PD_PRINTTOFILE 0x00000020
#define PD_RETURNDC 0x00000100

// Offsets in characters from the start of the block to the driver, device
// and output names, each null-terminated.
struct DEVNAMES {
    WORD wDriverOffset;
    WORD wDeviceOffset;
    WORD wOutputOffset;
    WORD wDefault;
};
typedef DEVNAMES* LPDEVNAMES;
#define DN_DEFAULTPRN 0x0001
#define KV_PDF_PRINTER_NAME u"Korvelt PDF"
#define KV_PDF_PRINTER_DRIVER u"kvpdf"
#define PDERR_INITFAILURE 0x1006

extern "C" {
KV_EXPORT BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) noexcept;
KV_EXPORT BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) noexcept;
KV_EXPORT DWORD CommDlgExtendedError() noexcept;
KV_EXPORT BOOL ChooseFontW(CHOOSEFONTW* cf) noexcept;
KV_EXPORT BOOL ChooseColorW(CHOOSECOLORW* cc) noexcept;
KV_EXPORT PIDLIST_ABSOLUTE SHBrowseForFolderW(BROWSEINFOW* bi) noexcept;
KV_EXPORT BOOL SHGetPathFromIDListW(LPCITEMIDLIST pidl, LPWSTR path) noexcept;
KV_EXPORT BOOL PageSetupDlgW(LPPAGESETUPDLGW psd) noexcept;
KV_EXPORT BOOL PrintDlgW(LPPRINTDLGW pd) noexcept;
}

#define OPENFILENAME OPENFILENAMEW
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW
#define CHOOSEFONT CHOOSEFONTW
#define ChooseFont ChooseFontW
#define CHOOSECOLOR CHOOSECOLORW
#define ChooseColor ChooseColorW
#define LOGFONT LOGFONTW
#define BROWSEINFO BROWSEINFOW
#define SHBrowseForFolder SHBrowseForFolderW
#define SHGetPathFromIDList SHGetPathFromIDListW
#define PAGESETUPDLG PAGESETUPDLGW
#define PageSetupDlg PageSetupDlgW
#define PRINTDLG PRINTDLGW
#define PrintDlg PrintDlgW

namespace kv::win {
// Before its next choice in a file dialog the scriptable user picks the file
// type of this 1-based index of the dialog's filter list (an index the list
// does not have is not picked).
KV_EXPORT void QueueFileDialogType(int filterIndex);
// The user chooses several files of one folder at once: a dialog with
// OFN_ALLOWMULTISELECT gets "folder\0name\0name\0\0" (one file: its path, as
// without the flag; names of different folders are refused).
KV_EXPORT void QueueFileDialogAnswers(std::vector<std::u16string> paths);
// What a folder browser with a call-back was told at BFFM_INITIALIZED: the
// folder it preselects (BFFM_SETSELECTIONW) and the one it expands
// (BFFM_SETEXPANDED), each given as a path text or as an item ID list.
struct FolderBrowserRecord {
    std::u16string selected;
    std::u16string expanded;
};
KV_EXPORT const std::vector<FolderBrowserRecord>& FolderBrowserLog();
// At most this many entries of a folder are announced by CDN_INCLUDEITEM.
inline constexpr size_t kMaxIncludeItemNotes = 4096;
}  // namespace kv::win
