/*
 * Reads the profile as raw bytes and decodes them from UTF-8 into the UTF-16 text Parse takes.
 */
#include "support/ProfileFixture.h"

#include <kvcom/text.h>

#include <fstream>
#include <sstream>

namespace gui::test {

std::u16string ReadProfileFixture()
{
    std::ifstream in(std::string(GUI_TEST_DATA) + "/table_view_profile.xml", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return kv::FromUtf8(text.str());
}

}  // namespace gui::test
