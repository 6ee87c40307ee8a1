// The cells' fonts on a device context, and the model's text measure over
// one (model/TextMeasure.h): what the layout, the painter and the editor
// share of the drawing layer.
#pragma once

#include "model/FontCache.h"
#include "model/TextMeasure.h"

#include <kvgdi/wingdi.h>

namespace tavrin::paint {

// The cached record of an index as a font; false (and an all-zero record)
// outside the cache.
bool GetCachedFont(const model::CFontCache& cache, int index, LOGFONTA* out) noexcept;
// A cell font for dc (the screen's when null) from a record whose height is
// in points, at zoom percent (100: as designed). Never null; the stock GUI
// font when none can be made.
HFONT CreateCellFont(const LOGFONTA* font, HDC dc, int zoom) noexcept;
// Frees a font CreateCellFont made (the stock font it may answer stays).
void DeleteCellFont(HFONT font) noexcept;

// A cell font made for dc and selected into it while the object lives; the
// font before it comes back and the cell font is freed at the end.
class CSelectedCellFont {
public:
    CSelectedCellFont(HDC dc, const LOGFONTA* font, int zoom) noexcept;
    ~CSelectedCellFont();
    CSelectedCellFont(const CSelectedCellFont&) = delete;
    CSelectedCellFont& operator=(const CSelectedCellFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

// The model's measure over a device context: lengths in the pixels of dc (the
// screen's when null); texts measured on a memory context of the screen in
// MM_HIMETRIC, made when first needed and kept.
class CDcTextMeasure final : public model::CTextMeasure {
public:
    explicit CDcTextMeasure(HDC dc = nullptr) noexcept : dc_(dc) {}
    ~CDcTextMeasure();
    CDcTextMeasure(const CDcTextMeasure&) = delete;
    CDcTextMeasure& operator=(const CDcTextMeasure&) = delete;

    bool CanMeasure() noexcept override;
    void LayoutCellText(const model::FontRecord& font, const char* text, int width, int& lineHeight,
                        std::vector<const char*>& starts, std::vector<uint16_t>& widths) override;
    void ToDevice(int* x, int* y) const noexcept override;
    void ToHimetric(int* x, int* y) const noexcept override;

private:
    HDC dc_;
    HDC measuring_ = nullptr;
};

}  // namespace tavrin::paint
