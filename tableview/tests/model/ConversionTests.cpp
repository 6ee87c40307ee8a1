// Lengths between 0.01 mm and screen pixels, and texts between UTF-16 and
// code page 1251 in buffers owned by a list.
#include <gtest/gtest.h>

#include "Himetric.h"
#include "model/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace tavrin::model::test {
namespace {

// Checks the two unit conversions by going there and back. Lengths go from pixels to 0.01 mm and
// return, and may end up at most one pixel off after rounding. Texts go from UTF-16 to code page
// 1251 and must return unchanged when 1251 has all their characters. The CConversionBuffers handed
// to the text conversions counts one more buffer per non-null input, and must outlive the use of
// the returned pointers.
TEST(HimetricConversion, PixelsSurviveTheRoundTripAndStayPositive)
{
    for (int pixels = 0; pixels <= 2000; ++pixels) {
        int x = pixels, y = pixels;
        DeviceToHimetric(&x, &y);
        ASSERT_GE(x, 0);
        ASSERT_GE(y, 0);
        if (pixels > 0) {
            ASSERT_GT(x, 0) << pixels;
            ASSERT_GT(y, 0) << pixels;
        }
        HimetricToDevice(&x, &y);
        ASSERT_LE(std::abs(x - pixels), 1) << pixels;
        ASSERT_LE(std::abs(y - pixels), 1) << pixels;
    }
}

TEST(HimetricConversion, NullPointersAndRectangles)
{
    // Either pointer may be null and the other axis is still converted. Equal results also show
    // that both axes use the same scale.
    int x = 100;
    DeviceToHimetric(&x, nullptr);
    int y = 100;
    DeviceToHimetric(nullptr, &y);
    EXPECT_EQ(x, y);
    HimetricToDevice(nullptr, &y);
    HimetricToDevice(&x, nullptr);
    EXPECT_EQ(x, y);
    EXPECT_NEAR(x, 100, 1);

    int a = 0, b = 0;
    int c = 1000, d = 2540;
    HimetricToDevice(&a, &b);
    HimetricToDevice(&c, &d);
    // Right and bottom differ on purpose, so swapped axes would fail the comparison with the
    // separately converted points.
    RECT rect{0, 0, 1000, 2540};
    HimetricRectToDevice(nullptr, &rect);
    EXPECT_EQ(rect.left, a);
    EXPECT_EQ(rect.top, b);
    EXPECT_EQ(rect.right, c);
    EXPECT_EQ(rect.bottom, d);
    EXPECT_GT(rect.bottom, rect.right);
    HimetricRectToDevice(nullptr, nullptr);
}

TEST(TextConversion, NullGivesNullAndRecordsNothing)
{
    CConversionBuffers buffers;
    EXPECT_EQ(WideToAnsi(nullptr, buffers), nullptr);
    EXPECT_EQ(AnsiToWide(nullptr, buffers), nullptr);
    EXPECT_EQ(buffers.Count(), 0u);
}

TEST(TextConversion, CyrillicSurvivesTheRoundTrip)
{
    CConversionBuffers buffers;
    const std::u16string text = u"Смета №5, объект «Дом»";
    const char* ansi = WideToAnsi(text.c_str(), buffers);
    ASSERT_NE(ansi, nullptr);
    // Every character here, № and the quotation marks included, is one byte in 1251.
    EXPECT_EQ(std::strlen(ansi), text.size());
    EXPECT_EQ(uint8_t(ansi[0]), 0xD1);  // С in 1251
    const char16_t* back = AnsiToWide(ansi, buffers);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::u16string(back), text);
    EXPECT_EQ(buffers.Count(), 2u);

    // Unlike null, an empty text gets a buffer of its own that holds just the terminator.
    const char* empty = WideToAnsi(u"", buffers);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(*empty, 0);
    EXPECT_EQ(buffers.Count(), 3u);
}

TEST(TextConversion, AnsiLengthCountsOneBytePerCharacter)
{
    EXPECT_EQ(AnsiLength(u""), 0);
    EXPECT_EQ(AnsiLength(u"Дом 12"), 6);
    EXPECT_EQ(AnsiLength(u"a\u4E2Db"), 3);  // a character 1251 lacks is one '?'
}

}  // namespace
}  // namespace tavrin::model::test
