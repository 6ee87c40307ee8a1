#include "recalc/TimeDivisionData.h"
#include "recalc/TimeDivisionSweep.h"

#include "common/testing/MemoryStreams.h"
#include "idl/Host.h"

#include <gtest/gtest.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <vector>

using namespace osgard;

namespace {

SYSTEMTIME Jan(int day, int hour = 0)
{
    SYSTEMTIME st{};
    st.wYear = 2024;
    st.wMonth = 1;
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    return st;
}

SYSTEMTIME Rel(int day)
{
    SYSTEMTIME st{};
    st.wDay = WORD(day);
    return st;
}

struct Seg {
    int b, e;
    double v;
};

std::vector<Seg> Days(const CTimeDivisionList& l)
{
    std::vector<Seg> out;
    for (const STimeDivision& d : l.Periods())
        out.push_back({d.stBegin.wDay, d.stEnd.wDay, d.dblValue});
    return out;
}

void ExpectSegs(const CTimeDivisionList& l, std::vector<Seg> expected)
{
    auto got = Days(l);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].b, expected[i].b) << i;
        EXPECT_EQ(got[i].e, expected[i].e) << i;
        EXPECT_DOUBLE_EQ(got[i].v, expected[i].v) << i;
    }
}

// A period that ends before it begins: first in a list, it keeps the list
// out of order (swept period by period) without ever being reached.
STimeDivision Backward()
{
    SYSTEMTIME late{}, early{};
    late.wYear = 2100;
    late.wMonth = late.wDay = 1;
    early.wYear = 1990;
    early.wMonth = early.wDay = 1;
    return {late, early, 1};
}

// Whether the walked list (Backward() first) holds the ordered one's periods byte for byte.
bool SameAsWalked(const CTimeDivisionList& ordered, const CTimeDivisionList& walked)
{
    const STimeDivision backward = Backward();
    std::vector<STimeDivision> rest;
    for (const STimeDivision& d : walked.Periods())
        if (std::memcmp(&d, &backward, sizeof d) != 0)
            rest.push_back(d);
    return rest.size() == ordered.Periods().size() &&
           (rest.empty() ||
            std::memcmp(rest.data(), ordered.Periods().data(), rest.size() * sizeof(STimeDivision)) == 0);
}

}  // namespace

TEST(TimeDivisionSweep, AbsoluteSetAndAddTable)
{
    struct Case {
        const char* what;
        std::vector<Seg> stored;
        bool add;
        Seg incoming;
        std::vector<Seg> expected;
    };
    const Case cases[] = {
        {"add over a longer range scales the share", {{1, 6, 5}}, true, {1, 11, 10}, {{1, 6, 10}, {6, 11, 5}}},
        {"set of zero on the exact range removes", {{1, 6, 5}}, false, {1, 6, 0}, {}},
        {"set of zero inside keeps the outer shares", {{1, 11, 10}}, false, {3, 5, 0}, {{1, 3, 2}, {5, 11, 6}}},
        {"set before a stored period goes first", {{2, 4, 1}}, false, {1, 2, 7}, {{1, 2, 7}, {2, 4, 1}}},
        {"set of zero over several periods removes them", {{1, 2, 1}, {2, 3, 1}, {3, 4, 1}}, false, {1, 4, 0}, {}},
        {"add inside splits in three", {{1, 5, 4}}, true, {2, 3, 1}, {{1, 2, 1}, {2, 3, 2}, {3, 5, 2}}},
        {"set over the tail of a period", {{1, 5, 4}}, false, {3, 7, 8}, {{1, 3, 2}, {3, 5, 4}, {5, 7, 4}}},
        {"add into an empty list appends", {}, true, {1, 3, 6}, {{1, 3, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimeDivisionList l;
        for (const Seg& s : c.stored)
            ASSERT_EQ(l.Add({Jan(s.b), Jan(s.e), s.v}, true), S_OK);
        STimeDivision p{Jan(c.incoming.b), Jan(c.incoming.e), c.incoming.v};
        ASSERT_EQ(c.add ? l.Add(p, true) : l.Set(p, true), S_OK);
        ExpectSegs(l, c.expected);
    }
}

TEST(TimeDivisionSweep, AbsoluteEmptyPeriodIsOneMinuteAndBackwardIsRefused)
{
    CTimeDivisionList l;
    ASSERT_EQ(l.Set({Jan(1, 8), Jan(1, 8), 3}, true), S_OK);
    ASSERT_EQ(l.Periods().size(), 1u);
    EXPECT_EQ(l.Periods()[0].stEnd.wMinute, 1);
    EXPECT_EQ(l.Set({Jan(3), Jan(2), 3}, true), E_INVALIDARG);
    EXPECT_EQ(l.Periods().size(), 1u);
}

// A list out of order is swept period by period from its start; an ordered
// one only over the periods the new range reaches. A first period that ends
// before it begins (and before every other one) keeps the second list out of
// order without ever being reached: both lists must then hold the same
// periods, value for value, after every step of a random series of Set and Add.
TEST(TimeDivisionSweep, OrderedListGivesWhatTheWholeWalkGives)
{
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
        CTimeDivisionList ordered, walked;
        walked.Assign({Backward()});
        for (int step = 0; step < 300; ++step) {
            const int day = pick(1, 25);
            STimeDivision p{Jan(day, pick(0, 23)), Jan(day + pick(0, 5), pick(0, 23)), double(pick(-2, 6)) / 4};
            const bool add = pick(0, 2) != 0;
            const HRESULT a = add ? ordered.Add(p, true) : ordered.Set(p, true);
            const HRESULT b = add ? walked.Add(p, true) : walked.Set(p, true);
            ASSERT_EQ(a, b) << step;
            ASSERT_TRUE(SameAsWalked(ordered, walked)) << step;
        }
    }
}

// A period's times are stored as their keys read them (minutes of a clamped
// date): seconds and weekdays dropped, fields out of range clamped, 29
// February of every fourth year kept. The ordered list, which takes a time
// in range as it is given, stores what the whole walk stores.
TEST(TimeDivisionSweep, GivenTimesAreStoredAsTheirKeysRead)
{
    // Year, month, weekday, day, hour, minute, second, millisecond.
    const STimeDivision periods[] = {
        {{2024, 1, 3, 3, 8, 30, 15, 105}, {2024, 1, 5, 5, 17, 0, 59, 413}, 2},
        {{1900, 2, 0, 29, 8, 0, 0, 0}, {1900, 3, 0, 1, 8, 0, 0, 0}, 1.5},    // a leap day of the plan's calendar
        {{2024, 1, 0, 4, 25, 0, 0, 0}, {2024, 1, 0, 4, 26, 70, 0, 0}, 3},    // hours and minutes past their range
        {{2024, 2, 0, 31, 8, 0, 0, 0}, {2024, 13, 0, 40, 8, 0, 0, 0}, 4},    // days and months past theirs
        {{2024, 1, 0, 2, 9, 0, 30, 0}, {2024, 1, 0, 2, 9, 0, 45, 0}, 0.5},   // the same minute: one minute
        {{0, 0, 0, 0, 0, 0, 0, 0}, {2024, 1, 0, 1, 0, 0, 0, 0}, 1},          // year 0 is year 1
        {{65535, 12, 0, 31, 23, 59, 0, 0}, {65535, 12, 0, 31, 23, 59, 0, 0}, 1},  // the last minute there is
    };
    CTimeDivisionList ordered, walked;
    walked.Assign({Backward()});
    for (const STimeDivision& p : periods) {
        ASSERT_EQ(ordered.Add(p, true), walked.Add(p, true));
        EXPECT_TRUE(SameAsWalked(ordered, walked));
    }
    for (const STimeDivision& d : ordered.Periods())
        for (const SYSTEMTIME& t : {d.stBegin, d.stEnd}) {
            const SYSTEMTIME read = CTimeDivisionList::TimeOf(CTimeDivisionList::KeyOf(t, true), true);
            EXPECT_EQ(std::memcmp(&t, &read, sizeof t), 0);
        }
}

TEST(TimeDivisionSweep, RelativeSetKeepsWholeValues)
{
    struct Case {
        const char* what;
        Seg stored;
        Seg incoming;
        std::vector<Seg> expected;
    };
    const Case cases[] = {
        {"strictly inside", {1, 10, 10}, {3, 5, 4}, {{1, 3, 10}, {3, 5, 4}, {5, 10, 10}}},
        {"starting before, ending inside", {3, 10, 10}, {1, 5, 4}, {{1, 3, 4}, {3, 5, 4}, {5, 10, 10}}},
        {"zero over the exact range", {1, 10, 10}, {1, 10, 0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CTimeDivisionList l;
        ASSERT_EQ(l.Set({Rel(c.stored.b), Rel(c.stored.e), c.stored.v}, false), S_OK);
        ASSERT_EQ(l.Set({Rel(c.incoming.b), Rel(c.incoming.e), c.incoming.v}, false), S_OK);
        ExpectSegs(l, c.expected);
    }
    CTimeDivisionList l;
    EXPECT_EQ(l.Set({Rel(2), Rel(2), 1}, false), E_INVALIDARG);
}

namespace {

kv::ComPtr<ITimeDivisionData> NewObject()
{
    kv::ComPtr<ITimeDivisionData> p;
    EXPECT_EQ(CreateTimeDivisionData(ITimeDivisionData::iid, p.PutVoid()), S_OK);
    return p;
}

kv::ComPtr<IStream> NewStream()
{
    kv::ComPtr<IStream> s;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.GetAddressOf()), S_OK);
    return s;
}

void Rewind(IStream* s)
{
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
}

}  // namespace

TEST(TimeDivisionData, ValueTextFollowsTheUserLocale)
{
    kv::SetUserLanguage("ru");
    auto td = NewObject();
    kv::ComPtr<_IData> data = td.As<_IData>();
    kv::Bstr text;
    ASSERT_EQ(data->get_String(&text), S_OK);
    EXPECT_EQ(text.Str(), u"0");
    STimeDivision a{Jan(1), Jan(2), 2.5}, b{Jan(2), Jan(3), 0.25};
    td->Set(&a);
    td->Set(&b);
    ASSERT_EQ(data->get_String(&text), S_OK);
    EXPECT_EQ(text.Str(), u"2,75");
    kv::SetUserLanguage("");
}

TEST(TimeDivisionData, StreamLayoutAndBothModesSurviveSaveAndLoad)
{
    for (int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        auto td = NewObject();
        td->SetMode(mode);
        STimeDivision p{mode ? Jan(1) : Rel(1), mode ? Jan(4) : Rel(4), 6};
        ASSERT_EQ(td->Set(&p), S_OK);
        auto s = NewStream();
        ASSERT_EQ(td->Save(s), S_OK);
        STATSTG stat{};
        s->Stat(&stat, 1);
        EXPECT_EQ(stat.cbSize.QuadPart, 12u + 40u);
        Rewind(s);
        int32_t head[3] = {};
        ULONG got = 0;
        s->Read(head, 12, &got);
        EXPECT_EQ(head[0], 1);
        EXPECT_EQ(head[1], 1);
        EXPECT_EQ(head[2], mode);

        Rewind(s);
        auto back = NewObject();
        ASSERT_EQ(back->Load(s), S_OK);
        int m = -1, n = -1;
        back->GetMode(&m);
        back->GetSize(&n);
        EXPECT_EQ(m, mode);
        EXPECT_EQ(n, 1);
    }
}

TEST(TimeDivisionData, LoadRefusesAnotherVersionAndNegativeCounts)
{
    for (auto [version, count, expected] : {std::tuple{2, 0, E_INVALIDARG}, std::tuple{1, -5, STG_E_DOCFILECORRUPT}}) {
        auto s = NewStream();
        int32_t head[3] = {version, count, 1};
        ULONG written = 0;
        s->Write(head, 12, &written);
        Rewind(s);
        EXPECT_EQ(NewObject()->Load(s), expected);
    }
}

// A stream that lends its bytes (as the plan file's do) gives the object,
// the answer and the position that plain reads give, whatever the bytes.
TEST(TimeDivisionData, LoadFromLentBytesReadsAsFieldByField)
{
    auto bytesOf = [](std::vector<int32_t> head, int periods, size_t extra) {
        std::vector<uint8_t> b(head.size() * 4);
        std::memcpy(b.data(), head.data(), b.size());
        for (int k = 0; k < periods; ++k) {
            STimeDivision d{Jan(k + 1, k), Jan(k + 2), 0.5 + k};
            const size_t at = b.size();
            b.resize(at + 40);
            std::memcpy(b.data() + at, &d.stBegin, 16);
            std::memcpy(b.data() + at + 16, &d.stEnd, 16);
            std::memcpy(b.data() + at + 32, &d.dblValue, 8);
        }
        b.resize(b.size() + extra, 0x5A);
        return b;
    };
    const std::vector<std::vector<uint8_t>> cases = {
        bytesOf({1, 2, 1}, 2, 7),    // two periods, bytes of the next field after
        bytesOf({1, 0, 0}, 0, 0),    // none
        bytesOf({1, 3, 7}, 3, 0),    // any mode but 0 is absolute
        bytesOf({1, 120, 1}, 120, 0),  // more than a stream lends at once
        bytesOf({1, 3, 1}, 2, 0),    // cut short
        bytesOf({2, 1, 1}, 1, 0),    // another version
        bytesOf({1, -1, 1}, 0, 40),  // a negative count
        bytesOf({1, 1}, 0, 0),       // no mode
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        kv::ComPtr<IStream> plain = common::testing::StreamOf(cases[i]);
        kv::ComPtr<IStream> lending = common::testing::LendingStreamOf(cases[i]);
        auto a = NewObject(), b = NewObject();
        const HRESULT hrA = a->Load(plain), hrB = b->Load(lending);
        EXPECT_EQ(hrA, hrB);
        EXPECT_EQ(common::testing::Position(plain), common::testing::Position(lending));
        if (FAILED(hrA))
            continue;
        auto saveA = NewStream(), saveB = NewStream();
        ASSERT_EQ(a->Save(saveA), S_OK);
        ASSERT_EQ(b->Save(saveB), S_OK);
        EXPECT_EQ(common::testing::AllBytes(saveA), common::testing::AllBytes(saveB));
        int mode = -1;
        b->GetMode(&mode);
        EXPECT_EQ(mode, i == 1 ? 0 : 1);
    }
}

TEST(TimeDivisionData, SetModeClearsOnlyOnARealChange)
{
    auto td = NewObject();
    STimeDivision p{Jan(1), Jan(2), 1};
    td->Set(&p);
    td->SetMode(5);
    int n = 0;
    td->GetSize(&n);
    EXPECT_EQ(n, 1);
    td->SetMode(0);
    td->GetSize(&n);
    EXPECT_EQ(n, 0);
}

// Summing objects into one gives, period for period and bit for bit, what
// adding each of their periods in turn gives, in either mode.
TEST(TimeDivisionData, AddTimeDivisionsGivesWhatEachAddGives)
{
    SYSTEMTIME withSeconds = Jan(5, 7), pastMonthEnd = Jan(30);
    withSeconds.wSecond = 20;
    pastMonthEnd.wMonth = 2;
    const std::vector<std::vector<STimeDivision>> sources = {
        {{Jan(1), Jan(4), 3}, {Jan(6, 8), Jan(9), 1.5}},
        {{Jan(2, 12), Jan(7), 2.25}},
        {},
        {{Jan(1), Jan(9), 0.1}, {Jan(3, 5), Jan(3, 5), 4}},
        {{Jan(8), Jan(12), -1.75}},
        {{withSeconds, Jan(10), 0.5}, {Jan(20), pastMonthEnd, 2}},
    };
    for (int mode : {1, 0}) {
        std::vector<kv::ComPtr<ITimeDivisionData>> objects;
        std::vector<ITimeDivisionData*> from;
        for (const auto& periods : sources) {
            objects.push_back(NewObject());
            objects.back()->SetMode(mode);
            for (STimeDivision p : periods)
                objects.back()->Add(&p);
            from.push_back(objects.back().Get());
        }
        auto summed = NewObject(), added = NewObject();
        summed->SetMode(mode);
        added->SetMode(mode);
        AddTimeDivisions(summed.Get(), from);
        for (ITimeDivisionData* source : from) {
            int size = 0;
            source->GetSize(&size);
            for (int i = 0; i < size; ++i) {
                STimeDivision p{};
                source->Get(i, &p);
                added->Add(&p);
            }
        }
        int size = 0, expected = 0;
        summed->GetSize(&size);
        added->GetSize(&expected);
        ASSERT_EQ(size, expected) << "mode " << mode;
        EXPECT_GT(size, 3) << "mode " << mode;
        for (int i = 0; i < size; ++i) {
            STimeDivision a{}, b{};
            summed->Get(i, &a);
            added->Get(i, &b);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "mode " << mode << ", period " << i;
        }
    }
}

// The periods seen in place are the ones GetMode and Get answer, in either
// mode, empty, after a cleared and set value and after a mode turned; no
// object is seen for none.
TEST(TimeDivisionData, ViewSeesWhatGetModeAndGetAnswer)
{
    auto expectSame = [](ITimeDivisionData* td, const char* what) {
        int mode = -1, viewedMode = -2, size = -1;
        std::span<const STimeDivision> viewed;
        ASSERT_TRUE(ViewTimeDivision(td, viewedMode, viewed)) << what;
        td->GetMode(&mode);
        td->GetSize(&size);
        EXPECT_EQ(viewedMode, mode) << what;
        ASSERT_EQ(viewed.size(), size_t(size)) << what;
        for (int i = 0; i < size; ++i) {
            STimeDivision p{};
            td->Get(i, &p);
            EXPECT_EQ(std::memcmp(&p, &viewed[size_t(i)], sizeof p), 0) << what << ", period " << i;
        }
    };
    for (int mode : {1, 0}) {
        auto td = NewObject();
        td->SetMode(mode);
        expectSame(td.Get(), "empty");
        STimeDivision a{Jan(1), Jan(4), 3}, b{Jan(2, 12), Jan(7), 2.25};
        td->Add(&a);
        td->Add(&b);
        expectSame(td.Get(), "two added");
        ClearAndSetTimeDivision(td.Get(), {Jan(6, 8), Jan(9), 1.5});
        expectSame(td.Get(), "cleared and set");
        td->SetMode(1 - mode);
        expectSame(td.Get(), "mode turned");
    }
    int mode = -1;
    std::span<const STimeDivision> none;
    EXPECT_FALSE(ViewTimeDivision(nullptr, mode, none));
}

// A sum that goes on from what an earlier sum kept ends, period for period and
// bit for bit, as a sum from the empty list, whether or not its first objects
// still give the kept periods, and keeps its own first objects for the next.
TEST(TimeDivisionData, ASumFromAKeptStartGivesWhatASumFromNothingGives)
{
    using Sources = std::vector<std::vector<STimeDivision>>;
    const Sources base = {
        {{Jan(1), Jan(4), 3}, {Jan(6, 8), Jan(9), 1.5}},
        {{Jan(2, 12), Jan(7), 2.25}},
        {},
        {{Jan(1), Jan(9), 0.1}, {Jan(3, 5), Jan(3, 5), 4}},
        {{Jan(8), Jan(12), -1.75}},
    };
    Sources later = base, earlier = base, fewer(base.begin(), base.begin() + 2);
    later[3][0].dblValue = 0.2;
    earlier[0][1].stEnd = Jan(10);
    struct Case {
        const char* what;
        int firstMode, nextMode;
        size_t firstKeep;
        const Sources* next;
        size_t nextKeep;
        size_t keptAfter;  // the objects the start holds after the second sum
    };
    const Case cases[] = {
        {"the same objects, kept at the same place", 1, 1, 2, &base, 2, 2},
        {"an object after the kept ones changed", 1, 1, 2, &later, 3, 3},
        {"an object among the kept ones changed", 1, 1, 2, &earlier, 1, 1},
        {"fewer objects, all of them kept before, none to keep after", 1, 1, 2, &fewer, 1, 0},
        {"the same objects into a value of the other mode", 1, 0, 2, &base, 2, 2},
        {"relative mode, the whole sum kept", 0, 0, 5, &base, 5, 5},
    };
    auto objectsOf = [](const Sources& sources, std::vector<kv::ComPtr<ITimeDivisionData>>& objects) {
        std::vector<ITimeDivisionData*> from;
        for (const auto& periods : sources) {
            objects.push_back(NewObject());
            for (STimeDivision p : periods)
                objects.back()->Add(&p);
            from.push_back(objects.back().Get());
        }
        return from;
    };
    auto periodsOf = [](ITimeDivisionData* td) {
        int size = 0;
        td->GetSize(&size);
        std::vector<STimeDivision> periods(size_t(std::max(size, 0)));
        for (int i = 0; i < size; ++i)
            td->Get(i, &periods[size_t(i)]);
        return periods;
    };
    auto sum = [&](int mode, const Sources& sources, CTimeDivisionSumStart* start, size_t keepAt) {
        std::vector<kv::ComPtr<ITimeDivisionData>> objects;
        const std::vector<ITimeDivisionData*> from = objectsOf(sources, objects);
        auto to = NewObject();
        to->SetMode(mode);
        if (start)
            AddTimeDivisions(to.Get(), from, *start, keepAt);
        else
            AddTimeDivisions(to.Get(), from);
        return periodsOf(to.Get());
    };
    for (const Case& c : cases) {
        CTimeDivisionSumStart start;
        const std::vector<STimeDivision> first = sum(c.firstMode, base, &start, c.firstKeep);
        EXPECT_EQ(start.Objects(), c.firstKeep) << c.what;
        const std::vector<STimeDivision> next = sum(c.nextMode, *c.next, &start, c.nextKeep);
        EXPECT_EQ(start.Objects(), c.keptAfter) << c.what;
        const std::vector<STimeDivision> wanted = sum(c.nextMode, *c.next, nullptr, 0);
        ASSERT_EQ(next.size(), wanted.size()) << c.what;
        EXPECT_GT(next.size(), 1u) << c.what;
        EXPECT_EQ(std::memcmp(next.data(), wanted.data(), next.size() * sizeof(STimeDivision)), 0) << c.what;
        EXPECT_EQ(first.size(), sum(c.firstMode, base, nullptr, 0).size()) << c.what;
    }
}

// Clear and Set in one call leave the value Clear then Set leave, in either
// mode, and tell the site once.
TEST(TimeDivisionData, ClearAndSetLeavesWhatClearThenSetLeaveWithOneNotice)
{
    struct Site : kv::ComImpl<Site, IDataSite> {
        HRESULT OnDataChange(ULONG, _IData*) noexcept override
        {
            ++notices;
            return S_OK;
        }
        int notices = 0;

    protected:
        ~Site() override = default;
    };
    const STimeDivision held[] = {{Jan(1), Jan(4), 3}, {Jan(6, 8), Jan(9), 1.5}};
    // Beside plain periods: an empty one (a minute in calendar mode), a
    // backward one, one with seconds, one whose day is past its month's end.
    SYSTEMTIME withSeconds = Jan(2, 3), pastMonthEnd = Jan(31);
    withSeconds.wSecond = 40;
    pastMonthEnd.wMonth = 2;
    const STimeDivision periods[] = {{Jan(2, 12), Jan(7), 2.25}, {Jan(3), Jan(3), 0},     {Jan(5), Jan(5, 6), 4},
                                     {Jan(3), Jan(3), 1.5},      {Jan(8), Jan(2), 1},     {withSeconds, Jan(4), 2},
                                     {Jan(20), pastMonthEnd, 3}, {pastMonthEnd, Jan(2), 6}};
    // Added after the set: the list it lands in is the same too.
    const STimeDivision then = {Jan(1, 6), Jan(6), 1.25};
    for (int mode : {1, 0})
        for (const STimeDivision& period : periods) {
            auto once = NewObject(), twice = NewObject();
            kv::ComPtr<Site> site;
            ASSERT_EQ(kv::CreateObject(&site), S_OK);
            for (ITimeDivisionData* td : {once.Get(), twice.Get()}) {
                td->SetMode(mode);
                for (STimeDivision p : held)
                    td->Add(&p);
            }
            once.As<IData>()->SetSite(site, 1);
            ClearAndSetTimeDivision(once.Get(), period);
            EXPECT_EQ(site->notices, 1) << "mode " << mode;
            twice->Clear();
            STimeDivision p = period;
            twice->Set(&p);
            for (ITimeDivisionData* td : {once.Get(), twice.Get()}) {
                STimeDivision added = then;
                td->Add(&added);
            }
            int size = 0, expected = 0;
            once->GetSize(&size);
            twice->GetSize(&expected);
            ASSERT_EQ(size, expected) << "mode " << mode;
            for (int i = 0; i < size; ++i) {
                STimeDivision a{}, b{};
                once->Get(i, &a);
                twice->Get(i, &b);
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "mode " << mode << ", period " << i;
            }
            once.As<IData>()->SetSite(nullptr, 0);
        }
}
