// pal::CPalette: the holder of one drawing object, deleted with the holder;
// and the menu font that every menu element measures and draws with.
#pragma once

#include <kvgdi/wingdi.h>

namespace pal {

class CPalette {
public:
    explicit CPalette(HGDIOBJ object = nullptr) noexcept : m_object(object) {}
    ~CPalette();
    CPalette(const CPalette&) = delete;
    CPalette& operator=(const CPalette&) = delete;
    HGDIOBJ Get() const noexcept { return m_object; }

private:
    HGDIOBJ m_object;
};

}  // namespace pal

namespace dwnd {

// "Tahoma", 8 points at the screen's resolution, Cyrillic; the default GUI
// font when it cannot be made. One per process, alive while the library is.
HFONT MenuFont() noexcept;

}  // namespace dwnd
