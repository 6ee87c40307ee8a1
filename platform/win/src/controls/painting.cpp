// The pictures of the standard controls that pages show: statics (with
// their icons), buttons and check boxes, edit boxes, list boxes, the report
// list view with its header, the tree view, the tab strip, the tool bar and
// the date-time picker's text. Each is drawn from what the control answers
// to its public messages, through the paint driver's solid rectangles and
// single lines of text (nothing is drawn without a driver).
#include "common.h"

#include <kvwin/headerctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kvw {

// Draws nothing without a driver, without its fillRect entry or for a rectangle with no area.
// Callers lean on that last test: they pass rectangles that can shrink to nothing, such as a
// column of width 0, without checking first. Right and bottom are exclusive, so {3, 6, 4, 8} is
// one pixel wide and two high.
void FillColour(HDC dc, const RECT& r, COLORREF colour)
{
    const KvPaintDriver* d = PaintDriver();
    if (d && d->fillRect && r.right > r.left && r.bottom > r.top)
        d->fillRect(dc, &r, colour);
}

namespace {

const int kFrameTextInset = 2;  // between a frame and its text
const int kBoxSize = 13;   // check box square, radio button
const int kColumnAlignMask = 0x3;  // LVCFMT_LEFT, _RIGHT, _CENTER

// Draws the four one-pixel edges and leaves the inside alone, so a caller that wants a clean face
// has to fill it itself, before or after.
void Frame(HDC dc, const RECT& r, COLORREF topLeft, COLORREF bottomRight)
{
    FillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, topLeft);
    FillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, topLeft);
    // Drawn after the top and left edges, so the corner pixels at bottom left and top right end up
    // in the bottomRight colour.
    FillColour(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    FillColour(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, bottomRight);
}

// Light from the top left makes the rectangle stand out; SunkenFrame passes the same two colours
// the other way round.
void Raised(HDC dc, const RECT& r) { Frame(dc, r, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW)); }

enum class Align { Left, Centre, Right };

// One line of text in rc, vertically centred, clipped to rc by the caller's
// rectangle only (the driver does not wrap).
void Text(HDC dc, std::u16string_view text, RECT rc, COLORREF colour, Align align = Align::Left)
{
    const KvPaintDriver* d = PaintDriver();
    if (!d || !d->drawText || text.empty() || rc.right <= rc.left)
        return;
    // The driver gets only a rectangle, so alignment is made here by moving the left edge. With a
    // room of 100 and a text 40 wide, 60 are spare: centred text starts 30 further right,
    // right-aligned text 60. Text wider than the room keeps the left edge, so its beginning stays
    // visible rather than its middle or end.
    if (align != Align::Left) {
        SIZE extent = KvTextExtent(dc, nullptr, text.data(), int(text.size()));
        int room = rc.right - rc.left - extent.cx;
        if (room > 0)
            rc.left += align == Align::Centre ? room / 2 : room;
    }
    d->drawText(dc, text.data(), int(text.size()), &rc, colour);
}

// A label's text as shown: "&&" is one ampersand, a single "&" marks the
// mnemonic and is not drawn.
std::u16string Label(std::u16string_view text)
{
    std::u16string shown;
    // An ampersand with a character after it is skipped and that character is added unseen, so the
    // second one of a pair survives: "&File" gives "File" and "A && B" gives "A & B". An ampersand
    // at the very end has nothing to mark and is dropped.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        else if (text[i] == u'&')
            continue;
        shown += text[i];
    }
    return shown;
}

// Asks for the length first, then reads into a buffer one longer, because GetWindowTextW also
// writes a terminating null. The string is then cut to the count really copied, which removes that
// null and covers a text that came out shorter than announced. A window without text gives an
// empty string.
std::u16string WindowText(HWND h)
{
    int length = GetWindowTextLengthW(h);
    std::u16string text(size_t(std::max(0, length)) + 1, u'\0');
    int got = GetWindowTextW(h, text.data(), int(text.size()));
    text.resize(size_t(std::max(0, got)));
    return text;
}

COLORREF TextColour(HWND h) { return GetSysColor(IsWindowEnabled(h) ? COLOR_BTNTEXT : COLOR_GRAYTEXT); }

// Runs `draw` between BeginPaint and EndPaint.
template <class F>
void Painting(HWND h, F draw)
{
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(h, &ps);
    if (dc)
        draw(dc, ClientRectOf(h));
    EndPaint(h, &ps);
}

void CheckMark(HDC dc, const RECT& box, COLORREF colour)
{
    // A tick of 2 x 2 steps: down-right for three, then up-right for four.
    int x = box.left + 3, y = box.top + 6;
    for (int i = 0; i < 3; ++i, ++x, ++y)
        FillColour(dc, RECT{x, y, x + 1, y + 2}, colour);
    for (int i = 0; i < 4; ++i, ++x, --y)
        FillColour(dc, RECT{x, y - 1, x + 1, y + 1}, colour);
}

// The icon a static or button holds, centred in rc; false when it holds
// none that can be drawn.
bool IconPicture(HDC dc, HANDLE image, const RECT& rc, bool enabled)
{
    const void* bytes = nullptr;
    DWORD size = 0;
    const KvPaintDriver* d = PaintDriver();
    // The false result is what lets PaintButton fall back to the button's text, so it has to come
    // before anything is drawn. It covers a missing driver, a driver that cannot draw icons and a
    // handle for which IconBytes finds no data.
    if (!d || !d->drawIcon || !IconBytes(static_cast<HICON>(image), &bytes, &size))
        return false;
    // The driver's last argument asks for the disabled look, hence the inversion.
    d->drawIcon(dc, bytes, size, &rc, enabled ? FALSE : TRUE);
    return true;
}

}  // namespace

// A one-pixel sunken frame just inside r.
void SunkenFrame(HDC dc, const RECT& r)
{
    Frame(dc, r, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
}

void PaintStatic(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        // The parent chooses the background brush and the text colour while
        // the static paints; without an answer the face and button text.
        const KvPaintDriver* d = PaintDriver();
        HWND parent = GetParent(h);
        // This has to be sent before any text is drawn and on the dc being painted: a parent
        // answers by setting the text colour on that dc and returning a brush. The colour is read
        // back below through textColor.
        HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, WM_CTLCOLORSTATIC,
                                                                      reinterpret_cast<WPARAM>(dc),
                                                                      reinterpret_cast<LPARAM>(h)))
                              : nullptr;
        if (brush && d && d->fillBrush && rc.right > rc.left && rc.bottom > rc.top)
            d->fillBrush(dc, &rc, brush);
        else
            FillColour(dc, rc, GetSysColor(COLOR_BTNFACE));
        COLORREF ink = TextColour(h);
        // The parent's colour is taken only when it answered with a brush other than the system's
        // button face one; otherwise the ink stays that of TextColour. A disabled static keeps its
        // grey whatever the parent set.
        if (brush && brush != GetSysColorBrush(COLOR_BTNFACE) && d && d->textColor && IsWindowEnabled(h))
            ink = d->textColor(dc);
        DWORD type = style & SS_TYPEMASK;
        // The icon is asked from the control by message, and an icon static stops here whether or
        // not a picture could be drawn; its window text is not shown instead.
        if (type == SS_ICON) {
            IconPicture(dc, reinterpret_cast<HANDLE>(SendMessageW(h, STM_GETICON, 0, 0)), rc, IsWindowEnabled(h));
            return;
        }
        // Left-aligned text is type 0, so these three are the types that go on to the text.
        if (type != 0 && type != SS_CENTER && type != SS_RIGHT)
            return;  // frames and bitmaps show no text
        Align align = type == SS_CENTER ? Align::Centre : type == SS_RIGHT ? Align::Right : Align::Left;
        // A static's text sits at the top of its rectangle, or in its middle
        // with SS_CENTERIMAGE.
        RECT line{rc.left, rc.top, rc.right, rc.top + KV_NULL_CHAR_HEIGHT};
        if (style & SS_CENTERIMAGE)
            line = RECT{rc.left, rc.top, rc.right, rc.bottom};
        Text(dc, Label(WindowText(h)), line, ink, align);
    });
}

void PaintButton(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        DWORD type = style & BS_TYPEMASK;
        std::u16string text = Label(WindowText(h));
        COLORREF ink = TextColour(h);
        FillColour(dc, rc, GetSysColor(COLOR_BTNFACE));
        switch (type) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: {
            // Centres the square on the height of the control: in a client area 23 high it starts
            // at 5 and ends at 18.
            int top = rc.top + (rc.bottom - rc.top - kBoxSize) / 2;
            RECT box{rc.left, top, rc.left + kBoxSize, top + kBoxSize};
            FillColour(dc, box, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
            SunkenFrame(dc, box);
            LRESULT check = SendMessageW(h, BM_GETCHECK, 0, 0);
            bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            // A checked radio button gets a filled square, inset by 4 on each side, so 5 x 5
            // pixels in the 13 pixel box. The undecided state below is inset by 3, giving 7 x 7 in
            // grey. An unchecked box matches none of the branches and stays empty.
            if (check == BST_CHECKED && radio)
                FillColour(dc, RECT{box.left + 4, box.top + 4, box.right - 4, box.bottom - 4}, ink);
            else if (check == BST_CHECKED)
                CheckMark(dc, box, ink);
            else if (check == BST_INDETERMINATE)
                FillColour(dc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, GetSysColor(COLOR_GRAYTEXT));
            Text(dc, text, RECT{box.right + 4, rc.top, rc.right, rc.bottom}, ink);
            break;
        }
        case BS_GROUPBOX: {
            // The frame starts half a character down so that its top edge runs through the middle
            // of the caption's line.
            int mid = rc.top + KV_NULL_CHAR_HEIGHT / 2;
            Frame(dc, RECT{rc.left, mid, rc.right, rc.bottom}, GetSysColor(COLOR_BTNSHADOW),
                  GetSysColor(COLOR_BTNSHADOW));
            if (!text.empty()) {
                SIZE extent = KvTextExtent(dc, nullptr, text.data(), int(text.size()));
                // The caption's patch of face colour is painted over the finished frame and so
                // breaks its top edge; in the other order the line would run through the text. For
                // a text 40 wide the patch spans 6 to 50 and the text 8 to 48, which leaves a gap
                // of 2 on both sides.
                RECT label{rc.left + 6, rc.top, rc.left + 10 + extent.cx, rc.top + KV_NULL_CHAR_HEIGHT};
                FillColour(dc, label, GetSysColor(COLOR_BTNFACE));
                Text(dc, text, RECT{label.left + 2, label.top, label.right, label.bottom}, ink);
            }
            break;
        }
        // The types not named above are drawn as push buttons. BM_GETSTATE carries several flags,
        // so the pushed bit is masked out rather than comparing the whole answer.
        default: {
            bool pushed = (SendMessageW(h, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
            RECT face = rc;
            // The default button's dark outline takes the outermost pixel, and the face shrinks by
            // one so that the raised or sunken edge lies inside the outline instead of covering
            // it.
            if (type == BS_DEFPUSHBUTTON) {
                Frame(dc, face, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
                InflateRect(&face, -1, -1);
            }
            if (pushed)
                SunkenFrame(dc, face);
            else
                Raised(dc, face);
            RECT inner = face;
            InflateRect(&inner, -1, -1);
            // A second shadow line just inside the bottom edge makes the raised button look
            // thicker. It is drawn before inner is shifted, and left out while pushed.
            if (!pushed)
                FillColour(dc, RECT{inner.left, inner.bottom - 1, inner.right, inner.bottom}, GetSysColor(COLOR_BTNSHADOW));
            // The contents move one pixel right and down while the button is held, which gives the
            // impression of it going in. Icon and text both use inner, so they move alike.
            if (pushed)
                OffsetRect(&inner, 1, 1);
            // A button that holds an icon shows it in place of its text.
            HANDLE icon = reinterpret_cast<HANDLE>(SendMessageW(h, BM_GETIMAGE, IMAGE_ICON, 0));
            if (!IconPicture(dc, icon, inner, IsWindowEnabled(h)))
                Text(dc, text, inner, ink, Align::Centre);
            break;
        }
        }
    });
}

void PaintEdit(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        DWORD exStyle = DWORD(GetWindowLongPtrW(h, GWL_EXSTYLE));
        // Used for the background only: a read-only box gets the grey face, while its text below
        // keeps the normal colour because ink asks IsWindowEnabled alone.
        bool enabled = IsWindowEnabled(h) && !(style & ES_READONLY);
        FillColour(dc, rc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        if (exStyle & WS_EX_CLIENTEDGE)
            SunkenFrame(dc, rc);
        std::u16string text = WindowText(h);
        // One star for each character keeps the length unchanged, so the selection offsets fetched
        // below still fit the masked text. The replacement also comes before any measuring or
        // drawing.
        if (style & ES_PASSWORD)
            text.assign(text.size(), u'*');
        DWORD margins = DWORD(SendMessageW(h, EM_GETMARGINS, 0, 0));
        // The low word of the EM_GETMARGINS answer is the left margin; it is added to the fixed
        // inset.
        int left = rc.left + kFrameTextInset + LOWORD(margins);
        COLORREF ink = GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // Lines from the top; a single-line box centres its one line.
        size_t start = 0;
        int y = rc.top + kFrameTextInset;
        bool multi = (style & ES_MULTILINE) != 0;
        DWORD selStart = 0, selEnd = 0;
        // The offsets count characters of the whole text, line breaks included. Equal ends mean a
        // bare caret, which is not marked, and neither is a selection in a box without the focus.
        SendMessageW(h, EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
        bool showSelection = GetFocus() == h && selEnd > selStart;
        for (;;) {
            // Walks the text line by line without copying it. In "ab\r\ncd" the first line ends at
            // 3 and loses its \r, and the next one starts at 4. start stays an offset into the raw
            // text, which is what makes it comparable with selStart and selEnd. A single-line box
            // takes the whole text in one pass.
            size_t end = multi ? text.find(u'\n', start) : std::u16string::npos;
            std::u16string_view line = std::u16string_view(text).substr(start, end == std::u16string::npos
                                                                                    ? std::u16string::npos
                                                                                    : end - start);
            if (!line.empty() && line.back() == u'\r')
                line.remove_suffix(1);
            RECT row = multi ? RECT{left, y, rc.right - kFrameTextInset, y + KV_NULL_CHAR_HEIGHT}
                             : RECT{left, rc.top, rc.right - kFrameTextInset, rc.bottom};
            // Tests whether the selection overlaps this line, then cuts it to the line. With the
            // selection 1 to 5 in "ab\r\ncd", the first line gives from 1 to 2 and the second,
            // starting at 4, gives from 0 to 1. An empty line inside a selection gives 0 to 0, and
            // the zero-width bar is dropped by FillColour.
            if (showSelection && selStart < start + line.size() && selEnd > start) {
                size_t from = std::max<size_t>(selStart, start) - start;
                size_t to = std::min<size_t>(selEnd, start + line.size()) - start;
                // Both ends are measured from the start of the line, so the three pieces drawn
                // below begin exactly where the highlight bar begins and ends.
                int x0 = left + KvTextExtent(dc, nullptr, line.data(), int(from)).cx;
                int x1 = left + KvTextExtent(dc, nullptr, line.data(), int(to)).cx;
                int height = KvTextExtent(dc, nullptr, u"X", 1).cy;
                int top = multi ? row.top : rc.top + (rc.bottom - rc.top - height) / 2;
                FillColour(dc, RECT{x0, top, x1, top + height}, GetSysColor(COLOR_HIGHLIGHT));
                // The line is drawn as the parts before, in and after the selection, since the
                // driver takes one colour for a text. The bar has to be painted first or it would
                // cover the selected part. Empty parts are skipped by Text.
                Text(dc, line.substr(0, from), row, ink);
                Text(dc, line.substr(from, to - from), RECT{x0, row.top, row.right, row.bottom},
                     GetSysColor(COLOR_HIGHLIGHTTEXT));
                Text(dc, line.substr(to), RECT{x1, row.top, row.right, row.bottom}, ink);
            } else {
                Text(dc, line, row, ink,
                     (style & ES_CENTER) ? Align::Centre : (style & ES_RIGHT) ? Align::Right : Align::Left);
            }
            // Stops after the last line, or once a row has started below the client area, so a
            // long text is not measured and drawn to its end for nothing.
            if (end == std::u16string::npos || y > rc.bottom)
                break;
            start = end + 1;
            y += KV_NULL_CHAR_HEIGHT;
        }
    });
}

int ListViewSortBits(HWND h, int column);  // listview.cpp: the title's sort arrow

// The sort arrow at the right of a column title: a small triangle pointing
// up (ascending) or down.
static void SortArrow(HDC dc, const RECT& cell, bool up)
{
    const int half = 4;
    const int cx = cell.right - 10;
    // The triangle is 4 rows high and centred on the cell: in a cell from 0 to 20 it takes rows 8
    // to 11.
    const int top = (cell.top + cell.bottom) / 2 - half / 2;
    // A column 14 pixels wide or less has no room for the arrow and goes without it.
    if (cx - half <= cell.left)
        return;
    for (int row = 0; row < half; ++row) {
        // Pointing up, the rows are 1, 3, 5 and 7 pixels wide from the top; pointing down, the
        // same widths come in reverse.
        const int spread = up ? row : half - 1 - row;
        FillColour(dc, RECT{cx - spread, top + row, cx + spread + 1, top + row + 1}, GetSysColor(COLOR_BTNSHADOW));
    }
}

void PaintListView(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        FillColour(dc, rc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
        // The other views get the background alone.
        if ((style & LVS_TYPEMASK) != LVS_REPORT)
            return;
        int columns = 0;
        std::vector<int> widths;
        std::vector<int> formats;
        std::vector<std::u16string> titles;
        // The number of columns is found by asking for one after another until the control
        // refuses. widths, formats and titles grow together, so the three hold exactly `columns`
        // entries and can share one index below.
        for (;; ++columns) {
            char16_t title[128] = {};
            LVCOLUMNW c{};
            c.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
            c.pszText = title;
            c.cchTextMax = 128;
            if (!SendMessageW(h, LVM_GETCOLUMNW, WPARAM(columns), reinterpret_cast<LPARAM>(&c)))
                break;
            widths.push_back(c.cx);
            // The format word can carry other flags beside the alignment; masking them off lets
            // alignOf compare with plain equality.
            formats.push_back(c.fmt & kColumnAlignMask);
            titles.emplace_back(title);
        }
        auto alignOf = [&](int column) {
            return formats[size_t(column)] == LVCFMT_CENTER ? Align::Centre
                   : formats[size_t(column)] == LVCFMT_RIGHT ? Align::Right
                                                             : Align::Left;
        };
        const int header = ListViewHeaderHeight(h);
        const int scrollX = ListViewScrollX(h);
        if (header > 0) {
            FillColour(dc, RECT{rc.left, rc.top, rc.right, rc.top + header}, GetSysColor(COLOR_BTNFACE));
            // Titles and cells start from the same scrolled origin and advance by the same widths,
            // so a column stays under its title when the list is scrolled sideways. Change one
            // only together with the other.
            int x = rc.left - scrollX;
            for (int c = 0; c < columns; ++c) {
                RECT cell{x, rc.top, x + widths[size_t(c)], rc.top + header};
                Raised(dc, cell);
                Text(dc, titles[size_t(c)], RECT{cell.left + 6, cell.top, cell.right - 6, cell.bottom},
                     GetSysColor(COLOR_BTNTEXT), alignOf(c));
                // Zero means the column is not sorted and gets no arrow; another answer than
                // HDF_SORTUP points down.
                if (const int sort = ListViewSortBits(h, c))
                    SortArrow(dc, cell, sort == HDF_SORTUP);
                x = cell.right;
            }
        }
        const int count = int(SendMessageW(h, LVM_GETITEMCOUNT, 0, 0));
        const int top = int(SendMessageW(h, LVM_GETTOPINDEX, 0, 0));
        const bool fullRow = (SendMessageW(h, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0) & LVS_EX_FULLROWSELECT) != 0;
        const bool focused = GetFocus() == h;
        // Without the focus the selection shows only if the style asks for it, and then in the
        // face colour instead of the highlight, as mark and markText choose below.
        const bool showSelection = focused || (style & LVS_SHOWSELALWAYS);
        const bool ownerDrawn = (style & LVS_OWNERDRAWFIXED) != 0;
        for (int i = top; i < count; ++i) {
            RECT row{};
            // LVM_GETITEMRECT reads from the left member which rectangle is wanted and then
            // overwrites the whole structure, so this has to be set anew for each row.
            row.left = LVIR_BOUNDS;
            if (!SendMessageW(h, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&row)))
                break;
            // Rows come from top to bottom, so the first one that starts below the client area
            // ends the loop; a row partly in view is still drawn.
            if (row.top >= rc.bottom)
                break;
            UINT state = UINT(SendMessageW(h, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED | LVIS_FOCUSED));
            if (ownerDrawn) {
                // Each row is the parent's to draw.
                LVITEMW item{};
                // Only the item's lParam is needed: it is handed to the parent as itemData, by
                // which a parent commonly finds the record behind the row.
                item.mask = LVIF_PARAM;
                item.iItem = i;
                SendMessageW(h, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
                DRAWITEMSTRUCT draw{};
                draw.CtlType = ODT_LISTVIEW;
                draw.CtlID = UINT(GetDlgCtrlID(h));
                draw.itemID = UINT(i);
                draw.itemAction = ODA_DRAWENTIRE;
                // The parent is told of a selection even when the list has no focus and no
                // LVS_SHOWSELALWAYS; how to show it is left to the parent. The focus flag is
                // passed only while the list really has the focus.
                draw.itemState = ((state & LVIS_SELECTED) ? ODS_SELECTED : 0) |
                                 ((focused && (state & LVIS_FOCUSED)) ? ODS_FOCUS : 0);
                draw.hwndItem = h;
                draw.hDC = dc;
                draw.rcItem = row;
                draw.itemData = ULONG_PTR(item.lParam);
                if (HWND parent = GetParent(h))
                    SendMessageW(parent, WM_DRAWITEM, WPARAM(draw.CtlID), reinterpret_cast<LPARAM>(&draw));
                continue;
            }
            bool selected = showSelection && (state & LVIS_SELECTED);
            COLORREF mark = GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE);
            COLORREF markText = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
            int x = rc.left - scrollX;
            for (int c = 0; c < columns; ++c) {
                RECT cell{x, row.top, x + widths[size_t(c)], row.bottom};
                x = cell.right;
                // Without full-row selection only the first column is marked. The colour of the
                // text below follows the same flag, so light text does not land on an unmarked
                // cell.
                bool marked = selected && (fullRow || c == 0);
                if (marked)
                    FillColour(dc, cell, mark);
                // Cleared for each cell, so that a cell for which the control writes nothing shows
                // empty rather than repeating its neighbour's text. Text longer than the buffer is
                // cut.
                char16_t buffer[260] = {};
                LVITEMW item{};
                // The row travels in wParam and the column in iSubItem; column 0 is the item's own
                // label.
                item.iSubItem = c;
                item.pszText = buffer;
                item.cchTextMax = 260;
                SendMessageW(h, LVM_GETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
                Text(dc, buffer, RECT{cell.left + 6, cell.top, cell.right - 6, cell.bottom},
                     marked ? markText : GetSysColor(COLOR_WINDOWTEXT), alignOf(c));
            }
        }
    });
}

void PaintListBox(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        DWORD exStyle = DWORD(GetWindowLongPtrW(h, GWL_EXSTYLE));
        const bool enabled = IsWindowEnabled(h) != FALSE;
        FillColour(dc, rc, GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
        RECT inside = rc;
        if (exStyle & WS_EX_CLIENTEDGE) {
            SunkenFrame(dc, rc);
            InflateRect(&inside, -1, -1);
        }
        const int count = int(SendMessageW(h, LB_GETCOUNT, 0, 0));
        // A negative answer would make the loop start before the first item, so it is raised to 0.
        // A negative count needs no such care, as the loop then does not run.
        const int top = std::max(0, int(SendMessageW(h, LB_GETTOPINDEX, 0, 0)));
        const bool multi = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
        const int current = int(SendMessageW(h, LB_GETCURSEL, 0, 0));
        const COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
        // Rows of one line each from the top index down, as the mouse finds them.
        for (int i = top, y = rc.top; i < count && y < inside.bottom; ++i, y += RowHeight()) {
            const int length = int(SendMessageW(h, LB_GETTEXTLEN, WPARAM(i), 0));
            // One more than the reported length for the terminating null; an error answer counts
            // as length 0, and the text is cut to what was really copied.
            std::u16string text(size_t(std::max(0, length)) + 1, u'\0');
            const int got = int(SendMessageW(h, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text.data())));
            text.resize(size_t(std::max(0, got)));
            // A list with multiple selection is asked row by row, and the comparison with 0 also
            // turns an error answer into "not selected". A single-selection list compares with the
            // current index; with no selection that is -1, which matches no row.
            const bool selected = multi ? SendMessageW(h, LB_GETSEL, WPARAM(i), 0) > 0 : i == current;
            RECT row{inside.left, std::max<LONG>(y, inside.top), inside.right, std::min<LONG>(y + RowHeight(), inside.bottom)};
            if (selected && enabled)
                FillColour(dc, row, GetSysColor(COLOR_HIGHLIGHT));
            Text(dc, text, RECT{row.left + kFrameTextInset, y, row.right - kFrameTextInset, y + RowHeight()},
                 selected && enabled ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
        }
    });
}

void PaintTabs(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        FillColour(dc, rc, GetSysColor(COLOR_BTNFACE));
        const COLORREF light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
        const COLORREF dark = GetSysColor(COLOR_WINDOWFRAME);
        const int count = int(SendMessageW(h, TCM_GETITEMCOUNT, 0, 0));
        const int current = int(SendMessageW(h, TCM_GETCURSEL, 0, 0));
        // The body below the row of tabs: raised, its bottom and right edges
        // darker outside.
        int bodyTop = rc.top + KV_NULL_CHAR_HEIGHT + 5;
        if (count > 0)
            bodyTop = TabItemRect(h, 0).bottom - 1;
        RECT body{rc.left, bodyTop, rc.right, rc.bottom};
        Frame(dc, body, light, dark);
        InflateRect(&body, -1, -1);
        FillColour(dc, RECT{body.left, body.bottom - 1, body.right, body.bottom}, shadow);
        FillColour(dc, RECT{body.right - 1, body.top, body.right, body.bottom}, shadow);
        const COLORREF ink = TextColour(h);
        auto drawTab = [&](int i) {
            RECT tab = TabItemRect(h, i);
            const bool selected = i == current;
            if (selected)
                tab = RECT{tab.left - 2, tab.top - 2, tab.right + 2, tab.bottom + 1};  // over the body's edge
            else
                tab.top += 1;
            FillColour(dc, tab, GetSysColor(COLOR_BTNFACE));
            // The side lines start 2 pixels below the top, the top line stops 2 short of both
            // sides, and single pixels step between them, which rounds the corners. The right side
            // has two lines, shadow inside and dark outside, like the body.
            FillColour(dc, RECT{tab.left, tab.top + 2, tab.left + 1, tab.bottom}, light);
            FillColour(dc, RECT{tab.left + 2, tab.top, tab.right - 2, tab.top + 1}, light);
            FillColour(dc, RECT{tab.left + 1, tab.top + 1, tab.left + 2, tab.top + 2}, light);
            FillColour(dc, RECT{tab.right - 2, tab.top + 1, tab.right - 1, tab.bottom}, shadow);
            FillColour(dc, RECT{tab.right - 1, tab.top + 2, tab.right, tab.bottom}, dark);
            char16_t caption[128] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = caption;
            item.cchTextMax = 128;
            SendMessageW(h, TCM_GETITEMW, WPARAM(i), reinterpret_cast<LPARAM>(&item));
            Text(dc, Label(caption), RECT{tab.left + 2, tab.top + 1, tab.right - 2, selected ? tab.bottom - 1 : tab.bottom},
                 ink, Align::Centre);
        };
        // The selected tab last, so that it stands over its neighbours.
        for (int i = 0; i < count; ++i)
            if (i != current)
                drawTab(i);
        // With no tab selected the index is negative and the pass above has already drawn them
        // all.
        if (current >= 0 && current < count)
            drawTab(current);
    });
}

namespace {

// Returns null when there is no such item, which is what ends the loops over siblings, parents and
// visible rows. TVGN_FIRSTVISIBLE takes no starting item, so null is passed for it.
HTREEITEM TreeNext(HWND h, UINT code, HTREEITEM item)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(h, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// A dotted line of the tree, every other pixel from an even position, so
// that the lines of neighbouring rows meet in step.
void DottedLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour)
{
    // An odd start is moved on by one: from 5 to 12 the dots fall at 6, 8 and 10. Callers give a
    // span of one pixel across the line's direction, so the loop for that direction adds one dot
    // at most.
    for (int x = x0 + ((x0 & 1) != 0); x < x1; x += 2)
        FillColour(dc, RECT{x, y0, x + 1, y0 + 1}, colour);
    for (int y = y0 + ((y0 & 1) != 0); y < y1; y += 2)
        FillColour(dc, RECT{x0, y, x0 + 1, y + 1}, colour);
}

// The expand mark: a 9 x 9 box with a minus, and a plus while collapsed.
void ExpandMark(HDC dc, int cx, int cy, bool expanded)
{
    // Right and bottom are exclusive, so 4 before and 5 after put cx, cy in the exact middle. The
    // strokes are 5 long and centred the same way; the upright one turns the minus into a plus.
    RECT box{cx - 4, cy - 4, cx + 5, cy + 5};
    FillColour(dc, box, GetSysColor(COLOR_WINDOW));
    Frame(dc, box, GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_GRAYTEXT));
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    FillColour(dc, RECT{cx - 2, cy, cx + 3, cy + 1}, ink);
    if (!expanded)
        FillColour(dc, RECT{cx, cy - 2, cx + 1, cy + 3}, ink);
}

}  // namespace

// Rows of the tree view from its first visible item down: the lines and
// expand marks its style asks for in the indent, the check box or state
// picture, the item's picture, and its label, marked while selected.
void PaintTreeView(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        const DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        FillColour(dc, rc, GetSysColor(COLOR_WINDOW));
        const KvPaintDriver* d = PaintDriver();
        const int indent = int(SendMessageW(h, TVM_GETINDENT, 0, 0));
        const auto images = reinterpret_cast<HIMAGELIST>(SendMessageW(h, TVM_GETIMAGELIST, TVSIL_NORMAL, 0));
        const auto states = reinterpret_cast<HIMAGELIST>(SendMessageW(h, TVM_GETIMAGELIST, TVSIL_STATE, 0));
        const bool rootLines = (style & TVS_LINESATROOT) != 0;
        const bool focused = GetFocus() == h;
        const bool enabled = IsWindowEnabled(h) != FALSE;
        const COLORREF lineColour = GetSysColor(COLOR_GRAYTEXT);
        for (HTREEITEM item = TreeNext(h, TVGN_FIRSTVISIBLE, nullptr); item; item = TreeNext(h, TVGN_NEXTVISIBLE, item)) {
            RECT row{}, label{};
            // TVM_GETITEMRECT expects the item's handle in the first bytes of the RECT it is to
            // fill. The answer overwrites the handle, so both rectangles are loaded afresh for
            // each item. FALSE asks for the whole row, TRUE for the label alone.
            std::memcpy(&row, &item, sizeof item);
            std::memcpy(&label, &item, sizeof item);
            if (!SendMessageW(h, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)) ||
                !SendMessageW(h, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
                break;
            if (row.top >= rc.bottom)
                break;
            char16_t text[260] = {};
            TVITEMW info{};
            info.mask = TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
            info.hItem = item;
            info.pszText = text;
            info.cchTextMax = 260;
            SendMessageW(h, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
            // The item's column of the indent is the last; its ancestors'
            // columns lie to the left of it.
            int column = rootLines ? 1 : 0;
            for (HTREEITEM up = TreeNext(h, TVGN_PARENT, item); up; up = TreeNext(h, TVGN_PARENT, up))
                ++column;
            const int mid = (row.top + row.bottom) / 2;
            const int x = column * indent;  // where the item's own parts start
            if (column > 0) {
                // The middle of the item's own indent column: for column 2 and an indent of 19
                // that is 38 - 19 + 9 = 28. The upright line and the expand mark share it.
                const int cx = x - indent + indent / 2;
                const HTREEITEM parent = TreeNext(h, TVGN_PARENT, item);
                if (style & TVS_HASLINES) {
                    // The line reaches up to the row above if there is a parent or an earlier
                    // sibling, and down only if a later sibling follows. The first root so starts
                    // at its middle, and a last child ends there.
                    const bool above = parent || TreeNext(h, TVGN_PREVIOUS, item);
                    const bool below = TreeNext(h, TVGN_NEXT, item) != nullptr;
                    DottedLine(dc, cx, above ? row.top : mid, cx + 1, below ? row.bottom : mid + 1, lineColour);
                    DottedLine(dc, cx, mid, x, mid + 1, lineColour);
                    // Ancestors with later siblings carry their lines on down.
                    int ancestorColumn = column - 1;
                    // Climbs from the parent while stepping one column left at a time. For an item
                    // in column 3 with an indent of 19 the parent's line lies at 28 and the
                    // grandparent's at 9. Reaching column 0 ends the climb, since a root without
                    // lines has no column to draw in.
                    for (HTREEITEM up = parent; up && ancestorColumn > 0; up = TreeNext(h, TVGN_PARENT, up), --ancestorColumn)
                        if (TreeNext(h, TVGN_NEXT, up)) {
                            const int ax = (ancestorColumn - 1) * indent + indent / 2;
                            DottedLine(dc, ax, row.top, ax + 1, row.bottom, lineColour);
                        }
                }
                // Painted after the lines, because its filled box has to cover the point where
                // they cross.
                if ((style & TVS_HASBUTTONS) && info.cChildren)
                    ExpandMark(dc, cx, mid, (info.state & TVIS_EXPANDED) != 0);
            }
            int partsLeft = x;
            // The state picture's index lies in bits 12 to 15 and counts from 1, with 0 for none:
            // a state of 0x2000 gives 2.
            const UINT stateImage = (info.state & TVIS_STATEIMAGEMASK) >> 12;
            if (stateImage && (states || (style & TVS_CHECKBOXES))) {
                if (states && d && d->drawListPicture) {
                    d->drawListPicture(dc, states, int(stateImage), partsLeft, mid - 8);
                } else {
                    // Drawn by hand when there is no state list or the driver cannot draw from
                    // one. For tree check boxes index 1 is unchecked and 2 is checked, so only 2
                    // gets the tick.
                    RECT box{partsLeft + 1, mid - 6, partsLeft + 1 + kBoxSize, mid - 6 + kBoxSize};
                    // Flat on the window's white, where a sunken frame's
                    // light edges would not show.
                    FillColour(dc, box, GetSysColor(COLOR_WINDOW));
                    Frame(dc, box, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
                    if (stateImage == 2)
                        CheckMark(dc, box, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                }
                // The item's picture moves right to make room. The label is not affected by this,
                // as its place comes from the control's own rectangle.
                partsLeft += 16;
            }
            // A drop target is marked whether or not the tree has the focus, so that it shows
            // during a drag from another window. An ordinary selection needs the focus or
            // TVS_SHOWSELALWAYS.
            const bool selected = (info.state & TVIS_DROPHILITED) ||
                                  ((info.state & TVIS_SELECTED) && (focused || (style & TVS_SHOWSELALWAYS)));
            if (images && d && d->drawListPicture)
                d->drawListPicture(dc, images, (info.state & TVIS_SELECTED) ? info.iSelectedImage : info.iImage,
                                   partsLeft, mid - 8);
            COLORREF ink = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
            if (selected) {
                FillColour(dc, label, GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
                ink = GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_BTNTEXT);
            }
            Text(dc, text, RECT{label.left + kFrameTextInset, label.top, label.right, label.bottom}, ink);
        }
    });
}

void PaintToolbar(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        FillColour(dc, rc, GetSysColor(COLOR_BTNFACE));
        // A flat bar frames only the buttons that are down; separators are
        // etched lines there and gaps otherwise.
        const bool flat = (GetWindowLongPtrW(h, GWL_STYLE) & TBSTYLE_FLAT) != 0;
        const bool barEnabled = IsWindowEnabled(h) != FALSE;
        const SIZE picture = ToolbarPictureSize(h);
        const int count = int(SendMessageW(h, TB_BUTTONCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            TBBUTTON button{};
            RECT cell{};
            // Evaluated from left to right: the state is looked at only once the button has been
            // fetched, and a hidden button is passed over before its rectangle is asked for.
            if (!SendMessageW(h, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&button)) ||
                (button.fsState & TBSTATE_HIDDEN) ||
                !SendMessageW(h, TB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&cell)))
                continue;
            if (button.fsStyle & TBSTYLE_SEP) {
                // The etched line is two pixels wide around the middle: in a cell from 40 to 48
                // the shadow is at 43 and the highlight at 44. Separators end here, since they
                // have neither frame nor picture.
                const int x = (cell.left + cell.right) / 2 - 1;
                if (flat) {
                    FillColour(dc, RECT{x, cell.top + 2, x + 1, cell.bottom - 2}, GetSysColor(COLOR_BTNSHADOW));
                    FillColour(dc, RECT{x + 1, cell.top + 2, x + 2, cell.bottom - 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
                }
                continue;
            }
            // A checked button looks the same as one held down.
            const bool down = (button.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) != 0;
            if (down)
                SunkenFrame(dc, cell);
            else if (!flat)
                Raised(dc, cell);
            const int shift = down ? 1 : 0;
            // Centres the picture in its cell and moves it one pixel right and down while the
            // button is down: a picture of 16 in a cell of 24 starts at 4, or at 5 when down. It
            // is drawn as enabled only if both the bar and the button are.
            DrawToolbarPicture(h, dc, button.iBitmap, cell.left + (cell.right - cell.left - picture.cx) / 2 + shift,
                               cell.top + (cell.bottom - cell.top - picture.cy) / 2 + shift,
                               barEnabled && (button.fsState & TBSTATE_ENABLED));
        }
    });
}

// The drop-down button of a combo box or a date picker, with its arrow.
static void DropButton(HDC dc, const RECT& button, COLORREF ink)
{
    FillColour(dc, button, GetSysColor(COLOR_BTNFACE));
    Raised(dc, button);
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2 - 1;
    // Four rows of 7, 5, 3 and 1 pixels, each centred on cx, form an arrow pointing down.
    for (int k = 0; k < 4; ++k)
        FillColour(dc, RECT{cx - 3 + k, cy + k, cx + 4 - k, cy + k + 1}, ink);
}

void PaintComboBox(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        // The window reaches down over its drop-down list; the closed box is
        // one line of text high.
        rc.bottom = std::min<LONG>(rc.bottom, rc.top + KV_NULL_CHAR_HEIGHT + 8);
        FillColour(dc, rc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
        SunkenFrame(dc, rc);
        const int buttonWidth = 16;
        // One pixel is left at the top, right and bottom for the sunken frame drawn just before,
        // which the button would otherwise cover.
        RECT button{rc.right - 1 - buttonWidth, rc.top + 1, rc.right - 1, rc.bottom - 1};
        COLORREF ink = TextColour(h);
        DropButton(dc, button, ink);
        Text(dc, WindowText(h), RECT{rc.left + kFrameTextInset + 1, rc.top, button.left - 1, rc.bottom}, ink);
    });
}

void PaintDateTimeText(HWND h)
{
    Painting(h, [h](HDC dc, RECT rc) {
        DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
        FillColour(dc, rc, GetSysColor(IsWindowEnabled(h) ? COLOR_WINDOW : COLOR_BTNFACE));
        SunkenFrame(dc, rc);
        // The spin buttons (up-down style) or the drop-down button.
        const int buttonWidth = 16;
        RECT button{rc.right - 1 - buttonWidth, rc.top + 1, rc.right - 1, rc.bottom - 1};
        COLORREF ink = TextColour(h);
        if (style & DTS_UPDOWN) {
            // The two halves share mid as bottom and top, so they cover the button exactly even
            // when its height is odd; the lower one then has the extra pixel.
            int mid = (button.top + button.bottom) / 2;
            RECT up{button.left, button.top, button.right, mid}, down{button.left, mid, button.right, button.bottom};
            for (const RECT* half : {&up, &down}) {
                FillColour(dc, *half, GetSysColor(COLOR_BTNFACE));
                Raised(dc, *half);
            }
            int cx = (button.left + button.right) / 2;
            for (int k = 0; k < 3; ++k) {
                // Both arrows are built from rows of 1, 3 and 5 pixels. The upper one starts with
                // its tip 3 pixels below its half's top and widens downwards; the lower one starts
                // with its tip 4 above its half's bottom and widens upwards, so they mirror each
                // other.
                FillColour(dc, RECT{cx - k, up.top + 3 + k, cx + k + 1, up.top + 4 + k}, ink);
                FillColour(dc, RECT{cx - k, down.bottom - 4 - k, cx + k + 1, down.bottom - 3 - k}, ink);
            }
        } else {
            DropButton(dc, button, ink);
        }
        // The text is the window text the control keeps, not a date formatted here. Its rectangle
        // ends one pixel short of the button in both styles.
        Text(dc, WindowText(h), RECT{rc.left + kFrameTextInset + 1, rc.top, button.left - 1, rc.bottom}, ink);
    });
}

}  // namespace kvw
