// Fonts and text: face names resolve to fixed DejaVu files, measurements are
// the same on every run and in every kind of device context, text metrics,
// DrawText layout and character placement.
#include "gdi_test_util.h"

#include <kvwin/paint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace kvgdi_test;

namespace {

// Asks the font layer which file a face resolves to and returns the bare file name, so the
// expectations hold wherever the fonts are installed.
std::string FileOf(const char16_t* face, int weight = FW_NORMAL, BYTE pitchAndFamily = 0)
{
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = weight;
    lf.lfPitchAndFamily = pitchAndFamily;
    // The terminator is not copied: the zeroed structure supplies it. A face name may therefore
    // have at most 31 characters, one less than lfFaceName holds.
    for (int i = 0; face[i]; ++i)
        lf.lfFaceName[i] = face[i];
    char path[512];
    KvFontFileOf(&lf, path, sizeof path);
    std::string p = path;
    // With no slash in the path, find_last_of gives npos, and adding 1 wraps it to 0, so the whole
    // string is returned.
    return p.substr(p.find_last_of('/') + 1);
}

TEST(Fonts, EveryFaceTheSystemNamesMapsToADejaVuFile)
{
    // The rows cover three rules. Known names match whatever their letter case; a face may bring
    // its own weight, as Haettenschweiler gets a bold file at FW_NORMAL; an unknown name falls
    // back by family and pitch, with FF_ROMAN giving the serif file, FIXED_PITCH the monospaced
    // one and neither of them the plain sans.
    struct Case {
        const char16_t* face;
        int weight;
        BYTE pitchAndFamily;
        const char* file;
    } cases[] = {
        {u"Tahoma", FW_NORMAL, 0, "DejaVuSansCondensed.ttf"},
        {u"tahoma", FW_BOLD, 0, "DejaVuSansCondensed-Bold.ttf"},
        {u"MS Shell Dlg", FW_NORMAL, 0, "DejaVuSansCondensed.ttf"},
        {u"Arial", FW_NORMAL, 0, "DejaVuSans.ttf"},
        {u"Arial", FW_BOLD, 0, "DejaVuSans-Bold.ttf"},
        {u"Times New Roman", FW_NORMAL, 0, "DejaVuSerifCondensed.ttf"},
        {u"Haettenschweiler", FW_NORMAL, 0, "DejaVuSansCondensed-Bold.ttf"},
        {u"Courier New", FW_NORMAL, 0, "DejaVuSansMono.ttf"},
        {u"No Such Face", FW_NORMAL, FF_ROMAN, "DejaVuSerif.ttf"},
        {u"No Such Face", FW_NORMAL, FIXED_PITCH, "DejaVuSansMono.ttf"},
        {u"No Such Face", FW_NORMAL, 0, "DejaVuSans.ttf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileOf(c.face, c.weight, c.pitchAndFamily), c.file);
}

// Measures with a temporary font and leaves the context as it was. The result is in the logical
// units of the context's mapping mode, so height must be given in those units too.
SIZE Extent(HDC dc, const char16_t* face, int height, const char16_t* text, int weight = FW_NORMAL)
{
    HFONT f = MakeFont(face, height, weight);
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s{};
    EXPECT_TRUE(GetTextExtentPoint32W(dc, text, (int)std::char_traits<char16_t>::length(text), &s));
    // The font has to leave the context before it is deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    return s;
}

// Pinned sizes: a change here means text would lay out differently than in
// documents and pictures made before, so it must be deliberate.
TEST(Fonts, TextExtentsArePinned)
{
    // A negative height asks for the character height and a positive one for the whole cell:
    // Tahoma at -11 gives a cell 13 high, while 16 gives exactly 16. The empty string has no width
    // but keeps the line height of 13.
    struct Case {
        const char16_t* face;
        int height;
        int weight;
        const char16_t* text;
        SIZE expected;
    } cases[] = {
        {u"Tahoma", -11, FW_NORMAL, u"Работа", {36, 13}},
        {u"Tahoma", -11, FW_BOLD, u"Работа", {40, 13}},
        {u"Arial", -13, FW_NORMAL, u"Planning and economics", {158, 15}},
        {u"Times New Roman", -16, FW_NORMAL, u"Сетевой график 2026", {163, 19}},
        {u"Haettenschweiler", -24, FW_NORMAL, u"Итого", {72, 28}},
        {u"Courier New", -20, FW_NORMAL, u"ABCDE", {60, 24}},
        {u"Tahoma", 16, FW_NORMAL, u"Cell height", {66, 16}},
        {u"Tahoma", -11, FW_NORMAL, u"", {0, 13}},
    };
    // Only the device context is needed: measuring is not limited by the 10 by 10 bitmap.
    Canvas canvas(10, 10);
    for (const Case& c : cases) {
        SIZE s = Extent(canvas.dc, c.face, c.height, c.text, c.weight);
        EXPECT_EQ(s.cx, c.expected.cx) << (const char*)kv_u8(c.text);
        EXPECT_EQ(s.cy, c.expected.cy) << (const char*)kv_u8(c.text);
    }
}

TEST(Fonts, MonospacedAdvancesFollowTheFontFile)
{
    // DejaVu Sans Mono advances 1233 of 2048 units per character.
    Canvas canvas(10, 10);
    for (int height : {-10, -20, -40})
        for (const char16_t* text : {u"A", u"ABCDEFGHIJ", u"Ж Ж Ж Ж"}) {
            int n = (int)std::char_traits<char16_t>::length(text);
            // The width is rounded once for the whole run, not per character. Ten characters at
            // -40 come to 10 * 1233 * 40 / 2048 = 240.8, so 241 is expected, while ten advances
            // rounded to 24 each would give 240.
            EXPECT_EQ(Extent(canvas.dc, u"Courier New", height, text).cx, std::lround(n * 1233.0 * -height / 2048));
        }
}

TEST(Fonts, TheSameTextMeasuresTheSameInEveryContext)
{
    KvGdiInstall();
    HFONT font = MakeFont(u"Tahoma", -11);
    Canvas memory(10, 10);
    HDC screen = GetDC(nullptr);
    // Slot 0 is the memory context, slot 1 the screen, and slots 2 and 3 are the same call without
    // a context. The repeat would show a result that differs between a first and a later call.
    SIZE sizes[4];
    for (int i = 0; i < 2; ++i) {
        HDC dc = i == 0 ? memory.dc : screen;
        HGDIOBJ old = SelectObject(dc, font);
        GetTextExtentPoint32W(dc, u"Работа", 6, &sizes[i]);
        // The one font is used in both contexts, so it is taken out of each before the next step
        // and before the deletion at the end.
        SelectObject(dc, old);
    }
    ReleaseDC(nullptr, screen);
    sizes[2] = KvTextExtent(nullptr, font, u"Работа", 6);
    sizes[3] = KvTextExtent(nullptr, font, u"Работа", 6);
    for (const SIZE& s : sizes) {
        EXPECT_EQ(s.cx, sizes[0].cx);
        EXPECT_EQ(s.cy, sizes[0].cy);
    }
    DeleteObject(font);
}

TEST(Fonts, HimetricMeasuresInHundredthsOfAMillimetre)
{
    Canvas canvas(10, 10);
    SIZE pixels = Extent(canvas.dc, u"Arial", -20, u"Работа");
    SetMapMode(canvas.dc, MM_HIMETRIC);
    // The same font made in HIMETRIC units: 20 px = 529 units at 96 dpi.
    SIZE himetric = Extent(canvas.dc, u"Arial", -529, u"Работа");
    // One inch is 2540 units and 96 pixels, so a pixel is about 26.5 units. The tolerance of 30
    // lets the two measurements differ by the rounding of roughly one pixel.
    EXPECT_NEAR(himetric.cx, pixels.cx * 2540.0 / 96, 30);
    EXPECT_NEAR(himetric.cy, pixels.cy * 2540.0 / 96, 30);
}

TEST(Fonts, TextMetricsDescribeTheCell)
{
    Canvas canvas(10, 10);
    // A weight and a character set other than the defaults, so that the checks below can tell that
    // the metrics report what the font was made with.
    HFONT f = MakeFont(u"Tahoma", -11, FW_BOLD, RUSSIAN_CHARSET);
    SelectObject(canvas.dc, f);
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    // Internal leading is the part of the cell above the character height. In a cell of 13, as
    // pinned above for this face in bold, it would be 2.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 11);  // the character height asked for
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    EXPECT_EQ(tm.tmCharSet, RUSSIAN_CHARSET);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    // A stock font takes the place of the test's font, which must not be selected when it is
    // deleted.
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
}

TEST(Fonts, AnsiLogFontKeepsItsSixtyBytes)
{
    // The structure is zeroed before the name is copied in, because the comparison below covers
    // all 60 bytes, including the tail of lfFaceName behind the terminator. The 60 bytes are 28 of
    // fields and 32 of face name.
    LOGFONTA a{};
    a.lfHeight = 10;
    a.lfWeight = FW_NORMAL;
    a.lfCharSet = RUSSIAN_CHARSET;
    std::strcpy(a.lfFaceName, "Times New Roman");
    HFONT f = CreateFontIndirectA(&a);
    ASSERT_NE(f, nullptr);
    unsigned char back[60];
    EXPECT_EQ(GetObjectA(f, sizeof back, back), 60);
    EXPECT_EQ(std::memcmp(back, &a, 60), 0);
    LOGFONTW w{};
    // The font made from the narrow structure is read back through the wide one, so the face name
    // has to be converted and not merely stored as bytes.
    EXPECT_EQ(GetObjectW(f, sizeof w, &w), (int)sizeof w);
    EXPECT_EQ(std::u16string(w.lfFaceName), u"Times New Roman");
    DeleteObject(f);
}

// Gives each test a white-box canvas with Tahoma at -11 selected, and the size of one known word
// in that font. The tests derive their expected widths and heights from that word instead of
// repeating pinned numbers.
class DrawTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        font = MakeFont(u"Tahoma", -11);
        old = SelectObject(canvas.dc, font);
        // Measured while the context still has its default mapping mode, so word is in pixels and
        // is no yardstick for a test that switches to another mode.
        GetTextExtentPoint32W(canvas.dc, u"Работа", 6, &word);
    }
    void TearDown() override
    {
        SelectObject(canvas.dc, old);
        DeleteObject(font);
    }
    Canvas canvas{200, 100};
    HFONT font = nullptr;
    HGDIOBJ old = nullptr;
    SIZE word{};
};

TEST_F(DrawTextTest, CalcRectMeasuresLinesAndWordBreaks)
{
    // With the word 36 wide, as pinned above, three words and two spaces fit into 200; 90 has room
    // for two words and 40 for one, which gives 1, 2 and 3 lines. A \r\n pair counts as one break,
    // and DT_SINGLELINE ignores breaks altogether.
    struct Case {
        const char16_t* text;
        UINT format;
        int width;  // of the rectangle given
        int lines;
    } cases[] = {
        {u"Работа", DT_SINGLELINE, 200, 1},
        {u"Работа Работа Работа", DT_WORDBREAK, 200, 1},
        {u"Работа Работа Работа", DT_WORDBREAK, 90, 2},
        {u"Работа Работа Работа", DT_WORDBREAK, 40, 3},
        {u"Работа\nРабота", 0, 200, 2},
        {u"Работа\r\nРабота\nРабота", 0, 200, 3},
        {u"Работа\nРабота", DT_SINGLELINE, 200, 1},
    };
    for (const Case& c : cases) {
        // The height starts at 0 and is filled in by DT_CALCRECT. As the top is 0 too, the new
        // bottom must equal the returned height.
        RECT r{0, 0, c.width, 0};
        int h = DrawTextW(canvas.dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(h, c.lines * word.cy) << (const char*)kv_u8(c.text) << " in " << c.width;
        EXPECT_EQ(r.bottom, h);
    }
}

TEST_F(DrawTextTest, CalcRectKeepsTheAxisDirectionOfHimetric)
{
    SetMapMode(canvas.dc, MM_HIMETRIC);
    // At 96 dpi, 423 units are about 16 pixels.
    HFONT f = MakeFont(u"Tahoma", -423);
    HGDIOBJ before = SelectObject(canvas.dc, f);
    TEXTMETRICW tm{};
    GetTextMetricsW(canvas.dc, &tm);
    // The rectangle starts with no height, top and bottom both at -2000, so the bottom read
    // afterwards comes from the measurement alone.
    RECT r{1000, -2000, 9000, -2000};
    int h = DrawTextW(canvas.dc, u"Работа\nРабота", -1, &r, DT_CALCRECT);
    EXPECT_NEAR(h, 2 * tm.tmHeight, 30);
    EXPECT_EQ(r.top, -2000);
    EXPECT_NEAR(r.bottom, -2000 - h, 30) << "y up: the text goes down from the top";
    EXPECT_GT(r.right, r.left);
    SelectObject(canvas.dc, before);
    DeleteObject(f);
    SetMapMode(canvas.dc, MM_TEXT);
}

TEST_F(DrawTextTest, PrefixesAreNotMeasuredAndDoubledAmpersandsStay)
{
    // The single ampersand in a is a prefix and takes no room, while DT_NOPREFIX in c makes it an
    // ordinary character and the text wider. In d the doubled ampersand stands for one, so it must
    // be as wide as the plain A&B measured without prefixes.
    RECT a{0, 0, 0, 0}, b{0, 0, 0, 0}, c{0, 0, 0, 0};
    DrawTextW(canvas.dc, u"&Работа", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc, u"Работа", -1, &b, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc, u"&Работа", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(c.right, b.right);
    RECT d{0, 0, 0, 0}, e{0, 0, 0, 0};
    DrawTextW(canvas.dc, u"A&&B", -1, &d, DT_CALCRECT | DT_SINGLELINE);
    DrawTextW(canvas.dc, u"A&B", -1, &e, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(d.right, e.right);
}

TEST_F(DrawTextTest, EndEllipsisShortensTextToTheRectangle)
{
    // DT_MODIFYSTRING writes the shortened text back, so this has to be a writable array, with
    // room to spare because the ellipsis may make a string longer.
    char16_t text[64] = u"Работа и отдых";
    RECT r{0, 0, 45, 20};
    DrawTextExW(canvas.dc, text, -1, &r, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    std::u16string shown(text);
    // Must stop the test here: with fewer than three characters the substr below would start out
    // of range and throw.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_EQ(shown.substr(0, 2), u"Ра");
    SIZE s{};
    GetTextExtentPoint32W(canvas.dc, shown.c_str(), (int)shown.size(), &s);
    EXPECT_LE(s.cx, 45);

    // The opposite case: text that fits must come back without an ellipsis, even though changing
    // it is allowed.
    char16_t fits[64] = u"Работа";
    RECT wide{0, 0, 200, 20};
    DrawTextExW(canvas.dc, fits, -1, &wide, DT_SINGLELINE | DT_END_ELLIPSIS | DT_MODIFYSTRING, nullptr);
    EXPECT_EQ(std::u16string(fits), u"Работа");
}

TEST_F(DrawTextTest, AlignmentPlacesTheInk)
{
    // Black text on white: the first inked column tells where the line starts.
    auto firstInk = [&](UINT format) {
        // Each call wipes the canvas first, or the ink of the previous alignment would be found
        // again.
        RECT all{0, 0, 200, 100};
        FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        RECT r{0, 0, 200, 20};
        DrawTextW(canvas.dc, u"Работа", -1, &r, format | DT_SINGLELINE);
        // Columns are the outer loop, so the first hit is the leftmost ink. The threshold of 128
        // passes over the faint edge pixels of anti-aliasing.
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 20; ++y)
                if (GetRValue(canvas.At(x, y)) < 128)
                    return x;
        return -1;
    };
    int left = firstInk(DT_LEFT), centre = firstInk(DT_CENTER), right = firstInk(DT_RIGHT);
    EXPECT_LE(left, 2);
    // The glyph's ink starts a little to the right of its origin, and left holds that offset, so
    // it is added here and below. For a word 36 wide the line starts at (200 - 36) / 2 = 82 when
    // centred and at 164 when aligned right.
    EXPECT_NEAR(centre, (200 - word.cx) / 2 + left, 2);
    EXPECT_NEAR(right, 200 - word.cx + left, 2);
}

TEST_F(DrawTextTest, CharacterPlacementJustifiesToTheMaximumExtent)
{
    // One text with a space, one with an underscore in its place and one short text without
    // either. The extent of 61 does not divide evenly among four characters, so the advances
    // cannot all be equal and must still add up exactly.
    struct Case {
        const char16_t* text;
        int maxExtent;
    } cases[] = {{u"План_работ", 120}, {u"План работ", 120}, {u"ПнВт", 61}};
    for (const Case& c : cases) {
        int n = (int)std::char_traits<char16_t>::length(c.text);
        int dx[32] = {};
        GCP_RESULTSW r{sizeof r};
        r.lpDx = dx;
        // On input this is the capacity of dx, so it must not exceed the array; the call needs it
        // to know how many advances it may write.
        r.nGlyphs = 32;
        DWORD v = GetCharacterPlacementW(canvas.dc, c.text, n, c.maxExtent, &r, GCP_JUSTIFY | GCP_MAXEXTENT);
        ASSERT_NE(v, 0u);
        // The low word of the result is the width of the placed text, the high word its height.
        EXPECT_EQ((int)LOWORD(v), c.maxExtent);
        EXPECT_EQ(r.nMaxFit, n);
        int sum = 0;
        for (int i = 0; i < n; ++i)
            sum += dx[i];
        EXPECT_EQ(sum, c.maxExtent) << (const char*)kv_u8(c.text);
    }
    // Too little room: only what fits is placed.
    int dx[32] = {};
    GCP_RESULTSW r{sizeof r};
    r.lpDx = dx;
    r.nGlyphs = 32;
    // Half the word's width and no GCP_JUSTIFY: nMaxFit must report some of the six characters,
    // but not all of them.
    GetCharacterPlacementW(canvas.dc, u"Работа", 6, word.cx / 2, &r, GCP_MAXEXTENT);
    EXPECT_GT(r.nMaxFit, 0);
    EXPECT_LT(r.nMaxFit, 6);
}

TEST_F(DrawTextTest, ExtTextOutUsesTheGivenAdvancesAndClips)
{
    RECT all{0, 0, 200, 100};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // These advances put the three characters at 0, 40 and 80, much further apart than their own
    // widths. The clip ends at 60, so the second is drawn and the third falls outside.
    const INT dx[] = {40, 40, 40};
    RECT clip{0, 0, 60, 30};
    SetBkMode(canvas.dc, TRANSPARENT);
    ExtTextOutW(canvas.dc, 0, 0, ETO_CLIPPED, &clip, u"ШШШ", 3, dx);
    auto inked = [&](int x0, int x1) {
        // The range is half open: x1 itself is not looked at.
        for (int x = x0; x < x1; ++x)
            for (int y = 0; y < 20; ++y)
                if (GetRValue(canvas.At(x, y)) < 128)
                    return true;
        return false;
    };
    EXPECT_TRUE(inked(0, 10));
    EXPECT_FALSE(inked(12, 38)) << "the gap the advances leave";
    EXPECT_TRUE(inked(40, 50));
    EXPECT_FALSE(inked(60, 120)) << "clipped";
}

}  // namespace
