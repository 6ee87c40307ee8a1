// Encodings: UTF-16 <-> UTF-8, code page 1251 and the Windows conversion calls.
#include <kvcom/text.h>

#include "cp1251.h"

#include <cstring>

namespace kv::cp1251 {

namespace {
// Marks a byte with no character assigned. Decode returns it as an ordinary result, and
// AnsiToUtf16 recognises the failure by it.
constexpr char16_t kNone = 0xFFFD;
// 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
constexpr char16_t kHigh[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    kNone,  0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};
}  // namespace

// Three ranges: ASCII stands for itself, the top 64 bytes are computed and the rest come from the
// table. For example, 0xC1 gives 0x0410 + 1 = U+0411.
char16_t Decode(unsigned char b) noexcept
{
    if (b < 0x80)
        return b;
    if (b >= 0xC0)
        return char16_t(0x0410 + (b - 0xC0));
    return kHigh[b - 0x80];
}

// The inverse of Decode. On false, out is left untouched, so callers must test the answer before
// using it.
bool Encode(char16_t c, unsigned char& out) noexcept
{
    if (c < 0x80) {
        out = static_cast<unsigned char>(c);
        return true;
    }
    if (c >= 0x0410 && c <= 0x044F) {
        out = static_cast<unsigned char>(0xC0 + (c - 0x0410));
        return true;
    }
    // Without this test U+FFFD would match the unassigned slot in kHigh and be encoded as that
    // byte.
    if (c == kNone)
        return false;
    for (int i = 0; i < 64; ++i) {
        if (kHigh[i] == c) {
            out = static_cast<unsigned char>(0x80 + i);
            return true;
        }
    }
    return false;
}

}  // namespace kv::cp1251

namespace {

// Each thread has its own code. The conversion calls set it on failure and leave it alone on
// success, so it means something only after a call has answered 0.
thread_local DWORD t_lastError = ERROR_SUCCESS;

constexpr char16_t kReplacement = 0xFFFD;

bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one code point of UTF-16 at s[i]; a lone surrogate answers U+FFFD.
char32_t NextUtf16(const char16_t* s, size_t n, size_t& i)
{
    // Needs i < n on entry and moves i past what it consumed, so loops over it always advance.
    const char16_t c = s[i++];
    // A pair carries 10 bits in each half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // U+1F600. A high surrogate without a low one after it consumes itself alone, and the next
    // unit is decoded separately.
    if (IsHigh(c) && i < n && IsLow(s[i]))
        return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (s[i++] - 0xDC00);
    if (IsHigh(c) || IsLow(c))
        return kReplacement;
    return c;
}

// Decodes one code point of UTF-8 at s[i]; an ill-formed sequence answers
// U+FFFD and consumes its maximal valid prefix (at least one byte).
char32_t NextUtf8(const unsigned char* s, size_t n, size_t& i, bool& bad)
{
    // Needs i < n on entry. `bad` is set on an error but never cleared, so one flag can collect
    // the verdict for a whole text.
    const unsigned char b = s[i++];
    if (b < 0x80)
        return b;
    int more;
    char32_t cp;
    // Range allowed for the next byte. Some lead bytes narrow it for the second byte, which is
    // enough to reject overlong forms, surrogates and values above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        cp = b & 0x0F;
        if (b == 0xE0)
            lo = 0xA0;  // overlong
        if (b == 0xED)
            hi = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        cp = b & 0x07;
        if (b == 0xF0)
            lo = 0x90;
        if (b == 0xF4)
            hi = 0x8F;
    } else {
        // A stray continuation byte, or a lead byte that begins no valid sequence (C0, C1, F5 and
        // above).
        bad = true;
        return kReplacement;
    }
    for (int k = 0; k < more; ++k) {
        // The offending byte is not consumed, because it may begin the next character: E2 82 41
        // gives one U+FFFD and then "A".
        if (i >= n || s[i] < lo || s[i] > hi) {
            bad = true;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC. The
        // narrowed range applies to the second byte alone, so the full one is restored afterwards.
        cp = (cp << 6) | (s[i++] & 0x3F);
        lo = 0x80;
        hi = 0xBF;
    }
    return cp;
}

void AppendUtf16(std::u16string& out, char32_t cp)
{
    if (cp >= 0x10000) {
        // Leaves 20 bits, split ten and ten: U+1F600 becomes 0xF600, giving D83D and DE00.
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(char16_t(cp));
    }
}

// Expects no surrogates in cp; NextUtf16 has already replaced lone ones. The thresholds pick the
// shortest form, so U+20AC takes three bytes, E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(char(cp));
    } else if (cp < 0x800) {
        out.push_back(char(0xC0 | (cp >> 6)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(char(0xE0 | (cp >> 12)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (cp >> 18)));
        out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::u16string Utf8ToUtf16(std::string_view s, bool& bad)
{
    std::u16string out;
    // Enough for the whole result, since no sequence yields more UTF-16 units than it has bytes.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size();)
        AppendUtf16(out, NextUtf8(p, s.size(), i, bad));
    return out;
}

// One byte gives one unit, so the length is known in advance. An unassigned byte is kept as U+FFFD
// and reported through `bad`.
std::u16string AnsiToUtf16(std::string_view s, bool& bad)
{
    std::u16string out(s.size(), u'\0');
    for (size_t i = 0; i < s.size(); ++i) {
        out[i] = kv::cp1251::Decode(static_cast<unsigned char>(s[i]));
        if (out[i] == kReplacement)
            bad = true;
    }
    return out;
}

// Writes one byte per code point, so a surrogate pair becomes a single default character. A lone
// surrogate arrives as U+FFFD, which Encode refuses, and is replaced too.
std::string Utf16ToAnsi(std::u16string_view s, char defaultChar, bool& usedDefault)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t cp = NextUtf16(s.data(), s.size(), i);
        unsigned char b;
        // The range is tested before narrowing to char16_t: U+10410 would otherwise be cut to
        // U+0410 and pass as a Cyrillic letter.
        if (cp < 0x10000 && kv::cp1251::Encode(char16_t(cp), b)) {
            out.push_back(char(b));
        } else {
            out.push_back(defaultChar);
            usedDefault = true;
        }
    }
    return out;
}

// CP_ACP counts as code page 1251 here: both conversion calls send every accepted page other than
// CP_UTF8 through the cp1251 functions.
bool KnownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_1251 || cp == CP_UTF8; }

// Returns 0, the failure answer of both conversion calls, so they can record the error and leave
// in one statement.
int Fail(DWORD error)
{
    t_lastError = error;
    return 0;
}

}  // namespace

extern "C" {

KV_EXPORT int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                  LPWSTR lpWideCharStr, int cchWideChar) noexcept
{
    if (!KnownCodePage(CodePage) || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 || cchWideChar < 0 ||
        (cchWideChar > 0 && !lpWideCharStr))
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        // With -1 the terminator is converted too and counts in the answer.
        const size_t n = cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
        const std::string_view in(lpMultiByteStr, n);
        bool bad = false;
        const std::u16string out = CodePage == CP_UTF8 ? Utf8ToUtf16(in, bad) : AnsiToUtf16(in, bad);
        // Without the flag the conversion succeeds, and U+FFFD stands where the input was
        // malformed.
        if (bad && (dwFlags & MB_ERR_INVALID_CHARS))
            return Fail(ERROR_NO_UNICODE_TRANSLATION);
        if (out.size() > 0x7FFFFFFF)
            return Fail(ERROR_INVALID_PARAMETER);
        // A zero buffer size asks for the needed length in units, and nothing is written.
        if (cchWideChar == 0)
            return int(out.size());
        // The result is complete before the buffer is touched, so a buffer that is too small stays
        // unchanged rather than half filled.
        if (out.size() > size_t(cchWideChar))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpWideCharStr, out.data(), out.size() * sizeof(char16_t));
        return int(out.size());
    } catch (...) {
        // The function is noexcept, so a failed allocation must become an error code here or it
        // would end the process.
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

KV_EXPORT int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                  LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                  BOOL* lpUsedDefaultChar) noexcept
{
    if (!KnownCodePage(CodePage) || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
        (cbMultiByte > 0 && !lpMultiByteStr))
        return Fail(ERROR_INVALID_PARAMETER);
    // UTF-8 represents every character: a default character has no meaning there.
    if (CodePage == CP_UTF8 && (lpDefaultChar || lpUsedDefaultChar))
        return Fail(ERROR_INVALID_PARAMETER);
    try {
        // With -1 the terminator is part of the input and of the count; with an explicit length no
        // terminator is added to the output.
        const size_t n = cchWideChar == -1 ? kv::StrLen(lpWideCharStr) + 1 : size_t(cchWideChar);
        const std::u16string_view in(lpWideCharStr, n);
        bool usedDefault = false;
        const std::string out = CodePage == CP_UTF8
                                    ? kv::ToUtf8(in)
                                    : Utf16ToAnsi(in, lpDefaultChar ? *lpDefaultChar : '?', usedDefault);
        // Set before the size checks, so a length query also learns whether characters would be
        // lost.
        if (lpUsedDefaultChar)
            *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
        if (out.size() > 0x7FFFFFFF)
            return Fail(ERROR_INVALID_PARAMETER);
        if (cbMultiByte == 0)
            return int(out.size());
        if (out.size() > size_t(cbMultiByte))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        std::memcpy(lpMultiByteStr, out.data(), out.size());
        return int(out.size());
    } catch (...) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

KV_EXPORT int lstrlenW(LPCWSTR s) noexcept { return int(kv::StrLen(s)); }

KV_EXPORT DWORD GetLastError() noexcept { return t_lastError; }

KV_EXPORT void SetLastError(DWORD dwErrCode) noexcept { t_lastError = dwErrCode; }

}  // extern "C"

namespace kv {

// Lone surrogates come out as the UTF-8 form of U+FFFD, so the result is well-formed for any
// input. The reserve fits ASCII; other text makes the string grow.
std::string ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();)
        AppendUtf8(out, NextUtf16(s.data(), s.size(), i));
    return out;
}

// Malformed bytes become U+FFFD without any notice to the caller.
std::u16string FromUtf8(std::string_view s)
{
    bool bad = false;
    return Utf8ToUtf16(s, bad);
}

// Characters outside code page 1251 turn into "?" silently, so a round trip through FromAnsi may
// lose text.
std::string ToAnsi(std::u16string_view s)
{
    bool usedDefault = false;
    return Utf16ToAnsi(s, '?', usedDefault);
}

std::u16string FromAnsi(std::string_view s)
{
    bool bad = false;
    return AnsiToUtf16(s, bad);
}

// A null pointer counts as an empty text, which lstrlenW inherits.
size_t StrLen(const char16_t* s) noexcept
{
    if (!s)
        return 0;
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

}  // namespace kv
