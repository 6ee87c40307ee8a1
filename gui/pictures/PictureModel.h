// The plain core of element pictures: the picture parameters of a profile
// element, the places a picture library or file is searched, and the cutting
// of one tile out of a strip. No window or drawing calls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace dwnd {

enum class PictureLocation { None, Resource, File };

// Colours here are COLORREF values: red in the low byte, blue in the high one.
constexpr uint32_t kDefaultMaskColour = 0xC0C0C0;
constexpr int kMaxPictureNumber = 1000;

// Parameter names compared without regard to letter case; the last value wins.
using PictureParameterTable = std::map<std::u16string, std::u16string>;

// Where the bitmap comes from, as the parameters name it.
struct PictureSource {
    PictureLocation location = PictureLocation::None;
    std::u16string fileName;
    std::u16string resName;
};

// How the tile is cut and drawn; read once the bitmap's size is known.
struct PictureCut {
    int indexX = 0;
    int indexY = 0;
    int width = 0;
    int height = 0;
    uint32_t maskColour = kDefaultMaskColour;
    bool useMask = true;
};

// Adds one "Parameter" to the table under its lower-cased name.
void AddPictureParameter(PictureParameterTable& table, const std::u16string& name, const std::u16string& value);
// The source, or location None when the parameters name no usable one.
PictureSource ReadPictureSource(const PictureParameterTable& table);
// The tile numbers and mask settings; the bitmap's size is the default tile size.
PictureCut ReadPictureCut(const PictureParameterTable& table, int bitmapWidth, int bitmapHeight);
// A number the way "%d" reads the start of a text, capped at 1000 from above.
int ReadPictureNumber(const std::u16string& text, int fallback);

// The paths tried in order for a library or file name: the name itself, then
// beside the framework's own file, beside the program and in its "Res" folder.
std::vector<std::u16string> PictureSearchPaths(const std::u16string& name, const std::u16string& ownFile,
                                               const std::u16string& programFile);

// Pixels as 0x00RRGGBB words, rows top to bottom.
struct PixelGrid {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
    bool HasPixels() const
    {
        return width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height);
    }
};

// The tile of cut out of strip; parts outside the strip come out black.
// An empty grid for a tile without a positive size.
PixelGrid CutTile(const PixelGrid& strip, const PictureCut& cut);

// COLORREF <-> pixel word.
inline uint32_t PixelOfColour(uint32_t colour)
{
    return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Whether a pixel is dark in the disabled form: the exact shadow grey, or
// nearer to black than to white.
bool IsDarkForEmboss(uint32_t pixel);

}  // namespace dwnd
