// Bitmaps: BMP and PNG bytes in, damaged files refused, resources by number,
// raster operations, masks, transparent blits, DIB sections, image lists and
// pictures out as JPEG through GDI+.
#include "gdi_test_util.h"

#include <kvgdi/gdiplus.h>
#include <kvgdi/imagelist.h>
#include <kvwin/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

// Builds bitmaps and BMP bytes in memory, passes them through the drawing library and reads pixels
// back to judge the result. SmallBmp and PaletteBmp make whole files; the loading tests use them
// as they stand, with one field overwritten, or cut short, and expect either exact colours or a
// null handle. The drawing tests use Canvas, whose white start several expectations rely on. A
// bitmap can sit in one device context at a time, so it is taken out of its canvas before an image
// list or GDI+ gets it. The table declared here is registered around each Resources test.
extern const KvResource TestBitmaps[];
extern const size_t TestBitmapsCount;

using namespace kvgdi_test;

namespace {

using Bytes = std::vector<unsigned char>;

// BMP fields are little-endian, so the low byte goes first: 24 is stored as 18 00 in hex. There is
// no bounds check; at + 1 must lie inside the buffer.
void Put16(Bytes& b, size_t at, unsigned v)
{
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}
// Low byte first again: 300 becomes 2C 01 00 00. The caller must leave four bytes from at onwards.
void Put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xFF;
}

// A 2 x 2 BMP file, 24 bits, bottom-up: red, green / blue, white (top row first).
Bytes SmallBmp()
{
    // File header 14, info header 40, then two rows of 8 bytes: two pixels take 6 bytes and each
    // row is padded to a multiple of four. That makes 70 bytes, the size the damage cases are
    // worked out against.
    Bytes b(14 + 40 + 16, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 2, (uint32_t)b.size());
    // Pixel data starts at 14 + 40 = 54, counted from the start of the file; the copy of the rows
    // below must use the same number.
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, 2);
    // A positive height means the rows are stored bottom-up, so the first row in the file is y = 1
    // on screen.
    Put32(b, 22, 2);
    Put16(b, 26, 1);
    Put16(b, 28, 24);
    // Each pixel is stored blue, green, red, so FF 00 00 is blue. The last two zeros of each row
    // are padding.
    const unsigned char rows[16] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0,  // bottom: blue, white
                                    0, 0, 0xFF, 0, 0xFF, 0, 0, 0};      // top: red, green
    std::copy(rows, rows + 16, b.begin() + 54);
    return b;
}

// A 3 x 1 BMP with an 8-bit colour table of two entries.
Bytes PaletteBmp()
{
    // Two table entries of 4 bytes, then one row of three one-byte indices padded to four. The
    // file size field at offset 2 stays zero here, and the loader is still expected to accept the
    // file.
    Bytes b(14 + 40 + 8 + 4, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 10, 14 + 40 + 8);
    Put32(b, 14, 40);
    Put32(b, 18, 3);
    Put32(b, 22, 1);
    Put16(b, 26, 1);
    Put16(b, 28, 8);
    // The count has to be given: zero would mean the full 256 entries for 8 bits, 1024 bytes of
    // table that this 66-byte file does not have.
    Put32(b, 46, 2);  // colours used
    // Entries are blue, green, red, reserved: entry 0 reads as RGB(0, 0x80, 0) and entry 1 as
    // RGB(0x30, 0x20, 0x10).
    const unsigned char table[8] = {0, 0x80, 0, 0, 0x10, 0x20, 0x30, 0};
    std::copy(table, table + 8, b.begin() + 54);
    // Indices start at 14 + 40 + 8 = 62. The first pixel uses entry 1 and the second entry 0, so a
    // loader that ignored the indices would show the colours in the wrong order.
    b[62] = 1;
    b[63] = 0;
    b[64] = 5;  // past the table: black, never a read past it
    return b;
}

// GetPixel reads from a device context, so the bitmap is selected into a temporary one. It must
// not be selected elsewhere at that moment, and it is put out again before the context goes so
// that the caller can delete it.
COLORREF PixelOf(HBITMAP bm, int x, int y)
{
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
}

// The structure starts zeroed, so a call that fills nothing in yields 0 x 0 instead of stray
// values.
SIZE SizeOf(HBITMAP bm)
{
    BITMAP b{};
    GetObjectW(bm, sizeof b, &b);
    return SIZE{b.bmWidth, b.bmHeight};
}

TEST(BmpFiles, PixelsComeOutWhereTheFileHasThem)
{
    Bytes file = SmallBmp();
    HBITMAP bm = KvLoadBitmapFromMemory(file.data(), file.size());
    ASSERT_NE(bm, nullptr);
    // The four colours all differ, so swapped rows, mirrored columns or exchanged red and blue
    // would each fail at least one of these checks.
    EXPECT_EQ(PixelOf(bm, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(PixelOf(bm, 1, 0), RGB(0, 255, 0));
    EXPECT_EQ(PixelOf(bm, 0, 1), RGB(0, 0, 255));
    EXPECT_EQ(PixelOf(bm, 1, 1), RGB(255, 255, 255));
    DeleteObject(bm);

    Bytes pal = PaletteBmp();
    bm = KvLoadBitmapFromMemory(pal.data(), pal.size());
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(PixelOf(bm, 0, 0), RGB(0x30, 0x20, 0x10));
    EXPECT_EQ(PixelOf(bm, 1, 0), RGB(0, 0x80, 0));
    EXPECT_EQ(PixelOf(bm, 2, 0), RGB(0, 0, 0));
    DeleteObject(bm);
}

TEST(BmpFiles, DamagedFilesAreRefused)
{
    // Each case spoils one thing in an otherwise valid SmallBmp, so a wrongly accepted file points
    // at one check. With the pixel offset at 60, for example, the 16 bytes of rows would end at 76
    // in a file of 70. The width 0xFFFFFFFE is -2 when read as a signed field.
    struct Case {
        const char* what;
        size_t at;  // field to spoil (SIZE_MAX: cut the file instead)
        int width;  // 2: 16-bit field, 4: 32-bit field
        uint32_t value;
        size_t cut;
    } cases[] = {
        {"pixels past the end", 10, 4, 60, 0},
        {"offset past the end", 10, 4, 4000, 0},
        {"offset inside the file header", 10, 4, 10, 0},
        {"header size too small", 14, 4, 20, 0},
        {"header size past the end", 14, 4, 4000, 0},
        {"zero width", 18, 4, 0, 0},
        {"negative width", 18, 4, 0xFFFFFFFE, 0},
        {"huge height", 22, 4, 0x7FFFFFFF, 0},
        {"zero height", 22, 4, 0, 0},
        {"two planes", 26, 2, 2, 0},
        {"7 bits a pixel", 28, 2, 7, 0},
        {"run-length compression", 30, 4, BI_RLE8, 0},
        {"unknown compression", 30, 4, 77, 0},
        {"cut inside the rows", SIZE_MAX, 0, 0, 60},
        {"cut inside the info header", SIZE_MAX, 0, 0, 30},
        {"only the signature", SIZE_MAX, 0, 0, 2},
    };
    for (const Case& c : cases) {
        Bytes b = SmallBmp();
        // Cutting to 60 bytes leaves 6 of the 16 pixel bytes; cutting to 30 leaves 16 of the 40
        // info header bytes.
        if (c.at == SIZE_MAX)
            b.resize(c.cut);
        else if (c.width == 2)
            Put16(b, c.at, c.value);
        else
            Put32(b, c.at, c.value);
        // A tight copy, so that a read past the end is caught by the sanitizer.
        auto* tight = new unsigned char[b.size()];
        std::copy(b.begin(), b.end(), tight);
        // Cleared before each load so that the code checked below must have been set by this call
        // and not by an earlier case.
        SetLastError(0);
        HBITMAP bm = KvLoadBitmapFromMemory(tight, b.size());
        EXPECT_EQ(bm, nullptr) << c.what;
        if (!bm) {
            EXPECT_EQ(GetLastError(), 13u) << c.what;  // ERROR_INVALID_DATA
        }
        // Has work to do only when a damaged file was accepted; with a null handle it just returns
        // FALSE.
        DeleteObject(bm);
        delete[] tight;
    }
    Bytes pal = PaletteBmp();
    Put32(pal, 46, 300);  // more colours than 8 bits can index
    EXPECT_EQ(KvLoadBitmapFromMemory(pal.data(), pal.size()), nullptr);
}

// Tries lengths 0 to 65 of the 66-byte file. At 65 the three pixels are all present and only the
// padding byte of the row is missing, and that must be refused too.
TEST(BmpFiles, EveryTruncationIsRefusedWithoutReadingPastIt)
{
    Bytes whole = PaletteBmp();
    for (size_t n = 0; n < whole.size(); ++n) {
        // For n = 0 one byte is still allocated, so the loader gets a real pointer and has to go
        // by the length alone.
        auto* tight = new unsigned char[n ? n : 1];
        std::copy(whole.begin(), whole.begin() + (long)n, tight);
        HBITMAP bm = KvLoadBitmapFromMemory(tight, n);
        EXPECT_EQ(bm, nullptr) << n << " bytes";
        DeleteObject(bm);
        delete[] tight;
    }
}

TEST(BmpFiles, PngBytesRoundTrip)
{
    Bytes file = SmallBmp();
    HBITMAP bm = KvLoadBitmapFromMemory(file.data(), file.size());
    std::string png = OutputPath("kvgdi_small.png");
    ASSERT_TRUE(KvSaveBitmapPng(bm, png.c_str()));
    HBITMAP back = KvLoadBitmapFromFile(png.c_str());
    ASSERT_NE(back, nullptr);
    // Green belongs at the top right only: upside down this pixel would be white, mirrored it
    // would be red.
    EXPECT_EQ(PixelOf(back, 1, 0), RGB(0, 255, 0));
    std::ifstream in(png, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Half the file still begins with the PNG signature, so it is recognised as PNG and must fail
    // later, for its missing end.
    bytes.resize(bytes.size() / 2);
    EXPECT_EQ(KvLoadBitmapFromMemory(bytes.data(), bytes.size()), nullptr) << "a cut PNG";
    DeleteObject(bm);
    DeleteObject(back);
}

// Registers the compiled-in table before each test and removes it afterwards, so no registration
// is carried into the next test. Lookups in the tests must use the same module handle.
class Resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = KvModuleInstance(reinterpret_cast<const void*>(&TestBitmaps));
        KvRegisterResources(module, TestBitmaps, TestBitmapsCount);
    }
    void TearDown() override { KvUnregisterResources(module); }
    HINSTANCE module = nullptr;
};

TEST_F(Resources, BitmapsCompiledInLoadByNumberWithTheirSizes)
{
    struct Case {
        int id;
        SIZE size;
    } cases[] = {{205, {5, 5}}, {235, {18, 9}}};
    for (const Case& c : cases) {
        HBITMAP bm = KvLoadBitmapW(module, MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bm, nullptr) << c.id;
        SIZE s = SizeOf(bm);
        EXPECT_EQ(s.cx, c.size.cx) << c.id;
        EXPECT_EQ(s.cy, c.size.cy) << c.id;
        DeleteObject(bm);
    }
    EXPECT_EQ(KvLoadBitmapW(module, MAKEINTRESOURCEW(999)), nullptr);
    // A null module asks for the system's own bitmaps. The check mark has one bit a pixel, so its
    // colours come from the device context it is drawn to.
    HBITMAP check = KvLoadBitmapW(nullptr, MAKEINTRESOURCEW(OBM_CHECK));
    ASSERT_NE(check, nullptr);
    BITMAP bm{};
    GetObjectW(check, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    DeleteObject(check);
}

TEST_F(Resources, DamagedResourceIsRefused)
{
    // The header promises pixels at 0x36 = 54, but the data stops after 16 bytes, in the middle of
    // the info header's size field.
    static const unsigned char cut[] = {'B', 'M', 0x40, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 0x28, 0};
    static const KvResource bad[] = {{RT_BITMAP, MAKEINTRESOURCEW(1), cut, sizeof cut}};
    // A made-up handle keeps this table apart from the one the fixture registered.
    HINSTANCE fake = reinterpret_cast<HINSTANCE>(0x1000);
    KvRegisterResources(fake, bad, 1);
    EXPECT_EQ(KvLoadBitmapW(fake, MAKEINTRESOURCEW(1)), nullptr);
    KvUnregisterResources(fake);
}

TEST(RasterOps, EachOperationCombinesSourcePatternAndDestination)
{
    // The bits of the three colours overlap only in part, so the operations give different
    // results. In the red byte, D = F0 and S = CC: SRCAND gives C0, SRCPAINT FC, SRCINVERT 3C and
    // SRCERASE 0C. Expected values built with ~ are cut to 24 bits because the complement also
    // sets the unused top byte.
    const COLORREF D = RGB(0xF0, 0x0F, 0x55), S = RGB(0xCC, 0x33, 0xAA), P = RGB(0x0F, 0xF0, 0x3C);
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, S},
        {"SRCAND", SRCAND, D & S},
        {"SRCPAINT", SRCPAINT, D | S},
        {"SRCINVERT", SRCINVERT, D ^ S},
        {"NOTSRCCOPY", NOTSRCCOPY, ~S & 0xFFFFFF},
        {"SRCERASE", SRCERASE, S & ~D & 0xFFFFFF},
        {"MERGECOPY", MERGECOPY, S & P},
        {"PATCOPY", PATCOPY, P},
        {"PATINVERT", PATINVERT, P ^ D},
        {"DSTINVERT", DSTINVERT, ~D & 0xFFFFFF},
        {"BLACKNESS", BLACKNESS, 0},
        {"WHITENESS", WHITENESS, 0xFFFFFF},
        {"PATPAINT", PATPAINT, (P | ~S | D) & 0xFFFFFF},
    };
    Canvas src(4, 4), dst(4, 4);
    RECT all{0, 0, 4, 4};
    HBRUSH sb = CreateSolidBrush(S), db = CreateSolidBrush(D), pb = CreateSolidBrush(P);
    FillRect(src.dc, &all, sb);
    // Pattern operations take the brush selected into the destination context; the source
    // context's brush plays no part.
    SelectObject(dst.dc, pb);
    for (const Case& c : cases) {
        // The destination is an operand of many of the operations, so it is reset to D before each
        // case; otherwise the previous result would feed into the next one. The blit covers pixels
        // 1 and 2 in both directions, which leaves (0, 0) as a witness.
        FillRect(dst.dc, &all, db);
        EXPECT_TRUE(BitBlt(dst.dc, 1, 1, 2, 2, src.dc, 0, 0, c.rop)) << c.name;
        EXPECT_EQ(dst.At(1, 1), c.expected) << c.name;
        EXPECT_EQ(dst.At(0, 0), D) << c.name << " outside the blit";
    }
    // A brush cannot be deleted while it is selected, so a stock brush takes its place first.
    SelectObject(dst.dc, GetStockObject(WHITE_BRUSH));
    for (HBRUSH b : {sb, db, pb})
        DeleteObject(b);
}

TEST(RasterOps, MaskColourMakesAMonochromeMaskAndTransparentBlitsSkipIt)
{
    // A picture: magenta background (the mask colour) with a blue dot.
    Canvas pic(4, 1);
    const COLORREF magenta = RGB(255, 0, 255);
    for (int x = 0; x < 4; ++x)
        SetPixel(pic.dc, x, 0, x == 2 ? RGB(0, 0, 200) : magenta);
    // Colour to monochrome: the source's background colour becomes white.
    HDC monoDc = CreateCompatibleDC(nullptr);
    HBITMAP mono = CreateBitmap(4, 1, 1, 1, nullptr);
    HGDIOBJ old = SelectObject(monoDc, mono);
    // Set on the source, since this conversion compares source pixels with the source's background
    // colour. Columns 0, 1 and 3 match and become 1; the blue at column 2 becomes 0.
    SetBkColor(pic.dc, magenta);
    BitBlt(monoDc, 0, 0, 4, 1, pic.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDc, 2, 0), RGB(0, 0, 0));
    // Monochrome to colour: 1 takes the background colour, 0 the text colour.
    Canvas colour(4, 1);
    // In this direction the two colours are read from the destination context, so they are set
    // there and not on monoDc.
    SetTextColor(colour.dc, RGB(10, 20, 30));
    SetBkColor(colour.dc, RGB(200, 210, 220));
    BitBlt(colour.dc, 0, 0, 4, 1, monoDc, 0, 0, SRCCOPY);
    EXPECT_EQ(colour.At(0, 0), RGB(200, 210, 220));
    EXPECT_EQ(colour.At(2, 0), RGB(10, 20, 30));
    SelectObject(monoDc, old);
    DeleteObject(mono);
    DeleteDC(monoDc);

    Canvas target(4, 1);
    // The canvas starts white, so white at column 0 shows that magenta was skipped, and blue at
    // column 2 shows that the rest was copied.
    ASSERT_TRUE(TransparentBlt(target.dc, 0, 0, 4, 1, pic.dc, 0, 0, 4, 1, magenta));
    EXPECT_EQ(target.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(target.At(2, 0), RGB(0, 0, 200));
}

TEST(RasterOps, PatternBrushFromACheckerboardInvertsEveryOtherPixel)
{
    // CreateBitmap wants each row padded to two bytes, hence the zero after each pattern byte. The
    // highest bit is the leftmost pixel: 0x55 sets columns 1, 3, 5 and 7, and 0xAA sets 0, 2, 4
    // and 6.
    const unsigned char rows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
    HBITMAP checker = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(checker);
    ASSERT_NE(brush, nullptr);
    Canvas c(8, 2);
    SelectObject(c.dc, brush);
    PatBlt(c.dc, 0, 0, 8, 2, PATINVERT);
    // Bit 1 (0x55: odd columns of the first row) shows the background colour, white.
    EXPECT_EQ(c.At(0, 0), RGB(255, 255, 255)) << "0 bit, text colour black: white stays";
    EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0)) << "1 bit, background white: inverted";
    EXPECT_EQ(c.At(0, 1), RGB(0, 0, 0));
    // XOR with the same pattern twice cancels out: white ^ white is black, and black ^ white is
    // white again.
    PatBlt(c.dc, 0, 0, 8, 2, PATINVERT);
    EXPECT_EQ(c.At(1, 0), RGB(255, 255, 255)) << "a second pass erases the frame";
    SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
    DeleteObject(brush);
    DeleteObject(checker);
}

// Deleting a selected bitmap must fail and leave it usable, because Canvas still needs it for its
// own cleanup. Deleting a stock object reports success, yet the object must stay alive.
TEST(Bitmaps, SelectedBitmapIsNotDeletedAndBelongsToOneDc)
{
    Canvas c(4, 4);
    EXPECT_FALSE(DeleteObject(c.bitmap));
    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(other, c.bitmap), nullptr);
    DeleteDC(other);
    EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects ignore deletion";
    EXPECT_NE(GetObjectType(GetStockObject(BLACK_PEN)), 0u);
}

TEST(Bitmaps, DibSectionBitsFollowDrawingAfterAFlush)
{
    BITMAPINFO bmi{};
    // A positive height gives bottom-up rows: px[0] and px[1] are y = 1, px[2] and px[3] are y =
    // 0. Rows of 32-bit pixels need no padding.
    bmi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    // DIB pixels hold red in the high byte and blue in the low one, the reverse of COLORREF, so
    // 0x0000FF here equals RGB(0, 0, 255).
    px[0] = 0x0000FF;  // bottom-left: blue (bottom-up rows)
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(0, 0, 255));
    SetPixel(dc, 1, 0, RGB(255, 0, 0));  // top-right
    // Drawing may be batched, so the memory may be read directly only after a flush. The top byte
    // is masked off below because it carries no colour.
    GdiFlush();
    EXPECT_EQ(px[3] & 0xFFFFFF, 0xFF0000u);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(ImageLists, MaskedPicturesLeaveTheBackground)
{
    Canvas strip(8, 4);
    RECT left{0, 0, 4, 4}, right{4, 0, 8, 4};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(strip.dc, &left, red);
    FillRect(strip.dc, &right, magenta);
    SetPixel(strip.dc, 5, 1, RGB(0, 0, 255));
    // The image list has to select the bitmap itself, which works only once it is out of the
    // canvas.
    SelectObject(strip.dc, strip.old);
    HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR24 | ILC_MASK, 2, 2);
    // One call cuts the 8-pixel strip into 8 / 4 = 2 pictures and returns the index of the first,
    // 0. Magenta pixels become the transparent part of the mask.
    EXPECT_EQ(ImageList_AddMasked(list, strip.bitmap, RGB(255, 0, 255)), 0);
    EXPECT_EQ(ImageList_GetImageCount(list), 2);
    Canvas target(8, 4);
    // The blue dot at x = 5 in the strip is at 5 - 4 = 1 within picture 1; the magenta around it
    // must leave the target white.
    ImageList_Draw(list, 1, target.dc, 0, 0, ILD_TRANSPARENT);
    EXPECT_EQ(target.At(0, 0), RGB(255, 255, 255));
    EXPECT_EQ(target.At(1, 1), RGB(0, 0, 255));
    ImageList_Draw(list, 0, target.dc, 4, 0, ILD_NORMAL);
    EXPECT_EQ(target.At(6, 2), RGB(255, 0, 0));
    ImageList_Destroy(list);
    SelectObject(strip.dc, strip.bitmap);
    DeleteObject(red);
    DeleteObject(magenta);
}

bool FileExists(const char* p) { return std::ifstream(p).good(); }

// Returns what the command wrote to standard output and drops its exit status. The result is empty
// when the command prints nothing and also when it cannot be started.
std::string Shell(const std::string& cmd)
{
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p))
            out += buf;
        pclose(p);
    }
    return out;
}

TEST(Jpeg, PictureSavedThroughGdiplusOpensElsewhereWithItsSize)
{
    Canvas c(120, 80);
    HBRUSH b = CreateSolidBrush(RGB(30, 90, 200));
    RECT r{10, 10, 60, 40};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
    SelectObject(c.dc, c.old);

    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    UINT count = 0, size = 0;
    // The size is in bytes and covers more than the array of structures: the strings they point to
    // lie in the same block. That is why a byte buffer is allocated and cast.
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<unsigned char> buffer(size);
    auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    ASSERT_EQ(Gdiplus::GetImageEncoders(count, size, codecs), Gdiplus::Ok);
    // Will point into buffer, which therefore has to outlive the Save call.
    const CLSID* jpeg = nullptr;
    for (UINT i = 0; i < count; ++i)
        if (std::u16string(codecs[i].MimeType) == u"image/jpeg")
            jpeg = &codecs[i].Clsid;
    ASSERT_NE(jpeg, nullptr);
    std::string path = OutputPath("kvgdi_picture.jpg");
    // Removes the picture of an earlier run, so that the checks below can only see what this run
    // saved.
    std::remove(path.c_str());
    {
        // The inner scope destroys the picture before GdiplusShutdown, after which no GDI+ object
        // may be used.
        Gdiplus::Bitmap picture(c.bitmap, nullptr);
        EXPECT_EQ(picture.GetWidth(), 120u);
        std::u16string wide = kv::FromUtf8(path);
        ASSERT_EQ(picture.Save(wide.c_str(), jpeg, nullptr), Gdiplus::Ok);
    }
    Gdiplus::GdiplusShutdown(token);
    SelectObject(c.dc, c.bitmap);

    std::ifstream in(path, std::ios::binary);
    // Zeroed, so a file that is missing or empty fails the comparison with FF D8, the marker that
    // opens a JPEG.
    unsigned char soi[2] = {};
    in.read(reinterpret_cast<char*>(soi), 2);
    EXPECT_EQ(soi[0], 0xFF);
    EXPECT_EQ(soi[1], 0xD8);
    // The first reader found decides, each with its own way of printing the size. Error output is
    // merged in, so an empty answer means the import went through.
    if (FileExists("/usr/bin/python3") && Shell("/usr/bin/python3 -c 'import PIL' 2>&1").empty()) {
        EXPECT_EQ(Shell("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + path +
                      "'); im.load(); print(im.size)\""),
                  "(120, 80)\n");
    } else if (FileExists("/usr/bin/djpeg")) {
        EXPECT_NE(Shell("/usr/bin/djpeg -pnm '" + path + "' | head -c 20").find("120 80"), std::string::npos);
    } else if (FileExists("/usr/bin/file")) {
        EXPECT_NE(Shell("/usr/bin/file -b '" + path + "'").find("120x80"), std::string::npos);
    } else {
        GTEST_SKIP() << "no independent JPEG reader";
    }
}

}  // namespace
