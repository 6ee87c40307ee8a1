#include "paint/CellFont.h"

#include "CellText.h"
#include "Himetric.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavrin::paint {

namespace {

// Sizes of fonts beyond this (points) are taken as this: a record of any
// height still lays out and draws.
constexpr int kMaxFontPoints = 1000;

}  // namespace

bool GetCachedFont(const model::CFontCache& cache, int index, LOGFONTA* out) noexcept
{
    if (!out)
        return false;
    const model::FontRecord record = cache.Get(index);
    static_assert(sizeof(LOGFONTA) == sizeof(model::FontRecord));
    std::memcpy(out, record.data(), sizeof *out);
    return index >= 0 && index < cache.Count();
}

HFONT CreateCellFont(const LOGFONTA* font, HDC dc, int zoom) noexcept
{
    LOGFONTA copy{};
    if (font)
        copy = *font;
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    const int points = std::clamp(int(copy.lfHeight < 0 ? -copy.lfHeight : copy.lfHeight), 0, kMaxFontPoints);
    const int height = MulDiv(points, std::max(zoom, 1) * 2540, 7200);
    HDC used = dc ? dc : GetDC(nullptr);
    const int mode = used ? GetMapMode(used) : MM_TEXT;
    if (mode == MM_TEXT && used) {
        const int oldMode = SetMapMode(used, MM_HIMETRIC);
        POINT p{0, -height};
        LPtoDP(used, &p, 1);
        SetMapMode(used, oldMode);
        copy.lfHeight = -std::abs(int(p.y));
    } else if (mode == MM_HIMETRIC) {
        copy.lfHeight = -height;
    } else {
        copy.lfHeight = points;
    }
    if (used && !dc)
        ReleaseDC(nullptr, used);
    HFONT created = CreateFontIndirectA(&copy);
    return created ? created : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

void DeleteCellFont(HFONT font) noexcept
{
    if (font != GetStockObject(DEFAULT_GUI_FONT))
        DeleteObject(font);
}

CSelectedCellFont::CSelectedCellFont(HDC dc, const LOGFONTA* font, int zoom) noexcept
    : dc_(dc), font_(CreateCellFont(font, dc, zoom)), old_(SelectObject(dc, font_))
{
}

CSelectedCellFont::~CSelectedCellFont()
{
    SelectObject(dc_, old_);
    DeleteCellFont(font_);
}

CDcTextMeasure::~CDcTextMeasure()
{
    if (measuring_)
        DeleteDC(measuring_);
}

bool CDcTextMeasure::CanMeasure() noexcept
{
    if (!measuring_) {
        HDC screen = GetDC(nullptr);
        measuring_ = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        if (measuring_)
            SetMapMode(measuring_, MM_HIMETRIC);
    }
    return measuring_ != nullptr;
}

void CDcTextMeasure::LayoutCellText(const model::FontRecord& record, const char* text, int width, int& lineHeight,
                                    std::vector<const char*>& starts, std::vector<uint16_t>& widths)
{
    lineHeight = 0;
    if (!CanMeasure())
        return;
    LOGFONTA font{};
    static_assert(sizeof(LOGFONTA) == sizeof(model::FontRecord));
    std::memcpy(&font, record.data(), sizeof font);
    const CSelectedCellFont cellFont(measuring_, &font, 100);
    TEXTMETRICW tm{};
    GetTextMetricsW(measuring_, &tm);
    lineHeight = int(std::clamp<long>(tm.tmHeight + tm.tmExternalLeading, 0, 0x7FFF));
    WrapCellText(text, measuring_, width, starts, widths);
}

void CDcTextMeasure::ToDevice(int* x, int* y) const noexcept
{
    HimetricToDevice(x, y, dc_);
}

void CDcTextMeasure::ToHimetric(int* x, int* y) const noexcept
{
    DeviceToHimetric(x, y);
}

}  // namespace tavrin::paint
