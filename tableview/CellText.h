// The texts of the table view's cells: numbers in the user's number locale,
// the labour-cost rule, and the wrapping and drawing of a cell's text so that
// its lines stay the same at every zoom and on every device.
#pragma once

#include <kvcom/types.h>
#include <kvwin/windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// A number with at most two decimals, trailing zeros and a trailing
// separator dropped, with the user's decimal separator: 12.5 "12.5" (or
// "12,5"), 12.00 "12", 0.004 "0".
std::u16string FormatCellNumber(double value);

// The line name and data cell of the labour-cost rule: a line named exactly
// so shows TotalPrice x Rate in the cell view of this data cell.
inline constexpr char16_t kLabourCostLineName[] = u"Трудозатраты рабочих";
inline constexpr int kLabourCostDataCell = 13;

// Wraps an ANSI text to `width` (dc's units) with dc's font: `starts` gets a
// pointer to the first character of every line and then to the terminating
// zero, `relativeWidths` each line's width without trailing blanks x 10000 /
// width (65535 when larger). A word wider than the width is cut after the
// longest prefix that fits, at least one character. False for a null text
// (the vectors untouched) and for an empty one (only the end mark).
bool WrapCellText(const char* text, HDC dc, int width, std::vector<const char*>& starts,
                  std::vector<uint16_t>& relativeWidths);

// Draws the lines that WrapCellText cut, each stretched or squeezed to the
// width it had when it was wrapped: `text` ANSI, `starts` offsets of the
// lines and the end, `widths` as WrapCellText gave them, `lineHeight` the
// pixel distance of two lines. Alignment 0 left, 1 centre, 2 right.
void DrawCellLines(HDC dc, const RECT& textRect, const std::string& text, const std::vector<uint16_t>& starts,
                   const std::vector<uint16_t>& widths, int alignment, int lineHeightAtZoom);

}  // namespace tavrin
