// PNG files written row by row, so that a picture taller than what is kept
// in memory is encoded as its strips are drawn.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

namespace kvg {

// Pictures of more pixels than this are compressed for speed (below).
constexpr int64_t kLargePicturePixels = 20000000;

// Encodes RGB24 rows (cairo's xRGB words) as a PNG of the same chunks,
// filters and compression as cairo_surface_write_to_png, so that a picture
// written in strips has the same bytes as one written whole; a picture of
// more than kLargePicturePixels has the same pixels, filtered by the row
// above only and compressed at zlib's level 1 (about twice as fast on a
// whole network diagram, the file twice as large). The bytes go
// to `write` (cairo's stream callback, so a file writer plugs in as it does
// for cairo). Errors of the encoder or of the writer stick: later calls do
// nothing and Finish answers false.
class PngRowWriter {
public:
    PngRowWriter(cairo_write_func_t write, void* closure, int width, int height);
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // The next row: `width` pixels.
    bool Row(const uint32_t* pixels);
    // Ends the file after the last row; true when everything was written.
    bool Finish();

    struct State;  // libpng's side, shared with its callbacks

private:
    std::unique_ptr<State> m_state;
};

}  // namespace kvg
