// CInsertWnd: the small floating bar over the table that carries one tool-bar
// button, the master bar (35801 "Создать расчет") or the line bar (35802
// "Создать строку"). Its button's WM_COMMAND reaches the view unchanged. The
// view owns two of them, made hidden with its window and moved by its hover
// timer.
#pragma once

#include <kvwin/winobj.h>

namespace tavrin {

// The window class of the bars.
inline constexpr char16_t kInsertWindowClassName[] = u"InsertWindowClass";
// The bars' tool bar: resource 240 (two 16 x 15 buttons), control 500.
inline constexpr int kInsertToolbarResource = 240;
inline constexpr int kInsertToolbarId = 500;
// The bars' commands and the view's control IDs for them.
inline constexpr int kCreateMasterCommand = 35801;
inline constexpr int kCreateLineCommand = 35802;
inline constexpr int kMasterBarId = 118;
inline constexpr int kLineBarId = 119;

class CInsertWnd : public kv::win::WindowImpl<CInsertWnd> {
public:
    CInsertWnd() = default;
    ~CInsertWnd();

    // A child of parent with the control ID controlID whose button sends
    // commandID; null when the window cannot be made.
    HWND Create(int commandID, HWND parent, int controlID) noexcept;
    int CommandID() const noexcept { return m_commandID; }

    bool ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) noexcept;

private:
    void OnCreate(HWND hWnd) noexcept;
    void OnPaint(HWND hWnd) noexcept;

    int m_commandID = 0;
};

}  // namespace tavrin
