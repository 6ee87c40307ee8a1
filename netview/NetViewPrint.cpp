// Printing of the diagram through the host's print engine, and the whole
// diagram as one JPEG picture.
#include "NetFormView.h"

#include "NetViewGuarded.h"
#include "NetViewState.h"

#include "kit/PictureExport.h"
#include "kit/PrintPage.h"
#include "model/LinkRoute.h"

#include "common/ui/AnsiText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nodrel {

namespace {

constexpr char16_t kNetPictureTooLarge[] = u"Невозможно создать изображение заданного размера.";
// The limit is inclusive: a picture of 5000 by 4000 pixels just passes the test in SaveImage.
constexpr long long kNetMaxPicturePixels = 20000000;
// One pixel of the scaled diagram on paper, in 0.01 mm.
constexpr int kUnitsPerPixel = 20;

// The engine's page, failing when it leaves nothing to print on.
HRESULT ReadNetPrintPage(IPrintEngine* engine, tavrin::kit::SPrintPage& page) noexcept
{
    const HRESULT hr = tavrin::kit::ReadPrintPage(engine, page);
    if (FAILED(hr))
        return hr;
    // GetPageCount divides by the printable width and height, so a page without a printable area
    // has to fail here.
    return page.HasPrintableArea() ? S_OK : E_FAIL;
}

}  // namespace

// ---- printing ------------------------------------------------------------------------------

// The print scale is the engine's while a page is counted or drawn.
class CNetPrintScale {
public:
    // Writes the engine's scale straight into the view's members, so that the geometry the view
    // computes while this object lives is in print scale. The scale is taken only if both factors
    // are positive; otherwise the members stay as they are.
    CNetPrintScale(double& x, double& y, IPrintEngine* engine) noexcept : m_x(x), m_y(y)
    {
        double zx = 1.0, zy = 1.0;
        if (engine && SUCCEEDED(engine->GetPrintScale(&zx, &zy)) && zx > 0 && zy > 0) {
            m_x = zx;
            m_y = zy;
        }
    }
    // Resets to 1.0 instead of the former values, so two of these objects must not be nested: the
    // inner one would end the outer one's scale. As a local object it does this on every way out,
    // exceptions included.
    ~CNetPrintScale()
    {
        m_x = 1.0;
        m_y = 1.0;
    }
    // A copy would reset the scale at its own end, while the original is still in use.
    CNetPrintScale(const CNetPrintScale&) = delete;
    CNetPrintScale& operator=(const CNetPrintScale&) = delete;

private:
    double& m_x;
    double& m_y;
};

// There is nothing to prepare. The plan is set to null, and the other print methods ignore the
// pointer they are given.
HRESULT CNetFormView::PreparePrint(HDC, BOOL, void** plan) noexcept
{
    if (plan)
        *plan = nullptr;
    return S_OK;
}

// Finds the page on which the right and bottom edge of each box falls and keeps the largest. With
// a box ending at 900 pixels, 18000 units on a printable width of 17000 give index 1, so two pages
// across. A diagram without boxes still counts as one page.
HRESULT CNetFormView::GetPageCount(HDC, int* across, int* down, void*) noexcept
{
    return common::Guarded([&] {
        tavrin::kit::SPrintPage page;
        if (HRESULT hr = ReadNetPrintPage(m_printEngine.Get(), page); FAILED(hr))
            return hr;
        CNetPrintScale scale(m_scaleX, m_scaleY, m_printEngine.Get());
        int lastColumn = 0, lastRow = 0;
        const CDiagramModel& model = m_state->model;
        const DiagramGraph& g = model.Graph();
        for (auto [v, end] = boost::vertices(g); v != end; ++v) {
            const JobNode* node = g[*v].node;
            if (*v == model.Root() || !node)
                continue;
            const RECT box = GetBoxRect(node->row, node->column);
            // The product is taken in long long, because a far column times kUnitsPerPixel could
            // overflow an int.
            lastColumn = std::max<int>(lastColumn, int((long long)box.right * kUnitsPerPixel / page.printableWidth));
            lastRow = std::max<int>(lastRow, int((long long)box.bottom * kUnitsPerPixel / page.printableHeight));
        }
        if (across)
            *across = lastColumn + 1;
        if (down)
            *down = lastRow + 1;
        return S_OK;
    }, E_FAIL);
}

HRESULT CNetFormView::GetDocName(BSTR* name, void*) noexcept
{
    if (!m_printEngine)
        return E_FAIL;
    if (!name)
        return E_INVALIDARG;
    *name = SysAllocString(u"KVT Net Form");
    // The caller owns the string and frees it.
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT CNetFormView::GetFormName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    kv::ComPtr<IForm> form;
    HRESULT hr = GetDataForm(&form);
    if (FAILED(hr))
        return hr;
    if (!form)
        return E_FAIL;
    return form->GetName(name);
}

HRESULT CNetFormView::EndPrint(HDC, void*) noexcept { return S_OK; }

HRESULT CNetFormView::DrawPage(HDC dc, int across, int down, void*) noexcept
{
    // Font and saved state live outside the guarded lambda, so they can be released below even if
    // the drawing throws.
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    const int saved = dc ? SaveDC(dc) : 0;
    const HRESULT result = NetViewGuarded([&] {
        tavrin::kit::SPrintPage page;
        if (HRESULT hr = ReadNetPrintPage(m_printEngine.Get(), page); FAILED(hr))
            return hr;
        if (!dc)
            return E_INVALIDARG;
        CNetPrintScale scale(m_scaleX, m_scaleY, m_printEngine.Get());
        const int PW = page.printableWidth, PH = page.printableHeight;
        const RECT& m = page.margins;

        // Nothing of the page's drawing leaves its printable area.
        POINT clip[2] = {{m.left, -m.top}, {page.width - m.right, -(page.height - m.bottom)}};
        // Clip regions are in device units, while the margins are in logical ones with y growing
        // upwards, hence the negative values. The mapping may swap the corners, so min and max
        // sort them, and one device unit is added around.
        LPtoDP(dc, clip, 2);
        if (HRGN region = CreateRectRgn(std::min(clip[0].x, clip[1].x) - 1, std::min(clip[0].y, clip[1].y) - 1,
                                        std::max(clip[0].x, clip[1].x) + 1, std::max(clip[0].y, clip[1].y) + 1)) {
            // SelectClipRgn works with a copy, so the region can be deleted at once. RestoreDC at
            // the end brings the former clipping back.
            SelectClipRgn(dc, region);
            DeleteObject(region);
        }

        LOGFONTA logFont{};
        // The smaller of the two scales sets the height, so the text fits in both directions.
        // Scale 1 and zoom 100 give 275 units, which is 2.75 mm.
        logFont.lfHeight = int(std::min(m_scaleX, m_scaleY) * (2 * m_settings.zoom + 75));
        logFont.lfCharSet = 204;
        std::memcpy(logFont.lfFaceName, "Arial", 6);
        font = CreateFontIndirectA(&logFont);
        if (font)
            oldFont = SelectObject(dc, font);

        const SIZE cell = GetCellSize();
        const int pcw = kUnitsPerPixel * cell.cx, pch = kUnitsPerPixel * cell.cy;
        if (pcw <= 0 || pch <= 0)
            throw CNetViewError(E_FAIL, "no cell size");
        // Moves the diagram so that this page's slice starts at the margins. With a printable
        // width of 17000 and a left margin of 2000, page 1 across gets an origin of -15000, and a
        // box at 18000 lands at 3000.
        const POINT origin{m.left - across * PW, m.top - down * PH};
        // The cells that the page's slice touches. For page 1 down with a printable height of
        // 25000 and cells 1500 high, these are rows 16 to 33. The range is then widened by a cell
        // at the end, and at the start too when it begins at 0.
        int firstRow = int((long long)down * PH / pch), lastRow = int((long long)(down + 1) * PH / pch);
        int firstColumn = int((long long)across * PW / pcw), lastColumn = int((long long)(across + 1) * PW / pcw);
        if (firstRow <= 0)
            --firstRow;
        if (lastRow >= 0)
            ++lastRow;
        if (firstColumn <= 0)
            --firstColumn;
        if (lastColumn >= 0)
            ++lastColumn;
        CDiagramModel& model = m_state->model;
        // Printing uses a cache of its own, so the one that the window's painting and mouse
        // handlers share keeps the visible cells.
        CVisibleCellCache cache;
        cache.Rebuild(model, firstRow, lastRow, firstColumn, lastColumn, [](const JobNode&) { return false; });

        // Stacked cells in grey.
        HBRUSH grey = CreateSolidBrush(RGB(150, 150, 150));
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                if (cache.Stacked(r, c)) {
                    const RECT area{c * pcw + 1 + origin.x, -(r * pch + 1 + origin.y), (c + 1) * pcw - 1 + origin.x,
                                    -((r + 1) * pch - 1 + origin.y)};
                    FillRect(dc, &area, grey);
                }
        DeleteObject(grey);

        if (m_settings.grid) {
            HPEN pen = CreatePen(PS_DOT, 1, RGB(204, 204, 204));
            HGDIOBJ oldPen = SelectObject(dc, pen);
            const int oldMode = SetBkMode(dc, TRANSPARENT);
            for (int r = firstRow; r <= lastRow; ++r) {
                const int y = r * pch + origin.y;
                // Only lines strictly inside the printable area are drawn; one that falls on its
                // edge is left out.
                if (y > m.top && y < m.top + PH)
                    tavrin::kit::DrawPrintLine(dc, m.left, -y, m.left + PW, -y);
            }
            for (int c = firstColumn; c <= lastColumn; ++c) {
                const int x = c * pcw + origin.x;
                if (x > m.left && x < m.left + PW)
                    tavrin::kit::DrawPrintLine(dc, x, -m.top, x, -(m.top + PH));
            }
            SetBkMode(dc, oldMode);
            SelectObject(dc, oldPen);
            DeleteObject(pen);
        }

        // The links whose boxes' rectangle touches the page.
        const RECT pageArea{across * PW, down * PH, (across + 1) * PW, (down + 1) * PH};
        for (DiagramEdge* link : model.Links()) {
            const DiagramGraph& g = model.Graph();
            const JobNode* from = g[link->source].node;
            const JobNode* to = g[link->target].node;
            if (!from || !to)
                continue;
            const RECT a = GetBoxRect(from->row, from->column), b = GetBoxRect(to->row, to->column);
            // Boxes and page are compared in paper units of the whole diagram, without the origin.
            // PrintLink adds the origin when it draws.
            const RECT scaledA{a.left * kUnitsPerPixel, a.top * kUnitsPerPixel, a.right * kUnitsPerPixel,
                               a.bottom * kUnitsPerPixel};
            const RECT scaledB{b.left * kUnitsPerPixel, b.top * kUnitsPerPixel, b.right * kUnitsPerPixel,
                               b.bottom * kUnitsPerPixel};
            if (CGridGeometry::RectsTouch(scaledA, scaledB, pageArea))
                PrintLink(dc, *link, origin);
        }

        // The boxes come after the links, so their white cells cover any link line running beneath
        // them.
        for (int r = firstRow; r <= lastRow; ++r)
            for (int c = firstColumn; c <= lastColumn; ++c)
                if (JobNode* node = cache.NodeAt(model, r, c)) {
                    const RECT box = GetBoxRect(r, c);
                    // The y values still grow downwards here; PrintBox turns the sign itself.
                    PrintBox(RECT{box.left * kUnitsPerPixel + origin.x, box.top * kUnitsPerPixel + origin.y,
                                  box.right * kUnitsPerPixel + origin.x, box.bottom * kUnitsPerPixel + origin.y},
                             dc, *node);
                }
        return S_OK;
    }, E_FAIL);
    // The font must be out of the context before it is deleted. A font exists only if dc was
    // valid, so dc needs no test here.
    if (font) {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    if (saved)
        RestoreDC(dc, saved);
    return result;
}

void CNetFormView::PrintLink(HDC dc, DiagramEdge& link, POINT origin)
{
    const DiagramGraph& g = m_state->model.Graph();
    const JobNode* from = g[link.source].node;
    const JobNode* to = g[link.target].node;
    if (!from || !to)
        return;
    // A local route keeps link.route as the screen left it, since SelectLinksAt still needs that
    // one for clicks.
    std::vector<POINT> route;
    link.arrowDirection = RouteLink(GetBoxRect(from->row, from->column), GetBoxRect(to->row, to->column),
                                    link.linkType, m_scaleX, route);
    if (route.empty())
        return;
    const double zx = m_scaleX, zy = m_scaleY;
    // Critical links get a broad pen that shrinks with the scale but does not grow beyond 50: a
    // scale of 0.5 gives 25 units, a scale of 2 still 50.
    const int width = link.critical ? int(50 * std::min({1.0, zx, zy})) : 1;
    HPEN pen = CreatePen(PS_SOLID, width, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    const auto at = [&](const POINT& p) {
        return POINT{kUnitsPerPixel * p.x + origin.x, -(kUnitsPerPixel * p.y + origin.y)};
    };
    POINT start = at(route[0]);
    MoveToEx(dc, start.x, start.y, nullptr);
    for (size_t i = 1; i < route.size(); ++i) {
        const POINT p = at(route[i]);
        LineTo(dc, p.x, p.y);
    }
    const int X = kUnitsPerPixel * route.back().x + origin.x, Y = kUnitsPerPixel * route.back().y + origin.y;
    // Sizes along x use zx and those along y use zy, so the head is stretched like the diagram. At
    // scale 1, a right arrow ending at X 5000, Y 3000 has its tip at (5000, -3000) and its base
    // corners at (4860, -3100) and (4860, -2900).
    const int l = int(140 * zx), w = int(100 * zy), lx = int(140 * zy), wx = int(100 * zx);
    POINT head[3];
    switch (link.arrowDirection) {
    case AD_RIGHT:
        head[0] = {X, -Y}, head[1] = {X - l, -Y - w}, head[2] = {X - l, w - Y};
        break;
    case AD_DOWN:
        head[0] = {X, -Y}, head[1] = {X + wx, lx - Y}, head[2] = {X - wx, lx - Y};
        break;
    case AD_LEFT:
        head[0] = {X, -Y}, head[1] = {X + l, -Y - w}, head[2] = {X + l, w - Y};
        break;
    // What remains is the upward arrow: its base lies at -Y - lx, which is further down the paper
    // than the tip.
    default:
        head[0] = {X, -Y}, head[1] = {X - wx, -Y - lx}, head[2] = {X + wx, -Y - lx};
        break;
    }
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Polygon(dc, head, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// The box comes in paper units with y growing downwards, and each y is negated as it is drawn.
void CNetFormView::PrintBox(const RECT& box, HDC dc, JobNode& node)
{
    const int L = box.left, T = box.top, R = box.right, B = box.bottom;
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // One black square of 100 units for each level of the subtree, 200 apart, standing on the
    // box's top edge.
    for (int i = 0; i < node.subtreeHeight; ++i) {
        const RECT square{L + 200 * i, -T + 100, L + 200 * i + 100, -T};
        FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    const CObjectNetViewTypeData* type = ObjectType();
    if (!type)
        throw CNetViewError(E_FAIL, "no box view type");
    const int BW = R - L, BH = B - T;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < type->cells.size(); ++i) {
        const CellViewPtr& cell = type->cells[i];
        // A missing cell is passed over, so the rest of the box is still printed, whereas DrawBox
        // raises an error for it.
        if (!cell)
            continue;
        const std::u16string& text = node.CellText(i);
        const int x1 = int(L + (cell->x * BW) / 100.0), y1 = int(T + (cell->y * BH) / 100.0);
        // As on the screen, w and h are the cell's right and bottom edges in percent of the box.
        const int x2 = int(L + (cell->w * BW) / 100.0), y2 = int(T + (cell->h * BH) / 100.0);
        SelectObject(dc, GetStockObject(WHITE_BRUSH));
        Rectangle(dc, x1, -y1, x2, -y2);
        const std::string narrow = common::ToAnsi(text);
        RECT area{x1 + 40, -(y1 + 20), x2 - 20, -(y2 - 60)};
        DrawTextA(dc, narrow.c_str(), int(narrow.size()), &area, DT_LEFT | DT_TOP | DT_WORD_ELLIPSIS | DT_NOPREFIX);
    }
    SetBkMode(dc, oldMode);
    HPEN strip = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    SelectObject(dc, strip);
    // With the empty brush the two side strips are only outlined. Each is 320 units wide at scale
    // 1, one on either side of the box.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    const int left = L - int(320 * m_scaleX);
    Rectangle(dc, left, -T, int(left + 320 * m_scaleX), -B);
    Rectangle(dc, R, -T, int(R + 320 * m_scaleX), -B);
    // The strip pen must be deselected before it can be deleted; oldPen is the pen from before
    // this method.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(strip);
}

// Rounds up to whole cells and so leaves space after the last box. A right edge of 500 with cells
// 120 wide gives (4 + 1) * 120 = 600. An empty diagram yields one cell, and a cell size of zero
// yields 0, 0, which SaveImage refuses.
SIZE CNetFormView::PictureSize() const noexcept
{
    const CDiagramModel& model = m_state->model;
    const DiagramGraph& g = model.Graph();
    int right = 0, bottom = 0;
    for (auto [v, end] = boost::vertices(g); v != end; ++v) {
        const JobNode* node = g[*v].node;
        if (*v == model.Root() || !node)
            continue;
        const RECT box = GetBoxRect(node->row, node->column);
        right = std::max<int>(right, box.right);
        bottom = std::max<int>(bottom, box.bottom);
    }
    const SIZE cell = GetCellSize();
    if (cell.cx <= 0 || cell.cy <= 0)
        return SIZE{0, 0};
    return SIZE{(right / cell.cx + 1) * cell.cx, (bottom / cell.cy + 1) * cell.cy};
}

HRESULT CNetFormView::SaveImage() noexcept
{
    const int keptZoom = m_settings.zoom;
    const bool keptModified = m_settings.modified;
    const POINT keptScroll = ScrollOffset();
    bool zoomed = false;
    tavrin::kit::SPictureExport request;
    KV_TRY(common::Guarded([&] {
        request.owner = m_window.m_hWnd;
        request.prepare = [&](SIZE& size) {
            // Set before SetZoom, so the old zoom is restored even if SetZoom itself raises
            // something.
            zoomed = true;
            SetZoom(100);
            // Has to follow SetZoom, since the size is measured from the boxes as they are at the
            // current zoom.
            size = PictureSize();
            if ((long long)size.cx * size.cy <= kNetMaxPicturePixels && size.cx > 0 && size.cy > 0)
                return S_OK;
            MessageBoxW(GetActiveWindow(), kNetPictureTooLarge, u"Korvelt", MB_OK | MB_ICONWARNING);
            return E_FAIL;
        };
        request.draw = [&](HDC dc, SIZE size) {
            // DrawDiagram shifts a direct drawing by the scroll offset, so the offset must be 0
            // for the diagram's corner to fall on the picture's corner. The cell cache is dropped
            // because it was built for the window.
            m_window.SetScrollOffset(0, 0, false);
            m_state->cache.Forget();
            const RECT area{0, 0, size.cx, size.cy};
            try {
                DrawDiagram(dc, &area);
            } catch (...) {
            }
            SetViewportOrgEx(dc, 0, 0, nullptr);
        };
        return S_OK;
    }, E_OUTOFMEMORY));
    // The two lambdas refer to local variables of this method, so the request must not be used
    // after it returns.
    const HRESULT hr = tavrin::kit::ExportPictureAsJpeg(request);
    if (zoomed) {
        // The user's zoom and scroll position again, whatever happened.
        try {
            SetZoom(keptZoom);
        } catch (...) {
        }
        // Restored after SetZoom, so that the passing change of zoom does not count as a change of
        // the settings. The scroll position also comes after the zoom, because it was taken at
        // that zoom.
        m_settings.modified = keptModified;
        m_window.SetScrollOffset(keptScroll.x, keptScroll.y, false);
        RepaintAll();
        if (m_window.m_hWnd)
            UpdateWindow(m_window.m_hWnd);
    }
    return hr;
}

}  // namespace nodrel
