// Printing of the table view: the view's IPrintSupportSite through which the
// host's print engine asks for the page plan (model/TablePrintPlan.cpp) and
// its pages (drawn by paint/TablePainter.h), and the page set-up, print and
// preview commands that start the engine.
#include "TableViewObject.h"

#include "common/Guarded.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <memory>
#include <new>

namespace tavrin {

namespace {

// Selection kinds that print only what is selected: one line, several lines.
constexpr int kSelectionOneLine = 3;
constexpr int kSelectionLines = 4;

// The plan travels through the engine as an untyped pointer, so it must be one that PreparePrint
// handed out; the cast cannot check this. The read-only view leaves the plan unchanged between
// pages.
const STablePrintPlan* PlanOf(void* plan) noexcept { return static_cast<const STablePrintPlan*>(plan); }

}  // namespace

// ---- IPrintSupportSite -----------------------------------------------------------

HRESULT CTableFormViewObject::PreparePrint(HDC dc, BOOL selectionOnly, void** plan) noexcept
{
    if (!plan)
        return E_POINTER;
    *plan = nullptr;
    // The device context is only required to be present; the plan itself is built from the view's
    // source, without measuring on this context.
    if (!dc)
        return E_FAIL;
    KV_TRY(common::Guarded([&] {
        // The unique_ptr keeps ownership while the plan is being built, so a failed or throwing
        // build frees it and the caller's pointer stays null. Only a complete plan is released to
        // the caller, who gives it back through EndPrint.
        auto built = std::make_unique<STablePrintPlan>();
        if (HRESULT hr = m_source.BuildPrintPlan(selectionOnly != FALSE, *built); FAILED(hr))
            return hr;
        *plan = built.release();
        return S_OK;
    }, E_FAIL));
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
    // The paper is read from the engine again for each page. When that fails the page is still
    // drawn, with a null paper passed to the painter.
    kit::SPrintPage paper;
    const bool hasPaper = SUCCEEDED(kit::ReadPrintPage(m_source.PrintEngine(), paper));
    return m_painter.DrawPrintPage(dc, hasPaper ? &paper : nullptr, across, down, *PlanOf(plan));
}

HRESULT CTableFormViewObject::EndPrint(HDC, void* plan) noexcept
{
    // Ends the ownership that PreparePrint gave away, so the plan must not be used or passed in
    // again afterwards. A null plan is harmless here.
    delete static_cast<STablePrintPlan*>(plan);
    return S_OK;
}

// ---- the print commands ---------------------------------------------------------------

// The print dialogs belong to the top window that holds the view.
HWND CTableFormViewObject::PrintOwnerWindow() const noexcept { return GetAncestor(m_window.m_hWnd, GA_ROOTOWNER); }

bool CTableFormViewObject::PrintsSelectionOnly() const noexcept
{
    // Kinds 3 and 4 give true; any other kind, such as 2, makes the commands ask for the whole
    // table.
    const int kind = m_source.PrintedSelectionKind();
    return kind == kSelectionOneLine || kind == kSelectionLines;
}

HRESULT CTableFormViewObject::PageSetup() noexcept
{
    IPrintEngine* engine = m_source.PrintEngine();
    if (!engine)
        return S_OK;
    HRESULT hr = engine->PageSetup(PrintOwnerWindow());
    // A table fitted to paper depends on the page set-up, so its lines are laid out again,
    // whatever the dialog returned. The layout comes before UpdateExtents, which takes the content
    // size from the model.
    if (Model().GetFitToPaper()) {
        Model().LayoutAllLines(true);
        UpdateExtents();
    }
    return hr;
}

HRESULT CTableFormViewObject::Print() noexcept
{
    IPrintEngine* engine = m_source.PrintEngine();
    if (!engine)
        return S_OK;
    return engine->Print(PrintOwnerWindow(), PrintsSelectionOnly() ? TRUE : FALSE);
}

HRESULT CTableFormViewObject::PrintPreview() noexcept
{
    IPrintEngine* engine = m_source.PrintEngine();
    if (!engine)
        return S_OK;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    HRESULT hr = engine->PrintPreview(PrintOwnerWindow(), PrintsSelectionOnly() ? 1 : 0);
    // The earlier cursor is put back before the result is returned, so a failed preview does not
    // leave the wait cursor behind.
    SetCursor(previous);
    return hr;
}

}  // namespace tavrin
