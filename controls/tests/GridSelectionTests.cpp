// The grid's selection: the current cell, the selected set and the changes it
// reports.
#include <gtest/gtest.h>

#include "GridSelection.h"

#include <string>
#include <vector>

namespace hestrum::test {
namespace {

// Records the reports as short texts: "cell r,c>r,c" and "row r+" / "row r-".
struct RecordingSink : ICGSelNotifySink {
    // Holds the reports in the order they arrive, so comparing the whole list checks their order
    // as well as their content.
    std::vector<std::string> reports;
    void OnCurrentCellChanged(int oldRow, int oldColumn, int newRow, int newColumn) override
    {
        reports.push_back("cell " + std::to_string(oldRow) + "," + std::to_string(oldColumn) + ">" +
                          std::to_string(newRow) + "," + std::to_string(newColumn));
    }
    void OnRowSelectionChanged(int row, bool selected) override
    {
        reports.push_back("row " + std::to_string(row) + (selected ? "+" : "-"));
    }
};

TEST(GridSelection, SelectingAListOfRows)
{
    struct Case {
        const char* name;
        std::vector<int> rows;
        int answer;
        int current;
        std::vector<int> set;
        std::vector<int> selected;
    };
    // The current row and the set are separate: one row alone becomes current and leaves the set
    // empty. Repeated and outside rows are removed before the rows are counted, so {5, 5} and {-3,
    // 7, 10, 99} are both handled as a single row. The limit is 10, which makes 9 the last valid
    // row.
    const Case cases[] = {
        {"several rows: the smallest is current, all enter the set", {5, 2, 5}, 2, 2, {2, 5}, {2, 5}},
        {"a single row is only made current", {5}, 5, 5, {}, {5}},
        {"a row repeated counts once", {5, 5}, 5, 5, {}, {5}},
        {"rows outside the source are left out", {-3, 7, 10, 99}, 7, 7, {}, {7}},
        {"no row inside the source changes nothing", {-1, 10}, -1, 1, {}, {1}},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        CGridSelection selection(sink);
        // Starting from row 1 makes the last case visible: the answer is -1 while the current row
        // stays 1.
        selection.SetCurrent(1, 1);
        EXPECT_EQ(selection.SelectList(c.rows, 10), c.answer) << c.name;
        EXPECT_EQ(selection.CurrentRow(), c.current) << c.name;
        EXPECT_EQ(std::vector<int>(selection.Set().begin(), selection.Set().end()), c.set) << c.name;
        // The selected rows are the set together with the current row.
        EXPECT_EQ(selection.SelectedRows(), c.selected) << c.name;
    }
}

TEST(GridSelection, ChangesAreReportedOnceAndOnlyWhenSomethingChanged)
{
    RecordingSink sink;
    CGridSelection selection(sink);
    selection.Clear();  // nothing current, nothing selected: no report
    selection.SetCurrent(3, 0);
    selection.SetCurrent(3, 0);
    selection.SetCurrent(3, 2);
    selection.Add(4);
    selection.Add(4);
    // Row 4 is reported as removed before row 6 is reported as added. The current cell stays at
    // 3,2, so no cell report comes between them.
    selection.SelectOnly(6);
    selection.SelectOnly(6);
    // Row 4 already left the set through SelectOnly, so this reports nothing.
    selection.Remove(4);
    selection.Add(1);
    // The cell is reported first, then the rows of the set in ascending order: 1, then 6.
    selection.Clear();
    const std::vector<std::string> expected = {"cell -1,-1>3,0", "cell 3,0>3,2", "row 4+", "row 4-", "row 6+",
                                               "row 1+", "cell 3,2>-1,-1", "row 1-", "row 6-"};
    EXPECT_EQ(sink.reports, expected);
    EXPECT_TRUE(selection.SelectedRows().empty());
}

TEST(GridSelection, TheCurrentRowCountsAsSelected)
{
    RecordingSink sink;
    CGridSelection selection(sink);
    // With nothing current the current row is itself -1, so a plain comparison with it would
    // wrongly call row -1 selected.
    EXPECT_FALSE(selection.IsSelected(-1));
    selection.SetCurrent(4, 1);
    selection.Add(2);
    EXPECT_TRUE(selection.IsSelected(4));
    EXPECT_TRUE(selection.IsSelected(2));
    EXPECT_FALSE(selection.IsSelected(3));
    EXPECT_EQ(selection.SelectedRows(), (std::vector<int>{2, 4}));
}

}  // namespace
}  // namespace hestrum::test
