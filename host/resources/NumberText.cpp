/*
 * Turns a double into locale-independent UTF-16 text.
 */
#include "ResourceDataBase.h"

namespace kvres {

std::u16string NumberText(double v, bool whole)
{
    char buf[64];
    // llround takes halves away from zero: 2.5 gives 3, -2.5 gives -3.
    auto r = whole ? std::to_chars(buf, buf + sizeof buf, std::llround(v))
                   : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::u16string(buf, r.ptr);
}

}  // namespace kvres
