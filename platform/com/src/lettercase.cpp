// Letter case for Basic Latin, Latin-1 and Cyrillic, and the comparisons built on it.
#include <kvcom/text.h>

#include "cp1251.h"

namespace {

bool InRange(char16_t c, char16_t lo, char16_t hi) { return c >= lo && c <= hi; }

// Cyrillic U+0460..U+04FF pairs capital and small letters as neighbours:
// capital on the even code point, except U+04C1..U+04CE where it is odd.
bool IsPairedCyrillic(char16_t c)
{
    // U+04C0 and U+04CF are left out because they pair with each other and not with a neighbour;
    // ToUpper and ToLower treat them on their own.
    return InRange(c, 0x0460, 0x0481) || InRange(c, 0x048A, 0x04BF) || InRange(c, 0x04C1, 0x04CE) ||
           InRange(c, 0x04D0, 0x04FF);
}
// Holds only for characters that IsPairedCyrillic accepts: U+0460 and U+04C1 are capitals, U+0461
// and U+04C2 are small.
bool IsCapitalOfPair(char16_t c) { return InRange(c, 0x04C1, 0x04CE) ? (c & 1) != 0 : (c & 1) == 0; }

bool HighWordIsZero(const void* p) { return (reinterpret_cast<uintptr_t>(p) >> 16) == 0; }

// Maps one byte by way of UTF-16. When the mapped letter has no place in the code page, the byte
// stays as it was, so a text never changes its length.
template <class Map>
char MapAnsi(char ch, Map map)
{
    unsigned char out;
    const char16_t mapped = map(kv::cp1251::Decode(static_cast<unsigned char>(ch)));
    return kv::cp1251::Encode(mapped, out) ? char(out) : ch;
}

}  // namespace

namespace kv {

char16_t ToUpper(char16_t c) noexcept
{
    if (InRange(c, u'a', u'z'))
        return char16_t(c - 0x20);
    // The rest of ASCII has no case, so it leaves before the range tests below.
    if (c < 0x80)
        return c;
    // U+00F7 is the division sign in the midst of the letters; without the exception it would
    // become U+00D7, the multiplication sign.
    if (InRange(c, 0x00E0, 0x00FE) && c != 0x00F7)
        return char16_t(c - 0x20);
    // The capital of this letter lies outside Latin-1, so no fixed distance reaches it.
    if (c == 0x00FF)
        return 0x0178;
    if (InRange(c, 0x0430, 0x044F))
        return char16_t(c - 0x20);
    // This row lies 0x50 above its capitals, not 0x20: U+0451 becomes U+0401.
    if (InRange(c, 0x0450, 0x045F))
        return char16_t(c - 0x50);
    if (c == 0x04CF)
        return 0x04C0;
    // A small letter of a pair is one above its capital, so U+0461 becomes U+0460 and U+04C2
    // becomes U+04C1.
    if (IsPairedCyrillic(c) && !IsCapitalOfPair(c))
        return char16_t(c - 1);
    return c;
}

char16_t ToLower(char16_t c) noexcept
{
    if (InRange(c, u'A', u'Z'))
        return char16_t(c + 0x20);
    if (c < 0x80)
        return c;
    // Mirrors ToUpper, with the multiplication sign as the exception. U+00DF lies just past the
    // range and is left alone.
    if (InRange(c, 0x00C0, 0x00DE) && c != 0x00D7)
        return char16_t(c + 0x20);
    if (c == 0x0178)
        return 0x00FF;
    if (InRange(c, 0x0410, 0x042F))
        return char16_t(c + 0x20);
    if (InRange(c, 0x0400, 0x040F))
        return char16_t(c + 0x50);
    if (c == 0x04C0)
        return 0x04CF;
    if (IsPairedCyrillic(c) && IsCapitalOfPair(c))
        return char16_t(c + 1);
    return c;
}

// Works unit by unit, so the length is kept, and surrogates pass through because they match none
// of the ranges.
std::u16string ToUpper(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = ToUpper(c);
    return out;
}

std::u16string ToLower(std::u16string_view s)
{
    std::u16string out(s);
    for (char16_t& c : out)
        c = ToLower(c);
    return out;
}

// Orders by the code units of the upper-case forms, not by a language's alphabet. Folding upwards
// matters for signs between the two cases: '_' (0x5F) sorts after 'a', which is compared as 0x41.
// When one text begins the other, the shorter comes first.
int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = ToUpper(a[i]);
        const char16_t y = ToUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace kv

extern "C" {

// As on Windows, a pointer whose high word is zero carries one character.
KV_EXPORT LPWSTR CharUpperW(LPWSTR lpsz) noexcept
{
    // Null has a zero high word too, so it takes this branch and comes back as null instead of
    // being read.
    if (HighWordIsZero(lpsz))
        return reinterpret_cast<LPWSTR>(uintptr_t(kv::ToUpper(char16_t(reinterpret_cast<uintptr_t>(lpsz)))));
    for (LPWSTR p = lpsz; *p; ++p)
        *p = kv::ToUpper(*p);
    return lpsz;
}

KV_EXPORT LPWSTR CharLowerW(LPWSTR lpsz) noexcept
{
    if (HighWordIsZero(lpsz))
        return reinterpret_cast<LPWSTR>(uintptr_t(kv::ToLower(char16_t(reinterpret_cast<uintptr_t>(lpsz)))));
    for (LPWSTR p = lpsz; *p; ++p)
        *p = kv::ToLower(*p);
    return lpsz;
}

KV_EXPORT LPSTR CharUpperA(LPSTR lpsz) noexcept
{
    // ToUpper is overloaded; the lambda settles on the single-character form so that MapAnsi can
    // deduce its type.
    auto up = [](char16_t c) { return kv::ToUpper(c); };
    // The result goes through unsigned char so that a byte of 0x80 or more is not sign-extended
    // into the pointer's high bits.
    if (HighWordIsZero(lpsz))
        return reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(
            MapAnsi(char(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz))), up))));
    for (LPSTR p = lpsz; *p; ++p)
        *p = MapAnsi(*p, up);
    return lpsz;
}

KV_EXPORT LPSTR CharLowerA(LPSTR lpsz) noexcept
{
    auto low = [](char16_t c) { return kv::ToLower(c); };
    if (HighWordIsZero(lpsz))
        return reinterpret_cast<LPSTR>(uintptr_t(static_cast<unsigned char>(
            MapAnsi(char(static_cast<unsigned char>(reinterpret_cast<uintptr_t>(lpsz))), low))));
    for (LPSTR p = lpsz; *p; ++p)
        *p = MapAnsi(*p, low);
    return lpsz;
}

// A null text sorts before every other text, as on Windows.
KV_EXPORT int lstrcmpiW(LPCWSTR a, LPCWSTR b) noexcept
{
    // At least one side is null here, so the two are equal only when both are.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return kv::CompareNoCase(a, b);
}

// Compares code units as they stand, so case counts, and narrows the result to -1, 0 or 1.
KV_EXPORT int lstrcmpW(LPCWSTR a, LPCWSTR b) noexcept
{
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    const std::u16string_view x(a), y(b);
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // extern "C"
