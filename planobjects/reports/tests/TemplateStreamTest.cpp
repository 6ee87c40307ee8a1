// The template record's stream form: round trips of whole lists and of
// single records, the old record versions, damaged streams, and equality.
#include "model/TemplateStream.h"

#include "common/testing/MemoryStreams.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

namespace reports::test {

namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

// Names, column captions and page texts are ANSI strings in the record, while a filter condition
// keeps its texts in UTF-16 and needs no conversion.
std::string Ansi(std::u16string_view s) { return kv::ToAnsi(s); }

// One record on its own, without the count that precedes a list. The first four bytes are its
// version.
std::vector<uint8_t> BytesOf(const CReportTemplate& t)
{
    auto stream = StreamOf({});
    EXPECT_EQ(SaveReportTemplate(stream, t), S_OK);
    return AllBytes(stream);
}

// The list form: a four-byte count, then the records one after another. DamagedStreamsFail relies
// on that count being at offset 0.
std::vector<uint8_t> BytesOf(const std::vector<CReportTemplate>& list)
{
    auto stream = StreamOf({});
    EXPECT_EQ(SaveTemplateList(stream, list), S_OK);
    return AllBytes(stream);
}

// Overwrites four bytes in place, low byte first: 3 becomes 03 00 00 00 and -5 becomes FB FF FF
// FF. The vector must already reach at + 4. Going through uint32_t makes the shift of a negative
// value well defined.
void PutI32(std::vector<uint8_t>& bytes, size_t at, int32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(uint32_t(v) >> (8 * i));
}

// With the filter caption cleared, the record has the fixed size of 571 bytes that
// RecordsRoundTripByteForByte checks and DamagedStreamsFail uses to find an offset.
CReportTemplate EmptyTemplate()
{
    CReportTemplate t;
    t.Filter.Caption.clear();
    return t;
}

// Fills the parts an empty record leaves bare: columns, page texts, and a condition with operators
// and a value list. The condition goes into Group2, because the built-in templates keep theirs in
// Group1.
CReportTemplate CyrillicTemplate()
{
    CReportTemplate t;
    t.Name = Ansi(u"Отчёт по ресурсам");
    t.Columns = {{102, Ansi(u"Наименование работ")}, {0xFF1A, Ansi(u"% завершения")}};
    t.Header.LeftText = Ansi(u"Слева");
    t.Footer.RightFont.lfWeight = 700;
    t.TimeInterval = TI_MONTHS;
    // SYSTEMTIME puts the day of the week before the day, so this is Friday, 1 March 2024, and the
    // end is Friday, 31 May.
    t.PeriodStart = {2024, 3, 5, 1, 0, 0, 0, 0};
    t.PeriodEnd = {2024, 5, 5, 31, 0, 0, 0, 0};
    t.RowTotals = 1;
    FilterCondition c;
    c.Field.FieldID = 0xFF01;
    c.Field.FieldName = u"Материалы";
    c.Field.ValueType = 1;
    c.Field.Operators = {{9, u"Содержит", 1}};
    c.Field.ValueList = {u"Щебень", u"Цемент"};
    // Keep this in lower case: the "operand" case of the equality test changes only the first
    // letter's case and expects a difference.
    c.Operand1 = u"цемент";
    t.Filter.Group2 = {c};
    t.Filter.BothGroups = 0;
    // Differs from the 2 a default filter holds, so OldRecordVersionsRead can tell a kept default
    // from a value read out of the stream.
    t.Filter.FilterKind = 7;
    t.FilterOn = 1;
    return t;
}

}  // namespace

// Each record saves, loads into a default template equal to it, and saves
// again to the same bytes; the empty one's size is its fixed fields only.
TEST(TemplateStream, RecordsRoundTripByteForByte)
{
    struct Case {
        const char* name;
        CReportTemplate record;
        size_t expectedSize;  // 0: not fixed by the case
    };
    // Fixed fields of an empty template: version and flags 8, footer 211
    // (its centre text is 15 bytes), header 220 (24), interval 4, filter 23,
    // font 60, row kind 4, period 32, name 4, column count 4, row totals 1.
    std::vector<Case> cases = {{"empty", EmptyTemplate(), 571}, {"cyrillic", CyrillicTemplate(), 0}};
    for (CReportTemplate& t : BuiltInTemplates())
        cases.push_back({"built-in", t, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = BytesOf(c.record);
        if (c.expectedSize)
            EXPECT_EQ(bytes.size(), c.expectedSize);
        CReportTemplate loaded;
        // The target is not fresh, so the load must overwrite the name even when the stored one
        // has length zero, as in the empty record.
        loaded.Name = "stale";
        auto stream = StreamOf(bytes);
        ASSERT_EQ(LoadReportTemplate(stream, loaded), S_OK);
        EXPECT_TRUE(loaded == c.record);
        // Equality passes over the period and the font, so they are compared separately.
        EXPECT_EQ(std::memcmp(&loaded.PeriodStart, &c.record.PeriodStart, sizeof(SYSTEMTIME)), 0);
        EXPECT_TRUE(loaded.Font == c.record.Font);
        // Saving again catches what the checks above leave out, such as PeriodEnd: a field lost in
        // loading would change the bytes.
        EXPECT_EQ(BytesOf(loaded), bytes);
    }
}

TEST(TemplateStream, BuiltInListHasNineTemplatesInTheirOrder)
{
    // What sets one built-in template apart from the next. The last three fields matter only when
    // filterField is not 0.
    struct Expected {
        std::u16string name;
        int32_t rowKind;
        uint8_t columnTotals;
        size_t columns;
        uint16_t lastColumn;
        uint16_t filterField;  // 0: no filter
        int code;
        std::u16string operand1, operand2;
    };
    // The order is part of the check, since the loop compares by position. The fourth row alone
    // has two operands: field 139 with code 7, from 1 to 99.
    const Expected expected[] = {
        {u"Сводка по проекту", 0, 0, 4, 0xFF07, 0, 0, u"", u""},
        {u"Вехи", 2, 1, 6, 0xFF08, 161, 1, u"Веха", u""},
        {u"Критические работы", 2, 1, 6, 0xFF08, 135, 1, u"0", u""},
        {u"Выполняющиеся работы", 2, 1, 8, 141, 139, 7, u"1", u"99"},
        {u"Завершенные работы", 2, 1, 7, 0xFF08, 139, 1, u"100", u""},
        {u"Не начатые работы", 2, 1, 5, 113, 139, 1, u"0", u""},
        {u"Расход материалов (Дни)", 3, 1, 5, 0xFF03, 0, 0, u"", u""},
        {u"Расход машин (Дни)", 4, 1, 5, 0xFF01, 0, 0, u"", u""},
        {u"Работы и ресурсы", 1, 0, 10, 0xFF1A, 0, 0, u"", u""},
    };
    const std::vector<uint8_t> bytes = BytesOf(BuiltInTemplates());
    ASSERT_GE(bytes.size(), 4u);
    // The count is stored low byte first, so nine templates start the stream with 09 00 00 00.
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);

    std::vector<CReportTemplate> list;
    auto stream = StreamOf(bytes);
    ASSERT_EQ(LoadTemplateList(stream, list), S_OK);
    ASSERT_EQ(list.size(), 9u);
    for (size_t i = 0; i < 9; ++i) {
        const Expected& e = expected[i];
        const CReportTemplate& t = list[i];
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(kv::FromAnsi(t.Name), e.name);
        EXPECT_EQ(t.RowKind, e.rowKind);
        EXPECT_EQ(t.ColumnTotals, e.columnTotals);
        EXPECT_EQ(t.WholeProject, 1);
        // Stops the test on a wrong count, since back() on the next line needs at least one
        // column.
        ASSERT_EQ(t.Columns.size(), e.columns);
        EXPECT_EQ(t.Columns.back().ColumnID, e.lastColumn);
        EXPECT_EQ(t.FilterOn, e.filterField ? 1 : 0);
        // Without a filter, Group1 is empty and the caption is still the default one. The continue
        // keeps the loop from reaching Group1[0], which does not exist here.
        if (!e.filterField) {
            EXPECT_TRUE(t.Filter.Group1.empty());
            EXPECT_EQ(kv::FromAnsi(t.Filter.Caption), u"[Примененный фильтр]");
            continue;
        }
        ASSERT_EQ(t.Filter.Group1.size(), 1u);
        const FilterCondition& c = t.Filter.Group1[0];
        // A built-in filter carries its template's name as its caption.
        EXPECT_EQ(t.Filter.Caption, t.Name);
        EXPECT_EQ(c.Field.FieldID, e.filterField);
        ASSERT_EQ(c.Field.Operators.size(), 1u);
        EXPECT_EQ(c.Field.Operators[0].Code, e.code);
        EXPECT_EQ(c.Field.Operators[0].OperandCount, e.code == 7 ? 2 : 1);
        EXPECT_EQ(c.Operand1, e.operand1);
        EXPECT_EQ(c.Operand2, e.operand2);
    }
}

// A version-1 template has no RowTotals byte and a version-1 filter no
// FilterKind: both read, and what they lack keeps its value.
TEST(TemplateStream, OldRecordVersionsRead)
{
    CReportTemplate second = CyrillicTemplate();
    std::vector<uint8_t> first = BytesOf(EmptyTemplate());
    // The version is the first field of the record; from here on the bytes claim to be version 1.
    PutI32(first, 0, 1);
    // RowTotals is the last byte of the record, so dropping it leaves the 570 bytes of the old
    // form.
    first.pop_back();
    std::vector<uint8_t> bytes = first;
    const std::vector<uint8_t> secondBytes = BytesOf(second);
    // The current record follows directly. If the old one were read a byte too far, this one would
    // start in the wrong place and fail to load or compare unequal.
    bytes.insert(bytes.end(), secondBytes.begin(), secondBytes.end());

    auto stream = StreamOf(bytes);
    CReportTemplate a, b;
    ASSERT_EQ(LoadReportTemplate(stream, a), S_OK);
    ASSERT_EQ(LoadReportTemplate(stream, b), S_OK);
    EXPECT_EQ(a.RowTotals, 0);
    EXPECT_TRUE(a == EmptyTemplate());
    EXPECT_TRUE(b == second);

    ReportFilter filter = CyrillicTemplate().Filter;
    auto filterStream = StreamOf({});
    ASSERT_EQ(SaveReportFilter(filterStream, filter), S_OK);
    std::vector<uint8_t> filterBytes = AllBytes(filterStream);
    PutI32(filterBytes, 0, 1);
    // FilterKind is the last field of the filter and takes four bytes.
    filterBytes.resize(filterBytes.size() - 4);
    ReportFilter loaded;
    auto oldFilter = StreamOf(filterBytes);
    ASSERT_EQ(LoadReportFilter(oldFilter, loaded), S_OK);
    // The saved filter had 7, but those bytes are gone, so the loaded one keeps its default of 2.
    EXPECT_EQ(loaded.FilterKind, 2);
    EXPECT_EQ(loaded.Group2.size(), 1u);
}

// Counts and lengths that the stream cannot hold, and a stream cut short,
// fail the load.
TEST(TemplateStream, DamagedStreamsFail)
{
    // 4 + 2 * 571 = 1146 bytes. The vector type is spelled out to select the overload that writes
    // the list count.
    const std::vector<uint8_t> two = BytesOf(std::vector<CReportTemplate>{EmptyTemplate(), EmptyTemplate()});
    // The empty template's name length sits 13 bytes before its end (name,
    // column count, row totals), after the four bytes of the list count.
    const size_t nameLength = 4 + 571 - 9;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"count 3 over two records", two});
    // Two records are there, so the load of the third meets the end of the stream.
    PutI32(cases.back().bytes, 0, 3);
    cases.push_back({"negative count", two});
    PutI32(cases.back().bytes, 0, -1);
    cases.push_back({"negative text length", two});
    // The offset is 4 + 571 - 9 = 566, where the first record's name length stands: after it come
    // only the column count and the row totals byte.
    PutI32(cases.back().bytes, nameLength, -5);
    cases.push_back({"text length beyond the stream", two});
    // Far more than the 1146 bytes of the whole stream, so the length must be rejected and not
    // taken at its word.
    PutI32(cases.back().bytes, nameLength, 100000);
    cases.push_back({"cut off", two});
    // Only the RowTotals byte of the second record is missing. A version-1 record may lack it, one
    // of the current version may not.
    cases.back().bytes.resize(two.size() - 1);
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CReportTemplate> list;
        auto stream = StreamOf(c.bytes);
        EXPECT_EQ(LoadTemplateList(stream, list), E_FAIL);
    }
    // The sound list still reads.
    std::vector<CReportTemplate> list;
    auto stream = StreamOf(two);
    EXPECT_EQ(LoadTemplateList(stream, list), S_OK);
    EXPECT_EQ(list.size(), 2u);
}

TEST(TemplateStream, EqualityIgnoresPeriodFontAndCaptionCase)
{
    const CReportTemplate base = CyrillicTemplate();
    // One change to one field, and whether the record still equals the base afterwards. The
    // lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* name;
        void (*change)(CReportTemplate&);
        bool equal;
    };
    // Case is ignored in column captions only: a name or an operand that differs just in case
    // makes the records unequal. The font at the end of the record is ignored, the fonts of the
    // page header are not.
    const Case cases[] = {
        {"period start", [](CReportTemplate& t) { t.PeriodStart.wYear = 1999; }, true},
        {"period end", [](CReportTemplate& t) { t.PeriodEnd.wDay = 2; }, true},
        {"font", [](CReportTemplate& t) { t.Font.lfHeight = -20; }, true},
        {"caption case", [](CReportTemplate& t) { t.Columns[0].Caption = kv::ToAnsi(u"НАИМЕНОВАНИЕ РАБОТ"); }, true},
        {"value list", [](CReportTemplate& t) { t.Filter.Group2[0].Field.ValueList.clear(); }, true},
        {"name case", [](CReportTemplate& t) { t.Name = kv::ToAnsi(u"отчёт по ресурсам"); }, false},
        {"column id", [](CReportTemplate& t) { t.Columns[0].ColumnID = 103; }, false},
        {"row totals", [](CReportTemplate& t) { t.RowTotals = 0; }, false},
        {"header font", [](CReportTemplate& t) { t.Header.CenterFont.lfItalic = 1; }, false},
        {"filter kind", [](CReportTemplate& t) { t.Filter.FilterKind = 2; }, false},
        {"operand", [](CReportTemplate& t) { t.Filter.Group2[0].Operand1 = u"Цемент"; }, false},
        {"comparison text", [](CReportTemplate& t) { t.Filter.Group2[0].Field.Operators[0].Text = u"x"; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so the changes do not add up.
        CReportTemplate changed = base;
        c.change(changed);
        EXPECT_EQ(changed == base, c.equal);
    }
}

}  // namespace reports::test
