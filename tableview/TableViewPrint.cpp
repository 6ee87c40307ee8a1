// Printing of the table view: the page plan (rows cut into page rows and page
// columns), the view's IPrintSupportSite through which the host's print
// engine asks for it and for its pages (drawn by paint/TablePainter.h), and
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
    return m_painter.DrawPrintPage(dc, across, down, *PlanOf(plan));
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
