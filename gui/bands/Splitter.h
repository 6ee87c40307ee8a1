// dwnd::CSplitter: the thin sizing bar beside a docked band, a child of the
// main window. It paints an etched line and tells the main window of a drag
// through WM_NOTIFY (begin, move, end); the docking panel does the sizing.
#pragma once

#include <kvwin/windows.h>

namespace dwnd {

// WM_NOTIFY codes of a sizing-bar drag; wParam is the mouse message's lParam.
enum SplitterNotify : UINT {
    kSplitBegin = 35500,
    kSplitMove = 35501,
    kSplitEnd = 35502,
};

class CSplitter {
public:
    CSplitter(HWND main, bool horizontal, bool enabled) noexcept;
    ~CSplitter();
    CSplitter(const CSplitter&) = delete;
    CSplitter& operator=(const CSplitter&) = delete;

    HWND Window() const noexcept { return m_window; }
    bool Horizontal() const noexcept { return m_horizontal; }
    void SetHorizontal(bool horizontal) noexcept { m_horizontal = horizontal; }
    void Enable(bool enabled) noexcept { m_enabled = enabled; }
    bool Enabled() const noexcept { return m_enabled; }
    void Move(const RECT& rc) noexcept;
    void Show(bool show) noexcept;

private:
    static LRESULT WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    void Notify(UINT code, LPARAM point) noexcept;
    void Paint() noexcept;

    HWND m_window = nullptr;
    HWND m_main;
    bool m_horizontal;
    bool m_enabled;
};

}  // namespace dwnd
