// The workbook model behind the "Excel.Application" stand-in: sheets of
// cells with their values (numbers, texts, formulas), number formats,
// alignments, wrapping, lock flags and borders; merged ranges, column widths,
// hidden columns and rows, the page header and footer texts and the sheet's
// protection. Addresses are A1 style; rows and columns count from 0 here.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace excel {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

// Excel's constants as the automation callers pass them.
enum XlHAlign : int { XL_LEFT = -4131, XL_CENTER = -4108, XL_RIGHT = -4152, XL_GENERAL = 1 };
enum XlVAlign : int { XL_TOP = -4160, XL_VCENTER = -4108, XL_BOTTOM = -4107 };
enum XlBorderIndex : int { XL_EDGE_LEFT = 7, XL_EDGE_TOP = 8, XL_EDGE_BOTTOM = 9, XL_EDGE_RIGHT = 10 };
enum XlLineStyle : int { XL_CONTINUOUS = 1, XL_LINE_NONE = -4142 };
enum XlWeight : int { XL_HAIRLINE = 1, XL_THIN = 2, XL_MEDIUM = -4138, XL_THICK = 4 };
enum XlFileFormat : int { XL_WORKBOOK_NORMAL = -4143, XL_OPEN_XML_WORKBOOK = 51 };

struct Border {
    int weight = XL_THIN;
    int lineStyle = XL_LINE_NONE;  // drawn once a line style or weight is set
    int colorIndex = -4105;
    bool operator<(const Border& o) const
    {
        return std::tie(weight, lineStyle, colorIndex) < std::tie(o.weight, o.lineStyle, o.colorIndex);
    }
    bool operator==(const Border&) const = default;
};

struct CellStyle {
    std::string numberFormat = "General";  // UTF-8
    int horizontal = XL_GENERAL;
    int vertical = XL_BOTTOM;
    bool wrap = false;
    bool locked = true;
    std::array<Border, 4> borders{};  // left, top, bottom, right

    bool operator<(const CellStyle& o) const
    {
        return std::tie(numberFormat, horizontal, vertical, wrap, locked, borders) <
               std::tie(o.numberFormat, o.horizontal, o.vertical, o.wrap, o.locked, o.borders);
    }
    bool operator==(const CellStyle&) const = default;
};

struct Cell {
    enum Kind { Empty, Number, Text, Formula } kind = Empty;
    double number = 0;
    std::string text;  // UTF-8: the text, or a formula without its '='
    CellStyle style;
};

// A block of cells, inclusive; whole columns run over every row.
struct CellRange {
    int top = 0, left = 0, bottom = 0, right = 0;
    int Rows() const { return bottom - top + 1; }
    int Columns() const { return right - left + 1; }
};

// "A1", "B2:C9", "A:C", "3:5" (columns or rows whole); nullopt for any other
// text or a cell beyond the sheet.
std::optional<CellRange> ParseAddress(std::string_view address);
// The column's letters: 0 A, 25 Z, 26 AA.
std::string ColumnName(int column);

struct PageTexts {
    std::string leftHeader, centerHeader, rightHeader, leftFooter, centerFooter, rightFooter;  // UTF-8
};

class Sheet {
public:
    explicit Sheet(std::string name) : name(std::move(name)) {}

    // The cell, made when missing (with its row's style when the row has one).
    Cell& At(int row, int column);
    const Cell* Find(int row, int column) const;

    // Typed-in content: a text that reads as an invariant number becomes a
    // number unless the cell is formatted as text ("@"); '=' starts a formula.
    void Enter(int row, int column, const std::string& text);
    // The content as typed back: numbers in invariant notation.
    std::string Typed(int row, int column) const;
    // Empties the cells of `range` that a merged range covers without being
    // its first cell: as in Excel, a merged range shows and keeps one value.
    void ClearUnderMerges(const CellRange& range);

    std::string name;  // UTF-8
    std::map<std::pair<int, int>, Cell> cells;  // (row, column)
    std::vector<CellRange> merges;
    std::map<int, double> columnWidths;
    std::set<int> hiddenColumns;
    std::set<int> hiddenRows;
    std::map<int, CellStyle> rowStyles;  // rows formatted as a whole
    PageTexts page;
    bool isProtected = false;
    std::string password;
};

class Workbook {
public:
    std::vector<std::shared_ptr<Sheet>> sheets;
    bool saved = true;
    std::string path;  // where it was last saved, UTF-8
};

// A formula's R1C1 references as A1 references seen from the cell at (row,
// column): R[-1]C[2] relative, R3C4 absolute ($D$3), RC the cell itself.
// Texts in double quotes and names are left as they are; a reference off
// the sheet becomes #REF!.
std::string FormulaR1C1ToA1(std::string_view formula, int row, int column);

// The shortest text that reads back as the same double, with a '.'.
std::string InvariantNumber(double value);
// The number a text reads as in invariant notation (all of it).
std::optional<double> ReadInvariantNumber(std::string_view text);

}  // namespace excel
