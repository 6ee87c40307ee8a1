// dwnd::CDragRect: the frame shown on the screen while a band is dragged: a
// 2-pixel checkered border inverted on the screen, so that drawing it twice
// leaves the screen as it was.
#pragma once

#include <kvwin/windows.h>

namespace dwnd {

class CDragRect {
public:
    CDragRect() = default;
    ~CDragRect();
    CDragRect(const CDragRect&) = delete;
    CDragRect& operator=(const CDragRect&) = delete;

    // Shows the frame at rc (screen coordinates), moving it from where it was.
    void Draw(const RECT& rc) noexcept;
    // Takes the frame off the screen.
    void Erase() noexcept;

private:
    void Invert(HRGN region) noexcept;

    RECT m_last{};
    bool m_shown = false;
    HBRUSH m_brush = nullptr;
};

}  // namespace dwnd
