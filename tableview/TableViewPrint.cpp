// Printing of the table view: the page plan (rows cut into page rows and page
// columns), a page drawn in 0.01 mm with the y axis up, the view's
// IPrintSupportSite through which the host's print engine asks for both, and
// the page set-up, print and preview commands that start the engine.
#include "TableViewObject.h"

#include "CellText.h"
#include "kit/PrintPage.h"
#include "model/TextConversion.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <algorithm>
#include <memory>
#include <new>

namespace tavrin {

using model::CLineView;
using model::CMasterView;
using model::SCellView;

namespace {

// Selection kinds that print only what is selected: one line, several lines.
constexpr int kSelectionOneLine = 3;
constexpr int kSelectionLines = 4;
// Inset of a cell's text from its borders, 1 mm.
constexpr int kPrintTextInset = 100;
// Pens of a page: the cell borders 0.3 mm black; the guide marks in the
// margins one unit dash-dot grey.
constexpr int kPrintBorderWidth = 30;
constexpr COLORREF kPrintGuideColour = 0x808080;

const STablePrintPlan* PlanOf(void* plan) noexcept { return static_cast<const STablePrintPlan*>(plan); }

}  // namespace

// ---- the page plan --------------------------------------------------------------

HRESULT CTableFormView::BuildPrintPlan(bool selectionOnly, STablePrintPlan& plan) const
{
    kit::SPrintPage page;
    if (HRESULT hr = kit::ReadPrintPage(printEngine_.Get(), page); FAILED(hr))
        return hr;
    if (!page.HasPrintableArea())
        return E_FAIL;
    const int printableWidth = page.printableWidth;
    const int printableHeight = page.printableHeight;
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
            if (selectionOnly && !PrintsSelectedLine(masterView->masterViewId, row->lineViewId))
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
    plan = std::move(built);
    return S_OK;
}

// ---- one page ----------------------------------------------------------------------

namespace {

// One row with its top-left corner at (x, y), y up: every cell filled in its
// background colour, its text inset by 1 mm in its own colour with its font
// unzoomed, then its four borders with the selected pen.
void PrintRow(const CTableFormView& view, HDC dc, int x, int y, const CLineView& row) noexcept
{
    for (const SCellView& cell : row.cellViews) {
        RECT grid{};
        if (!row.grid.GridToCoords(cell.GetGridRect(), &grid))
            continue;
        const RECT area{x + grid.left, y - grid.top, x + grid.right, y - grid.bottom};
        HBRUSH brush = CreateSolidBrush(cell.GetBackColor());
        FillRect(dc, &area, brush);
        DeleteObject(brush);

        LOGFONTA font{};
        view.GetCachedFont(cell.GetFontIndex(), &font);
        HFONT cellFont = view.CreateCellFont(&font, dc, false);
        HGDIOBJ oldFont = SelectObject(dc, cellFont);
        const COLORREF oldColour = SetTextColor(dc, cell.GetTextColor());
        const RECT text{area.left + kPrintTextInset, area.top - kPrintTextInset, area.right - kPrintTextInset,
                        area.bottom + kPrintTextInset};
        model::CConversionBuffers buffers;
        if (const char* ansi = WideToAnsi(cell.GetText().c_str(), buffers))
            DrawCellLines(dc, text, ansi, cell.GetLineStarts(), cell.GetLineWidths(), cell.GetAlignment(),
                          -cell.GetLineHeight());
        SetTextColor(dc, oldColour);
        SelectObject(dc, oldFont);
        if (cellFont != GetStockObject(DEFAULT_GUI_FONT))
            DeleteObject(cellFont);

        kit::DrawPrintLine(dc, area.left, area.top, area.right, area.top);
        kit::DrawPrintLine(dc, area.left, area.top, area.left, area.bottom);
        kit::DrawPrintLine(dc, area.right, area.top, area.right, area.bottom);
        kit::DrawPrintLine(dc, area.left, area.bottom, area.right, area.bottom);
    }
}

}  // namespace

HRESULT CTableFormView::DrawPrintPage(HDC dc, int across, int down, const STablePrintPlan& plan) noexcept
{
    const int page = across + down * plan.pagesAcross;
    std::vector<const STablePrintPiece*> pieces;
    try {
        for (const STablePrintPiece& piece : plan.pieces)
            if (piece.page == page)
                pieces.push_back(&piece);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (pieces.empty())
        return S_OK;
    kit::SPrintPage paper;
    if (!dc || FAILED(kit::ReadPrintPage(printEngine_.Get(), paper)))
        return E_FAIL;
    const int W = paper.width, H = paper.height;
    const RECT& m = paper.margins;

    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HPEN guidePen = CreatePen(PS_DASHDOT, 1, kPrintGuideColour);
    HPEN borderPen = CreatePen(PS_SOLID, kPrintBorderWidth, 0x000000);
    HGDIOBJ oldPen = SelectObject(dc, guidePen);

    // The printable area, reaching 0.2 mm above the top margin, 0.5 mm
    // beyond the right one and 0.15 mm below the bottom one, one device unit
    // wider on every side.
    POINT corners[2] = {{m.left, 20 - m.top}, {W - m.right + 50, m.bottom - H - 15}};
    LPtoDP(dc, corners, 2);
    RECT clip{std::min(corners[0].x, corners[1].x) - 1, std::min(corners[0].y, corners[1].y) - 1,
              std::max(corners[0].x, corners[1].x) + 1, std::max(corners[0].y, corners[1].y) + 1};
    HRGN region = CreateRectRgnIndirect(&clip);
    SelectClipRgn(dc, region);

    SelectObject(dc, borderPen);
    int y = -m.top;
    for (const STablePrintPiece* piece : pieces) {
        const CMasterView* masterView = FindMasterViewByID(piece->master);
        const CLineView* row = masterView ? masterView->FindLineViewByID(piece->line) : nullptr;
        if (!row)
            continue;
        PrintRow(*this, dc, m.left - piece->offset, y, *row);
        y -= row->grid.GetHeight();
    }

    SelectClipRgn(dc, nullptr);
    if (region)
        DeleteObject(region);
    SelectObject(dc, guidePen);
    if (across > 0) {
        kit::DrawPrintLine(dc, m.left, 0, m.left, -m.top);
        kit::DrawPrintLine(dc, m.left, m.bottom - H, m.left, -H);
    }
    if (across < plan.pagesAcross - 1) {
        kit::DrawPrintLine(dc, W - m.right, 0, W - m.right, -m.top);
        kit::DrawPrintLine(dc, W - m.right, m.bottom - H, W - m.right, -H);
    }
    if (down > 0) {
        kit::DrawPrintLine(dc, 0, -m.top, m.left, -m.top);
        kit::DrawPrintLine(dc, W - m.right, -m.top, W, -m.top);
    }
    if (down < plan.pagesDown - 1) {
        kit::DrawPrintLine(dc, 0, y, m.left, y);
        kit::DrawPrintLine(dc, W - m.right, y, W, y);
    }

    SelectObject(dc, oldPen);
    SetBkMode(dc, oldMode);
    DeleteObject(borderPen);
    DeleteObject(guidePen);
    return S_OK;
}

// ---- IPrintSupportSite -----------------------------------------------------------

HRESULT CTableFormViewObject::PreparePrint(HDC dc, BOOL selectionOnly, void** plan) noexcept
{
    if (!plan)
        return E_POINTER;
    *plan = nullptr;
    if (!dc)
        return E_FAIL;
    try {
        auto built = std::make_unique<STablePrintPlan>();
        if (HRESULT hr = BuildPrintPlan(selectionOnly != FALSE, *built); FAILED(hr))
            return hr;
        *plan = built.release();
    } catch (...) {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CTableFormViewObject::GetPageCount(HDC, int* across, int* down, void* plan) noexcept
{
    if (!plan)
        return E_FAIL;
    if (!across || !down)
        return E_POINTER;
    *across = PlanOf(plan)->pagesAcross;
    *down = PlanOf(plan)->pagesDown;
    return S_OK;
}

HRESULT CTableFormViewObject::GetDocName(BSTR* name, void*) noexcept
{
    if (!name)
        return E_POINTER;
    *name = SysAllocString(kTablePrintDocName);
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CTableFormViewObject::GetFormName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    kv::ComPtr<IForm> form;
    HRESULT hr = GetDataForm(&form);
    if (FAILED(hr))
        return hr;
    if (!form)
        return E_FAIL;
    return form->GetName(name);
}

HRESULT CTableFormViewObject::DrawPage(HDC dc, int across, int down, void* plan) noexcept
{
    if (!plan)
        return E_FAIL;
    return DrawPrintPage(dc, across, down, *PlanOf(plan));
}

HRESULT CTableFormViewObject::EndPrint(HDC, void* plan) noexcept
{
    delete static_cast<STablePrintPlan*>(plan);
    return S_OK;
}

// ---- the print commands ---------------------------------------------------------------

// The print dialogs belong to the top window that holds the view.
HWND CTableFormViewObject::PrintOwnerWindow() const noexcept { return GetAncestor(m_window.m_hWnd, GA_ROOTOWNER); }

bool CTableFormViewObject::PrintsSelectionOnly() const noexcept
{
    const int kind = PrintedSelectionKind();
    return kind == kSelectionOneLine || kind == kSelectionLines;
}

HRESULT CTableFormViewObject::PageSetup() noexcept
{
    IPrintEngine* engine = PrintEngine();
    if (!engine)
        return S_OK;
    HRESULT hr = engine->PageSetup(PrintOwnerWindow());
    if (GetFitToPaper()) {
        LayoutAllLines(true);
        UpdateExtents();
    }
    return hr;
}

HRESULT CTableFormViewObject::Print() noexcept
{
    IPrintEngine* engine = PrintEngine();
    if (!engine)
        return S_OK;
    return engine->Print(PrintOwnerWindow(), PrintsSelectionOnly() ? TRUE : FALSE);
}

HRESULT CTableFormViewObject::PrintPreview() noexcept
{
    IPrintEngine* engine = PrintEngine();
    if (!engine)
        return S_OK;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HRESULT hr = engine->PrintPreview(PrintOwnerWindow(), PrintsSelectionOnly() ? 1 : 0);
    SetCursor(previous);
    return hr;
}

}  // namespace tavrin
