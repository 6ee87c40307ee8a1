// The fixed cells of a job line: ID, name, the kind of member that holds the
// value and the data type its data object is made of.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace brask {

enum class CellKind {
    Text,          // a wide string
    Real,          // a double
    Int32,         // a signed 32-bit integer
    Flag,          // one byte, 0 or 1
    Date,          // a SYSTEMTIME, all zero when not set
    Guid,          // 16 bytes
    DurationText,  // a text beside a duration record; the value is the text
    DelayRecord,   // a duration record beside a text; the value is the record
    DataObject,    // an interface pointer held by the line
};

// The host data type a cell's data object is made of, with its number format.
enum class CellData {
    Quantity,  // DoubleData, 2 display decimals, 6 decimals
    Money,     // DoubleData, 2 and 2
    Percent,   // DoubleData, 0 and 0
    Date,      // DateTimeData
    Boolean,   // BooleanData
    Integer,   // IntegerData
    Guid,      // GuidData
    Held,      // the line's own held object
    Text,      // StringData
};

struct SJobCellRow {
    int id;
    const char16_t* name;
    CellKind kind;
    CellData data;
};

// 102 rows in ascending ID order; row position = ID - 100.
std::span<const SJobCellRow> JobLineCellTable() noexcept;
// The row position of a cell ID, or -1.
int FindCellRowByID(int id) noexcept;
// The row position of a cell name (letter case ignored), or -1.
int FindCellRowByName(std::u16string_view name) noexcept;

}  // namespace brask
