// The text editor's lines: their characters and advances stretched or
// squeezed to the widths the view gave them, the caret's line and point, the
// hit test, the moves between lines and the painting line by line.
#include "TextInputCtrl.h"

#include "common/ui/DynBmpMemDC.h"
#include <kvcom/text.h>

#include <algorithm>

namespace tavrin {

namespace textinputpaint {

// The characters in code page 1251, one byte per UTF-16 unit, so that
// offsets stay the same in both ('?' for what the code page lacks).
std::string LineToAnsi(std::u16string_view line)
{
    // The whole line is converted in one call first, and the result counts as usable when it has
    // one byte per UTF-16 unit.
    std::string ansi = kv::ToAnsi(line);
    if (ansi.size() == line.size())
        return ansi;
    ansi.clear();
    for (char16_t c : line) {
        const std::string one = kv::ToAnsi(std::u16string_view(&c, 1));
        // A unit that does not convert to exactly one byte becomes '?', so the result has the
        // line's length again and an index into text_ minus the line's first character still finds
        // its byte.
        ansi.push_back(one.size() == 1 ? one[0] : '?');
    }
    return ansi;
}

// The sum over the half-open range from..to, cut to the vector: with advances 7, 8, 6 the range
// 0..2 gives 15, and an empty vector gives 0.
int SumAdvances(const std::vector<int>& advances, int from, int to) noexcept
{
    int sum = 0;
    for (int i = std::max(from, 0); i < to && i < int(advances.size()); ++i)
        sum += advances[size_t(i)];
    return sum;
}

}  // namespace textinputpaint

int CTextInputCtrl::ClientWidth() const noexcept
{
    // Without a window the rectangle stays zeroed and the width is 0.
    RECT client{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &client);
    return client.right - client.left;
}

HDC CTextInputCtrl::MeasureDC() const noexcept
{
    // Null when there is no window. What this returns has to go back through ReleaseMeasureDC on
    // each way out, as MoveVertically does before its early return.
    HDC dc = m_hWnd ? GetDC(m_hWnd) : nullptr;
    if (dc)
        SelectObject(dc, font_);
    return dc;
}

void CTextInputCtrl::ReleaseMeasureDC(HDC dc) const noexcept
{
    if (dc)
        ReleaseDC(m_hWnd, dc);
}

bool CTextInputCtrl::GetLineText(int line, int* first, int* next, int* visible) const noexcept
{
    // LineCount is one less than the number of entries, so past this check the entry at line + 1
    // exists as well.
    if (line < 0 || line >= LineCount())
        return false;
    const int from = lines_[size_t(line)].firstChar, to = lines_[size_t(line) + 1].firstChar;
    const int length = int(text_.size());
    // The table comes from the view and can lag behind text_ after a change. A line that reaches
    // past the present text, or runs backwards, is refused here, before anything indexes text_
    // with its offsets.
    if (from > length || to > length || from > to)
        return false;
    // Trailing blanks are not counted as visible: a line of "ab" and two blanks has next - first =
    // 4 and visible = 2. A line of blanks alone ends at 0.
    int shown = to - from;
    while (shown > 0 && text_[size_t(from + shown - 1)] == u' ')
        --shown;
    *first = from;
    *next = to;
    *visible = shown;
    return true;
}

// True with empty advances means that the line exists but has no characters or could not be
// placed, so callers must test advances before indexing them. False means that GetLineText refused
// the line.
bool CTextInputCtrl::GetLineAdvances(HDC dc, int line, LineMetrics& out) const
{
    if (!GetLineText(line, &out.first, &out.next, &out.visible))
        return false;
    const int count = out.next - out.first;
    out.ansi = textinputpaint::LineToAnsi(std::u16string_view(text_).substr(size_t(out.first), size_t(count)));
    out.advances.clear();
    const int client = ClientWidth();
    // The table's width is in ten-thousandths of the client width: 5000 in a client 300 wide gives
    // 150. The cap keeps a line from exceeding the client, so the offsets below are not negative.
    out.width = std::min(MulDiv(client, lines_[size_t(line)].width, 10000), client);
    SIZE natural{}, full{};
    if (out.visible > 0)
        GetTextExtentPoint32A(dc, out.ansi.data(), out.visible, &natural);
    if (count > 0)
        GetTextExtentPoint32A(dc, out.ansi.data(), count, &full);
    out.fullWidth = full.cx;
    switch (align_) {
    // With a client of 300 and a line of 150, centring gives the offset 75 and right alignment
    // 150.
    case 1:
        out.offset = (client - out.width) / 2;
        break;
    case 2:
        out.offset = client - out.width;
        break;
    default:
        out.offset = 0;
        break;
    }
    if (count <= 0)
        return true;
    std::vector<int> advances(size_t(count), 0);
    GCP_RESULTSA placement{};
    placement.lStructSize = sizeof placement;
    placement.lpDx = advances.data();
    placement.nGlyphs = UINT(count);
    // The advances go straight into the local vector through lpDx. On failure out.advances stays
    // empty, which sends Paint to its plain drawing.
    if (!GetCharacterPlacementA(dc, out.ansi.data(), count, 0, &placement, GCP_USEKERNING))
        return true;
    // Justification: the last character keeps its advance, so that a line of
    // one character is never stretched or squeezed.
    if (count >= 2) {
        // The missing pixels are dealt out one at a time from the left, in rounds that leave out
        // the last character. Four characters 40 wide in a line of 45 lack 5 pixels and get 2, 2,
        // 1 and 0 more.
        if (natural.cx <= out.width) {
            int missing = out.width - natural.cx;
            while (missing > 0)
                for (int c = 0; c + 1 < count && missing > 0; ++c, --missing)
                    ++advances[size_t(c)];
        } else {
            int excess = natural.cx - out.width;
            bool took = true;
            // No advance is squeezed below 1. A round that finds nothing left to take clears took
            // and ends the loop; without that flag a very narrow line would loop forever.
            while (excess > 0 && took) {
                took = false;
                for (int c = 0; c + 1 < count && excess > 0; ++c) {
                    if (advances[size_t(c)] > 1) {
                        --advances[size_t(c)];
                        --excess;
                        took = true;
                    }
                }
            }
        }
    }
    out.advances = std::move(advances);
    return true;
}

int CTextInputCtrl::LineOfCaret(bool atEnd) const noexcept
{
    const int length = int(text_.size());
    const int caret = std::clamp(caret_, 0, length);
    if (lines_.size() < 2)
        return 0;
    // A line's range is half-open, so the position after the last character falls in none of them
    // and is given to the last line.
    if (caret == length)
        return LineCount() - 1;
    for (int i = 0; i < LineCount(); ++i) {
        const int from = lines_[size_t(i)].firstChar, to = lines_[size_t(i) + 1].firstChar;
        if (from <= caret && (caret < to || (atEnd && caret == to)))
            return i;
    }
    return -1;
}

POINT CTextInputCtrl::CaretPoint(HDC dc, bool atEnd) const
{
    RECT client{};
    if (m_hWnd)
        GetClientRect(m_hWnd, &client);
    // The fallback point, for an empty text or a line that cannot be measured: the left edge, the
    // middle or the last pixel column, by alignment.
    POINT point{client.left, 0};
    if (align_ == 1)
        point.x = client.left + (client.right - client.left) / 2;
    else if (align_ == 2)
        point.x = client.right - 1;
    if (lines_.empty() || text_.empty())
        return point;
    const int line = LineOfCaret(atEnd);
    if (line < 0 || size_t(line) >= lines_.size())
        return point;
    point.y = lines_[size_t(line)].top;
    LineMetrics metrics;
    if (dc && GetLineAdvances(dc, line, metrics) && !metrics.advances.empty()) {
        const int caret = std::clamp(caret_, metrics.first, metrics.next);
        // Limited to the last pixel column, so that a caret behind a line of full width stays
        // inside the client.
        point.x = std::min(metrics.offset + textinputpaint::SumAdvances(metrics.advances, 0, caret - metrics.first),
                           client.right - client.left - 1);
    }
    return point;
}

int CTextInputCtrl::HitTest(HDC dc, int x, int y, int* line) const
{
    const int height = LineHeight();
    if (lines_.size() < 2 || height <= 0 || y < 0)
        return -1;
    const int hitLine = y / height;
    LineMetrics metrics;
    if (!GetLineAdvances(dc, hitLine, metrics) || metrics.advances.empty())
        return -1;
    if (line)
        *line = hitLine;
    if (x < metrics.offset)
        return metrics.first;
    int right = metrics.offset;
    for (int c = 0; c < metrics.visible; ++c) {
        right += metrics.advances[size_t(c)];
        // The hit is the character under x, not the nearest boundary: at offset 0 with advances 7,
        // 8, 6, x = 10 gives the second character. Right of the visible text it is the position
        // before the trailing blanks.
        if (right > x)
            return metrics.first + c;
    }
    return metrics.first + metrics.visible;
}

void CTextInputCtrl::ShowCaretAt(bool atEnd) noexcept
{
    if (!focused_ || !m_hWnd)
        return;
    HDC dc = MeasureDC();
    // CaretPoint allocates and may throw; caught here, the exception neither leaves this noexcept
    // method nor skips the release of the device context.
    try {
        const POINT point = CaretPoint(dc, atEnd);
        SetCaretPos(point.x, point.y);
    } catch (...) {
    }
    ReleaseMeasureDC(dc);
}

void CTextInputCtrl::MoveVertically(int step, bool shift) noexcept
{
    const int line = LineOfCaret(false);
    const int target = line + step;
    if (line < 0 || target < 0 || target >= LineCount())
        return;
    HDC dc = MeasureDC();
    try {
        const int caretX = CaretPoint(dc, false).x;
        LineMetrics metrics;
        if (!GetLineAdvances(dc, target, metrics)) {
            ReleaseMeasureDC(dc);
            return;
        }
        // The first boundary of the target line not left of the caret.
        int position = metrics.next;
        // Boundaries are walked from the line's offset: with offset 0, advances 7, 8, 6 and the
        // caret at 10, the boundaries 0 and 7 are passed and 15 is taken, two characters into the
        // line.
        int x = metrics.offset;
        for (int c = metrics.first; c <= metrics.next; ++c) {
            if (x >= caretX) {
                position = c;
                break;
            }
            if (c - metrics.first < int(metrics.advances.size()))
                x += metrics.advances[size_t(c - metrics.first)];
        }
        caret_ = active_ = position;
        // Without Shift the anchor follows the active end, which leaves the selection empty.
        if (!shift)
            anchor_ = position;
    } catch (...) {
    }
    ReleaseMeasureDC(dc);
    ShowCaretAt(false);
    Repaint();
}

void CTextInputCtrl::MoveToLineEdge(bool end, bool shift) noexcept
{
    const int line = LineOfCaret(false);
    int first = 0, next = 0, visible = 0;
    if (!GetLineText(line, &first, &next, &visible))
        return;
    const int position =
        std::min(int(lines_[size_t(line) + (end ? 1 : 0)].firstChar), int(text_.size()));
    if (position == caret_)
        return;
    caret_ = active_ = position;
    if (!shift)
        anchor_ = position;
    // The end of a wrapped line and the start of the next are the same index; passing end draws
    // the caret on the line it was moved along.
    ShowCaretAt(end);
    Repaint();
}

void CTextInputCtrl::OnMouse(UINT msg, int x, int y) noexcept
{
    if (msg == WM_LBUTTONUP) {
        if (dragging_) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED before it returns.
            dragging_ = false;
            ReleaseCapture();
        }
        return;
    }
    if (msg == WM_MOUSEMOVE) {
        if (!dragging_)
            return;
        RECT client{};
        GetClientRect(m_hWnd, &client);
        // With the mouse captured, moves arrive from outside the window too. Pulling y back inside
        // lets a drag above or below the editor still hit a line.
        if (y < 0)
            y = 0;
        else if (y >= client.bottom)
            y = client.bottom - 2;
    }
    HDC dc = MeasureDC();
    int line = -1, position = -1;
    try {
        position = HitTest(dc, x, y, &line);
    } catch (...) {
    }
    ReleaseMeasureDC(dc);
    if (position < 0)
        return;
    caret_ = active_ = position;
    // A move leaves the anchor where the press put it, so dragging extends the selection.
    if (msg == WM_LBUTTONDOWN)
        anchor_ = position;
    // True for a hit behind the last character of a line without trailing blanks; the caret is
    // then shown at the end of the line that was hit, not at the start of the next.
    const bool atLineBreak =
        line >= 0 && line + 1 < int(lines_.size()) && position == lines_[size_t(line) + 1].firstChar;
    ShowCaretAt(atLineBreak);
    Repaint();
    if (msg == WM_LBUTTONDOWN) {
        SetCapture(m_hWnd);
        dragging_ = true;
    }
}

void CTextInputCtrl::Paint(HDC dc) const
{
    if (lines_.empty())
        return;
    SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    RECT client{};
    GetClientRect(m_hWnd, &client);
    const int clientWidth = client.right - client.left;
    const int height = LineHeight();
    HBRUSH background = CreateSolidBrush(backColor_);
    const int lo = std::min(anchor_, active_), hi = std::max(anchor_, active_);
    common::CDynBmpMemDC buffer;
    int paintedBottom = 0;
    for (int i = 0; i < LineCount(); ++i) {
        LineMetrics metrics;
        if (!GetLineAdvances(dc, i, metrics))
            continue;
        const int top = lines_[size_t(i)].top;
        if (metrics.advances.empty()) {
            RECT r{0, top, clientWidth, lines_[size_t(i) + 1].top};
            DrawTextA(dc, metrics.ansi.data(), metrics.visible, &r, 0);
        } else if (height > 0) {
            // Each line is composed in the memory bitmap, background, text and selection, and
            // copied to the window in one step, so that no half-drawn state shows.
            buffer.EnsureSize(clientWidth, height);
            HDC mem = buffer.GetDC();
            RECT lineRect{0, 0, clientWidth, height};
            FillRect(mem, &lineRect, background);
            HGDIOBJ oldFont = SelectObject(mem, font_);
            SetBkMode(mem, TRANSPARENT);
            SetTextColor(mem, RGB(0, 0, 0));
            RECT clip{metrics.offset, 0, metrics.offset + metrics.width, height};
            ExtTextOutA(mem, metrics.offset, 0, ETO_CLIPPED, &clip, metrics.ansi.data(), UINT(metrics.visible),
                        metrics.advances.data());
            // The selection's part of this line.
            if (lo != hi && lo < metrics.next && hi > metrics.first) {
                const int left = lo <= metrics.first ? metrics.offset
                                                     : metrics.offset + textinputpaint::SumAdvances(
                                                                            metrics.advances, 0, lo - metrics.first);
                const int right = hi >= metrics.next ? metrics.offset + metrics.fullWidth
                                                     : metrics.offset + textinputpaint::SumAdvances(
                                                                            metrics.advances, 0, hi - metrics.first);
                RECT selected{left, 0, right, height};
                InvertRect(mem, &selected);
            }
            SelectObject(mem, oldFont);
            BitBlt(dc, 0, top, clientWidth, height, mem, 0, 0, SRCCOPY);
        }
        paintedBottom = lines_[size_t(i) + 1].top;
    }
    // The area below the last painted line is not covered by the line copies and is filled here.
    if (paintedBottom < client.bottom) {
        RECT rest{0, paintedBottom, clientWidth, client.bottom};
        FillRect(dc, &rest, background);
    }
    DeleteObject(background);
}

}  // namespace tavrin
