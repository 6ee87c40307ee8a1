// A cell of a built report and the table's shape: the report is a list of
// column cells whose children are the column's rows; a column split by time
// holds a row of period captions first and then, per data row, a cell whose
// children are the row's period cells. Sizes are report units that scale
// factors turn into output units.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace reports {

// Excel's own edge and weight constants, so that the Excel path passes them on.
enum BorderEdge : int32_t { BE_LEFT = 7, BE_TOP = 8, BE_BOTTOM = 9, BE_RIGHT = 10 };
enum BorderWeight : int32_t { BW_THIN = 2, BW_THICK = 4 };
using BorderMap = std::map<int32_t, int32_t>;

// What a cell holds.
enum CellKind : int32_t { CK_TEXT = 1, CK_NUMBER = 2 };

// The horizontal alignment bits of the text format.
inline constexpr uint32_t kFormatLeft = 0;
inline constexpr uint32_t kFormatCenter = 1;
inline constexpr uint32_t kFormatRight = 2;

inline constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

struct SCellRect {
    int32_t left, top, right, bottom;
    bool operator==(const SCellRect&) const = default;
};

class CReportCell {
public:
    CReportCell() = default;
    // A text cell: kind text, 2 decimals, no number.
    CReportCell(const std::string& text, uint32_t format, int32_t width, int32_t height, const BorderMap& borders,
                double scaleX, double scaleY);
    // A number cell shown with `decimals` decimals; its decimals field starts
    // at 2 all the same, for the builder to set where a column needs another.
    CReportCell(uint32_t format, int32_t decimals, int32_t width, int32_t height, double value,
                const BorderMap& borders, double scaleX, double scaleY);

    // Stores every given field, keeps value and kind, drops the children.
    void Set(const std::string& text, uint32_t format, int32_t decimals, int32_t width, int32_t height,
             const BorderMap& borders, double scaleX, double scaleY);
    // Stores the fields and reads the number in the text (none: NaN); keeps
    // children, format, decimals and kind.
    void SetContent(const std::string& text, int32_t width, int32_t height, const BorderMap& borders,
                    double scaleX, double scaleY);

    std::string GetText() const { return m_text; }
    BorderMap GetBorders() const { return m_borders; }
    // The value, or the text read as a number (0 when it is none).
    double GetValue() const;
    // Adds to the value (a cell without a number takes the amount) and shows
    // the sum with the cell's decimals.
    void AddValue(double amount);
    // The cell's extent in output units at (x, y), truncated toward zero.
    SCellRect GetRect(int32_t x, int32_t y) const;

    std::vector<CReportCell> children;
    double scaleX = 1.0;
    double scaleY = 1.0;
    int32_t width = 0;
    int32_t height = 0;
    double value = kNoNumber;
    uint8_t groupFlag = 0;
    uint32_t format = 0;
    int32_t decimals = 2;
    int32_t kind = CK_TEXT;

private:
    std::string m_text;  // ANSI code page
    BorderMap m_borders;
};

// True for a column without split rows: no children, or a first child
// without children.
bool IsFlatColumn(const CReportCell& column);

// The value with max(decimals, 2) decimals in the user's number locale,
// zeros past the second decimal cut off: 3,00; 1234,50; 0,125 (ANSI text).
std::string FormatReportNumber(int decimals, double value);
// The number at the start of a text, '.' and ',' both read as the decimal
// point; `fallback` when there is none.
double TextToDoubleA(const std::string& text, double fallback);

// The border sets of the table: every edge thin (the grid); the caption set,
// left, top and right thin with a thick bottom; no edge at all; the total set,
// thin with a thick top; and the three parts of a band drawn as one strip
// across the columns (open to the right, open on both sides, open to the left).
BorderMap AllThinBorders();
BorderMap CaptionBorders();
BorderMap NoBorders();
BorderMap TotalBorders();
BorderMap BandLeftBorders();
BorderMap BandMiddleBorders();
BorderMap BandRightBorders();

}  // namespace reports
