// Bitmap decoding shared by the file loaders and the DIB calls.
#pragma once

#include "gdi_impl.h"

namespace kvg {
// Decodes a DIB: `info` holds the info header and colour table (infoSize
// bytes available), `bits` the pixel rows (bitsSize bytes available). Every
// read is checked against those sizes; damage gives null.
Bitmap* DecodeDib(const unsigned char* info, size_t infoSize, const unsigned char* bits, size_t bitsSize);
// The same for callers that hand over a BITMAPINFO and rows of the size it
// describes (StretchDIBits, CreateDIBitmap), as Windows trusts them.
Bitmap* DecodeDibUnchecked(const BITMAPINFO* bmi, const void* bits);
// An RGB24 copy of a bitmap's pixels, for encoders.
cairo_surface_t* SurfaceOf(HBITMAP bitmap);
}  // namespace kvg
