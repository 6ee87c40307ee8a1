/*
 * Turns numbers into cell text and lays out cell text in two steps. WrapCellText measures with one
 * device's font and records where each line starts and how wide it is relative to the cell;
 * DrawCellLines later fits the same lines into another rectangle by adjusting the character
 * advances. Wrapping yields pointers and drawing takes offsets, so the caller converts them in
 * between. Both trim trailing blanks the same way, which keeps the measured and the drawn part of
 * a line equal.
 */
#include "CellText.h"

#include "Himetric.h"
#include "common/NumberText.h"

#include <kvgdi/wingdi.h>

#include <algorithm>

namespace tavrin {

std::u16string FormatCellNumber(double value) { return common::DoubleToText(value, 2); }

namespace {

// Only the space separates words; a tab or line break counts as part of a word.
bool IsBlank(char c) noexcept { return c == ' '; }

// Characters from `from` to `to` without trailing blanks.
int TrimmedLength(const char* from, const char* to) noexcept
{
    while (to > from && IsBlank(to[-1]))
        --to;
    return int(to - from);
}

int TextWidth(HDC dc, const char* text, int count) noexcept
{
    SIZE size{};
    if (count <= 0 || !GetTextExtentPoint32A(dc, text, count, &size))
        return 0;
    return size.cx;
}

}  // namespace

bool WrapCellText(const char* text, HDC dc, int width, std::vector<const char*>& starts,
                  std::vector<uint16_t>& relativeWidths)
{
    if (!text)
        return false;
    starts.clear();
    const char* p = text;
    // First every word becomes a piece of its own together with the blanks after it, and leading
    // blanks go to the first word. "ab  cd" gives starts at 0 and 4.
    while (*p) {
        starts.push_back(p);
        while (*p && IsBlank(*p))
            ++p;
        while (*p && !IsBlank(*p))
            ++p;
        while (*p && IsBlank(*p))
            ++p;
    }
    // The end mark lets piece i always run from starts[i] to starts[i + 1].
    starts.push_back(p);

    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const int length = TrimmedLength(starts[i], starts[i + 1]);
        const int cx = TextWidth(dc, starts[i], length);
        if (cx > width && length > 1) {
            // With 10 units per character and a width of 50, a word of 8 characters shrinks from 7
            // to 5. The other 3 become the next piece, which the loop then handles like any word.
            // At least one character stays, or the loop would make no progress.
            int fit = length - 1;
            while (fit > 1 && TextWidth(dc, starts[i], fit) > width)
                --fit;
            if (fit < 1 || TextWidth(dc, starts[i], fit) > width)
                fit = 1;
            starts.insert(starts.begin() + ptrdiff_t(i) + 1, starts[i] + fit);
        } else if (cx < width) {
            while (i + 2 < starts.size()) {
                // Joining measures the whole line anew, without trailing blanks. At width 50, "ab"
                // and "cd" make exactly 50 and are joined, and the search ends there.
                const int joined = TextWidth(dc, starts[i], TrimmedLength(starts[i], starts[i + 2]));
                if (joined > width)
                    break;
                starts.erase(starts.begin() + ptrdiff_t(i) + 1);
                if (joined == width)
                    break;
            }
        }
    }

    relativeWidths.clear();
    const int divisor = std::max(width, 1);
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const long long lineWidth = TextWidth(dc, starts[i], TrimmedLength(starts[i], starts[i + 1]));
        // 10000 stands for the full width, so 30 of 50 gives 6000. The 64-bit product cannot
        // overflow, and larger results are capped to fit 16 bits.
        const long long relative = lineWidth * 10000 / divisor;
        relativeWidths.push_back(relative > 65535 || relative < 0 ? uint16_t(65535) : uint16_t(relative));
    }
    return starts.size() > 1;
}

void DrawCellLines(HDC dc, const RECT& textRect, const std::string& text, const std::vector<uint16_t>& starts,
                   const std::vector<uint16_t>& widths, int alignment, int lineHeightAtZoom)
{
    if (starts.empty())
        return;
    const int w = textRect.right - textRect.left;
    int k = 0;
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        const size_t from = starts[i], to = starts[i + 1];
        // Offsets that do not fit the text are skipped before k grows, so they take up no row. A
        // blank line further down does keep its row.
        if (from > text.size() || to > text.size() || from > to)
            continue;
        const char* line = text.data() + from;
        const int n = TrimmedLength(line, text.data() + to);
        const int relative = i < widths.size() ? widths[i] : 10000;
        // In a width of 200, relative 6000 gives 120, so a centred line starts 40 from the left. A
        // line recorded as wider than the cell is held to the cell width.
        const int target = std::min(w, MulDiv(w, relative, 10000));
        int x = textRect.left;
        if (alignment == 1)
            x = textRect.left + (w - target) / 2;
        else if (alignment == 2)
            x = textRect.right - target;
        const int y = textRect.top + lineHeightAtZoom * k;
        ++k;
        if (n <= 0)
            continue;
        std::vector<int> advances(size_t(n), 0);
        GCP_RESULTSA placement{};
        placement.lStructSize = sizeof placement;
        placement.lpDx = advances.data();
        placement.nGlyphs = UINT(n);
        const DWORD extent = GetCharacterPlacementA(dc, line, n, 0, &placement, GCP_USEKERNING);
        if (!extent) {
            RECT r = textRect;
            r.left = x;
            r.top = y;
            DrawTextA(dc, line, n, &r, DT_SINGLELINE | DT_NOPREFIX);
            continue;
        }
        int natural = 0;
        for (int a : advances)
            natural += a;
        if (natural <= target) {
            int missing = target - natural;
            // Missing pixels go one by one to the gaps between characters: 5 pixels over 4
            // characters add 2, 2 and 1. A single character has no gap, and without the n > 1 test
            // the loop would never end.
            while (missing > 0 && n > 1)
                for (int c = 1; c < n && missing > 0; ++c, --missing)
                    ++advances[size_t(c) - 1];
        } else {
            int excess = natural - target;
            while (excess > 0) {
                bool took = false;
                for (int c = 1; c < n && excess > 0; ++c) {
                    if (advances[size_t(c) - 1] > 1) {
                        --advances[size_t(c) - 1];
                        --excess;
                        took = true;
                    }
                }
                // No advance drops below 1. Once none can shrink further the loop has to stop, and
                // the clipping in ExtTextOutA cuts off what is still too wide.
                if (!took)
                    break;
            }
        }
        ExtTextOutA(dc, x, y, ETO_CLIPPED, &textRect, line, UINT(n), advances.data());
    }
}

}  // namespace tavrin
