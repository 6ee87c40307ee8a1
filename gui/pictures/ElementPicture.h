// dwnd::CElementPicture: the small picture of a tool-bar button or a menu
// point, one tile of a bitmap strip from a resource container or a bitmap
// file, drawn with a transparent colour or in the embossed disabled form.
#pragma once

#include "ElementParameters.h"
#include "pictures/PictureModel.h"

#include <kvgdi/wingdi.h>

namespace dwnd {

class CElementPicture {
public:
    // Replaces the picture with the one an element's parameters name;
    // without a usable one the picture is empty.
    void Read(const ElementParameters& parameters) noexcept;
    // The same from a table already read (tests, callers that read more).
    void Read(const PictureParameterTable& table) noexcept;
    void Clear() noexcept { m_tile = PixelGrid{}; }

    bool HasPixels() const { return m_tile.HasPixels(); }
    int Width() const { return m_tile.width; }
    int Height() const { return m_tile.height; }
    const PixelGrid& Pixels() const { return m_tile; }

    // The tile at (x, y) in its own size, transparent where the mask says.
    void Draw(HDC dc, int x, int y) const noexcept;
    // The disabled form: dark shapes in highlight and shadow on the button face.
    void DrawEmbossed(HDC dc, int x, int y) const noexcept;

private:
    PixelGrid m_tile;
    uint32_t m_maskColour = kDefaultMaskColour;
    bool m_useMask = true;
};

// The pixels of a bitmap object, top row first; empty for none.
PixelGrid GridOfBitmap(HBITMAP bitmap) noexcept;
// Paints the dark pixels of shapes (IsDarkForEmboss) at (x, y) in colour; the rest stays.
void DrawDarkPixels(HDC dc, const PixelGrid& shapes, int x, int y, COLORREF colour) noexcept;

// The whole bitmap that source names, searched for in the usual places;
// an empty grid when none is found or it cannot be read.
PixelGrid LoadPictureStrip(const PictureSource& source) noexcept;

}  // namespace dwnd
