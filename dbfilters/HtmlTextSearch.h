// ContainsVisibleText: the search of a text in what an HTML document shows.
#pragma once

#include <string_view>

namespace dbfilters {

// Whether `text` occurs in the visible text of `document`, both in code page 1251 and each taken up to its first
// zero byte. Only a document holding "<body" (those bytes exactly) is searched. Letter case is ignored, tags are
// skipped, character entities are decoded, and a run of blanks and line breaks counts as one blank. An empty
// text is found nowhere.
bool ContainsVisibleText(std::string_view document, std::string_view text);

}  // namespace dbfilters
