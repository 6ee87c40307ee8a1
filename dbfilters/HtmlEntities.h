// The character entity references of XHTML 1.0, by their full text.
#pragma once

#include <optional>
#include <string_view>

namespace dbfilters {

// The character of an entity given from its ampersand to its semicolon ("&amp;"), compared byte by byte with
// letter case; none for a text that is not one of the 253 entities. Safe from any number of threads: the table
// is built once, by the first call, and only read afterwards.
std::optional<char16_t> LookUpEntity(std::string_view entity);

}  // namespace dbfilters
