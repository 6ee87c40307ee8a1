// The edit control's line mode: each line of the line table drawn into an
// off-screen strip, fitted to its width, aligned, its selected part inverted.
#include "CoolEdit.h"

#include "common/ui/DynBmpMemDC.h"

#include <algorithm>
#include <numeric>

namespace hestrum {
namespace {

constexpr int kFullWidth = 10000;  // record widths are ten-thousandths of the client width

}  // namespace

void CCoolEdit::SetLineTable(std::vector<LineRecord> lines)
{
    m_lines = std::move(lines);
    Invalidate();
}

// Growing {5, 5, 5} to 17 gives {6, 6, 5}. Shrinking {3, 1, 4} to 5 passes through {2, 1, 3} and
// ends at {1, 1, 3}.
void CCoolEdit::FitAdvances(std::vector<int>& advances, int target)
{
    int difference = target - std::accumulate(advances.begin(), advances.end(), 0);
    if (difference > 0 && advances.size() > 1) {
        // The modulus leaves out the last advance, since widening it would only add space after
        // the text.
        for (size_t i = 0; difference > 0; i = (i + 1) % (advances.size() - 1), --difference)
            ++advances[i];
    }
    while (difference < 0) {
        bool shrunk = false;
        for (size_t i = 0; i < advances.size() && difference < 0; ++i) {
            if (advances[i] > 1) {
                --advances[i];
                ++difference;
                shrunk = true;
            }
        }
        // A full pass without a change means no advance is above 1; without this exit the outer
        // loop would not end.
        if (!shrunk)
            break;
    }
}

bool CCoolEdit::PaintLine(HDC dc, const RECT& client, LONG line, HBRUSH background)
{
    const int length = int(m_text.size());
    if (line < 0 || size_t(line) + 1 >= m_lines.size())
        return false;
    const LineRecord& record = m_lines[size_t(line)];
    const int first = record.firstChar;
    const int next = m_lines[size_t(line) + 1].firstChar;
    // The table is set apart from the text and may no longer fit it, so its positions are checked
    // before they cut the text.
    if (first < 0 || next < first || next > length)
        return false;

    // m_layoutProc is set here, because Paint enters line mode only after it has returned a
    // positive line count.
    const int top = m_layoutProc(CELO_LINETOP, UINT(line), m_layoutData);
    const int bottom = m_layoutProc(CELO_LINETOP, UINT(line) + 1, m_layoutData);
    const int lineStart = m_layoutProc(CELO_LINESTART, UINT(line), m_layoutData);
    const int width = client.right - client.left;
    const int height = bottom - top;
    // There is nothing to draw, but the line still counts as handled, so PaintLines moves its
    // bottom edge on.
    if (width <= 0 || height <= 0)
        return true;

    std::u16string_view text = std::u16string_view(m_text).substr(size_t(first), size_t(next - first));
    // Trailing spaces are dropped so that the fitting does not spend width on them.
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    // A client width of 400 and a record width of 7500 give 300 pixels. The product is formed in
    // 64 bits, and the result is limited to the client width.
    const int target = std::min(width, int(int64_t(width) * std::max(0, record.width) / kFullWidth));

    common::CDynBmpMemDC strip;
    strip.EnsureSize(width, height);
    const RECT area{0, 0, width, height};
    FillRect(strip, &area, background);
    HGDIOBJ oldFont = SelectObject(strip, m_font ? HGDIOBJ(m_font) : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(strip, TRANSPARENT);
    SetTextColor(strip, m_textColor);

    std::vector<int> advances(text.size(), 0);
    if (!text.empty()) {
        GCP_RESULTSW placement{};
        placement.lStructSize = sizeof placement;
        placement.lpDx = advances.data();
        placement.nGlyphs = UINT(text.size());
        GetCharacterPlacementW(strip, text.data(), int(text.size()), 0, &placement, GCP_USEKERNING);
        FitAdvances(advances, target);
    }
    // With a width of 400 and a target of 300, centred text starts at 50 and right-aligned text at
    // 100.
    const int x = m_align == 1 ? (width - target) / 2 : m_align == 2 ? width - target : 0;
    ExtTextOutW(strip, x, 0, 0, nullptr, text.data(), UINT(text.size()), advances.data());

    // The selected characters of this line, by the layout's line start.
    const int from = std::clamp(m_selStart - lineStart, 0, int(text.size()));
    // With a line start of 10, eight characters and a selection from 12 to 30, the inverted part
    // is 2 to 8. A selection wholly on other lines makes both ends equal.
    const int to = std::clamp(m_selEnd - lineStart, 0, int(text.size()));
    if (from < to) {
        const int left = x + std::accumulate(advances.begin(), advances.begin() + from, 0);
        const int right = x + std::accumulate(advances.begin(), advances.begin() + to, 0);
        PatBlt(strip, left, 0, right - left, height, DSTINVERT);
    }
    SelectObject(strip, oldFont);
    BitBlt(dc, client.left, top, width, height, strip, 0, 0, SRCCOPY);
    return true;
}

void CCoolEdit::PaintLines(HDC dc, const RECT& client, LONG lineCount, HBRUSH background)
{
    // A refused line leaves this edge where it was, and the fill below starts from the last line
    // that was handled.
    int drawnBottom = client.top;
    for (LONG line = 0; line < lineCount; ++line) {
        if (PaintLine(dc, client, line, background))
            drawnBottom = m_layoutProc(CELO_LINETOP, UINT(line) + 1, m_layoutData);
    }
    RECT rest{client.left, std::max(LONG(drawnBottom), client.top), client.right, client.bottom};
    if (rest.bottom > rest.top)
        FillRect(dc, &rest, background);
}

}  // namespace hestrum
