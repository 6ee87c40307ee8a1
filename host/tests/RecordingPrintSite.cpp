/*
 * Plays the printed object for a print engine under test. The call-backs pass through Answer,
 * which logs them and picks the result. PreparePrint hands out the address of m_plan, and the
 * later calls that check their plan compare it with that address, so an engine that loses the plan
 * is noticed.
 */
#include "RecordingPrintSite.h"

#include <kvcom/ptr.h>

namespace kvhost::test {

HRESULT RecordingPrintSite::Answer(const std::string& call) noexcept
{
    calls.push_back(call);
    // An empty `failing` would match any text as a prefix, hence the second test. "DrawPage" fails
    // all pages, "DrawPage 1 0" a single one.
    return call.rfind(failing, 0) == 0 && !failing.empty() ? failure : S_OK;
}

HRESULT RecordingPrintSite::PreparePrint(HDC dc, BOOL selectionOnly, void** plan) noexcept
{
    HRESULT hr = Answer("PreparePrint " + std::to_string(selectionOnly));
    if (!dc)
        return E_FAIL;
    if (SUCCEEDED(hr))
        *plan = &m_plan;
    return hr;
}

HRESULT RecordingPrintSite::GetPageCount(HDC, int* a, int* d, void* plan) noexcept
{
    if (plan != &m_plan)
        return E_FAIL;
    *a = across;
    *d = down;
    return Answer("GetPageCount");
}

HRESULT RecordingPrintSite::GetDocName(BSTR* name, void*) noexcept
{
    *name = SysAllocString(docName.c_str());
    return Answer("GetDocName");
}

HRESULT RecordingPrintSite::GetFormName(BSTR* name) noexcept
{
    *name = SysAllocString(u"Form");
    return Answer("GetFormName");
}

HRESULT RecordingPrintSite::DrawPage(HDC dc, int a, int d, void* plan) noexcept
{
    // Logged before the plan is checked, so a refused page is in the record too.
    HRESULT hr = Answer("DrawPage " + std::to_string(a) + " " + std::to_string(d));
    if (plan != &m_plan || FAILED(hr))
        return FAILED(hr) ? hr : E_FAIL;
    mapModes.push_back(GetMapMode(dc));
    int paper[2] = {21000, 29700};
    RECT m{2000, 2000, 2000, 2000};
    if (engine) {
        engine->GetPaperSize(paper);
        engine->GetUserMargins(&m);
    }
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The frame: strips of 0.5 mm inside the printable area.
    const int l = m.left, t = -m.top, r = paper[0] - m.right, b = -(paper[1] - m.bottom);
    // Units are 0.01 mm and y falls down the page: the default paper and margins give l 2000, t
    // -2000, r 19000, b -27700.
    const RECT strips[] = {{l, t, r, t - 50}, {l, b + 50, r, b}, {l, t, l + 50, b}, {r - 50, t, r, b}};
    for (const RECT& strip : strips)
        FillRect(dc, &strip, black);
    // Page n (1-based, row by row) shows n squares of 10 mm with 5 mm between.
    const int number = d * across + a + 1;
    // In a grid two across, a = 1 and d = 1 give 1 * 2 + 1 + 1 = 4 squares.
    for (int i = 0; i < number; ++i) {
        RECT square{m.left + 500 + i * 1500, -m.top - 500, m.left + 1500 + i * 1500, -m.top - 1500};
        FillRect(dc, &square, black);
    }
    return S_OK;
}

HRESULT RecordingPrintSite::EndPrint(HDC, void* plan) noexcept
{
    return Answer(plan == &m_plan ? "EndPrint" : "EndPrint without the plan");
}

}  // namespace kvhost::test
