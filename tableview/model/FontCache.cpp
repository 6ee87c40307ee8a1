/*
 * Appends font records and finds them again by index or by equal bytes; Add does not look for
 * duplicates, so a caller wanting one index per font calls Find first.
 */
#include "model/FontCache.h"

#include <algorithm>

namespace tavrin::model {

FontRecord CFontCache::Get(int index) const noexcept
{
    if (index < 0 || index >= Count())
        return FontRecord{};
    return fonts_[size_t(index)];
}

int CFontCache::Find(const FontRecord& font) const noexcept
{
    auto it = std::find(fonts_.begin(), fonts_.end(), font);
    return it == fonts_.end() ? -1 : int(it - fonts_.begin());
}

int CFontCache::Add(const FontRecord& font)
{
    // Allows 32768 records, so the last index, 32767, still fits a signed 16-bit number.
    if (fonts_.size() > 0x7FFF)
        return -1;
    fonts_.push_back(font);
    changed = true;
    return Count() - 1;
}

}  // namespace tavrin::model
