// The grid's column records: insertion with defaults, reading into the
// caller's buffers, changing fields by mask.
#include <gtest/gtest.h>

#include "GridColumns.h"

#include <kvgdi/wingdi.h>

#include <string>

namespace hestrum::test {
namespace {

// Exercises CGridColumns through CGCOLUMN records, whose mask names the fields that take part in
// an insertion, a read or a change. The tests insert a record together with the column from
// Defaults(), then compare the stored column with what was asked for. The same record also carries
// the caller's buffers when a column is read back. The ColumnTextForm argument must match the kind
// of characters behind the record's text pointers.
GridColumn Defaults()
{
    GridColumn column;
    column.textColor = RGB(1, 2, 3);
    column.bkColor = RGB(250, 250, 250);
    return column;
}

// The record only borrows the string, so the string must outlive the call it is passed to;
// literals do. Only the name bit is set, so the zeroed size and title are not taken as values.
CGCOLUMN Named(const char16_t* name)
{
    CGCOLUMN record{};
    record.mask = CGCF_NAME;
    record.pszName = const_cast<char16_t*>(name);
    return record;
}

TEST(GridColumns, InsertionPositionsAreLimitedToTheList)
{
    struct Case {
        const char* name;
        int position, expected;
    };
    // With two columns in the list the valid positions are 0 to 2, so -5 becomes 0, 99 becomes 2
    // and 1 stays as it is.
    const Case cases[] = {{"negative inserts first", -5, 0}, {"far beyond appends", 99, 2}, {"between", 1, 1}};
    for (const Case& c : cases) {
        CGridColumns columns;
        columns.Insert(0, Named(u"a"), ColumnTextForm::Wide, Defaults());
        columns.Insert(1, Named(u"b"), ColumnTextForm::Wide, Defaults());
        EXPECT_EQ(columns.Insert(c.position, Named(u"new"), ColumnTextForm::Wide, Defaults()), c.expected) << c.name;
        EXPECT_EQ(columns[c.expected].name, u"new") << c.name;
        EXPECT_EQ(columns.Count(), 3) << c.name;
    }
}

TEST(GridColumns, AColumnOfOnlyANameTakesItAsTitleAndTheDefaults)
{
    CGridColumns columns;
    columns.Insert(0, Named(u"Объём"), ColumnTextForm::Wide, Defaults());
    const GridColumn& column = columns[0];
    EXPECT_EQ(column.title, u"Объём");
    // Neither the record nor Defaults() sets size, unit or the read-only flag, so these are the
    // values of a column for which nothing was stated.
    EXPECT_EQ(column.size, 100);
    EXPECT_EQ(column.sizeUnit, CGCU_PIXELS);
    EXPECT_TRUE(column.readOnly);
    EXPECT_EQ(column.textColor, RGB(1, 2, 3));
    EXPECT_EQ(column.bkColor, RGB(250, 250, 250));
}

TEST(GridColumns, TextsAreCutToTheCallersBuffersWithTheTerminatorLast)
{
    CGridColumns columns;
    CGCOLUMN in{};
    in.mask = CGCF_TEXT | CGCF_NAME;
    in.pszText = const_cast<char*>("\xD1\xF2\xEE\xE8\xEC\xEE\xF1\xF2\xFC");  // "Стоимость" in code page 1251
    in.pszName = const_cast<char*>("cost");
    columns.Insert(0, in, ColumnTextForm::Ansi, Defaults());
    EXPECT_EQ(columns[0].title, u"Стоимость");

    struct Case {
        const char* name;
        int size;
        std::u16string expected;
    };
    // The size counts the terminator: 4 leaves room for three of the nine characters.
    const Case cases[] = {{"room for all", 32, u"Стоимость"}, {"four characters", 4, u"Сто"},
                          {"one: only the terminator", 1, u""}, {"none: untouched", 0, u"zz"}};
    for (const Case& c : cases) {
        // The "zz" filler tells a buffer that was not touched from one that was given an empty
        // string.
        char16_t buffer[32] = u"zz";
        CGCOLUMN out{};
        out.mask = CGCF_TEXT;
        out.pszText = buffer;
        out.cchTextMax = c.size;
        EXPECT_TRUE(columns.Get(0, out, ColumnTextForm::Wide)) << c.name;
        EXPECT_EQ(std::u16string(buffer), c.expected) << c.name;
    }
    char ansi[5] = "zzzz";
    CGCOLUMN out{};
    out.mask = CGCF_NAME;
    out.pszName = ansi;
    // The limit is below the real five bytes, so the cut to "co" must come from cchNameMax.
    out.cchNameMax = 3;
    EXPECT_TRUE(columns.Get(0, out, ColumnTextForm::Ansi));
    EXPECT_STREQ(ansi, "co");
}

TEST(GridColumns, BadIndicesChangeNothing)
{
    CGridColumns columns;
    columns.Insert(0, Named(u"a"), ColumnTextForm::Wide, Defaults());
    CGCOLUMN record{};
    record.mask = CGCF_SIZE;
    record.size = 5;
    for (int index : {-1, 1}) {
        EXPECT_FALSE(columns.Get(index, record, ColumnTextForm::Wide)) << index;
        EXPECT_FALSE(columns.Set(index, record, ColumnTextForm::Wide)) << index;
        EXPECT_FALSE(columns.Delete(index)) << index;
    }
    EXPECT_EQ(columns.Count(), 1);
    EXPECT_EQ(columns[0].size, 100);

    // A new size forgets the computed width.
    columns[0].width = 120;
    // The mask still holds only CGCF_SIZE, yet the unit changes as well: size and unit go together
    // under one bit. The title stays because its bit is clear.
    record.sizeUnit = CGCU_PERCENT;
    EXPECT_TRUE(columns.Set(0, record, ColumnTextForm::Wide));
    EXPECT_EQ(columns[0].size, 5);
    EXPECT_EQ(columns[0].sizeUnit, CGCU_PERCENT);
    EXPECT_EQ(columns[0].width, -1);
    EXPECT_EQ(columns[0].title, u"a");
}

}  // namespace
}  // namespace hestrum::test
