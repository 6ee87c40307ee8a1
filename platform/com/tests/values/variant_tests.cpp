// VARIANT life cycle, VariantChangeType and VarBstrCmp.
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "test_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Exercises the VARIANT functions through tables of source value, target type, expected result
// code and expected value. NumberOf and Describe read a variant of whatever type as a double or as
// text, so one loop can check and report every row of a table. Typed and Currency build sources
// that the kv::Variant constructors are not used for here. Tests whose result depends on
// separators or words hold a LanguageScope while they convert. The later tests follow ownership:
// conversion in place, references, objects, copies, and at the end string comparison.
double NumberOf(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I1: return v.cVal;
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    // A double holds integers exactly only up to 2^53, so the limits of the 64-bit types are
    // compared as bits in a test of their own.
    case VT_I8: return double(v.llVal);
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_UI8: return double(v.ullVal);
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    case VT_DATE: return v.date;
    case VT_BOOL: return v.boolVal;
    // Gives the raw count of ten-thousandths, not the amount: 1.2346 is returned as 12346, and the
    // tables expect it in that form.
    case VT_CY: return double(v.cyVal.int64);
    case VT_ERROR: return v.scode;
    // NaN is equal to nothing, itself included, so a result of an unexpected type cannot pass an
    // equality check.
    default: return std::nan("");
    }
}

std::string Describe(const VARIANT& v)
{
    // Takes the length from the BSTR itself, so zero characters inside the text are kept and a
    // null BSTR reads as empty.
    if (v.vt == VT_BSTR)
        return "\"" + kv::ToUtf8(std::u16string_view(v.bstrVal, SysStringLen(v.bstrVal))) + "\"";
    return "vt " + std::to_string(v.vt) + " " + std::to_string(NumberOf(v));
}

struct TextToNumber {
    const char16_t* text;
    VARTYPE vt;
    HRESULT hr;
    // In the units of NumberOf, so ten-thousandths for VT_CY. It is not compared in rows that
    // expect a failure.
    double value;
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a count to
// keep in step.
template <size_t N>
void Check(const TextToNumber (&cases)[N])
{
    for (const TextToNumber& c : cases) {
        kv::Variant src(c.text);
        // Starts as VT_EMPTY, which is what the failure branch looks for afterwards.
        kv::Variant out;
        const HRESULT hr = VariantChangeType(&out, &src, 0, c.vt);
        EXPECT_EQ(hr, c.hr) << kv::ToUtf8(c.text) << " to vt " << c.vt;
        // The value is read only after the expected success; after a failure the destination holds
        // no converted number to compare.
        if (SUCCEEDED(hr) && hr == c.hr) {
            EXPECT_EQ(out.vt, c.vt) << kv::ToUtf8(c.text);
            EXPECT_EQ(NumberOf(out), c.value) << kv::ToUtf8(c.text) << " to vt " << c.vt;
        } else {
            EXPECT_EQ(out.vt, VT_EMPTY) << "a failed conversion leaves the destination alone";
        }
    }
}

// One source with its expected text in each language. The flags go to VariantChangeType as they
// are and matter for the Boolean rows.
struct ToText {
    kv::Variant value;
    USHORT flags;
    std::u16string ru;
    std::u16string en;
};

kv::Variant Typed(VARTYPE vt, double v)
{
    kv::Variant out;
    kv::Variant r8(v);
    // Uses the function under test to build the source, so the value must fit the type. EXPECT is
    // used because ASSERT returns without a value and does not compile in a function that returns
    // one.
    EXPECT_EQ(VariantChangeType(&out, &r8, 0, vt), S_OK);
    return out;
}

// Takes ten-thousandths and sets the field directly, without any rounding: Currency(12345) is
// 1.2345.
kv::Variant Currency(int64_t cy)
{
    kv::Variant v;
    v.vt = VT_CY;
    v.cyVal.int64 = cy;
    return v;
}

TEST(VariantChangeType, TextToNumbersRussian)
{
    LanguageScope ru("ru");
    // Both the no-break space and the plain space group thousands. Unlike in ParseDouble, a dot is
    // a mismatch here, and so is anything left over after the number. Integers round ties to even:
    // 2,5 gives 2 and 3,5 gives 4. For VT_CY, 1,23456 is 12345.6 ten-thousandths and becomes
    // 12346. A bare day number such as 36526 is not accepted as a date.
    const TextToNumber cases[] = {
        {u"1,5", VT_R8, S_OK, 1.5},
        {u" -12,25 ", VT_R8, S_OK, -12.25},
        {u"1\u00A0234,5", VT_R8, S_OK, 1234.5},
        {u"1 234", VT_I4, S_OK, 1234},
        {u"1.5", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {u"1,5e3", VT_R8, S_OK, 1500},
        {u"2,5", VT_I4, S_OK, 2},
        {u"3,5", VT_I4, S_OK, 4},
        {u"-2,5", VT_I2, S_OK, -2},
        {u"127", VT_I1, S_OK, 127},
        {u"128", VT_I1, DISP_E_OVERFLOW, 0},
        {u"255", VT_UI1, S_OK, 255},
        {u"256", VT_UI1, DISP_E_OVERFLOW, 0},
        {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
        {u"4294967295", VT_UI4, S_OK, 4294967295.0},
        {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {u"1e400", VT_R8, DISP_E_OVERFLOW, 0},
        {u"1e39", VT_R4, DISP_E_OVERFLOW, 0},
        {u"0,1", VT_R4, S_OK, 0.1f},
        {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"12abc", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u",", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {u"1,23456", VT_CY, S_OK, 12346},
        {u"36526", VT_DATE, DISP_E_TYPEMISMATCH, 0},
    };
    Check(cases);
}

TEST(VariantChangeType, TextToNumbersEnglish)
{
    LanguageScope en("en");
    // The comma is dropped as a group separator wherever it stands, so "1,5" is 15, while the
    // Russian table reads the same text as 1.5. The VT_UI2 and VT_I2 rows stand at or just beyond
    // the limits of those types.
    const TextToNumber cases[] = {
        {u"1.5", VT_R8, S_OK, 1.5},
        {u"1,234.5", VT_R8, S_OK, 1234.5},
        {u"1,5", VT_R8, S_OK, 15},  // the comma groups thousands here
        {u"0.5", VT_I4, S_OK, 0},
        {u"1.5", VT_I4, S_OK, 2},
        {u"-1.5", VT_I4, S_OK, -2},
        {u"1e3", VT_UI2, S_OK, 1000},
        {u"65536", VT_UI2, DISP_E_OVERFLOW, 0},
        {u"-32768", VT_I2, S_OK, -32768},
        {u"-32769", VT_I2, DISP_E_OVERFLOW, 0},
    };
    Check(cases);
}

TEST(VariantChangeType, TextToSixtyFourBitIntegersIsExact)
{
    // Going through a double would turn 9223372036854775807 into 9223372036854775808 and make it
    // overflow. "-0" fits an unsigned type because its value is not below zero.
    struct Case {
        const char16_t* text;
        VARTYPE vt;
        HRESULT hr;
        uint64_t bits;
    } cases[] = {
        {u"9223372036854775807", VT_I8, S_OK, uint64_t(INT64_MAX)},
        {u"-9223372036854775808", VT_I8, S_OK, uint64_t(INT64_MIN)},
        {u"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
        {u"18446744073709551615", VT_UI8, S_OK, UINT64_MAX},
        {u"18446744073709551616", VT_UI8, DISP_E_OVERFLOW, 0},
        {u"-0", VT_UI8, S_OK, 0},
    };
    for (const Case& c : cases) {
        kv::Variant src(c.text);
        kv::Variant out;
        EXPECT_EQ(VariantChangeType(&out, &src, 0, c.vt), c.hr) << kv::ToUtf8(c.text);
        if (c.hr == S_OK) {
            // ullVal shares its storage with llVal, so one comparison of bits serves both the
            // signed and the unsigned rows.
            EXPECT_EQ(out.ullVal, c.bits) << kv::ToUtf8(c.text);
        }
    }
}

TEST(VariantChangeType, NumbersToTextInBothLocales)
{
    // Doubles show at most 15 significant digits and VT_R4 shows 7, so 16777216 becomes
    // 1,677722E+07. A whole number that needs 16 digits, such as 1e15, switches to the exponent
    // form; on the small side 0.0001 is still written out and 0.00001 is not. True is -1 as text
    // unless a flag asks for a word, and only VARIANT_LOCALBOOL makes that word follow the
    // language.
    const ToText cases[] = {
        {kv::Variant(1.5), 0, u"1,5", u"1.5"},
        {kv::Variant(-0.1), 0, u"-0,1", u"-0.1"},
        {kv::Variant(1.0 / 3), 0, u"0,333333333333333", u"0.333333333333333"},
        {kv::Variant(123456789012345.0), 0, u"123456789012345", u"123456789012345"},
        {kv::Variant(1e15), 0, u"1E+15", u"1E+15"},
        {kv::Variant(1.25e20), 0, u"1,25E+20", u"1.25E+20"},
        {kv::Variant(0.0001), 0, u"0,0001", u"0.0001"},
        {kv::Variant(-0.00001), 0, u"-1E-05", u"-1E-05"},
        {kv::Variant(0.0), 0, u"0", u"0"},
        {Typed(VT_R4, 0.1), 0, u"0,1", u"0.1"},
        {Typed(VT_R4, 16777216.0), 0, u"1,677722E+07", u"1.677722E+07"},
        {kv::Variant(LONG(-42)), 0, u"-42", u"-42"},
        {Typed(VT_UI1, 200), 0, u"200", u"200"},
        {Currency(12345), 0, u"1,2345", u"1.2345"},
        {Currency(-5000), 0, u"-0,5", u"-0.5"},
        {Currency(70000), 0, u"7", u"7"},
        {kv::Variant(true), 0, u"-1", u"-1"},
        {kv::Variant(false), 0, u"0", u"0"},
        {kv::Variant(true), VARIANT_ALPHABOOL, u"True", u"True"},
        {kv::Variant(false), VARIANT_ALPHABOOL, u"False", u"False"},
        {kv::Variant(true), VARIANT_LOCALBOOL, u"Истина", u"True"},
        {kv::Variant(), 0, u"", u""},
    };
    for (const char* language : {"ru", "en"}) {
        LanguageScope scope(language);
        for (const ToText& c : cases) {
            kv::Variant out;
            // ASSERT, because the lines below read bstrVal, which holds a string only after a
            // successful conversion.
            ASSERT_EQ(VariantChangeType(&out, &c.value, c.flags, VT_BSTR), S_OK) << Describe(c.value);
            ASSERT_EQ(out.vt, VT_BSTR);
            EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), language[0] == 'r' ? c.ru : c.en) << Describe(c.value);
        }
    }
}

TEST(VariantChangeType, NumbersToTextToNumbersKeepTheValue)
{
    for (const char* language : {"ru", "en"}) {
        LanguageScope scope(language);
        // None of these needs more than 15 significant digits, so the text form loses nothing. A
        // value such as 1.0 / 3 would not come back the same.
        for (double v : {0.1, -1234.5678, 1e-7, 6.02214076e23, 123456789.123456}) {
            kv::Variant text;
            kv::Variant src(v);
            ASSERT_EQ(VariantChangeType(&text, &src, 0, VT_BSTR), S_OK);
            kv::Variant back;
            ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_R8), S_OK) << Describe(text);
            EXPECT_DOUBLE_EQ(back.dblVal, v);
        }
    }
}

TEST(VariantChangeType, RealsRoundHalfToEvenIntoIntegers)
{
    // Rounding comes before the range check: 254.5 goes to 254 and fits VT_UI1, while 255.5 goes
    // to 256 and overflows; -0.4 becomes 0, but -0.6 becomes -1 and is refused. In the same way
    // -2147483648.5 ties to the even -2147483648 and fits VT_I4. NaN is reported as an overflow.
    // Dates keep their fraction, and the last day is valid up to midnight: 2958465.5 passes and
    // 2958466 does not.
    struct Case {
        double value;
        VARTYPE vt;
        HRESULT hr;
        double expected;
    } cases[] = {
        {0.5, VT_I4, S_OK, 0},
        {1.5, VT_I4, S_OK, 2},
        {2.5, VT_I4, S_OK, 2},
        {-0.5, VT_I4, S_OK, 0},
        {-1.5, VT_I4, S_OK, -2},
        {-2.5, VT_I2, S_OK, -2},
        {2.4999999, VT_I4, S_OK, 2},
        {2.5000001, VT_I4, S_OK, 3},
        {254.5, VT_UI1, S_OK, 254},
        {255.5, VT_UI1, DISP_E_OVERFLOW, 0},
        {-0.4, VT_UI1, S_OK, 0},
        {-0.6, VT_UI1, DISP_E_OVERFLOW, 0},
        {2147483647.4, VT_I4, S_OK, 2147483647},
        {2147483647.5, VT_I4, DISP_E_OVERFLOW, 0},
        {-2147483648.5, VT_I4, S_OK, -2147483648.0},
        {-2147483649.0, VT_INT, DISP_E_OVERFLOW, 0},
        {4294967295.0, VT_UINT, S_OK, 4294967295.0},
        {9.3e18, VT_I8, DISP_E_OVERFLOW, 0},
        {std::nan(""), VT_I4, DISP_E_OVERFLOW, 0},
        {1.23456, VT_CY, S_OK, 12346},
        {1e300, VT_CY, DISP_E_OVERFLOW, 0},
        {1e39, VT_R4, DISP_E_OVERFLOW, 0},
        {2958465.5, VT_DATE, S_OK, 2958465.5},
        {2958466.0, VT_DATE, DISP_E_OVERFLOW, 0},
        {-657434.5, VT_DATE, S_OK, -657434.5},
        {-657435.0, VT_DATE, DISP_E_OVERFLOW, 0},
    };
    for (const Case& c : cases) {
        kv::Variant src(c.value);
        kv::Variant out;
        EXPECT_EQ(VariantChangeType(&out, &src, 0, c.vt), c.hr) << c.value << " to vt " << c.vt;
        if (c.hr == S_OK) {
            EXPECT_EQ(NumberOf(out), c.expected) << c.value << " to vt " << c.vt;
        }
    }
}

TEST(VariantChangeType, IntegersBetweenTypes)
{
    // Currency rounds as reals do: 25000 is 2.5 and gives 2, 35000 is 3.5 and gives 4, and -15001
    // is just past -1.5 and gives -2. Going to VT_CY multiplies by 10000, so 7 is stored as 70000.
    // An empty variant counts as zero.
    struct Case {
        kv::Variant value;
        VARTYPE vt;
        HRESULT hr;
        double expected;
    } cases[] = {
        {kv::Variant(LONG(70000)), VT_I2, DISP_E_OVERFLOW, 0},
        {kv::Variant(LONG(-1)), VT_UI4, DISP_E_OVERFLOW, 0},
        {kv::Variant(LONG(-1)), VT_I8, S_OK, -1},
        {Typed(VT_UI4, 4294967295.0), VT_I4, DISP_E_OVERFLOW, 0},
        {Typed(VT_UI4, 4294967295.0), VT_I8, S_OK, 4294967295.0},
        {Typed(VT_UI1, 255), VT_I1, DISP_E_OVERFLOW, 0},
        {Currency(25000), VT_I4, S_OK, 2},
        {Currency(35000), VT_I4, S_OK, 4},
        {Currency(-25000), VT_I4, S_OK, -2},
        {Currency(-15001), VT_I4, S_OK, -2},
        {Currency(12345), VT_R8, S_OK, 1.2345},
        {kv::Variant(LONG(7)), VT_CY, S_OK, 70000},
        {kv::Variant(36526.25, VT_DATE), VT_R8, S_OK, 36526.25},
        {kv::Variant(), VT_I4, S_OK, 0},
        {kv::Variant(), VT_R8, S_OK, 0},
    };
    for (const Case& c : cases) {
        kv::Variant out;
        EXPECT_EQ(VariantChangeType(&out, &c.value, 0, c.vt), c.hr) << Describe(c.value) << " to vt " << c.vt;
        if (c.hr == S_OK) {
            EXPECT_EQ(NumberOf(out), c.expected) << Describe(c.value) << " to vt " << c.vt;
        }
    }
}

TEST(VariantChangeType, Booleans)
{
    LanguageScope ru("ru");
    // True is -1 with all bits set, so the unsigned types receive 255 and 65535 instead of an
    // overflow, unlike a LONG of -1. In the other direction a number is compared with zero before
    // any rounding, so 0.25 and a single ten-thousandth are both true. Text may be a word, with
    // spaces around it, or a number in the current language.
    struct Case {
        kv::Variant value;
        VARTYPE vt;
        HRESULT hr;
        double expected;
    } cases[] = {
        {kv::Variant(LONG(5)), VT_BOOL, S_OK, VARIANT_TRUE},
        {kv::Variant(0.0), VT_BOOL, S_OK, VARIANT_FALSE},
        {kv::Variant(0.25), VT_BOOL, S_OK, VARIANT_TRUE},
        {kv::Variant(true), VT_I4, S_OK, -1},
        {kv::Variant(true), VT_R8, S_OK, -1},
        {kv::Variant(true), VT_UI1, S_OK, 255},
        {kv::Variant(true), VT_UI2, S_OK, 65535},
        {kv::Variant(false), VT_UI1, S_OK, 0},
        {kv::Variant(u"True"), VT_BOOL, S_OK, VARIANT_TRUE},
        {kv::Variant(u" false "), VT_BOOL, S_OK, VARIANT_FALSE},
        {kv::Variant(u"Ложь"), VT_BOOL, S_OK, VARIANT_FALSE},
        {kv::Variant(u"0"), VT_BOOL, S_OK, VARIANT_FALSE},
        {kv::Variant(u"-2,5"), VT_BOOL, S_OK, VARIANT_TRUE},
        {kv::Variant(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
        {Currency(1), VT_BOOL, S_OK, VARIANT_TRUE},
    };
    for (const Case& c : cases) {
        kv::Variant out;
        EXPECT_EQ(VariantChangeType(&out, &c.value, 0, c.vt), c.hr) << Describe(c.value) << " to vt " << c.vt;
        if (c.hr == S_OK) {
            EXPECT_EQ(NumberOf(out), c.expected) << Describe(c.value) << " to vt " << c.vt;
        }
    }
}

TEST(VariantChangeType, DatesToAndFromText)
{
    // Whole days count from 30.12.1899 and the fraction is the time of day. The fraction runs
    // forward even for negative dates: -1.25 is one day back, 29.12.1899, at 06:00, not 18:00 of
    // the day before. Midnight is written without a time, and day zero without a date.
    struct Case {
        DATE date;
        std::u16string ru;
        std::u16string en;
    } cases[] = {
        {36526.0, u"01.01.2000", u"2000-01-01"},
        {36526.5, u"01.01.2000 12:00:00", u"2000-01-01 12:00:00"},
        {45657.75, u"31.12.2024 18:00:00", u"2024-12-31 18:00:00"},
        {0.25, u"06:00:00", u"06:00:00"},
        {-1.25, u"29.12.1899 06:00:00", u"1899-12-29 06:00:00"},
        {2958465.0, u"31.12.9999", u"9999-12-31"},
    };
    for (const char* language : {"ru", "en"}) {
        LanguageScope scope(language);
        for (const Case& c : cases) {
            kv::Variant src(c.date, VT_DATE);
            kv::Variant text;
            ASSERT_EQ(VariantChangeType(&text, &src, 0, VT_BSTR), S_OK);
            const std::u16string& expected = language[0] == 'r' ? c.ru : c.en;
            EXPECT_EQ(kv::Bstr(text.bstrVal).Str(), expected) << c.date;
            kv::Variant back;
            // Reads the text back under the language that wrote it, so each written form must also
            // be one the parser accepts.
            ASSERT_EQ(VariantChangeType(&back, &text, 0, VT_DATE), S_OK) << kv::ToUtf8(expected);
            EXPECT_EQ(back.vt, VT_DATE);
            EXPECT_DOUBLE_EQ(back.date, c.date) << kv::ToUtf8(expected);
        }
    }
}

TEST(VariantChangeType, DateTextForms)
{
    // Two-digit years fall in different centuries: 00 is 2000 and 99 is 1999, 365 days earlier. A
    // time alone lands on day zero, so 12:30 is 12.5 / 24. Days and months that do not exist, the
    // hour 24 and an hour without minutes are mismatches, not values carried over to the next
    // unit.
    struct Case {
        const char16_t* text;
        HRESULT hr;
        DATE expected;
    } cases[] = {
        {u"1.1.2000", S_OK, 36526.0},
        {u"2000-01-01T12:00", S_OK, 36526.5},
        {u"01.01.00", S_OK, 36526.0},
        {u"01.01.99", S_OK, 36161.0},
        {u"12:30", S_OK, 0.5208333333333334},
        {u" 01.01.2000 06:00:00 ", S_OK, 36526.25},
        {u"31.02.2000", DISP_E_TYPEMISMATCH, 0},
        {u"01.13.2000", DISP_E_TYPEMISMATCH, 0},
        {u"01.01.2000 24:00", DISP_E_TYPEMISMATCH, 0},
        {u"01.01.2000 12", DISP_E_TYPEMISMATCH, 0},
        {u"2000/01/01", DISP_E_TYPEMISMATCH, 0},
        {u"завтра", DISP_E_TYPEMISMATCH, 0},
        {u"", DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        kv::Variant src(c.text);
        kv::Variant out;
        EXPECT_EQ(VariantChangeType(&out, &src, 0, VT_DATE), c.hr) << kv::ToUtf8(c.text);
        if (c.hr == S_OK) {
            EXPECT_DOUBLE_EQ(out.date, c.expected) << kv::ToUtf8(c.text);
        }
    }
}

TEST(VariantChangeType, LocaleOfTheCallWins)
{
    LanguageScope en("en");
    kv::Variant src(2.5);
    kv::Variant out;
    // Language 0x0419 puts a comma in the text although the scope is English, so the argument
    // outranks the user's setting. LOCALE_USER_DEFAULT in the last call goes back to that setting.
    ASSERT_EQ(VariantChangeTypeEx(&out, &src, 0x0419, 0, VT_BSTR), S_OK);
    EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), u"2,5");
    ASSERT_EQ(VariantChangeTypeEx(&out, &src, 0x0409, 0, VT_BSTR), S_OK);
    EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), u"2.5");
    ASSERT_EQ(VariantChangeTypeEx(&out, &src, LOCALE_USER_DEFAULT, 0, VT_BSTR), S_OK);
    EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), u"2.5");
}

TEST(VariantChangeType, EmptyNullAndBadTypes)
{
    kv::Variant empty;
    kv::Variant null;
    // VT_NULL carries no value, so setting the type is enough.
    null.vt = VT_NULL;
    kv::Variant out;
    EXPECT_EQ(VariantChangeType(&out, &empty, 0, VT_BSTR), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    // An empty variant becomes an allocated string of length zero, not a null pointer.
    EXPECT_NE(out.bstrVal, nullptr);
    EXPECT_EQ(SysStringLen(out.bstrVal), 0u);
    EXPECT_EQ(VariantChangeType(&out, &empty, 0, VT_NULL), S_OK);
    EXPECT_EQ(out.vt, VT_NULL);
    // Null does not turn into zero or empty text the way an empty variant does.
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &empty, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    kv::Variant text(u"x");
    EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_EMPTY), S_OK);
    EXPECT_EQ(out.vt, VT_EMPTY);
    // The result code tells two cases apart: a target that is no valid target type gives
    // DISP_E_BADVARTYPE, while a valid target the source cannot reach gives DISP_E_TYPEMISMATCH.
    EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_VARIANT), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&out, &text, 0, VT_I4 | VT_BYREF), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&out, &text, 0, 15), DISP_E_BADVARTYPE);
    kv::Variant error(int(DISP_E_PARAMNOTFOUND), VT_ERROR);
    EXPECT_EQ(VariantChangeType(&out, &error, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    // An error code has no text form, but it passes to VT_I4 and back with its bits unchanged. The
    // way back runs in place, with out as both source and destination.
    ASSERT_EQ(VariantChangeType(&out, &error, 0, VT_I4), S_OK);
    EXPECT_EQ(out.lVal, DISP_E_PARAMNOTFOUND);
    ASSERT_EQ(VariantChangeType(&out, &out, 0, VT_ERROR), S_OK);
    EXPECT_EQ(out.scode, DISP_E_PARAMNOTFOUND);
}

TEST(VariantChangeType, InPlaceAndThroughReferences)
{
    LanguageScope ru("ru");
    kv::Variant v(u"42,5");
    // The source text must be read before the destination is cleared, since they are the same
    // variant. The tie 42,5 goes to the even 42.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);  // the text is freed (ASan checks)
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 42);

    kv::Variant keep(u"много");
    // A failed conversion in place must leave the source as it was, so the old value may be
    // released only once the new one is ready.
    EXPECT_EQ(VariantChangeType(&keep, &keep, 0, VT_R8), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(keep.vt, VT_BSTR);
    EXPECT_EQ(kv::Bstr(keep.bstrVal).Str(), u"много");

    double number = 3.25;
    VARIANT ref;
    VariantInit(&ref);
    // The variant only points at number and owns nothing, so a plain VARIANT without a clean-up is
    // enough.
    ref.vt = VT_R8 | VT_BYREF;
    ref.pdblVal = &number;
    kv::Variant out;
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), u"3,25");
    // In place, the reference is replaced by a value of its own: the type loses VT_BYREF and 3.25
    // rounds to 3.
    ASSERT_EQ(VariantChangeType(&ref, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(ref.vt, VT_I4);
    EXPECT_EQ(ref.lVal, 3);
}

TEST(VariantChangeType, ObjectsGoThroughTheirValueProperty)
{
    LanguageScope ru("ru");
    TestValueObject object(kv::Variant(u"12,5"));
    {
        kv::Variant src(static_cast<IDispatch*>(&object));
        kv::Variant out;
        // Two steps: Invoke hands out the text "12,5", which is then converted to a real under the
        // Russian separators.
        ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_R8), S_OK);
        EXPECT_EQ(out.dblVal, 12.5);
        EXPECT_EQ(VariantChangeType(&out, &src, VARIANT_NOVALUEPROP, VT_R8), DISP_E_TYPEMISMATCH);
        // Still 1, so the call with VARIANT_NOVALUEPROP was turned down without asking the object
        // for its value.
        EXPECT_EQ(object.ValueReads(), 1);

        // Conversions between the two interface types keep the object itself and do not go through
        // its value.
        ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_UNKNOWN), S_OK);
        EXPECT_EQ(out.vt, VT_UNKNOWN);
        EXPECT_TRUE(kv::SameObject(out.punkVal, &object));
        kv::Variant unknown(static_cast<IUnknown*>(&object));
        ASSERT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), S_OK);
        EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(&object));
    }
    // The inner block has ended, so the variants in it have released the object and only the
    // initial count of 1 is left.
    EXPECT_EQ(object.Refs(), 1u) << "every reference taken is given back";

    TestPlainObject plain;
    {
        kv::Variant unknown(static_cast<IUnknown*>(&plain));
        kv::Variant out;
        // The object's own refusal from QueryInterface comes through as the result, whereas a
        // number is a plain mismatch because there is no value property to read.
        EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_DISPATCH), E_NOINTERFACE);
        EXPECT_EQ(VariantChangeType(&out, &unknown, 0, VT_I4), DISP_E_TYPEMISMATCH);
    }
    EXPECT_EQ(plain.Refs(), 1u);

    // An object whose value is itself an object is followed, but not forever.
    TestValueObject inner(kv::Variant(LONG(7)));
    // Declared after inner and so destroyed before it: the variant inside outer releases inner
    // while that object is still alive.
    TestValueObject outer(kv::Variant(static_cast<IDispatch*>(&inner)));
    {
        kv::Variant src(static_cast<IDispatch*>(&outer));
        kv::Variant out;
        // The value property is read twice, from outer to inner and from inner to 7, before the
        // number becomes text.
        ASSERT_EQ(VariantChangeType(&out, &src, 0, VT_BSTR), S_OK);
        EXPECT_EQ(kv::Bstr(out.bstrVal).Str(), u"7");
    }
}

TEST(VariantLifeCycle, CopyOwnsItsOwnValues)
{
    TestValueObject object;
    {
        kv::Variant text(u"Работа");
        VARIANT copy;
        // VariantCopy clears its destination first, so a raw VARIANT must be initialised or stray
        // bytes would be released as a value.
        VariantInit(&copy);
        ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
        // Different pointers with equal text: each variant frees its own string.
        EXPECT_NE(copy.bstrVal, text.bstrVal);
        EXPECT_EQ(VarBstrCmp(copy.bstrVal, text.bstrVal, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);

        kv::Variant objectVar(static_cast<IDispatch*>(&object));
        ASSERT_EQ(VariantCopy(&copy, &objectVar), S_OK);  // frees the copied text
        // One for the test's variable, one for objectVar and one for copy.
        EXPECT_EQ(object.Refs(), 3u);
        EXPECT_EQ(VariantClear(&copy), S_OK);
        EXPECT_EQ(copy.vt, VT_EMPTY);
        EXPECT_EQ(object.Refs(), 2u);
    }
    EXPECT_EQ(object.Refs(), 1u);

    // A BSTR of an odd byte length keeps it through a copy.
    VARIANT odd;
    VariantInit(&odd);
    odd.vt = VT_BSTR;
    // Three bytes are one and a half characters. A copy made by character count would keep only 2
    // of them.
    odd.bstrVal = SysAllocStringByteLen("abc", 3);
    kv::Variant copy(odd);
    EXPECT_EQ(SysStringByteLen(copy.bstrVal), 3u);
    // A raw VARIANT has no destructor, so its string is freed by hand; the copy made above frees
    // its own.
    VariantClear(&odd);

    VARIANT bad;
    VariantInit(&bad);
    // Type 15 names no VARIANT type, so both clearing and copying must refuse it and not treat it
    // as a plain value.
    bad.vt = 15;
    EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
    kv::Variant target;
    EXPECT_EQ(VariantCopy(&target, &bad), DISP_E_BADVARTYPE);
}

TEST(VariantLifeCycle, CopyIndDereferences)
{
    BSTR text = SysAllocString(u"Связь");
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BSTR | VT_BYREF;
    byref.pbstrVal = &text;

    kv::Variant shallow;
    // VariantCopy keeps the reference, so shallow points at the same BSTR variable and does not
    // own the text.
    ASSERT_EQ(VariantCopy(&shallow, &byref), S_OK);
    EXPECT_EQ(shallow.vt, VT_BSTR | VT_BYREF);
    EXPECT_EQ(shallow.pbstrVal, &text);

    kv::Variant deep;
    // VariantCopyInd follows the reference and allocates a string of its own, which deep frees
    // later.
    ASSERT_EQ(VariantCopyInd(&deep, &byref), S_OK);
    EXPECT_EQ(deep.vt, VT_BSTR);
    EXPECT_NE(deep.bstrVal, text);
    EXPECT_EQ(kv::Bstr(deep.bstrVal).Str(), u"Связь");

    kv::Variant inner(LONG(9));
    VARIANT varRef;
    VariantInit(&varRef);
    varRef.vt = VT_VARIANT | VT_BYREF;
    varRef.pvarVal = &inner;
    // A reference to a variant is followed to the value inside it, and the text that deep held
    // before is replaced.
    ASSERT_EQ(VariantCopyInd(&deep, &varRef), S_OK);
    EXPECT_EQ(deep.vt, VT_I4);
    EXPECT_EQ(deep.lVal, 9);

    short small = -3;
    VARIANT i2Ref;
    VariantInit(&i2Ref);
    i2Ref.vt = VT_I2 | VT_BYREF;
    i2Ref.piVal = &small;
    // Source and destination are the same variant, so the pointer has to be read before the value
    // overwrites it in the shared storage.
    ASSERT_EQ(VariantCopyInd(&i2Ref, &i2Ref), S_OK);  // in place
    EXPECT_EQ(i2Ref.vt, VT_I2);
    EXPECT_EQ(i2Ref.iVal, -3);

    // The test owns this string. The variants that refer to it do not free it, so it is released
    // exactly once, here.
    SysFreeString(text);
}

TEST(VarBstrCmp, OrdinalWithNullAsEmpty)
{
    kv::Bstr empty(u"");
    // The results are the VARCMP codes, where equal is not 0 as it is with lstrcmpW. Without a
    // flag the order is by code unit, so the capital Р (U+0420) sorts before р (U+0440). With
    // NORM_IGNORECASE case is set aside first, and б still comes after А.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        ULONG flags;
        HRESULT expected;
    } cases[] = {
        {nullptr, nullptr, 0, VARCMP_EQ},
        {u"a", u"b", 0, VARCMP_LT},
        {u"b", u"a", 0, VARCMP_GT},
        {u"ab", u"a", 0, VARCMP_GT},
        {u"Работа", u"Работа", 0, VARCMP_EQ},
        {u"Работа", u"работа", 0, VARCMP_LT},
        {u"Работа", u"РАБОТА", NORM_IGNORECASE, VARCMP_EQ},
        {u"Ёж", u"ёж", NORM_IGNORECASE, VARCMP_EQ},
        {u"б", u"А", NORM_IGNORECASE, VARCMP_GT},
    };
    for (const Case& c : cases) {
        kv::Bstr a(c.a), b(c.b);
        EXPECT_EQ(VarBstrCmp(a, b, LOCALE_USER_DEFAULT, c.flags), c.expected)
            << (c.a ? kv::ToUtf8(c.a) : "null") << " / " << (c.b ? kv::ToUtf8(c.b) : "null");
    }
    // A null BSTR equals an allocated empty one on either side, so callers need not tell the two
    // apart.
    EXPECT_EQ(VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
    EXPECT_EQ(VarBstrCmp(empty, nullptr, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
}

}  // namespace
