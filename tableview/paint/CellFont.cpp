/*
 * Makes GDI fonts from cell records whose height is in points, and uses them to wrap and measure
 * cell texts for the layout. The measure creates its memory context on first use, keeps the last
 * font selected there, and remembers finished layouts by font, width and text. A repeated text is
 * thus answered without touching GDI, while a new one goes through font selection, wrapping and
 * storing.
 */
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

// The texts a measure keeps laid out, at most.
constexpr size_t kMostLaidOut = 1 << 16;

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
    // The face name may fill its whole array; the forced zero ends it for CreateFontIndirectA.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    const int points = std::clamp(int(copy.lfHeight < 0 ? -copy.lfHeight : copy.lfHeight), 0, kMaxFontPoints);
    // An inch is 72 points or 2540 units of 0.01 mm, and the further 100 takes out the percent: 10
    // points at zoom 100 give 2540000 / 7200, rounded to 353.
    const int height = MulDiv(points, std::max(zoom, 1) * 2540, 7200);
    HDC used = dc ? dc : GetDC(nullptr);
    const int mode = used ? GetMapMode(used) : MM_TEXT;
    // MM_TEXT needs the height in pixels, so the context is switched to MM_HIMETRIC just for the
    // conversion. The negative lfHeight asks for the character height without internal leading.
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

// Relies on font_ being declared before old_: the font must exist when it is selected.
CSelectedCellFont::CSelectedCellFont(HDC dc, const LOGFONTA* font, int zoom) noexcept
    : dc_(dc), font_(CreateCellFont(font, dc, zoom)), old_(SelectObject(dc, font_))
{
}

CSelectedCellFont::~CSelectedCellFont()
{
    // The former font goes back first, since GDI does not free a font still selected into a
    // context.
    SelectObject(dc_, old_);
    DeleteCellFont(font_);
}

CDcTextMeasure::~CDcTextMeasure()
{
    if (measuring_) {
        if (measuringFont_) {
            SelectObject(measuring_, measuringOld_);
            DeleteCellFont(measuringFont_);
        }
        DeleteDC(measuring_);
    }
}

// A failed creation is tried again at the next call. MM_HIMETRIC makes text metrics come out in
// 0.01 mm.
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

// Needs a measuring context, so CanMeasure must have succeeded before.
void CDcTextMeasure::SelectMeasuringFont(const model::FontRecord& record) noexcept
{
    if (measuringFont_ && record == measuringRecord_)
        return;
    LOGFONTA font{};
    static_assert(sizeof(LOGFONTA) == sizeof(model::FontRecord));
    std::memcpy(&font, record.data(), sizeof font);
    HFONT made = CreateCellFont(&font, measuring_, 100);
    // The new font replaces the old one before that is freed. Only the first selection returns the
    // context's own font, which the destructor puts back.
    HGDIOBJ before = SelectObject(measuring_, made);
    if (measuringFont_)
        DeleteCellFont(measuringFont_);
    else
        measuringOld_ = before;
    measuringFont_ = made;
    measuringRecord_ = record;
    TEXTMETRICW tm{};
    GetTextMetricsW(measuring_, &tm);
    measuringLineHeight_ = int(std::clamp<long>(tm.tmHeight + tm.tmExternalLeading, 0, 0x7FFF));
}

void CDcTextMeasure::LayoutCellText(const model::FontRecord& record, const char* text, int width, int& lineHeight,
                                    std::vector<const char*>& starts, std::vector<uint16_t>& widths)
{
    lineHeight = 0;
    if (!CanMeasure())
        return;
    // Laid out before: the same font, width and text give the same lines.
    const size_t length = text ? std::strlen(text) : 0;
    bool keyed = false;
    try {
        // Record and width have fixed sizes and the text comes last, so different inputs cannot
        // run together into one key.
        key_.assign(reinterpret_cast<const char*>(record.data()), record.size());
        key_.append(reinterpret_cast<const char*>(&width), sizeof width);
        key_.append(text ? text : "", length);
        keyed = true;
        if (const auto found = laidOut_.find(key_); found != laidOut_.end()) {
            const SLaidOut& l = found->second;
            lineHeight = l.lineHeight;
            starts.clear();
            // The text may now lie at another address than when it was stored, so the starts are
            // rebuilt from offsets into the caller's buffer.
            for (uint16_t offset : l.starts)
                starts.push_back(text + offset);
            widths = l.widths;
            return;
        }
    } catch (const std::bad_alloc&) {
        // Also reached when a stored layout could not be copied out; the text is then measured
        // afresh.
        keyed = false;
    }
    SelectMeasuringFont(record);
    lineHeight = measuringLineHeight_;
    WrapCellText(text, measuring_, width, starts, widths);
    // Texts whose lines start beyond what an offset holds are measured each time.
    if (!keyed || length > 0xFFFF)
        return;
    try {
        SLaidOut l;
        l.lineHeight = lineHeight;
        l.starts.reserve(starts.size());
        // The last start is the text's end, at most 65535 after the check above, so it still fits
        // 16 bits.
        for (const char* s : starts)
            l.starts.push_back(uint16_t(s - text));
        l.widths = widths;
        // A table of very many different texts does not keep them all.
        if (laidOut_.size() >= kMostLaidOut)
            laidOut_.clear();
        // The key is copied, not moved, so key_ keeps its room for the next lookup.
        laidOut_.emplace(key_, std::move(l));
    } catch (const std::bad_alloc&) {
    }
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
