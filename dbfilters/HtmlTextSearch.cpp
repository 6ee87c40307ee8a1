#include "HtmlTextSearch.h"

#include "Cp1251.h"
#include "HtmlEntities.h"

#include <cstring>
#include <optional>
#include <string>

namespace dbfilters {

namespace {

constexpr unsigned char kNoBreakSpace = 0xA0;

std::string_view UpToZero(std::string_view text)
{
    std::size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::string UpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        c = static_cast<char>(cp1251::ToUpper(static_cast<unsigned char>(c)));
    return upper;
}

// The position of the first ";" at or after a position, remembered across calls so that a document full of
// ampersands without semicolons is not searched to its end at every one of them.
class SemicolonFinder {
public:
    explicit SemicolonFinder(std::string_view text) : m_text(text) {}

    // The first ";" at or after `from`, or the text's length when there is none.
    std::size_t Next(std::size_t from)
    {
        if (from < m_from || from > m_found) {
            m_from = from;
            const void* at = from < m_text.size() ? std::memchr(m_text.data() + from, ';', m_text.size() - from)
                                                  : nullptr;
            m_found = at ? static_cast<std::size_t>(static_cast<const char*>(at) - m_text.data()) : m_text.size();
        }
        return m_found;
    }

private:
    std::string_view m_text;
    std::size_t m_from = 1;
    std::size_t m_found = 0;  // with m_from > m_found: nothing remembered yet
};

}  // namespace

bool ContainsVisibleText(std::string_view document, std::string_view text)
{
    if (document.find("<body") == std::string_view::npos)
        return false;
    const std::string pattern = UpperCase(UpToZero(text));
    if (pattern.empty())
        return false;
    const std::string_view asStored = UpToZero(document);  // entity names keep their letter case
    const std::string upper = UpperCase(asStored);
    const std::size_t length = upper.size();

    SemicolonFinder semicolons(asStored);
    bool inTag = false;
    bool previousBlank = false;
    std::size_t matched = 0;     // bytes of the pattern matched so far
    std::size_t matchStart = 0;  // where the running match began
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(upper[i]);
        if (c == '<') {
            inTag = true;
            continue;
        }
        if (c == '>') {
            inTag = false;
            continue;
        }
        if (inTag)
            continue;
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';

        // An entity runs from "&" to the first ";" (or the document's end) and stands for one character, or for
        // none when it is not in the table.
        std::size_t entityLength = 0;
        bool hasCharacter = true;
        if (c == '&') {
            std::size_t last = semicolons.Next(i + 1);
            if (last == length)
                --last;
            entityLength = last - i + 1;
            std::optional<char16_t> character = LookUpEntity(asStored.substr(i, entityLength));
            hasCharacter = character.has_value();
            c = hasCharacter ? cp1251::FromUnicode(*character) : 0;
            i = last;
        }

        if (hasCharacter && (c == ' ' || c == kNoBreakSpace)) {
            if (previousBlank)
                continue;
            previousBlank = true;
        } else {
            previousBlank = false;
        }

        if (hasCharacter && c == static_cast<unsigned char>(pattern[matched])) {
            if (matched == 0)
                matchStart = i + 1 - (entityLength != 0 ? entityLength : 1);
            if (++matched == pattern.size())
                return true;
        } else if (matched != 0) {
            i = matchStart;  // resume after the start of the failed match
            matched = 0;
        }
    }
    return false;
}

}  // namespace dbfilters
