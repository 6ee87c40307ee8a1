// The mapping list of the CSV export's dialog without its window: which view
// column feeds which field of the file, in file order, and the list's edits
// (add all, clear, from a table, insert, delete, move up and down).
#pragma once

#include "exchange/csv/CsvJobWriter.h"

#include <string>
#include <vector>

namespace osgard {

// A column the job table view offers: its ID and the caption the dialog shows.
struct CsvViewColumn {
    int columnID = -1;
    std::u16string caption;
};

// One row of the list: the plan field shown in the first list column, the
// file field of the header, and the view column (-1: none).
struct CsvMappingRow {
    std::u16string planField;
    std::u16string fileField;
    int columnID = -1;
};

inline constexpr const char16_t* kNoField = u"<Нет>";

class CsvMapping {
public:
    explicit CsvMapping(std::vector<CsvViewColumn> columns = {}) : m_columns(std::move(columns)) {}

    const std::vector<CsvViewColumn>& Columns() const { return m_columns; }
    const std::vector<CsvMappingRow>& Rows() const { return m_rows; }

    // One row per view column, in the view's order.
    void AddAll();
    void Clear() { m_rows.clear(); }
    // One row per column ID of a table, each captioned as the view captions it.
    void FromTable(const std::vector<int>& columnIDs, const std::vector<std::u16string>& captions);
    // A "<Нет>" row before `before` (at the end when out of range); false
    // when the list already has a row for every view column.
    bool Insert(int before);
    bool Remove(int row);
    // Swaps the row with its neighbour above (-1) or below (+1); the new
    // index of the row, or -1 when it cannot move.
    int Move(int row, int step);
    // The row takes a column (its caption as both texts), or none.
    void SetColumn(int row, const std::u16string& caption, int columnID);
    void SetFileField(int row, const std::u16string& name);
    // The view columns no row uses, in the view's order.
    std::vector<CsvViewColumn> UnusedColumns() const;
    // The rows as the writer takes them.
    std::vector<CsvField> Fields() const;

private:
    bool Valid(int row) const { return row >= 0 && row < int(m_rows.size()); }

    std::vector<CsvViewColumn> m_columns;
    std::vector<CsvMappingRow> m_rows;
};

}  // namespace osgard
