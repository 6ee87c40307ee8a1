// The table view's profile, the fixture several tests load.
#pragma once

#include <string>

namespace gui::test {

// The text of data/table_view_profile.xml.
std::u16string ReadProfileFixture();

}  // namespace gui::test
