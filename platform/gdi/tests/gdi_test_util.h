// Small fixtures for the drawing tests: a white memory canvas, pixel reads
// and font creation by face and height.
#pragma once

#include <kvgdi/gdi.h>

#include <string>

namespace kvgdi_test {

// A memory DC holding a white colour bitmap of the given size.
class Canvas {
public:
    Canvas(int w, int h)
    {
        HDC screen = GetDC(nullptr);
        dc = CreateCompatibleDC(screen);
        bitmap = CreateCompatibleBitmap(screen, w, h);
        ReleaseDC(nullptr, screen);
        old = SelectObject(dc, bitmap);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    COLORREF At(int x, int y) const
    {
        // Pixels are read in device units whatever the mapping mode.
        SaveDC(dc);
        SetMapMode(dc, MM_TEXT);
        SetWindowOrgEx(dc, 0, 0, nullptr);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        SelectClipRgn(dc, nullptr);
        COLORREF c = GetPixel(dc, x, y);
        RestoreDC(dc, -1);
        return c;
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

inline HFONT MakeFont(const char16_t* face, int height, int weight = FW_NORMAL, BYTE charset = DEFAULT_CHARSET)
{
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = charset;
    for (int i = 0; face[i] && i < LF_FACESIZE - 1; ++i)
        lf.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&lf);
}

inline std::string OutputPath(const std::string& name)
{
    const char* dir = std::getenv("KV_BINARY_DIR");
    return (dir ? std::string(dir) + "/tests/" : std::string("/tmp/")) + name;
}

inline bool Near(COLORREF a, COLORREF b, int tolerance = 8)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(GetRValue(a), GetRValue(b)) <= tolerance && d(GetGValue(a), GetGValue(b)) <= tolerance &&
           d(GetBValue(a), GetBValue(b)) <= tolerance;
}

}  // namespace kvgdi_test

#include <kvcom/text.h>
// Texts in failure messages.
#define kv_u8(s) (kv::ToUtf8(s).c_str())
