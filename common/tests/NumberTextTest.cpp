/*
 * Checks conversions between numbers and text: reading with a comma or a point, writing with the
 * separator of the chosen language, appending whole numbers, and a reader that reports how far a
 * text was a number. It also checks the converter that holds its UTF-16 and code page 1251 results
 * in buffers of its own. Tests that choose a language call the setter once more when done, so
 * their choice does not reach the tests after them.
 */
#include "common/NumberText.h"
#include "common/StringConverter.h"

#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

using namespace common;

namespace {

// The parameter is the user's language. The same cases run under each one with the same expected
// values, so reading must not depend on it.
class NumberTextTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { kv::SetUserLanguage(GetParam()); }
    void TearDown() override { kv::SetUserLanguage(""); }
};

}  // namespace

TEST_P(NumberTextTest, ReadsEitherSeparator)
{
    struct Case {
        const char16_t* text;
        // Returned when no number starts the text, as for "abc". Text after a number is ignored:
        // "8 шт" gives 8.
        double fallback;
        double expected;
    } cases[] = {
        {u"12.5", -1, 12.5}, {u"12,5", -1, 12.5}, {u"abc", 7, 7},     {u"", 7, 7},
        {u"  -3,25", 0, -3.25}, {u"100", 0, 100}, {u"1.5e2", 0, 150}, {u"8 шт", 0, 8},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(LocaleTextToDouble(c.text, c.fallback), c.expected) << kv::ToUtf8(c.text);
    EXPECT_DOUBLE_EQ(LocaleTextToDoubleA("12,5", -1), 12.5);
    EXPECT_DOUBLE_EQ(LocaleTextToDoubleA("x", 4), 4);
}

INSTANTIATE_TEST_SUITE_P(Languages, NumberTextTest, ::testing::Values("ru", "en"));

TEST(NumberText, WritesShortTextInTheUsersLocale)
{
    struct Case {
        const char* language;
        double value;
        // An upper bound rather than a fixed width: 12.5 with 6 gives "12,5" and 3 with 2 gives
        // "3". A value of -1 rounds to six places, so 0.1234567 becomes "0,123457".
        int decimals;
        const char16_t* expected;
    } cases[] = {
        {"ru", 12.5, 6, u"12,5"},       {"en", 12.5, 6, u"12.5"},     {"ru", 3, 2, u"3"},
        {"ru", 100, 0, u"100"},         {"ru", 0.1234567, -1, u"0,123457"},
        {"en", -0.5, 3, u"-0.5"},       {"en", 10, 6, u"10"},         {"en", 1e20, 2, u"100000000000000000000"},
        {"en", 1e300, 6, nullptr},  // longer than any fixed buffer: checked by length below
    };
    for (const Case& c : cases) {
        kv::SetUserLanguage(c.language);
        const std::u16string text = DoubleToText(c.value, c.decimals);
        // 1e300 has 301 digits before the point, and the length also shows that no separator or
        // zeros follow them.
        if (c.expected)
            EXPECT_EQ(kv::ToUtf8(text), kv::ToUtf8(c.expected)) << c.value;
        else
            EXPECT_EQ(text.size(), 301u);
    }
    kv::SetUserLanguage("");
}

TEST(StringConverter, ConvertsAndOwnsItsBuffers)
{
    CStringConverter conv;
    // Null gives null and takes no buffer, which is why both counts are still zero afterwards.
    EXPECT_EQ(conv.ToNarrow(nullptr), nullptr);
    EXPECT_EQ(conv.BstrToNarrow(nullptr), nullptr);
    EXPECT_EQ(conv.CopyNarrow(nullptr), nullptr);
    EXPECT_EQ(conv.ToWide(nullptr), nullptr);
    EXPECT_EQ(conv.NarrowCount(), 0u);
    EXPECT_EQ(conv.WideCount(), 0u);

    const char* narrow = conv.ToNarrow(u"Работа");
    EXPECT_EQ(std::string(narrow), "\xD0\xE0\xE1\xEE\xF2\xE0");  // code page 1251
    BSTR b = SysAllocString(u"Связь");
    EXPECT_EQ(std::string(conv.BstrToNarrow(b)), "\xD1\xE2\xFF\xE7\xFC");
    // The BSTR stays the test's own; the converter owns just the narrow text it made from it.
    SysFreeString(b);
    EXPECT_EQ(std::string(conv.CopyNarrow("abc")), "abc");
    const char16_t* wide = conv.ToWide("\xCC\xE0\xF8\xE8\xED\xE0");
    EXPECT_EQ(std::u16string(wide), u"Машина");
    // Every conversion that succeeded holds its own buffer, the plain copy included. The pointers
    // returned so far must not be used after FreeBuffers.
    EXPECT_EQ(conv.NarrowCount(), 3u);
    EXPECT_EQ(conv.WideCount(), 1u);
    conv.FreeBuffers();
    EXPECT_EQ(conv.NarrowCount(), 0u);
    EXPECT_EQ(conv.WideCount(), 0u);
}

TEST(WholeNumberText, AppendsWhatPrintfWrites)
{
    // LLONG_MIN has no positive counterpart in long long, so its digits cannot be had by simply
    // negating it. The leading "x" shows that the text is appended to and not replaced.
    for (long long v : {0LL, 7LL, -7LL, 1000LL, 2147483647LL, -2147483648LL, LLONG_MAX, LLONG_MIN}) {
        std::u16string text = u"x";
        common::AppendWholeNumber(text, v);
        EXPECT_EQ(text, u"x" + kv::FromUtf8(std::to_string(v)));
    }
}

TEST(TextNumber, ReadsAsTheTextTypeDoes)
{
    struct Case {
        const char16_t* text;
        // "ok" needs the whole text to be a number, trailing spaces aside; "written" says that a
        // value was stored. "12дн" stores 12 and still fails, and "1e999" fails but stores
        // infinity.
        bool ok, written;
        double value;
    } cases[] = {
        {u"12", true, true, 12},      {u"1,5 ", true, true, 1.5},  {u"1.5", true, true, 1.5},
        {u"-0,25", true, true, -0.25}, {u"12дн", false, true, 12},  {u"", false, false, 0},
        {u"   ", false, false, 0},    {u"abc", false, false, 0},   {u"1e999", false, true, INFINITY},
    };
    for (const Case& c : cases) {
        const common::STextNumber n = common::ReadTextNumber(c.text);
        EXPECT_EQ(n.ok, c.ok) << kv::ToUtf8(c.text);
        EXPECT_EQ(n.written, c.written) << kv::ToUtf8(c.text);
        if (c.written) {
            EXPECT_EQ(n.value, c.value) << kv::ToUtf8(c.text);
        }
    }
}
