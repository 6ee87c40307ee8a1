// Line layout and the view's extents: every row laid out on its grid at 100 %
// in 0.01 mm (columns stretched to the table width, texts wrapped, grid rows
// grown to the wrapped text), its pixel size kept at the zoom.
#include "model/TableModel.h"

#include "model/TextConversion.h"

#include <algorithm>

namespace tavrin {

using model::CLineView;
using model::SCellView;

namespace {

// The tallest requirement of one cell and the largest row size, in 0.01 mm
// (a kilometre): a cell of tens of thousands of huge lines still gives
// sizes that the pixel arithmetic holds.
constexpr long long kMaxRowHimetric = 100000000;

}  // namespace

int CTableModel::GetLayoutWidth() const noexcept
{
    if (!fitToPaper_)
        return lineWidth_;
    int paperWidth = kDefaultPaperWidth;
    RECT margins{kDefaultUserMargin, kDefaultUserMargin, kDefaultUserMargin, kDefaultUserMargin};
    if (paper_) {
        paper_->PaperWidth(&paperWidth);
        paper_->UserMargins(&margins);
    }
    return paperWidth - margins.left - margins.right;
}

int CTableModel::LayoutLine(CLineView* lineView, bool rewrap) noexcept
{
    if (!lineView || !lineView->IsVisible())
        return 0;
    try {
        const int width = std::max(GetLayoutWidth(), 0);
        lineView->grid.PlaceColumns(width);
        if (!measure_.CanMeasure())
            return 0;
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
                int lineHeight = 0;
                std::vector<const char*> starts;
                std::vector<uint16_t> widths;
                measure_.LayoutCellText(fontCache_.Get(cell.GetFontIndex()), measured, cellWidth - kCellTextMargin,
                                        lineHeight, starts, widths);
                cell.SetLineHeight(int16_t(std::clamp(lineHeight, 0, 0x7FFF)));
                std::vector<uint16_t> offsets;
                offsets.reserve(starts.size());
                for (const char* s : starts)
                    offsets.push_back(uint16_t(std::min<ptrdiff_t>(s - measured, 0xFFFF)));
                cell.SetLineStarts(offsets);
                cell.SetLineWidths(widths);
            }
            const long long lines = std::max(int(cell.GetLineStarts().size()) - 1, 1);
            const long long required =
                std::min(lines * cell.GetLineHeight() + kCellTextMargin, kMaxRowHimetric / 16);
            lineView->grid.ShareHeight(cell.GetViewCellID(), int(required));
        }
        lineView->grid.PlaceRows();
        RECT bounds{};
        lineView->grid.GetBounds(&bounds);
        int w = int(std::clamp((long long)(bounds.right - bounds.left) * zoom_ / 100, 0LL, kMaxRowHimetric));
        int h = int(std::clamp((long long)(bounds.bottom - bounds.top) * zoom_ / 100, 0LL, kMaxRowHimetric));
        measure_.ToDevice(&w, &h);
        const int old = lineView->pixelHeight;
        lineView->pixelWidth = w;
        lineView->pixelHeight = h;
        return h - old;
    } catch (...) {
        return 0;
    }
}

void CTableModel::LayoutAllLines(bool rewrap) noexcept
{
    for (auto& masterView : masterViews_)
        for (auto& lineView : masterView->lineViews)
            LayoutLine(lineView.get(), rewrap);
}

SIZE CTableModel::GetContentSize() const noexcept
{
    STableMetrics m;
    GetMetrics(&m, nullptr);
    long long height = 2LL * m.topMargin;
    for (size_t i = 0; i < masterViews_.size(); ++i) {
        const auto& masterView = masterViews_[i];
        if (masterView->lineViews.empty())
            height += m.emptyMasterHeight;
        for (const auto& row : masterView->lineViews)
            if (row->IsVisible())
                height += row->pixelHeight;
        if (i + 1 < masterViews_.size())
            height += m.masterGap;
    }
    // Scroll positions and rectangles are ints: the content stays well inside.
    constexpr long long kMaxContent = 0x3FFFFFFF;
    return SIZE{LONG(std::min<long long>(m.lineWidth + 2LL * m.leftMargin, kMaxContent)),
                LONG(std::min(height, kMaxContent))};
}

}  // namespace tavrin
