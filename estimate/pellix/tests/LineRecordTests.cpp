// Vessora line records: both layouts read to their last byte, the expense a
// record carries and the rule that drops one, every cell value layout, and
// damaged records that stop the reading.
#include "DataCache.h"
#include "model/LineRecordReader.h"

#include "VsoRecordWriter.h"

#include "common/testing/MemoryStreams.h"

#include <gtest/gtest.h>

namespace pellix::test {
namespace {

// The older layout's flags as the tests combine them.
constexpr uint16_t kF_Header = 0x0001, kF_Grid = 0x0002, kF_Blobs = 0x0004, kF_Cell104 = 0x0008,
                   kF_CellBlob = 0x0010, kF_FixedBlock = 0x0040, kF_TrailingInt = 0x0100, kF_CellInts = 0x0200,
                   kF_CellTyped = 0x0400, kF_Cell16 = 0x0800, kF_Trailing16 = 0x1000, kF_Second = 0x2000,
                   kF_WideGrid = 0x4000, kF_Extended = 0x8000;
// Flags of the second, 32-bit word, which is in a record only when F has kF_Extended. OlderRecord
// tests these bits even when it has not written the word, so pass a non-zero G only together with
// kF_Extended; otherwise the record holds blocks that nothing announces.
constexpr uint32_t kG_CellList = 0x01, kG_ObjectV1 = 0x02, kG_ObjectV3 = 0x04, kG_Lengths = 0x08,
                   kG_ShortHeader = 0x10, kG_WideCellList = 0x20;

// Leaves the code, name, unit and cost figures at ExpenseSpec's defaults, which the expense test
// below expects by value. The two materials differ in their last field, 1 and 0, so that both
// states are read back.
ExpenseSpec FullExpense()
{
    ExpenseSpec e;
    e.materials = {{u"М1", u"Бетон В15", u"м3", 520.5, 1.02, 1}, {u"М2", u"Щебень", u"т", 80, 0.5, 0}};
    e.machines = {{u"Т1", u"Экскаватор", u"маш.-ч", 1200, 0.75}};
    e.labour = {{u"Р1", u"Рабочий 3 разряда", u"чел.-ч", 150, 8.2}};
    return e;
}

// An older-layout record with flags F and G; the header block (when F says
// so) names 2 rows, 3 columns and `cells` cells. `object` writes the data
// object, `cell` one cell's typed value.
template <class Object, class Cell>
void OlderRecord(VsoRecordWriter& w, uint16_t f, uint32_t g, uint16_t cells, Object&& object, Cell&& cell)
{
    // Only the blocks that OlderRecord writes itself follow from the flags. For kF_FixedBlock,
    // kF_Second, kG_ObjectV1 and kG_ObjectV3 the caller must pass an `object` that writes the
    // matching layout, or every later block is read from the wrong place.
    w.out.I32(1);
    w.out.U16(f);
    if (f & kF_Extended)
        w.out.U32(g);
    if (f & kF_Header) {
        std::vector<uint8_t> header((g & kG_ShortHeader) ? 140 : 212);
        // The three counts lie 22 bytes before the end of either header: 140 - 118 and 212 - 190.
        // They are 16-bit numbers of which only the low byte is set, so `cells` must stay below
        // 256.
        const size_t at = (g & kG_ShortHeader) ? 118 : 190;
        header[at] = 2, header[at + 2] = 3, header[at + 4] = uint8_t(cells);
        w.out.Raw(header.data(), header.size());
    }
    // Without a header both counts are 0, and the grid shrinks to one 4-byte entry for rows and
    // one for columns, 8 bytes. With 2 rows and 3 columns it takes 3 * 4 + 4 * 4 + 6 * 2 = 40
    // bytes, or 52 with wide cells.
    const uint16_t rows = (f & kF_Header) ? 2 : 0, columns = (f & kF_Header) ? 3 : 0;
    if (f & kF_Grid)
        w.Zeros(size_t(rows + 1) * 4 + size_t(columns + 1) * 4 + size_t(rows) * columns * ((f & kF_WideGrid) ? 4 : 2));
    // Two length-prefixed blocks, the second one empty. The commas keep all the writes under the
    // one `if`; semicolons would write the later ones unconditionally.
    if (f & kF_Blobs)
        w.out.I32(3), w.Zeros(3), w.out.I32(0);
    // The data object stands between the grid and blobs on one side and the cells on the other,
    // and the reader depends on this order.
    object(w);
    for (uint16_t i = 0; i < ((f & kF_Header) ? cells : 0); ++i) {
        if (f & kF_Cell104)
            w.Zeros(104);
        // The first cell has length -1, which is valid here and means that no bytes follow; later
        // cells carry 5 bytes. A record needs at least two cells to exercise both.
        if (f & kF_CellBlob)
            w.out.I32(i == 0 ? -1 : 5), w.Zeros(i == 0 ? 0 : 5);
        if (f & kF_CellInts)
            w.Zeros(8);
        if (f & kF_CellTyped)
            cell(w);
        if (f & kF_Cell16)
            w.Zeros(16);
        // A count of 2 and then entries of 16 bytes each in the wide form or 12 in the narrow one.
        if (g & kG_CellList)
            w.out.I32(2), w.Zeros((g & kG_WideCellList) ? 32 : 24);
    }
    if (f & kF_TrailingInt)
        w.Zeros(4);
    if (f & kF_Trailing16)
        w.Zeros(16);
    if (g & kG_Lengths)
        w.LengthsBlock({0, 7, 0, 1});
    // Two entries whose size includes its own 4 bytes: 4 is an entry with nothing more in it, and
    // 10 is followed by 6 bytes. A size below 4 is therefore damage, which a case in
    // DamagedRecordsStopTheReading checks.
    if (g & kG_ShortHeader)
        w.out.I32(2), w.out.I32(4), w.out.I32(10), w.Zeros(6);
}

// For flags that announce no data object: the older layout then has no byte in its place, unlike
// the current one, where NoCurrentObject still writes a 0.
auto NoObject = [](VsoRecordWriter&) {};
auto TextCellOf = [](VsoRecordWriter& w) {
    w.out.Guid(kTextCell);
    w.CellValue(kTextCell);
};
auto ExpenseObject(int version, ExpenseSpec e = FullExpense())
{
    // The closure holds its own copy of the spec, because it is called later from OlderRecord,
    // when the argument is gone.
    return [version, e](VsoRecordWriter& w) {
        w.out.I32(4);
        w.Expense(version, e);
    };
}
// The current layout writes the data object's width byte itself.
auto CurrentObject(int version, ExpenseSpec e = FullExpense())
{
    return [version, e](VsoRecordWriter& w) {
        w.out.U8(1);
        w.out.I32(4);
        w.Expense(version, e);
    };
}
// Writes the fields that follow each kind in version 3 of the current layout. A kind without a
// branch, such as 77, gets only the width byte and the number, and the reader is expected to go on
// with the cells directly after it.
auto CurrentKind(int32_t kind)
{
    return [kind](VsoRecordWriter& w) {
        w.out.U8(1);
        w.out.I32(kind);
        if (kind == 1 || kind == 2)
            w.out.I32(0);
        if (kind >= 1 && kind <= 3)
            w.Text(u"a"), w.Text(u"b"), w.Text(u"c");
        if (kind == 1)
            w.out.U16(0), w.Zeros(24), w.out.U8(0);
        if (kind == 2)
            w.out.U16(0), w.Zeros(16);
        if (kind == 3)
            w.Zeros(8), w.out.U16(0), w.Zeros(16);
        if (kind == 5)
            w.LengthsBlock({2, 0, 0, 0, 0, 0, 0, 0, 0, 4});
    };
}
// A width byte of 0 says that there is no data object, so no kind follows.
auto NoCurrentObject = [](VsoRecordWriter& w) { w.out.U8(0); };

// Reads every record of `bytes` (records are followed by an older record
// of flags 0, which must read as Plain at the very end).
struct Outcome {
    RecordVerdict verdict;
    VsoExpense expense;
    bool wholeRecord;
};
// Takes the bytes by value because it appends to them. The added record shows whether the first
// one was read to its exact end: if reading stopped one byte early, six bytes would still pass as
// a Plain record, but one would be left and AtEnd would be false.
Outcome ReadOne(std::vector<uint8_t> bytes, ::IDataCache* cache = nullptr)
{
    const uint8_t plainRecord[] = {0, 0, 0, 0, 0, 0};
    bytes.insert(bytes.end(), std::begin(plainRecord), std::end(plainRecord));
    LineRecordReader reader(bytes, cache);
    Outcome o{};
    o.verdict = reader.Read(o.expense);
    // The second read gets an expense of its own, so it cannot change the one handed back to the
    // test.
    VsoExpense next;
    o.wholeRecord = reader.Read(next) == RecordVerdict::Plain && reader.AtEnd();
    return o;
}

TEST(LineRecords, RecordsOfBothLayoutsAreReadToTheirLastByte)
{
    ExpenseSpec onlyQ3;
    // ExpenseSpec starts with non-zero figures, such as 2.5 and 100, so all six must be cleared
    // before the rule can be tested on Q3 alone.
    onlyQ3.quantity = onlyQ3.directCost = onlyQ3.wages = onlyQ3.machineCost = onlyQ3.operatorsWages =
        onlyQ3.materialsCost = 0;
    onlyQ3.q[2] = 5.0;  // Q3
    // A list with one entry makes the record longer, so a reader that dropped the expense without
    // reading its lists would fail the whole-record check.
    onlyQ3.labour = FullExpense().labour;
    ExpenseSpec allZero = onlyQ3;
    allZero.q[2] = 0;
    // Copies onlyQ3, so Q3 is still 5 and Q1 becomes 7 below. The direct cost of 10 is then the
    // only thing that turns the verdict from Plain into Expense.
    ExpenseSpec directOnly = onlyQ3;
    directOnly.directCost = 10.0;
    directOnly.q[0] = 7;

    struct Case {
        const char* what;
        std::function<void(VsoRecordWriter&)> write;
        RecordVerdict verdict;
    };
    // All F flags except kF_FixedBlock and kF_Second, which select other layouts of the data
    // object and have their own cases.
    const uint16_t everyCellFlag = kF_Header | kF_Grid | kF_Blobs | kF_Cell104 | kF_CellBlob | kF_TrailingInt |
                                   kF_CellInts | kF_CellTyped | kF_Cell16 | kF_Trailing16 | kF_WideGrid | kF_Extended;
    const Case cases[] = {
        {"older, F = 0: the marker and two flag bytes",
         [](auto& w) { OlderRecord(w, 0, 0, 0, NoObject, TextCellOf); }, RecordVerdict::Plain},
        {"older, every flag, short header, version-3 expense",
         [&](auto& w) {
             // Two cells, so that both the -1 and the 5-byte form of the cell blob occur.
             // kG_ObjectV3 goes with ExpenseObject(3); the two must change together.
             OlderRecord(w, everyCellFlag, kG_CellList | kG_ObjectV3 | kG_Lengths | kG_ShortHeader | kG_WideCellList,
                         2, ExpenseObject(3), TextCellOf);
         },
         RecordVerdict::Expense},
        {"older, long header, version-1 expense",
         [&](auto& w) { OlderRecord(w, everyCellFlag & ~kF_WideGrid, kG_ObjectV1 | kG_CellList, 1, ExpenseObject(1), TextCellOf); },
         RecordVerdict::Expense},
        {"older, second data-object layout, kind 4",
         [](auto& w) {
             OlderRecord(w, kF_Second, 0, 0,
                         [](VsoRecordWriter& w) {
                             // The same kind as in ExpenseObject, but in this layout the record is
                             // expected to read as Plain: it is passed over to its end and no
                             // expense is taken from it.
                             w.out.I32(4);
                             for (int i = 0; i < 4; ++i)
                                 w.Text(u"т");
                             w.Zeros(6 * 8 + 4 + 8);
                             w.Text(u""), w.Text(u"x");
                             w.Zeros(8);
                             // Three list counts of 1. The entries come only after the 72 bytes
                             // that follow, and each list has its own shape: the first has a
                             // leading integer, three texts and 25 bytes, the second the same with
                             // 16 bytes, the third no integer.
                             w.out.I32(1), w.out.I32(1), w.out.I32(1);
                             w.Zeros(72);
                             w.out.I32(0), w.Text(u"a"), w.Text(u"b"), w.Text(u"c"), w.Zeros(25);
                             w.out.I32(0), w.Text(u"a"), w.Text(u"b"), w.Text(u"c"), w.Zeros(16);
                             w.Text(u"a"), w.Text(u"b"), w.Text(u"c"), w.Zeros(16);
                         },
                         TextCellOf);
         },
         RecordVerdict::Plain},
        {"older, second data-object layout, kind 5",
         [](auto& w) {
             OlderRecord(w, kF_Second, 0, 0, [](VsoRecordWriter& w) { w.out.I32(5), w.LengthsBlock({1, 2}); },
                         TextCellOf);
         },
         RecordVerdict::Plain},
        {"older, fixed-block expense with three further blocks",
         [](auto& w) {
             OlderRecord(w, kF_FixedBlock, 0, 0,
                         [](VsoRecordWriter& w) {
                             std::vector<uint8_t> block(1728);
                             // The kind is at offset 0. The numbers at 1632 and 1648 count further
                             // blocks of the same size, 1 + 2 = 3, which is why three times 1728
                             // bytes follow.
                             block[0] = 4, block[1632] = 1, block[1648] = 2;
                             w.out.Raw(block.data(), block.size());
                             w.Zeros(3 * 1728);
                         },
                         TextCellOf);
         },
         RecordVerdict::Plain},
        {"older, fixed-block kind 5 with two byte counts",
         [](auto& w) {
             OlderRecord(w, kF_FixedBlock, 0, 0,
                         [](VsoRecordWriter& w) {
                             std::vector<uint8_t> block(1728);
                             // Ten 4-byte flags start at 12 and ten byte counts at 52. Entries 0
                             // and 9 are flagged, with counts 9 and 3, so 12 bytes follow the
                             // block.
                             block[0] = 5, block[12] = 1, block[52] = 9, block[12 + 36] = 1, block[52 + 36] = 3;
                             block[16] = 0, block[56] = 100;  // not counted: its flag is 0
                             w.out.Raw(block.data(), block.size());
                             w.Zeros(12);
                         },
                         TextCellOf);
         },
         RecordVerdict::Plain},
        {"current, version 1 expense", [](auto& w) { w.CurrentRecord(1, CurrentObject(1), {kTextCell}); },
         RecordVerdict::Expense},
        {"current, version 2 expense and the second factor list",
         [](auto& w) { w.CurrentRecord(2, CurrentObject(2), {kIntCell, kTextCell}); }, RecordVerdict::Expense},
        {"current, version 3, kind 1", [](auto& w) { w.CurrentRecord(3, CurrentKind(1)); }, RecordVerdict::Plain},
        {"current, version 3, kind 2", [](auto& w) { w.CurrentRecord(3, CurrentKind(2)); }, RecordVerdict::Plain},
        {"current, version 3, kind 3", [](auto& w) { w.CurrentRecord(3, CurrentKind(3)); }, RecordVerdict::Plain},
        {"current, version 2, kind 1 has no fields", [](auto& w) { w.CurrentRecord(2, [](VsoRecordWriter& w) {
             // Written by hand because CurrentKind(1) would add the fields that this kind has in
             // version 3. In version 2 the cells come straight after the kind.
             w.out.U8(1), w.out.I32(1);
         }); }, RecordVerdict::Plain},
        {"current, kind 5", [](auto& w) { w.CurrentRecord(3, CurrentKind(5)); }, RecordVerdict::Plain},
        {"current, an unknown kind", [](auto& w) { w.CurrentRecord(3, CurrentKind(77)); }, RecordVerdict::Plain},
        {"current, no data object", [](auto& w) { w.CurrentRecord(1, NoCurrentObject); }, RecordVerdict::Plain},
        {"expense rule: only Q3 set carries none, its lists read all the same",
         [&](auto& w) { w.CurrentRecord(2, CurrentObject(2, onlyQ3)); }, RecordVerdict::Plain},
        {"expense rule: everything 0 carries one",
         [&](auto& w) { w.CurrentRecord(2, CurrentObject(2, allZero)); }, RecordVerdict::Expense},
        {"expense rule: a direct cost carries one whatever Q1-Q8 hold",
         [&](auto& w) { w.CurrentRecord(2, CurrentObject(2, directOnly)); }, RecordVerdict::Expense},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VsoRecordWriter w;
        c.write(w);
        const Outcome o = ReadOne(w.Bytes());
        // Both checks are needed: the verdict alone would still be right if the reader lost its
        // place after the data object.
        EXPECT_EQ(o.verdict, c.verdict);
        EXPECT_TRUE(o.wholeRecord);
    }
}

TEST(LineRecords, TheExpenseKeepsItsValuesAndTheVersionsDifferInTheirItems)
{
    for (uint8_t version : {1, 2}) {
        SCOPED_TRACE(int(version));
        VsoRecordWriter w;
        w.CurrentRecord(version, CurrentObject(version));
        const Outcome o = ReadOne(w.Bytes());
        ASSERT_EQ(o.verdict, RecordVerdict::Expense);
        const VsoExpense& e = o.expense;
        // FullExpense sets neither the texts nor the figures checked here; they are the defaults
        // of ExpenseSpec. Changing those defaults means changing these lines.
        EXPECT_EQ(e.code, u"ФЕР01-01-001");
        EXPECT_EQ(e.name, u"Разработка грунта");
        EXPECT_EQ(e.unit, u"1000 м3");
        EXPECT_EQ(e.quantity, 2.5);
        EXPECT_EQ(e.directCost, 100);
        EXPECT_EQ(e.workersWages, 20);
        EXPECT_EQ(e.machineCost, 30);
        EXPECT_EQ(e.operatorsWages, 5);
        EXPECT_EQ(e.materialsCost, 45);
        ASSERT_EQ(e.materials.size(), 2u);
        EXPECT_EQ(e.materials[0].name, u"Бетон В15");
        EXPECT_EQ(e.materials[0].first, 520.5);
        EXPECT_EQ(e.materials[0].second, 1.02);
        EXPECT_EQ(e.materials[0].used, 1);
        EXPECT_EQ(e.materials[1].used, 0);
        ASSERT_EQ(e.machines.size(), 1u);
        EXPECT_EQ(e.machines[0].unit, u"маш.-ч");
        EXPECT_EQ(e.machines[0].second, 0.75);
        ASSERT_EQ(e.labour.size(), 1u);
        // Labour is where the versions part: the value 150 comes back only from version 2, while
        // version 1 gives 0 for it. The second value, 8.2, is read in both.
        EXPECT_EQ(e.labour[0].first, version == 1 ? 0.0 : 150.0);
        EXPECT_EQ(e.labour[0].second, 8.2);
    }
}

TEST(LineRecords, TextsAreKeptUpToTheirCapacityAndTheirFirstNull)
{
    ExpenseSpec e = FullExpense();
    e.code = std::u16string(60, u'К');
    // The explicit length of 9 (3 letters, the null, 5 letters) is needed because the constructor
    // without it would stop at the null and the text after it would never reach the record.
    e.name = std::u16string(u"Имя\0хвост", 9);
    // 45 letters fill the unit exactly, and six more must be dropped. The code has a capacity of
    // 50, so its 60 letters lose ten.
    e.labour[0].unit = std::u16string(45, u'ч') + u"лишнее";
    VsoRecordWriter w;
    w.CurrentRecord(2, CurrentObject(2, e));
    const Outcome o = ReadOne(w.Bytes());
    ASSERT_EQ(o.verdict, RecordVerdict::Expense);
    // Texts are shortened only in the result. The reader must still move past all the units that
    // the record announces, or the next field would start inside the surplus.
    EXPECT_TRUE(o.wholeRecord);
    EXPECT_EQ(o.expense.code, std::u16string(50, u'К'));
    EXPECT_EQ(o.expense.name, u"Имя");
    EXPECT_EQ(o.expense.labour[0].unit, std::u16string(45, u'ч'));
}

TEST(LineRecords, EveryCellValueLayoutIsReadAndAnUnknownTypeStops)
{
    struct Case {
        const char* what;
        GUID type;
        std::function<void(VsoRecordWriter&)> value;
    };
    // The list has one entry for each layout, so one type may occur more than once. Cells carry no
    // length of their own: if a layout is read one byte too long or too short, everything after it
    // shifts, and the whole-record check catches it.
    const Case cases[] = {
        {"6B23EC27-8230-11D4-87DE-0050044AA744", kv::MakeGuid("6B23EC27-8230-11D4-87DE-0050044AA744"), [](auto& w) { w.Text(u"текст"); }},
        {"6A137E39-733C-11D4-87CA-0050044AA744", kv::MakeGuid("6A137E39-733C-11D4-87CA-0050044AA744"), [](auto& w) { w.out.I32(1); }},
        {"D73EF32D-3D41-4E14-AA37-8470C3A0323F", kv::MakeGuid("D73EF32D-3D41-4E14-AA37-8470C3A0323F"), [](auto& w) { w.out.I32(2); }},
        {"A5D5994C-6E98-11D4-A1CC-005004806C81", kv::MakeGuid("A5D5994C-6E98-11D4-A1CC-005004806C81"), [](auto& w) { w.out.F64(1.5), w.out.I32(0), w.out.I32(0); }},
        {"6B23EC2D-8230-11D4-87DE-0050044AA744", kv::MakeGuid("6B23EC2D-8230-11D4-87DE-0050044AA744"),
         [](auto& w) { w.out.F64(1), w.out.I32(0x03010001), w.Zeros(3), w.out.F64(1), w.out.I32(0x03010000), w.Zeros(4); }},
        {"A1BE0B37-E2DD-11D4-8863-0050044AA744", kv::MakeGuid("A1BE0B37-E2DD-11D4-8863-0050044AA744"), [](auto& w) { w.Zeros(16), w.Text(u"ссылка"); }},
        {"871A8314-E608-11D4-8864-0050044AA744", kv::MakeGuid("871A8314-E608-11D4-8864-0050044AA744"), [](auto& w) { w.out.I32(3); }},
        {"4FFFC394-FB31-11D4-887D-0050044AA744", kv::MakeGuid("4FFFC394-FB31-11D4-887D-0050044AA744"), [](auto& w) { w.out.I32(0), w.out.I32(0), w.out.I32(5), w.Zeros(5); }},
        {"1A2E275B-32FB-11D5-A2E2-005004806C81", kv::MakeGuid("1A2E275B-32FB-11D5-A2E2-005004806C81"), [](auto& w) { w.out.F64(2), w.Zeros(12); }},
        {"DD2C2514-393E-11D5-A2F3-005004806C81", kv::MakeGuid("DD2C2514-393E-11D5-A2F3-005004806C81"),
         [](auto& w) {
             // This type has three forms. 0xFF and then 1 starts a run in which single bytes say
             // whether a number follows; 0xFF and then 0 ends the value after two bytes; a first
             // byte other than 0xFF, 3 in the last case, starts a fixed run of fields.
             w.out.U8(0xFF), w.out.U8(1), w.out.U8(0), w.out.U8(1), w.out.F64(1), w.out.U8(0), w.out.U8(0),
                 w.out.U8(1), w.out.F64(2), w.Text(u"a"), w.out.I32(0);
         }},
        {"DD2C2514-393E-11D5-A2F3-005004806C81", kv::MakeGuid("DD2C2514-393E-11D5-A2F3-005004806C81"), [](auto& w) { w.out.U8(0xFF), w.out.U8(0); }},
        {"DD2C2514-393E-11D5-A2F3-005004806C81", kv::MakeGuid("DD2C2514-393E-11D5-A2F3-005004806C81"),
         [](auto& w) { w.out.U8(3), w.Zeros(3), w.out.F64(1), w.out.I32(0), w.out.I32(0), w.Text(u"b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const GUID& type = c.type;
        VsoRecordWriter w;
        // The versioned real's case holds two values: two cells.
        const uint16_t cells = std::string_view(c.what).starts_with("6B23EC2D") ? 2 : 1;
        bool second = false;
        OlderRecord(w, kF_Header | kF_CellTyped, 0, cells, NoObject, [&](VsoRecordWriter& w) {
            w.out.Guid(type);
            if (cells == 2) {
                // Each cell writes one value of the pair.
                std::vector<uint8_t> pair;
                VsoRecordWriter values;
                c.value(values);
                pair = values.Bytes();
                // The first value is 8 + 4 + 3 = 15 bytes and the second 8 + 4 + 4 = 16. The
                // number after the real differs, 0x03010001 against 0x03010000, and with it the
                // count of bytes that follow, so each cell must get exactly its own part.
                const size_t firstSize = 8 + 4 + 3;
                if (second)
                    w.out.Raw(pair.data() + firstSize, pair.size() - firstSize);
                else
                    w.out.Raw(pair.data(), firstSize);
                // OlderRecord calls this lambda once for each cell. The flag lives outside it and
                // is captured by reference, so the second call knows to write the rest of the
                // pair.
                second = true;
            } else {
                c.value(w);
            }
        });
        const Outcome o = ReadOne(w.Bytes());
        EXPECT_EQ(o.verdict, RecordVerdict::Plain);
        EXPECT_TRUE(o.wholeRecord);
    }

    VsoRecordWriter w;
    // No value follows the type. Without knowing the type the reader cannot tell where the cell
    // ends, so it has to stop, with a verdict of its own and not as Damaged. An unknown kind of
    // data object, by contrast, is passed over as Plain.
    OlderRecord(w, kF_Header | kF_CellTyped, 0, 1, NoObject, [](VsoRecordWriter& w) { w.out.Guid(kUnknownCell); });
    EXPECT_EQ(ReadOne(w.Bytes()).verdict, RecordVerdict::UnknownCellType);
}

TEST(LineRecords, CellTypesComeFromTheCacheWhenTheMasterHasOne)
{
    kv::ComPtr<CDataCache> cache;
    ASSERT_EQ(kv::CreateObject(&cache), S_OK);
    int index = 0;
    // The order matters: the cache hands out 0 for the first type and 1 for the second, the same
    // order in which CurrentRecord is given them below.
    cache->SetGUID(kIntCell, &index);
    cache->SetGUID(kTextCell, &index);
    VsoRecordWriter w;
    w.CurrentRecord(2, CurrentObject(2), {kIntCell, kTextCell}, true);
    const Outcome o = ReadOne(w.Bytes(), cache.Get());
    EXPECT_EQ(o.verdict, RecordVerdict::Expense);
    EXPECT_TRUE(o.wholeRecord);

    // An index the cache does not hold is damage.
    kv::ComPtr<CDataCache> empty;
    ASSERT_EQ(kv::CreateObject(&empty), S_OK);
    // The same bytes as above, so the only difference is the cache, and the verdict changes from
    // Expense to Damaged.
    EXPECT_EQ(ReadOne(w.Bytes(), empty.Get()).verdict, RecordVerdict::Damaged);
}

TEST(LineRecords, DamagedRecordsStopTheReading)
{
    ExpenseSpec e = FullExpense();
    // Builds the expense field by field so that the first count can be any number without entries
    // to match it. The other two counts are 0, which leaves the first as the only thing wrong.
    auto withCounts = [&](int32_t materials) {
        VsoRecordWriter w;
        w.CurrentRecord(1, [&](VsoRecordWriter& w) {
            w.out.U8(1), w.out.I32(4);
            ExpenseSpec none;
            w.Text(none.code), w.Text(none.name), w.Text(u""), w.Text(none.unit);
            w.Zeros(6 * 8 + 4 + 8);
            w.Text(u""), w.Text(u"");
            w.Zeros(8);
            w.out.I32(materials), w.out.I32(0), w.out.I32(0);
            w.Zeros(72);
        });
        return w.Bytes();
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"a material count of -1", withCounts(-1)},
        {"a material count of 2^31 - 1", withCounts(0x7FFFFFFF)},
        {"a text length of -1", [] {
             VsoRecordWriter w;
             // The length stands directly after the kind, where the expense's first text begins,
             // so the reader meets it before any other field of the object.
             w.CurrentRecord(1, [](VsoRecordWriter& w) { w.out.U8(1), w.out.I32(4), w.out.I32(-1); });
             return w.Bytes();
         }()},
        {"a text length of 2^30", [] {
             VsoRecordWriter w;
             // 2^30 units are 2^31 bytes, one more than a signed 32-bit number can hold, so a size
             // computed in that type would overflow before it could be compared with the bytes
             // left.
             w.CurrentRecord(1, [](VsoRecordWriter& w) { w.out.U8(1), w.out.I32(4), w.out.I32(1 << 30); });
             return w.Bytes();
         }()},
        {"a negative length in a block of ten", [] {
             VsoRecordWriter w;
             w.CurrentRecord(1, [](VsoRecordWriter& w) { w.out.U8(1), w.out.I32(5), w.LengthsBlock({-1}); });
             return w.Bytes();
         }()},
        {"a self-counted entry shorter than its count", [] {
             VsoRecordWriter w;
             // kF_Header is not set, so no header is written although the short form is announced,
             // and the entry list follows the flags directly. It has one entry of size 3, less
             // than the 4 bytes that the size itself takes.
             w.out.I32(1), w.out.U16(kF_Extended), w.out.U32(kG_ShortHeader), w.out.I32(1), w.out.I32(3);
             return w.Bytes();
         }()},
    };
    VsoRecordWriter rich;
    rich.CurrentRecord(1, CurrentObject(1), {kTextCell, kIntCell});
    const auto full = rich.Bytes();
    // Cuts at each byte up to 64, where the fields are small and dense, then at every 13th byte
    // (77, 90 and so on) to keep the number of cases down.
    for (size_t cut = 0; cut < full.size(); cut += cut < 64 ? 1 : 13)
        cases.push_back({"cut short", {full.begin(), full.begin() + ptrdiff_t(cut)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.bytes.size());
        // ReadOne will not do here: the record it appends would supply bytes to a record that was
        // cut short.
        LineRecordReader reader(c.bytes, nullptr);
        VsoExpense expense;
        EXPECT_EQ(reader.Read(expense), RecordVerdict::Damaged);
        EXPECT_TRUE(FAILED(reader.Status()));
    }
}

TEST(LineRecords, AStreamSourceReadsTheSameAndMayEndBeforeTheLastByte)
{
    VsoRecordWriter w;
    // The number of records comes before the first of them, so ReadCount must be called once,
    // before any Read.
    w.out.I32(2);
    w.CurrentRecord(2, CurrentObject(2), {kTextCell});
    w.CurrentRecord(2, CurrentObject(2), {}, false, true);  // the data end before its byte B
    auto stream = common::testing::StreamOf(w.Bytes());
    LineRecordReader reader(stream, nullptr);
    uint32_t count = 0;
    ASSERT_TRUE(reader.ReadCount(count));
    EXPECT_EQ(count, 2u);
    VsoExpense e;
    EXPECT_EQ(reader.Read(e), RecordVerdict::Expense);
    EXPECT_EQ(reader.Read(e), RecordVerdict::Expense);
    // The same expense is passed to both reads. One labour entry, not two, shows that Read starts
    // its lists afresh and does not add to what the last call left.
    EXPECT_EQ(e.labour.size(), 1u);

    const auto bytes = w.Bytes();
    LineRecordReader inMemory(bytes, nullptr);
    ASSERT_TRUE(inMemory.ReadCount(count));
    EXPECT_EQ(inMemory.Read(e), RecordVerdict::Expense);
    EXPECT_EQ(inMemory.Read(e), RecordVerdict::Expense);
    // The data count as fully read even though the last record lacks its final byte. That is
    // allowed only at the very end; the cuts in the test before this one are all Damaged.
    EXPECT_TRUE(inMemory.AtEnd());
}

}  // namespace
}  // namespace pellix::test
