/*
 * Converts between text and the numeric, currency and date values of variants. Parsers trim the
 * text, walk it with an index that the helpers advance, and succeed only if the index reaches the
 * end, so trailing characters reject the text. Formatters work from a sign and plain decimal
 * digits and put in the separator of the VarLocale they are given, which VarLocaleFor builds from
 * an LCID. Dates pass through SYSTEMTIME in both directions, and parsing them does not depend on
 * the locale.
 */
#include "vartext.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace kv::detail {

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\u00A0'; }

// Widens char by char, which is right only for 7-bit text; the callers pass digits, signs and
// other ASCII characters.
void AppendAscii(std::u16string& out, std::string_view s)
{
    for (char c : s)
        out.push_back(char16_t(c));
}

// Keeps the last two decimal digits: 7 gives "07", and 123 would give "23".
void AppendTwoDigits(std::u16string& out, unsigned v)
{
    out.push_back(char16_t(u'0' + v / 10 % 10));
    out.push_back(char16_t(u'0' + v % 10));
}

// Reads 1..maxDigits digits at s[i].
bool ReadNumber(std::u16string_view s, size_t& i, int maxDigits, unsigned& value, int& count)
{
    value = 0;
    count = 0;
    while (i < s.size() && IsDigit(s[i]) && count < maxDigits) {
        value = value * 10 + unsigned(s[i++] - u'0');
        ++count;
    }
    // A further digit means the number is longer than allowed, so "123" with maxDigits 2 fails
    // instead of being split. The index has already moved by then, and callers must restore it if
    // they want to try another form.
    return count > 0 && !(i < s.size() && IsDigit(s[i]));
}

// Accepts h:mm or h:mm:ss. The hour may have one digit, minutes and seconds need two. st is
// written only after the whole time has been read, so a failure leaves it unchanged.
bool ParseTime(std::u16string_view s, size_t& i, SYSTEMTIME& st)
{
    unsigned h, m, sec = 0;
    int n;
    if (!ReadNumber(s, i, 2, h, n) || i >= s.size() || s[i] != u':')
        return false;
    ++i;
    if (!ReadNumber(s, i, 2, m, n) || n != 2)
        return false;
    if (i < s.size() && s[i] == u':') {
        ++i;
        if (!ReadNumber(s, i, 2, sec, n) || n != 2)
            return false;
    }
    st.wHour = WORD(h);
    st.wMinute = WORD(m);
    st.wSecond = WORD(sec);
    return true;
}

// Decides by the number of digits typed, not by the value: "29" gives 2029, "30" gives 1930, while
// "0029" stays 29.
unsigned FullYear(unsigned year, int digits)
{
    // Two-digit years: 00..29 are this century's, 30..99 the last one's.
    if (digits <= 2)
        return year < 30 ? 2000 + year : 1900 + year;
    return year;
}

bool ParseDatePart(std::u16string_view s, size_t& i, SYSTEMTIME& st)
{
    const size_t start = i;
    unsigned a, b, c;
    int na, nb, nc;
    if (!ReadNumber(s, i, 4, a, na) || i >= s.size())
        return false;
    const char16_t sep = s[i];
    // Text such as "10:30" gets here with a colon after its first number. It is no date, so the
    // index goes back for ParseTime.
    if (sep != u'.' && sep != u'-') {
        i = start;
        return false;
    }
    ++i;
    // The second separator must equal the first, so "01.02-2024" is refused.
    if (!ReadNumber(s, i, 2, b, nb) || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    if (!ReadNumber(s, i, 4, c, nc))
        return false;
    if (sep == u'.') {  // dd.mm.yyyy
        if (na > 2)
            return false;
        st.wDay = WORD(a);
        st.wMonth = WORD(b);
        st.wYear = WORD(FullYear(c, nc));
    } else {  // yyyy-mm-dd
        // The dash form needs a four-digit year first; "05-01-2024" fails here rather than being
        // read day first.
        if (nc > 2 || na < 4)
            return false;
        st.wYear = WORD(a);
        st.wMonth = WORD(b);
        st.wDay = WORD(c);
    }
    return true;
}

}  // namespace

VarLocale VarLocaleFor(LCID lcid)
{
    VarLocale locale;
    bool russian;
    if (lcid == 0 || lcid == LOCALE_USER_DEFAULT || lcid == LOCALE_SYSTEM_DEFAULT)
        russian = UserNumberLocale().languageAbbrev == u"RUS";
    else
        russian = (lcid & 0x3FF) == 0x19;
    if (russian) {
        locale.decimalSeparator = u',';
        locale.thousandSeparator = u'\u00A0';
        locale.russian = true;
    }
    return locale;
}

// The result is a view into the caller's characters, so it must not outlive them. Blank text gives
// an empty view.
std::u16string_view TrimBlanks(std::u16string_view s) noexcept
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Rewrites the text into a locale-free form, then tries an exact integer before a double. With a
// comma as decimal separator and space groups, "1 234,50" becomes "1234.50" and gives 1234.5. The
// sign is kept apart in out.negative, and magnitude holds the absolute value.
HRESULT ParseNumberText(std::u16string_view text, const VarLocale& locale, ParsedNumber& out)
{
    const std::u16string_view s = TrimBlanks(text);
    size_t i = 0;
    out = ParsedNumber{};
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        out.negative = s[i++] == u'-';
    // A plain form for ParseDouble: digits, '.', exponent.
    std::u16string plain;
    size_t intDigits = 0, fracDigits = 0;
    // Typed text usually has an ordinary space where the locale has a no-break space, so both are
    // taken as group separators.
    const bool spaceGroups = locale.thousandSeparator == u'\u00A0';
    while (i < s.size()) {
        if (IsDigit(s[i])) {
            plain.push_back(s[i++]);
            ++intDigits;
        } else if (intDigits > 0 && i + 1 < s.size() && IsDigit(s[i + 1]) &&
                   (s[i] == locale.thousandSeparator || (spaceGroups && s[i] == u' '))) {
            ++i;  // group separators stand between digits of the whole part
        } else {
            break;
        }
    }
    bool hasFraction = false;
    if (i < s.size() && s[i] == locale.decimalSeparator) {
        ++i;
        plain.push_back(u'.');
        while (i < s.size() && IsDigit(s[i])) {
            // Only a nonzero digit counts as a fraction, so "5.00" can still become an integer.
            if (s[i] != u'0')
                hasFraction = true;
            plain.push_back(s[i++]);
            ++fracDigits;
        }
    }
    // One digit on either side of the separator is enough: ".5" passes, while an empty text, a
    // lone sign or a lone separator does not.
    if (intDigits + fracDigits == 0)
        return DISP_E_TYPEMISMATCH;
    bool hasExponent = false;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        plain.push_back(s[i++]);
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            plain.push_back(s[i++]);
        if (i >= s.size() || !IsDigit(s[i]))
            return DISP_E_TYPEMISMATCH;
        while (i < s.size() && IsDigit(s[i]))
            plain.push_back(s[i++]);
        hasExponent = true;
    }
    if (i != s.size())
        return DISP_E_TYPEMISMATCH;
    if (!hasFraction && !hasExponent) {
        std::string digits;
        for (size_t k = 0; k < plain.size() && plain[k] != u'.'; ++k)
            digits.push_back(char(plain[k]));
        // Text like ".0" has no whole digits but is still the integer zero.
        if (digits.empty())
            digits = "0";
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), out.magnitude);
        // If the digits do not fit magnitude, from_chars reports an error and the text is read as
        // a double below, losing exactness but not failing.
        if (r.ec == std::errc()) {
            out.isInteger = true;
            out.real = out.negative ? -double(out.magnitude) : double(out.magnitude);
            return S_OK;
        }
    }
    double v = 0;
    if (ParseDouble(plain, u'.', v) != plain.size())
        return DISP_E_TYPEMISMATCH;
    if (std::isinf(v))
        return DISP_E_OVERFLOW;
    out.real = out.negative ? -v : v;
    return S_OK;
}

// Rounds to significantDigits in scientific form, then lays out the digits by the exponent. With
// 15 digits, 1234.5 gives digits "12345" and exponent 3, so four digits go before the separator.
std::u16string FormatReal(double v, int significantDigits, const VarLocale& locale)
{
    std::u16string out;
    if (std::isnan(v))
        return u"NaN";
    if (std::isinf(v))
        return v < 0 ? u"-INF" : u"INF";
    if (v == 0)
        return u"0";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific,
                                 significantDigits - 1);
    const std::string_view sci(buf, size_t(r.ptr - buf));
    const size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is skipped; a minus is read as part of the
    // number.
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (v < 0)
        out.push_back(u'-');
    // The exponent is taken after rounding, so a value that rounds up to the next power of ten is
    // laid out by its new size. With 15 digits, 1e15 becomes "1E+15", while 1e14 is written out in
    // full.
    if (exponent < -4 || exponent >= significantDigits) {
        out.push_back(char16_t(digits[0]));
        if (digits.size() > 1) {
            out.push_back(locale.decimalSeparator);
            AppendAscii(out, std::string_view(digits).substr(1));
        }
        char exp[16];
        std::snprintf(exp, sizeof exp, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        AppendAscii(out, exp);
    } else if (exponent >= 0) {
        // Trailing zeros were stripped above, so whole numbers get them back: 1500 has digits "15"
        // and exponent 3, and is padded to "1500".
        const size_t whole = size_t(exponent) + 1;
        if (digits.size() < whole)
            digits.append(whole - digits.size(), '0');
        AppendAscii(out, std::string_view(digits).substr(0, whole));
        if (digits.size() > whole) {
            out.push_back(locale.decimalSeparator);
            AppendAscii(out, std::string_view(digits).substr(whole));
        }
    } else {
        out.push_back(u'0');
        out.push_back(locale.decimalSeparator);
        // For 0.0012 the exponent is -3, which puts two zeros between the separator and "12".
        out.append(size_t(-exponent - 1), u'0');
        AppendAscii(out, digits);
    }
    return out;
}

// The value is scaled by 10000. For -12050 the whole part is 1 and the fraction 2050, which prints
// as -1.205 with a point as separator.
std::u16string FormatCurrency(int64_t cy, const VarLocale& locale)
{
    const bool negative = cy < 0;
    // Negating as unsigned also works for the smallest int64_t, whose absolute value does not fit
    // the signed type.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(cy) : uint64_t(cy);
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, magnitude / 10000);
    std::u16string out;
    if (negative)
        out.push_back(u'-');
    AppendAscii(out, std::string_view(buf, size_t(r.ptr - buf)));
    unsigned fraction = unsigned(magnitude % 10000);
    if (fraction) {
        out.push_back(locale.decimalSeparator);
        // Stops once the remainder is zero, which drops trailing zeros but keeps inner ones. At
        // div 1 the remainder must become zero, so div never reaches zero inside the loop.
        for (unsigned div = 1000; fraction; div /= 10) {
            out.push_back(char16_t(u'0' + fraction / div));
            fraction %= div;
        }
    }
    return out;
}

// Like the conversion on Windows: a date on day 0 shows only its time, a
// date at midnight only its day.
bool FormatDate(DATE d, const VarLocale& locale, std::u16string& out)
{
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(d, &st))
        return false;
    out.clear();
    // Truncation goes toward zero, so values between -1 and 1 all count as day 0.
    const bool showDay = std::trunc(d) != 0;
    const bool showTime = !showDay || st.wHour || st.wMinute || st.wSecond;
    if (showDay) {
        char buf[32];
        if (locale.russian)
            std::snprintf(buf, sizeof buf, "%02u.%02u.%04u", st.wDay, st.wMonth, st.wYear);
        else
            std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", st.wYear, st.wMonth, st.wDay);
        AppendAscii(out, buf);
    }
    if (showTime) {
        if (showDay)
            out.push_back(u' ');
        AppendTwoDigits(out, st.wHour);
        out.push_back(u':');
        AppendTwoDigits(out, st.wMinute);
        out.push_back(u':');
        AppendTwoDigits(out, st.wSecond);
    }
    return true;
}

bool ParseDate(std::u16string_view text, DATE& out)
{
    const std::u16string_view s = TrimBlanks(text);
    SYSTEMTIME st{};
    // 30 December 1899 is day 0 of a DATE, so a text with only a time gives just the fraction:
    // "06:00" becomes 0.25.
    st.wYear = 1899;
    st.wMonth = 12;
    st.wDay = 30;
    size_t i = 0;
    bool any = false;
    if (ParseDatePart(s, i, st)) {
        any = true;
        if (i < s.size()) {
            if (s[i] != u' ' && s[i] != u'T')
                return false;
            while (i < s.size() && (s[i] == u' ' || s[i] == u'T'))
                ++i;
            if (!ParseTime(s, i, st))
                return false;
        }
    } else {
        // ParseDatePart may fail with the index part way through the text, so the time is read
        // again from the start.
        i = 0;
        any = ParseTime(s, i, st);
    }
    return any && i == s.size() && SystemTimeToVariantTime(&st, &out);
}

}  // namespace kv::detail
