/*
 * Exercises the row list behind the CSV mapping without a window: adding, moving, inserting,
 * removing and editing rows, and filling them from a table. Rows are compared by their column IDs,
 * where -1 marks a row that has no column yet.
 */
#include "exchange/csv/CsvMapping.h"

#include <gtest/gtest.h>

namespace osgard::test {

namespace {

CsvMapping ThreeColumns()
{
    return CsvMapping({{100, u"Номер"}, {102, u"Наименование"}, {103, u"Объем"}});
}

std::vector<int> Ids(const CsvMapping& m)
{
    std::vector<int> ids;
    for (const auto& row : m.Rows())
        ids.push_back(row.columnID);
    return ids;
}

}  // namespace

TEST(CsvMapping, ListEditsKeepRowsInOrder)
{
    CsvMapping m = ThreeColumns();
    m.AddAll();
    EXPECT_EQ(Ids(m), (std::vector<int>{100, 102, 103}));
    EXPECT_EQ(m.Rows()[1].fileField, u"Наименование");
    EXPECT_FALSE(m.Insert(0)) << "as many rows as the view has columns";

    EXPECT_EQ(m.Move(0, -1), -1) << "the top row does not move up";
    EXPECT_EQ(m.Move(2, +1), -1) << "the bottom row does not move down";
    EXPECT_EQ(m.Move(0, +1), 1);
    EXPECT_EQ(Ids(m), (std::vector<int>{102, 100, 103}));

    // The rows are 102, 100, 103 here. Removing index 1 takes out 100, and the insertion at 0 puts
    // an unassigned row on top, which gives -1, 102, 103 and leaves 100 as the one unused column.
    EXPECT_TRUE(m.Remove(1));
    EXPECT_FALSE(m.Remove(5));
    EXPECT_TRUE(m.Insert(0));
    EXPECT_EQ(Ids(m), (std::vector<int>{-1, 102, 103}));
    EXPECT_EQ(m.Rows()[0].planField, kNoField);
    EXPECT_TRUE(m.UnusedColumns().size() == 1 && m.UnusedColumns()[0].columnID == 100);

    m.SetColumn(0, u"Номер", 100);
    m.SetFileField(0, u"N");
    EXPECT_EQ(m.Fields()[0].fileField, u"N");
    EXPECT_EQ(m.Fields()[0].columnID, 100);
    EXPECT_TRUE(m.UnusedColumns().empty());

    m.Clear();
    EXPECT_TRUE(m.Insert(-1));  // no selection: at the end
    EXPECT_EQ(Ids(m), (std::vector<int>{-1}));
}

TEST(CsvMapping, TableGivesItsColumnsWithTheirCaptions)
{
    CsvMapping m = ThreeColumns();
    m.AddAll();
    // The table's columns replace the three rows instead of joining them, in the order the table
    // gives, so an empty table leaves no rows.
    m.FromTable({103, 100}, {u"Объем", u"Номер"});
    ASSERT_EQ(Ids(m), (std::vector<int>{103, 100}));
    EXPECT_EQ(m.Rows()[0].planField, u"Объем");
    m.FromTable({}, {});
    EXPECT_TRUE(m.Rows().empty());
}

}  // namespace osgard::test
