/*
 * Turns a table of picture parameters into a bitmap source, a list of candidate paths and finally
 * one tile of pixels. The source is read first, because the tile numbers take the bitmap's size as
 * their defaults; ReadPictureCut is given that size and CutTile copies the tile out. The functions
 * keep no state between calls, and they answer unusable input with an empty or default result
 * instead of an error.
 */
#include "pictures/PictureModel.h"

#include <kvcom/text.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace dwnd {

namespace {

// The lookup is exact, so callers pass lower-case names to match the keys AddPictureParameter
// stores. The pointer refers into the table and lasts only as long as that entry.
const std::u16string* Find(const PictureParameterTable& table, std::u16string_view name)
{
    auto it = table.find(std::u16string(name));
    return it == table.end() ? nullptr : &it->second;
}

constexpr uint32_t kShadowGrey = 0x808080;

}  // namespace

void AddPictureParameter(PictureParameterTable& table, const std::u16string& name, const std::u16string& value)
{
    table[kv::ToLower(name)] = value;
}

PictureSource ReadPictureSource(const PictureParameterTable& table)
{
    PictureSource source;
    const std::u16string* location = Find(table, u"location");
    const std::u16string* fileName = Find(table, u"filename");
    const std::u16string* resName = Find(table, u"resname");
    if (!location || !fileName)
        return source;
    // A resource needs location, filename and resname; a file ignores resname. The early returns
    // come before source is touched, so a rejected table yields empty names too.
    if (kv::EqualsNoCase(*location, u"RES")) {
        if (!resName)
            return source;
        source.location = PictureLocation::Resource;
        source.resName = *resName;
    } else if (kv::EqualsNoCase(*location, u"FILE")) {
        source.location = PictureLocation::File;
    } else {
        return source;
    }
    source.fileName = *fileName;
    return source;
}

// Text after the digits is ignored and negative values pass: "12px" gives 12, "5000" gives 1000,
// "-3" stays -3.
int ReadPictureNumber(const std::u16string& text, int fallback)
{
    std::string ansi = kv::ToAnsi(text);
    const char* start = ansi.c_str();
    char* end = nullptr;
    long long value = std::strtoll(start, &end, 10);
    if (end == start)
        return std::min(fallback, kMaxPictureNumber);
    value = std::clamp<long long>(value, INT_MIN, INT_MAX);
    return int(std::min<long long>(value, kMaxPictureNumber));
}

PictureCut ReadPictureCut(const PictureParameterTable& table, int bitmapWidth, int bitmapHeight)
{
    PictureCut cut;
    auto number = [&](std::u16string_view name, int fallback) {
        const std::u16string* value = Find(table, name);
        // "%d" on a text that starts with no number leaves the default.
        return value ? ReadPictureNumber(*value, fallback) : std::min(fallback, kMaxPictureNumber);
    };
    // Without a width parameter a bitmap 1600 pixels wide gives a tile of 1000, since the default
    // passes through the same cap.
    cut.width = number(u"width", bitmapWidth);
    cut.height = number(u"height", bitmapHeight);
    cut.indexX = number(u"indexx", 0);
    cut.indexY = number(u"indexy", 0);
    if (const std::u16string* useMask = Find(table, u"usemask"))
        cut.useMask = !(*useMask == u"0" || kv::EqualsNoCase(*useMask, u"no") || kv::EqualsNoCase(*useMask, u"false"));
    if (const std::u16string* mask = Find(table, u"maskcolor")) {
        // Needs the leading #; "C0C0C0" alone does not match, and the default mask colour stays.
        unsigned colour = 0;
        if (std::sscanf(kv::ToAnsi(*mask).c_str(), "#%6X", &colour) == 1)
            cut.maskColour = colour;
    }
    return cut;
}

std::vector<std::u16string> PictureSearchPaths(const std::u16string& name, const std::u16string& ownFile,
                                               const std::u16string& programFile)
{
    std::vector<std::u16string> paths{name};
    size_t slash = ownFile.rfind(u'/');
    // The folder counts only when its separator lies beyond the second character.
    if (slash != std::u16string::npos && slash > 1)
        paths.push_back(ownFile.substr(0, slash + 1) + name);
    slash = programFile.rfind(u'/');
    if (slash != std::u16string::npos) {
        std::u16string folder = programFile.substr(0, slash + 1);
        paths.push_back(folder + name);
        paths.push_back(folder + u"Res/" + name);
    }
    return paths;
}

PixelGrid CutTile(const PixelGrid& strip, const PictureCut& cut)
{
    PixelGrid tile;
    if (cut.width <= 0 || cut.height <= 0)
        return tile;
    tile.width = cut.width;
    tile.height = cut.height;
    tile.pixels.assign(size_t(cut.width) * size_t(cut.height), 0);
    // A strip without pixels still gives a black tile of the requested size, not an empty grid.
    if (!strip.HasPixels())
        return tile;
    // 64-bit corners: index and size are each at most 1000, but may be negative.
    long long left = (long long)cut.width * cut.indexX;
    long long top = (long long)cut.height * cut.indexY;
    for (int y = 0; y < tile.height; ++y) {
        long long sy = top + y;
        if (sy < 0 || sy >= strip.height)
            continue;
        for (int x = 0; x < tile.width; ++x) {
            // With width 16 and indexX 2, tile column 0 comes from strip column 32.
            long long sx = left + x;
            if (sx < 0 || sx >= strip.width)
                continue;
            tile.pixels[size_t(y) * size_t(tile.width) + size_t(x)] = strip.pixels[size_t(sy) * size_t(strip.width) + size_t(sx)];
        }
    }
    return tile;
}

bool IsDarkForEmboss(uint32_t pixel)
{
    pixel &= 0xFFFFFF;
    // This grey weighs exactly 12800, which the comparison below does not count as dark, so it
    // needs its own test.
    if (pixel == kShadowGrey)
        return true;
    int r = int(pixel >> 16) & 0xFF, g = int(pixel >> 8) & 0xFF, b = int(pixel) & 0xFF;
    // The weights add up to 100, hence the limit of 128 * 100: pure red (7650) is dark, pure green
    // (15045) is not.
    return r * 30 + g * 59 + b * 11 < 128 * 100;
}

}  // namespace dwnd
