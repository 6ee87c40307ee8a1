// PageStrings: the string table of the plan's property pages (titles and the
// items of their lists), by string ID.
#pragma once

namespace osgard::pages {

// The text of a string ID; "" for an unknown ID.
const char16_t* PageString(int id) noexcept;

}  // namespace osgard::pages
