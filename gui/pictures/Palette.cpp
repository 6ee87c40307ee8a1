#include "pictures/Palette.h"

#include <kvwin/windows.h>

namespace pal {

CPalette::~CPalette()
{
    if (m_object)
        DeleteObject(m_object);
}

}  // namespace pal

namespace dwnd {

namespace {

constexpr int kMenuFontPoints = 8;
constexpr BYTE kCyrillicCharset = 204;
constexpr BYTE kRomanFamily = 16;

HFONT MakeMenuFont() noexcept
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return nullptr;
    int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    int height = -((kMenuFontPoints * dpi + 36) / 72);
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, kCyrillicCharset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, kRomanFamily, u"Tahoma");
}

}  // namespace

HFONT MenuFont() noexcept
{
    // The process's one menu font: made on first use, deleted when the library unloads.
    static pal::CPalette font(MakeMenuFont());
    return font.Get() ? static_cast<HFONT>(font.Get()) : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace dwnd
