// The time-division data in undo: the record's layout, what comes back, and
// what a damaged record leaves.
#include "recalc/TimeDivisionData.h"

#include "common/testing/RecordingUndo.h"
#include "idl/Undo.h"

#include <gtest/gtest.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <vector>

using namespace osgard;

namespace {

SYSTEMTIME Day(int day)
{
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 3;
    st.wDay = WORD(day);
    return st;
}

struct Object {
    Object()
    {
        EXPECT_EQ(CreateTimeDivisionData(ITimeDivisionData::iid, td.PutVoid()), S_OK);
        undo = td.As<IPersistUndo>();
    }
    std::vector<uint8_t> Stream()
    {
        kv::ComPtr<IStream> s;
        EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.GetAddressOf()), S_OK);
        EXPECT_EQ(td->Save(s), S_OK);
        LARGE_INTEGER zero{};
        s->Seek(zero, STREAM_SEEK_SET, nullptr);
        std::vector<uint8_t> out(4096);
        ULONG got = 0;
        s->Read(out.data(), ULONG(out.size()), &got);
        out.resize(got);
        return out;
    }
    int Size()
    {
        int n = -1;
        td->GetSize(&n);
        return n;
    }
    kv::ComPtr<ITimeDivisionData> td;
    kv::ComPtr<IPersistUndo> undo;
};

// The record is a version byte (1), then what the stream holds after its
// own int32 version: count, mode and the periods.
TEST(TimeDivisionUndo, TheRecordFollowsTheStreamAndBringsTheModeBack)
{
    Object o;
    o.td->SetMode(1);
    STimeDivision a{Day(1), Day(3), 4}, b{Day(5), Day(6), 1.5};
    ASSERT_EQ(o.td->Set(&a), S_OK);
    ASSERT_EQ(o.td->Set(&b), S_OK);
    const std::vector<uint8_t> stream = o.Stream();
    ASSERT_EQ(stream.size(), 12u + 2 * 40u);

    auto r = common::testing::NewRecordingUndo(3);
    ASSERT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT), S_OK);
    std::vector<uint8_t> expected = {1};
    expected.insert(expected.end(), stream.begin() + 4, stream.end());
    EXPECT_EQ(r->Current(), expected);
    EXPECT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_EQ(r->Current(), expected) << "nothing changed since the record";

    o.td->SetMode(0);  // clears the periods
    ASSERT_EQ(o.Size(), 0);
    ASSERT_EQ(o.undo->LoadUndo(r.Get(), 0), S_OK);
    EXPECT_EQ(o.Stream(), stream);
}

TEST(TimeDivisionUndo, DamagedRecords)
{
    Object o;
    STimeDivision a{Day(1), Day(3), 4}, b{Day(5), Day(6), 1.5};
    o.td->Set(&a);
    o.td->Set(&b);
    auto r = common::testing::NewRecordingUndo(3);
    ASSERT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT), S_OK);
    const std::vector<uint8_t> record = r->Current();

    // The object is empty before each load: a refused record leaves it so,
    // a record cut inside the periods keeps those before the cut.
    static const struct {
        const char* what;
        size_t keep;  // bytes of the record kept
        uint8_t version;
        bool fails;
        int periods;
    } kCases[] = {
        {"another version", 9 + 80, 2, true, 0},
        {"cut inside the mode", 7, 1, true, 0},
        {"cut inside the second period", 9 + 40 + 10, 1, false, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        r->Current().assign(record.begin(), record.begin() + c.keep);
        r->Current()[0] = c.version;
        o.td->Clear();
        const HRESULT hr = o.undo->LoadUndo(r.Get(), 0);
        EXPECT_EQ(FAILED(hr), c.fails);
        EXPECT_EQ(o.Size(), c.periods);
    }
}

}  // namespace
