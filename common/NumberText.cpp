/*
 * Converts between numbers and UTF-16 text. The reading functions turn both '.' and ',' into one
 * separator before kv::ParseDouble sees the text; ReadTextNumber reports whether the whole text
 * was a number, while LocaleTextToDouble settles for a leading part or the fallback. DoubleToText
 * and FixedNumberText write with the user's separator, whereas AppendWholeNumber and
 * PlainNumberText never consult the locale.
 */
#include "common/NumberText.h"

#include <kvcom/text.h>

#include <charconv>
#include <cmath>

namespace common {

void AppendWholeNumber(std::u16string& out, long long value)
{
    // Digits come out lowest first, so the buffer is filled from its end. A 64-bit value needs at
    // most 19 digits and a sign.
    char16_t digits[24];
    char16_t* const end = digits + 24;
    char16_t* at = end;
    // Negating as unsigned also works for the smallest long long, whose magnitude does not fit the
    // signed type.
    unsigned long long magnitude = value < 0 ? 0ull - static_cast<unsigned long long>(value) : value;
    // The body runs at least once, so 0 is written as "0".
    do {
        *--at = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--at = u'-';
    out.append(at, end);
}

namespace {

bool IsBlank(char16_t c) noexcept { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

}  // namespace

STextNumber ReadTextNumber(std::u16string_view text)
{
    STextNumber r;
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    if (text.empty())
        return r;
    // Either separator is taken: a pasted "1.5" in a Russian session still means 1.5.
    std::u16string s(text);
    for (auto& c : s)
        if (c == u',')
            c = u'.';
    // ParseDouble sets its number exactly when it reads something.
    const size_t used = kv::ParseDouble(s, u'.', r.value);
    r.written = used != 0;
    // "12abc" uses 2 of 5 units: written is true and value is 12, but ok is false.
    r.ok = used == s.size() && std::isfinite(r.value);
    return r;
}

double LocaleTextToDouble(std::u16string text, double fallback)
{
    const char16_t separator = kv::UserNumberLocale().decimalSeparator;
    for (char16_t& c : text)
        if (c == u'.' || c == u',')
            c = separator;
    // Like "%lf": leading white space is skipped, the longest number prefix is read.
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start]))
        ++start;
    double value = 0;
    // "12 pcs" gives 12; text with no number at its start gives the fallback.
    if (kv::ParseDouble(std::u16string_view(text).substr(start), separator, value) == 0)
        return fallback;
    return value;
}

double LocaleTextToDoubleA(std::string text, double fallback)
{
    return LocaleTextToDouble(kv::FromAnsi(text), fallback);
}

void DoubleToText(double value, int decimals, std::u16string& out)
{
    const char16_t separator = kv::UserNumberLocale().decimalSeparator;
    out = kv::FormatDouble(value, decimals < 0 ? 6 : decimals, separator);
    // Without a separator the trailing zeros belong to the whole part: 100 must not shrink to 1.
    if (out.find_first_of(u".,") == std::u16string::npos)
        return;
    while (!out.empty() && out.back() == u'0')
        out.pop_back();
    // "3,00" has become "3," by now and loses its separator too.
    if (!out.empty() && (out.back() == u'.' || out.back() == u','))
        out.pop_back();
}

std::u16string DoubleToText(double value, int decimals)
{
    std::u16string s;
    DoubleToText(value, decimals, s);
    return s;
}

std::u16string FixedNumberText(double value, int decimals)
{
    return kv::FormatDouble(value, decimals, kv::UserNumberLocale().decimalSeparator);
}

std::u16string PlainNumberText(double value, bool whole)
{
    char buf[64];
    // llround takes halves away from zero, so 2.5 shows as 3.
    auto r = whole ? std::to_chars(buf, buf + sizeof buf, std::llround(value))
                   : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
    return std::u16string(buf, r.ptr);
}

}  // namespace common
