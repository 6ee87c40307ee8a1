// The cells' fonts on a device context, and the model's text measure over
// one (model/TextMeasure.h): what the layout, the painter and the editor
// share of the drawing layer.
#pragma once

#include "model/FontCache.h"
#include "model/TextMeasure.h"

#include <kvgdi/wingdi.h>

#include <string>
#include <unordered_map>
#include <vector>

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
    // The font of the record selected into the measuring context, made once
    // while the records asked for stay the same.
    void SelectMeasuringFont(const model::FontRecord& record) noexcept;

    // A text laid out before in a font and width: a table repeats many
    // texts (dates, durations, amounts), each measured once.
    struct SLaidOut {
        int lineHeight = 0;
        std::vector<uint16_t> starts;  // offsets into the text
        std::vector<uint16_t> widths;
    };

    HDC dc_;
    HDC measuring_ = nullptr;
    HFONT measuringFont_ = nullptr;
    HGDIOBJ measuringOld_ = nullptr;
    model::FontRecord measuringRecord_{};
    int measuringLineHeight_ = 0;
    std::unordered_map<std::string, SLaidOut> laidOut_;
    std::string key_;  // the key being looked up, its room kept
};

}  // namespace tavrin::paint
