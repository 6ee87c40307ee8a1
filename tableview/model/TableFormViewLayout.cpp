// Line layout and the view's extents: every row laid out on its grid at 100 %
// in 0.01 mm (columns stretched to the table width, texts wrapped, grid rows
// grown to the wrapped text), its pixel size kept at the zoom.
#include "model/TableFormView.h"

#include "CellText.h"
#include "Himetric.h"
#include "model/TextConversion.h"

#include <kvgdi/wingdi.h>

#include <algorithm>
#include <cstring>

namespace tavrin {

using model::CLineView;
using model::SCellView;

namespace {

// Sizes of fonts beyond this (points) are taken as this: a record of any
// height still lays out and draws.
constexpr int kMaxFontPoints = 1000;
// The tallest requirement of one cell and the largest row size, in 0.01 mm
// (a kilometre): a cell of tens of thousands of huge lines still gives
// sizes that the pixel arithmetic holds.
constexpr long long kMaxRowHimetric = 100000000;

}  // namespace

// With no print engine and fitting to paper this is 21000 - 2000 - 2000 = 17000, that is 170 mm.
// Margins wider than the paper give a negative width, which LayoutLine raises to 0.
int CTableFormView::GetLayoutWidth() const noexcept
{
    if (!fitToPaper_)
        return lineWidth_;
    int paper[2] = {kDefaultPaperWidth, 0};
    RECT margins{kDefaultUserMargin, kDefaultUserMargin, kDefaultUserMargin, kDefaultUserMargin};
    // Paper size and margins are read apart, through temporaries, so whichever call fails keeps
    // its default.
    if (printEngine_) {
        int engineSize[2] = {0, 0};
        RECT engineMargins{};
        if (SUCCEEDED(printEngine_->GetPaperSize(engineSize)))
            paper[0] = engineSize[0];
        if (SUCCEEDED(printEngine_->GetUserMargins(&engineMargins)))
            margins = engineMargins;
    }
    return paper[0] - margins.left - margins.right;
}

// The result tells whether the index names a cached record; out is filled in either case, and
// LayoutLine uses it without looking at the result.
bool CTableFormView::GetCachedFont(int index, LOGFONTA* out) const noexcept
{
    if (!out)
        return false;
    const model::FontRecord record = fontCache_.Get(index);
    static_assert(sizeof(LOGFONTA) == sizeof(model::FontRecord));
    std::memcpy(out, record.data(), sizeof *out);
    return index >= 0 && index < fontCache_.Count();
}

// The record's lfHeight is taken as points, its sign ignored, and turned into the units of the
// DC's mapping mode. The caller owns the font returned, unless it is the stock fallback.
HFONT CTableFormView::CreateCellFont(const LOGFONTA* font, HDC dc, bool zoomed) const noexcept
{
    LOGFONTA copy{};
    if (font)
        copy = *font;
    // The face name was copied as raw bytes and may fill the whole array, so the terminator is
    // forced.
    copy.lfFaceName[LF_FACESIZE - 1] = 0;
    const int points = std::clamp(int(copy.lfHeight < 0 ? -copy.lfHeight : copy.lfHeight), 0, kMaxFontPoints);
    const int f = zoomed ? std::max(zoom_, 1) : 1;
    const int d = zoomed ? 7200 : 72;
    // Points to 0.01 mm: 12 points give 12 x 2540 / 72 = 423; zoomed at 150 % they give 12 x 150 x
    // 2540 / 7200 = 635.
    const int height = MulDiv(points, f * 2540, d);
    HDC used = dc ? dc : GetDC(nullptr);
    const int mode = used ? GetMapMode(used) : MM_TEXT;
    if (mode == MM_TEXT && used) {
        // GDI itself converts the height to pixels while the DC is briefly in MM_HIMETRIC. The y
        // axis points up in that mode, hence -height. The old mode must be back before the caller
        // draws again.
        const int oldMode = SetMapMode(used, MM_HIMETRIC);
        POINT p{0, -height};
        LPtoDP(used, &p, 1);
        SetMapMode(used, oldMode);
        // A negative lfHeight asks for the character height, without the internal leading.
        copy.lfHeight = -std::abs(int(p.y));
    } else if (mode == MM_HIMETRIC) {
        // One logical unit is already 0.01 mm here, so no conversion is needed.
        copy.lfHeight = -height;
    } else {
        copy.lfHeight = points;
    }
    if (used && !dc)
        ReleaseDC(nullptr, used);
    HFONT created = CreateFontIndirectA(&copy);
    return created ? created : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// Columns are placed first, because a cell's width decides its wrapping; then each cell reports
// the height it needs, and PlaceRows turns these into row sizes. Without rewrap the line starts
// and line heights kept in the cells are used again. A hidden row keeps its old sizes and answers
// 0.
int CTableFormView::LayoutLine(CLineView* lineView, bool rewrap) noexcept
{
    if (!lineView || !lineView->IsVisible())
        return 0;
    try {
        const int width = std::max(GetLayoutWidth(), 0);
        lineView->grid.PlaceColumns(width);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        if (!dc)
            return 0;
        // Text metrics now come in 0.01 mm, the unit of the grid, so wrapping is worked out at 100
        // % and does not depend on the zoom.
        SetMapMode(dc, MM_HIMETRIC);
        lineView->grid.ResetRequirements();
        for (SCellView& cell : lineView->cellViews) {
            RECT coords{};
            if (!lineView->grid.GridToCoords(cell.GetGridRect(), &coords))
                coords = RECT{};
            const int cellWidth = coords.right - coords.left;
            if (rewrap) {
                model::CConversionBuffers buffers;
                const char* ansi = WideToAnsi(cell.GetText().c_str(), buffers);
                const char* measured = (!ansi || !*ansi) ? "Iy" : ansi;
                LOGFONTA font{};
                GetCachedFont(cell.GetFontIndex(), &font);
                HFONT cellFont = CreateCellFont(&font, dc, false);
                HGDIOBJ old = SelectObject(dc, cellFont);
                TEXTMETRICW tm{};
                GetTextMetricsW(dc, &tm);
                // Held within 0x7FFF because the cell stores the height as a signed 16-bit number.
                cell.SetLineHeight(int16_t(std::clamp<long>(tm.tmHeight + tm.tmExternalLeading, 0, 0x7FFF)));
                std::vector<const char*> starts;
                std::vector<uint16_t> widths;
                WrapCellText(measured, dc, cellWidth - kCellTextMargin, starts, widths);
                std::vector<uint16_t> offsets;
                offsets.reserve(starts.size());
                // The cell keeps offsets, not pointers. They count bytes of the ANSI text, not
                // UTF-16 units of GetText(), and stop at 0xFFFF.
                for (const char* s : starts)
                    offsets.push_back(uint16_t(std::min<ptrdiff_t>(s - measured, 0xFFFF)));
                cell.SetLineStarts(offsets);
                cell.SetLineWidths(widths);
                // The font must be out of the DC before it is deleted, since GDI does not delete a
                // selected object.
                SelectObject(dc, old);
                if (cellFont != GetStockObject(DEFAULT_GUI_FONT))
                    DeleteObject(cellFont);
            }
            // The list of starts is taken to hold one entry more than there are lines, and at
            // least one line is counted. Four starts with a line height of 500 need 3 x 500 + 200
            // = 1700.
            const long long lines = std::max(int(cell.GetLineStarts().size()) - 1, 1);
            const long long required =
                std::min(lines * cell.GetLineHeight() + kCellTextMargin, kMaxRowHimetric / 16);
            lineView->grid.ShareHeight(cell.GetViewCellID(), int(required));
        }
        DeleteDC(dc);
        lineView->grid.PlaceRows();
        RECT bounds{};
        lineView->grid.GetBounds(&bounds);
        int w = int(std::clamp((long long)(bounds.right - bounds.left) * zoom_ / 100, 0LL, kMaxRowHimetric));
        int h = int(std::clamp((long long)(bounds.bottom - bounds.top) * zoom_ / 100, 0LL, kMaxRowHimetric));
        HimetricToDevice(&w, &h);
        const int old = lineView->pixelHeight;
        // Stored last, so a row whose layout stopped early keeps its former pixel size.
        lineView->pixelWidth = w;
        lineView->pixelHeight = h;
        return h - old;
    } catch (...) {
        return 0;
    }
}

void CTableFormView::LayoutAllLines(bool rewrap) noexcept
{
    for (auto& masterView : masterViews_)
        for (auto& lineView : masterView->lineViews)
            LayoutLine(lineView.get(), rewrap);
}

// Must add up heights just as the geometry functions do, or the scroll range and the row positions
// drift apart. With top margin 40, masters of 100 and 60 and a gap of 20 the height is 80 + 160 +
// 20 = 260.
SIZE CTableFormView::GetContentSize() const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    long long height = 2LL * m.topMargin;
    for (size_t i = 0; i < masterViews_.size(); ++i) {
        const auto& masterView = masterViews_[i];
        // Only a master with no line views gets the placeholder height; one whose rows are all
        // hidden adds nothing.
        if (masterView->lineViews.empty())
            height += m.emptyMasterHeight;
        for (const auto& row : masterView->lineViews)
            if (row->IsVisible())
                height += row->pixelHeight;
        // The gap stands between masters, so none follows the last one.
        if (i + 1 < masterViews_.size())
            height += m.masterGap;
    }
    // Scroll positions and rectangles are ints: the content stays well inside.
    constexpr long long kMaxContent = 0x3FFFFFFF;
    return SIZE{LONG(std::min<long long>(m.lineWidth + 2LL * m.leftMargin, kMaxContent)),
                LONG(std::min(height, kMaxContent))};
}

}  // namespace tavrin
