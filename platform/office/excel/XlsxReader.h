// Reads an .xlsx file into the workbook model: the sheets in their order,
// their cells (shared and inline strings, numbers, booleans, formulas turned
// back into R1C1), number formats, hidden columns and the sheet protection.
// The file comes from outside: every zip entry's size, the entry count and
// the total unpacked are checked before anything is unpacked, and the XML
// is read without DTDs, entities or network access.
#pragma once

#include "Workbook.h"

#include <string>
#include <string_view>

namespace excel {

// The limits of what one workbook may unpack.
inline constexpr uint64_t kMaxXlsxFileBytes = 256ull << 20;
inline constexpr uint64_t kMaxXlsxEntryBytes = 32ull << 20;
inline constexpr uint64_t kMaxXlsxTotalBytes = 256ull << 20;
inline constexpr uint64_t kMaxXlsxEntries = 10000;
inline constexpr size_t kMaxXlsxSheets = 1024;
inline constexpr size_t kMaxXlsxCells = 1u << 20;

// Empty text when read, else why not (UTF-8); `book` is filled only on success.
std::string LoadXlsx(const std::string& path, Workbook& book);
std::string LoadXlsxBytes(std::string_view bytes, Workbook& book);

// A formula's A1 references as R1C1 references seen from the cell at (row,
// column): the inverse of FormulaR1C1ToA1.
std::string FormulaA1ToR1C1(std::string_view formula, int row, int column);

}  // namespace excel
