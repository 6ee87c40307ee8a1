// The system window classes.
#include "common.h"

namespace kvw {

// Declared here because common.h does not list it with the other control procedures.
LRESULT HeaderProc(HWND, UINT, WPARAM, LPARAM);  // header.cpp

// Registers the built-in classes once per process; later calls cost one test.
void EnsureSystemClasses()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work starts, so a call that comes back here during registration returns at
    // once instead of registering twice.
    done = true;
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    HCURSOR ibeam = LoadCursorW(nullptr, IDC_IBEAM);
    // The dialog class asks for DLGWINDOWEXTRA extra window bytes; the control classes below ask
    // for none.
    RegisterSystemClass(u"#32770", &DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, DLGWINDOWEXTRA, arrow);
    RegisterSystemClass(u"BUTTON", &ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW | CS_PARENTDC, 0, arrow);
    RegisterSystemClass(u"STATIC", &StaticProc, CS_DBLCLKS | CS_PARENTDC, 0, arrow);
    RegisterSystemClass(u"EDIT", &EditProc, CS_DBLCLKS | CS_PARENTDC, 0, ibeam);
    // Rich edit boxes behave as edit boxes for what the system asks of them.
    RegisterSystemClass(u"RICHEDIT", &RichEditProc, CS_DBLCLKS, 0, ibeam);
    // The three rich edit names share one procedure, so a window behaves the same whichever name
    // created it.
    RegisterSystemClass(u"RichEdit20W", &RichEditProc, CS_DBLCLKS, 0, ibeam);
    RegisterSystemClass(u"RICHEDIT50W", &RichEditProc, CS_DBLCLKS, 0, ibeam);
    RegisterSystemClass(u"LISTBOX", &ListBoxProc, CS_DBLCLKS | CS_PARENTDC, 0, arrow);
    // CS_HREDRAW and CS_VREDRAW repaint the whole control when its width or height changes.
    RegisterSystemClass(u"COMBOBOX", &ComboBoxProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"SCROLLBAR", &ScrollBarProc, CS_DBLCLKS | CS_PARENTDC | CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"SysListView32", &ListViewProc, CS_DBLCLKS, 0, arrow);
    // Without CS_DBLCLKS a second quick click arrives as another plain button press. The progress
    // bar is registered without it too.
    RegisterSystemClass(u"SysHeader32", &HeaderProc, 0, 0, arrow);
    RegisterSystemClass(u"SysDateTimePick32", &DateTimeProc, CS_DBLCLKS, 0, arrow);
    RegisterSystemClass(u"msctls_updown32", &UpDownProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"msctls_progress32", &ProgressProc, CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"msctls_statusbar32", &StatusBarProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"SysTabControl32", &TabProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, arrow);
    RegisterSystemClass(u"SysTreeView32", &TreeViewProc, CS_DBLCLKS, 0, arrow);
    RegisterSystemClass(u"ToolbarWindow32", &ToolbarProc, CS_DBLCLKS, 0, arrow);
    RegisterSystemClass(u"tooltips_class32", &ToolTipProc, CS_DBLCLKS | CS_SAVEBITS, 0, arrow);
}

}  // namespace kvw

extern "C" {
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* icc) noexcept
{
    // A wrong size is refused, but the requested class set is not looked at: every class is
    // registered.
    if (!icc || icc->dwSize != sizeof(INITCOMMONCONTROLSEX))
        return FALSE;
    kvw::EnsureSystemClasses();
    return TRUE;
}
void InitCommonControls() noexcept { kvw::EnsureSystemClasses(); }
}
