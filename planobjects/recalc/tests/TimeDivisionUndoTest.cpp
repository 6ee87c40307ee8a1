// The time-division data in undo: the record's layout, what comes back, and
// what a damaged record leaves.
#include "recalc/TimeDivisionData.h"

#include "idl/Undo.h"

#include <gtest/gtest.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstring>
#include <vector>

using namespace osgard;

namespace {

class Record : public kv::ComImpl<Record, IUndoBuffer, IUndoStorage> {
public:
    HRESULT NewObjectID(int* id) noexcept override
    {
        *id = 3;
        return S_OK;
    }
    HRESULT BeginObject(int) noexcept override
    {
        bytes.clear();
        return S_OK;
    }
    HRESULT Read(void* pv, ULONG cb) noexcept override
    {
        if (cb > bytes.size() - pos)
            return E_FAIL;
        std::memcpy(pv, bytes.data() + pos, cb);
        pos += cb;
        return S_OK;
    }
    HRESULT ReadString(LPWSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT Write(const void* pv, ULONG cb) noexcept override
    {
        auto p = static_cast<const uint8_t*>(pv);
        bytes.insert(bytes.end(), p, p + cb);
        return S_OK;
    }
    HRESULT WriteString(LPCWSTR) noexcept override { return E_NOTIMPL; }
    HRESULT HasObject(int) noexcept override { return bytes.empty() ? S_FALSE : S_OK; }
    HRESULT OpenObject(int, IUndoBuffer** out) noexcept override
    {
        pos = 0;
        AddRef();
        *out = this;
        return S_OK;
    }
    std::vector<uint8_t> bytes;
    size_t pos = 0;

protected:
    ~Record() override = default;
};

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

    kv::ComPtr<Record> r;
    ASSERT_EQ(kv::CreateObject(r.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT), S_OK);
    std::vector<uint8_t> expected = {1};
    expected.insert(expected.end(), stream.begin() + 4, stream.end());
    EXPECT_EQ(r->bytes, expected);
    EXPECT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT | UNDO_SAVE_IF_MODIFIED), S_OK);
    EXPECT_EQ(r->bytes, expected) << "nothing changed since the record";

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
    kv::ComPtr<Record> r;
    ASSERT_EQ(kv::CreateObject(r.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(o.undo->SaveUndo(r.Get(), UNDO_BEGIN_OBJECT), S_OK);
    const std::vector<uint8_t> record = r->bytes;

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
        r->bytes.assign(record.begin(), record.begin() + c.keep);
        r->bytes[0] = c.version;
        o.td->Clear();
        const HRESULT hr = o.undo->LoadUndo(r.Get(), 0);
        EXPECT_EQ(FAILED(hr), c.fails);
        EXPECT_EQ(o.Size(), c.periods);
    }
}

}  // namespace
