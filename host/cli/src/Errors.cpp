#include "Errors.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

namespace korvelt {

void PrintShownMessages(std::FILE* out)
{
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        std::fprintf(out, "%s\n", kv::ToUtf8(box.text).c_str());
}

}  // namespace korvelt
