// The diagnostic trace line.
#include <kvcom/text.h>

#include <cstdio>

namespace kv {

void Trace(std::string_view category, std::u16string_view text)
{
    std::string line(category);
    line += ": Message: ";
    line += ToUtf8(text);
    line += '\n';
    // One write per line keeps lines of different threads apart.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

}  // namespace kv
