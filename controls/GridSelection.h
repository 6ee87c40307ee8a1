// The grid's selection: the current cell and the set of selected rows. Every
// change is reported to the sink (the grid itself, which notifies its parent
// and repaints).
#pragma once

#include <set>
#include <vector>

namespace hestrum {

class ICGSelNotifySink {
public:
    virtual void OnCurrentCellChanged(int oldRow, int oldColumn, int newRow, int newColumn) = 0;
    virtual void OnRowSelectionChanged(int row, bool selected) = 0;

protected:
    ~ICGSelNotifySink() = default;
};

class CGridSelection {
public:
    explicit CGridSelection(ICGSelNotifySink& sink) noexcept : m_sink(sink) {}

    int CurrentRow() const noexcept { return m_row; }
    int CurrentColumn() const noexcept { return m_column; }
    bool IsInSet(int row) const noexcept { return m_rows.count(row) != 0; }
    const std::set<int>& Set() const noexcept { return m_rows; }

    void SetCurrent(int row, int column);
    // No current cell and an empty set.
    void Clear();
    void SelectOnly(int row);
    void Add(int row);
    void Remove(int row);
    // Selects rows given by index: those outside 0..rowCount - 1 are left out;
    // when none remains nothing changes and the answer is -1. Otherwise the
    // smallest row (with column 0) becomes current, the rows enter the set
    // when there is more than one, and the answer is the smallest row.
    int SelectList(const std::vector<int>& rows, int rowCount);

    // The rows the grid reports and paints as selected: the set and the
    // current row, ascending.
    std::vector<int> SelectedRows() const;
    bool IsSelected(int row) const noexcept { return (row >= 0 && row == m_row) || IsInSet(row); }

private:
    ICGSelNotifySink& m_sink;
    int m_row = -1;
    int m_column = -1;
    std::set<int> m_rows;
};

}  // namespace hestrum
