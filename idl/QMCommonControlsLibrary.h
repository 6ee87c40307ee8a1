// Type library QMCommonControlsLibrary (Hestrum): the registrar object whose
// creation makes the three custom controls global window classes of the
// process, and the message interface of the edit control "QMCoolEditClass".
#pragma once

#include <kvcom/module.h>
#include <kvcom/unknown.h>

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
