// The table's page plan: its printable rows cut into page rows by the
// printable height and into page columns by the printable width.
#include "model/TableModel.h"

#include <algorithm>

namespace tavrin {

STablePrintPlan CTableModel::PlanPages(int printableWidth, int printableHeight, bool selectionOnly) const
{
    // A table without width still prints its rows on one page column.
    const int totalWidth = fitToPaper_ ? printableWidth : std::max(lineWidth_, 0);
    const int across =
        fitToPaper_ ? 1 : std::max(1, totalWidth / printableWidth + (totalWidth % printableWidth > 0 ? 1 : 0));

    STablePrintPlan built;
    built.pagesAcross = across;
    int y = 0, pageRow = 0;
    for (const auto& masterView : masterViews_) {
        for (const auto& row : masterView->lineViews) {
            if (!(row->flags & model::LVF_PRINTABLE))
                continue;
            if (selectionOnly && !(paper_ && paper_->PrintsSelectedLine(masterView->masterViewId, row->lineViewId)))
                continue;
            const int height = row->grid.GetHeight();
            if (y + height > printableHeight && y != 0) {
                ++pageRow;
                y = 0;
            }
            int offset = 0;
            for (int column = 0; column < across; ++column) {
                STablePrintPiece piece;
                piece.page = across * pageRow + column;
                piece.master = masterView->masterViewId;
                piece.line = row->lineViewId;
                piece.offset = offset;
                piece.width = offset + printableWidth > totalWidth ? totalWidth - offset : printableWidth;
                built.pieces.push_back(piece);
                offset += piece.width;
            }
            y += height;
        }
        y += kPrintMasterGap;
    }
    built.pagesDown = pageRow + 1;
    return built;
}

}  // namespace tavrin
