// Text painting shared by TextOut, ExtTextOut and DrawText (device units).
#pragma once

#include "gdi_impl.h"

#include <string_view>
#include <vector>

namespace kvg {
// Draws text with its reference point at (x, y) aligned by `align` (TA_*);
// `devRc` is the ETO_OPAQUE/ETO_CLIPPED rectangle; `advances` replace the
// font's. The width drawn goes to `widthOut`.
void PaintText(HDC dc, double x, double y, UINT align, UINT options, const RECT* devRc, std::u16string_view text,
               const std::vector<double>* advances, double* widthOut);
// Extent in logical units (dc may be null: device units of the screen).
SIZE MeasureLogical(HDC dc, Font* f, std::u16string_view text);
std::vector<double> DevAdvances(HDC dc, const INT* dx, size_t count, bool pdy);
}  // namespace kvg
