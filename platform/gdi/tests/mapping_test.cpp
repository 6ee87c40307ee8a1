// Mapping modes, clipping and printing: logical units to device pixels and
// back, a HIMETRIC square of 10 mm on the screen and on a printed PDF page.
#include "gdi_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace kvgdi_test;

namespace {

// Checks how logical units become device pixels, how clipping limits drawing, and where shapes end
// up on a PDF page or in a scaled metafile. The expected positions are worked out from 96 dots an
// inch on the screen and 2540 HIMETRIC units an inch. Screen tests draw on a Canvas and read
// pixels back; its At method resets mapping and clip while it reads, so the coordinates it takes
// are plain pixels. The printing test writes a PDF, then turns it into a bitmap with outside tools
// and skips that part where they are not installed.
TEST(Mapping, LogicalPointsLandOnTheirDevicePixels)
{
    struct Case {
        const char* what;
        int mode;
        SIZE wExt, vExt;
        POINT wOrg, vOrg;
        POINT logical, device;
    } cases[] = {
        {"text", MM_TEXT, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {10, 20}, {10, 20}},
        {"text, moved window", MM_TEXT, {1, 1}, {1, 1}, {5, 5}, {0, 0}, {10, 20}, {5, 15}},
        {"himetric: 1 cm right, 1 cm up", MM_HIMETRIC, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1000, 1000}, {38, -38}},
        {"himetric: 1 inch", MM_HIMETRIC, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {2540, -2540}, {96, 96}},
        {"himetric, viewport origin", MM_HIMETRIC, {0, 0}, {0, 0}, {0, 0}, {50, 100}, {0, -2540}, {50, 196}},
        {"lometric", MM_LOMETRIC, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {254, 254}, {96, -96}},
        {"twips", MM_TWIPS, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1440, 0}, {96, 0}},
        {"anisotropic, y up", MM_ANISOTROPIC, {1000, 1000}, {100, -50}, {0, 0}, {0, 200}, {500, 500}, {50, 175}},
        {"anisotropic, origins", MM_ANISOTROPIC, {10, 10}, {20, 30}, {5, 5}, {100, 100}, {10, 10}, {110, 115}},
        {"isotropic keeps units square", MM_ISOTROPIC, {100, 100}, {200, 400}, {0, 0}, {0, 0}, {10, 10}, {20, 20}},
    };
    Canvas canvas(10, 10);
    for (const Case& c : cases) {
        // Saved and restored around each case so that the mode, extents and origins of one do not
        // reach the next.
        SaveDC(canvas.dc);
        SetMapMode(canvas.dc, c.mode);
        // Only the isotropic and anisotropic modes accept extents; the fixed modes carry zeros in
        // the table. The window extent goes first because the isotropic mode fits the viewport to
        // it: scales of 200 / 100 = 2 and 400 / 100 = 4 are both brought down to 2, so 10 becomes
        // 20.
        if (c.mode >= MM_ISOTROPIC) {
            SetWindowExtEx(canvas.dc, c.wExt.cx, c.wExt.cy, nullptr);
            SetViewportExtEx(canvas.dc, c.vExt.cx, c.vExt.cy, nullptr);
        }
        SetWindowOrgEx(canvas.dc, c.wOrg.x, c.wOrg.y, nullptr);
        SetViewportOrgEx(canvas.dc, c.vOrg.x, c.vOrg.y, nullptr);
        POINT p = c.logical;
        // Device = (logical - window origin) * viewport extent / window extent + viewport origin.
        // In the case with both origins, (10 - 5) * 20 / 10 + 100 = 110 and (10 - 5) * 30 / 10 +
        // 100 = 115.
        LPtoDP(canvas.dc, &p, 1);
        EXPECT_EQ(p.x, c.device.x) << c.what;
        EXPECT_EQ(p.y, c.device.y) << c.what;
        // The round trip starts from the pixel because rounding loses the logical value: 1000
        // HIMETRIC units are 37.8 pixels, and pixel 38 goes back to about 1005. Only the pixel has
        // to come out the same.
        POINT back = c.device;
        DPtoLP(canvas.dc, &back, 1);
        POINT again = back;
        LPtoDP(canvas.dc, &again, 1);
        EXPECT_EQ(again.x, c.device.x) << c.what << " (round trip)";
        EXPECT_EQ(again.y, c.device.y) << c.what << " (round trip)";
        RestoreDC(canvas.dc, -1);
    }
}

// Bounds of the black pixels of a canvas.
RECT InkBox(const Canvas& c, int w, int h)
{
    // Starts inside out, so the first dark pixel sets all four sides. Right and bottom are
    // exclusive; with no ink the width and height come out negative.
    RECT box{w, h, -1, -1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetRValue(c.At(x, y)) < 128) {
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
    return box;
}

TEST(Mapping, HimetricSquareIsTenMillimetresOnTheScreen)
{
    Canvas canvas(100, 100);
    SetMapMode(canvas.dc, MM_HIMETRIC);
    SetViewportOrgEx(canvas.dc, 0, 100, nullptr);  // y axis up from the bottom edge
    SelectObject(canvas.dc, GetStockObject(BLACK_BRUSH));
    SelectObject(canvas.dc, GetStockObject(NULL_PEN));
    // The y axis points up, so the top is the larger number. Across, 1000 and 2000 land at 37.8
    // and 75.6, rounded to 38 and 76, which gives the width of 38.
    RECT r{1000, 2000, 2000, 1000};
    FillRect(canvas.dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    RECT box = InkBox(canvas, 100, 100);
    // 10 mm at 96 dpi is 37.8 pixels.
    EXPECT_EQ(box.right - box.left, 38);
    EXPECT_EQ(box.bottom - box.top, 38);
    EXPECT_EQ(box.left, 38);
    EXPECT_EQ(box.bottom, 100 - 38);
}

TEST(Clipping, RectanglesAndRegionsNarrowWhatIsDrawn)
{
    Canvas canvas(40, 40);
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT all{0, 0, 40, 40};
    // Each call narrows the clip further: what remains is the square from 10 to 30 with a hole
    // from 15 to 25.
    IntersectClipRect(canvas.dc, 10, 10, 30, 30);
    ExcludeClipRect(canvas.dc, 15, 15, 25, 25);
    FillRect(canvas.dc, &all, black);
    struct Case {
        int x, y;
        bool black;
    } cases[] = {{5, 5, false}, {12, 12, true}, {20, 20, false}, {28, 20, true}, {35, 35, false}};
    for (const Case& c : cases)
        EXPECT_EQ(canvas.At(c.x, c.y) == 0, c.black) << c.x << "," << c.y;
    RECT box{};
    // The box encloses the whole region and ignores the hole; the hole shows only in the
    // COMPLEXREGION result.
    EXPECT_EQ(GetClipBox(canvas.dc, &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 30);

    HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 10, 30, 30);
    // XOR drops the shared square from 10 to 20, so (15, 15) is out while (5, 5) stays in. The
    // result replaces the first operand.
    EXPECT_EQ(CombineRgn(a, a, b, RGN_XOR), COMPLEXREGION);
    EXPECT_TRUE(PtInRegion(a, 5, 5));
    EXPECT_FALSE(PtInRegion(a, 15, 15));
    EXPECT_EQ(SelectClipRgn(canvas.dc, a), COMPLEXREGION);
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(canvas.At(12, 12), RGB(0, 0, 0)) << "outside the new clip: untouched";
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
    EXPECT_EQ(SelectClipRgn(canvas.dc, nullptr), SIMPLEREGION);
    DeleteObject(a);
    DeleteObject(b);
}

TEST(Clipping, RestoreDcBringsBackClipMappingAndObjects)
{
    Canvas canvas(20, 20);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    int level = SaveDC(canvas.dc);
    SelectObject(canvas.dc, pen);
    SetMapMode(canvas.dc, MM_HIMETRIC);
    // One HIMETRIC unit is far less than a pixel, so the box width of 20 checked later can only
    // come from the restored clip.
    IntersectClipRect(canvas.dc, 0, 0, 1, 1);
    SetTextColor(canvas.dc, RGB(1, 2, 3));
    EXPECT_FALSE(DeleteObject(pen)) << "still selected";
    ASSERT_TRUE(RestoreDC(canvas.dc, level));
    EXPECT_EQ(GetMapMode(canvas.dc), MM_TEXT);
    EXPECT_EQ(GetTextColor(canvas.dc), RGB(0, 0, 0));
    EXPECT_EQ(GetCurrentObject(canvas.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
    RECT box{};
    GetClipBox(canvas.dc, &box);
    EXPECT_EQ(box.right, 20);
    EXPECT_TRUE(DeleteObject(pen));
    // Restoring a level removes it from the stack, so the same number cannot be used twice.
    EXPECT_FALSE(RestoreDC(canvas.dc, level)) << "that level is gone";
}

bool HaveTool(const char* path) { return std::ifstream(path).good(); }

TEST(Printing, HimetricSquareLandsInPlaceOnThePdfPage)
{
    std::string pdf = OutputPath("kvgdi_page.pdf");
    // An A5 page, drawn in 0.01 mm with the y axis up from the top-left corner.
    HDC dc = KvCreatePrinterDC(pdf.c_str(), 14800, 21000, 600);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
    EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 148);
    // 14800 hundredths of a millimetre at 600 dpi: 14800 * 600 / 2540 = 3496 pixels.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), MulDiv(14800, 600, 2540));
    DOCINFOW di{sizeof di, u"Plan"};
    // Drawing has to lie between StartPage and EndPage, and those between StartDocW and EndDoc.
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetMapMode(dc, MM_HIMETRIC);
    RECT square{2000, -3000, 3000, -4000};  // 20 mm from the left, 30 mm from the top
    FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Heights follow the mapping mode: 423 units are 4.23 mm, about 12 points. The minus sign asks
    // for the character height without internal leading.
    HFONT f = MakeFont(u"Arial", -423);
    SelectObject(dc, f);
    TextOutW(dc, 2000, -5000, u"Работа", 6);
    HFONT bold = MakeFont(u"Arial", -423, FW_BOLD);
    SelectObject(dc, bold);
    TextOutW(dc, 2000, -6000, u"Итого", 5);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDoc(dc), 0);
    // Puts a stock font in, because a font that is still selected cannot be deleted.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteObject(bold);
    DeleteDC(dc);

    std::ifstream in(pdf, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");

    if (!HaveTool("/usr/bin/pdftoppm") || !HaveTool("/usr/bin/pdffonts"))
        GTEST_SKIP() << "poppler-utils is not installed";
    // Each font keeps its weight on the page: the bold face is embedded beside the regular one.
    std::string fonts;
    if (FILE* pipe = ::popen(("/usr/bin/pdffonts '" + pdf + "'").c_str(), "r")) {
        char buffer[1024];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            fonts.append(buffer, n);
        ::pclose(pipe);
    }
    // Arial is expected to be replaced by DejaVu Sans on the test machine. The trailing space ends
    // the name column, so the regular name does not match the bold line.
    EXPECT_NE(fonts.find("DejaVuSans-Bold "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("DejaVuSans "), std::string::npos) << fonts;
    std::string base = OutputPath("kvgdi_page");
    // With -singlefile the tool adds only .png to the base name and no page number, which is the
    // name loaded next.
    std::string cmd = "/usr/bin/pdftoppm -r 96 -png -singlefile '" + pdf + "' '" + base + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    HBITMAP page = KvLoadBitmapFromFile((base + ".png").c_str());
    ASSERT_NE(page, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, page);
    BITMAP bm{};
    GetObjectW(page, sizeof bm, &bm);
    EXPECT_NEAR(bm.bmWidth, 559, 1);  // 148 mm at 96 dpi
    // The square covers 75.6..113.4 x 113.4..151.2 pixels.
    struct Case {
        // The first point is the centre and the next two lie just inside opposite corners; the
        // last four lie just outside the left, right, top and bottom edges.
        int x, y;
        bool black;
    } cases[] = {{94, 132, true}, {78, 116, true}, {111, 149, true}, {72, 132, false},
                 {117, 132, false}, {94, 110, false}, {94, 155, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GetRValue(GetPixel(mem, c.x, c.y)) < 128, c.black) << c.x << "," << c.y;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(page);
}

TEST(Printing, MetafilePlaysOntoAPageScaled)
{
    // The frame is in hundredths of a millimetre, while the drawing below is in pixels: 10 mm are
    // about 38 pixels, so 19 fills the left half.
    RECT frame{0, 0, 1000, 1000};  // 10 mm square
    HDC rec = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    ASSERT_NE(rec, nullptr);
    RECT left{0, 0, 19, 38};
    FillRect(rec, &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HENHMETAFILE emf = CloseEnhMetaFile(rec);
    ASSERT_NE(emf, nullptr);
    Canvas canvas(100, 100);
    // 86 - 10 = 76 is 2 * 38, so the black half covers about 10 to 48 across. That puts x = 20 in
    // the black, 60 in the empty half and 5 outside the target.
    RECT target{10, 10, 86, 86};  // twice the recorded size
    ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, emf, &target));
    EXPECT_EQ(canvas.At(20, 50), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(60, 50), RGB(255, 255, 255));
    EXPECT_EQ(canvas.At(5, 5), RGB(255, 255, 255));
    EXPECT_TRUE(DeleteEnhMetaFile(emf));
}

}  // namespace
