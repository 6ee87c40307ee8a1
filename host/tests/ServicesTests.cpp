// The small host services: the data cache, the outer objects, the settings
// store and the data-type registry.
#include "DataCache.h"
#include "DataTypes.h"
#include "Services.h"
#include "Stream.h"
#include "common/testing/MemoryStreams.h"

#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

using namespace kvhost;

namespace {

// Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
// that returns one.
kv::ComPtr<IDataCache> NewCache()
{
    kv::ComPtr<IDataCache> c;
    EXPECT_EQ(kv::CreateInstance<CDataCache>(IID_IDataCache, c.PutVoid()), S_OK);
    return c;
}

// The cache's whole stream as bytes, which lets the tests compare two caches or damage a stored
// one at a known offset.
std::vector<BYTE> Saved(IDataCache* c)
{
    kv::ComPtr<IStream> s = common::testing::StreamOf({});
    EXPECT_EQ(c->Save(s.Get()), S_OK);
    return common::testing::AllBytes(s.Get());
}

// Strings and GUIDs are numbered separately, each from 0 in the order of first use. Setting a
// value again gives back its earlier index.
TEST(DataCache, EqualValuesShareAnIndexAndDifferentOnesDoNot)
{
    auto c = NewCache();
    struct Case {
        const char16_t* text;
        int index;
    } cases[] = {{u"A", 0}, {u"a", 1}, {u"A", 0}, {u"", 2}, {u"Работа", 3}, {u"", 2}};
    // "A" and "a" get different indexes, so case counts here, and the empty string is a value like
    // the others: it takes index 2 and is found there again at the end.
    for (const auto& k : cases) {
        // Starts at -1, which is no valid index, so a call that leaves it unset is noticed.
        int i = -1;
        kv::Bstr b(k.text);
        ASSERT_EQ(c->SetBSTR(b.Get(), &i), S_OK);
        EXPECT_EQ(i, k.index) << kv::ToUtf8(k.text);
    }
    GUID g1 = kv::MakeGuid("{11111111-2222-3333-4444-555555555555}"), g2{};
    int i1 = -1, i2 = -1, i3 = -1;
    c->SetGUID(g1, &i1);
    c->SetGUID(g2, &i2);
    c->SetGUID(g1, &i3);
    EXPECT_EQ(i1, 0);
    EXPECT_EQ(i2, 1);
    EXPECT_EQ(i3, 0);
    GUID out{};
    // Two GUIDs are stored, so 2 is the first index past the end.
    EXPECT_EQ(c->GetGUID(2, &out), E_INVALIDARG);
    EXPECT_EQ(c->GetGUID(-1, &out), E_INVALIDARG);
}

// The index of a value set after a load is that of its first equal entry in
// the loaded pools, whatever was set before the load.
TEST(DataCache, SetAfterALoadNamesTheFirstEqualLoadedEntry)
{
    // Texts "x", "y", "x" and GUIDs g, h, g, as a damaged or foreign writer may store them.
    const GUID g = kv::MakeGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}");
    const GUID h = kv::MakeGuid("{11111111-2222-3333-4444-555555555555}");
    // The stream is built by hand: one leading byte, then a pool count of 3 as four bytes, low
    // byte first, and the three GUIDs of 16 bytes.
    std::vector<BYTE> bytes = {1, 3, 0, 0, 0};
    for (const GUID* id : {&g, &h, &g})
        bytes.insert(bytes.end(), reinterpret_cast<const BYTE*>(id), reinterpret_cast<const BYTE*>(id) + 16);
    // The string pool has its own count. Each string is its length in UTF-16 units followed by the
    // units, so "x" is 1, 0, 0, 0, 'x', 0.
    bytes.insert(bytes.end(), {3, 0, 0, 0});
    for (char c : {'x', 'y', 'x'})
        bytes.insert(bytes.end(), {1, 0, 0, 0, BYTE(c), 0});
    // The third pool, the fonts, is empty and consists of its count alone.
    bytes.insert(bytes.end(), {0, 0, 0, 0});

    auto c = NewCache();
    int i = -1;
    kv::Bstr before(u"before");
    // These two values are there to be forgotten: the load replaces the pools, so afterwards
    // "before" is a new string and h has its place in the loaded pool, 1, not the 0 it had.
    ASSERT_EQ(c->SetBSTR(before.Get(), &i), S_OK);
    ASSERT_EQ(c->SetGUID(h, &i), S_OK);
    kv::ComPtr<IStream> s = common::testing::StreamOf(bytes);
    ASSERT_EQ(c->Load(s), S_OK);

    struct Case {
        const char16_t* text;
        int index;
    } texts[] = {{u"x", 0}, {u"y", 1}, {u"before", 3}, {u"z", 4}, {u"before", 3}, {u"x", 0}};
    // "x" is stored at 0 and 2 and must be found at 0. The repeated entry still occupies its
    // place, so the first new string gets 3 and not 2. Asking again for "before" and "x" shows
    // that new and loaded values are both found.
    for (const auto& k : texts) {
        kv::Bstr b(k.text);
        ASSERT_EQ(c->SetBSTR(b.Get(), &i), S_OK);
        EXPECT_EQ(i, k.index) << kv::ToUtf8(k.text);
    }
    struct GuidCase {
        GUID id;
        int index;
    } guids[] = {{h, 1}, {g, 0}, {GUID{}, 3}, {g, 0}, {GUID{}, 3}};
    // The same rule for GUIDs: g is at 0 and 2 and answers 0, and the first GUID not in the loaded
    // pool goes to 3.
    for (const auto& k : guids) {
        ASSERT_EQ(c->SetGUID(k.id, &i), S_OK);
        EXPECT_EQ(i, k.index) << kv::GuidToUtf8(k.id);
    }
    // The stream written holds the loaded entries in their places and the new ones after them.
    auto saved = Saved(c);
    // Two strings and one GUID were added, so the stream has grown; the assertion also keeps the
    // comparison below within the saved bytes.
    ASSERT_GT(saved.size(), bytes.size());
    // Starts behind the leading byte and the GUID count, which has gone from 3 to 4, and covers
    // the three loaded GUIDs, 3 * 16 = 48 bytes. The repeated g must not have been merged away.
    EXPECT_EQ(0, std::memcmp(saved.data() + 5, bytes.data() + 5, 48));
}

TEST(DataCache, FreshCacheIsThirteenBytesAndARoundTripKeepsEveryPool)
{
    auto c = NewCache();
    // One leading byte and three empty pools of a four-byte count each: 1 + 3 * 4 = 13.
    EXPECT_EQ(Saved(c).size(), 13u);
    int i = 0;
    kv::Bstr t(u"Смета");
    c->SetBSTR(t.Get(), &i);
    c->SetGUID(kv::MakeGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}"), &i);
    unsigned char font[kFontRecordSize];
    // Neighbouring bytes differ, so a record read back shifted by a byte would not compare equal.
    for (size_t k = 0; k < sizeof font; ++k)
        font[k] = static_cast<unsigned char>(k);
    c->SetLOGFONT(font, &i);
    auto bytes = Saved(c);

    auto copy = NewCache();
    kv::ComPtr<IStream> s = common::testing::StreamOf(bytes);
    ASSERT_EQ(copy->Load(s), S_OK);
    // Comparing the saved streams covers the three pools at once; the reads below then check that
    // the values are also reachable by index.
    EXPECT_EQ(Saved(copy), bytes);
    kv::Bstr back;
    ASSERT_EQ(copy->GetBSTR(0, &back), S_OK);
    EXPECT_EQ(std::u16string(back.Get()), u"Смета");
    unsigned char f[kFontRecordSize] = {};
    ASSERT_EQ(copy->GetLOGFONT(0, f), S_OK);
    EXPECT_EQ(std::memcmp(f, font, sizeof f), 0);
}

// Each damaged stream is loaded into the same cache. A load that changed the pools before finding
// the damage would lose "keep", so new contents may take effect only after the whole stream has
// been read.
TEST(DataCache, DamagedStreamIsRefusedAndTheCacheKeepsItsValues)
{
    auto c = NewCache();
    int i = 0;
    kv::Bstr keep(u"keep");
    c->SetBSTR(keep.Get(), &i);
    // With one string the layout is: leading byte at 0, GUID count at 1, string count at 5, length
    // of "keep" at 9, its characters from 13 to 20, font count at 21.
    const auto good = Saved(c);
    // Each damage: the byte offset and what is written there.
    struct Damage {
        const char* what;
        size_t at;
        std::vector<BYTE> bytes;
        bool cut;
    } damages[] = {
        {"negative GUID count", 1, {0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"GUID count past the pool limit", 1, {0x01, 0x00, 0x02, 0x00}, false},
        {"string longer than the stream", 9, {0x00, 0x10, 0x00, 0x00}, false},
        {"cut inside a string", 15, {}, true},
    };
    // The second damage makes the GUID count 0x00020001, that is 131073, and the third makes the
    // length 4096 units where four are stored. The cut at 15 leaves just the first letter of
    // "keep".
    for (const auto& d : damages) {
        auto bytes = good;
        if (d.cut)
            bytes.resize(d.at);
        else
            std::memcpy(bytes.data() + d.at, d.bytes.data(), d.bytes.size());
        kv::ComPtr<IStream> s = common::testing::StreamOf(bytes);
        EXPECT_TRUE(FAILED(c->Load(s))) << d.what;
        kv::Bstr b;
        ASSERT_EQ(c->GetBSTR(0, &b), S_OK) << d.what;
        EXPECT_EQ(std::u16string(b.Get()), u"keep") << d.what;
    }
}

// "Form" is added with x and "View" with y; adding "FORM" with y finds the first entry and
// replaces its object, so the count stays at 2 and looking up "form" gives y.
TEST(OuterObjects, NamesIgnoreCaseAndAddReplaces)
{
    kv::ComPtr<IOuterObjects> o;
    ASSERT_EQ(kv::CreateInstance<COuterObjects>(IID_IOuterObjects, o.PutVoid()), S_OK);
    kv::ComPtr<_IData> x, y;
    CreateBasicData(CLSID_IntegerData, &x);
    CreateBasicData(CLSID_IntegerData, &y);
    ASSERT_EQ(o->Add(u"Form", x), S_OK);
    ASSERT_EQ(o->Add(u"View", y), S_OK);
    ASSERT_EQ(o->Add(u"FORM", y), S_OK);
    int n = 0;
    o->get_Count(&n);
    EXPECT_EQ(n, 2);
    kv::Bstr formName(u"form");
    VARIANT byName{}, byIndex{};
    byName.vt = VT_BSTR;
    // The variant borrows the string from formName, which frees it. It must not be cleared as a
    // variant, or the string would be freed twice.
    byName.bstrVal = formName.Get();
    byIndex.vt = VT_I4;
    byIndex.lVal = 1;
    kv::ComPtr<IDispatch> d;
    ASSERT_EQ(o->Item(byName, &d), S_OK);
    // Both sides are brought to IUnknown by way of IDispatch, so the same base pointer of the
    // object is compared on either side.
    EXPECT_EQ(static_cast<IUnknown*>(d.Get()), static_cast<IUnknown*>(static_cast<IDispatch*>(y.Get())));
    ASSERT_EQ(o->Item(byIndex, &d), S_OK);
    EXPECT_EQ(static_cast<IUnknown*>(d.Get()), static_cast<IUnknown*>(static_cast<IDispatch*>(y.Get())));
    EXPECT_EQ(o->Remove(u"Nothing"), E_INVALIDARG);
    EXPECT_EQ(o->Add(u"", x), E_INVALIDARG);
    o->Clear();
    // The name that was found before is an invalid argument once the collection has been emptied.
    EXPECT_EQ(o->Item(byName, &d), E_INVALIDARG);
}

// The settings store writes into a registry file of its own for the test.
class AppRegistry : public testing::Test {
protected:
    // The file in use is remembered, then replaced by one in the temporary directory. The process
    // id in its name keeps test programs running at the same time apart, and a leftover of that
    // name is removed first. The store is created after the switch.
    void SetUp() override
    {
        m_previous = kv::RegistryFile();
        m_file = (std::filesystem::temp_directory_path() / ("kvhost-settings-" + std::to_string(::getpid()) + ".txt")).string();
        std::remove(m_file.c_str());
        kv::RegistrySetFile(m_file);
        ASSERT_EQ(kv::CreateInstance<CAppRegistry>(IID_IAppRegistry, reg.PutVoid()), S_OK);
    }
    void TearDown() override
    {
        // The previous file is put back before the test's own is deleted, so the registry no
        // longer points at a file that is going away.
        kv::RegistrySetFile(m_previous);
        std::remove(m_file.c_str());
        std::remove((m_file + ".lock").c_str());  // the registry's lock beside its file
    }
    kv::ComPtr<IAppRegistry> reg;
    std::string m_previous, m_file;
};

// Distinguishes three outcomes of a read: S_OK with the value, S_FALSE when the section or the
// name does not exist, and an error when the value is there but of another type.
TEST_F(AppRegistry, ValuesReadBackAndMissingOnesAnswerSFalse)
{
    ASSERT_EQ(reg->WriteString(u"MainWindow\\Recent", u"File1", u"C:\\Планы\\стройка.kvt"), S_OK);
    ASSERT_EQ(reg->WriteInt(u"MainWindow", u"Left", -40), S_OK);
    // The zero in the second place would cut the data short if it were handled as text.
    const BYTE layout[] = {1, 0, 255, 7};
    ASSERT_EQ(reg->WriteBinary(u"Profiles\\Table", u"Layout", layout, sizeof layout), S_OK);

    kv::Bstr text;
    EXPECT_EQ(reg->ReadString(u"MainWindow\\Recent", u"File1", &text), S_OK);
    EXPECT_EQ(std::u16string(text.Get()), u"C:\\Планы\\стройка.kvt");
    int v = 0;
    EXPECT_EQ(reg->ReadInt(u"MainWindow", u"Left", &v), S_OK);
    EXPECT_EQ(v, -40);
    BYTE* data = nullptr;
    // ReadBinary allocates the block and leaves it to the caller to free with CoTaskMemFree. The
    // size is asserted first, because the comparison reads that many bytes.
    ULONG size = 0;
    ASSERT_EQ(reg->ReadBinary(u"Profiles\\Table", u"Layout", &data, &size), S_OK);
    ASSERT_EQ(size, sizeof layout);
    EXPECT_EQ(std::memcmp(data, layout, size), 0);
    CoTaskMemFree(data);

    struct Missing {
        const char16_t* section;
        const char16_t* name;
    } missing[] = {{u"MainWindow", u"Top"}, {u"NoSuchSection", u"Left"}};
    // S_FALSE counts as success for SUCCEEDED, so a caller who needs to know whether a value was
    // there has to compare the result exactly.
    for (const auto& m : missing)
        EXPECT_EQ(reg->ReadInt(m.section, m.name, &v), S_FALSE) << kv::ToUtf8(m.section);
    EXPECT_EQ(reg->ReadInt(u"MainWindow\\Recent", u"File1", &v), DISP_E_TYPEMISMATCH);

    // Deleting a section takes the sections below it along: the string under MainWindow\Recent is
    // gone afterwards, while Profiles\Table is untouched and its value can still be deleted once.
    ASSERT_EQ(reg->DeleteSection(u"MainWindow"), S_OK);
    EXPECT_EQ(reg->ReadString(u"MainWindow\\Recent", u"File1", &text), S_FALSE);
    EXPECT_EQ(reg->DeleteValue(u"Profiles\\Table", u"Layout"), S_OK);
    // The value is already gone; deleting it again is answered with S_FALSE and not with an error.
    EXPECT_EQ(reg->DeleteValue(u"Profiles\\Table", u"Layout"), S_FALSE);
}

TEST_F(AppRegistry, SectionPathsThatAreNotOneAreRefused)
{
    // The empty path, a leading, a trailing and a doubled backslash: in each of them one part of
    // the path is empty.
    const char16_t* bad[] = {u"", u"\\Software", u"MainWindow\\", u"Main\\\\Window"};
    for (const char16_t* section : bad) {
        EXPECT_EQ(reg->WriteInt(section, u"x", 1), E_INVALIDARG) << kv::ToUtf8(section);
        // Deleting is held to the same rule for paths as writing.
        EXPECT_EQ(reg->DeleteSection(section), E_INVALIDARG) << kv::ToUtf8(section);
    }
}

// Looks up four types by ID, each with its name and its class, then an unknown ID, then the list
// of all IDs.
TEST(DataTypeRegistry, NamesTheRegisteredTypesByTheirIDs)
{
    kv::ComPtr<IDataTypeRegistry> r;
    ASSERT_EQ(kv::CreateInstance<CDataTypeRegistry>(IID_IDataTypeRegistry, r.PutVoid()), S_OK);
    struct Case {
        int id;
        const char16_t* name;
        const CLSID* clsid;
    } cases[] = {{DT_INTEGER, u"Целое", &CLSID_IntegerData},
                 {DT_DOUBLE, u"Вещественное", &CLSID_DoubleData},
                 {DT_STRING, u"Строка", &CLSID_StringData},
                 {DT_GUID, u"Идентификатор", &CLSID_GuidData}};
    for (const auto& c : cases) {
        kv::Bstr name;
        CLSID clsid{};
        ASSERT_EQ(r->GetTypeName(c.id, &name), S_OK) << c.id;
        EXPECT_EQ(std::u16string(name.Get()), c.name);
        ASSERT_EQ(r->GetTypeCLSID(c.id, &clsid), S_OK);
        EXPECT_EQ(clsid, *c.clsid);
    }
    kv::Bstr none;
    EXPECT_EQ(r->GetTypeName(999, &none), E_INVALIDARG);
    // The counted array's elements are allocated by the callee and freed below with CoTaskMemFree.
    CAL ids{};
    ASSERT_EQ(r->GetTypeIDs(&ids), S_OK);
    ASSERT_GE(ids.cElems, 6u);
    // Strictly rising, which rules out an ID listed twice as well as a wrong order.
    for (ULONG i = 1; i < ids.cElems; ++i)
        EXPECT_LT(ids.pElems[i - 1], ids.pElems[i]);
    CoTaskMemFree(ids.pElems);
}

}  // namespace

namespace {

// i * 7 alone repeats after 256 bytes, so data misplaced by a multiple of 256 would go unnoticed.
// The slow term i / 251 breaks that: byte 0 is 0, byte 256 is 1 and byte 65536 is 5.
std::vector<BYTE> Pattern(size_t n)
{
    std::vector<BYTE> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = BYTE(i * 7 + i / 251);
    return bytes;
}

HRESULT SeekTo(IStream* s, int64_t to, DWORD origin = STREAM_SEEK_SET)
{
    LARGE_INTEGER at{};
    at.QuadPart = to;
    return s->Seek(at, origin, nullptr);
}

// The window both window tests read: `size` bytes of a 300,000-byte
// pattern from `start` on.
constexpr uint64_t kWindowStart = 1000, kWindowSize = 200000;
// The window begins where the source stands when it is made, hence the seek first. The source is
// handed back through `s` so that a test can look at its position. Failures are reported with
// EXPECT, as the function returns a value; callers assert the window itself.
kv::ComPtr<IStream> WindowOnPattern(const std::vector<BYTE>& source, kv::ComPtr<IStream>& s)
{
    s = common::testing::StreamOf(source);
    EXPECT_EQ(SeekTo(s.Get(), int64_t(kWindowStart)), S_OK);
    kv::ComPtr<IStream> window;
    EXPECT_EQ(NewWindowStream(s.Get(), kWindowSize, &window), S_OK);
    return window;
}

}  // namespace

// A window answers every read with the bytes of its part of the source,
// whether the read is served from its buffer, runs across the buffer's end,
// is larger than the buffer or follows a seek, and stops at its own end.
TEST(WindowStream, ReadsGiveTheSourcesBytesAcrossItsBuffer)
{
    const std::vector<BYTE> source = Pattern(300000);
    const uint64_t start = kWindowStart, size = kWindowSize;
    kv::ComPtr<IStream> s;
    kv::ComPtr<IStream> window = WindowOnPattern(source, s);
    ASSERT_TRUE(window);
    // Making the window moves the source past the window's part, to 1000 + 200000 = 201000, so the
    // owner of the source can read on behind it.
    ULARGE_INTEGER after{};
    ASSERT_EQ(s->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &after), S_OK);
    EXPECT_EQ(after.QuadPart, start + size);

    // The first three reads end at 1 + 3 + 65530 = 65534, and the 16 bytes after them cross 65536.
    // The read of 40 at 199990 gets the 10 bytes left, and the next gets none. A seek to 250000,
    // past the end, is accepted but reading there gives nothing. The last step takes the whole
    // window in one read.
    struct Step {
        int64_t seekTo;  // -1: read on from where the last read ended
        ULONG count;
        ULONG expected;
    } steps[] = {
        {-1, 1, 1},         {-1, 3, 3},          {-1, 65530, 65530},  // ends 2 bytes before the buffer's end
        {-1, 16, 16},       {-1, 70000, 70000},  // larger than the buffer
        {10, 4, 4},         {65534, 8, 8},       {-1, 100, 100},
        {199990, 40, 10},   {-1, 5, 0},          {250000, 5, 0},      {0, 200000, 200000},
    };
    uint64_t pos = 0;
    for (const Step& step : steps) {
        if (step.seekTo >= 0) {
            ASSERT_EQ(SeekTo(window.Get(), step.seekTo), S_OK);
            pos = uint64_t(step.seekTo);
        }
        // The filler bytes and the odd count are values the stream has to overwrite; leaving them
        // as they were fails the checks below.
        std::vector<BYTE> got(step.count, 0xEE);
        ULONG n = 12345;
        // A read cut short by the window's end, even to nothing, still answers S_OK; the count
        // tells how much came.
        ASSERT_EQ(window->Read(got.data(), step.count, &n), S_OK) << step.seekTo << " " << step.count;
        ASSERT_EQ(n, step.expected) << step.seekTo << " " << step.count;
        // For the seek past the end, start + pos is 251000, still inside the 300000-byte source,
        // so the empty range compared there is valid.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, source.begin() + int64_t(start + pos)))
            << step.seekTo << " " << step.count;
        pos += n;
        // A seek by zero from the current position reads the position without moving it. After a
        // short read it must have moved by the bytes delivered, not by those asked for.
        ULARGE_INTEGER at{};
        ASSERT_EQ(window->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
        EXPECT_EQ(at.QuadPart, pos);
    }
    EXPECT_EQ(window->Write(source.data(), 1, nullptr), STG_E_ACCESSDENIED);
}

// The bytes a window lends are the source's from its position on, at least
// as many as asked while the window holds them, across its buffer's end and
// after seeks; Advance moves the position a read then goes on from.
TEST(WindowStream, LentBytesAreTheSourcesAndAdvanceMovesThePosition)
{
    const std::vector<BYTE> source = Pattern(300000);
    const uint64_t start = kWindowStart, size = kWindowSize;
    kv::ComPtr<IStream> s;
    kv::ComPtr<IStream> window = WindowOnPattern(source, s);
    ASSERT_TRUE(window);
    kv::ComPtr<common::IStreamBytes> lender;
    // Lending is a second interface of the same stream object, so it shares the position with Read
    // and Seek.
    ASSERT_EQ(window->QueryInterface(common::IStreamBytes::iid, lender.PutVoid()), S_OK);

    // The first two steps end at 100 + 65430 = 65530, so the 512 bytes wanted next lie across
    // 65536. Advancing by 0 leaves the position as it was. From 199800 the window has 200 bytes
    // left, then 50, then none, and that is all that can be lent.
    struct Step {
        int64_t seekTo;  // -1: on from where the last step ended
        ULONG want, advance;
        ULONG least;  // bytes at least lent
    } steps[] = {
        {-1, 512, 100, 512},     {-1, 512, 65430, 512},  // ends 6 bytes before the buffer's end
        {-1, 512, 512, 512},     {-1, 9000, 0, 4096},    // more than a peek lends
        {199800, 512, 150, 200}, {-1, 512, 50, 50},      {-1, 512, 0, 0},  // the window's end
        {10, 16, 16, 16},
    };
    uint64_t pos = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.seekTo) + " " + std::to_string(step.want));
        if (step.seekTo >= 0) {
            ASSERT_EQ(SeekTo(window.Get(), step.seekTo), S_OK);
            pos = uint64_t(step.seekTo);
        }
        const uint8_t* p = nullptr;
        ULONG n = 0;
        ASSERT_EQ(lender->Peek(step.want, &p, &n), S_OK);
        ASSERT_GE(n, step.least);
        // More than was wanted may be lent, but nothing beyond the window's end, although the
        // source goes on there.
        ASSERT_LE(n, size - pos);
        EXPECT_TRUE(std::equal(p, p + n, source.begin() + int64_t(start + pos)));
        lender->Advance(step.advance);
        pos += step.advance;
        ULARGE_INTEGER at{};
        ASSERT_EQ(window->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at), S_OK);
        EXPECT_EQ(at.QuadPart, pos);
    }
    // The last step ended at 10 + 16 = 26, so a plain read has to continue with the window's byte
    // 26.
    BYTE next[4] = {};
    ULONG got = 0;
    ASSERT_EQ(window->Read(next, 4, &got), S_OK);
    ASSERT_EQ(got, 4u);
    EXPECT_TRUE(std::equal(next, next + 4, source.begin() + int64_t(start + pos)));
}

// Room borrowed from the buffered writer and committed lands between the
// writes around it, at least as much room as asked and across flushes.
TEST(BufferedWriter, CommittedRoomLandsInOrderWithTheWrites)
{
    const std::vector<BYTE> data = Pattern(200000);
    kv::ComPtr<IStream> target = common::testing::StreamOf({});
    kv::ComPtr<CBufferedWriter> writer;
    // The writer is created on top of the target stream; the room is then borrowed through a
    // second interface of the same object, so both ways of writing share one position.
    ASSERT_EQ(kv::CreateObject(writer.ReleaseAndGetAddressOf(), target), S_OK);
    kv::ComPtr<common::IStreamRoom> room;
    ASSERT_EQ(writer->QueryInterface(common::IStreamRoom::iid, room.PutVoid()), S_OK);
    std::vector<BYTE> expected;
    size_t at = 0;
    // Writes of n bytes, then room asked for and the first `commit` bytes of it filled.
    const struct {
        // The third write runs from 615 to 65615 and the fourth is larger than 65536, so room is
        // also asked for after large writes. Together the steps use 139921 of the 200000 bytes.
        // The last one commits nothing of its room.
        ULONG write, want, commit;
    } steps[] = {{3, 512, 100}, {0, 512, 512}, {65000, 512, 200}, {70000, 512, 7}, {1, 9000, 4096}, {2, 16, 0}};
    for (const auto& step : steps) {
        ASSERT_EQ(writer->Write(data.data() + at, step.write, nullptr), S_OK);
        expected.insert(expected.end(), data.begin() + int64_t(at), data.begin() + int64_t(at + step.write));
        at += step.write;
        uint8_t* p = nullptr;
        ULONG n = 0;
        ASSERT_EQ(room->ReserveRoom(step.want, &p, &n), S_OK);
        // A request above kMostLent may be answered with kMostLent bytes, so a caller has to look
        // at the count returned.
        ASSERT_GE(n, std::min<ULONG>(step.want, common::IStreamRoom::kMostLent));
        std::copy(data.begin() + int64_t(at), data.begin() + int64_t(at + step.commit), p);
        // What is committed counts as written, not what was reserved: in the first step 100 of at
        // least 512 bytes, and the next write follows directly behind them.
        room->CommitRoom(step.commit);
        expected.insert(expected.end(), data.begin() + int64_t(at), data.begin() + int64_t(at + step.commit));
        at += step.commit;
        ULARGE_INTEGER pos{};
        ASSERT_EQ(writer->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &pos), S_OK);
        // The position includes bytes the writer has accepted but may not have passed on yet.
        EXPECT_EQ(pos.QuadPart, expected.size());
    }
    // The target is compared after the flush, since until then part of the bytes may still be in
    // the writer.
    ASSERT_EQ(writer->Flush(), S_OK);
    EXPECT_EQ(common::testing::AllBytes(target.Get()), expected);
}

// The buffered writer leaves in its target exactly what direct writes would,
// seeks back to fill in a length included; a target that refuses the bytes is
// told by the flush that writes them.
TEST(BufferedWriter, TargetGetsTheSameBytesAndAFailedFlushIsTold)
{
    const std::vector<BYTE> data = Pattern(200000);
    // The sizes lie just below, at and far below 65536, and add up to 171205 bytes.
    const ULONG sizes[] = {1, 2, 4, 16, 3, 65536, 7, 65535, 100, 40000, 1};
    // The same sequence is run on a plain stream and on the buffered writer, so the plain stream
    // supplies the expected bytes.
    auto writeAll = [&](IStream* s) {
        size_t at = 0;
        for (ULONG n : sizes) {
            ULONG put = 0;
            ASSERT_EQ(s->Write(data.data() + at, n, &put), S_OK);
            ASSERT_EQ(put, n);
            at += n;
        }
        // Offset 3 is where the third write, of four bytes, began (1 + 2 = 3), so the length
        // replaces exactly that write. The seek to the end must then find the true end, 171205,
        // and not the end of the patch.
        const uint32_t length = 0xA1B2C3D4;
        ASSERT_EQ(SeekTo(s, 3), S_OK);
        ASSERT_EQ(s->Write(&length, 4, nullptr), S_OK);
        ASSERT_EQ(SeekTo(s, 0, STREAM_SEEK_END), S_OK);
        ASSERT_EQ(s->Write(data.data(), 5, nullptr), S_OK);
    };
    kv::ComPtr<IStream> direct = common::testing::StreamOf({});
    writeAll(direct.Get());

    kv::ComPtr<IStream> target = common::testing::StreamOf({});
    kv::ComPtr<CBufferedWriter> writer;
    ASSERT_EQ(kv::CreateObject(writer.ReleaseAndGetAddressOf(), target), S_OK);
    writeAll(writer.Get());
    STATSTG st{};
    // Asked before the flush: the size reported must already include what is still buffered,
    // 171205 + 5 = 171210 bytes.
    ASSERT_EQ(writer->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, common::testing::AllBytes(direct.Get()).size());
    // Nine more bytes after Stat, so there is something new for the flush to write.
    ASSERT_EQ(writer->Write(data.data(), 9, nullptr), S_OK);
    ASSERT_EQ(writer->Flush(), S_OK);
    ASSERT_EQ(direct->Write(data.data(), 9, nullptr), S_OK);
    EXPECT_EQ(common::testing::AllBytes(target.Get()), common::testing::AllBytes(direct.Get()));

    // A window refuses every write.
    kv::ComPtr<IStream> refusing;
    kv::ComPtr<IStream> source = common::testing::StreamOf(data);
    ASSERT_EQ(NewWindowStream(source.Get(), 100, &refusing), S_OK);
    kv::ComPtr<CBufferedWriter> failing;
    ASSERT_EQ(kv::CreateObject(failing.ReleaseAndGetAddressOf(), refusing), S_OK);
    // The ten bytes fit in the buffer, so the write succeeds although the target will refuse them;
    // success of a write does not mean the bytes have arrived.
    EXPECT_EQ(failing->Write(data.data(), 10, nullptr), S_OK);
    // Here the bytes reach the target and its own error code comes back unchanged, so a caller has
    // to check the flush and not just the writes.
    EXPECT_EQ(failing->Flush(), STG_E_ACCESSDENIED);
    // A write this large is expected to reach the target within the call, so it returns the
    // refusal itself.
    EXPECT_EQ(failing->Write(data.data(), 70000, nullptr), STG_E_ACCESSDENIED);
}
