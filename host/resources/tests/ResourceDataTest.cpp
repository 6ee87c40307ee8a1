// The resource data types as holders and the undo driver see them: created
// through the registry, saved inline in another stream, refused when damaged,
// and restored by undo.
#include "Fixtures.h"

#include "common/ByteIO.h"

#include <kvcom/errorinfo.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace restest;

namespace {

// Runs the resource data types through what a holder does with them: creating by ProgID, saving
// and loading, comparing, copying and undoing. The types that hold their own values are listed in
// Kinds, each with two fillers that give different values, and the shared tests loop over that
// list. Typically one object gets the first value and its bytes are saved, while a target already
// holding the second must either become equal to it or, on damaged input, stay as it was. The
// later tests look closer at the list of daily costs, its change notices and its stream form.
const GUID kJobA = kv::MakeGuid("11111111-0000-0000-0000-00000000000A");
const GUID kJobB = kv::MakeGuid("11111111-0000-0000-0000-00000000000B");
const GUID kSubA = kv::MakeGuid("22222222-0000-0000-0000-00000000000A");
const GUID kSubB = kv::MakeGuid("22222222-0000-0000-0000-00000000000B");

// Wraps a GUID in a data object, since the job list takes its pairs as objects. The result carries
// its own reference, so it outlives the local interface pointer.
kv::ComPtr<IUnknown> GuidObject(const GUID& g)
{
    kv::ComPtr<IGuidData> d;
    EXPECT_EQ(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, d.PutVoid()), S_OK);
    d->SetGUID(g);
    kv::ComPtr<IUnknown> u;
    d->QueryInterface(IUnknown::iid, u.PutVoid());
    return u;
}

// Clears first, so it replaces whatever the object holds; the undo test fills the same object more
// than once. A failed ASSERT leaves just this helper, not the calling test.
void FillDays(IUnknown* p, std::initializer_list<double> values)
{
    kv::ComPtr<IDaysCostDistribution> d;
    ASSERT_EQ(p->QueryInterface(IDaysCostDistribution::iid, d.PutVoid()), S_OK);
    d->Clear();
    for (double v : values)
        ASSERT_EQ(d->Add(v), S_OK);
}

// Replaces the contents with the given number of records. They differ in the values scaled by i,
// so a mix-up of records shows: record 0 has 0.25 per minute and amount 12.5, record 1 has 0.5 and
// 25.
void FillMap(IUnknown* p, int records)
{
    kv::ComPtr<IResourceMap> m;
    ASSERT_EQ(p->QueryInterface(IResourceMap::iid, m.PutVoid()), S_OK);
    m->Clear();
    for (int i = 0; i < records; ++i) {
        RESOURCE_MAP_RECORD r{};
        r.start = Date(2026, 12, 7, 8);
        r.finish = Date(2026, 12, 9, 17);
        r.segments[0][0] = r.start;
        r.segments[0][1] = Date(2026, 12, 8, 8);
        // The record holds bare string pointers, so these four owners have to live until
        // AddResource has returned.
        kv::Bstr code(u"С-101"), name(u"Бетон"), unit(u"м3"), price(u"1250.5");
        r.Code = code;
        r.Name = name;
        r.Unit = unit;
        r.Price = price;
        r.quantityPerMinute = 0.25 * (i + 1);
        r.profile = 6;
        r.daysMoved = i;
        r.charging = 0;
        ASSERT_EQ(m->AddResource(r, RESOURCE_MAP_AMOUNT{0, 12.5 * (i + 1)}), S_OK);
    }
}

// Pairs alternate between A and B: three pairs are A, B, A. Unlike the other two fillers it clears
// nothing, and adds to what the list already holds.
void FillJobs(IUnknown* p, int pairs)
{
    kv::ComPtr<IResourceJobList> l;
    ASSERT_EQ(p->QueryInterface(IResourceJobList::iid, l.PutVoid()), S_OK);
    for (int i = 0; i < pairs; ++i)
        ASSERT_EQ(l->Insert(i, GuidObject(i % 2 ? kJobB : kJobA), GuidObject(i % 2 ? kSubB : kSubA)), S_OK);
}

// One value and another of each type that holds values of its own.
struct Kind {
    const char16_t* progID;
    // Both fillers take a plain IUnknown and ask for the interface they need, so the shared tests
    // can pass whichever interface they hold. The two values must save to different bytes, or the
    // undo test could not see a change.
    std::function<void(IUnknown*)> first;
    std::function<void(IUnknown*)> second;
};

// A type added here goes through the round trip, damage and undo tests. Its payload has to begin
// with a u32 count, because the damage cases write at that offset.
const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {u"QMDataTypes.DaysCostDistributionData", [](IUnknown* p) { FillDays(p, {100.25, 0, 37.5}); },
         [](IUnknown* p) { FillDays(p, {1}); }},
        {u"QMDataTypes.ResourceMapData", [](IUnknown* p) { FillMap(p, 2); }, [](IUnknown* p) { FillMap(p, 1); }},
        {u"QMDataTypes.JobsGUIDData", [](IUnknown* p) { FillJobs(p, 3); }, [](IUnknown* p) { FillJobs(p, 1); }},
    };
    return kinds;
}

// The distribution holds exactly `want`, day by day; zero and minus zero are
// different days.
void ExpectDays(IDaysCostDistribution* days, const std::vector<double>& want)
{
    // Should the count stay at -1, the cast to size_t makes it a huge number that matches no list,
    // so the loop is not reached.
    int count = -1;
    days->GetCount(&count);
    ASSERT_EQ(size_t(count), want.size());
    for (int i = 0; i < count; ++i) {
        double v = 1;
        EXPECT_EQ(days->GetDayValue(i, &v), S_OK) << i;
        // 0.0 == -0.0 is true in C++, so the sign bit needs its own comparison.
        EXPECT_EQ(std::signbit(v), std::signbit(want[size_t(i)])) << i;
        EXPECT_EQ(v, want[size_t(i)]) << i;
    }
}

// Objects of different types may be compared too: IsEqual then still answers S_OK and reports them
// unequal.
bool Equal(IUnknown* a, IUnknown* b)
{
    kv::ComPtr<_IData> x, y;
    a->QueryInterface(IID__IData, x.PutVoid());
    b->QueryInterface(IID__IData, y.PutVoid());
    VARIANT_BOOL same = VARIANT_FALSE;
    EXPECT_EQ(x->IsEqual(y, &same), S_OK);
    return same == VARIANT_TRUE;
}

TEST(ResourceData, RegisteredAsDataTypes)
{
    // Each type is checked by two routes, the created object and its class object, and both must
    // give the same type number.
    struct {
        const char16_t* progID;
        CLSID clsid;
        int typeID;
        const char16_t* typeName;
    } const cases[] = {
        {u"QMDataTypes.DaysCostDistributionData", CLSID_DaysCostDistributionData, 211, u"DaysCostDistribution"},
        {u"QMDataTypes.ResourceMapData", CLSID_ResourceMapData, 212, u"ResourceMap"},
        {u"QMDataTypes.QuantityDistributionData", CLSID_QuantityDistributionData, 213, u"QuantityDistribution"},
        {u"QMDataTypes.JobsGUIDData", CLSID_JobsGUIDData, 214, u"JobsGUID"},
        {u"QMDataTypes.SumPriceDistributionData", CLSID_SumPriceDistributionData, 215, u"SumPriceDistribution"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::Bstr(c.progID).Utf8());
        CLSID clsid{};
        ASSERT_EQ(CLSIDFromProgID(c.progID, &clsid), S_OK);
        EXPECT_EQ(clsid, c.clsid);
        kv::ComPtr<_IData> data;
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, data.PutVoid()), S_OK);
        int type = 0;
        EXPECT_EQ(data->get_type(&type), S_OK);
        EXPECT_EQ(type, c.typeID);
        kv::ComPtr<IDataTypeInfo> info;
        // The class object is asked for the type information directly, so a holder can learn
        // number and name without creating a value.
        ASSERT_EQ(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IDataTypeInfo::iid, info.PutVoid()), S_OK);
        kv::Bstr name;
        EXPECT_EQ(info->GetTypeID(&type), S_OK);
        EXPECT_EQ(type, c.typeID);
        EXPECT_EQ(info->GetTypeName(&name), S_OK);
        EXPECT_EQ(name.View(), c.typeName);
        // The job line keeps its held data through these two faces.
        for (const IID& iid : {IPersistMemberData::iid, IPersistUndo::iid, IData::iid}) {
            kv::ComPtr<IUnknown> face;
            EXPECT_EQ(data->QueryInterface(iid, face.PutVoid()), S_OK);
        }
    }
}

TEST(ResourceData, SaveAndLoadGiveTheValueBackAndStopAtTheirEnd)
{
    // Stands for whatever the holder stored next in the same stream. Load must stop exactly at the
    // end of its own data, leaving these four bytes unread.
    const std::vector<uint8_t> tail = {0xDE, 0xAD, 0xBE, 0xEF};
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(kv::Bstr(k.progID).Utf8());
        auto original = Create<IData>(k.progID);
        k.first(original);
        std::vector<uint8_t> bytes = Saved(original);
        bytes.insert(bytes.end(), tail.begin(), tail.end());

        auto copy = Create<IData>(k.progID);
        // The target already holds another value, so a Load that added to it instead of replacing
        // it would fail the comparison.
        k.second(copy);
        kv::ComPtr<IStream> s = StreamOf(bytes);
        ASSERT_EQ(copy->Load(s), S_OK);
        EXPECT_EQ(Rest(s), tail) << "the holder reads on after the data";
        EXPECT_TRUE(Equal(original, copy));
        EXPECT_EQ(Saved(copy), Saved(original));
    }
}

TEST(ResourceData, TheReadableFacesAfterLoading)
{
    auto days = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
    FillDays(days, {100.25, 0, 37.5});
    auto map = Create<IResourceMap>(u"QMDataTypes.ResourceMapData");
    FillMap(map, 2);
    auto days2 = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
    auto map2 = Create<IResourceMap>(u"QMDataTypes.ResourceMapData");
    ASSERT_EQ(As<IData>(days2)->Load(StreamOf(Saved(days))), S_OK);
    ASSERT_EQ(As<IData>(map2)->Load(StreamOf(Saved(map))), S_OK);

    double v = -1, total = -1;
    EXPECT_EQ(days2->GetDayValue(2, &v), S_OK);
    EXPECT_EQ(v, 37.5);
    EXPECT_EQ(days2->GetTotal(&total), S_OK);
    // 100.25 + 0 + 37.5 are all exact in binary, so the sum can be compared without a tolerance.
    EXPECT_EQ(total, 137.75);

    RESOURCE_MAP_RECORD r{};
    double amount = 0;
    // Index 1 is the second record FillMap made: 0.25 x 2 per minute, one day moved, amount 12.5 x
    // 2.
    ASSERT_EQ(map2->GetResource(1, &r, &amount), S_OK);
    EXPECT_EQ(std::u16string_view(r.Name), u"Бетон");
    EXPECT_EQ(std::u16string_view(r.Price), u"1250.5");
    EXPECT_EQ(r.finish.wDay, 9);
    EXPECT_EQ(r.segments[0][1].wDay, 8);
    EXPECT_EQ(r.quantityPerMinute, 0.5);
    EXPECT_EQ(r.profile, 6);
    EXPECT_EQ(r.daysMoved, 1);
    EXPECT_EQ(amount, 25.0);
    // The strings that GetResource put in the record belong to the caller, who frees them.
    for (BSTR b : {r.Code, r.Name, r.Unit, r.Price})
        SysFreeString(b);
}

// Damage done to a saved stream: [u8 version][u32 length][u32 count]...
struct Damage {
    const char* what;
    // Changes the bytes in place, so it has to be handed a copy of the good stream.
    std::function<void(std::vector<uint8_t>&)> apply;
};

// Writes v lowest byte first over four bytes already there, without growing the vector: 258
// becomes 02 01 00 00. The caller must make sure that at + 4 does not pass the end.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = uint8_t(v >> (8 * i));
}

TEST(ResourceData, ADamagedStreamIsRefusedAndTheValueKept)
{
    // The header takes 5 bytes, so a sound stream states its size minus 5. Three days make 33
    // bytes with length 28. Hiding a byte states 27, which cuts into the last value; adding one
    // makes 34 bytes with length 29, leaving a byte that no value uses. The limit case states one
    // byte more than 64 MiB. The count starts at offset 5, right after the length.
    const std::vector<Damage> damages = {
        {"empty", [](auto& b) { b.clear(); }},
        {"only the version", [](auto& b) { b.resize(1); }},
        {"unknown version", [](auto& b) { b[0] = 2; }},
        {"cut inside the data", [](auto& b) { b.resize(b.size() - 3); }},
        {"length beyond the stream", [](auto& b) { PutU32(b, 1, uint32_t(b.size()) + 100); }},
        {"length beyond any value", [](auto& b) { PutU32(b, 1, (64u << 20) + 1); }},
        {"length hides a byte", [](auto& b) { PutU32(b, 1, uint32_t(b.size()) - 6); }},
        {"length adds a byte", [](auto& b) { b.push_back(0); PutU32(b, 1, uint32_t(b.size()) - 5); }},
        {"count one too many", [](auto& b) { b[5]++; }},
        {"count far beyond the data", [](auto& b) { PutU32(b, 5, 0xFFFFFFF0u); }},
    };
    for (const Kind& k : Kinds()) {
        auto source = Create<IData>(k.progID);
        k.first(source);
        const std::vector<uint8_t> good = Saved(source);
        for (const Damage& d : damages) {
            SCOPED_TRACE(kv::Bstr(k.progID).Utf8() + ": " + d.what);
            auto target = Create<IData>(k.progID);
            k.second(target);
            // Taken before the load, to show that a refused stream changes nothing, not even the
            // part read before the damage was met.
            const std::vector<uint8_t> before = Saved(target);
            std::vector<uint8_t> bytes = good;
            d.apply(bytes);
            EXPECT_TRUE(FAILED(target->Load(StreamOf(bytes))));
            // Whatever the damage, the holder gets one and the same message.
            EXPECT_EQ(kv::TakeErrorDescription(), u"Данные ресурса повреждены или неполны.");
            EXPECT_EQ(Saved(target), before);
        }
    }
}

TEST(ResourceData, NonFiniteNumbersInAStreamAreRefused)
{
    auto days = Create<IData>(u"QMDataTypes.DaysCostDistributionData");
    FillDays(days, {1, 2});
    std::vector<uint8_t> bytes = Saved(days);
    // The bit pattern of a quiet NaN. Add refuses such a value, so it can get into a stream only
    // by patching the bytes.
    const uint64_t nan = 0x7FF8000000000000ull;
    for (int i = 0; i < 8; ++i)
        bytes[9 + 8 + i] = uint8_t(nan >> (8 * i));  // the second value
    auto target = Create<IData>(u"QMDataTypes.DaysCostDistributionData");
    EXPECT_EQ(target->Load(StreamOf(bytes)), STG_E_DOCFILECORRUPT);
}

TEST(ResourceData, UndoGivesBackTheSavedValue)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(kv::Bstr(k.progID).Utf8());
        auto data = Create<IPersistUndo>(k.progID);
        auto site = Make<CountingSite>();
        // The cookie 7 is the holder's own mark and comes back with the change notice checked
        // below.
        As<IData>(data)->SetSite(site, 7);
        k.first(data);
        const std::vector<uint8_t> saved = Saved(data);

        auto store = Make<UndoStore>();
        ASSERT_EQ(data->SaveUndo(store, UNDO_BEGIN_OBJECT), S_OK);
        int id = 0;
        ASSERT_EQ(data->GetUndoID(store, &id), S_OK);
        // The size is noted so that the next SaveUndo, which asks for a record only if something
        // changed, can be seen to add nothing.
        const size_t recorded = store->Record(id).size();
        EXPECT_EQ(data->SaveUndo(store, UNDO_SAVE_IF_MODIFIED), S_OK);
        EXPECT_EQ(store->Record(id).size(), recorded) << "nothing changed since the record";

        k.second(data);
        ASSERT_NE(Saved(data), saved);
        // Read after the second filling, since the fillers send notices of their own; the
        // difference is then the one notice from LoadUndo.
        const int changes = site->changes;
        ASSERT_EQ(data->LoadUndo(store, 0), S_OK);
        EXPECT_EQ(Saved(data), saved);
        EXPECT_EQ(site->changes, changes + 1) << "the holder hears of the restored value";
        EXPECT_EQ(site->lastCookie, 7u);

        // A damaged record leaves the value alone.
        store->Record(id).resize(recorded - 2);
        k.second(data);
        const std::vector<uint8_t> current = Saved(data);
        EXPECT_TRUE(FAILED(data->LoadUndo(store, 0)));
        EXPECT_EQ(Saved(data), current);
        // site is declared after data and its pointer is released first, so the link is taken off
        // before the round ends.
        As<IData>(data)->SetSite(nullptr, 0);
    }
}

TEST(DaysCostDistribution, KeepsDaysInOrderAndTellsItsHolder)
{
    auto days = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
    auto site = Make<CountingSite>();
    As<IData>(days)->SetSite(site, 3);

    EXPECT_EQ(days->Add(10), S_OK);
    EXPECT_EQ(days->Add(20), S_OK);
    EXPECT_EQ(days->Add(std::numeric_limits<double>::quiet_NaN()), E_INVALIDARG);
    EXPECT_EQ(days->SetAt(1, 25), S_OK);
    EXPECT_EQ(days->SetAt(2, 1), E_INVALIDARG);
    EXPECT_EQ(days->SetAt(-1, 1), E_INVALIDARG);
    // Two Add calls and one SetAt. The three refused calls, a NaN and the indexes 2 and -1 in a
    // list of two, send no notice.
    EXPECT_EQ(site->changes, 3);

    int count = 0;
    double v = -1, total = 0;
    EXPECT_EQ(days->GetCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(days->GetDayValue(1, &v), S_OK);
    EXPECT_EQ(v, 25);
    EXPECT_EQ(days->GetDayValue(2, &v), E_INVALIDARG);
    // A refused read sets the result to 0 rather than leaving the 25 from the call before.
    EXPECT_EQ(v, 0);
    EXPECT_EQ(days->GetTotal(&total), S_OK);
    EXPECT_EQ(total, 35);

    kv::Bstr text;
    EXPECT_EQ(days->get_String(&text), S_OK);
    // The text form is the total, 10 + 25, written with two decimals.
    EXPECT_EQ(text.View(), u"35.00");

    EXPECT_EQ(days->Clear(), S_OK);
    EXPECT_EQ(days->Clear(), S_OK);
    EXPECT_EQ(site->changes, 4) << "clearing an empty distribution changes nothing";
    As<IData>(days)->SetSite(nullptr, 0);
}

TEST(DaysCostDistribution, AssignTellsOnlyWhatChanges)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The notices are one for clearing, if anything was held, plus one for each finite value
    // given: {1, 2} to {1, 3} makes 1 + 2 = 3, and {4, nan, 5} into an empty list makes 2. When
    // the finite values equal those held, the answer is S_FALSE and no notice is sent. Minus zero
    // in place of zero counts as a change here.
    const struct {
        const char* name;
        std::vector<double> held, given;
        HRESULT answer;
        std::vector<double> after;
        int changes;  // as Clear and then Add of each tell them
    } cases[] = {
        {"the same values", {1, 2.5}, {1, 2.5}, S_FALSE, {1, 2.5}, 0},
        {"the same once the values not finite are left out", {1, 2}, {nan, 1, 2, nan}, S_FALSE, {1, 2}, 0},
        {"none given to none held", {}, {}, S_FALSE, {}, 0},
        {"one value differs", {1, 2}, {1, 3}, S_OK, {1, 3}, 3},
        {"minus zero for zero", {0.0}, {-0.0}, S_OK, {-0.0}, 2},
        {"fewer values", {1, 2}, {1}, S_OK, {1}, 2},
        {"more values", {1}, {1, 2}, S_OK, {1, 2}, 3},
        {"into an empty one", {}, {4, nan, 5}, S_OK, {4, 5}, 2},
        {"none given", {7}, {}, S_OK, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto days = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
        for (double v : c.held)
            ASSERT_EQ(days->Add(v), S_OK);
        // Attached after the held values are added, so their notices are not counted.
        auto site = Make<CountingSite>();
        As<IData>(days)->SetSite(site, 1);
        // For an empty list the vector's data pointer may be null, with a count of 0.
        EXPECT_EQ(As<IDaysValues>(days)->Assign(c.given.data(), int(c.given.size())), c.answer);
        EXPECT_EQ(site->changes, c.changes);
        ExpectDays(days.Get(), c.after);
        As<IData>(days)->SetSite(nullptr, 0);
    }
}

// A run of equal days is held as one value and a count: every day reads,
// saves and changes as one given alone.
TEST(DaysCostDistribution, RunsOfEqualDaysBehaveAsAnyOther)
{
    // The changed day falls at different places of a run. Index 2 of four fives splits the run
    // into two days, the new value and one day; index 9 is the last of the seven fives from index
    // 3 on, so that run just gets shorter.
    const struct {
        const char* name;
        std::vector<double> added;
        int setAt;
        double setTo;
        std::vector<double> after;
    } cases[] = {
        {"a run, one day changed", {5, 5, 5, 5}, 2, 7, {5, 5, 7, 5}},
        {"a run, the same value set", {5, 5, 5}, 1, 5, {5, 5, 5}},
        {"a run, then a different day", {5, 5, 6, 5, 5, 5, 5, 5, 5, 5}, 9, 1, {5, 5, 6, 5, 5, 5, 5, 5, 5, 1}},
        // Minus zero set over zero is no change, as for any day.
        {"zero and minus zero are different days", {0.0, -0.0, 0.0}, 0, -0.0, {0.0, -0.0, 0.0}},
        {"one day", {3}, 0, 4, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto days = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
        auto read = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
        for (double v : c.added)
            ASSERT_EQ(days->Add(v), S_OK);
        // Besides the original, a loaded and a cloned list take the same change, since each came
        // by its runs in another way.
        ASSERT_EQ(As<IData>(read)->Load(StreamOf(Saved(days))), S_OK);
        kv::ComPtr<_IData> copy;
        ASSERT_EQ(As<_IData>(days)->Clone(&copy), S_OK);
        // The three pointers are of different interface types, and a braced list in a range for
        // needs one common type.
        for (IUnknown* d : {static_cast<IUnknown*>(days.Get()), static_cast<IUnknown*>(read.Get()),
                            static_cast<IUnknown*>(copy.Get())}) {
            auto held = As<IDaysCostDistribution>(d);
            ASSERT_EQ(held->SetAt(c.setAt, c.setTo), S_OK);
            ExpectDays(held.Get(), c.after);
        }
        // Built from the final days alone with Add. Equal bytes show that the stream does not
        // depend on how the runs were made or split.
        auto given = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
        for (double v : c.after)
            given->Add(v);
        EXPECT_EQ(Saved(days), Saved(given));
        EXPECT_EQ(Saved(read), Saved(given));
        EXPECT_EQ(Saved(copy), Saved(given));
    }
}

// The stream form of the days: the envelope (version, length), the count and
// every day's number in order, whether the days are one run or many values,
// and for a list too long for the save's room on the stack as well.
TEST(DaysCostDistribution, SavedAsTheCountAndEveryDayInOrder)
{
    std::vector<double> many(200);
    // Half steps from 0 to 99.5 are exact and all different, so no two days form a run; 200 values
    // make 1604 bytes of payload with the count.
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = double(i) * 0.5;
    const struct {
        const char* name;
        std::vector<double> days;
    } cases[] = {
        {"none", {}},
        {"a run of equal days", {5, 5, 5}},
        {"different days", {1.25, -0.0, 3, 1e300}},
        {"more than the room on the stack", many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto days = Create<IDaysCostDistribution>(u"QMDataTypes.DaysCostDistributionData");
        for (double v : c.days)
            ASSERT_EQ(days->Add(v), S_OK);
        // The expected bytes are put together here without the type's own code. An empty list
        // still has a payload: the four bytes of a zero count.
        common::ByteWriter payload;
        payload.U32(uint32_t(c.days.size()));
        for (double v : c.days)
            payload.F64(v);
        const std::vector<uint8_t> body = payload.TakeBytes();
        const std::vector<uint8_t> bytes = Enveloped(body);
        EXPECT_EQ(Saved(days), bytes);
    }
}

TEST(ResourceData, CloneAndCopyStayWithinTheirType)
{
    auto a = Create<_IData>(u"QMDataTypes.JobsGUIDData");
    FillJobs(a, 2);
    kv::ComPtr<_IData> clone;
    ASSERT_EQ(a->Clone(&clone), S_OK);
    EXPECT_TRUE(Equal(a, clone));

    auto b = Create<_IData>(u"QMDataTypes.JobsGUIDData");
    EXPECT_EQ(a->CopyTo(b), S_OK);
    EXPECT_TRUE(Equal(a, b));
    auto days = Create<_IData>(u"QMDataTypes.DaysCostDistributionData");
    // Copying into another type is refused with E_INVALIDARG, whereas comparing with one is a
    // valid question whose answer is no.
    EXPECT_EQ(a->CopyTo(days), E_INVALIDARG);
    EXPECT_FALSE(Equal(a, days));
}

}  // namespace
