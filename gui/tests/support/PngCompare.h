// Pictures in tests: where rendered PNGs go, one pixel of a PNG, and a PNG
// compared with its reference beside the test, tolerant of anti-aliasing.
// KV_UPDATE_REFERENCE=1 writes the rendered picture as the new reference
// (look at it before checking it in).
#pragma once

#include <kvgdi/gdi.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

namespace gui::test {

inline std::string OutputPath(const std::string& name)
{
    const char* dir = std::getenv("KV_BINARY_DIR");
    return (dir ? std::string(dir) + "/tests/" : std::string("/tmp/")) + name;
}

inline bool ColourNear(COLORREF a, COLORREF b, int tolerance)
{
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(GetRValue(a), GetRValue(b)) <= tolerance && d(GetGValue(a), GetGValue(b)) <= tolerance &&
           d(GetBValue(a), GetBValue(b)) <= tolerance;
}

// A loaded PNG with its pixels readable.
class PngPicture {
public:
    explicit PngPicture(const std::string& path) : m_bitmap(KvLoadBitmapFromFile(path.c_str()))
    {
        if (!m_bitmap)
            return;
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        BITMAP bm{};
        GetObjectW(m_bitmap, sizeof bm, &bm);
        m_size = SIZE{bm.bmWidth, bm.bmHeight};
    }
    ~PngPicture()
    {
        if (!m_bitmap)
            return;
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    PngPicture(const PngPicture&) = delete;
    PngPicture& operator=(const PngPicture&) = delete;
    explicit operator bool() const { return m_bitmap != nullptr; }
    SIZE Size() const { return m_size; }
    COLORREF At(int x, int y) const { return GetPixel(m_dc, x, y); }

private:
    HBITMAP m_bitmap;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
    SIZE m_size{};
};

inline bool PixelNear(const std::string& path, int x, int y, COLORREF expected, int tolerance = 8)
{
    PngPicture picture(path);
    return picture && ColourNear(picture.At(x, y), expected, tolerance);
}

// Count of clearly different pixels between a rendered PNG and its
// reference; the most a long holds when either is missing or the sizes
// differ, so that a missing reference never passes as a close match. Anti-aliased
// edges move a little between cairo and font builds: callers allow a few.
inline long DifferingPixels(const std::string& rendered, const std::string& reference)
{
    if (std::getenv("KV_UPDATE_REFERENCE")) {
        std::error_code error;
        std::filesystem::copy_file(rendered, reference, std::filesystem::copy_options::overwrite_existing, error);
    }
    PngPicture got(rendered), want(reference);
    if (!got || !want || got.Size().cx != want.Size().cx || got.Size().cy != want.Size().cy)
        return std::numeric_limits<long>::max();
    long differ = 0;
    for (int y = 0; y < got.Size().cy; ++y)
        for (int x = 0; x < got.Size().cx; ++x)
            if (!ColourNear(got.At(x, y), want.At(x, y), 48))
                ++differ;
    return differ;
}

}  // namespace gui::test
