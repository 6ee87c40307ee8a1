/*
 * Renders a window to a PNG, loads that file and a reference PNG back as bitmaps, and counts the
 * pixels that clearly differ. Each bitmap has a small owner that keeps it selected in a memory DC
 * of its own, so its pixels can be read in one block or one at a time. The outcome is text: empty
 * for a match, otherwise a message saying what went wrong. One environment variable picks the
 * output folder, and another overwrites the reference before it is loaded.
 */
#include "PictureCheck.h"

#include <kvgdi/gdi.h>
#include <kvgdi/wingdi.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace common::test {

namespace {

struct Picture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    explicit Picture(HBITMAP b) : bitmap(b)
    {
        dc = CreateCompatibleDC(nullptr);
        if (bitmap)
            old = SelectObject(dc, bitmap);
    }
    ~Picture()
    {
        // The first object goes back into the DC before the deletions, because a bitmap still
        // selected into a DC cannot be deleted.
        if (bitmap)
            SelectObject(dc, old);
        DeleteDC(dc);
        if (bitmap)
            DeleteObject(bitmap);
    }
    SIZE Size() const
    {
        BITMAP bm{};
        if (bitmap)
            GetObjectW(bitmap, sizeof bm, &bm);
        return SIZE{bm.bmWidth, bm.bmHeight};
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
    // All pixels as 32-bit BGRX rows from the top; empty when they cannot be read.
    std::vector<uint32_t> Pixels() const
    {
        const SIZE size = Size();
        std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        // A negative height asks for rows from the top down; a positive one would return them
        // bottom row first.
        info.bmiHeader.biHeight = -size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        if (pixels.empty() || GetDIBits(dc, bitmap, 0, UINT(size.cy), pixels.data(), &info, DIB_RGB_COLORS) != size.cy)
            pixels.clear();
        return pixels;
    }
};

// The red and blue bytes trade places: the pixel 0x00FF8000 becomes RGB(255, 128, 0), which is
// stored as 0x000080FF.
COLORREF FromDib(uint32_t bgrx) { return RGB((bgrx >> 16) & 0xFF, (bgrx >> 8) & 0xFF, bgrx & 0xFF); }

bool Near(COLORREF a, COLORREF b, int tolerance)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(GetRValue(a), GetRValue(b)) <= tolerance && d(GetGValue(a), GetGValue(b)) <= tolerance &&
           d(GetBValue(a), GetBValue(b)) <= tolerance;
}

}  // namespace

void InstallDrawing() { KvGdiInstall(); }

std::string CompareWithReference(HWND window, const std::string& referencePath, const std::string& outputName)
{
    const char* dir = std::getenv("KV_BINARY_DIR");
    std::string out = (dir ? std::string(dir) + "/tests/" : std::filesystem::temp_directory_path().string() + "/") +
                      outputName;
    if (!KvRenderWindowToPng(window, out.c_str()))
        return "the window could not be rendered";
    if (std::getenv("KV_UPDATE_REFERENCE"))
        std::filesystem::copy_file(out, referencePath, std::filesystem::copy_options::overwrite_existing);
    Picture got(KvLoadBitmapFromFile(out.c_str()));
    Picture ref(KvLoadBitmapFromFile(referencePath.c_str()));
    if (!ref.bitmap)
        return "no reference " + referencePath + " (rendered: " + out + ")";
    SIZE a = got.Size(), b = ref.Size();
    if (a.cx != b.cx || a.cy != b.cy)
        return "size differs from the reference (rendered: " + out + ")";
    // Count only clearly different pixels, and allow a few of them: glyph
    // edges may move a little between cairo builds.
    int differ = 0;
    const std::vector<uint32_t> gotPixels = got.Pixels(), refPixels = ref.Pixels();
    if (!gotPixels.empty() && gotPixels.size() == refPixels.size()) {
        // Read in one go: asking pixel by pixel costs seconds on a large picture.
        for (size_t i = 0; i < gotPixels.size(); ++i)
            if (gotPixels[i] != refPixels[i] && !Near(FromDib(gotPixels[i]), FromDib(refPixels[i]), 48))
                ++differ;
    } else {
        for (int y = 0; y < a.cy; ++y)
            for (int x = 0; x < a.cx; ++x)
                if (!Near(got.At(x, y), ref.At(x, y), 48))
                    ++differ;
    }
    // The limit is half a percent of the picture: 200 by 100 pixels give 20000 / 200 = 100, so 99
    // differing pixels pass and 100 fail.
    if (differ >= a.cx * a.cy / 200)
        return std::to_string(differ) + " pixels differ from " + referencePath + " (rendered: " + out + ")";
    return {};
}

}  // namespace common::test
