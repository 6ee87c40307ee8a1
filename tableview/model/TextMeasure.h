// How the table's model measures what it lays out without drawing anything
// itself: texts in a cell's font, and lengths between its unit (0.01 mm) and
// device pixels. The view hands the model one (paint/CellFont.h has it over a
// device context); the model keeps no drawing objects.
#pragma once

#include "model/FontCache.h"

#include <cstdint>
#include <vector>

namespace tavrin::model {

class CTextMeasure {
public:
    // Whether texts can be measured now; a layout without it changes nothing.
    virtual bool CanMeasure() noexcept = 0;
    // Cuts an ANSI text into lines no wider than width (0.01 mm) in a cell
    // font (record height in points, at 100 %): the lines' starts and the
    // text's end, their widths in ten-thousandths of width, and the height of
    // one line in 0.01 mm.
    virtual void LayoutCellText(const FontRecord& font, const char* text, int width, int& lineHeight,
                                std::vector<const char*>& starts, std::vector<uint16_t>& widths) = 0;
    // 0.01 mm to device pixels, in place; either pointer may be null.
    virtual void ToDevice(int* x, int* y) const noexcept = 0;
    // Pixels of the screen to 0.01 mm, in place; either pointer may be null.
    virtual void ToHimetric(int* x, int* y) const noexcept = 0;

protected:
    ~CTextMeasure() = default;
};

}  // namespace tavrin::model
