// The converter's data cache: its pools, the "Cache" stream it saves and
// loads, damaged streams that leave it as it was, and the host's DataCache
// reading the same streams.
#include "DataCache.h"
#include "StreamOnHeap.h"

#include "common/testing/MemoryStreams.h"
#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <gtest/gtest.h>

#include <cstring>

namespace pellix::test {
namespace {

using common::testing::AllBytes;
using common::testing::StreamOf;

// Fixture for tests that judge a cache mostly by the bytes it saves: two caches count as equal
// when Saved gives the same vector. The helpers check with EXPECT rather than ASSERT, because
// gtest's ASSERT macros return without a value and so work only in void functions.
class DataCacheTest : public ::testing::Test {
protected:
    // The count is taken before the test body, and TearDown runs after the body's locals are gone,
    // so a ComPtr held in a test is already released when the two counts are compared. Keeping a
    // pointer in the fixture itself would break this.
    void SetUp() override { m_live = kv::LiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(kv::LiveObjectCount(), m_live) << "an object was not released"; }

    static kv::ComPtr<CDataCache> NewCache()
    {
        kv::ComPtr<CDataCache> cache;
        EXPECT_EQ(kv::CreateObject(&cache), S_OK);
        return cache;
    }
    // It takes the global interface rather than CDataCache, so the same helper serves the host's
    // cache in the last test.
    static std::vector<uint8_t> Saved(::IDataCache* cache)
    {
        auto out = StreamOf({});
        EXPECT_EQ(cache->Save(out), S_OK);
        return AllBytes(out);
    }
    static int SetText(::IDataCache* cache, const char16_t* text)
    {
        kv::Bstr b(text);
        // Starts at -1, which no pool uses as an index, so a call that fails to set it shows up in
        // the caller's comparison.
        int index = -1;
        EXPECT_EQ(cache->SetBSTR(b.Get(), &index), S_OK);
        return index;
    }
    // A cache holding one entry in each pool.
    static kv::ComPtr<CDataCache> FilledCache()
    {
        // Each value is the first of its pool and gets index 0, so the one index variable can be
        // reused and its value ignored.
        auto cache = NewCache();
        int index = 0;
        cache->SetGUID(kv::MakeGuid("01020304-0506-0708-090A-0B0C0D0E0F10"), &index);
        SetText(cache, u"Смета");
        unsigned char font[common::kFontRecordSize];
        // Rising bytes instead of a uniform fill, so a font record read from the wrong offset
        // would not compare equal.
        for (size_t i = 0; i < sizeof font; ++i)
            font[i] = uint8_t(i);
        cache->SetLOGFONT(font, &index);
        return cache;
    }

private:
    long m_live = 0;
};

TEST_F(DataCacheTest, AFreshCacheSavesAsTheVersionAndThreeZeroCounts)
{
    // 13 bytes: one for the version, then a 4-byte count each for GUIDs, strings and fonts.
    EXPECT_EQ(Saved(NewCache()), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(DataCacheTest, EqualValuesShareAnIndex)
{
    auto cache = NewCache();
    EXPECT_EQ(SetText(cache, u"A"), 0);
    // Strings are matched by exact case, so "a" gets an entry of its own, and the repeated "A"
    // below returns 0 without growing the pool. The empty string is an entry like the others and
    // takes index 2.
    EXPECT_EQ(SetText(cache, u"a"), 1);
    EXPECT_EQ(SetText(cache, u"A"), 0);
    EXPECT_EQ(SetText(cache, u""), 2);
    const auto bytes = Saved(cache);
    // The strings: count 3, then "A", "a" and the empty one as length 0.
    const std::vector<uint8_t> strings = {3, 0, 0, 0, 1, 0, 0, 0, 'A', 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0, 0};
    // Offset 5 skips the version byte and the GUID count, which is 0 here. The 20 expected bytes
    // are 4 for the count, 6 each for "A" and "a", and 4 for the empty string's length.
    EXPECT_TRUE(std::equal(strings.begin(), strings.end(), bytes.begin() + 5));

    int index = -1;
    // Indices are counted per pool: this first GUID gets 0 although three strings are already
    // stored. The next one differs in its last digit only and must not be taken for the same
    // value.
    const GUID g = kv::MakeGuid("11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(cache->SetGUID(g, &index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(cache->SetGUID(kv::MakeGuid("11111111-2222-3333-4444-555555555556"), &index), S_OK);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(cache->SetGUID(g, &index), S_OK);
    EXPECT_EQ(index, 0);
}

TEST_F(DataCacheTest, ArgumentsOutsideThePoolsAreRefused)
{
    auto cache = FilledCache();
    GUID g{};
    kv::Bstr text;
    unsigned char font[common::kFontRecordSize];
    int index = 0;
    // Index 0 has to succeed first. It shows that the pool holds one entry, so the refusals below
    // come from the argument and not from an empty cache.
    EXPECT_EQ(cache->GetGUID(0, &g), S_OK);
    EXPECT_EQ(cache->GetGUID(1, &g), E_INVALIDARG);  // the pool's size
    EXPECT_EQ(cache->GetGUID(-1, &g), E_INVALIDARG);
    EXPECT_EQ(cache->GetGUID(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->GetBSTR(1, &text), E_INVALIDARG);
    EXPECT_EQ(cache->GetBSTR(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->GetLOGFONT(1, font), E_INVALIDARG);
    EXPECT_EQ(cache->GetLOGFONT(0, nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->SetGUID(g, nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->SetBSTR(nullptr, &index), E_INVALIDARG);
    EXPECT_EQ(cache->SetLOGFONT(nullptr, &index), E_INVALIDARG);
    EXPECT_EQ(cache->SetLOGFONT(font, nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->Load(nullptr), E_INVALIDARG);
    EXPECT_EQ(cache->Save(nullptr), E_INVALIDARG);
}

TEST_F(DataCacheTest, ItAnswersItsOwnIdentifierOnly)
{
    auto cache = NewCache();
    kv::ComPtr<IDataCache> own;
    kv::ComPtr<::IDataCache> common;
    EXPECT_EQ(cache->QueryInterface(IDataCache::iid, reinterpret_cast<void**>(&own)), S_OK);
    // CDataCache converts to ::IDataCache*, as the calls to Saved show, yet QueryInterface refuses
    // that interface's identifier. Code that wants the global interface from this class must
    // convert the pointer instead of asking for it.
    EXPECT_EQ(cache->QueryInterface(::IDataCache::iid, reinterpret_cast<void**>(&common)), E_NOINTERFACE);
}

TEST_F(DataCacheTest, SaveThenLoadGivesTheSamePools)
{
    const auto bytes = Saved(FilledCache());
    auto copy = NewCache();
    // Gives the cache a string of its own first. Load must replace the pools and not add to them;
    // otherwise the saved copy would hold two strings and differ from the source bytes.
    SetText(copy, u"replaced");
    ASSERT_EQ(copy->Load(StreamOf(bytes)), S_OK);
    EXPECT_EQ(Saved(copy), bytes);
    kv::Bstr text;
    ASSERT_EQ(copy->GetBSTR(0, &text), S_OK);
    EXPECT_EQ(std::u16string(text.Get()), u"Смета");

    // The version byte is not looked at.
    auto seven = bytes;
    seven[0] = 7;
    auto other = NewCache();
    ASSERT_EQ(other->Load(StreamOf(seven)), S_OK);
    // The comparison is with the bytes that start with 1: the 7 that was loaded is not kept, and
    // Save writes its own version.
    EXPECT_EQ(Saved(other), bytes);
}

TEST_F(DataCacheTest, ADamagedStreamIsRefusedAndThePoolsStayAsTheyWere)
{
    // The offsets follow from FilledCache: 1 version byte, then 4 + 16 bytes of GUIDs up to 21,
    // then 4 for the string count, 4 for the length and 10 for five UTF-16 letters up to 39.
    // Changing the text in FilledCache moves the font offset and the patches below with it.
    const auto good = Saved(FilledCache());  // GUIDs at 1, strings at 21, fonts at 39
    // Overwrites bytes in place and never lengthens the stream, so each patched case keeps its
    // size and only the number at that offset is wrong.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto v = good;
        std::copy(bytes.begin(), bytes.end(), v.begin() + ptrdiff_t(at));
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Numbers are little-endian: {1, 0, 1, 0} is 65,537, and a length ending in 0x40 is 2^30
    // units, or 2^31 bytes, too many for a signed 32-bit size. With a GUID count of 2, bytes 21 to
    // 36 pass for the second GUID, and the string count is then taken from bytes 37 to 40 (30 04
    // 01 00), which is 66,608.
    std::vector<Case> cases = {
        {"GUID count -1", patched(1, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"GUID count beyond the stream", patched(1, {2, 0, 0, 0})},
        {"GUID count beyond a 16-bit index", patched(1, {1, 0, 1, 0})},
        {"string count -1", patched(21, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"string length 2^30", patched(25, {0, 0, 0, 0x40})},
        {"string length -1", patched(25, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"string length beyond the stream", patched(25, {40, 0, 0, 0})},
        {"font count -1", patched(39, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"font count beyond the stream", patched(39, {2, 0, 0, 0})},
    };
    // Tries each shorter length, from the empty stream to one byte missing, so a cut inside any
    // field or between two pools is covered.
    for (size_t cut = 0; cut < good.size(); ++cut)
        cases.push_back({"cut short", {good.begin(), good.begin() + ptrdiff_t(cut)}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.bytes.size());
        auto cache = NewCache();
        SetText(cache, u"kept");
        // Taken after "kept" is stored and compared after the failed Load. Some cases fail only in
        // the font pool, when GUIDs and strings have been read, so Load may not change the live
        // pools before the whole stream has proved good.
        const auto before = Saved(cache);
        EXPECT_TRUE(FAILED(cache->Load(StreamOf(c.bytes))));
        EXPECT_EQ(Saved(cache), before);
    }
}

TEST_F(DataCacheTest, AStreamThatCannotTellItsSizeIsReadAsItsBytesArrive)
{
    // The heap stream answers neither Seek nor Stat: only the limits and the
    // bytes themselves stop a damaged count.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    };
    // In the second case the count bytes 0, 0, 1, 0 make 65,536, whose last index, 65,535, still
    // fits in 16 bits, so it is the missing data that must end the load. The two string cases hold
    // one string each, with a length and no text after it.
    const Case cases[] = {
        {"sound", Saved(FilledCache()), true},
        {"65,536 GUIDs announced, none there", {1, 0, 0, 1, 0}, false},
        {"a string of 2^24 units announced", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, false},
        {"a string of 2^30 units", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStreamOnHeap heap(c.bytes.size());
        ASSERT_EQ(heap.Write(c.bytes.data(), ULONG(c.bytes.size()), nullptr), S_OK);
        // Writing leaves the position behind the last byte; without going back to 0, Load would
        // find nothing to read.
        heap.SetPosition(0);
        auto cache = NewCache();
        EXPECT_EQ(SUCCEEDED(cache->Load(&heap)), c.loads);
        if (c.loads) {
            EXPECT_EQ(Saved(cache), c.bytes);
        }
    }
}

TEST_F(DataCacheTest, TheHostsCacheAndThisOneReadEachOthersStreams)
{
    // COM must be initialised on this thread before CoCreateInstance. S_OK also means that it was
    // not initialised already, which would give S_FALSE.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        // The inner block makes the host's object and the other pointers go out of scope before
        // CoUninitialize, after which the host's module may no longer be loaded.
        kv::ComPtr<::IDataCache> host;
        ASSERT_EQ(CoCreateInstance(CLSID_DataCache, nullptr, CLSCTX_INPROC_SERVER, ::IDataCache::iid,
                                   reinterpret_cast<void**>(&host)),
                  S_OK);
        const auto ours = Saved(FilledCache());
        ASSERT_EQ(host->Load(StreamOf(ours)), S_OK);
        // Index 1 shows that the host took over our string as entry 0 and added the new one after
        // it.
        EXPECT_EQ(SetText(host, u"Фундаменты"), 1);
        const auto hosts = Saved(host);
        auto back = NewCache();
        ASSERT_EQ(back->Load(StreamOf(hosts)), S_OK);
        EXPECT_EQ(Saved(back), hosts);
        kv::Bstr text;
        ASSERT_EQ(back->GetBSTR(1, &text), S_OK);
        EXPECT_EQ(std::u16string(text.Get()), u"Фундаменты");
    }
    CoUninitialize();
}

}  // namespace
}  // namespace pellix::test
