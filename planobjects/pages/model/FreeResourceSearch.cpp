// The keyword search of the free-resources window.
#include "FreeResourceSearch.h"

#include "common/NumberText.h"

#include <kvcom/text.h>

namespace osgard::pages {

namespace {

// Finds resources by keywords, ignoring case. The typed text and the row's code, name, unit and
// price are all turned into lower-case ANSI strings here, so MatchesKeywords can compare them with
// a plain substring search. Both sides must go through this conversion.
std::string LowerAnsi(std::u16string_view text)
{
    std::string ansi;
    const int size = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (size > 0) {
        ansi.resize(size_t(size));
        WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), ansi.data(), size, nullptr, nullptr);
    }
    CharLowerA(ansi.data());
    return ansi;
}

}  // namespace

// Only spaces separate keywords, and runs of them yield no empty entries: "  Pipe  DN50 " gives
// "pipe" and "dn50".
std::vector<std::string> SearchKeywords(std::u16string_view text)
{
    std::vector<std::string> keywords;
    const std::string lower = LowerAnsi(text);
    size_t at = 0;
    while (at < lower.size()) {
        const size_t start = lower.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        const size_t end = lower.find(' ', start);
        keywords.push_back(lower.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? lower.size() : end;
    }
    return keywords;
}

std::vector<std::string> SearchTexts(const SFreeResource& row)
{
    return {LowerAnsi(row.code.View()), LowerAnsi(row.name.View()), LowerAnsi(row.unit.View()),
            LowerAnsi(common::DoubleToText(row.price, 6))};
}

// A keyword counts once, in whichever text it appears first, so "pipe" in the name and "kg" in the
// unit together satisfy a search for both. Without keywords the all-words mode accepts every row
// and the any-word mode none.
bool MatchesKeywords(const std::vector<std::string>& texts, const std::vector<std::string>& keywords,
                     bool anyKeyword)
{
    std::vector<bool> found(keywords.size(), false);
    size_t foundCount = 0;
    for (const std::string& text : texts) {
        for (size_t k = 0; k < keywords.size(); ++k) {
            if (found[k] || text.find(keywords[k]) == std::string::npos)
                continue;
            found[k] = true;
            ++foundCount;
            if (anyKeyword)
                break;
        }
    }
    return anyKeyword ? foundCount > 0 : foundCount == keywords.size();
}

}  // namespace osgard::pages
