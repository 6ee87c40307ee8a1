// CTablePainter: draws the table view's model on a device context, on the
// screen (masters one below the other, their rows and cells with wrapped
// texts, job rows with their top line and level marks, empty masters as a
// framed text, the background outside the table; TablePainter.cpp) and on a
// printed page in 0.01 mm with the y axis up (the pieces of one page of a
// page plan with the guide marks; TablePagePainter.cpp). It reads the model
// and the selection and changes nothing of them; both outlive it.
#pragma once

#include "TableSelection.h"
#include "kit/PrintPage.h"
#include "model/TableModel.h"
#include "model/TablePrintPlan.h"

#include <kvgdi/wingdi.h>

namespace tavrin::paint {

// Where the table shows on the screen: the window's client rectangle and the
// scroll offset of the content.
struct SScreenPlace {
    RECT client{};
    POINT offset{0, 0};
};

class CTablePainter {
public:
    CTablePainter(const CTableModel& table, const CTableSelection& selection) noexcept
        : table_(table), selection_(selection)
    {
    }

    // Draws every master that meets clip. On the screen (screen given) clip
    // is first cut to the client area and the table drawn at its scrolled
    // place; otherwise the table is drawn from its origin. clip receives the
    // rectangle used.
    void DrawTable(RECT* clip, HDC dc, const SScreenPlace* screen) noexcept;
    // Fills what the table does not cover of the client area.
    void EraseOutsideTable(HDC dc, const SScreenPlace& screen) noexcept;
    // How many cells the last DrawTable drew.
    int CellsDrawn() const noexcept { return cellsDrawn_; }

    // Draws the pieces of page (across, down) on a device context in
    // MM_HIMETRIC, origin at the paper's top-left corner, on the paper given
    // (null: the print engine gave none): S_OK for a page without pieces,
    // E_FAIL for pieces and no dc or no paper.
    HRESULT DrawPrintPage(HDC dc, const kit::SPrintPage* paper, int across, int down,
                          const STablePrintPlan& plan) const noexcept;

private:
    // The single selected cell, remembered while its master is painted and
    // framed after it.
    struct SFocusCell {
        RECT rect{};
        COLORREF ink = 0;
        bool readOnly = true;
    };

    void DrawEmptyMaster(HDC dc, int top, const model::CMasterView& masterView, int left,
                         const STableMetrics& m) noexcept;
    void DrawMaster(HDC dc, const RECT& clip, int left, int top, const model::CMasterView& masterView,
                    const STableMetrics& m) noexcept;
    // One cell of a row whose top-left lies at (left, y); answers whether the
    // cell says the row is a job row.
    bool DrawCell(HDC dc, const RECT& clip, int left, int y, int masterViewId, const model::CLineView& row,
                  const model::SCellView& cell, bool bold, bool clipTest, SFocusCell* focus) noexcept;
    static void DrawFocusFrame(HDC dc, const SFocusCell& focus) noexcept;
    // One printed row with its top-left corner at (x, y), y up.
    void PrintRow(HDC dc, int x, int y, const model::CLineView& row) const noexcept;

    const CTableModel& table_;
    const CTableSelection& selection_;
    int cellsDrawn_ = 0;
};

}  // namespace tavrin::paint
