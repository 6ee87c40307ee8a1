/*
 * Checks how job lines are written to a stream and read back, including streams of older versions
 * and damaged ones. The fixture registers the job line's class object, which loading needs to
 * create sub-lines. Good streams are compared byte for byte after a round trip, with and without a
 * GUID cache and through both kinds of stream. Older layouts are put together by hand with Bytes,
 * and the remaining tests feed in cut, oversized or too deeply nested data and expect a refusal.
 */
#include "JobLineStreamFuzz.h"
#include "TestSupport.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <cstring>

using namespace brask;
using brask::test::NewJobLine;
using brask::test::SaveToStream;
using common::testing::Contents;
using common::testing::Position;
using common::testing::StreamOf;

namespace {

// Builds streams field by field, as older versions wrote them.
class Bytes {
public:
    // Each writer copies the value's memory as it stands, so the bytes come out in the machine's
    // little-endian order, and returns the object so that calls can be chained.
    Bytes& U8(uint8_t v) { return Raw(&v, 1); }
    Bytes& U16(uint16_t v) { return Raw(&v, 2); }
    Bytes& I32(int32_t v) { return Raw(&v, 4); }
    Bytes& F64(double v) { return Raw(&v, 8); }
    Bytes& Guid(const GUID& g) { return Raw(&g, 16); }
    // The arguments follow the member order of SYSTEMTIME, with the day of week before the day;
    // the record takes 16 bytes.
    Bytes& Rec(WORD y, WORD m, WORD dow, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
    {
        const WORD f[8] = {y, m, dow, d, h, mi, s, ms};
        return Raw(f, 16);
    }
    Bytes& Str(std::u16string_view s)
    {
        // The length counts UTF-16 units, not bytes, and no terminator follows: 1.1 is written as
        // the number 3 and then 6 bytes.
        I32(int32_t(s.size()));
        return Raw(s.data(), s.size() * 2);
    }
    Bytes& Raw(const void* p, size_t n)
    {
        auto* b = static_cast<const uint8_t*>(p);
        data.insert(data.end(), b, b + n);
        return *this;
    }
    // Fields 1 to 27, common to every version.
    Bytes& Head(uint8_t version, const GUID& id)
    {
        U8(version).Guid(id).Str(u"1.1").Str(u"E1-2").Str(u"Кладка").F64(12.5).Str(u"м3");
        Rec(0, 0, 0, 4, 0, 0, 0, 0).Str(u"4дн");
        for (int i = 0; i < 6; ++i)
            Rec(2001, 2, 0, WORD(1 + i));
        U8(1).U8(0);
        for (int i = 0; i < 5; ++i)
            F64(100 + i);
        // These are 3 brigades, 2 machines written twice, and a fourth number that fills the place
        // where the writer puts half of the labour value.
        I32(3).I32(2).I32(2).I32(0);
        return F64(1.5).F64(2.5).F64(3.5);
    }
    std::vector<uint8_t> data;
};

class JobLineStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sub-lines are created by class ID, as the registry would do.
        kv::ComPtr<IClassFactory> factory;
        kv::ClassObjectOf<CJobLine>(IID_IClassFactory, factory.PutVoid());
        // The cookie is kept because TearDown needs it to withdraw this registration; otherwise it
        // would last beyond the test.
        CoRegisterClassObject(CLSID_QMPlanJobLine, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_Cookie);
    }
    void TearDown() override { CoRevokeClassObject(m_Cookie); }
    DWORD m_Cookie = 0;
};

// A data cache of GUIDs only, as lines use it.
class CGuidCache : public kv::ComImpl<CGuidCache, IDataCache> {
public:
    HRESULT GetGUID(int i, GUID* g) noexcept override
    {
        // The sign is tested first, since a negative index converted to size_t would become a huge
        // number.
        if (i < 0 || size_t(i) >= guids.size())
            return E_INVALIDARG;
        *g = guids[size_t(i)];
        return S_OK;
    }
    HRESULT SetGUID(GUID g, int* i) noexcept override
    {
        // A GUID already present gives its old index back, so equal classes share one entry and
        // saving again with the same cache writes the same indexes.
        for (size_t k = 0; k < guids.size(); ++k)
            if (guids[k] == g) {
                *i = int(k);
                return S_OK;
            }
        guids.push_back(g);
        *i = int(guids.size() - 1);
        return S_OK;
    }
    // Only the GUID calls are implemented; the others fail, so a line that used them would show up
    // in the tests.
    HRESULT GetBSTR(int, BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetBSTR(BSTR, int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetLOGFONT(int, unsigned char*) noexcept override { return E_NOTIMPL; }
    HRESULT SetLOGFONT(unsigned char*, int*) noexcept override { return E_NOTIMPL; }
    HRESULT Load(IStream*) noexcept override { return E_NOTIMPL; }
    HRESULT Save(IStream*) noexcept override { return E_NOTIMPL; }
    std::vector<GUID> guids;

protected:
    // The destructor is protected, so the object can't be deleted directly or placed on the stack
    // and ends through its reference count.
    ~CGuidCache() override = default;
};

std::string Hex(const uint8_t* p, size_t n)
{
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i)
            s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Offset of field 23 in a line whose texts of fields 3 to 9 are empty.
constexpr size_t kQuantitiesOffset = 1 + 16 + 4 * 3 + 8 + 4 + 16 + 4 + 6 * 16 + 2 + 5 * 8;

}  // namespace

TEST_F(JobLineStream, QuantityBlocksCarryMachinesTwiceAndHalfOfLabour)
{
    // In the second row -1 appears twice as FF FF FF FF, and 9A 99 99 99 is the low half of the
    // double 0.1. For 1.5 the low half is all zeros.
    struct Case {
        int brigades, machines;
        double labour;
        const char* hex;
    } cases[] = {
        {3, 2, 1.5, "03 00 00 00 02 00 00 00 02 00 00 00 00 00 00 00"},
        {1, -1, 0.1, "01 00 00 00 FF FF FF FF FF FF FF FF 9A 99 99 99"},
        {0, 0, 0, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        // The first texts of this line must stay empty, because the fixed offset holds only then;
        // it works out at 199 bytes.
        auto line = NewJobLine();
        line->put_BrigadesQuantity(c.brigades);
        line->put_MachinesQuantity(c.machines);
        line->m_Labour = c.labour;
        auto s = SaveToStream(line.Get());
        ASSERT_GT(Contents(s.Get()).size(), kQuantitiesOffset + 16);
        EXPECT_EQ(Hex(Contents(s.Get()).data() + kQuantitiesOffset, 16), c.hex);
        auto back = NewJobLine();
        ASSERT_EQ(back->Load(s.Get(), nullptr), S_OK);
        EXPECT_EQ(back->m_BrigadesQuantity, c.brigades);
        EXPECT_EQ(back->m_MachinesQuantity, c.machines);
        // An exact comparison is right here: half of the labour value in this block would not be
        // enough to restore 0.1, so the whole value must have been stored as well.
        EXPECT_EQ(back->m_Labour, c.labour);
    }
}

TEST_F(JobLineStream, NewLineRoundTripsByteForByte)
{
    auto line = NewJobLine();
    auto first = SaveToStream(line.Get());
    // The first byte is the format version that the writer uses.
    EXPECT_EQ(Contents(first.Get())[0], 15);
    auto back = NewJobLine();
    ASSERT_EQ(back->Load(first.Get(), nullptr), S_OK);
    EXPECT_EQ(Position(first.Get()), Contents(first.Get()).size()) << "the reader stops where the writer stopped";
    GUID a{}, b{};
    line->GetID(&a);
    back->GetID(&b);
    EXPECT_EQ(a, b);
    // The array counts from 0, so index 6 is the cell called Text7.
    EXPECT_EQ(kv::ToUtf8(back->Rare().m_Texts[6]), "Создание");
    EXPECT_EQ(back->m_pRare, nullptr) << "the rarely set fields read back as the shared defaults";
    EXPECT_EQ(Contents(SaveToStream(back.Get()).Get()), Contents(first.Get()));
}

TEST_F(JobLineStream, FilledLineWithSubLinesRoundTripsByteForByte)
{
    auto line = NewJobLine();
    line->put_Name(kv::Bstr(u"Монтаж"));
    line->put_Duration(kv::Bstr(u"12"));
    line->put_Delay(kv::Bstr(u"-3дн"));
    line->put_MileStone(2);
    line->SetPerformedMinutes(480);
    // 0x101 has a bit above the low byte, so reading it back gives 1 and shows what the stream
    // drops.
    line->put_SelectingFilterFlag(0x101);
    line->put_Description(kv::Bstr(u"описание"));
    line->put_AltCode(kv::Bstr(u"ALT"));
    line->SetOuterJob(1);
    line->SetOuterJobFilePath(kv::Bstr(u"..\\other.kvt"));
    for (int i = 0; i < 22; ++i)
        line->m_Performance.Set(size_t(i), i * 0.25);
    // The sub-lines are appended in the order A, B, and the check for B further down proves that
    // this order survives.
    for (int k = 0; k < 2; ++k) {
        auto sub = NewJobLine();
        sub->put_Code(kv::Bstr(k ? u"B" : u"A"));
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        iss.iPos = ISP_LAST;
        ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    }
    size_t sizeWithout = 0;
    // The pass without a cache has to come first, since it records the size that the pass with a
    // cache is compared with.
    for (bool withCache : {false, true}) {
        kv::ComPtr<CGuidCache> cache;
        if (withCache)
            kv::CreateObject(cache.ReleaseAndGetAddressOf());
        auto s = SaveToStream(line.Get(), cache.Get());
        auto back = NewJobLine();
        // A stream written with a cache holds indexes in place of classes, so it can be read only
        // with the cache that gave them out.
        ASSERT_EQ(back->Load(s.Get(), cache.Get()), S_OK);
        ASSERT_NE(back->m_pRare, nullptr);
        EXPECT_EQ(kv::ToUtf8(back->Rare().m_AltCode), "ALT");
        EXPECT_EQ(Contents(SaveToStream(back.Get(), cache.Get()).Get()), Contents(s.Get()));
        auto lent = NewJobLine();
        ASSERT_EQ(lent->Load(common::testing::LendingStreamOf(Contents(s.Get())).Get(), cache.Get()), S_OK);
        EXPECT_EQ(Contents(SaveToStream(lent.Get(), cache.Get()).Get()), Contents(s.Get())) << "from lent bytes";
        EXPECT_EQ(back->m_SelectingFilterFlag, 1) << "only the low byte is stored";
        EXPECT_EQ(back->m_Delay.wMonth, 1);
        EXPECT_EQ(kv::ToUtf8(back->m_DelayText), "-3дн");
        EXPECT_EQ(back->Rare().m_lOuterJob, 1);
        tagCAUNK subs{};
        back->GetSubLines(GUID_NULL, &subs, 1);
        ASSERT_EQ(subs.cElems, 2u);
        kv::ComPtr<IPlanJobLine> second;
        subs.pElems[1]->QueryInterface(IID_IPlanJobLine, second.PutVoid());
        kv::Bstr code;
        second->GetCode(&code);
        EXPECT_EQ(code.Utf8(), "B");
        // Each sub-line in the array came with a reference, which is released before the array
        // itself is freed.
        for (ULONG i = 0; i < subs.cElems; ++i)
            subs.pElems[i]->Release();
        CoTaskMemFree(subs.pElems);
        if (withCache) {
            EXPECT_EQ(cache->guids.size(), 1u) << "both sub-lines share one class index";
            // Each of the two sub-lines saves 14 bytes, a 16-byte class ID against a 2-byte index,
            // so the stream is 28 bytes shorter.
            EXPECT_EQ(sizeWithout - Contents(s.Get()).size(), 2u * (16 - 2)) << "a class is a 2-byte index";
        } else {
            sizeWithout = Contents(s.Get()).size();
        }
    }
}

TEST_F(JobLineStream, OlderVersionsLoadAsTheirFieldsAllow)
{
    const GUID id = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    // Version 1: an idle-time list after the ID cell, nothing after the sub-lines.
    Bytes v1;
    // The number 2 announces two idle periods, each made of a start, a finish and a type. The
    // 16-bit zero at the end is the count of sub-lines.
    v1.Head(1, id).Guid(GUID_NULL).I32(2);
    v1.Rec(0, 0, 0, 1).Rec(0, 0, 0, 2).I32(7);
    v1.Rec(0, 0, 0, 3).Rec(0, 0, 0, 4).I32(8);
    v1.U16(0);
    // Version 4: milestone and constraint date, but no calculation type, delay or side.
    Bytes v4;
    // The number 2 is the milestone, and the record after it is the constraint date, 4 March 2002.
    v4.Head(4, id).Guid(GUID_NULL).I32(2).Rec(2002, 3, 0, 4).U16(0);
    // Version 11: everything up to the calendar settings text.
    Bytes v11;
    // After the ID cell come calculation type 3, a delay of 2 days, the side, milestone 1 and an
    // empty constraint date. The next line starts with the conflict.
    v11.Head(11, id).Str(u"480").Guid(GUID_NULL).I32(3).Rec(0, 0, 0, 2).I32(JS_LATER).I32(1).Rec(0, 0, 0, 0);
    v11.I32(CT_TOO_EARLY).U16(0).Str(u"коммент").I32(5).I32(6).Str(u"5 дн").Str(u"6 дн").I32(0).F64(9.75).Str(u"смена");

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int calcType, side, milestone, conflict, idleCount, visible;
        WORD delayDays;
        const char* comment;
    } cases[] = {
        {"v1", v1.data, 1, JS_EARLY, 0, CT_NONE, 2, 1, 9, ""},
        {"v4", v4.data, 1, JS_EARLY, 2, CT_NONE, 0, 1, 9, ""},
        {"v11", v11.data, 3, JS_LATER, 1, CT_TOO_EARLY, 0, 0, 2, "коммент"},
    };
    for (Case& c : cases) {
        auto line = NewJobLine();
        // Values a version does not carry are left as they were.
        line->m_Delay.wDay = 9;
        // The calculation type is an exception: for versions 1 and 4 the table expects 1 and not
        // this 5, while the delay of 9 days stays. Version 11 carries both and replaces them.
        line->m_DurationCalcType = 5;
        line->put_PerformedVolume(77);
        line->SetOuterJob(1);
        auto s = StreamOf(c.bytes);
        ASSERT_EQ(line->Load(s.Get(), nullptr), S_OK) << c.what;
        // Ending exactly at the last byte shows that the reader took no field that the version
        // lacks and left none unread.
        EXPECT_EQ(Position(s.Get()), c.bytes.size()) << c.what;
        EXPECT_EQ(kv::ToUtf8(line->m_Name), "Кладка") << c.what;
        EXPECT_EQ(line->m_MachinesQuantity, 2) << c.what;
        EXPECT_EQ(line->m_DurationCalcType, c.calcType) << c.what;
        EXPECT_EQ(line->m_Side, c.side) << c.what;
        EXPECT_EQ(line->m_MileStone, c.milestone) << c.what;
        EXPECT_EQ(line->m_ConflictType, c.conflict) << c.what;
        EXPECT_EQ(int(line->Rare().m_IdleTimes.size()), c.idleCount) << c.what;
        EXPECT_EQ(line->m_Visible, c.visible) << c.what;
        EXPECT_EQ(line->m_Delay.wDay, c.delayDays) << c.what;
        EXPECT_EQ(kv::ToUtf8(line->m_Comment), c.comment) << c.what;
        EXPECT_EQ(line->Rare().m_PerformedVolume, 77) << c.what;
        EXPECT_EQ(kv::ToUtf8(line->Rare().m_Texts[6]), "Создание") << c.what;
        EXPECT_EQ(line->m_VolumeCalcType, 1) << c.what;
        EXPECT_EQ(line->Rare().m_lOuterJob, 0) << c.what << ": the outer-job fields are reset";
        GUID got{};
        line->GetID(&got);
        EXPECT_EQ(got, id);
    }
    // A fresh line reads version 1 again to look at the second idle period: days 3 and 4 with type
    // 8. The same line then loads version 4, so loading over earlier content is covered too.
    auto line = NewJobLine();
    ASSERT_EQ(line->Load(StreamOf(v1.data).Get(), nullptr), S_OK);
    SYSTEMTIME s{}, f{};
    int type = 0;
    ASSERT_EQ(line->GetIdleTime(1, &s, &f, &type), S_OK);
    EXPECT_EQ(s.wDay, 3);
    EXPECT_EQ(f.wDay, 4);
    EXPECT_EQ(type, 8);
    ASSERT_EQ(line->Load(StreamOf(v4.data).Get(), nullptr), S_OK);
    EXPECT_EQ(line->m_ConstraintDate.wYear, 2002);
}

TEST_F(JobLineStream, EveryTruncationIsRefused)
{
    auto line = NewJobLine();
    line->put_Name(kv::Bstr(u"Работа с подработой"));
    auto sub = NewJobLine();
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = sub.Get();
    ASSERT_EQ(line->InsertSubLine(&iss), S_OK);
    const std::vector<uint8_t> full = Contents(SaveToStream(line.Get()).Get());
    // The loop covers each length from 0 up to one byte short of the full stream, so cuts fall
    // inside numbers, texts and the sub-line alike.
    for (size_t n = 0; n < full.size(); ++n) {
        const std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        for (auto s : {StreamOf(cut), common::testing::LendingStreamOf(cut)}) {
            // Each attempt gets a new line, so nothing a failed load left behind can affect the
            // next one.
            auto back = NewJobLine();
            EXPECT_TRUE(FAILED(back->Load(s.Get(), nullptr))) << "cut at " << n << " of " << full.size();
        }
    }
    // The whole stream goes through the same check as the fuzzer uses. It aborts the process when
    // two readings disagree, so simply coming back from the call is the real result.
    EXPECT_EQ(test::FuzzJobLineStreamLoad(full.data(), full.size()), 0);
}

TEST_F(JobLineStream, DamagedLengthsAreRefused)
{
    struct Case {
        const char* what;
        int32_t length;
    } cases[] = {{"negative", -1}, {"beyond the stream", 0x10000}, {"huge", 0x7FFFFFFF}};
    for (const Case& c : cases) {
        Bytes b;
        // The damaged length takes the place of the first text, right after the version and the
        // ID. Only 64 bytes follow it, far fewer than the positive lengths claim.
        b.U8(15).Guid(GUID_NULL).I32(c.length);
        b.data.resize(b.data.size() + 64, 0x41);
        auto line = NewJobLine();
        EXPECT_TRUE(FAILED(line->Load(StreamOf(b.data).Get(), nullptr))) << c.what;
    }
    // A text longer than a job line keeps is refused before it is read, even
    // where the stream holds that many bytes.
    {
        // That is 8,388,609 units, or 16,777,218 bytes. The stream below really holds them, so the
        // refusal can't come from running out of data.
        const int32_t units = 0x800001;
        Bytes b;
        b.U8(15).Guid(GUID_NULL).I32(units);
        b.data.resize(b.data.size() + size_t(units) * 2, 0x41);
        auto line = NewJobLine();
        // A value set beforehand shows whether the reader touched the text before it refused the
        // length.
        line->m_Number = u"kept";
        EXPECT_TRUE(FAILED(line->Load(StreamOf(std::move(b.data)).Get(), nullptr)));
        EXPECT_TRUE(line->m_Number == u"kept") << "the text before was overwritten";
    }
    auto line = NewJobLine();
    EXPECT_EQ(line->Load(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(line->Save(nullptr, nullptr), E_INVALIDARG);
}

TEST_F(JobLineStream, ANestingTooDeepIsRefused)
{
    // A chain of job lines, each the only sub-line of the one before.
    auto top = NewJobLine();
    // This pointer walks down the chain, while the lines above stay alive through their parents up
    // to the top one.
    kv::ComPtr<CJobLine> parent = top;
    for (int level = 0; level < 250; ++level) {
        auto sub = NewJobLine();
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        ASSERT_EQ(parent->InsertSubLine(&iss), S_OK);
        parent = sub;
    }
    // Saving has to cope with all 251 lines, because the refusal under test belongs to loading.
    auto deep = SaveToStream(top.Get());
    auto back = NewJobLine();
    EXPECT_EQ(back->Load(deep.Get(), nullptr), E_FAIL);

    // A tree of ordinary depth loads.
    parent = nullptr;
    auto shallow = NewJobLine();
    parent = shallow;
    for (int level = 0; level < 20; ++level) {
        auto sub = NewJobLine();
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub.Get();
        ASSERT_EQ(parent->InsertSubLine(&iss), S_OK);
        parent = sub;
    }
    auto s = SaveToStream(shallow.Get());
    auto again = NewJobLine();
    EXPECT_EQ(again->Load(s.Get(), nullptr), S_OK);
    int count = 0;
    // The top line has just one direct sub-line, so a count of 20 shows that the call with 0 as
    // its last argument counts through all levels.
    again->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 20);
}
