// SPrintPage: the paper and user margins a view's print engine gives, in
// 0.01 mm, and the printable size between the margins; the pen line the
// printed pages draw their borders and guide marks with.
#pragma once

#include "idl/FormView.h"

#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

namespace tavrin::kit {

struct SPrintPage {
    int width = 0, height = 0;
    RECT margins{};
    int printableWidth = 0, printableHeight = 0;

    // Margins as large as the paper leave nothing to print on.
    bool HasPrintableArea() const noexcept { return printableWidth > 0 && printableHeight > 0; }
};

// The engine's paper size and user margins: S_OK, E_FAIL without an engine,
// or the engine's failure (the page is then left as it was).
inline HRESULT ReadPrintPage(IPrintEngine* engine, SPrintPage& page) noexcept
{
    if (!engine)
        return E_FAIL;
    int size[2] = {0, 0};
    RECT margins{};
    HRESULT hr = engine->GetPaperSize(size);
    if (SUCCEEDED(hr))
        hr = engine->GetUserMargins(&margins);
    if (FAILED(hr))
        return hr;
    page.width = size[0];
    page.height = size[1];
    page.margins = margins;
    page.printableWidth = page.width - margins.left - margins.right;
    page.printableHeight = page.height - margins.top - margins.bottom;
    return S_OK;
}

// A line from (x1, y1) to (x2, y2) in the context's current pen.
inline void DrawPrintLine(HDC dc, int x1, int y1, int x2, int y2) noexcept
{
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
}

}  // namespace tavrin::kit
