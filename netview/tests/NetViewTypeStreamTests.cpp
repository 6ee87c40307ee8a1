// The stream forms of the network view types: the bytes of a record, texts
// and their refused counts, what a cell view loses, and "NetViewFrm" read
// whole and cut short.
#include "NetTypesFixture.h"
#include "NetViewTypesFuzz.h"

#include "types/NetViewTypeStreams.h"

#include "common/testing/MemoryStreams.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nodrel::test {
namespace {

using common::testing::AllBytes;
using common::testing::Position;
using common::testing::Rewind;
using common::testing::StreamOf;

// Runs one writer function over an empty memory stream and returns what it left there, so a test
// can compare a record with bytes laid out by hand.
template <class Record, class Write>
std::vector<uint8_t> BytesOf(const Record& record, Write write)
{
    auto stream = StreamOf({});
    common::ByteWriter out(stream.Get());
    write(out, record);
    EXPECT_EQ(out.Status(), S_OK);
    return AllBytes(stream.Get());
}

// Lowest byte first, whatever the machine's own order: 36 becomes 24 00 00 00 in hex.
void Append(std::vector<uint8_t>& bytes, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
}

// Takes the 16 bytes as they lie in memory, so the expected bytes follow the GUID's in-memory
// layout and not the order of its printed text.
void AppendGuid(std::vector<uint8_t>& bytes, const GUID& g)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&g);
    bytes.insert(bytes.end(), p, p + 16);
}

// The size adds up as 1 leading byte, 16 for the type ID, 4 for the name's count, 36 for the name,
// 80 for five GUIDs and 12 for three paper numbers: 149.
TEST(NetViewTypeStream, NewFormViewTypeIsItsFieldsInOrder)
{
    const FormViewPtr type = NewFormViewType({});
    std::vector<uint8_t> expected{0x01};
    AppendGuid(expected, type->typeID);
    const std::u16string name = u"Вид формы сетевой";
    // The count is in bytes and includes the terminating zero: 17 characters and the terminator
    // make 18 * 2 = 36.
    Append(expected, 36);
    for (char16_t c : name) {
        expected.push_back(uint8_t(c));
        expected.push_back(uint8_t(c >> 8));
    }
    expected.insert(expected.end(), {0, 0});
    // The CLSID and the four type IDs a form view type refers to are still zero in a new one.
    expected.insert(expected.end(), 5 * 16, 0);
    // Length 2970 (0x0B9A), width 2100 (0x0834) and orientation 1, each as four bytes.
    expected.insert(expected.end(), {0x9A, 0x0B, 0, 0, 0x34, 0x08, 0, 0, 0x01, 0, 0, 0});
    const std::vector<uint8_t> bytes = BytesOf(*type, WriteFormViewType);
    EXPECT_EQ(bytes.size(), 149u);
    EXPECT_EQ(bytes, expected);
}

// A count of 0 stands for null, while an empty text still has its terminator and so counts 2.
// "Связь A" has 7 characters, which gives (7 + 1) * 2 = 16. The name comes first in a link record,
// so its count is the first four bytes.
TEST(NetViewTypeStream, TextsKeepNullEmptyAndTheirCharacters)
{
    struct Case {
        const char* label;
        NetText name;
        uint32_t count;
    };
    const Case cases[] = {
        {"null", std::nullopt, 0},
        {"empty", u"", 2},
        {"text", u"Связь A", 16},
    };
    for (const Case& c : cases) {
        CLinkNetViewTypeData link;
        link.name = c.name;
        const std::vector<uint8_t> bytes = BytesOf(link, WriteLinkViewType);
        uint32_t count = 0;
        std::memcpy(&count, bytes.data(), 4);
        EXPECT_EQ(count, c.count) << c.label;
        CLinkNetViewTypeData back;
        // An old value shows that reading a null text clears the field instead of leaving it
        // alone.
        back.name = u"old";
        auto stream = StreamOf(bytes);
        CNetStreamReader in(stream.Get());
        ASSERT_EQ(ReadLinkViewType(in, back), S_OK) << c.label;
        EXPECT_EQ(back.name, c.name) << c.label;
        // The reader has to stop exactly where the writer did, or the next record in a list would
        // be read from the wrong place.
        EXPECT_EQ(Position(stream.Get()), bytes.size()) << c.label;
    }
}

// Counts and lengths come from plan files and undo records: a damaged one
// is refused before anything is allocated for it.
TEST(NetViewTypeStream, DamagedTextCountsFail)
{
    struct Case {
        const char* label;
        uint32_t count;
    };
    const Case cases[] = {{"one byte", 1}, {"odd", 7}, {"over 1 MiB", 0x100001}, {"huge", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        Append(bytes, c.count);
        // With 64 bytes behind the count, the small counts 1 and 7 are refused for their value and
        // not because the stream runs out.
        bytes.insert(bytes.end(), 64, 'x');
        auto stream = StreamOf(bytes);
        CNetStreamReader in(stream.Get());
        NetText text = u"old";
        EXPECT_FALSE(in.Text(text)) << c.label;
        EXPECT_EQ(in.Status(), E_FAIL) << c.label;
        // A refused text comes back null, not with the value it held before.
        EXPECT_FALSE(text) << c.label;
    }
}

TEST(NetViewTypeStream, TextCutShortFailsAndStepsBackOverItsCount)
{
    std::vector<uint8_t> bytes;
    Append(bytes, 10);
    bytes.insert(bytes.end(), {'a', 0, 'b', 0});
    auto stream = StreamOf(bytes);
    CNetStreamReader in(stream.Get());
    NetText text;
    EXPECT_FALSE(in.Text(text));
    EXPECT_EQ(in.Status(), E_FAIL);
    // The stream holds 8 bytes: the count and 4 of the 10 promised. The position expected after
    // the failure is 4, neither the end nor the start of the record.
    EXPECT_EQ(Position(stream.Get()), bytes.size() - 4);
}

// The writer does store the colours and alignment, nine numbers in 36 bytes, but the reader puts
// defaults in their place: white, black and alignment 1. A change to either side alone would break
// one half of this test.
TEST(NetViewTypeStream, CellViewLosesColoursAndAlignmentButKeepsItsPlace)
{
    CObjectCellNetViewTypeData cell;
    cell.viewCellID = 7;
    cell.dataCellID = 3;
    cell.x = 10;
    cell.y = 20;
    cell.w = 60;
    cell.h = 80;
    cell.backColor = 0x0000FF00;
    cell.textColor = 0x00FF0000;
    cell.textAlign = 2;
    cell.font[0] = 9;
    const std::vector<uint8_t> bytes = BytesOf(cell, WriteCellView);
    // back, text, data cell, H, alignment, ID, W, X, Y
    const uint32_t expected[] = {0x0000FF00, 0x00FF0000, 3, 80, 2, 7, 60, 10, 20};
    ASSERT_EQ(bytes.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, sizeof expected), 0);

    CObjectCellNetViewTypeData back;
    // A dirty font byte shows that the reader clears the font, though the record holds none.
    back.font[5] = 1;
    auto stream = StreamOf(bytes);
    CNetStreamReader in(stream.Get());
    ASSERT_EQ(ReadCellView(in, back), S_OK);
    EXPECT_EQ(back.backColor, 0xFFFFFFu);
    EXPECT_EQ(back.textColor, 0u);
    EXPECT_EQ(back.textAlign, 1);
    EXPECT_EQ(back.font, LogFontBytes{});
    EXPECT_EQ((std::array{back.viewCellID, back.dataCellID, back.x, back.y, back.w, back.h}),
              (std::array{7, 3, 10, 20, 60, 80}));
}

TEST(NetViewTypeStream, NetViewFrmRoundTripKeepsOrderAndFields)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto stream = StreamOf({});
    ASSERT_EQ(SaveNetViewTypes(stream.Get(), types), S_OK);
    Rewind(stream.Get());
    CNetViewTypeSet back;
    // Loading has to replace this link view type; appending would give three instead of two.
    back.links.push_back(NewLinkViewType({}));
    ASSERT_EQ(LoadNetViewTypes(stream.Get(), back), S_OK);
    ASSERT_EQ(back.forms.size(), 2u);
    ASSERT_EQ(back.objects.size(), 1u);
    ASSERT_EQ(back.links.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(SameForm(*back.forms[i], *types.forms[i])) << i;
        EXPECT_TRUE(SameLink(*back.links[i], *types.links[i])) << i;
    }
    EXPECT_TRUE(SameObject(*back.objects[0], *types.objects[0], true));
}

// The three lists are read in the order forms, objects, links, and each fares differently here:
// the forms are complete and stay, the object list ends up empty because its only type was cut,
// and the links are not reached.
TEST(NetViewTypeStream, StreamEndingInsideTheObjectTypesKeepsWhatWasRead)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto full = StreamOf({});
    ASSERT_EQ(SaveNetViewTypes(full.Get(), types), S_OK);
    std::vector<uint8_t> bytes = AllBytes(full.Get());
    // Cut in the middle of the object view type's second cell view.
    common::ByteWriter forms;
    // Writing the forms again, with their count, into a writer of its own gives the offset at
    // which the object list starts.
    forms.I32(2);
    for (const FormViewPtr& f : types.forms)
        WriteFormViewType(forms, *f);
    bytes.resize(forms.Bytes().size() + 4 + kMinObjectViewBytes + 4 + 4 + kCellViewBytes + 10);

    CNetViewTypeSet back;
    back.objects.push_back(NewObjectViewType({}));
    back.links.push_back(NewLinkViewType({}));
    // Holding the pointer lets the last check prove that the very same link object is still in the
    // list, not an equal new one.
    const LinkViewPtr oldLink = back.links[0];
    auto cut = StreamOf(bytes);
    EXPECT_EQ(LoadNetViewTypes(cut.Get(), back), E_FAIL);
    ASSERT_EQ(back.forms.size(), 2u);
    EXPECT_TRUE(SameForm(*back.forms[1], *types.forms[1]));
    EXPECT_TRUE(back.objects.empty());
    ASSERT_EQ(back.links.size(), 1u);
    EXPECT_EQ(back.links[0], oldLink);
}

TEST(NetViewTypeStream, CountsBeyondTheStreamOrNegativeFailBeforeReading)
{
    struct Case {
        const char* label;
        int32_t forms;
    };
    const Case cases[] = {{"negative", -1}, {"more than the stream holds", 1000}, {"huge", 0x7FFFFFFF}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        Append(bytes, uint32_t(c.forms));
        // Room for two form view types of the smallest size, so a count of 1000 can be refused by
        // comparing it with the bytes left.
        bytes.resize(4 + kMinFormViewBytes * 2);
        auto stream = StreamOf(bytes);
        CNetViewTypeSet back = FixtureTypes();
        EXPECT_EQ(LoadNetViewTypes(stream.Get(), back), E_FAIL) << c.label;
        // The count is checked before the old list is given up. This differs from a stream that
        // breaks inside a list, where the old types are already gone.
        EXPECT_EQ(back.forms.size(), 2u) << c.label << ": the list keeps its types";
    }
}

// There is nothing to compare: the test passes if every round returns. The fixed seed makes each
// run try the same 200 inputs, so a crash can be repeated.
TEST(NetViewTypeStream, RandomBytesNeverCrashTheReaders)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto stream = StreamOf({});
    ASSERT_EQ(SaveNetViewTypes(stream.Get(), types), S_OK);
    const std::vector<uint8_t> good = AllBytes(stream.Get());
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bad = good;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245 + 12345;
            bad[(seed >> 8) % bad.size()] = uint8_t(seed >> 20);
        }
        // The remainder lies between 0 and the full size, so this only shortens the data; both an
        // empty and an uncut stream are possible.
        bad.resize((seed >> 4) % (bad.size() + 1));
        FuzzNetViewTypes(bad.data(), bad.size());
    }
}

}  // namespace
}  // namespace nodrel::test
