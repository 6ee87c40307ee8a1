// The user's number locale and the number texts that follow it. Nothing here
// touches the C locale: numbers go through to_chars/from_chars with '.' and
// the separator is swapped on the way.
#include <kvcom/text.h>

#include <atomic>
#include <charconv>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace {

// Guards the override text and the step from that text to the cached answer, so that UserIsRussian
// and SetUserLanguage cannot interleave there.
std::mutex g_languageMutex;

// Guarded by g_languageMutex; a function-local static keeps the library free
// of global constructors.
std::string& LanguageOverride()
{
    static std::string language;
    return language;
}

// The first variable that is set and not empty wins, so KORVELT_LANG outranks the system's own
// settings.
std::string EnvironmentLanguage()
{
    for (const char* name : {"KORVELT_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v)
            return v;
    }
    return {};
}

// Wants "ru" in either case, followed by the end or by something other than a letter: "ru" and
// "ru_RU.UTF-8" match, "run" does not.
bool IsRussian(const std::string& language)
{
    return language.size() >= 2 && (language[0] == 'r' || language[0] == 'R') &&
           (language[1] == 'u' || language[1] == 'U') && (language.size() == 2 || !std::isalpha(static_cast<unsigned char>(language[2])));
}

// The answer of UserIsRussian, worked out on the first call after the start
// or after SetUserLanguage: number texts are made by the thousand during a
// recalculation, and the environment does not change under a running
// program. One per process, like the override beside it.
enum class Language : int { Unknown, Russian, Other };
std::atomic<Language>& KnownLanguage()
{
    static std::atomic<Language> known{Language::Unknown};
    return known;
}

bool UserIsRussian()
{
    // The common path takes no lock; the acquire load pairs with the release stores below and in
    // SetUserLanguage.
    const Language known = KnownLanguage().load(std::memory_order_acquire);
    if (known != Language::Unknown)
        return known == Language::Russian;
    // The answer is worked out and stored under the lock. Otherwise a thread that had read the old
    // override could store its answer after SetUserLanguage had reset the cache. Threads that wait
    // here together each work it out again, with no harm beyond the time.
    std::lock_guard lock(g_languageMutex);
    std::string language = LanguageOverride();
    if (language.empty())
        language = EnvironmentLanguage();
    const bool russian = IsRussian(language);
    KnownLanguage().store(russian ? Language::Russian : Language::Other, std::memory_order_release);
    return russian;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// word must be in lower-case ASCII, as only s is folded. at must not exceed s.size(), or the
// unsigned subtraction would wrap around.
bool MatchWordNoCase(std::u16string_view s, size_t at, std::string_view word)
{
    if (s.size() - at < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i) {
        char16_t c = s[at + i];
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 0x20);
        if (c != char16_t(word[i]))
            return false;
    }
    return true;
}

}  // namespace

namespace kv {

NumberLocale UserNumberLocale()
{
    // For other languages the defaults of NumberLocale stand.
    NumberLocale locale;
    if (UserIsRussian()) {
        locale.decimalSeparator = u',';
        locale.thousandSeparator = u'\u00A0';
        locale.languageAbbrev = u"RUS";
    }
    return locale;
}

// An empty language removes the override, and the environment decides again. The cache is reset
// while the lock is held, so the next call works out a fresh answer.
void SetUserLanguage(std::string_view language)
{
    std::lock_guard lock(g_languageMutex);
    LanguageOverride().assign(language);
    KnownLanguage().store(Language::Unknown, std::memory_order_release);
}

LANGID GetUserDefaultLangIdKv() noexcept
{
    try {
        return UserIsRussian() ? LANGID(0x0419) : LANGID(0x0409);
    } catch (...) {
        return LANGID(0x0409);
    }
}

std::u16string FormatDouble(double v, int decimals, char16_t decimalSeparator)
{
    if (decimals < 0)
        decimals = 6;  // what printf does with a negative precision
    // The cap keeps the text within buf: the largest double has 309 digits before the point, and
    // with a sign, the point and 340 decimals that makes 651 characters.
    if (decimals > 340)
        decimals = 340;
    char buf[700];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    std::u16string out;
    out.reserve(size_t(r.ptr - buf));
    for (const char* p = buf; p != r.ptr; ++p)
        out.push_back(*p == '.' ? decimalSeparator : char16_t(*p));
    return out;
}

// Reads a number at the start of s and returns how many units it used, leading blanks included;
// text after the number is not an error. 0 means no number, and out is then untouched. Both
// decimalSeparator and '.' are accepted as the decimal mark.
size_t ParseDouble(std::u16string_view s, char16_t decimalSeparator, double& out) noexcept
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
        negative = s[i++] == u'-';
    // The longer word is tried first, or "infinity" would be taken as "inf" with five letters left
    // over.
    for (std::string_view word : {"infinity", "inf"}) {
        if (MatchWordNoCase(s, i, word)) {
            out = negative ? -HUGE_VAL : HUGE_VAL;
            return i + word.size();
        }
    }
    if (MatchWordNoCase(s, i, "nan")) {
        out = std::nan("");
        return i + 3;
    }
    try {
        std::string ascii;
        ascii.reserve(s.size());
        // Decimal position of the first significant digit, for out-of-range answers.
        long magnitude = 0;
        // magnitude is such that the number equals 0.d… times ten to that power, before any
        // exponent: 123 gives 3 and 0.001 gives -2.
        bool significant = false;
        size_t digits = 0;
        for (; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
            ascii.push_back(char(s[i]));
            significant = significant || s[i] != u'0';
            magnitude += significant ? 1 : 0;
        }
        // A separator needs a digit on at least one side: "5," and ",5" are numbers, a lone "," is
        // not.
        if (i < s.size() && (s[i] == decimalSeparator || s[i] == u'.') && (digits > 0 || (i + 1 < s.size() && IsDigit(s[i + 1])))) {
            ascii.push_back('.');
            for (++i; i < s.size() && IsDigit(s[i]); ++i, ++digits) {
                ascii.push_back(char(s[i]));
                if (!significant && s[i] == u'0')
                    --magnitude;
                significant = significant || s[i] != u'0';
            }
        }
        if (digits == 0)
            return 0;
        long exponent = 0;
        if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
            // j runs ahead and i follows only when a digit is found, so "2e" and "2em" are read as
            // 2 and stop before the e.
            size_t j = i + 1;
            const bool negativeExponent = j < s.size() && s[j] == u'-';
            if (j < s.size() && (s[j] == u'+' || s[j] == u'-'))
                ++j;
            if (j < s.size() && IsDigit(s[j])) {
                ascii += negativeExponent ? "e-" : "e+";
                for (; j < s.size() && IsDigit(s[j]); ++j) {
                    ascii.push_back(char(s[j]));
                    // Stops growing after seven digits, so a long exponent cannot overflow; by
                    // then the number is far outside a double's range unless the digits before it
                    // are as many.
                    if (exponent < 1000000)
                        exponent = exponent * 10 + (s[j] - u'0');
                }
                if (negativeExponent)
                    exponent = -exponent;
                i = j;
            }
        }
        double v = 0;
        // from_chars does not take a leading plus and knows only '.', which is why the sign is
        // kept apart and the separator was replaced.
        const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v);
        // from_chars leaves v alone when out of range, so the direction comes from the size. 1e400
        // has 1 + 400 > 0 and gives infinity; 1e-400 has 1 - 400 and gives zero.
        if (r.ec == std::errc::result_out_of_range)
            v = significant && magnitude + exponent > 0 ? HUGE_VAL : 0.0;  // as strtod answers
        out = negative ? -v : v;
        return i;
    } catch (...) {
        return 0;
    }
}

}  // namespace kv
