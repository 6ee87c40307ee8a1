/*
 * Checks the list of performed amounts as it is edited in memory: the text of its cells, the
 * changes committed to a row, and adding and removing rows. Entries sit in `entries`, a commit
 * marks the changed one, and Remove moves it to `removed` with its ID. Amounts are shown and read
 * by the user language, which the tests set back after use.
 */
#include "pages/model/PerfEntries.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace osgard::pages::test {

namespace {

SYSTEMTIME Day(WORD year, WORD month, WORD day)
{
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    return t;
}

}  // namespace

TEST(PerfEntries, CellTexts)
{
    PerfEntries list;
    list.entries.push_back({GUID{1}, Day(2026, 3, 7), 12.345, 0, 0, false});
    list.entries.push_back({GUID{2}, Day(987, 11, 30), 0, 0, 2, false});
    kv::SetUserLanguage("en");
    struct Case {
        int row, column;
        // The number column counts from 1. The day is not padded, the month has two digits and a
        // short year is filled with a space, so the year 987 gives "30.11. 987". Amounts are
        // rounded to two decimals, and a row outside the list gives empty text.
        const char16_t* text;
    } cases[] = {
        {0, 0, u"1"},       {0, 1, u"7.03.2026"}, {0, 2, u"12.35"}, {0, 3, u"% от объема"},
        {1, 0, u"2"},       {1, 1, u"30.11. 987"}, {1, 2, u"0.00"}, {1, 3, u"Объем"},
        {2, 0, u""},        {-1, 1, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(list.CellText(c.row, c.column), std::u16string(c.text)) << c.row << "," << c.column;
    EXPECT_EQ(std::u16string(PerfModeText(1)), u"% от остатка");
    // The amount follows the user's decimal separator.
    kv::SetUserLanguage("ru");
    list.entries[0].performed = 12.5;
    EXPECT_EQ(list.CellText(0, 2), u"12,50");
    kv::SetUserLanguage("");
}

TEST(PerfEntries, CommitsChangeTheRowAndMarkIt)
{
    PerfEntries list;
    list.entries.push_back({GUID{1}, Day(2026, 3, 7), 1, 0, 0, false});
    for (const char* language : {"ru", "en"}) {
        kv::SetUserLanguage(language);
        for (const char16_t* text : {u"2.75", u"2,75"}) {
            // Zeroed before each reading, so that a commit which changed nothing cannot pass on
            // the value left by the round before.
            list.entries[0].performed = 0;
            EXPECT_TRUE(list.CommitPerformed(0, text));
            EXPECT_DOUBLE_EQ(list.entries[0].performed, 2.75) << language;
        }
    }
    kv::SetUserLanguage("");
    EXPECT_TRUE(list.entries[0].modified);
    EXPECT_TRUE(list.CommitMode(0, 2));
    EXPECT_EQ(list.entries[0].mode, 2);
    // Modes 0, 1 and 2 have texts or are accepted in these tests; 3 is refused.
    EXPECT_FALSE(list.CommitMode(0, 3));
    EXPECT_TRUE(list.CommitDate(0, Day(2027, 1, 2)));
    EXPECT_EQ(list.entries[0].date.wYear, 2027);
    // No selected row: the commit is ignored.
    EXPECT_FALSE(list.CommitPerformed(-1, u"5"));
    // Row 1 is just past the end of a list with one entry.
    EXPECT_FALSE(list.CommitDate(1, Day(2027, 1, 2)));
}

TEST(PerfEntries, AddedEntriesAreNewAndRemovedOnesAreKept)
{
    PerfEntries list;
    list.entries.push_back({GUID{7}, Day(2026, 3, 7), 1, 0, 1, false});
    list.Add(Day(2026, 5, 1));
    ASSERT_EQ(list.Count(), 2u);
    // A zero ID marks an entry that has no line yet, in contrast to GUID{7} above.
    EXPECT_EQ(list.entries[1].lineId, GUID_NULL);
    EXPECT_TRUE(list.entries[1].modified);
    EXPECT_EQ(list.entries[1].mode, 0);
    EXPECT_EQ(list.entries[1].performed, 0);
    EXPECT_EQ(list.entries[1].date.wMonth, 5);

    EXPECT_FALSE(list.Remove(5));
    EXPECT_TRUE(list.Remove(0));
    ASSERT_EQ(list.Count(), 1u);
    ASSERT_EQ(list.removed.size(), 1u);
    EXPECT_EQ(list.removed[0].lineId, GUID{7});
    // An entry added and removed before it was written leaves a zero ID behind.
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.removed[1].lineId, GUID_NULL);
}

}  // namespace osgard::pages::test
