// Small fixtures for the drawing tests: a white memory canvas, pixel reads,
// font creation by face and height, and a dialog of controls to render.
#pragma once

#include <kvgdi/gdi.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cstdlib>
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

// A shown popup dialog of `items` (cx x cy dialog units, no font) that
// answers no message itself, with the drawing layer installed.
template <size_t N>
inline HWND ShowDialog(const KvDialogItem (&items)[N], short cx, short cy)
{
    const KvDialogTemplate dialog{WS_POPUP | WS_VISIBLE, 0, 0, 0, cx, cy, nullptr, nullptr, 0, nullptr, items, int(N)};
    KvGdiInstall();
    return CreateDialogIndirectParamW(nullptr, &dialog, nullptr,
                                      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
}

// Renders a window to PNG as `outName` and gives the share, in thousandths,
// of its pixels that differ from the reference `refName` of the test data
// beside these tests by more than anti-aliasing does (all of them when the
// sizes differ); with KV_UPDATE_REFERENCE set the rendering first becomes the
// reference. -1 when a picture is missing.
inline int PerMilleOffReference(HWND window, const std::string& outName, const std::string& refName,
                              std::string& outPath)
{
    outPath = OutputPath(outName);
    if (!KvRenderWindowToPng(window, outPath.c_str()))
        return -1;
    std::string refPath = std::string(KVGDI_TEST_DATA) + "/" + refName;
    if (std::getenv("KV_UPDATE_REFERENCE"))
        std::system(("cp '" + outPath + "' '" + refPath + "'").c_str());
    HBITMAP got = KvLoadBitmapFromFile(outPath.c_str()), ref = KvLoadBitmapFromFile(refPath.c_str());
    int differ = -1;
    if (got && ref) {
        HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
        HGDIOBJ oa = SelectObject(a, got), ob = SelectObject(b, ref);
        BITMAP bm{}, bmRef{};
        GetObjectW(got, sizeof bm, &bm);
        GetObjectW(ref, sizeof bmRef, &bmRef);
        const bool sameSize = bm.bmWidth == bmRef.bmWidth && bm.bmHeight == bmRef.bmHeight;
        differ = sameSize ? 0 : bm.bmWidth * bm.bmHeight;
        for (int y = 0; sameSize && y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x)
                if (!Near(GetPixel(a, x, y), GetPixel(b, x, y), 48))
                    ++differ;
        SelectObject(a, oa);
        SelectObject(b, ob);
        DeleteDC(a);
        DeleteDC(b);
        differ = int(differ * 1000LL / std::max(1, int(bm.bmWidth * bm.bmHeight)));
    }
    if (got)
        DeleteObject(got);
    if (ref)
        DeleteObject(ref);
    return differ;
}

}  // namespace kvgdi_test

#include <kvcom/text.h>
// Texts in failure messages.
#define kv_u8(s) (kv::ToUtf8(s).c_str())
