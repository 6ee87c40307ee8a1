// Encodings, letter case, the number locale and the trace line.
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Checks the text helpers and the Windows-style calls beside them, mostly with tables of input and
// expected output. Code page 1251 and UTF-8 conversions are compared byte by byte, and Bytes turns
// a narrow string into spaced hex so that a mismatch is readable. Later tests cover letter case,
// comparison, number formatting and parsing, and the trace line. The chosen language and the
// environment outlive a single call, so the tests that change them put them back at the end.
std::string Bytes(std::string_view s)
{
    std::string out;
    char buf[4];
    // Unsigned, because a signed char holding 0xD0 would be sign-extended and format as FFFFFFD0,
    // cut short by the buffer.
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X", c);
        if (!out.empty())
            out += ' ';
        out += buf;
    }
    return out;
}

TEST(Cp1251, LineTypeNamesRoundTripWithTheirBytes)
{
    struct Case {
        std::u16string text;
        std::string bytes;
    } cases[] = {
        {u"Работа", "D0 E0 E1 EE F2 E0"},
        {u"Связь", "D1 E2 FF E7 FC"},
        {u"РаботыРесурсы", "D0 E0 E1 EE F2 FB D0 E5 F1 F3 F0 F1 FB"},
        {u"Ёлка ёж", "A8 EB EA E0 20 B8 E6"},
        {u"№ «x» – €", "B9 20 AB 78 BB 20 96 20 88"},
    };
    for (const Case& c : cases) {
        const std::string ansi = kv::ToAnsi(c.text);
        EXPECT_EQ(Bytes(ansi), c.bytes);
        EXPECT_EQ(kv::FromAnsi(ansi), c.text);
    }
}

TEST(Cp1251, EveryByteExceptTheUnmappedOneRoundTrips)
{
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, char(b));
        const std::u16string wide = kv::FromAnsi(one);
        ASSERT_EQ(wide.size(), 1u);
        // Code page 1251 has no character at 0x98, so it decodes to U+FFFD and the way back is not
        // checked for it.
        if (b == 0x98) {
            EXPECT_EQ(wide[0], u'\uFFFD');
            continue;
        }
        EXPECT_EQ(kv::ToAnsi(wide), one) << "byte " << b;
    }
    // Each character the code page lacks becomes one question mark, so two characters give two.
    EXPECT_EQ(kv::ToAnsi(u"日本"), "??");
}

TEST(Utf8, SurrogatePairsAndIllFormedInput)
{
    EXPECT_EQ(kv::ToUtf8(u"Работа"), "\xD0\xA0\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x82\xD0\xB0");
    EXPECT_EQ(kv::ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(kv::FromUtf8("\xF0\x9F\x98\x80"), u"\U0001F600");
    // Lone surrogates, overlong forms, encoded surrogates and truncation become U+FFFD.
    EXPECT_EQ(kv::ToUtf8(std::u16string(1, char16_t(0xD800)) + u"a"), "\xEF\xBF\xBD" "a");
    EXPECT_EQ(kv::ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
    // C0 cannot start a sequence and AF cannot stand alone, so each byte gets its own U+FFFD.
    EXPECT_EQ(kv::FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");
    // After ED only 80 to 9F may follow, so ED, A0 and 80 are rejected one by one and the x
    // survives.
    EXPECT_EQ(kv::FromUtf8("\xED\xA0\x80x"), u"\uFFFD\uFFFD\uFFFDx");
    // E2 82 is a good beginning of a three-byte form, so the cut sequence counts as one error, not
    // two.
    EXPECT_EQ(kv::FromUtf8("\xE2\x82"), u"\uFFFD");
    // The literal is split because \xFFb would be read as one longer hex escape.
    EXPECT_EQ(kv::FromUtf8("a\xFF" "b"), u"a\uFFFDb");
}

TEST(Conversions, MultiByteToWideCharSizesAndErrors)
{
    const char* ansi = "\xD0\xE0\xE1\xEE\xF2\xE0";  // Работа
    // A length of -1 counts the terminator, so 6 letters need 7 units; the explicit length of 6 in
    // the next call needs only 6.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0), 7);
    EXPECT_EQ(MultiByteToWideChar(CP_1251, 0, ansi, 6, nullptr, 0), 6);
    char16_t buf[8] = {};
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, buf, 8), 7);
    EXPECT_EQ(std::u16string(buf), u"Работа");

    // Cleared first so that an old error code cannot pass for the one expected from the short
    // buffer, which has 6 units where 7 are needed.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, -1, buf, 6), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    const char* utf8 = "\xD0\xA1\xD0\xB2";  // Св
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf), u"Св");

    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xFF", 1, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_UNICODE_TRANSLATION));
    // A source length of zero is a parameter error, not an empty conversion.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, ansi, 0, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(866, 0, ansi, -1, buf, 8), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Conversions, WideCharToMultiByteSizesAndDefaultCharacter)
{
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Связь", -1, nullptr, 0, nullptr, nullptr), 6);
    char buf[16] = {};
    // Starts as TRUE so that the FALSE checked below proves the call wrote it.
    BOOL used = TRUE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Связь", -1, buf, 16, nullptr, &used), 6);
    EXPECT_STREQ(buf, "\xD1\xE2\xFF\xE7\xFC");
    EXPECT_EQ(used, FALSE);

    // With an explicit length of 3 no terminator is written, so the result is read back by length.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a日b", 3, buf, 16, "#", &used), 3);
    EXPECT_EQ(std::string(buf, 3), "a#b");
    EXPECT_EQ(used, TRUE);

    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"Связь", -1, buf, 5, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));

    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"Ё", -1, buf, 16, nullptr, nullptr), 3);
    EXPECT_STREQ(buf, "\xD0\x81");
    // The same call succeeded without the last argument: for UTF-8, asking whether a default
    // character was used is itself an error.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"Ё", -1, buf, 16, nullptr, &used), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(Conversions, LastErrorIsPerThread)
{
    SetLastError(5);
    DWORD seen = 1;
    // Joining before seen is read keeps the two threads from racing. The new thread starts with 0
    // and does not see the 5 set here.
    std::thread([&] { seen = GetLastError(); }).join();
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(LetterCase, CyrillicLatinAndLatin1)
{
    // The rows mix pairs at different distances: р to Р is 0x20, ё to Ё is 0x50, ѡ to Ѡ is 1, and
    // ÿ maps to Ÿ outside Latin-1. In the last row × and ÷ lie 0x20 apart just as letters do, yet
    // they must stay unchanged.
    struct Case {
        std::u16string lower, upper;
    } cases[] = {
        {u"работа", u"РАБОТА"},
        {u"ёлка ё", u"ЁЛКА Ё"},
        {u"ђѓєѕіїјљњћќўџ", u"ЂЃЄЅІЇЈЉЊЋЌЎЏ"},
        {u"ѡѣҁґғӂӎӏӑӿ", u"ѠѢҀҐҒӁӍӀӐӾ"},
        {u"abc xyz", u"ABC XYZ"},
        {u"àéîõüþÿ", u"ÀÉÎÕÜÞŸ"},
        {u"÷×ß№123", u"÷×ß№123"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kv::ToUpper(c.lower), c.upper);
        EXPECT_EQ(kv::ToLower(c.upper), c.lower);
    }
    EXPECT_EQ(kv::ToUpper(u'҂'), u'҂');  // a sign, not a letter
}

TEST(LetterCase, WindowsCallsInPlace)
{
    char16_t wide[] = u"Ёжик в Tumane";
    EXPECT_EQ(CharUpperW(wide), wide);
    EXPECT_EQ(std::u16string(wide), u"ЁЖИК В TUMANE");
    CharLowerW(wide);
    EXPECT_EQ(std::u16string(wide), u"ёжик в tumane");
    // A pointer value below 0x10000 is taken as a single character, and the converted character
    // comes back in the same form.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(CharUpperW(reinterpret_cast<LPWSTR>(uintptr_t(u'я')))), uintptr_t(u'Я'));

    // The distance between cases varies in this code page too: B8 goes to A8, E6 to C6 and B3 to
    // B2, so no single offset would do.
    char ansi[] = "\xB8\xE6\xE8\xEA \xB3 Ab";  // ёжик і Ab
    CharUpperA(ansi);
    EXPECT_STREQ(ansi, "\xA8\xC6\xC8\xCA \xB2 AB");
    CharLowerA(ansi);
    EXPECT_STREQ(ansi, "\xB8\xE6\xE8\xEA \xB3 ab");
}

TEST(LetterCase, Comparisons)
{
    EXPECT_EQ(kv::CompareNoCase(u"Работа", u"РАБОТА"), 0);
    EXPECT_TRUE(kv::EqualsNoCase(u"ёж", u"ЁЖ"));
    // The texts agree up to the end of the shorter one, and then the shorter sorts first.
    EXPECT_LT(kv::CompareNoCase(u"Раб", u"работа"), 0);
    EXPECT_GT(kv::CompareNoCase(u"б", u"А"), 0);
    EXPECT_EQ(lstrcmpiW(u"Связь", u"СВЯЗЬ"), 0);
    // The order is by code unit: в (U+0432) is above В (U+0412). The result is exactly 1, not the
    // difference.
    EXPECT_EQ(lstrcmpW(u"Связь", u"СВЯЗЬ"), 1);
    EXPECT_EQ(lstrcmpW(u"a", u"b"), -1);
    // Null sorts below an empty string here; VarBstrCmp treats the two as equal.
    EXPECT_EQ(lstrcmpiW(nullptr, u""), -1);
    EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
    EXPECT_EQ(lstrlenW(u"Работа"), 6);
    EXPECT_EQ(lstrlenW(nullptr), 0);
}

class NumberLocaleTest : public ::testing::Test {
protected:
    // Drops the language a test chose, even when one of its checks failed, so the next test does
    // not inherit it.
    void TearDown() override { kv::SetUserLanguage(""); }
};

TEST_F(NumberLocaleTest, LanguageDecidesTheSeparators)
{
    kv::SetUserLanguage("ru");
    kv::NumberLocale ru = kv::UserNumberLocale();
    EXPECT_EQ(ru.decimalSeparator, u',');
    EXPECT_EQ(ru.thousandSeparator, u'\u00A0');
    EXPECT_EQ(ru.languageAbbrev, u"RUS");
    EXPECT_EQ(kv::GetUserDefaultLangIdKv(), 0x0419);

    kv::SetUserLanguage("en_US.UTF-8");
    kv::NumberLocale en = kv::UserNumberLocale();
    EXPECT_EQ(en.decimalSeparator, u'.');
    EXPECT_EQ(en.thousandSeparator, u',');
    EXPECT_EQ(en.languageAbbrev, u"ENU");
    EXPECT_EQ(kv::GetUserDefaultLangIdKv(), 0x0409);

    kv::SetUserLanguage("ru_RU.UTF-8");
    EXPECT_EQ(kv::UserNumberLocale().decimalSeparator, u',');
    kv::SetUserLanguage("rus");  // not a language code of ours
    EXPECT_EQ(kv::UserNumberLocale().decimalSeparator, u'.');
}

TEST_F(NumberLocaleTest, EnvironmentOrderWhenNotSet)
{
    const char* saved[4];
    const char* names[4] = {"KORVELT_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::string keep[4];
    for (int i = 0; i < 4; ++i) {
        // The text is copied into keep because the pointer from getenv may not survive the
        // unsetenv below. After that, saved only tells whether the variable was set.
        saved[i] = std::getenv(names[i]);
        if (saved[i])
            keep[i] = saved[i];
        unsetenv(names[i]);
    }
    // The environment is read at the first call after SetUserLanguage, and
    // kept until the next one.
    setenv("LANG", "ru_RU.UTF-8", 1);
    kv::SetUserLanguage("");
    EXPECT_EQ(kv::UserNumberLocale().languageAbbrev, u"RUS");
    setenv("LC_ALL", "C", 1);
    // Still Russian: the new LC_ALL is not looked at until SetUserLanguage drops the kept answer.
    EXPECT_EQ(kv::UserNumberLocale().languageAbbrev, u"RUS");
    kv::SetUserLanguage("");
    EXPECT_EQ(kv::UserNumberLocale().languageAbbrev, u"ENU");
    // KORVELT_LANG wins over LC_ALL, which has just won over LANG.
    setenv("KORVELT_LANG", "ru", 1);
    kv::SetUserLanguage("");
    EXPECT_EQ(kv::UserNumberLocale().languageAbbrev, u"RUS");
    // The checks above are EXPECT, which do not return early, so the variables are put back even
    // after a failure. TearDown then drops the language read from the test's own settings.
    for (int i = 0; i < 4; ++i) {
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

TEST(NumberText, FormatDouble)
{
    // -0.125 and 2.5 are exact ties in binary and go to the even digit, giving -0,12 and 2.
    // Thousands are not grouped.
    struct Case {
        double v;
        int decimals;
        char16_t sep;
        std::u16string expected;
    } cases[] = {
        {1.5, 2, u',', u"1,50"},   {1.5, 2, u'.', u"1.50"}, {-0.125, 2, u',', u"-0,12"},
        {2.5, 0, u'.', u"2"},      {1234567.891, 1, u',', u"1234567,9"}, {0, 3, u'.', u"0.000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::FormatDouble(c.v, c.decimals, c.sep), c.expected) << c.v;
}

TEST(NumberText, ParseDoubleAcceptsEitherSeparator)
{
    // The dot is accepted with either separator, the comma only when it is the separator, so "1,5"
    // with a dot stops after the 1. Leading spaces count as consumed: "  -2,25xyz" gives 2 + 5 =
    // 7. An exponent without digits is left unread. Numbers out of range are consumed whole and
    // give infinity or zero.
    struct Case {
        std::u16string text;
        char16_t sep;
        double value;
        size_t consumed;
    } cases[] = {
        {u"1,5", u',', 1.5, 3},       {u"1.5", u',', 1.5, 3},         {u"  -2,25xyz", u',', -2.25, 7},
        {u"1e3", u'.', 1000, 3},      {u"1e", u'.', 1, 1},            {u".5", u'.', 0.5, 2},
        {u"7.", u'.', 7, 2},          {u"1,5", u'.', 1, 1},           {u"+3", u'.', 3, 2},
        {u"1e400", u'.', HUGE_VAL, 5}, {u"1e-400", u'.', 0, 6},
    };
    for (const Case& c : cases) {
        // No row expects -99, so a value that was never written shows up.
        double v = -99;
        EXPECT_EQ(kv::ParseDouble(c.text, c.sep, v), c.consumed) << kv::ToUtf8(c.text);
        EXPECT_EQ(v, c.value) << kv::ToUtf8(c.text);
    }
    // Without a digit nothing is consumed, and v must keep its 42 through all four calls.
    double v = 42;
    EXPECT_EQ(kv::ParseDouble(u"abc", u'.', v), 0u);
    EXPECT_EQ(kv::ParseDouble(u"", u'.', v), 0u);
    EXPECT_EQ(kv::ParseDouble(u"-", u'.', v), 0u);
    EXPECT_EQ(kv::ParseDouble(u".", u'.', v), 0u);
    EXPECT_EQ(v, 42);
}

TEST(Trace, WritesCategoryMessageAndUtf8Text)
{
    testing::internal::CaptureStdout();
    // The form without a category writes "General".
    kv::Trace(u"Пересчёт завершён");
    kv::Trace("Recalc", u"x");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "General: Message: Пересчёт завершён\n"
              "Recalc: Message: x\n");
}

}  // namespace
