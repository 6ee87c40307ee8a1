// The logo windows of kvt and the resource table that holds their templates.
#include "LogoDlg.h"

#include <kvwin/commctrl.h>
#include <kvwin/resource.h>

#include <mutex>
#include <vector>

// The program's icon, compiled in from res/ (kv_embed_bitmaps).
extern const KvResource RegistrarIcons[];
// Shows a small captionless window built from dialog templates held in memory. RegistrarInstance
// registers those templates and the embedded icons under this module's handle, so Create goes
// through it before asking for a template. While the dialog is initialised, DialogProc centres it
// and fills in the icon; ShowAndPaint then makes it visible and draws it.
extern const size_t RegistrarIconsCount;

namespace registrar {
namespace {

enum LogoControl : WORD {
    IDC_LOGO_FRAME = 1000,
    IDC_LOGO_ICON = 1001,
    IDC_LOGO_TEXT = 1002,
};

// WS_VISIBLE is absent, so the window stays hidden until ShowAndPaint. DS_SETFONT goes with the
// font size and face given in the templates.
constexpr DWORD kLogoStyle = WS_POPUP | WS_BORDER | DS_SETFONT | DS_MODALFRAME;

// The frame starts at 7 and is 206 wide, ending at 213 of the template's 220 units, which leaves
// the same margin of 7 on both sides.
const KvDialogItem kRegisterItems[] = {
    {u"BUTTON", u"", IDC_LOGO_FRAME, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 3, 206, 38},
    {u"STATIC", u"", IDC_LOGO_ICON, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 16, 14, 20, 20},
    {u"STATIC", u"Регистрация компонентов программы...", IDC_LOGO_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 40,
     19, 168, 10},
};
// Same layout and control ids as the registering set, so DialogProc serves both; only the text
// differs.
const KvDialogItem kUnregisterItems[] = {
    {u"BUTTON", u"", IDC_LOGO_FRAME, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 3, 206, 38},
    {u"STATIC", u"", IDC_LOGO_ICON, WS_CHILD | WS_VISIBLE | SS_ICON, 0, 16, 14, 20, 20},
    {u"STATIC", u"Удаление компонентов программы...", IDC_LOGO_TEXT, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 40, 19,
     168, 10},
};

const KvDialogTemplate kRegisterTemplate{
    kLogoStyle, 0, 0, 0, 220, 46, nullptr, nullptr, 8, u"MS Sans Serif", kRegisterItems, std::size(kRegisterItems)};
const KvDialogTemplate kUnregisterTemplate{
    kLogoStyle, 0, 0, 0, 220, 46, nullptr, nullptr, 8, u"MS Sans Serif", kUnregisterItems, std::size(kUnregisterItems)};

const KvResource kResources[] = {
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_LOGO_REGISTER), &kRegisterTemplate, sizeof(KvDialogTemplate)},
    {RT_DIALOG, MAKEINTRESOURCEW(IDD_LOGO_UNREGISTER), &kUnregisterTemplate, sizeof(KvDialogTemplate)},
};

void CentreOnScreen(HWND hwnd) noexcept
{
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    // Half of the free space goes to each side: a window 400 wide on a screen of 1920 starts at
    // 760.
    const int x = (::GetSystemMetrics(SM_CXSCREEN) - (rc.right - rc.left)) / 2;
    const int y = (::GetSystemMetrics(SM_CYSCREEN) - (rc.bottom - rc.top)) / 2;
    ::SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

HINSTANCE RegistrarInstance() noexcept
{
    // The table is registered once per process, under the module that holds
    // this code (the program, or a test that links the same code).
    static std::once_flag registered;
    // The function's own address identifies the module that contains it.
    HINSTANCE instance = KvModuleInstance(reinterpret_cast<const void*>(&RegistrarInstance));
    try {
        // If building the table throws, the flag stays unset and the next call tries again; the
        // handle is returned either way.
        std::call_once(registered, [instance] {
            // Static, so the pointer handed to KvRegisterResources stays valid after the lambda
            // returns. Templates and icons are joined because the call takes one contiguous array.
            static std::vector<KvResource> table(std::begin(kResources), std::end(kResources));
            table.insert(table.end(), RegistrarIcons, RegistrarIcons + RegistrarIconsCount);
            KvRegisterResources(instance, table.data(), table.size());
        });
    } catch (...) {
    }
    return instance;
}

HWND CLogoDlg::Create() noexcept
{
    HINSTANCE instance = RegistrarInstance();
    m_hWnd = ::CreateDialogParamW(instance, MAKEINTRESOURCEW(m_templateId), nullptr, &CLogoDlg::DialogProc, 0);
    return m_hWnd;
}

void CLogoDlg::ShowAndPaint() noexcept
{
    // Without a window this does nothing, so a caller need not check the result of Create.
    if (!m_hWnd)
        return;
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::UpdateWindow(m_hWnd);
}

void CLogoDlg::DestroyWindow() noexcept
{
    if (m_hWnd)
        ::DestroyWindow(m_hWnd);
    // Clearing the handle lets the destructor call this again after an explicit call without
    // destroying the window twice.
    m_hWnd = nullptr;
}

INT_PTR CLogoDlg::DialogProc(HWND hwnd, UINT msg, WPARAM, LPARAM) noexcept
{
    if (msg != WM_INITDIALOG)
        return FALSE;
    CentreOnScreen(hwnd);
    // If the icon cannot be loaded, the window still appears, only without it.
    if (HICON icon = ::LoadIconW(RegistrarInstance(), MAKEINTRESOURCEW(IDR_MAINFRAME)))
        ::SendDlgItemMessageW(hwnd, IDC_LOGO_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    return TRUE;
}

}  // namespace registrar
