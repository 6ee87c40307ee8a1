// The off-screen drawing context: it only grows, clears to white and copies
// the asked area to a target (a picture compared with its reference).
#include <gtest/gtest.h>

#include <kvgdi/gdi.h>
#include <kvgdi/wingdi.h>

#include "common/ui/DynBmpMemDC.h"
#include "gui/tests/support/PngCompare.h"

#include <string>

namespace tavrin::test {
namespace {

using common::CDynBmpMemDC;

TEST(DynBmpMemDC, BitmapOnlyGrows)
{
    CDynBmpMemDC dc;
    ASSERT_NE(dc.GetDC(), nullptr);
    EXPECT_EQ(dc.EnsureSize(1, 1), FALSE);
    EXPECT_EQ(dc.EnsureSize(100, 10), TRUE);
    EXPECT_EQ(dc.EnsureSize(10, 100), TRUE);
    EXPECT_EQ(dc.Width(), 100);
    EXPECT_EQ(dc.Height(), 100);
    EXPECT_EQ(dc.EnsureSize(50, 100), FALSE);
    BITMAP bm{};
    ASSERT_NE(GetObjectW(GetCurrentObject(dc, OBJ_BITMAP), sizeof bm, &bm), 0);
    EXPECT_EQ(bm.bmWidth, 100);
    EXPECT_EQ(bm.bmHeight, 100);
}

TEST(DynBmpMemDC, ClearFillsWhiteAndKeepsTheBackgroundColour)
{
    CDynBmpMemDC dc;
    dc.EnsureSize(40, 30);
    HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
    const RECT all{0, 0, 40, 30};
    FillRect(dc, &all, red);
    SetBkColor(dc, RGB(1, 2, 3));
    dc.Clear(20, 30);
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 25, 5), RGB(200, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
    dc.Clear();
    EXPECT_EQ(GetPixel(dc, 39, 29), RGB(255, 255, 255));
    DeleteObject(red);
}

// A target of 120 x 80 in grey; the context holds a white field with a blue
// frame and a green block, of which (0, 0, 80, 60) is copied.
TEST(DynBmpMemDC, CopyToCopiesTheAskedArea)
{
    CDynBmpMemDC dc;
    dc.EnsureSize(100, 100);
    dc.Clear();
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 200));
    HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    const RECT frame{10, 10, 90, 90};
    FrameRect(dc, &frame, blue);
    const RECT block{30, 30, 70, 70};
    FillRect(dc, &block, green);

    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP picture = CreateCompatibleBitmap(dc, 120, 80);
    HGDIOBJ old = SelectObject(target, picture);
    HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
    const RECT all{0, 0, 120, 80};
    FillRect(target, &all, grey);
    ASSERT_TRUE(dc.CopyTo(target, 80, 60));
    EXPECT_EQ(GetPixel(target, 40, 40), RGB(0, 160, 0));
    EXPECT_EQ(GetPixel(target, 85, 40), RGB(128, 128, 128));  // right of the copied area
    EXPECT_EQ(GetPixel(target, 40, 65), RGB(128, 128, 128));  // below it
    SelectObject(target, old);

    const std::string rendered = gui::test::OutputPath("tavrin_dynbmp_copy.png");
    ASSERT_TRUE(KvSaveBitmapPng(picture, rendered.c_str()));
    EXPECT_EQ(gui::test::DifferingPixels(rendered, std::string(TAVRIN_TEST_RENDER) + "/dynbmp_copy.png"), 0);

    DeleteObject(picture);
    DeleteDC(target);
    DeleteObject(grey);
    DeleteObject(green);
    DeleteObject(blue);
}

}  // namespace
}  // namespace tavrin::test
