// What the data objects share: length-prefixed blocks over streams and undo
// records, the undo bookkeeping, and the basic types' undo records on top.
#include "DataTypes.h"

#include "common/DataObject.h"
#include "common/testing/MemoryStreams.h"
#include "common/testing/RecordingUndo.h"

#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace kvhost;
using common::testing::NewRecordingUndo;
using common::testing::StreamOf;

namespace {

// Checks the block format, the UndoSlot bookkeeping and the undo records of the basic data types,
// using streams and undo recorders held in memory. LE32 and Cat build expected or damaged bytes by
// hand, the tests pass data through ReadBlock, WriteBlock, UndoSlot or IPersistUndo, and the
// recorder then shows what was written, how often a record was begun and how large the biggest
// read was. Current() and Record(id) give access to the stored bytes, so a test can plant or
// damage a record before a load.
std::vector<uint8_t> LE32(uint32_t n) { return {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)}; }

// a is a copy, so a vector passed in first stays as it was.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DataBlocks, ABlockIsItsLengthThenItsBytesAndDamageIsRefused)
{
    const std::vector<uint8_t> payload = {7, 0, 255, 1, 2};
    auto record = NewRecordingUndo();
    ASSERT_EQ(common::WriteBlock(static_cast<IUndoBuffer*>(record.Get()), payload), S_OK);
    // For the five payload bytes the record is nine long: 5, 0, 0, 0 and then 7, 0, 255, 1, 2.
    EXPECT_EQ(record->Current(), Cat(LE32(5), payload));

    // The last row has a length of kMaxBlockSize + 1 with a single byte behind it and expects
    // STG_E_DOCFILECORRUPT, not a read fault, so the length has to be refused before its bytes are
    // read. In the first row the 9, 9 behind the block must not reach the result.
    static const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        HRESULT stream;  // the answer over a stream; an undo record answers its own read failure
        std::vector<uint8_t> payload;
    } kCases[] = {
        {"whole, with more behind it", Cat(Cat(LE32(5), {7, 0, 255, 1, 2}), {9, 9}), S_OK, {7, 0, 255, 1, 2}},
        {"empty", LE32(0), S_OK, {}},
        {"length cut short", {5, 0}, STG_E_READFAULT, {}},
        {"bytes cut short", Cat(LE32(5), {7, 0}), STG_E_READFAULT, {}},
        {"length beyond every limit", Cat(LE32(common::kMaxBlockSize + 1), {1}), STG_E_DOCFILECORRUPT, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> got;
        HRESULT hr = common::ReadBlock(StreamOf(c.bytes).Get(), got);
        EXPECT_EQ(hr, c.stream);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(got, c.payload);
        }

        auto r = NewRecordingUndo();
        r->Current() = c.bytes;
        got.clear();
        hr = common::ReadBlock(static_cast<IUndoBuffer*>(r.Get()), got);
        EXPECT_EQ(SUCCEEDED(hr), SUCCEEDED(c.stream));
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(got, c.payload);
        }
    }
}

// A damaged length must not make the reader ask for, and so allocate, more
// than the record really holds.
TEST(DataBlocks, ALongLengthIsReadInPieces)
{
    auto r = NewRecordingUndo();
    // Claims 48 << 20 = 50331648 bytes and holds 100.
    r->Current() = Cat(LE32(48u << 20), std::vector<uint8_t>(100, 1));
    std::vector<uint8_t> got;
    EXPECT_TRUE(FAILED(common::ReadBlock(static_cast<IUndoBuffer*>(r.Get()), got)));
    EXPECT_LE(r->largestRead, 64u * 1024);
    // Capacity, unlike size, also shows memory that was set aside and never filled.
    EXPECT_LE(got.capacity(), 256u * 1024);
}

TEST(UndoSlot, SaveWritesWhenAskedAndKeepsTheMarkUntilARecordIsWhole)
{
    const int kIfChanged = UNDO_SAVE_IF_MODIFIED | UNDO_BEGIN_OBJECT;
    static const struct {
        const char* what;
        int flags;
        bool modified;
        bool failWrites;
        HRESULT answer;
        bool writes;
        bool modifiedAfter;
    } kCases[] = {
        {"changed", kIfChanged, true, false, S_OK, true, false},
        {"unchanged, only changes asked for", kIfChanged, false, false, S_FALSE, false, false},
        {"unchanged, everything asked for", UNDO_BEGIN_OBJECT, false, false, S_OK, true, false},
        {"the write fails", kIfChanged, true, true, STG_E_MEDIUMFULL, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        auto r = NewRecordingUndo(42);
        r->failWrites = c.failWrites;
        common::UndoSlot slot;
        slot.modified = c.modified;
        // The writer puts two bytes, which is why a written record has size 2 below. S_FALSE is
        // the answer the unchanged row expects.
        const HRESULT hr = slot.Save(
            r.Get(), c.flags, [](IUndoBuffer* b) { return common::WriteExact(b, "ab", 2); }, S_FALSE);
        EXPECT_EQ(hr, c.answer);
        EXPECT_EQ(r->Record(42).size(), c.writes ? 2u : 0u);
        // After a failed write the mark has to stay, or the next save with UNDO_SAVE_IF_MODIFIED
        // would skip the object and its change would be missing from the undo data.
        EXPECT_EQ(slot.modified, c.modifiedAfter);
        // The ID comes first, so that a parent can name the object even
        // when it writes nothing.
        EXPECT_EQ(slot.id, 42);
        // The unchanged row must not begin a record, while a failing write has already begun one.
        // || binds tighter than ?:, so the fourth row gives 1.
        EXPECT_EQ(r->begun, c.writes || c.failWrites ? 1 : 0);
    }
}

TEST(UndoSlot, LoadReadsOnlyAStoredRecordUnlessToldTo)
{
    common::UndoSlot slot;
    slot.id = 5;
    int reads = 0;
    auto read = [&](IUndoBuffer*) {
        ++reads;
        return S_OK;
    };
    // A null buffer is refused without a call to read, which the count of 0 below also covers.
    EXPECT_EQ(slot.Load(nullptr, 0, read), E_POINTER);
    auto r = NewRecordingUndo();
    r->Record(5);  // begun, nothing written
    EXPECT_EQ(slot.Load(r.Get(), 0, read), S_OK);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(slot.Load(r.Get(), UNDO_LOAD_ALWAYS, read), S_OK);
    EXPECT_EQ(reads, 1);
    // read takes no bytes itself; one byte makes the record non-empty, which is enough for Load to
    // call it without UNDO_LOAD_ALWAYS.
    r->Record(5) = {1};
    EXPECT_EQ(slot.Load(r.Get(), 0, read), S_OK);
    EXPECT_EQ(reads, 2);
}

// Counts the change calls a data object makes to its holder. The unnamed namespace keeps this
// class apart from the different one of the same name in DataTypeTests.cpp, should both be linked
// into one program.
class SiteCounter : public kv::ComImpl<SiteCounter, IDataSite> {
public:
    HRESULT OnDataChange(ULONG, _IData*) noexcept override
    {
        ++calls;
        return S_OK;
    }
    int calls = 0;

protected:
    ~SiteCounter() override = default;
};

// A basic type's undo record is its stream form as one block; reading it
// back restores the value and tells the holder.
TEST(DataTypesUndo, TheRecordIsTheStreamFormAndComesBack)
{
    static const struct {
        const CLSID* clsid;
        const char16_t* value;
        const char16_t* other;
    } kCases[] = {
        {&CLSID_IntegerData, u"-42", u"7"},
        {&CLSID_DoubleData, u"1.25", u"9"},
        {&CLSID_StringData, u"Работа 1", u""},
        {&CLSID_BooleanData, u"1", u"0"},
        {&CLSID_DateTimeData, u"29.02.2024 13:45", u"01.01.2000"},
        {&CLSID_GuidData, u"{42780CF6-21D0-406A-A0D8-58E324CE15C1}", u""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(kv::ToUtf8(c.value));
        kv::ComPtr<_IData> d;
        ASSERT_EQ(CreateBasicData(*c.clsid, &d), S_OK);
        kv::ComPtr<IData> data;
        kv::ComPtr<IPersistUndo> undo;
        ASSERT_EQ(d->QueryInterface(IID_IData, data.PutVoid()), S_OK);
        ASSERT_EQ(d->QueryInterface(IID_IPersistUndo, undo.PutVoid()), S_OK);
        kv::ComPtr<SiteCounter> site;
        kv::CreateObject(site.ReleaseAndGetAddressOf());
        data->SetSite(site.Get(), 1);
        kv::Bstr value(c.value), other(c.other);
        ASSERT_EQ(d->put_String(value.Get()), S_OK);
        std::vector<BYTE> stream;
        ASSERT_EQ(SaveToBytes(data, stream), S_OK);

        auto r = NewRecordingUndo();
        // put_String above left the object modified, so this save writes even with
        // UNDO_SAVE_IF_MODIFIED.
        ASSERT_EQ(undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
        EXPECT_EQ(r->Current(), Cat(LE32(uint32_t(stream.size())), stream));

        ASSERT_EQ(d->put_String(other.Get()), S_OK);
        // Taken after put_String, so that the one further call expected below can come from
        // LoadUndo alone.
        const int calls = site->calls;
        ASSERT_EQ(undo->LoadUndo(r.Get(), 0), S_OK);
        std::vector<BYTE> back;
        ASSERT_EQ(SaveToBytes(data, back), S_OK);
        EXPECT_EQ(back, stream);
        EXPECT_EQ(site->calls, calls + 1);

        // A record cut short leaves the value alone.
        r->Current().pop_back();
        // The object holds another value than the record does; if LoadUndo changed it before
        // noticing the missing last byte, back would differ from before.
        ASSERT_EQ(d->put_String(other.Get()), S_OK);
        std::vector<BYTE> before;
        ASSERT_EQ(SaveToBytes(data, before), S_OK);
        EXPECT_TRUE(FAILED(undo->LoadUndo(r.Get(), 0)));
        ASSERT_EQ(SaveToBytes(data, back), S_OK);
        EXPECT_EQ(back, before);
        // Detached while site still lives: site was declared after d, data and undo, so it goes
        // out of scope before them.
        data->SetSite(nullptr, 0);
    }
}

}  // namespace
