// Calendar view type records: default names, the record stream with its
// damage checks, the list's load and save, and records outliving the list.
#include "CalViewTypesFuzz.h"
#include "model/CalViewTypes.h"
#include "TestFormType.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using orvane::CCalViewTypeList;
using orvane::SCalViewType;

using caltest::kForm;
constexpr GUID kCal = kv::MakeGuid("66666666-7777-8888-9999-AAAAAAAAAAAA");

// EXPECT is used rather than ASSERT because ASSERT returns without a value and so compiles only in
// a void function. A failed write is reported, and the caller goes on with whatever bytes came
// out.
std::vector<uint8_t> RecordBytes(const SCalViewType& type)
{
    common::ByteWriter out;
    EXPECT_EQ(orvane::WriteCalViewType(out, type), S_OK);
    return out.TakeBytes();
}

TEST(CalViewTypes, NewTypesGetTheFirstFreeName)
{
    CCalViewTypeList list;
    const GUID first = list.Create()->typeID;
    const GUID second = list.Create()->typeID;
    list.Create();
    EXPECT_NE(first, second);
    const std::u16string base = orvane::kCalViewTypeBaseName;
    EXPECT_EQ(list.Types()[0]->name, base);
    EXPECT_EQ(list.Types()[1]->name, base + u"(2)");
    EXPECT_EQ(list.Types()[2]->name, base + u"(3)");

    ASSERT_TRUE(list.Delete(second));
    // The first call has already removed the ID, so false here means "no such type" and not a
    // failure.
    EXPECT_FALSE(list.Delete(second));
    // Deleting the second type freed "(2)" while the bare name and "(3)" are still taken. The new
    // type fills that gap instead of going on to "(4)", so the suffix is a search for a free name
    // and not a running counter.
    EXPECT_EQ(list.Create()->name, base + u"(2)");

    // Letter case does not make a name free.
    CCalViewTypeList upper;
    upper.Create()->name = u"ВИД ФОРМЫ КАЛЕНДАРЬ";
    EXPECT_EQ(upper.Create()->name, base + u"(2)");
}

TEST(CalViewTypes, RecordBytesAsStored)
{
    SCalViewType type;
    type.typeID = kv::MakeGuid("01020304-0506-0708-090A-0B0C0D0E0F10");
    type.name = u"Аб";
    type.dataFormTypeID = kForm;
    type.calPropID = kCal;
    const std::vector<uint8_t> bytes = RecordBytes(type);
    // One leading byte, 16 for the type ID, 4 for the name length, 6 for the name and 64 for the
    // four remaining GUIDs, 91 in all. The fixed part before the name puts its length at offset 17
    // and its first unit at offset 21.
    ASSERT_EQ(bytes.size(), 1u + 16 + 4 + 6 + 64);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 0x04);  // Data1 little-endian
    EXPECT_EQ(bytes[17], 6);    // name length: two units and the terminating zero, in bytes
    EXPECT_EQ(bytes[21], 0x10);  // 'А' U+0410
    EXPECT_EQ(bytes[22], 0x04);
    // The two letters take offsets 21 to 24, so 25 and 26 are the terminating zero that the stored
    // length counts.
    EXPECT_EQ(bytes[25], 0);
    EXPECT_EQ(bytes[26], 0);

    SCalViewType back;
    // The target starts with another name, so the read has to replace it and not just fill an
    // empty string.
    back.name = u"старое";
    ASSERT_EQ(orvane::ReadCalViewType(bytes.data(), bytes.size(), back), S_OK);
    EXPECT_EQ(back.typeID, type.typeID);
    EXPECT_EQ(back.name, type.name);
    EXPECT_EQ(back.dataFormTypeID, kForm);
    EXPECT_EQ(back.calPropID, kCal);
    EXPECT_EQ(back.finishDatePropID, GUID{});

    SCalViewType unnamed;
    unnamed.name.clear();
    const std::vector<uint8_t> empty = RecordBytes(unnamed);
    // An empty name is stored as length 0 with no terminating zero, which gives 85 bytes. The
    // length field is therefore either 0 or an even number of at least 2, and a length of 1 is
    // damage.
    EXPECT_EQ(empty.size(), 1u + 16 + 4 + 64);
    ASSERT_EQ(orvane::ReadCalViewType(empty.data(), empty.size(), back), S_OK);
    EXPECT_EQ(back.name, u"");
}

TEST(CalViewTypes, DamagedRecordsAreRefusedAndChangeNothing)
{
    SCalViewType type;
    type.name = u"Календарь";
    const std::vector<uint8_t> good = RecordBytes(type);
    // Overwrites just the four length bytes at offset 17, after the leading byte and the type ID.
    // The rest of the record stays good, so a refusal can come only from the length.
    const auto withLength = [&](uint32_t n) {
        std::vector<uint8_t> b = good;
        std::memcpy(&b[17], &n, 4);
        return b;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // The good record is 105 bytes: 21 before the name, 20 for nine letters and the zero, 64 after
    // it. The too-long case rounds 106 down to an even 106, so it is refused for its size and not
    // for being odd. The 1 MiB and huge lengths are even for the same reason.
    const Case cases[] = {
        {"name length 1", withLength(1)},
        {"odd name length", withLength(7)},
        {"name over 1 MiB", withLength((1u << 20) + 2)},
        {"name longer than the block", withLength(uint32_t(good.size() + 1) & ~1u)},
        {"huge name length", withLength(0xFFFFFFFEu)},
        {"cut in the last GUID", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"cut in the type ID", std::vector<uint8_t>(good.begin(), good.begin() + 9)},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCalViewType out;
        // A marker that must survive. A reader that filled the caller's record field by field
        // before finding the damage would lose it.
        out.name = u"как было";
        EXPECT_EQ(orvane::ReadCalViewType(c.bytes.data(), c.bytes.size(), out), E_FAIL) << c.what;
        EXPECT_EQ(out.name, u"как было") << c.what;
    }
}

TEST(CalViewTypes, ListRoundTripAndCutStreams)
{
    CCalViewTypeList list;
    list.Create()->dataFormTypeID = kForm;
    list.Create()->calPropID = kCal;
    common::ByteWriter out;
    ASSERT_EQ(list.Save(out), S_OK);
    const std::vector<uint8_t> bytes = out.TakeBytes();

    CCalViewTypeList back;
    common::ByteReader in(bytes);
    ASSERT_EQ(back.Load(in), S_OK);
    ASSERT_EQ(back.Types().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Types()[i]->typeID, list.Types()[i]->typeID);
        EXPECT_EQ(back.Types()[i]->name, list.Types()[i]->name);
    }
    // Compares pointers and not values: the lookup hands out the same shared record that the list
    // holds, so a change made through one is seen through the other.
    EXPECT_EQ(back.FindByDataForm(kForm), back.Types()[0]);
    EXPECT_EQ(back.Find(list.Types()[1]->typeID)->calPropID, kCal);

    // A stream ending in the second record keeps the first.
    CCalViewTypeList cut;
    // Ten bytes short leaves the first record whole and ends the second inside its last GUID, with
    // 6 of its 16 bytes present.
    common::ByteReader shortIn(bytes.data(), bytes.size() - 10);
    EXPECT_EQ(cut.Load(shortIn), E_FAIL);
    ASSERT_EQ(cut.Types().size(), 1u);
    EXPECT_EQ(cut.Types()[0]->typeID, list.Types()[0]->typeID);

    // A negative count reads nothing.
    const uint8_t negative[] = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
    CCalViewTypeList none;
    // The list starts with a type in it, so the check below also shows that a load empties the
    // list before it reads the count. The four 0xFF bytes are a count of -1.
    none.Create();
    common::ByteReader negIn(negative, sizeof negative);
    EXPECT_EQ(none.Load(negIn), S_OK);
    EXPECT_TRUE(none.Types().empty());
}

TEST(CalViewTypes, ARecordHeldOutsideOutlivesTheList)
{
    CCalViewTypeList list;
    // The pointer shares ownership with the list. Clear drops just the list's own reference, so
    // the record stays alive for as long as this one is held.
    orvane::CalViewTypePtr held = list.Create();
    held->calPropID = kCal;
    ASSERT_TRUE(list.Clear());
    // The result tells whether there was anything to remove, so a second call on the empty list
    // gives false.
    EXPECT_FALSE(list.Clear());
    // The detached record still answers and its changes reach no list.
    EXPECT_EQ(held->calPropID, kCal);
    held->name = u"Другой";
    EXPECT_EQ(list.Create()->name, orvane::kCalViewTypeBaseName);
}

}  // namespace

namespace {

// The fuzz input's checks over a fixed sweep of damaged "FormViews" streams:
// every prefix and every single-byte change of a stream of two types.
TEST(CalViewTypes, DamagedStreamsNeitherCrashNorLoseTheirRoundTrip)
{
    CCalViewTypeList list;
    list.Create();
    list.Create()->name = u"Календарь";
    common::ByteWriter out;
    ASSERT_EQ(list.Save(out), S_OK);
    const std::vector<uint8_t> good = out.TakeBytes();
    // The upper bound is inclusive: the sweep runs from the empty stream to the whole undamaged
    // one. The called function aborts the process when a round trip fails, so a failure here ends
    // the test program and does not show as a failed expectation.
    for (size_t n = 0; n <= good.size(); ++n)
        caltest::FuzzCalViewTypes(good.data(), n);
    for (size_t at = 0; at < good.size(); ++at) {
        // The values push a byte to its extremes. In the top byte of a little-endian count, 0xFF
        // makes it negative and 0x7F makes it huge. Where the byte already holds the value, the
        // good stream simply runs again.
        for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0xFF)}) {
            std::vector<uint8_t> bad = good;
            bad[at] = v;
            caltest::FuzzCalViewTypes(bad.data(), bad.size());
        }
    }
}

}  // namespace
