// The table view's built-in GUI profile, resource XMLDATA 245: the bytes of
// res/Table1ViewProfile.xml (windows-1251), compiled in at build time.
#pragma once

#include <string_view>

namespace tavrin {

inline constexpr int kProfileResourceId = 245;

// The profile's bytes as the library holds them.
std::string_view TableViewProfileText() noexcept;

}  // namespace tavrin
