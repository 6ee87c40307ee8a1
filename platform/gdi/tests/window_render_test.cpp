// A window painted through the window layer and rendered to PNG: pens,
// brushes, shapes, Cyrillic text centred and ellipsised, a clip rectangle and
// a blit from a memory bitmap, compared with the reference picture beside
// this test (tolerant of anti-aliasing).
#include "gdi_test_util.h"

#include <kvwin/paint.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kvgdi_test;

namespace {

// Turns 8 points into pixels of the screen: at 96 dpi, 8 * 96 / 72 = 10.67, which MulDiv rounds to
// 11. The minus sign makes it a character height. The caller owns the font and has to delete it.
HFONT TahomaEightPoints()
{
    HDC screen = GetDC(nullptr);
    int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    return MakeFont(u"Tahoma", height, FW_NORMAL, RUSSIAN_CHARSET);
}

// Draws the scene that both the reference picture and the colour probes below rely on, so moving a
// shape means changing the probes and renewing the reference. The context is handed back with its
// own pen, brush and font.
void PaintScene(HDC dc)
{
    HPEN red = CreatePen(PS_SOLID, 3, RGB(200, 0, 0));
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 160));
    HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
    HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
    // Only the first selection of each kind is kept, since it returns the object the context came
    // with; the later ones return objects made here or stock ones.
    HGDIOBJ oldPen = SelectObject(dc, red);
    HGDIOBJ oldBrush = SelectObject(dc, yellow);

    MoveToEx(dc, 10, 10, nullptr);
    LineTo(dc, 150, 10);
    Ellipse(dc, 10, 20, 70, 70);
    // The background mode is still opaque at this point, so the gaps of the dotted outline and of
    // the hatch are filled with the background colour. It becomes transparent only before the
    // text.
    SelectObject(dc, dots);
    SelectObject(dc, hatch);
    Rectangle(dc, 80, 20, 150, 70);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    RoundRect(dc, 160, 20, 230, 70, 16, 16);
    SelectObject(dc, yellow);
    POINT tri[] = {{240, 70}, {270, 20}, {300, 70}};
    Polygon(dc, tri, 3);

    HFONT font = TahomaEightPoints();
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT centred{10, 80, 150, 100};
    FrameRect(dc, &centred, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    DrawTextW(dc, u"Работа", -1, &centred, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // At 45 wide this holds the first word but not the whole text, so the ellipsis has to appear.
    RECT narrow{160, 80, 205, 100};
    FrameRect(dc, &narrow, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    DrawTextW(dc, u"Работа и отдых", -1, &narrow, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);

    // Only the clip rectangle of this large fill shows.
    SaveDC(dc);
    // The clip spans x 10 to 59 and y 110 to 139, while the fill below reaches past it on all four
    // sides.
    IntersectClipRect(dc, 10, 110, 60, 140);
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT big{0, 105, 300, 145};
    FillRect(dc, &big, blue);
    // Takes the clip away again; the blit further down starts at x 80 and would be cut off
    // completely by it.
    RestoreDC(dc, -1);

    // A memory bitmap: green with a white cross, copied in one block.
    HDC mem = CreateCompatibleDC(dc);
    // Made from dc and not from mem: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the green.
    HBITMAP bm = CreateCompatibleBitmap(dc, 40, 30);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    RECT all{0, 0, 40, 30};
    FillRect(mem, &all, green);
    SelectObject(mem, GetStockObject(WHITE_PEN));
    MoveToEx(mem, 0, 15, nullptr);
    // LineTo leaves out its end point, so going to 40 inks columns 0 to 39, the full width of the
    // bitmap.
    LineTo(mem, 40, 15);
    MoveToEx(mem, 20, 0, nullptr);
    LineTo(mem, 20, 30);
    BitBlt(dc, 80, 110, 40, 30, mem, 0, 0, SRCCOPY);
    // The bitmap leaves the memory context first, so that it can be deleted.
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);

    // The original objects go back before the loop deletes the scene's own, which must not be
    // selected by then; the loop also checks that each deletion succeeds.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ o : {(HGDIOBJ)red, (HGDIOBJ)dots, (HGDIOBJ)yellow, (HGDIOBJ)hatch, (HGDIOBJ)font, (HGDIOBJ)blue,
                      (HGDIOBJ)green})
        EXPECT_TRUE(DeleteObject(o));
}

// Paints the scene on WM_PAINT, between BeginPaint and EndPaint so that the update region is
// validated. The rest goes to the default procedure, which also erases the background with the
// class brush.
LRESULT SceneProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        PaintScene(dc);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

// Opens a 320 by 150 window for each test, which renders it to a file or a bitmap and looks at the
// pixels. The drawing layer is installed before the window is created.
class WindowRender : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        WNDCLASSEXW wc{sizeof wc};
        wc.lpfnWndProc = &SceneProc;
        wc.lpszClassName = u"KvGdiScene";
        // A system colour index plus one may stand for a class brush; the one keeps index 0 apart
        // from a null brush. The tests therefore expect GetSysColor(COLOR_WINDOW) wherever nothing
        // was drawn.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        RegisterClassExW(&wc);
        // A child window without a frame, so the picture is the client area.
        window = CreateWindowExW(0, u"KvGdiScene", u"Scene", WS_POPUP | WS_VISIBLE, 0, 0, 320, 150, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    // The tests do not destroy the windows they create, neither this one nor their own; the reset
    // clears them away before the next test.
    void TearDown() override { kv::win::ResetWindowManager(); }
    HWND window = nullptr;
};

SIZE SizeOf(HBITMAP b)
{
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

// Takes over a bitmap and keeps it selected in a memory context of its own, so that single pixels
// can be read. The destructor deletes the bitmap, so the caller must not, and a bitmap belongs in
// one Picture only.
struct Picture {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;
    explicit Picture(HBITMAP b) : bitmap(b)
    {
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Picture()
    {
        // The order matters: the bitmap is taken out of the context, the context goes, and only
        // then is the bitmap deleted.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
};

// Takes the full way through a file: the window is written as PNG, loaded again and compared pixel
// by pixel with the stored reference.
TEST_F(WindowRender, PictureMatchesTheReference)
{
    std::string out = OutputPath("kvgdi_window.png");
    ASSERT_TRUE(KvRenderWindowToPng(window, out.c_str()));
    Picture got(KvLoadBitmapFromFile(out.c_str()));
    ASSERT_NE(got.bitmap, nullptr);
    BITMAP bm{};
    GetObjectW(got.bitmap, sizeof bm, &bm);
    // The loops below read a fixed 320 by 150 area, so the size has to be right before they start.
    ASSERT_EQ(bm.bmWidth, 320);
    ASSERT_EQ(bm.bmHeight, 150);

    std::string refPath = std::string(KVGDI_TEST_DATA) + "/window_reference.png";
    // With this variable set, the picture just made replaces the reference and is then compared
    // with itself. Look at the new reference before keeping it.
    if (std::getenv("KV_UPDATE_REFERENCE"))
        KvSaveBitmapPng(got.bitmap, refPath.c_str());
    Picture ref(KvLoadBitmapFromFile(refPath.c_str()));
    ASSERT_NE(ref.bitmap, nullptr) << refPath;
    // Anti-aliased edges may move a little between cairo builds: count only
    // clearly different pixels, and allow a few of them.
    int differ = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 320; ++x)
            if (!Near(got.At(x, y), ref.At(x, y), 48))
                ++differ;
    // The limit is half a percent of the picture: 48000 / 200 = 240 pixels.
    EXPECT_LT(differ, 320 * 150 / 200) << "see " << out;
}

TEST_F(WindowRender, ClipBlitAndShapesLandWhereTheyWereDrawn)
{
    Picture p(KvRenderWindowToBitmap(window));
    ASSERT_NE(p.bitmap, nullptr);
    // The points follow from the coordinates in PaintScene. The blit lands at (80, 110), so (100,
    // 115) is column 20 of the bitmap, on the white upright, and (85, 115) is its pixel (5, 5), on
    // plain green. The points around the clip lie inside the large blue fill but outside the clip,
    // so blue there would mean the clip was ignored.
    struct Case {
        const char* what;
        int x, y;
        COLORREF expected;
    } cases[] = {
        {"background", 310, 140, GetSysColor(COLOR_WINDOW)},
        {"inside the clip", 30, 125, RGB(0, 0, 255)},
        {"left of the clip", 5, 125, GetSysColor(COLOR_WINDOW)},
        {"right of the clip", 65, 125, GetSysColor(COLOR_WINDOW)},
        {"below the clip", 30, 142, GetSysColor(COLOR_WINDOW)},
        {"blit body", 85, 115, RGB(0, 160, 0)},
        {"blit cross", 100, 115, RGB(255, 255, 255)},
        {"past the blit", 125, 115, GetSysColor(COLOR_WINDOW)},
        {"3-pixel red line", 80, 10, RGB(200, 0, 0)},
        {"ellipse fill", 40, 45, RGB(255, 255, 0)},
        {"ellipse outside its box corner", 12, 22, GetSysColor(COLOR_WINDOW)},
        {"triangle fill", 270, 60, RGB(255, 255, 0)},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(Near(p.At(c.x, c.y), c.expected, 24))
            << c.what << ": got " << std::hex << p.At(c.x, c.y) << " expected " << c.expected;
}

LRESULT RedChildProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(h, &ps);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        RECT all{-50, -50, 500, 500};  // more than the child: its DC clips to it
        FillRect(dc, &all, red);
        DeleteObject(red);
        EndPaint(h, &ps);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

TEST_F(WindowRender, ChildWindowsPaintAtTheirPlaceInsideTheirParent)
{
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &RedChildProc;
    wc.lpszClassName = u"KvGdiRedChild";
    RegisterClassExW(&wc);
    // The child covers x 250 to 279 and y 100 to 119 of the parent, where the scene draws nothing.
    // Below, (279, 119) is its last pixel, and the probes at 249, 281 and 121 lie just outside it.
    HWND child = CreateWindowExW(0, u"KvGdiRedChild", u"", WS_CHILD | WS_VISIBLE, 250, 100, 30, 20, window, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    Picture p(KvRenderWindowToBitmap(window));
    EXPECT_EQ(p.At(260, 110), RGB(255, 0, 0));
    EXPECT_EQ(p.At(279, 119), RGB(255, 0, 0));
    EXPECT_EQ(p.At(249, 110), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(p.At(281, 110), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(p.At(260, 121), GetSysColor(COLOR_WINDOW));
    // Rendered by itself, the child gives a picture of its own size, not of its parent's.
    Picture alone(KvRenderWindowToBitmap(child));
    EXPECT_EQ(SizeOf(alone.bitmap).cx, 30);
}

// Paints the whole client whatever the update region, as the views do, with
// what crosses the rows where a large window's picture is cut into strips: a
// slanted line, a dotted line down the window, lines of text and a blit.
LRESULT TallSceneProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m != WM_PAINT)
        return DefWindowProcW(h, m, w, l);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT client;
    GetClientRect(h, &client);
    HPEN slanted = CreatePen(PS_SOLID, 2, RGB(160, 0, 0));
    HPEN dots = CreatePen(PS_DOT, 1, RGB(0, 0, 160));
    HGDIOBJ oldPen = SelectObject(dc, slanted);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, client.right, client.bottom);
    SelectObject(dc, dots);
    // A dotted line shows whether its pattern runs on from one strip to the next: starting the
    // dots anew at a cut would shift them against the whole picture.
    MoveToEx(dc, 40, 3, nullptr);
    LineTo(dc, 40, client.bottom);
    HFONT font = TahomaEightPoints();
    HGDIOBJ oldFont = SelectObject(dc, font);
    // At 600 rows this gives 15 lines of text, from y 6 to y 566. The 21 below is the length of
    // the string and has to change with it.
    for (int y = 6; y < client.bottom; y += 40)
        TextOutW(dc, 60, y, u"Работа на стыке полос", 21);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, 50, 40);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    RECT all{0, 0, 50, 40};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    BitBlt(dc, 200, 460, 50, 40, mem, 0, 0, SRCCOPY);
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    for (HGDIOBJ o : {(HGDIOBJ)slanted, (HGDIOBJ)dots, (HGDIOBJ)font})
        DeleteObject(o);
    EndPaint(h, &ps);
    return 0;
}

// The pixels of a bitmap, top-down, without the unused byte.
std::vector<uint32_t> PixelsOf(HBITMAP bitmap, SIZE size)
{
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = size.cx;
    // A negative height asks for the rows from the top down. At 32 bits a row needs no padding, so
    // pixel (x, y) is at y * width + x.
    bmi.bmiHeader.biHeight = -size.cy;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    std::vector<uint32_t> pixels(size_t(size.cx) * size_t(size.cy));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDIBits(screen, bitmap, 0, UINT(size.cy), pixels.data(), &bmi, DIB_RGB_COLORS), size.cy);
    ReleaseDC(nullptr, screen);
    // The fourth byte carries no colour in this format and may differ between bitmaps that look
    // the same, so it is cleared before the comparison.
    for (uint32_t& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

TEST_F(WindowRender, LargeWindowWrittenInStripsHasThePixelsOfAWholePicture)
{
    // Wide enough that its 600 rows take more than one strip.
    constexpr int kWidth = 4000, kHeight = 600;
    WNDCLASSEXW wc{sizeof wc};
    wc.lpfnWndProc = &TallSceneProc;
    wc.lpszClassName = u"KvGdiTallScene";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    RegisterClassExW(&wc);
    HWND tall = CreateWindowExW(0, u"KvGdiTallScene", u"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_NE(tall, nullptr);
    const std::string out = OutputPath("kvgdi_tall_window.png");
    // The same window is rendered two ways, to a file in strips and below to a bitmap in one
    // piece. Both come from the same drawing code, so unlike the reference test this one allows no
    // differing pixel.
    ASSERT_TRUE(KvRenderWindowToPng(tall, out.c_str()));
    Picture strips(KvLoadBitmapFromFile(out.c_str()));
    // The picture is in memory by now, so the large file need not stay behind.
    std::remove(out.c_str());
    Picture whole(KvRenderWindowToBitmap(tall));
    ASSERT_NE(strips.bitmap, nullptr);
    ASSERT_EQ(SizeOf(strips.bitmap).cx, kWidth);
    ASSERT_EQ(SizeOf(strips.bitmap).cy, kHeight);
    const std::vector<uint32_t> got = PixelsOf(strips.bitmap, SIZE{kWidth, kHeight});
    const std::vector<uint32_t> expected = PixelsOf(whole.bitmap, SIZE{kWidth, kHeight});
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differ += got[i] != expected[i];
    EXPECT_EQ(differ, 0u);
    // Equal pictures could both lack the blit, so one pixel inside it, which covers x 200 to 249
    // and y 460 to 499, is checked by its colour.
    EXPECT_EQ(strips.At(225, 495), RGB(128, 128, 128)) << "the blit";
    // A file that cannot be created must be reported as false.
    EXPECT_FALSE(KvRenderWindowToPng(tall, OutputPath("no-such-folder/tall.png").c_str()));
}

// Measures the same word through the window's own context and through KvTextExtent without one;
// both must agree.
TEST_F(WindowRender, WindowTextIsMeasuredThroughTheDrawingLayer)
{
    HFONT font = TahomaEightPoints();
    HDC dc = GetDC(window);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE direct{};
    GetTextExtentPoint32W(dc, u"Работа", 6, &direct);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    SIZE seam = KvTextExtent(nullptr, font, u"Работа", 6);
    EXPECT_EQ(seam.cx, direct.cx);
    EXPECT_EQ(seam.cy, direct.cy);
    // The two sizes could also agree if both came from the null driver, which would give the fixed
    // width per character times six, so that value is ruled out.
    EXPECT_NE(seam.cx, KV_NULL_CHAR_WIDTH * 6) << "the null driver measured it";
    DeleteObject(font);
}

}  // namespace
