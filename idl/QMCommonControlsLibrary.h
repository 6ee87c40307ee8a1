// Type library QMCommonControlsLibrary (Hestrum): the registrar object whose
// creation makes the three custom controls global window classes of the
// process, the message interfaces of the edit control "QMCoolEditClass", the
// grid "QMCoolGridClass" and the tab pane "QMCoolTabPaneClass", and the row
// source a grid shows.
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>
#include <kvwin/windows.h>  // NMHDR of the controls' notifications

inline constexpr GUID LIBID_QMCommonControlsLibrary = kv::MakeGuid("2B9CE385-4239-4859-BB84-D59166492E87");
inline constexpr kv::TypeLibEntry kQMCommonControlsLibrary = {LIBID_QMCommonControlsLibrary, 1, 0,
                                                              u"QM Common Controls Type Library"};

inline constexpr CLSID CLSID_HestrumRegistrar = kv::MakeGuid("F9A7D688-536A-4FB1-91A6-7EEA28FB943D");

// Adds nothing to IUnknown: holding it keeps the library, and with it the
// window procedures of the controls, loaded.
struct ICmnCtlRegistrar : IUnknown {
    KV_INTERFACE_ID(IUnknown, "B083FC1B-70CB-4464-8C9C-9EC0D5C1C251");
};

// Window class names (registered as ANSI names).
#define QM_COOLEDIT_CLASS "QMCoolEditClass"
#define QM_COOLGRID_CLASS "QMCoolGridClass"
#define QM_COOLTABPANE_CLASS "QMCoolTabPaneClass"

// Messages of the edit control.
enum CoolEditMessage : unsigned {
    CEM_GETTEXTLENGTH = 0x1301,
    CEM_GETTEXTW = 0x1302,
    CEM_GETTEXTA = 0x1303,
    CEM_SETTEXTW = 0x1304,
    CEM_SETTEXTA = 0x1305,
    CEM_GETALIGN = 0x1306,
    CEM_SETALIGN = 0x1307,
    CEM_GETFONT = 0x1308,
    CEM_SETFONT = 0x1309,
    CEM_GETTEXTCOLOR = 0x130A,
    CEM_SETTEXTCOLOR = 0x130B,
    CEM_GETBKCOLOR = 0x130C,
    CEM_SETBKCOLOR = 0x130D,
    CEM_SETLAYOUTPROC = 0x130E,
    CEM_GETSEL = 0x130F,
    CEM_SETSEL = 0x1310,
    CEM_GETSELLENGTH = 0x1311,
    CEM_GETSELTEXTW = 0x1312,
    CEM_GETSELTEXTA = 0x1313,
    CEM_REPLACESELW = 0x1314,
    CEM_REPLACESELA = 0x1315,
    CEM_CUT = 0x1316,
    CEM_COPY = 0x1317,
    CEM_PASTE = 0x1318,
    CEM_GETMODIFY = 0x1319,
    CEM_RESERVED = 0x131A,
};

// WM_NOTIFY code of the edit control after a replacement changed its text.
inline constexpr int CEN_CHANGE = -100;

// The edit control's line layout: operation 1 (line 0) answers the number of
// lines, 2 the first character of a line, 4 the top of a line in client pixels.
enum CoolEditLayoutOperation : unsigned {
    CELO_LINECOUNT = 1,
    CELO_LINESTART = 2,
    CELO_LINETOP = 4,
};
typedef LONG (*CoolEditLayoutProc)(UINT operation, UINT line, LONG layoutData);

// Style bits of the grid.
enum CoolGridStyle : unsigned {
    CGS_WRAPTEXT = 0x1,
    CGS_ROWNUMBERS = 0x2,
    CGS_READONLY = 0x4,
    CGS_HEADER = 0x8,
};

// Messages of the grid.
enum CoolGridMessage : unsigned {
    CGM_INSERTCOLUMNW = 0x1301,
    CGM_INSERTCOLUMNA = 0x1302,
    CGM_GETCOLUMNW = 0x1303,
    CGM_GETCOLUMNA = 0x1304,
    CGM_SETCOLUMNW = 0x1305,
    CGM_SETCOLUMNA = 0x1306,
    CGM_DELETECOLUMN = 0x1307,
    CGM_DELETEALLCOLUMNS = 0x1308,
    CGM_SETROWSOURCE = 0x1309,
    CGM_GETSELCOUNT = 0x130A,
    CGM_GETSELROWS = 0x130B,
    CGM_SETKEYCOLUMNW = 0x130C,
    CGM_SETKEYCOLUMNA = 0x130D,
    CGM_GETSELKEYS = 0x130E,
    CGM_SELECTROWS = 0x130F,
    CGM_SELECTKEYS = 0x1310,
    CGM_GETCOLUMNCOUNT = 0x1311,
};

// Fields of a column record that a message reads or fills.
enum CoolGridColumnField : unsigned {
    CGCF_TEXT = 0x1,
    CGCF_NAME = 0x2,
    CGCF_SIZE = 0x4,
    CGCF_FORMAT = 0x8,
    CGCF_READONLY = 0x10,
    CGCF_TEXTCOLOR = 0x20,
    CGCF_BKCOLOR = 0x40,
};

// Units of a column's size; any other value counts as 100 pixels.
enum CoolGridColumnUnit : int {
    CGCU_PERCENT = 1,  // of the client width less the row-number column
    CGCU_PIXELS = 2,
    CGCU_HUNDREDTHMM = 3,
};

// A column as the column messages carry it; the texts are UTF-16 for the W
// messages and code page 1251 for the A messages, the buffer sizes count
// characters or bytes and are read only when a column is read.
struct CGCOLUMN {
    UINT mask;
    void* pszText;
    int cchTextMax;
    void* pszName;
    int cchNameMax;
    int size;
    int sizeUnit;
    UINT format;
    BOOL readOnly;
    COLORREF textColor;
    COLORREF bkColor;
};

// WM_NOTIFY codes of the grid, with an NMCGCELL holding the new current cell.
inline constexpr int CGN_CURCELLCHANGED = -100;
inline constexpr int CGN_CURROWCHANGED = -101;

struct NMCGCELL {
    NMHDR hdr;
    int row;
    int column;
};

// The rows a grid shows (bound with CGM_SETROWSOURCE). The grid asks for the
// row count once when bound, for a cell's text by row and column index (with
// the column's name, which a source may use instead of the index) and, while
// a key column is set, for a row's key by the key column's name.
struct ICoolGridRowSource : IUnknown {
    KV_INTERFACE_ID(IUnknown, "1BCF5BE2-C7CA-4492-95CC-B97D93CC3250");
    virtual HRESULT GetRowCount(LONG* count) noexcept = 0;
    virtual HRESULT GetCellText(LONG row, LONG column, LPCOLESTR columnName, BSTR* text) noexcept = 0;
    virtual HRESULT GetRowKey(LONG row, LPCOLESTR keyColumnName, LONG* key) noexcept = 0;
};
inline constexpr IID IID_ICoolGridRowSource = ICoolGridRowSource::iid;

// Style bits of the tab pane.
enum CoolTabPaneStyle : unsigned {
    CTPS_TOPTABS = 0x1,         // the tabs open towards the bottom (the pane above its page)
    CTPS_TOOLTIPS = 0x2,
    CTPS_COLLAPSEBUTTON = 0x4,
    CTPS_RESTOREBUTTON = 0x8,
    CTPS_EDITLABELS = 0x10,
};

// Messages of the tab pane (0x1306 is not one).
enum CoolTabPaneMessage : unsigned {
    CTPM_GETIDEALHEIGHT = 0x1301,
    CTPM_GETITEMCOUNT = 0x1302,
    CTPM_GETCURSEL = 0x1303,
    CTPM_SETCURSEL = 0x1304,
    CTPM_EDITLABEL = 0x1305,
    CTPM_INSERTITEMW = 0x1307,
    CTPM_INSERTITEMA = 0x1308,
    CTPM_GETITEMW = 0x1309,
    CTPM_GETITEMA = 0x130A,
    CTPM_DELETEITEM = 0x130B,
    CTPM_DELETEALLITEMS = 0x130C,
    CTPM_GETITEMRECT = 0x130D,
    CTPM_GETUSERDATA = 0x130E,
    CTPM_SETUSERDATA = 0x130F,
    CTPM_FINDITEMPARAM = 0x1310,
    CTPM_SETITEMA = 0x1311,
    CTPM_SETITEMW = 0x1312,
};

// Fields of a tab record that a message reads or fills.
enum CoolTabPaneItemField : unsigned {
    CTPIF_TEXT = 0x1,
    CTPIF_IMAGE = 0x2,
    CTPIF_PARAM = 0x4,
};

// A tab as the messages carry it: UTF-16 text for the W messages, code page
// 1251 for the A messages; the buffer size counts characters or bytes.
struct CTPITEM {
    UINT mask;
    void* pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
};

struct NMCTPITEM {
    NMHDR hdr;
    CTPITEM item;
};

// WM_NOTIFY codes of the tab pane.
inline constexpr int CTPN_SELCHANGE = -551;        // NMHDR
inline constexpr int CTPN_COLLAPSE = -552;         // NMHDR
inline constexpr int CTPN_RESTORE = -553;          // NMHDR
inline constexpr int CTPN_BEGINLABELEDITW = -554;  // NMCTPITEM
inline constexpr int CTPN_BEGINLABELEDITA = -555;
inline constexpr int CTPN_ENDLABELEDITW = -556;
inline constexpr int CTPN_ENDLABELEDITA = -557;    // a non-zero answer takes the new text

// Tool IDs of the tab pane's buttons in its tool tip window.
enum CoolTabPaneTool : UINT {
    CTPT_COLLAPSE = 800,
    CTPT_RESTORE = 801,
    CTPT_LEFT = 802,
    CTPT_RIGHT = 803,
};
