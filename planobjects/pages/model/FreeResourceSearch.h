// FreeResourceSearch: the keyword search of the free-resources window. Texts
// are searched in the ANSI code page, lower-cased through it, so that letter
// case is ignored for Cyrillic too.
#pragma once

#include "ResLinkRecord.h"

#include <string>
#include <vector>

namespace osgard::pages {

// A search text cut at blanks into lower-cased ANSI keywords; runs of
// blanks give no empty keyword.
std::vector<std::string> SearchKeywords(std::u16string_view text);
// A row's searched texts, lower-cased ANSI: code, name, unit and the price
// as DoubleToText writes it with six decimals.
std::vector<std::string> SearchTexts(const SFreeResource& row);
// Whether a row stays visible: at least one keyword found in any of its
// texts (anyKeyword), or every keyword found (otherwise). Without keywords
// the first hides every row and the second shows every one.
bool MatchesKeywords(const std::vector<std::string>& texts, const std::vector<std::string>& keywords,
                     bool anyKeyword);

}  // namespace osgard::pages
