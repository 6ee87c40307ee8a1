/*
 * Checks the exact bytes that CsvJobText produces for a small plan of three jobs, and the
 * character that CsvCharFromEntry gives for a combo box entry. The fixture builds a new plan for
 * each of its tests and commits it, since the volume cells get their text from the recalculation.
 * Expected texts are written as wide strings and go through CStringConverter, so the comparison is
 * between narrow strings in code page 1251.
 */
#include "exchange/csv/CsvJobWriter.h"

#include "PlanFixture.h"
#include "common/StringConverter.h"
#include "recalc/CellAccess.h"

#include <gtest/gtest.h>

namespace osgard::test {

namespace {

// Two top jobs, the second with a sub-job; names hold the characters the
// options act on.
class CsvPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(plan.Create(), "");
        auto a = plan.AddJob(u"Земляные\tработы", u"");
        auto b = plan.AddJob(u"Стены; кирпич", u"");
        auto c = plan.AddJob(u"Кладка", u"", b.As<ILine>().Get());
        ASSERT_TRUE(a && b && c);
        PutCellText(a.As<ILine>().Get(), u"Number", u"1");
        PutCellText(b.As<ILine>().Get(), u"Number", u"2");
        PutCellText(c.As<ILine>().Get(), u"Number", u"2.1");
        plan.Commit();  // the recalculation gives each job its volume text (a group 0.00)
    }
    void TearDown() override { plan = {}; }

    recalctest::CPlan plan;
};

// "Номер", "Наименование", "Объем" of the job line.
const std::vector<CsvField> kThreeColumns = {{u"Номер", 100}, {u"Наименование", 102}, {u"Объем", 103}};


}  // namespace

// An entry gives one character at most: the named entries stand for a tab and a space, ";;" gives
// a single semicolon, and the empty entry gives 0, which the writer treats as no character.
TEST(CsvEntries, EntriesGiveTheirCharacter)
{
    EXPECT_EQ(CsvCharFromEntry(u"<Табуляция>"), u'\t');
    EXPECT_EQ(CsvCharFromEntry(u"<Пробел>"), u' ');
    EXPECT_EQ(CsvCharFromEntry(u";;"), u';');
    EXPECT_EQ(CsvCharFromEntry(u""), char16_t(0));
}

TEST_F(CsvPlan, OptionsGiveTheseBytes)
{
    struct Case {
        const char* name;
        std::vector<CsvField> fields;
        CsvOptions options;
        std::u16string expected;  // converted to code page 1251 before comparing
    };
    // The options read in this order: header line, separator, whether separators inside values are
    // replaced, and the replacement. In the first case the tab in "Земляные\tработы" is the
    // separator and becomes a space. In the third the separator is ";" and the replacement 0, so
    // "Стены; кирпич" loses its semicolon while the tab in the other name stays. A field with
    // column -1 leaves out its separator too, whereas the unknown column 999 gives an empty value
    // between two commas.
    const Case cases[] = {
        {"tab separated, tabs in values become spaces",
         kThreeColumns,
         {true, u'\t', true, u' '},
         u"Номер\tНаименование\tОбъем\r\n"
         u"1\tЗемляные работы\t1.00\r\n"
         u"2\tСтены; кирпич\t0.00\r\n"
         u"2.1\tКладка\t1.00\r\n"},
        {"no header, no replacement: the separator stays inside values",
         {{u"Наименование", 102}},
         {false, u';', false, 0},
         u"Земляные\tработы\r\nСтены; кирпич\r\nКладка\r\n"},
        {"replacement by the empty entry drops the separator",
         {{u"Наименование", 102}},
         {false, u';', true, 0},
         u"Земляные\tработы\r\nСтены кирпич\r\nКладка\r\n"},
        {"the empty separator writes no byte between fields",
         {{u"Н", 102}, {u"О", 103}},
         {true, 0, false, 0},
         u"НО\r\nЗемляные\tработы1.00\r\nСтены; кирпич0.00\r\nКладка1.00\r\n"},
        {"rows without a column write nothing, not even a separator",
         {{u"<Нет>", -1}, {u"Наименование", 102}, {u"<Нет>", -1}},
         {true, u',', false, 0},
         u"Наименование\r\nЗемляные\tработы\r\nСтены; кирпич\r\nКладка\r\n"},
        {"no rows mapped: empty lines", {}, {true, u',', false, 0}, u"\r\n\r\n\r\n\r\n"},
        {"a cell the line lacks keeps its separator",
         {{u"Наименование", 102}, {u"Нет такой", 999}, {u"Объем", 103}},
         {false, u',', false, 0},
         u"Земляные\tработы,,1.00\r\nСтены; кирпич,,0.00\r\nКладка,,1.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string expected;
        {
            // The expected text in code page 1251, line by line through the same converter.
            common::CStringConverter convert;
            // The result is copied into a std::string inside this block, so the comparison does
            // not depend on the converter still being alive.
            expected = convert.ToNarrow(c.expected.c_str());
        }
        EXPECT_EQ(CsvJobText(plan.form.Get(), c.fields, c.options), expected);
    }
}

// The jobs of all masters go into one text, master after master. The second master is inserted
// last, so its only job, "Отделка", must follow the three jobs of the fixture.
TEST_F(CsvPlan, MastersFollowTheFormsOrder)
{
    // A second calculation whose one job comes after every job of the first.
    kv::ComPtr<IMaster> second;
    INSERT_MASTER_STRUCT s{};
    s.iFlags = IMS_CREATE | IMS_INIT | IMS_INSERT | IMS_RETURN_MASTER;
    s.clsid = CLSID_MasterObject;
    s.guidMasterTypeID = kv::MakeGuid("36CCF499-E592-4D9C-88EB-86AA6ABFC90C");
    s.iPos = IMP_LAST;
    s.ppRetMaster = second.GetAddressOf();
    ASSERT_EQ(plan.form->InsertMaster(&s), S_OK);
    ASSERT_TRUE(second);
    kv::ComPtr<IProperty> set;
    kv::ComPtr<ILine> root;
    ASSERT_EQ(second->GetPropertyByName(u"РаботыРесурсы", set.GetAddressOf()), S_OK);
    ASSERT_EQ(set->GetDataSet(root.GetAddressOf()), S_OK);
    // Passing the second master's root line as the parent puts the job into that master's set
    // instead of the first one's.
    auto job = plan.AddJob(u"Отделка", u"", root.Get());
    ASSERT_TRUE(job);
    common::CStringConverter convert;
    EXPECT_EQ(CsvJobText(plan.form.Get(), {{u"Наименование", 102}}, CsvOptions{false, u',', false, 0}),
              std::string(convert.ToNarrow(u"Земляные\tработы\r\nСтены; кирпич\r\nКладка\r\nОтделка\r\n")));
}

TEST_F(CsvPlan, TextIsCodePage1251)
{
    // The bytes are compared as unsigned char because plain char may be signed: 0xC7 would then
    // read as -57 and never equal 199.
    const std::string text = CsvJobText(plan.form.Get(), {{u"Наименование", 102}}, CsvOptions{false, u',', false, 0});
    // A fatal check, since the lines below index the first three bytes.
    ASSERT_GE(text.size(), 3u);
    // "Земляные": З is 0xC7, е 0xE5, м 0xEC in code page 1251.
    EXPECT_EQ((unsigned char)text[0], 0xC7);
    EXPECT_EQ((unsigned char)text[1], 0xE5);
    EXPECT_EQ((unsigned char)text[2], 0xEC);
}

}  // namespace osgard::test
