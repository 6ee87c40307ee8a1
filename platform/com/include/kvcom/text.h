// Text: UTF-16/UTF-8, code page 1251 ("ANSI"), Cyrillic-aware letter case,
// the user's number locale and the trace line.
#pragma once

#include <kvcom/types.h>

#include <string>
#include <string_view>

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define CP_1251 1251
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define ERROR_NO_UNICODE_TRANSLATION 1113L

extern "C" {
// The Windows conversion calls for CP_ACP (= code page 1251), CP_1251 and
// CP_UTF8; other code pages answer 0 (ERROR_INVALID_PARAMETER). A length of -1
// converts up to and including the terminator, which then counts in the
// answer. With a zero output size they answer the size needed; on a short
// buffer they answer 0 (ERROR_INSUFFICIENT_BUFFER). Byte 0x98 has no character
// in 1251 and reads as U+FFFD (MB_ERR_INVALID_CHARS makes it an error,
// ERROR_NO_UNICODE_TRANSLATION); characters outside 1251 are written as the
// default character ('?' unless given). As on Windows, CP_UTF8 refuses a
// default character or lpUsedDefaultChar (ERROR_INVALID_PARAMETER).
KV_EXPORT int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                                  LPWSTR lpWideCharStr, int cchWideChar) noexcept;
KV_EXPORT int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                                  LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                                  BOOL* lpUsedDefaultChar) noexcept;
// In-place case conversion of null-terminated text (Cyrillic-aware).
KV_EXPORT LPWSTR CharUpperW(LPWSTR lpsz) noexcept;
KV_EXPORT LPWSTR CharLowerW(LPWSTR lpsz) noexcept;
KV_EXPORT LPSTR CharUpperA(LPSTR lpsz) noexcept;
KV_EXPORT LPSTR CharLowerA(LPSTR lpsz) noexcept;
KV_EXPORT int lstrcmpiW(LPCWSTR a, LPCWSTR b) noexcept;
KV_EXPORT int lstrcmpW(LPCWSTR a, LPCWSTR b) noexcept;
KV_EXPORT int lstrlenW(LPCWSTR s) noexcept;
KV_EXPORT DWORD GetLastError() noexcept;
KV_EXPORT void SetLastError(DWORD dwErrCode) noexcept;
}

namespace kv {

// UTF-16 <-> UTF-8 (ill-formed input becomes U+FFFD).
KV_EXPORT std::string ToUtf8(std::u16string_view s);
KV_EXPORT std::u16string FromUtf8(std::string_view s);
// UTF-16 <-> code page 1251 (characters outside it become '?').
KV_EXPORT std::string ToAnsi(std::u16string_view s);
KV_EXPORT std::u16string FromAnsi(std::string_view s);

// One character / whole strings, Cyrillic-aware (Basic Latin, Latin-1, Cyrillic).
KV_EXPORT char16_t ToUpper(char16_t c) noexcept;
KV_EXPORT char16_t ToLower(char16_t c) noexcept;
KV_EXPORT std::u16string ToUpper(std::u16string_view s);
KV_EXPORT std::u16string ToLower(std::u16string_view s);
// Ordinal comparison after upper-casing: <0, 0, >0.
KV_EXPORT int CompareNoCase(std::u16string_view a, std::u16string_view b) noexcept;
inline bool EqualsNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}
// Length of a null-terminated UTF-16 string (0 for null).
KV_EXPORT size_t StrLen(const char16_t* s) noexcept;

// The user's number locale: the decimal separator follows the user's
// language (a comma for Russian, a point otherwise). The language comes from
// KORVELT_LANG, else LC_ALL / LC_MESSAGES / LANG ("ru_RU.UTF-8" is Russian),
// read on the first call and again after each SetUserLanguage; tests fix it
// with SetUserLanguage. Nothing here calls setlocale.
struct NumberLocale {
    char16_t decimalSeparator = u'.';
    char16_t thousandSeparator = u',';
    std::u16string languageAbbrev = u"ENU";  // LOCALE_SABBREVLANGNAME
};
KV_EXPORT NumberLocale UserNumberLocale();
// "ru", "en", ... ; an empty text returns to the environment's language, as
// the environment stands at the next call.
KV_EXPORT void SetUserLanguage(std::string_view language);
KV_EXPORT LANGID GetUserDefaultLangIdKv() noexcept;

// printf-style "%.*f" of a double with the given decimal separator.
KV_EXPORT std::u16string FormatDouble(double v, int decimals, char16_t decimalSeparator);
// Reads a number as strtod would (leading blanks, sign, digits, exponent,
// "inf"/"nan"), taking both '.' and the given separator as the decimal point;
// returns the count of characters consumed (0 when none, leaving out as it was).
KV_EXPORT size_t ParseDouble(std::u16string_view s, char16_t decimalSeparator, double& out) noexcept;

// Writes the diagnostic trace line "<category>: Message: <text>\n" to standard output.
KV_EXPORT void Trace(std::string_view category, std::u16string_view text);
inline void Trace(std::u16string_view text) { Trace("General", text); }

}  // namespace kv
