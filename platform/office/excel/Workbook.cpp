/*
 * Turns the model's addresses, formula references and numbers into text and back, and keeps a
 * sheet's cells in a sparse map. Content typed into a cell goes through Enter, which settles
 * whether it is a number, a text or a formula; Typed turns the stored kind back into text. Rows
 * and columns count from 0 in the model but from 1 in the texts, so parsing subtracts one and
 * writing adds one. FormulaR1C1ToA1 needs the cell's own position, because a relative reference
 * has no meaning without it.
 */
#include "Workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace excel {

namespace {

// Letters then digits of one corner; either part may be absent.
bool ParseCorner(std::string_view text, int& column, int& row, bool& hasColumn, bool& hasRow)
{
    // Letters are read as digits from 1 to 26: "AB" gives 1 * 26 + 2 = 28, which ends as column
    // 27. Testing the limit after each letter or digit stops a long input before the int can
    // overflow.
    size_t i = 0;
    column = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        if (column > kMaxColumns)
            return false;
        ++i;
    }
    hasColumn = i > 0;
    const size_t digits = i;
    row = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        row = row * 10 + (text[i] - '0');
        if (row > kMaxRows)
            return false;
        ++i;
    }
    hasRow = i > digits;
    // The whole text must be used up, at least one part present, and row 0 refused. An absent part
    // ends at -1, so the caller must look at hasColumn and hasRow before it uses the index.
    if (i != text.size() || (!hasColumn && !hasRow) || (hasRow && row == 0))
        return false;
    --column;
    --row;
    return true;
}

bool IsNameChar(char c)
{
    // Bytes from 0x80 up are parts of UTF-8 letters; counting them as name characters keeps a
    // reference from starting in the middle of such a name.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// One part of an R1C1 reference after its letter: "[n]" relative, "n"
// absolute, nothing for the same row or column. False when it reads neither.
bool ReadR1C1Part(std::string_view text, size_t& i, int base, int& index, bool& absolute)
{
    absolute = false;
    index = base;
    if (i < text.size() && text[i] == '[') {
        size_t end = text.find(']', i);
        if (end == std::string_view::npos)
            return false;
        int offset = 0;
        const char* first = text.data() + i + 1;
        // std::from_chars accepts a '-' but no '+', so "[+2]" needs its sign skipped here.
        if (*first == '+')
            ++first;
        const auto [at, error] = std::from_chars(first, text.data() + end, offset);
        if (error != std::errc() || at != text.data() + end)
            return false;
        index = base + offset;
        i = end + 1;
        return true;
    }
    if (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        int number = 0;
        const auto [at, error] = std::from_chars(text.data() + i, text.data() + text.size(), number);
        if (error != std::errc() || number < 1)
            return false;
        index = number - 1;
        absolute = true;
        i = size_t(at - text.data());
    }
    return true;
}

}  // namespace

std::string FormulaR1C1ToA1(std::string_view formula, int row, int column)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < formula.size();) {
        const char c = formula[i];
        if (c == '"')
            quoted = !quoted;
        // An R right after a name character belongs to that name, as in "VAR1C1". A doubled quote
        // inside a text flips `quoted` twice and so leaves the scan inside the text.
        if (!quoted && c == 'R' && (i == 0 || !IsNameChar(formula[i - 1]))) {
            size_t at = i + 1;
            int r = 0, k = 0;
            bool rowAbsolute = false, columnAbsolute = false;
            if (ReadR1C1Part(formula, at, row, r, rowAbsolute) && at < formula.size() && formula[at] == 'C') {
                ++at;
                if (ReadR1C1Part(formula, at, column, k, columnAbsolute) &&
                    (at == formula.size() || (!IsNameChar(formula[at]) && formula[at] != '('))) {
                    // Seen from row 4, column 1, "R[-1]C[2]" gives r = 3 and k = 3 and is written
                    // as "D4". Seen from row 0 the same reference gives r = -1, which is off the
                    // sheet.
                    if (r < 0 || r >= kMaxRows || k < 0 || k >= kMaxColumns)
                        out += "#REF!";
                    else
                        out += (columnAbsolute ? "$" : "") + ColumnName(k) + (rowAbsolute ? "$" : "") +
                               std::to_string(r + 1);
                    i = at;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    return out;
}

std::optional<CellRange> ParseAddress(std::string_view address)
{
    std::string text;
    for (char c : address)
        if (c != '$')
            text += c;
    const size_t colon = text.find(':');
    const std::string_view first = std::string_view(text).substr(0, colon);
    const std::string_view second = colon == std::string::npos ? first : std::string_view(text).substr(colon + 1);
    int c1, r1, c2, r2;
    bool hc1, hr1, hc2, hr2;
    // A single corner stands for both ends. Both corners must have the same parts, so "A1:C" is
    // refused, and so is "A1:", whose second corner is empty.
    if (!ParseCorner(first, c1, r1, hc1, hr1) || !ParseCorner(second, c2, r2, hc2, hr2) || hc1 != hc2 || hr1 != hr2)
        return std::nullopt;
    CellRange range;
    // Corners may come in any order: "C9:B2" becomes top 1, left 1, bottom 8, right 2. A missing
    // part widens the range to the whole sheet in that direction.
    range.left = hc1 ? std::min(c1, c2) : 0;
    range.right = hc1 ? std::max(c1, c2) : kMaxColumns - 1;
    range.top = hr1 ? std::min(r1, r2) : 0;
    range.bottom = hr1 ? std::max(r1, r2) : kMaxRows - 1;
    return range;
}

std::string ColumnName(int column)
{
    std::string name;
    // There is no zero digit, hence the n - 1 in both places: column 27 gives n = 28, then 'B',
    // then n = 1 and 'A', so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

std::string InvariantNumber(double value)
{
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::optional<double> ReadInvariantNumber(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ')
        ++begin;
    while (end > begin && text[end - 1] == ' ')
        --end;
    if (begin == end)
        return std::nullopt;
    if (text[begin] == '+')
        ++begin;
    double value = 0;
    const auto [at, error] = std::from_chars(text.data() + begin, text.data() + end, value);
    // The number must fill the trimmed text, so "12 kg" is refused, and so are "inf" and "nan",
    // which std::from_chars itself would accept.
    if (error != std::errc() || at != text.data() + end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Cell& Sheet::At(int row, int column)
{
    const auto [it, made] = cells.try_emplace({row, column});
    // The row's style is copied only when the cell is made; an existing cell keeps its own.
    if (made)
        if (const auto style = rowStyles.find(row); style != rowStyles.end())
            it->second.style = style->second;
    return it->second;
}

const Cell* Sheet::Find(int row, int column) const
{
    const auto it = cells.find({row, column});
    return it == cells.end() ? nullptr : &it->second;
}

void Sheet::ClearUnderMerges(const CellRange& range)
{
    for (const CellRange& merge : merges) {
        // Only the overlap of the merge and the range is visited; when they do not meet, bottom or
        // right falls below top or left and the loops do not run. Styles stay, only the content
        // goes.
        const int top = std::max(merge.top, range.top), bottom = std::min(merge.bottom, range.bottom);
        const int left = std::max(merge.left, range.left), right = std::min(merge.right, range.right);
        for (int r = top; r <= bottom; ++r)
            for (int c = left; c <= right; ++c)
                if (r != merge.top || c != merge.left)
                    if (const auto it = cells.find({r, c}); it != cells.end()) {
                        it->second.kind = Cell::Empty;
                        it->second.text.clear();
                    }
    }
}

void Sheet::Enter(int row, int column, const std::string& text)
{
    Cell& cell = At(row, column);
    if (text.empty()) {
        cell.kind = Cell::Empty;
        cell.text.clear();
        return;
    }
    // The order of the tests matters: a cell formatted "@" keeps "=A1" or "12" as text, and a lone
    // "=" is too short for a formula and ends as text. Emptying a cell above keeps its style.
    const bool asText = cell.style.numberFormat == "@";
    if (!asText && text.size() > 1 && text[0] == '=') {
        cell.kind = Cell::Formula;
        cell.text = text.substr(1);
        return;
    }
    if (!asText)
        if (const std::optional<double> number = ReadInvariantNumber(text)) {
            cell.kind = Cell::Number;
            cell.number = *number;
            cell.text.clear();
            return;
        }
    cell.kind = Cell::Text;
    cell.text = text;
}

std::string Sheet::Typed(int row, int column) const
{
    const Cell* cell = Find(row, column);
    if (!cell)
        return {};
    switch (cell->kind) {
    case Cell::Number:
        return InvariantNumber(cell->number);
    case Cell::Text:
        return cell->text;
    case Cell::Formula:
        return "=" + cell->text;
    default:
        return {};
    }
}

}  // namespace excel
