// The stream form of the type records: exact bytes of written records, the
// string field and form record versions as tables, hostile counts and
// lengths, and the partial-read rule.
#include <gtest/gtest.h>

#include "TypeFixture.h"

#include "common/testing/MemoryStreams.h"
#include "types/TypeStreams.h"

namespace tavrin::types::test {
namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

// Tests the byte form of the records directly, without a manager or a storage. Hex text spells
// input or expected bytes, StreamOf makes a stream of them, and ReadStream fills a record whose
// fields are then examined. Targets often hold old values beforehand, because a failed read may
// leave a record half filled, and those values show which fields were reached. Cat joins a fixed
// beginning with the field that varies from case to case.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The font takes 60 bytes: 20 for the numbers up to the weight, 8 for the single-byte settings,
// and a face name filled up with zeros to 32.
const std::string kFontHex =
    "0A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 90 01 00 00 "  // height 10 .. weight 400
    "00 00 00 CC 00 00 00 00 "                                       // character set 204
    "54 69 6D 65 73 20 4E 65 77 20 52 6F 6D 61 6E 00 "               // "Times New Roman"
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

TEST(TypeStreams, EmptyCellViewIs107BytesInTheDocumentedOrder)
{
    CCellTblViewTypeData cell;
    cell.viewCellID = 5;
    cell.x = 1, cell.y = 2, cell.w = 3, cell.h = 4;
    // The parts add up as 1 leading byte, 4 for the ID, 4 for -1, 6 for the empty text, 16 for the
    // position and size, 60 for the font and 16 at the end: 107.
    const auto expected = Hex("01 05 00 00 00 FF FF FF FF 02 00 00 00 00 00 "
                              "01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 " +
                              kFontHex +
                              " FF FF FF 00 00 00 00 00 01 00 00 00 00 00 00 00");
    EXPECT_EQ(BytesOf(cell), expected);
    EXPECT_EQ(expected.size(), 107u);

    auto stream = StreamOf({});
    // BytesOf and a write to a real stream must give the same bytes.
    ASSERT_EQ(WriteStream(stream.Get(), cell), S_OK);
    EXPECT_EQ(AllBytes(stream.Get()), expected);
}

TEST(TypeStreams, NewLineViewOfAMasterIs202Bytes)
{
    CMasterTblViewTypeData master;
    const LinePtr line = master.CreateLine();
    EXPECT_EQ(line->name, u"Вид строки новый");
    const auto bytes = BytesOf(*line);
    // 1 leading byte, 16 for the type ID, 4 + 34 for the name, 32 + 4 before the cell count, 4 for
    // the count and 107 for the one cell view a new line has: 202.
    EXPECT_EQ(bytes.size(), 202u);
    // the name field: 34 bytes, the 16 letters and a zero unit
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 17, bytes.begin() + 21), Hex("22 00 00 00"));
}

TEST(TypeStreams, StringFieldLengthsAsTable)
{
    // Lengths count bytes, not letters, and include the zero unit when there is one: "A" is 4. Odd
    // lengths can't hold whole two-byte units and are refused. 00 00 10 00 is 1,048,576, which
    // passes the length check, so that case fails later for want of data.
    struct Case {
        const char* name;
        std::string field;
        HRESULT hr;
        std::u16string text;
    } const cases[] = {
        {"empty as written", "02 00 00 00 00 00", S_OK, u""},
        {"zero length", "00 00 00 00", S_OK, u""},
        {"one letter", "04 00 00 00 41 00 00 00", S_OK, u"A"},
        {"no terminating unit", "04 00 00 00 41 00 42 00", S_OK, u"AB"},
        {"stops at the first zero", "06 00 00 00 41 00 00 00 42 00", S_OK, u"A"},
        {"length 1", "01 00 00 00 00", E_FAIL, u"old"},
        {"odd length", "03 00 00 00 41 00 00", E_FAIL, u"old"},
        {"over the limit", "01 00 10 00", E_FAIL, u"old"},
        {"at the limit, cut short", "00 00 10 00 41 00", STG_E_READFAULT, u"old"},
        {"length cut short", "02 00", STG_E_READFAULT, u"old"},
    };
    for (const Case& c : cases) {
        CCellTblViewTypeData cell;
        cell.text = u"old";
        // The leading byte, view cell ID 7 and -1 come before the text in a cell record. Nothing
        // follows the text, so even a good string ends in a read fault at the next field.
        const auto bytes = Cat({Hex("01 07 00 00 00 FF FF FF FF"), Hex(c.field)});
        auto stream = StreamOf(bytes);
        const HRESULT hr = ReadStream(stream.Get(), cell);
        if (c.hr == S_OK)
            EXPECT_EQ(hr, STG_E_READFAULT) << c.name << ": the rest of the cell is missing";
        else
            EXPECT_EQ(hr, c.hr) << c.name;
        // A refused or cut string leaves the old text; the field isn't replaced by half of a new
        // one.
        EXPECT_EQ(cell.text, c.text) << c.name;
        EXPECT_EQ(cell.viewCellID, 7) << c.name << ": fields before the failure stay read";
    }
}

TEST(TypeStreams, FormRecordVersionsAsTable)
{
    const std::string head = "11 11 11 11 00 00 00 00 00 00 00 00 00 00 00 01 "  // type ID
                             "04 00 00 00 46 00 00 00 "                            // "F"
                             "AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA ";   // reserved
    const std::string dataForm = "11 11 11 11 00 00 00 00 00 00 00 00 00 00 00 DF ";
    // After the leading byte comes the location, 2, which the version 3 case expects back; the
    // last 8 bytes are a string field holding "P".
    const std::string gui = "01 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 04 00 00 00 50 00 00 00";
    struct Case {
        const char* name;
        std::string bytes;
        HRESULT hr;
        size_t dataForms;
        int32_t location;
    } const cases[] = {
        {"version 1", "01 " + head + dataForm + "FF FF FF FF FF FF FF FF FF FF FF FF", S_OK, 1, 0},
        {"version 2, count 0", "02 " + head + "00 00 00 00", S_OK, 0, 0},
        {"version 2, one ID", "02 " + head + "01 00 00 00 " + dataForm, S_OK, 1, 0},
        {"version 3", "03 " + head + "01 00 00 00 " + dataForm + gui, S_OK, 1, 2},
        {"version 4", "04 " + head + "00 00 00 00", E_FAIL, 3, 0},
        {"version 0", "00 " + head, E_FAIL, 3, 0},
        {"negative count", "02 " + head + "FF FF FF FF", E_FAIL, 3, 0},
        {"huge count, no IDs", "02 " + head + "FF FF FF 7F", STG_E_READFAULT, 0, 0},
    };
    for (const Case& c : cases) {
        CFormTblViewTypeData form;
        // Three old IDs tell the failures apart. A size of 3 means the list wasn't touched; 0
        // means it was emptied before reading the IDs failed. The huge count announces
        // 2,147,483,647 IDs, about 32 GB, and must end as a plain read fault at the missing data.
        form.dataFormTypeIDs.assign(3, GUID{});
        auto stream = StreamOf(Hex(c.bytes));
        EXPECT_EQ(ReadStream(stream.Get(), form), c.hr) << c.name;
        EXPECT_EQ(form.dataFormTypeIDs.size(), c.dataForms) << c.name;
        EXPECT_EQ(form.gui->location, c.location) << c.name;
        if (c.hr == S_OK) {
            EXPECT_EQ(form.typeID, kFormID) << c.name;
            EXPECT_EQ(form.name, u"F") << c.name;
            if (c.dataForms)
                EXPECT_EQ(form.dataFormTypeIDs[0], kDataFormID) << c.name;
        }
    }
}

TEST(TypeStreams, FormIsWrittenAsVersion3WithZeroReserved)
{
    CFormTblViewTypeData form;
    // A version 1 record with an empty name and nonzero reserved bytes, so the rewrite has
    // something to change in both version and reserved field.
    auto stream = StreamOf(Hex("01 11 11 11 11 00 00 00 00 00 00 00 00 00 00 00 01 02 00 00 00 00 00 "
                               "AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA "
                               "11 11 11 11 00 00 00 00 00 00 00 00 00 00 00 DF 00 00 00 00 00 00 00 00 00 00 00 00"));
    ASSERT_EQ(ReadStream(stream.Get(), form), S_OK);
    const auto bytes = BytesOf(form);
    ASSERT_GT(bytes.size(), 39u);
    EXPECT_EQ(bytes[0], 3);
    // The reserved field starts at 1 + 16 + 6 = 23, behind the leading byte, the type ID and the
    // empty name.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 23, bytes.begin() + 39), std::vector<uint8_t>(16, 0));
    // The lone ID of version 1 comes out as a list with count 1.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 39, bytes.begin() + 43), Hex("01 00 00 00"));
}

TEST(TypeStreams, ChildListsReplaceAndKeepWhatWasReadBeforeAFailure)
{
    CLineTblViewTypeData source;
    source.CreateCell()->text = u"one";
    source.CreateCell()->text = u"two";
    auto bytes = BytesOf(source);

    CLineTblViewTypeData target;
    // More cells than the source has, so appending would give 5 and overwriting in place would
    // leave 3; the expected 2 needs a real replacement.
    target.CreateCell();
    target.CreateCell();
    target.CreateCell();
    auto whole = StreamOf(bytes);
    ASSERT_EQ(ReadStream(whole.Get(), target), S_OK);
    ASSERT_EQ(target.cells.size(), 2u);
    EXPECT_EQ(target.cells[1]->text, u"two");
    EXPECT_EQ(target.typeID, source.typeID);

    // The cell views are at the end of the record, so the cut falls inside the second one; the
    // first was read whole and stays in the list.
    bytes.resize(bytes.size() - 10);  // the second cell view cut short
    CLineTblViewTypeData partial;
    auto cut = StreamOf(bytes);
    EXPECT_EQ(ReadStream(cut.Get(), partial), STG_E_READFAULT);
    ASSERT_EQ(partial.cells.size(), 1u);
    EXPECT_EQ(partial.cells[0]->text, u"one");

    // The last four bytes are the cell count, -1. It is refused before the old list is cleared,
    // unlike a cut record, which keeps the new cells read so far.
    auto negative = Hex("01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 02 00 00 00 00 00 "
                        "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                        "03 00 00 00 FF FF FF FF");
    auto hostile = StreamOf(negative);
    CLineTblViewTypeData refused;
    refused.CreateCell();
    EXPECT_EQ(ReadStream(hostile.Get(), refused), E_FAIL);
    EXPECT_EQ(refused.cells.size(), 1u) << "a refused count leaves the list";
}

TEST(TypeStreams, FixtureRoundTripsThroughItsRecords)
{
    const TypeSet types = MakeFixture();
    for (const MasterPtr& master : types.masters) {
        CMasterTblViewTypeData copy;
        auto stream = StreamOf(BytesOf(*master));
        ASSERT_EQ(ReadStream(stream.Get(), copy), S_OK);
        // Writing the copy again and comparing bytes checks the whole master with its lines and
        // cells at once.
        EXPECT_EQ(BytesOf(copy), BytesOf(*master));
    }
    CFormTblViewTypeData form;
    auto stream = StreamOf(BytesOf(*types.forms[0]));
    ASSERT_EQ(ReadStream(stream.Get(), form), S_OK);
    // Looks at the profile in the record that was read, since the comparison below sees just the
    // written form.
    EXPECT_EQ(form.gui->profile, u"<Profile Name=\"P\"/>");
    EXPECT_EQ(BytesOf(form), BytesOf(*types.forms[0]));
}

}  // namespace
}  // namespace tavrin::types::test
