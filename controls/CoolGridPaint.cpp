// The grid control: child windows, layout, painting and cell editing.
#include "ControlPainting.h"
#include "CoolGrid.h"
#include "GridTextWrap.h"

#include "common/ui/AnsiText.h"

#include <kvwin/commctrl.h>

#include <algorithm>
#include <string>

namespace hestrum {

namespace {

// Floor for wrapped rows only. Without CGS_WRAPTEXT, MeasureRow takes the text height plus 4 and
// does not look at this value.
constexpr int kMinRowHeight = 12;
constexpr COLORREF kCurrentFocused = RGB(0, 118, 163);
constexpr COLORREF kSelectedFocused = RGB(0, 0, 128);
// Used for the current cell and for selected rows alike, so without the focus the two cannot be
// told apart by colour.
constexpr COLORREF kUnfocused = RGB(128, 128, 128);

// Measures with the font selected in dc, so the grid font must be selected first. The length is
// passed along, so a piece cut out of a longer string works without a terminator. A failed call
// gives 0.
int TextWidth(HDC dc, std::string_view text)
{
    SIZE size{};
    GetTextExtentPoint32A(dc, text.data(), int(text.size()), &size);
    return size.cx;
}

// A raised cell of the header or the row-number column with its text.
void RaisedCell(HDC dc, const FramePens& pens, const RECT& rc, const std::string& text, UINT format)
{
    FillSolid(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, GetSysColor(COLOR_BTNFACE));
    PenLine(dc, pens.light, rc.left, rc.top, rc.right, rc.top);
    PenLine(dc, pens.light, rc.left, rc.top, rc.left, rc.bottom);
    PenLine(dc, pens.shadow, rc.right - 1, rc.top, rc.right - 1, rc.bottom);
    PenLine(dc, pens.shadow, rc.left, rc.bottom - 1, rc.right, rc.bottom - 1);
    // Two pixels on each side stay free for the edges, which is where the "+ 4" in the header and
    // row heights comes from.
    RECT inside{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextA(dc, text.c_str(), int(text.size()), &inside, format);
}

}  // namespace

// The bars start hidden and without a size; Relayout places and shows them. The style is copied
// because later layout, painting and editing test its CGS_ flags in m_style.
void CCoolGrid::OnCreate(const CREATESTRUCTW* create)
{
    if (create)
        m_style = DWORD(create->style);
    m_hbar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_HORZ, 0, 0, 0, 0, m_hWnd,
                             reinterpret_cast<HMENU>(INT_PTR(kGridHorzBarId)), nullptr, nullptr);
    m_vbar = CreateWindowExW(0, u"SCROLLBAR", u"", WS_CHILD | SBS_VERT, 0, 0, 0, 0, m_hWnd,
                             reinterpret_cast<HMENU>(INT_PTR(kGridVertBarId)), nullptr, nullptr);
    m_editor.Create(WS_CHILD | ES_MULTILINE | ES_AUTOVSCROLL, m_hWnd, m_hWnd);
    SetTimer(m_hWnd, kGridIdleTimer, kRowIdleMs, nullptr);
}

// Each call makes a new GDI font that the caller owns and must delete, after selecting it out of
// any DC. Only StartEdit keeps its font beyond the call.
HFONT CCoolGrid::NewFont() const { return CreateFontIndirectA(&m_font); }

int CCoolGrid::TextHeight(HDC dc) const
{
    SIZE size{};
    // The height depends on the font selected in dc, not on the letters, so any short text will
    // do.
    GetTextExtentPoint32A(dc, "Iy", 2, &size);
    return size.cy;
}

RECT CCoolGrid::ClientArea() const
{
    RECT area{};
    GetClientRect(m_hWnd, &area);
    // The vertical bar's strip is always taken off because Relayout never hides that bar. The
    // horizontal strip counts only while m_hbarShown, as set by the last Relayout.
    area.right = std::max(area.left, area.right - GetSystemMetrics(SM_CXVSCROLL));
    if (m_hbarShown)
        area.bottom = std::max(area.top, area.bottom - GetSystemMetrics(SM_CYHSCROLL));
    return area;
}

// Rebuilds the geometry in order of dependence: the row-number width first, then the columns that
// share the remaining width, then the horizontal bar, and last the scroll limits. An empty client
// area leaves the old geometry untouched.
void CCoolGrid::Relayout()
{
    RECT client{};
    if (!IsWindow(m_hWnd) || !GetClientRect(m_hWnd, &client) || client.right <= 0 || client.bottom <= 0)
        return;
    const int width = client.right, height = client.bottom;
    HDC dc = GetDC(m_hWnd);
    HFONT font = NewFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int textHeight = TextHeight(dc);
    m_geo.headerHeight = (m_style & CGS_HEADER) ? textHeight + 4 : 0;
    // The width depends on the row count, so a changed count needs a new layout before the numbers
    // are painted.
    m_geo.rowNumberWidth = (m_style & CGS_ROWNUMBERS) ? RowNumberColumnWidth(m_geo.rowCount,
                                                                              TextWidth(dc, common::ToAnsi(u"№")),
                                                                              TextWidth(dc, "0"))
                                                      : 0;
    const int ppi = GetDeviceCaps(dc, LOGPIXELSX);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    ReleaseDC(m_hWnd, dc);

    // One entry per column, hidden ones included, so that an index here is also an index into
    // m_columns.
    m_geo.columnWidths.clear();
    bool widthsChanged = false;
    for (int c = 0; c < m_columns.Count(); ++c) {
        GridColumn& column = m_columns[c];
        const int w = ColumnPixelWidth(column.size, column.sizeUnit, width - m_geo.rowNumberWidth, ppi);
        widthsChanged = widthsChanged || w != column.width;
        column.width = w;
        m_geo.columnWidths.push_back(w);
    }
    // Line breaks depend on the column widths, so cached heights no longer hold once a width has
    // changed. PaintRows measures rows again when their height is negative.
    if (widthsChanged && (m_style & CGS_WRAPTEXT))
        m_cache.ForgetHeights();

    const int content = m_geo.ContentWidth();
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL), barHeight = GetSystemMetrics(SM_CYHSCROLL);
    // Compared with the width left beside the vertical bar: with a width of 400, a bar of 17 and a
    // content of 390, 383 < 390 shows the horizontal bar.
    m_hbarShown = width - barWidth < content;
    MoveWindow(m_hbar, 0, height - barHeight, std::max(width - barWidth, 0), barHeight, FALSE);
    ShowWindow(m_hbar, m_hbarShown ? SW_SHOWNA : SW_HIDE);
    MoveWindow(m_vbar, width - barWidth, 0, barWidth, std::max(height - (m_hbarShown ? barHeight : 0), 0), FALSE);
    ShowWindow(m_vbar, SW_SHOWNA);

    // The largest offset puts the content's right edge against the vertical bar. With a content of
    // 600, a width of 400 and a bar of 17 it is 217, so an offset of 300 drops to 217. Content
    // that fits gives a negative limit, which becomes 0.
    m_geo.offset = std::max(std::min(m_geo.offset, content + barWidth - width), 0);
    m_geo.topRow = std::clamp(m_geo.topRow, 0, std::max(m_geo.rowCount - 1, 0));
    SCROLLINFO h{};
    h.cbSize = sizeof h;
    h.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    h.nMin = 0;
    h.nMax = std::max(content - 1, 0);
    // A scroll bar's last position is nMax - nPage + 1. For the same numbers that is 599 - 383 + 1
    // = 217, in step with the limit on the offset.
    h.nPage = UINT(std::max(width - barWidth, 0));
    h.nPos = m_geo.offset;
    SetScrollInfo(m_hbar, SB_CTL, &h, TRUE);
    SCROLLINFO v = h;
    v.nMax = std::max(m_geo.rowCount - 1, 0);
    // Rows differ in height, so this bar counts rows, not pixels. A page of 1 lets even the last
    // row become the top row: 50 rows give positions 0 to 49.
    v.nPage = 1;
    v.nPos = m_geo.topRow;
    SetScrollInfo(m_vbar, SB_CTL, &v, TRUE);
    InvalidateRect(m_hWnd, nullptr, FALSE);
}

// Sets the row height to that of its tallest visible cell. The dc must hold the grid font, or the
// height will not match what PaintRows draws.
void CCoolGrid::MeasureRow(HDC dc, GridRow& row) const
{
    const int textHeight = TextHeight(dc);
    if (!(m_style & CGS_WRAPTEXT)) {
        row.height = textHeight + 4;
        return;
    }
    int height = kMinRowHeight;
    auto measure = [dc](std::string_view piece) { return TextWidth(dc, piece); };
    // A row may hold fewer texts than there are columns; the missing ones add no height.
    for (int c = 0; c < m_columns.Count() && c < int(row.texts.size()); ++c) {
        const int width = m_columns[c].width;
        if (width <= 0)
            continue;
        // The width less 4 must equal the one PaintRows wraps to, otherwise the line count here
        // and the lines drawn there differ. Three lines of 16 pixels give a height of 52.
        const WrappedText wrapped = WrapText(common::ToAnsi(row.texts[size_t(c)]), width - 4, measure);
        height = std::max(height, wrapped.LineCount() * textHeight + 4);
    }
    row.height = height;
}

// Paints from top to bottom: the header, the rows, then the background below them. PaintRows moves
// y to the first free pixel, which is where the background starts.
void CCoolGrid::OnPaint()
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(m_hWnd, &ps);
    if (!dc)
        return;
    HFONT font = NewFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const RECT area = ClientArea();
    const int W = area.right, H = area.bottom;
    const int textHeight = TextHeight(dc);
    FramePens pens;

    const int h = m_geo.headerHeight;
    if (h > 0) {
        // Starting at minus the offset keeps the header over its columns, as PaintRows starts each
        // row at the same x. The row-number column scrolls along with them.
        int x = -m_geo.offset;
        if (const int c = m_geo.rowNumberWidth; c > 0) {
            RaisedCell(dc, pens, RECT{x, 0, x + c, h}, common::ToAnsi(u"№"), DT_CENTER | DT_END_ELLIPSIS);
            x += c;
        }
        for (int column = 0; column < m_columns.Count(); ++column) {
            const int w = m_columns[column].width;
            if (w <= 0)
                continue;
            RaisedCell(dc, pens, RECT{x, 0, x + w, h}, common::ToAnsi(m_columns[column].title),
                       DT_CENTER | DT_END_ELLIPSIS);
            x += w;
        }
        if (x < W) {
            PenLine(dc, pens.shadow, x, 0, x, textHeight + 4);
            FillSolid(dc, RECT{x + 1, 0, W, textHeight + 4}, GetSysColor(COLOR_WINDOW));
        }
    }
    int y = h;
    if (m_source)
        PaintRows(dc, area, y);
    if (y < H)
        FillSolid(dc, RECT{0, y, W, H}, GetSysColor(COLOR_WINDOW));
    // With both bars shown, the corner where they meet belongs to neither, so it is filled here.
    if (m_hbarShown) {
        RECT client{};
        GetClientRect(m_hWnd, &client);
        FillSolid(dc, RECT{W, H, client.right, client.bottom}, GetSysColor(COLOR_WINDOW));
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    EndPaint(m_hWnd, &ps);
}

// Draws from the top row until the area is full or a row cannot be had. It also records
// lastWholeRow and m_page for later use, so both describe the last paint.
void CCoolGrid::PaintRows(HDC dc, const RECT& area, int& y)
{
    const int W = area.right, H = area.bottom;
    const int textHeight = TextHeight(dc);
    const int columns = m_columns.Count();
    FramePens pens;
    auto reader = [this](int index, GridRow& row) { return ReadRow(index, row); };
    const DWORD stamp = GetTickCount();
    m_paintStamp = stamp;
    m_geo.lastWholeRow = -1;
    bool read = false;
    int painted = 0;
    int row = m_geo.topRow;
    for (; y < H && row >= 0 && row < m_geo.rowCount; ++row) {
        GridRow* cached = m_cache.Find(row);
        if (!cached) {
            // Only the first missing row of a paint triggers the read of the rows before it. The
            // flag also asks for the rows after the last painted one, once the loop is done.
            if (!read) {
                read = true;
                HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                m_cache.Fill(row - kRowsReadBefore, row - 1, columns, stamp, reader);
                SetCursor(previous);
            }
            cached = m_cache.Get(row, columns, reader);
            // Painting ends at a row that cannot be had. y still points to its top, so OnPaint
            // fills the rest with background.
            if (!cached)
                break;
        }
        cached->lastUse = stamp;
        // A negative height means not yet measured. The result stays in the cached row for later
        // paints.
        if (cached->height < 0)
            MeasureRow(dc, *cached);
        const int rh = cached->height;
        // A row cut off at the bottom is drawn but not counted: with H at 100, a 20-pixel row at y
        // 90 leaves lastWholeRow at the row before.
        if (y + rh <= H)
            m_geo.lastWholeRow = row;
        int x = -m_geo.offset;
        if (const int c = m_geo.rowNumberWidth; c > 0) {
            const RECT rc{x, y, x + c, y + rh};
            FillSolid(dc, RECT{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, GetSysColor(COLOR_BTNFACE));
            PenLine(dc, pens.light, rc.left, rc.top, rc.right, rc.top);
            PenLine(dc, pens.light, rc.left, rc.top, rc.left, rc.bottom);
            PenLine(dc, pens.shadow, rc.right - 1, rc.top, rc.right - 1, rc.bottom);
            PenLine(dc, pens.shadow, rc.left, rc.bottom - 1, rc.right, rc.bottom - 1);
            PenLine(dc, pens.shadow, rc.left, rc.bottom, rc.right, rc.bottom);
            RECT inside{rc.left + 2, rc.top + 2, rc.right - 2, rc.bottom - 2};
            const std::string number = std::to_string(row + 1);
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            DrawTextA(dc, number.c_str(), int(number.size()), &inside, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
            x += c;
        }
        const bool selectedRow = m_selection.IsSelected(row);
        for (int column = 0; column < columns; ++column) {
            const GridColumn& col = m_columns[column];
            const int w = col.width;
            if (w <= 0)
                continue;
            const bool current = row == m_selection.CurrentRow() && column == m_selection.CurrentColumn();
            COLORREF back = col.bkColor, text = col.textColor;
            if (current || selectedRow) {
                // With the focus, the current cell's colour wins over that of its selected row.
                back = !m_focus ? kUnfocused : current ? kCurrentFocused : kSelectedFocused;
                text = RGB(255, 255, 255);
            }
            FillSolid(dc, RECT{x + 1, y + 1, x + w - 1, y + rh - 1}, back);
            PenLine(dc, pens.shadow, x, y, x + w, y);
            PenLine(dc, pens.shadow, x, y, x, y + rh);
            PenLine(dc, pens.shadow, x, y + rh, x + w, y + rh);
            PenLine(dc, pens.light, x + w - 1, y + 1, x + w - 1, y + rh - 1);
            PenLine(dc, pens.light, x + 1, y + rh - 1, x + w - 1, y + rh - 1);
            SetTextColor(dc, text);
            const std::string ansi =
                column < int(cached->texts.size()) ? common::ToAnsi(cached->texts[size_t(column)]) : std::string();
            RECT inside{x + 2, y + 2, x + w - 2, y + rh - 2};
            if (m_style & CGS_WRAPTEXT) {
                auto measure = [dc](std::string_view piece) { return TextWidth(dc, piece); };
                const WrappedText wrapped = WrapText(ansi, w - 4, measure);
                for (int line = 0; line < wrapped.LineCount(); ++line) {
                    // Line n runs from boundaries[n] up to boundaries[n + 1], so there is one more
                    // boundary than lines. With 0, 4 and 7, "one two" gives "one " and "two". The
                    // offsets count bytes of the converted text and must not be applied to the
                    // UTF-16 original.
                    std::string_view piece =
                        std::string_view(ansi).substr(size_t(wrapped.boundaries[size_t(line)]),
                                                      size_t(wrapped.boundaries[size_t(line) + 1] -
                                                             wrapped.boundaries[size_t(line)]));
                    // Blanks left at the end of a line are not drawn.
                    while (!piece.empty() && piece.back() == ' ')
                        piece.remove_suffix(1);
                    RECT lineRect{inside.left, inside.top + line * textHeight, inside.right,
                                  inside.top + (line + 1) * textHeight};
                    DrawTextA(dc, piece.data(), int(piece.size()), &lineRect, col.format);
                }
            } else {
                DrawTextA(dc, ansi.c_str(), int(ansi.size()), &inside, col.format);
            }
            x += w;
        }
        if (x < W) {
            PenLine(dc, pens.shadow, x, y, x, y + rh);
            FillSolid(dc, RECT{x + 1, y, W, y + rh}, GetSysColor(COLOR_WINDOW));
        }
        y += rh;
        ++painted;
    }
    // Here row is the first one not painted. After painting rows 10 to 29, reading goes on from 30
    // for kRowsReadAfter rows.
    if (read)
        m_cache.Fill(row, row + kRowsReadAfter - 1, columns, stamp, reader);
    // One less than the rows drawn, a partly visible last row included: 20 drawn give 19. It stays
    // at least 1 even when nothing was drawn.
    m_page = std::max(painted - 1, 1);
}

void CCoolGrid::StartEdit(int x, int y)
{
    const GridHitResult hit = HitTest(x, y);
    if (hit.kind != GridHit::Cell || (m_style & CGS_READONLY) || !m_columns.Has(hit.column) ||
        m_columns[hit.column].readOnly)
        return;
    // Scrolling comes first because it can change the top row and the offset, on which the cell's
    // rectangle below depends.
    ScrollIntoView(hit.row, hit.column);
    GridRow* row = m_cache.Find(hit.row);
    // Editing needs the row's cached text and a row that is wholly in view; otherwise no editor
    // opens.
    if (!row || hit.row < m_geo.topRow || hit.row > m_geo.lastWholeRow || !m_editor.m_hWnd)
        return;
    if (m_editFont)
        DeleteObject(m_editFont);
    // WM_SETFONT does not hand over ownership, so the grid holds this font for as long as the
    // editor uses it.
    m_editFont = NewFont();
    SendMessageW(m_editor.m_hWnd, WM_SETFONT, WPARAM(m_editFont), TRUE);
    RECT cell = m_geo.CellRect(hit.row, hit.column, CachedHeight());
    // One pixel in on each side leaves the cell's border lines visible around the editor.
    InflateRect(&cell, -1, -1);
    const std::u16string text = hit.column < int(row->texts.size()) ? row->texts[size_t(hit.column)] : u"";
    m_editor.Show(text.c_str(), cell, 2);
    // Puts the caret at the start with nothing selected.
    SendMessageW(m_editor.m_hWnd, EM_SETSEL, 0, 0);
    SendMessageW(m_editor.m_hWnd, EM_SCROLLCARET, 0, 0);
    // Remembered so that OnEditorCommit knows which cell the text belongs to.
    m_editRow = hit.row;
    m_editColumn = hit.column;
}

void CCoolGrid::OnEditorCommit()
{
    const std::u16string text = m_editor.Text();
    // The row is looked up again by its index, since StartEdit keeps no pointer to it. If it is no
    // longer cached, nothing is stored here.
    if (m_editRow >= 0)
        if (GridRow* row = m_cache.Find(m_editRow); row && m_editColumn >= 0 && m_editColumn < int(row->texts.size()))
            row->texts[size_t(m_editColumn)] = text;
    // -1 in both means that no cell is being edited.
    m_editRow = m_editColumn = -1;
}

}  // namespace hestrum
