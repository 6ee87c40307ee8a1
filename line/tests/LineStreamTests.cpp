// The line stream: its byte layout with and without a data cache, loading
// back, new IDs on insertion, and damaged streams.
#include "LineFixture.h"
#include "LineStreamFuzz.h"

#include <cstring>
#include <random>

namespace ostrel::test {
namespace {

// Builds the expected stream by hand, so the layout tests do not depend on the code that writes
// it. Each call appends its bytes and returns the same object, which lets a whole record be
// written as one chain. Numbers are stored low byte first.
struct Bytes {
    std::vector<uint8_t> b;
    Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
    Bytes& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Bytes& i32(int32_t v)
    {
        // The cast to unsigned keeps the shifts well defined for negative values: -1 becomes four
        // bytes of 0xFF, which the damaged-length cases rely on.
        for (int i = 0; i < 4; ++i)
            u8(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    Bytes& guid(const GUID& g)
    {
        uint8_t raw[16];
        std::memcpy(raw, &g, 16);  // the in-memory order of a GUID
        b.insert(b.end(), raw, raw + 16);
        return *this;
    }
    // The count is in UTF-16 units and no closing zero follows: "T" takes six bytes, 01 00 00 00
    // 54 00.
    Bytes& counted(std::u16string_view s)
    {
        i32(int32_t(s.size()));
        for (char16_t c : s)
            u16(c);
        return *this;
    }
    // Here the length is in bytes and includes the closing zero: "S" gives 4, then 53 00 00 00. An
    // empty text still has a length of 2 and its zero unit.
    Bytes& ole(std::u16string_view s)
    {
        i32(int32_t((s.size() + 1) * 2));
        for (char16_t c : s)
            u16(c);
        return u16(0);
    }
};

class LineStreamTest : public LineTest {
protected:
    // The line has one cell, one script and one page, so that each kind of record appears in the
    // stream once; the sub-line has none of them and shows the empty form. The base SetUp must run
    // first, because NewLine writes names into the owner.
    void SetUp() override
    {
        LineTest::SetUp();
        t.typeID = kJobType;
        t.name = u"T";
        t.flags = 9;
        t.cells = {{100, u"V", 5, 1}};
        t.scripts = {{u"S", u"x"}};
        t.pages = {u"P"};
        r.typeID = kResourceType;
        r.name = u"R";
        line = NewLine(t, "line");
        sub = Child(line, "sub", r);
    }

    std::vector<uint8_t> Save(ILine* l, IDataCache* cache)
    {
        auto s = StreamOf({});
        EXPECT_EQ(l->Save(s, cache), S_OK);
        return Contents(s);
    }

    TypeDef t, r;
    kv::ComPtr<ILine> line, sub;
};

TEST_F(LineStreamTest, LayoutWithoutCache)
{
    Bytes e;
    e.u8(1).guid(Id(line)).guid(kJobType).i32(9).counted(u"T");
    // The cell count is followed by one byte and then by the cell's ID, name, data class, value 5
    // and flags 1. A line without cells has no such byte after its zero count, as the sub-line
    // below shows.
    e.u16(1).u8(1).i32(100).counted(u"V").guid(CLSID_TestIntData).i32(5).i32(1);
    e.i32(1).ole(u"S").ole(u"x");
    // The number of script modules, none here. It stands between the scripts and the pages.
    e.i32(0);
    e.i32(1).ole(u"P");
    // The sub-line count takes two bytes, and the class GUID stands before the sub-line's own
    // record, which has the same layout as the outer one.
    e.u16(1).guid(CLSID_QMLine);
    e.u8(1).guid(Id(sub)).guid(kResourceType).i32(0).counted(u"R").u16(0).i32(0).i32(0).i32(0).u16(0);
    EXPECT_EQ(Save(line, nullptr), e.b);
}

// With a cache, a type or class GUID and most texts shrink to a two-byte index, numbered in the
// order of first use. A line's own ID is still written in full.
TEST_F(LineStreamTest, LayoutWithCache)
{
    auto cache = Make<CDataCache>();
    Bytes e;
    e.u8(1).guid(Id(line)).u16(0).i32(9).u16(0);                 // type ID g0, name "T" t0
    e.u16(1).u8(1).i32(100).u16(1).u16(1).i32(5).i32(1);         // "V" t1, data class g1
    e.i32(1).u16(2).u16(3);                                      // "S" t2, "x" t3
    e.i32(0);
    e.i32(1).ole(u"P");                                          // pages stay text
    e.u16(1).u16(2);                                             // line class g2
    e.u8(1).guid(Id(sub)).u16(3).i32(0).u16(4).u16(0).i32(0).i32(0).i32(0).u16(0);
    EXPECT_EQ(Save(line, cache), e.b);
    // "P" is absent because page names bypass the cache; that is why the sub-line's name "R" gets
    // index 4, right after "x" at 3.
    EXPECT_EQ(cache->texts, (std::vector<std::u16string>{u"T", u"V", u"S", u"x", u"R"}));
    EXPECT_EQ(cache->guids, (std::vector<GUID>{kJobType, CLSID_TestIntData, CLSID_QMLine, kResourceType}));
}

TEST_F(LineStreamTest, EmptyTypeNameIsFourZeroBytes)
{
    TypeDef empty = r;
    empty.name = u"";
    auto l = NewLine(empty);
    auto bytes = Save(l, nullptr);
    ASSERT_GE(bytes.size(), 41u);
    // The name starts at offset 37, after 1 byte, two GUIDs of 16 and the flags of 4. An empty
    // name is only its zero count.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 37, bytes.begin() + 41), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(LineStreamTest, LoadsBackEqualWithAndWithoutCache)
{
    // A value other than the type's starting 5 shows that the loaded cell takes its value from the
    // stream.
    CellData(line, 100)->put_Int(123);
    Child(sub, "subsub", r);
    for (bool withCache : {false, true}) {
        kv::ComPtr<CDataCache> cache = withCache ? Make<CDataCache>() : nullptr;
        auto first = Save(line, cache);
        kv::ComPtr<ILine> copy;
        CreateLine(&copy);
        auto in = StreamOf(first);
        ASSERT_EQ(copy->Load(in, cache), S_OK);
        // Load must stop exactly at the end of the line's record, since a nested line is followed
        // by more data of its parent.
        EXPECT_EQ(Position(in), first.size());
        // The cache already holds these entries, so the second save finds the same indexes and
        // must give the same bytes.
        EXPECT_EQ(Save(copy, cache), first);
        EXPECT_EQ(Id(copy), Id(line));
        int count = 0;
        copy->GetSubLineCount(GUID_NULL, &count, 0);
        // Counts the sub-line and the line nested in it, as the last argument asks for all levels.
        EXPECT_EQ(count, 2);
        EXPECT_EQ(copy->ExecuteScript(kv::Bstr(u"S")), S_OK);
    }
}

// A tree read through a stream that lends its bytes, with a cache that lends
// its texts, comes out as it does field by field: later loads know each cell
// (a data object's too) by what its type had at its position, and a
// sub-line's reads leave its parent's next field where it is. A stream cut
// anywhere is refused with the same answer either way.
TEST_F(LineStreamTest, LendingStreamReadsAsFieldByField)
{
    TypeDef withCells = r;
    withCells.typeID = kv::MakeGuid("0C5D9A3E-6B1F-4E27-9A40-3D8E2F7B1C64");
    withCells.cells = {{200, u"W", 7, 0}, {201, u"X", 8, 1}};
    Child(sub, "subsub", withCells);
    // The same type now occurs at two depths, so its cells are read again after the reader has
    // returned from a nested line.
    Child(line, "second", withCells);
    CellData(line, 100)->put_Int(123);
    kv::ComPtr<CDataCache> cache = Make<CDataCache>();
    const std::vector<uint8_t> saved = Save(line, cache);
    // The saved copies are compared without a cache, so that the full texts and GUIDs are checked
    // rather than indexes that might agree by chance.
    const std::vector<uint8_t> plain = Save(line, nullptr);
    // The first round reads a type for the first time; the second reads it when earlier loads have
    // already left something to reuse.
    for (int round = 0; round < 2; ++round)
        for (bool lending : {false, true}) {
            kv::ComPtr<ILine> copy;
            CreateLine(&copy);
            kv::ComPtr<IStream> in = lending ? LendingStreamOf(saved) : StreamOf(saved);
            ASSERT_EQ(copy->Load(in, cache), S_OK) << lending;
            EXPECT_EQ(Position(in), saved.size());
            EXPECT_EQ(Save(copy, nullptr), plain) << lending;
        }
    // Each shorter length is tried, the empty stream included. Both ways of reading must give the
    // same error code, not merely fail.
    for (size_t n = 0; n < saved.size(); ++n) {
        const std::vector<uint8_t> cut(saved.begin(), saved.begin() + std::ptrdiff_t(n));
        kv::ComPtr<ILine> a, b;
        CreateLine(&a);
        CreateLine(&b);
        const HRESULT field = a->Load(StreamOf(cut), cache);
        EXPECT_TRUE(FAILED(field)) << n;
        EXPECT_EQ(b->Load(LendingStreamOf(cut), cache), field) << n;
    }
}

// Lines of one type one after another whose cells differ from the line
// before at one place (its flags, its ID, one cell more or fewer) each keep
// their own keys, however many loads the thread's memos of the type saw.
TEST_F(LineStreamTest, LinesOfOneTypeWithOtherCellsKeepTheirOwnKeys)
{
    const GUID typeID = kv::MakeGuid("5E0B7C21-94D3-4A8F-B612-7C3E9D0A4F85");
    // Only the cells differ between the kinds. The type ID and the name stay equal, so nothing but
    // the cells themselves can tell two lines apart.
    auto cellsOf = [&](std::vector<CellDef> cells) {
        TypeDef d = r;
        d.typeID = typeID;
        d.cells = std::move(cells);
        return d;
    };
    const TypeDef kinds[] = {
        cellsOf({{300, u"A", 1, 0}, {301, u"B", 2, 1}, {302, u"C", 3, 0}}),
        cellsOf({{300, u"A", 1, 0}, {301, u"B", 2, 4}, {302, u"C", 3, 0}}),  // other flags
        cellsOf({{300, u"A", 1, 0}, {305, u"B", 2, 1}, {302, u"C", 3, 0}}),  // another ID
        cellsOf({{300, u"A", 1, 0}, {301, u"B", 2, 1}}),                     // one fewer
        cellsOf({{300, u"A", 1, 0}, {301, u"B", 2, 1}, {302, u"C", 3, 0}, {303, u"D", 4, 1}}),
        // A key with no ID, name or flags is held as no key at all.
        cellsOf({{300, u"A", 1, 0}, {0, u"", 2, 1}, {302, u"C", 3, 0}}),
        cellsOf({{300, u"A", 1, 0}, {0, u"", 2, 0}, {302, u"C", 3, 0}}),
    };
    // The order matters: it has a kind following itself, a change and a return to kind 0, and
    // kinds 5 and 6 in turn, which differ only in the flags of the blank key.
    for (const int k : {0, 0, 1, 0, 2, 2, 0, 3, 0, 4, 4, 0, 0, 5, 6, 5, 5, 6, 6})
        Child(line, "k" + std::to_string(k), kinds[k]);
    kv::ComPtr<CDataCache> cache = Make<CDataCache>();
    const std::vector<uint8_t> saved = Save(line, cache);
    const std::vector<uint8_t> plain = Save(line, nullptr);
    for (int round = 0; round < 3; ++round) {
        kv::ComPtr<ILine> copy;
        CreateLine(&copy);
        ASSERT_EQ(copy->Load(LendingStreamOf(saved), cache), S_OK) << round;
        EXPECT_EQ(Save(copy, nullptr), plain) << round;
    }
}

TEST_F(LineStreamTest, LoadedNotifyingCellsReportToTheNewOwner)
{
    auto bytes = Save(line, nullptr);
    kv::ComPtr<ILine> copy;
    CreateLine(&copy);
    ASSERT_EQ(copy->Load(StreamOf(bytes), nullptr), S_OK);
    // The copy did not come from NewLine, so its name is entered by hand. It has the GUID of the
    // saved line and so takes over that entry.
    owner->names[Id(copy)] = "copy";
    copy->SetSite(owner, 8);
    CellData(copy, 100)->put_Int(6);
    // The event names the number given to SetSite, the line and the cell ID. The cell must report
    // to the owner set after loading, though the stream knows nothing of it.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"cell 8 copy 100"}));
}

TEST_F(LineStreamTest, NewIdsGiveEveryLoadedLineAFreshGuid)
{
    Child(sub, "subsub", r);
    auto bytes = Save(line, nullptr);
    std::set<GUID> original = {Id(line)};
    tagCAUUID ids{};
    line->GetSubLineIDs(GUID_NULL, &ids, 0);
    original.insert(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    ids = {};

    auto parent = NewLine(t, "parent");
    parent->SetSite(owner, 1);
    INSERT_SUBLINE_STRUCT s{};
    // The parent makes the line from clsid, loads it from the stream, renews the IDs, inserts it
    // and returns its new ID in guidRetID; pLine is left null.
    s.iFlags = ISS_CREATE | ISS_LOAD | ISS_NEW_IDS | ISS_INSERT | ISS_RETURN_ID;
    s.clsid = CLSID_QMLine;
    auto in = StreamOf(bytes);
    s.pStream = in;
    s.iPos = ISP_LAST;
    ASSERT_EQ(parent->InsertSubLine(&s), S_OK);
    std::set<GUID> loaded;
    parent->GetSubLineIDs(GUID_NULL, &ids, 0);
    loaded.insert(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    // The loaded line, its sub-line and the one below that. As they go into a set, a count of 3
    // also proves the new IDs differ from each other.
    EXPECT_EQ(loaded.size(), 3u);
    for (const GUID& g : loaded) {
        EXPECT_EQ(original.count(g), 0u);
        kv::ComPtr<ILine> found;
        EXPECT_EQ(parent->GetSubLine(g, &found), S_OK);  // the index knows the new IDs
    }
    EXPECT_EQ(loaded.count(s.guidRetID), 1u);
}

// The line is passed in ready-made and not loaded, so ISS_NEW_IDS has no effect and its ID must
// survive the insertion.
TEST_F(LineStreamTest, NewIdsWithoutLoadChangeNothing)
{
    auto n = NewLine(r);
    GUID before = Id(n);
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_NEW_IDS | ISS_INSERT;
    s.pLine = n;
    ASSERT_EQ(line->InsertSubLine(&s), S_OK);
    EXPECT_EQ(Id(n), before);
}

TEST_F(LineStreamTest, EveryTruncationIsRefusedAndLeavesTheLineAsItWas)
{
    Child(sub, "subsub", r);
    auto full = Save(line, nullptr);
    auto target = NewLine(t, "target");
    Child(target, "kept", r);
    // The site is set after the child was inserted, so the event list is still empty when the
    // loads begin, and any event found at the end would come from a refused load.
    target->SetSite(owner, 1);
    auto before = Save(target, nullptr);
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + std::ptrdiff_t(n));
        HRESULT hr = target->Load(StreamOf(cut), nullptr);
        EXPECT_TRUE(FAILED(hr)) << "cut at " << n << " gave " << hr;
    }
    // One target takes all the failed loads, so even a small change left behind by one of them
    // would show here.
    EXPECT_EQ(Save(target, nullptr), before);
    EXPECT_TRUE(owner->events.empty());
}

TEST_F(LineStreamTest, DamagedCountsAndLengthsAreRefused)
{
    // The valid start of a line up to its name, 37 bytes, so that each case is refused for the
    // damage that follows it.
    auto head = [&] {
        Bytes b;
        b.u8(1).guid(Id(line)).guid(kJobType).i32(0);
        return b;
    };
    // The large counts are backed by almost no data, so a loader must not trust them when it
    // reserves memory. The name length 0x3FFFFFFF is chosen so that twice as many bytes,
    // 0x7FFFFFFE, still fits a signed 32-bit number: an overflow check alone would not catch it.
    struct Case {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"negative name length", head().i32(-1)},
        {"name longer than the stream", head().i32(0x3FFFFFFF).u16('a')},
        {"negative script count", head().counted(u"T").u16(0).i32(-5)},
        {"script count beyond the stream", head().counted(u"T").u16(0).i32(1000000)},
        {"OLE text of one byte", head().counted(u"T").u16(0).i32(1).i32(1).u8(0)},
        {"OLE text of a megabyte", head().counted(u"T").u16(0).i32(1).i32(0x100000)},
        {"negative module count", head().counted(u"T").u16(0).i32(0).i32(-1)},
        {"cell count beyond the stream", head().counted(u"T").u16(60000).u8(1)},
        {"cell whose class is no data type",
         head().counted(u"T").u16(1).u8(1).i32(1).counted(u"c").guid(CLSID_QMLine).i32(0).i32(0).i32(0).i32(0).u16(0)},
        {"sub-line of an unregistered class",
         head().counted(u"T").u16(0).i32(0).i32(0).i32(0).u16(1).guid(kJobType).u8(1)},
    };
    for (auto& c : cases) {
        kv::ComPtr<ILine> l;
        CreateLine(&l);
        EXPECT_TRUE(FAILED(l->Load(StreamOf(c.bytes.b), nullptr))) << c.what;
    }
}

TEST_F(LineStreamTest, UnregisteredModuleIsDroppedAndThePagesStillRead)
{
    Bytes b;
    b.u8(1).guid(Id(line)).guid(kJobType).i32(0).counted(u"T").u16(0).i32(0);
    // Each module record is two texts and a number. The loader has to read past all three even
    // when it drops the module, or the page count would be read from the wrong place.
    b.i32(2).ole(u"M1").ole(u"No.Such.Module").i32(3).ole(u"M2").ole(u"Nor.This").i32(4);
    b.i32(1).ole(u"Page.One").u16(0);
    kv::ComPtr<ILine> l;
    CreateLine(&l);
    ASSERT_EQ(l->Load(StreamOf(b.b), nullptr), S_OK);
    // The expected stream has a module count of 0, while the page name is kept.
    Bytes e;
    e.u8(1).guid(Id(line)).guid(kJobType).i32(0).counted(u"T").u16(0).i32(0).i32(0).i32(1).ole(u"Page.One").u16(0);
    EXPECT_EQ(Save(l, nullptr), e.b);
}

TEST_F(LineStreamTest, NestingDeeperThanAnyPlanIsRefused)
{
    // Every level is the only sub-line of the one before it, and the last ends the chain with a
    // sub-line count of 0.
    auto level = [&](Bytes& b, bool last) {
        b.u8(1).guid(GUID{}).guid(kJobType).i32(0).counted(u"").u16(0).i32(0).i32(0).i32(0);
        if (last)
            b.u16(0);
        else
            b.u16(1).guid(CLSID_QMLine);
    };
    // Fixes only that 50 levels load and 5000 do not; the limit itself may lie anywhere between.
    for (auto [depth, ok] : {std::pair{50, true}, std::pair{5000, false}}) {
        Bytes b;
        for (int i = 0; i < depth; ++i)
            level(b, i == depth - 1);
        kv::ComPtr<ILine> l;
        CreateLine(&l);
        EXPECT_EQ(SUCCEEDED(l->Load(StreamOf(b.b), nullptr)), ok) << depth;
    }
}

TEST_F(LineStreamTest, SaveRefusesMoreSubLinesThanTheStreamCanCount)
{
    auto big = NewLine(r);
    // 0x10000 is one more than a two-byte count can hold; cut to 16 bits it would be written as 0.
    for (int i = 0; i < 0x10000; ++i) {
        kv::ComPtr<ILine> l;
        CreateLine(&l);
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_INSERT;
        s.pLine = l;
        s.iPos = ISP_LAST;
        ASSERT_EQ(big->InsertSubLine(&s), S_OK);
    }
    auto out = StreamOf({});
    EXPECT_EQ(big->Save(out, nullptr), E_FAIL);
    // The refusal must come before anything is written, so that no half-finished line is left in
    // the stream.
    EXPECT_TRUE(Contents(out).empty());
}

TEST_F(LineStreamTest, CacheIndexBeyondSixteenBitsIsRefused)
{
    auto cache = Make<CDataCache>();
    cache->texts.resize(0x10000, u"filler");
    // The number makes each filler text different. They take up indexes 0 to 65535, so the next
    // new text would need 65536, which does not fit two bytes.
    for (size_t i = 0; i < cache->texts.size(); ++i)
        cache->texts[i] += kv::FromUtf8(std::to_string(i));
    auto out = StreamOf({});
    EXPECT_TRUE(FAILED(line->Save(out, cache)));
}

TEST_F(LineStreamTest, BitFlipsAndTruncationsNeverCrashTheLoader)
{
    Child(sub, "subsub", r);
    std::vector<std::vector<uint8_t>> seeds;
    for (bool withCache : {false, true}) {
        auto cache = Make<CDataCache>();
        cache->guids = {CLSID_TestIntData, CLSID_QMLine, kJobType, kResourceType};
        cache->texts = {u"", u"Работа", u"Volume", u"OnCreate"};
        auto bytes = Save(line, withCache ? cache.Get() : nullptr);
        // FuzzLineStreamLoad takes its first byte as the choice of encoding, odd for a cache, and
        // the rest as the stream.
        bytes.insert(bytes.begin(), uint8_t(withCache ? 1 : 0));
        seeds.push_back(bytes);
    }
    // A fixed seed makes every run try the same damage, so a failure can be repeated.
    std::mt19937 rng(20261213);
    for (const auto& seed : seeds) {
        EXPECT_EQ(FuzzLineStreamLoad(seed.data(), seed.size()), 0);
        for (int i = 0; i < 3000; ++i) {
            auto v = seed;
            int flips = 1 + int(rng() % 4);
            // Flips start at index 1 and leave the encoding byte alone. Two flips may hit the same
            // bit and cancel out.
            for (int f = 0; f < flips; ++f)
                v[1 + rng() % (v.size() - 1)] ^= uint8_t(1u << (rng() % 8));
            // About one input in four is also cut, to a length of at least 1, so the encoding byte
            // stays.
            if (rng() % 4 == 0)
                v.resize(1 + rng() % (v.size() - 1));
            // The result is not checked because a broken round trip aborts the process; a refused
            // stream is a normal outcome.
            FuzzLineStreamLoad(v.data(), v.size());
        }
    }
}

}  // namespace
}  // namespace ostrel::test
