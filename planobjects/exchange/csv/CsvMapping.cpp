/*
 * Keeps the ordered rows behind the export dialog's list, apart from the view columns they draw
 * on. Edits take row indexes straight from the list, so an index out of range, such as -1 for no
 * selection, is handled here. Fields turns the result into the writer's input.
 */
#include "exchange/csv/CsvMapping.h"

#include <algorithm>

namespace osgard {

void CsvMapping::AddAll()
{
    m_rows.clear();
    for (const CsvViewColumn& column : m_columns)
        m_rows.push_back({column.caption, column.caption, column.columnID});
}

void CsvMapping::FromTable(const std::vector<int>& columnIDs, const std::vector<std::u16string>& captions)
{
    m_rows.clear();
    // A missing caption reads as empty, but its column is still mapped.
    for (size_t i = 0; i < columnIDs.size(); ++i) {
        const std::u16string caption = i < captions.size() ? captions[i] : std::u16string();
        m_rows.push_back({caption, caption, columnIDs[i]});
    }
}

bool CsvMapping::Insert(int before)
{
    // The test is >= because FromTable does not limit its rows to the number of view columns.
    if (m_rows.size() >= m_columns.size())
        return false;
    const auto at = Valid(before) ? m_rows.begin() + before : m_rows.end();
    m_rows.insert(at, {kNoField, kNoField, -1});
    return true;
}

bool CsvMapping::Remove(int row)
{
    if (!Valid(row))
        return false;
    m_rows.erase(m_rows.begin() + row);
    return true;
}

int CsvMapping::Move(int row, int step)
{
    // Both ends are checked: row 0 moved by -1 gives -1, and row -1 moved by +1 is refused
    // although row 0 exists.
    const int other = row + step;
    if (!Valid(row) || !Valid(other))
        return -1;
    std::swap(m_rows[size_t(row)], m_rows[size_t(other)]);
    return other;
}

void CsvMapping::SetColumn(int row, const std::u16string& caption, int columnID)
{
    if (!Valid(row))
        return;
    // Replaces the whole row, so a file field name typed earlier gives way to the caption.
    m_rows[size_t(row)] = {caption, caption, columnID};
}

void CsvMapping::SetFileField(int row, const std::u16string& name)
{
    if (Valid(row))
        m_rows[size_t(row)].fileField = name;
}

std::vector<CsvViewColumn> CsvMapping::UnusedColumns() const
{
    std::vector<CsvViewColumn> unused;
    for (const CsvViewColumn& column : m_columns) {
        const bool used = std::any_of(m_rows.begin(), m_rows.end(),
                                      [&](const CsvMappingRow& row) { return row.columnID == column.columnID; });
        if (!used)
            unused.push_back(column);
    }
    return unused;
}

std::vector<CsvField> CsvMapping::Fields() const
{
    std::vector<CsvField> fields;
    // Rows without a column are passed on too; the writer skips them.
    for (const CsvMappingRow& row : m_rows)
        fields.push_back({row.fileField, row.columnID});
    return fields;
}

}  // namespace osgard
