// The resources of the table view library in one table: the type
// designer's, and the view's built-in GUI profile (XMLDATA 245, the text of
// res/Table1ViewProfile.xml in windows-1251).
#pragma once

#include <kvwin/resource.h>

#include <cstddef>
#include <string_view>

namespace tavrin {

inline constexpr int kProfileResourceId = 245;

// The profile's bytes as the library holds them (windows-1251).
std::string_view TableViewProfileText() noexcept;

// The table (built once per process; the entries point into it for the
// life of the process).
const KvResource* LibraryResources(size_t* count) noexcept;

}  // namespace tavrin
