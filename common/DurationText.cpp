/*
 * Turns a typed duration into a SYSTEMTIME record and a record back into text. Parsing lowers the
 * text, splits it into runs of digits and of other characters, and accepts a bare number or one
 * number with a day unit; the number goes to wDay and the unit kind to wMilliseconds. Formatting
 * covers more than parsing takes in, joining the months, weeks, days and, for working units, hours
 * and minutes that are not zero.
 */
#include "DurationText.h"

#include "common/Guarded.h"

#include <kvcom/text.h>

#include <cstring>
#include <vector>

namespace common {

namespace {

enum class TokenKind { Number, WorkingDays, CalendarDays, Unknown };

struct Token {
    TokenKind kind;
    std::u16string text;
};

bool IsDigit(char16_t c) noexcept { return c >= u'0' && c <= u'9'; }

// Expects a word already in lower case. Only the day units are known here; any other word, such as
// "нед" or "ч", becomes Unknown and makes the parser refuse the text.
TokenKind Classify(const std::u16string& word)
{
    if (word == u"кд" || word == u"кдн" || word == u"кде")
        return TokenKind::CalendarDays;
    if (word == u"д" || word == u"дн" || word == u"де")
        return TokenKind::WorkingDays;
    return TokenKind::Unknown;
}

std::vector<Token> Tokenize(const std::u16string& text)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            ++i;
            continue;
        }
        const bool digits = IsDigit(text[i]);
        size_t j = i;
        // A run also ends where digits meet other characters, so "5дн" and "5 дн" give the same
        // two tokens. Only the plain space separates; a tab becomes part of a word.
        while (j < text.size() && text[j] != u' ' && IsDigit(text[j]) == digits)
            ++j;
        std::u16string word = text.substr(i, j - i);
        // Classified before the word is moved into its token.
        const TokenKind kind = digits ? TokenKind::Number : Classify(word);
        tokens.push_back({kind, std::move(word)});
        i = j;
    }
    return tokens;
}

// A number of at most five digits whose value stays within the limit.
bool ReadNumber(const std::u16string& digits, unsigned limit, WORD& value) noexcept
{
    // Five digits reach 99999 at most, so the sum cannot overflow. Leading zeros count as digits:
    // "000005" is refused.
    if (digits.size() > 5)
        return false;
    unsigned v = 0;
    for (char16_t c : digits)
        v = v * 10 + unsigned(c - u'0');
    if (v > limit)
        return false;
    value = WORD(v);
    return true;
}

}  // namespace

HRESULT ParseDurationText(const char16_t* text, WORD limit, SYSTEMTIME* record) noexcept
{
    if (!text || !record)
        return E_POINTER;
    return common::Guarded([&] {
        const std::u16string lowered = kv::ToLower(std::u16string_view(text, kv::StrLen(text)));
        if (lowered.empty())
            return E_INVALIDARG;
        const std::vector<Token> tokens = Tokenize(lowered);
        if (tokens.empty())
            return E_INVALIDARG;

        const Token* number = nullptr;
        // A bare number means working days.
        TokenKind unit = TokenKind::WorkingDays;
        if (tokens.size() == 1) {
            if (tokens[0].kind != TokenKind::Number)
                return E_INVALIDARG;
            number = &tokens[0];
        } else {
            // Several tokens must form pairs of a number and its unit.
            if (tokens.size() % 2 != 0)
                return E_INVALIDARG;
            bool working = false, calendar = false;
            for (size_t i = 0; i < tokens.size(); i += 2) {
                const TokenKind k = tokens[i + 1].kind;
                if (tokens[i].kind != TokenKind::Number || (k != TokenKind::WorkingDays && k != TokenKind::CalendarDays))
                    return E_INVALIDARG;
                bool& seen = k == TokenKind::WorkingDays ? working : calendar;
                if (seen)
                    return E_INVALIDARG;  // a unit given twice
                seen = true;
                number = &tokens[i];
                unit = k;
            }
            // As a repeated unit is refused above and a mix of both here, just one pair gets
            // through: "5дн" passes, "5дн 3кдн" does not.
            if (working && calendar)
                return E_INVALIDARG;
        }

        SYSTEMTIME r{};
        const bool isCalendar = unit == TokenKind::CalendarDays;
        // With a limit of 100, "150дн" fails with E_UNEXPECTED while "150кдн" passes.
        if (!ReadNumber(number->text, isCalendar ? 65535u : unsigned(limit), r.wDay))
            return E_UNEXPECTED;
        r.wMilliseconds = isCalendar ? kCalendarUnits : kWorkingUnits;
        *record = r;
        return S_OK;
    });
}

std::u16string FormatDurationString(const SYSTEMTIME& r)
{
    struct Field {
        WORD value;
        const char16_t* unit;
    };
    std::u16string text;
    auto append = [&text](const Field* parts, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (parts[i].value == 0)
                continue;
            // The space depends on the field's position, not on whether text came before it: 3
            // days and 4 hours give " 3дн 4ч", and the leading space is cut at the end.
            if (i > 0)
                text += u' ';
            text += kv::FromUtf8(std::to_string(unsigned(parts[i].value)));
            text += parts[i].unit;
        }
    };
    if (r.wMilliseconds == kWorkingUnits) {
        const Field parts[] = {{r.wMonth, u"мес"}, {r.wDayOfWeek, u"нед"}, {r.wDay, u"дн"}, {r.wHour, u"ч"}, {r.wMinute, u"мин"}};
        append(parts, 5);
        // With every field zero nothing was appended, so the text says zero days instead of being
        // empty.
        if (text.empty())
            text = u"0дн";
    } else if (r.wMilliseconds == kCalendarUnits) {
        const Field parts[] = {{r.wMonth, u"кмес"}, {r.wDayOfWeek, u"кнед"}, {r.wDay, u"кдн"}};
        append(parts, 3);
        if (text.empty())
            text = u"0кдн";
    } else {
        return {};
    }
    const size_t first = text.find_first_not_of(u' ');
    return first == std::u16string::npos ? std::u16string() : text.substr(first);
}

HRESULT FormatDurationText(const SYSTEMTIME* record, BSTR* text) noexcept
{
    if (!record || !text)
        return E_POINTER;
    // Checked here because FormatDurationString answers another unit kind with an empty string,
    // which would look like success.
    if (record->wMilliseconds != kWorkingUnits && record->wMilliseconds != kCalendarUnits)
        return E_INVALIDARG;
    return common::Guarded([&] {
        const std::u16string s = FormatDurationString(*record);
        // Held in a local first, so *text is written only on success.
        BSTR b = SysAllocStringLen(s.data(), UINT(s.size()));
        if (!b)
            return E_OUTOFMEMORY;
        *text = b;
        return S_OK;
    }, E_OUTOFMEMORY);
}

}  // namespace common
