// Element pictures: which parameters give a picture, where the strip is
// found, how the tile is cut, and how it is drawn with its transparent colour.
#include "pictures/ElementPicture.h"
#include "pictures/Palette.h"
#include "support/PictureFiles.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace gui::test {
namespace {

using dwnd::CElementPicture;
using dwnd::PictureParameterTable;

// COLORREF values keep red in the lowest byte, so 0x0000FF is red and 0xFF0000 is blue, the
// reverse of the usual web notation.
constexpr uint32_t kGrey = 0xC0C0C0, kMagenta = 0xFF00FF, kRed = 0x0000FF, kBlue = 0xFF0000, kGreen = 0x008000;

// Column 0: four quadrants (grey, magenta / red, blue); column c > 0: one colour that names it.
uint32_t StripColour(int x, int y)
{
    // Tiles are 16 pixels wide. Column 9 begins at x = 144 and has the colour (90, 50, 60), so one
    // pixel tells which tile was cut. The 20 columns used here stay below 255 in red.
    int column = x / 16;
    if (column > 0)
        return RGB(10 * column, 50, 60);
    bool right = x % 16 >= 8, bottom = y >= 8;
    return bottom ? (right ? kBlue : kRed) : (right ? kMagenta : kGrey);
}

class Pictures : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the first GDI call of the test.
        KvGdiInstall();
        // Twenty tiles side by side, 320 by 16. The same bitmap goes into a container as a
        // resource and into a plain file, so both sources can be held to the same expectations.
        strip = PackedDib(16 * 20, 16, &StripColour);
        library = ScratchPath("pictures.dll");
        file = ScratchPath("pictures.bmp");
        ASSERT_TRUE(WriteContainer(library, u"Strip", strip));
        WriteFile(file, BmpFile(strip));
    }
    void TearDown() override
    {
        // Each test gets new copies from SetUp, so a test may overwrite them with damaged data.
        unlink(library.c_str());
        unlink(file.c_str());
    }

    // Adds the pairs one by one in the given order through the function under test, so different
    // spellings and repeated names are settled there and not by this helper.
    PictureParameterTable Table(std::initializer_list<std::pair<std::u16string, std::u16string>> parameters)
    {
        PictureParameterTable table;
        for (auto& [name, value] : parameters)
            dwnd::AddPictureParameter(table, name, value);
        return table;
    }
    std::u16string Library() const { return kv::FromUtf8(library); }
    std::u16string File() const { return kv::FromUtf8(file); }

    // The picture drawn at (0, 0) on green; the colours at the points.
    static std::vector<COLORREF> DrawnAt(const CElementPicture& picture, std::initializer_list<POINT> points)
    {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Larger than a tile of 16 by 16, so that points outside the picture can be checked too.
        HBITMAP target = CreateCompatibleBitmap(screen, 32, 32);
        HGDIOBJ old = SelectObject(dc, target);
        RECT all{0, 0, 32, 32};
        HBRUSH green = CreateSolidBrush(kGreen);
        FillRect(dc, &all, green);
        // FillRect takes the brush directly, without selecting it, so it can go at once.
        DeleteObject(green);
        picture.Draw(dc, 0, 0);
        std::vector<COLORREF> colours;
        for (POINT p : points)
            colours.push_back(GetPixel(dc, p.x, p.y));
        // The pixels are read by now. The bitmap has to leave the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return colours;
    }

    std::vector<char> strip;
    std::string library, file;
};

TEST_F(Pictures, SourcesAndTiles)
{
    // A tile starts at IndexX times Width: 3 times 16 is column 3 with (30, 50, 60). Numbers above
    // 1000 read as 1000. A tile wholly past the strip still counts as a picture, of zero pixels.
    // Without Width the whole strip is taken, 320 wide, and a Width may exceed the strip. Numbers
    // are read up to the first character that does not belong, so "16px" is 16 and " 4th" is 4.
    struct Case {
        const char* what;
        PictureParameterTable table;
        int width, height;  // 0 x 0: no picture
        COLORREF topLeft;
    } cases[] = {
        {"resource", Table({{u"Location", u"RES"}, {u"FileName", Library()}, {u"ResName", u"Strip"}, {u"Width", u"16"}}),
         16, 16, kGrey},
        {"location in lower case", Table({{u"Location", u"res"}, {u"FileName", Library()}, {u"ResName", u"Strip"},
                                          {u"Width", u"16"}, {u"IndexX", u"3"}}),
         16, 16, RGB(30, 50, 60)},
        {"parameter names in any case", Table({{u"LOCATION", u"Res"}, {u"filename", Library()}, {u"resname", u"strip"},
                                               {u"width", u"16"}, {u"indexx", u"2"}}),
         16, 16, RGB(20, 50, 60)},
        {"location Resource", Table({{u"Location", u"Resource"}, {u"FileName", Library()}, {u"ResName", u"Strip"}}), 0, 0, 0},
        {"RES without ResName", Table({{u"Location", u"RES"}, {u"FileName", Library()}}), 0, 0, 0},
        {"no FileName", Table({{u"Location", u"RES"}, {u"ResName", u"Strip"}}), 0, 0, 0},
        {"unknown resource", Table({{u"Location", u"RES"}, {u"FileName", Library()}, {u"ResName", u"Other"}}), 0, 0, 0},
        {"missing library", Table({{u"Location", u"RES"}, {u"FileName", u"/nowhere/Palombe.dll"}, {u"ResName", u"Strip"}}),
         0, 0, 0},
        {"whole strip by default", Table({{u"Location", u"RES"}, {u"FileName", Library()}, {u"ResName", u"Strip"}}), 320,
         16, kGrey},
        {"IndexX 9 cuts at x = 144", Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"16"}, {u"IndexX", u"9"}}),
         16, 16, RGB(90, 50, 60)},
        {"IndexX 2000 reads as 1000, past the strip", Table({{u"Location", u"file"}, {u"FileName", File()},
                                                             {u"Width", u"16"}, {u"IndexX", u"2000"}}),
         16, 16, 0},
        {"Width 2000 reads as 1000", Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"2000"}}), 1000, 16,
         kGrey},
        {"a number read from the start of the text", Table({{u"Location", u"FILE"}, {u"FileName", File()},
                                                            {u"Width", u"16px"}, {u"IndexX", u" 4th"}}),
         16, 16, RGB(40, 50, 60)},
        {"negative width", Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"-16"}}), 0, 0, 0},
        {"the last of two values", Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"16"},
                                          {u"indexX", u"1"}, {u"IndexX", u"5"}}),
         16, 16, RGB(50, 50, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElementPicture picture;
        picture.Read(c.table);
        // A case expects a picture exactly when its width is not 0.
        EXPECT_EQ(picture.HasPixels(), c.width > 0);
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        // The first pixel is enough, since each column has its own colour at its top left. The
        // expected COLORREF is converted to the form in which the pixels are stored.
        if (picture.HasPixels())
            EXPECT_EQ(picture.Pixels().pixels[0], dwnd::PixelOfColour(c.topLeft));
    }
}

TEST_F(Pictures, MaskColours)
{
    // Quadrants of tile 0: grey (2, 2), magenta (12, 2), red (2, 12), blue (12, 12).
    struct Case {
        const char* what;
        std::u16string name, value;
        // What is seen after drawing on green: kGreen means that the quadrant was transparent and
        // let the background through. #FF00FF reads the same in either byte order, so #0000FF is
        // there to show that the low byte is red.
        COLORREF grey, magenta, red, blue;
    } cases[] = {
        {"default: light grey is transparent", u"Other", u"", kGreen, kMagenta, kRed, kBlue},
        {"UseMask FALSE draws opaque", u"UseMask", u"FALSE", kGrey, kMagenta, kRed, kBlue},
        {"UseMask no", u"UseMask", u"no", kGrey, kMagenta, kRed, kBlue},
        {"UseMask 0", u"UseMask", u"0", kGrey, kMagenta, kRed, kBlue},
        {"UseMask empty keeps it", u"UseMask", u"", kGreen, kMagenta, kRed, kBlue},
        {"#FF00FF: magenta", u"MaskColor", u"#FF00FF", kGrey, kGreen, kRed, kBlue},
        {"FF00FF without # keeps grey", u"MaskColor", u"FF00FF", kGreen, kMagenta, kRed, kBlue},
        {"#0000FF: red, the low byte", u"MaskColor", u"#0000FF", kGrey, kMagenta, kGreen, kBlue},
        {"# alone keeps grey", u"MaskColor", u"#", kGreen, kMagenta, kRed, kBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CElementPicture picture;
        picture.Read(Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"16"}, {c.name, c.value}}));
        ASSERT_TRUE(picture.HasPixels());
        // The fifth point lies outside the 16 by 16 tile and must stay green whatever the mask.
        EXPECT_EQ(DrawnAt(picture, {{2, 2}, {12, 2}, {2, 12}, {12, 12}, {20, 20}}),
                  (std::vector<COLORREF>{c.grey, c.magenta, c.red, c.blue, kGreen}));
    }
}

TEST_F(Pictures, TheResFolderBesideTheProgramIsSearched)
{
    char16_t program[4096];
    DWORD n = GetModuleFileNameW(nullptr, program, 4096);
    ASSERT_GT(n, 0u);
    // The folder of the running test program, where a library given by its bare name should be
    // found.
    std::filesystem::path folder = std::filesystem::path(kv::ToUtf8(std::u16string_view(program, n))).parent_path() / "Res";
    std::filesystem::create_directories(folder);
    // The process id keeps the name unique, and no such file lies in the other folders that are
    // searched, so a hit can come from Res alone.
    std::string name = "OnlyInRes" + std::to_string(getpid()) + ".dll";
    ASSERT_TRUE(WriteContainer((folder / name).string(), u"Strip", strip));
    CElementPicture picture;
    picture.Read(Table({{u"Location", u"RES"}, {u"FileName", kv::FromUtf8(name)}, {u"ResName", u"Strip"},
                        {u"Width", u"16"}, {u"IndexX", u"1"}}));
    // Removed as soon as it has been read, so that no failed check leaves it behind. The picture
    // must therefore keep its pixels without the file.
    std::filesystem::remove(folder / name);
    EXPECT_TRUE(picture.HasPixels());
    // The order decides which file wins: the name as given, then beside the module, beside the
    // program, and last in the program's Res folder.
    EXPECT_EQ(dwnd::PictureSearchPaths(u"P.dll", u"/opt/kv/gui.so", u"/usr/bin/korvelt"),
              (std::vector<std::u16string>{u"P.dll", u"/opt/kv/P.dll", u"/usr/bin/P.dll", u"/usr/bin/Res/P.dll"}));
    // A folder whose separator is among the first two characters is not one.
    EXPECT_EQ(dwnd::PictureSearchPaths(u"P.dll", u"/g.so", u"/k").size(), 3u);
}

TEST_F(Pictures, DamagedBitmapsGiveNoPicture)
{
    // One tile of 16 by 16 that would load as it stands, so each refusal below comes from the
    // single damage done to it.
    std::vector<char> good = BmpFile(PackedDib(16, 16, &StripColour));
    // Returns a copy with the value written at an offset, low byte first as BMP files store
    // numbers. The offsets count from the start of the file: header size at 14, width at 18,
    // height at 22, bit depth at 28, compression at 30.
    auto patched = [&](size_t at, uint32_t value, int bytes) {
        std::vector<char> b = good;
        for (int i = 0; i < bytes; ++i)
            b[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"file header only", std::vector<char>(good.begin(), good.begin() + 14)},
        {"cut in the info header", std::vector<char>(good.begin(), good.begin() + 30)},
        {"cut in the pixels", std::vector<char>(good.begin(), good.end() - 1)},
        {"header size past the end", patched(14, 0x7FFFFFFF, 4)},
        {"header size 0", patched(14, 0, 4)},
        {"huge width", patched(18, 0x7FFFFFFF, 4)},
        {"negative width", patched(18, uint32_t(-16), 4)},
        {"huge height", patched(22, 0x40000000, 4)},
        {"height 0", patched(22, 0, 4)},
        {"bit depth 7", patched(28, 7, 2)},
        {"8 bits with 300 colours", [&] {
             std::vector<char> b = patched(28, 8, 2);
             // The number of palette colours, at offset 46. 300 is stored as 44 and 1, more than
             // the 256 that 8 bits can address.
             b[46] = char(300 & 0xFF), b[47] = char(300 >> 8);
             return b;
         }()},
        {"compressed", patched(30, 1, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(file, c.bytes);
        CElementPicture picture;
        picture.Read(Table({{u"Location", u"FILE"}, {u"FileName", File()}, {u"Width", u"16"}}));
        EXPECT_FALSE(picture.HasPixels());
        // A bitmap resource has no file header, so the first 14 bytes are left off. The minimum
        // keeps the start within the shorter, empty case.
        std::vector<char> dib(c.bytes.begin() + long(std::min<size_t>(14, c.bytes.size())), c.bytes.end());
        // The container itself is written whole, so the refusal has to come from the bitmap inside
        // it. Both sources must turn down the same damage.
        ASSERT_TRUE(WriteContainer(library, u"Strip", dib));
        picture.Read(Table({{u"Location", u"RES"}, {u"FileName", Library()}, {u"ResName", u"Strip"}}));
        EXPECT_FALSE(picture.HasPixels());
    }
    // A shared library is no container: refused, and nothing of it runs.
    CElementPicture picture;
    char16_t self[4096];
    // With a null module this is the path of the test program itself, a file sure to exist, so the
    // refusal is not for want of a file.
    DWORD n = GetModuleFileNameW(nullptr, self, 4096);
    picture.Read(Table({{u"Location", u"RES"}, {u"FileName", std::u16string(self, n)}, {u"ResName", u"Strip"}}));
    EXPECT_FALSE(picture.HasPixels());
}

TEST(MenuFont, EightPointCyrillicTahoma)
{
    // Needed here as well, since this test does not use the Pictures fixture.
    KvGdiInstall();
    LOGFONTW font{};
    // GetObjectW returns the number of bytes written, so 0 means that the font handle was no good.
    ASSERT_NE(GetObjectW(dwnd::MenuFont(), sizeof font, &font), 0);
    // A negative height asks for character height without internal leading. 8 points at 96 dots
    // per inch are 8 * 96 / 72 = 10.67, rounded to 11.
    EXPECT_EQ(font.lfHeight, -11);
    EXPECT_EQ(font.lfWeight, 400);
    // The value of RUSSIAN_CHARSET, needed for the Cyrillic menu texts.
    EXPECT_EQ(font.lfCharSet, 204);
    EXPECT_EQ(font.lfPitchAndFamily, 16);
    EXPECT_EQ(std::u16string(font.lfFaceName), u"Tahoma");
}

}  // namespace
}  // namespace gui::test
