// Shared pieces of the template editor's pages.
#include "EditorPages.h"

#include <kvcom/text.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#ifndef CF_TTONLY
#define CF_TTONLY 0x00040000
#endif

namespace reports {

namespace {

enum class ArrowWay { Right, Left, Up, Down };
enum class ArrowLook { Normal, Pushed, Disabled };

// A 23 x 23 picture of an arrow on pure green (the button face), as a
// device-independent bitmap of 24 bits.
std::vector<uint8_t> ArrowBitmap(ArrowWay way, ArrowLook look)
{
    constexpr int size = 23;
    // Rows of a device-independent bitmap are padded to a multiple of 4 bytes: 23 pixels take 69
    // bytes, so the stride is 72 and 3 bytes per row stay zero.
    constexpr int stride = (size * 3 + 3) / 4 * 4;
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) + size_t(stride) * size, 0);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = size;
    // A positive height means that the rows are stored bottom up, so the loop writes y = 0 into
    // the last row, at offset 22 * 72 = 1584.
    header.biHeight = size;
    header.biPlanes = 1;
    header.biBitCount = 24;
    std::memcpy(dib.data(), &header, sizeof header);
    uint8_t* pixels = dib.data() + sizeof header;
    // Taken off both coordinates before the arrow is turned, so a pushed arrow moves one pixel
    // right and down whichever way it points.
    const int shift = look == ArrowLook::Pushed ? 1 : 0;
    const uint8_t ink = look == ArrowLook::Disabled ? 0x80 : 0x00;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            uint8_t* p = pixels + size_t(size - 1 - y) * stride + size_t(x) * 3;  // blue, green, red
            // Frame: light above and left, dark below and right (swapped when pushed).
            const bool edgeLight = x == 0 || y == 0, edgeDark = x == size - 1 || y == size - 1;
            uint8_t b = 0x00, g = 0xFF, r = 0x00;
            if (edgeLight || edgeDark) {
                // The top right and bottom left corners lie on both edges, so they are light in
                // every look.
                const bool light = look == ArrowLook::Pushed ? edgeDark : edgeLight;
                b = g = r = light ? 0xFF : 0x40;
            } else {
                // The arrow: a triangle head and a shaft, centred.
                int u = x - 11 - shift, v = y - 11 - shift;  // along, across
                // Turns the coordinates so that u grows towards the tip, which lets one shape
                // serve all four ways. For an unpushed Up arrow, x = 11, y = 6 gives u = 0, v =
                // -5, and after the swap and the sign change u = 5, v = 0: the tip.
                if (way == ArrowWay::Left)
                    u = -u;
                else if (way == ArrowWay::Up)
                    std::swap(u, v), u = -u;
                else if (way == ArrowWay::Down)
                    std::swap(u, v);
                // The head narrows from 11 pixels across at u = 0 to one at u = 5; the shaft
                // behind it is 6 pixels long and 3 thick.
                const bool head = u >= 0 && u <= 5 && std::abs(v) <= 5 - u;
                const bool shaft = u >= -6 && u < 0 && std::abs(v) <= 1;
                if (head || shaft)
                    b = g = r = ink;
            }
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return dib;
}

void RegisterEditorResourcesOf(HINSTANCE module)
{
    // Static because the table entries point into these buffers, which must outlive this call.
    // Twelve is four ways times three looks.
    static std::vector<uint8_t> pictures[12];
    static KvResource table[12];
    const struct {
        const int* ids;
        ArrowWay way;
    } arrows[] = {{kArrowRightBitmaps, ArrowWay::Right},
                  {kArrowLeftBitmaps, ArrowWay::Left},
                  {kArrowDownBitmaps, ArrowWay::Down},
                  {kArrowUpBitmaps, ArrowWay::Up}};
    size_t n = 0;
    for (const auto& a : arrows)
        for (int look = 0; look < 3; ++look, ++n) {
            // The looks run in the order of ArrowLook, which must match the order of the IDs: n =
            // 4 is the pushed left arrow, ID 300. An RT_BITMAP resource has no file header, so the
            // result of ArrowBitmap fits as it is.
            pictures[n] = ArrowBitmap(a.way, ArrowLook(look));
            table[n] = {RT_BITMAP, MAKEINTRESOURCEW(a.ids[look]), pictures[n].data(), DWORD(pictures[n].size())};
        }
    KvRegisterResources(module, table, std::size(table));
}

}  // namespace

HINSTANCE EditorResources() noexcept
{
    // A resource table of its own, apart from the library's other tables.
    static const char anchor = 0;
    static std::once_flag registered;
    // The address is only a unique key for the registered table; no module is loaded there.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&anchor));
    try {
        // If registration throws, call_once leaves the flag unset and the next call tries again.
        // The handle is returned in either case.
        std::call_once(registered, [module] { RegisterEditorResourcesOf(module); });
    } catch (...) {
    }
    return module;
}

LOGFONTW ToLogFont(const SFontRecord& font)
{
    LOGFONTW lf{};
    lf.lfHeight = font.lfHeight;
    lf.lfWidth = font.lfWidth;
    lf.lfEscapement = font.lfEscapement;
    lf.lfOrientation = font.lfOrientation;
    lf.lfWeight = font.lfWeight;
    lf.lfItalic = font.lfItalic;
    lf.lfUnderline = font.lfUnderline;
    lf.lfStrikeOut = font.lfStrikeOut;
    lf.lfCharSet = font.lfCharSet;
    lf.lfOutPrecision = font.lfOutPrecision;
    lf.lfClipPrecision = font.lfClipPrecision;
    lf.lfQuality = font.lfQuality;
    lf.lfPitchAndFamily = font.lfPitchAndFamily;
    // The stored name may fill its array without a terminator, so the search for its end is
    // bounded.
    const size_t len = strnlen(font.lfFaceName.data(), font.lfFaceName.size());
    const std::u16string face = kv::FromAnsi(std::string_view(font.lfFaceName.data(), len));
    // At most LF_FACESIZE - 1 characters are copied into the zeroed structure, which keeps the
    // name terminated.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    return lf;
}

SFontRecord FromLogFont(const LOGFONTW& lf)
{
    SFontRecord font;
    font.lfHeight = lf.lfHeight;
    font.lfWidth = lf.lfWidth;
    font.lfEscapement = lf.lfEscapement;
    font.lfOrientation = lf.lfOrientation;
    font.lfWeight = lf.lfWeight;
    font.lfItalic = lf.lfItalic;
    font.lfUnderline = lf.lfUnderline;
    font.lfStrikeOut = lf.lfStrikeOut;
    font.lfCharSet = lf.lfCharSet;
    font.lfOutPrecision = lf.lfOutPrecision;
    font.lfClipPrecision = lf.lfClipPrecision;
    font.lfQuality = lf.lfQuality;
    font.lfPitchAndFamily = lf.lfPitchAndFamily;
    const std::string face = kv::ToAnsi(std::u16string_view(lf.lfFaceName));
    // Clearing the array and then leaving its last byte alone keeps the name terminated. The cut
    // counts ANSI bytes, which can be more than the characters of the name.
    font.lfFaceName.fill(0);
    std::copy_n(face.begin(), std::min<size_t>(face.size(), font.lfFaceName.size() - 1), font.lfFaceName.begin());
    return font;
}

void ChooseTemplateFont(SFontRecord& font, HWND owner) noexcept
{
    try {
        // The dialog works on a copy, so an exception in either conversion leaves the caller's
        // font as it was.
        LOGFONTW lf = ToLogFont(font);
        CHOOSEFONTW cf{};
        cf.lStructSize = sizeof cf;
        cf.hwndOwner = owner;
        cf.lpLogFont = &lf;
        // CF_INITTOLOGFONTSTRUCT opens the dialog on the current font. The size bounds below take
        // effect only with CF_LIMITSIZE, and the colour only with CF_EFFECTS.
        cf.Flags = CF_SCREENFONTS | CF_TTONLY | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
        cf.rgbColors = RGB(0, 0, 0);
        cf.nSizeMin = 8;
        cf.nSizeMax = 20;
        if (ChooseFontW(&cf))
            font = FromLogFont(lf);
    } catch (...) {
    }
}

std::u16string EditorText(HWND hWnd)
{
    // The extra character is for the terminator. The reported length can exceed the real one, so
    // the string is then cut to the number of characters copied.
    std::u16string text(size_t(GetWindowTextLengthW(hWnd)) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(hWnd, text.data(), int(text.size()))));
    return text;
}

}  // namespace reports
