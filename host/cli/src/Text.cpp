/*
 * Parses the dates a user types and lays out dates, money and UTF-8 text for the terminal and for
 * CSV. Dates are read by small steps that move a common position on, and written by CDateText,
 * which fills a fixed buffer through chained calls. Widths are counted in code points, so that
 * Cyrillic text lines up in columns. No state is kept between calls.
 */
#include "Text.h"

#include "common/CivilDays.h"

#include <kvcom/text.h>

#include <cctype>
#include <cmath>
#include <cstdio>

namespace korvelt {

namespace {

// Reads exactly `digits` decimal digits.
bool ReadNumber(std::string_view s, size_t& pos, size_t digits, int& out)
{
    if (pos + digits > s.size())
        return false;
    out = 0;
    for (size_t i = 0; i < digits; ++i) {
        const char c = s[pos + i];
        if (c < '0' || c > '9')
            return false;
        out = out * 10 + (c - '0');
    }
    // Moved only once all the digits were read; after a failure `out` may hold part of the number.
    pos += digits;
    return true;
}

bool Expect(std::string_view s, size_t& pos, char c)
{
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

}  // namespace

std::optional<SYSTEMTIME> ParseDate(std::string_view text)
{
    int y = 0, m = 0, d = 0, hh = 0, mm = 0;
    size_t pos = 0;
    // A dash at index 4 tells the ISO form; in 01.03.2027 that place holds the 3 of the month.
    // Shorter text fails in the other branch, which needs ten characters too.
    const bool iso = text.size() >= 10 && text[4] == '-';
    if (iso) {
        if (!ReadNumber(text, pos, 4, y) || !Expect(text, pos, '-') || !ReadNumber(text, pos, 2, m) ||
            !Expect(text, pos, '-') || !ReadNumber(text, pos, 2, d))
            return std::nullopt;
    } else {
        if (!ReadNumber(text, pos, 2, d) || !Expect(text, pos, '.') || !ReadNumber(text, pos, 2, m) ||
            !Expect(text, pos, '.') || !ReadNumber(text, pos, 4, y))
            return std::nullopt;
    }
    if (pos < text.size()) {
        if (text[pos] != ' ' && text[pos] != 'T')
            return std::nullopt;
        ++pos;
        // Nothing may follow the minutes, so 08:00:30 is refused.
        if (!ReadNumber(text, pos, 2, hh) || !Expect(text, pos, ':') || !ReadNumber(text, pos, 2, mm) ||
            pos != text.size())
            return std::nullopt;
    }
    // SYSTEMTIME years begin at 1601. The day is checked against its month and year, so 29.02.2027
    // is refused.
    if (y < 1601 || !common::IsValidCivilDate(y, m, d) || hh > 23 || mm > 59)
        return std::nullopt;
    SYSTEMTIME t{};
    t.wYear = WORD(y);
    t.wMonth = WORD(m);
    t.wDay = WORD(d);
    t.wHour = WORD(hh);
    t.wMinute = WORD(mm);
    t.wDayOfWeek = WORD(common::WeekdaySundayFirst(common::DaysFromCivil(y, m, d)));
    return t;
}

long DayNumber(const SYSTEMTIME& t)
{
    // Days from 1 Jan 1900.
    constexpr int64_t k1900 = common::DaysFromCivil(1900, 1, 1);
    // The time of day is left out: 23:59 and 00:01 of the next day are one apart.
    return long(common::DaysFromCivil(t.wYear, t.wMonth, t.wDay) - k1900);
}

namespace {

// Fields written as "%0Nu" writes them, into room for the longest date.
class CDateText {
public:
    // `value` in decimal with at least `width` digits (zeros in front).
    CDateText& Padded(unsigned value, int width)
    {
        // Digits are taken last first and copied back to front: 7 at width 2 gets one zero and
        // gives 07. Eight places hold the five digits of the largest WORD.
        char digits[8];
        int n = 0;
        do {
            digits[n++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (int i = n; i < width; ++i)
            m_text[m_size++] = '0';
        while (n > 0)
            m_text[m_size++] = digits[--n];
        return *this;
    }
    CDateText& Put(char c)
    {
        m_text[m_size++] = c;
        return *this;
    }
    // "01.03.2027" and "08:00".
    CDateText& Date(const SYSTEMTIME& t)
    {
        return Padded(t.wDay, 2).Put('.').Padded(t.wMonth, 2).Put('.').Padded(t.wYear, 4);
    }
    CDateText& Time(const SYSTEMTIME& t) { return Padded(t.wHour, 2).Put(':').Padded(t.wMinute, 2); }
    std::string Text() const { return std::string(m_text, m_size); }

private:
    // Writes are not checked against this room: 25 digits and 4 separators take 29, so a longer
    // format has to be counted again.
    char m_text[48];  // five fields of at most five digits and their separators
    size_t m_size = 0;
};

}  // namespace

std::string FormatDate(const SYSTEMTIME& t)
{
    return CDateText().Date(t).Text();
}

std::string FormatDateTime(const SYSTEMTIME& t)
{
    return CDateText().Date(t).Put(' ').Time(t).Text();
}

std::string FormatIsoDateTime(const SYSTEMTIME& t)
{
    CDateText text;
    text.Padded(t.wYear, 4).Put('-').Padded(t.wMonth, 2).Put('-').Padded(t.wDay, 2);
    return text.Put('T').Time(t).Text();
}

std::string FormatMoney(double value)
{
    if (!std::isfinite(value))
        return "-";
    const bool negative = value < 0;
    // Rounded to cents before the split, so that a carry reaches the whole part: 1.999 gives 200
    // cents and then 2,00.
    const long long cents = std::llround(std::fabs(value) * 100.0);
    std::string whole = std::to_string(cents / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A space goes where the digits left are a multiple of three: in 1234567 before indexes 1
        // and 4.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += ' ';
        grouped += whole[i];
    }
    char frac[8];
    std::snprintf(frac, sizeof frac, ",%02lld", cents % 100);
    return (negative ? "-" : "") + grouped + frac;
}

size_t DisplayWidth(std::string_view s)
{
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a code point and are not counted.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

std::string PadRight(std::string_view s, size_t width)
{
    std::string out(s);
    for (size_t w = DisplayWidth(s); w < width; ++w)
        out += ' ';
    return out;
}

std::string PadLeft(std::string_view s, size_t width)
{
    std::string out;
    for (size_t w = DisplayWidth(s); w < width; ++w)
        out += ' ';
    return out + std::string(s);
}

std::string Truncate(std::string_view s, size_t width)
{
    if (DisplayWidth(s) <= width)
        return std::string(s);
    std::string out;
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) {
            // Stops one short to leave a column for the ellipsis: width 5 keeps four code points.
            // Continuation bytes are copied unchecked, so no code point is split.
            if (n + 1 == width)
                break;
            ++n;
        }
        out += s[i];
    }
    return out + "\u2026";
}

std::string CsvField(std::string_view s, char separator)
{
    if (s.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string_view::npos)
        return std::string(s);
    std::string out = "\"";
    for (char c : s) {
        // A quote inside is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

bool HasExtension(std::string_view path, std::string_view extension)
{
    const size_t n = extension.size();
    if (path.size() <= n)
        return false;
    // The cast is needed because tolower is undefined for negative values, which bytes of Cyrillic
    // names can be as plain char.
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != extension[i])
            return false;
    return true;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // Converted first, since a Cyrillic letter is two bytes in UTF-8 and its case cannot be told
    // byte by byte.
    return kv::CompareNoCase(kv::FromUtf8(a), kv::FromUtf8(b)) == 0;
}

}  // namespace korvelt
