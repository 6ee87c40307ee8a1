// The grid's selection.
#include "GridSelection.h"

namespace hestrum {

// Keeps the current cell and a separate set of selected rows, and calls the sink after each change
// has been made, so that a sink reading the selection sees it. SetCurrent does not touch the set;
// SelectedRows merges the two on request. SelectList is built from Clear, SetCurrent and Add, and
// its notifications come in that order.
void CGridSelection::SetCurrent(int row, int column)
{
    if (row == m_row && column == m_column)
        return;
    const int oldRow = m_row, oldColumn = m_column;
    m_row = row;
    m_column = column;
    m_sink.OnCurrentCellChanged(oldRow, oldColumn, row, column);
}

void CGridSelection::Clear()
{
    const int oldRow = m_row, oldColumn = m_column;
    m_row = m_column = -1;
    if (oldRow != -1 && oldColumn != -1)
        m_sink.OnCurrentCellChanged(oldRow, oldColumn, -1, -1);
    // The first row is looked up afresh on each pass, so no iterator is held across the call to
    // the sink.
    while (!m_rows.empty()) {
        const int row = *m_rows.begin();
        m_rows.erase(m_rows.begin());
        m_sink.OnRowSelectionChanged(row, false);
    }
}

void CGridSelection::SelectOnly(int row)
{
    // A row already in the set stays there and is not reported a second time.
    const bool wasIn = IsInSet(row);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (*it == row) {
            ++it;
            continue;
        }
        const int other = *it;
        it = m_rows.erase(it);
        m_sink.OnRowSelectionChanged(other, false);
    }
    if (!wasIn) {
        m_rows.insert(row);
        m_sink.OnRowSelectionChanged(row, true);
    }
}

void CGridSelection::Add(int row)
{
    if (m_rows.insert(row).second)
        m_sink.OnRowSelectionChanged(row, true);
}

void CGridSelection::Remove(int row)
{
    if (m_rows.erase(row) != 0)
        m_sink.OnRowSelectionChanged(row, false);
}

int CGridSelection::SelectList(const std::vector<int>& rows, int rowCount)
{
    std::set<int> valid;
    for (int row : rows)
        if (row >= 0 && row < rowCount)
            valid.insert(row);
    // Tested before Clear, so that a list without a valid row leaves the old selection standing.
    if (valid.empty())
        return -1;
    Clear();
    const int smallest = *valid.begin();
    SetCurrent(smallest, 0);
    // With ten rows, {3} gives current row 3 and an empty set, while {5, 3, 3} gives current row 3
    // and the set {3, 5}.
    if (valid.size() > 1)
        for (int row : valid)
            Add(row);
    return smallest;
}

std::vector<int> CGridSelection::SelectedRows() const
{
    std::set<int> rows = m_rows;
    if (m_row >= 0)
        rows.insert(m_row);
    return std::vector<int>(rows.begin(), rows.end());
}

}  // namespace hestrum
