// The small windows kvt shows while it registers (dialog 206, `CLogoDlg1`)
// or unregisters (dialog 208, `CLogoDlg2`): no caption, a group frame, the
// program's icon 128 and one fixed text, centred on the screen.
#pragma once

#include <kvwin/windows.h>

namespace registrar {

enum LogoResource : WORD {
    IDR_MAINFRAME = 128,    // the program's icon
    IDD_LOGO_REGISTER = 206,
    IDD_LOGO_UNREGISTER = 208,
};

// A modeless logo window from one of the two templates.
class CLogoDlg {
public:
    explicit CLogoDlg(WORD templateId) noexcept : m_templateId(templateId) {}
    ~CLogoDlg() { DestroyWindow(); }
    CLogoDlg(const CLogoDlg&) = delete;
    CLogoDlg& operator=(const CLogoDlg&) = delete;

    // Creates the window without an owner; it centres itself while it is
    // initialised. Null when the window layer refuses it.
    HWND Create() noexcept;
    // Shows the window and paints it once (kvt runs no message loop).
    void ShowAndPaint() noexcept;
    void DestroyWindow() noexcept;
    HWND m_hWnd = nullptr;

private:
    static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    WORD m_templateId;
};

class CLogoDlg1 : public CLogoDlg {
public:
    CLogoDlg1() noexcept : CLogoDlg(IDD_LOGO_REGISTER) {}
};

class CLogoDlg2 : public CLogoDlg {
public:
    CLogoDlg2() noexcept : CLogoDlg(IDD_LOGO_UNREGISTER) {}
};

// The module handle under which kvt's resources are registered.
HINSTANCE RegistrarInstance() noexcept;

}  // namespace registrar
