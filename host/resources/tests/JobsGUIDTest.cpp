// The "JobsGUID" list as the resource processors and the resource page use
// it: pairs of GuidData objects inserted, found, read back and removed.
#include "Fixtures.h"

#include <algorithm>
#include <random>

using namespace restest;

namespace {

// Drives one list object through its several interfaces: pairs go in through IResourceJobList and
// come back as objects through IResourceJobLinks and as plain IDs through IResourceJobPairs. G
// makes GUIDs that differ only in Data1, Id puts one in a data object and GuidIn takes it out, so
// the tests can write a pair as two small numbers. The longest test runs random changes against a
// plain vector that serves as the expected list.
GUID G(int n) { return GUID{uint32_t(n), 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}}; }

// A new object for each call, so a search can succeed only by comparing the GUIDs inside, not the
// pointers.
kv::ComPtr<IUnknown> Id(const GUID& g)
{
    kv::ComPtr<IGuidData> d;
    EXPECT_EQ(CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, d.PutVoid()), S_OK);
    d->SetGUID(g);
    return As<IUnknown>(d);
}

GUID GuidIn(IUnknown* p)
{
    GUID g{};
    As<IGuidData>(p)->GetGUID(&g);
    return g;
}

using PairList = std::vector<std::pair<uint32_t, uint32_t>>;

class JobsGUID : public ::testing::Test {
protected:
    // The (job, sub-line) numbers the list holds, read through the reading face.
    std::vector<std::pair<uint32_t, uint32_t>> Pairs()
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        int count = -1;
        EXPECT_EQ(links->GetCount(&count), S_OK);
        for (int i = 0; i < count; ++i) {
            kv::ComPtr<IUnknown> job, sub;
            EXPECT_EQ(links->GetAt(i, &job, &sub), S_OK);
            out.emplace_back(GuidIn(job).Data1, GuidIn(sub).Data1);
            // The face that reads plain IDs gives the same pair.
            GUID jobID{}, subID{};
            EXPECT_EQ(ids->GetPairIDs(i, &jobID, &subID), S_OK);
            EXPECT_EQ(jobID, GuidIn(job));
            EXPECT_EQ(subID, GuidIn(sub));
        }
        return out;
    }
    HRESULT Insert(int index, int job, int sub) { return list->Insert(index, Id(G(job)), Id(G(sub))); }
    int Find(int job, int sub)
    {
        // Neither an index nor the -1 of a missing pair, so a call that leaves the result
        // unwritten shows.
        int index = -7;
        EXPECT_EQ(list->Find(Id(G(job)), Id(G(sub)), &index), S_OK);
        return index;
    }

    // Declared first because members are initialized in order and the two below are asked of this
    // object. Each test gets its own fixture and so a new list.
    kv::ComPtr<IResourceJobList> list = Create<IResourceJobList>(u"QMDataTypes.JobsGUIDData");
    kv::ComPtr<IResourceJobLinks> links = As<IResourceJobLinks>(list);
    kv::ComPtr<IResourceJobPairs> ids = As<IResourceJobPairs>(list);
};

TEST_F(JobsGUID, InsertAtTheCountAppendsAndElsewhereShifts)
{
    int count = -1;
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Insert(0, 1, 10), S_OK);
    EXPECT_EQ(Insert(1, 2, 20), S_OK);
    // Shifts the first two pairs to 1 and 2. The count is then 3, so the next insert, at 3,
    // appends.
    EXPECT_EQ(Insert(0, 3, 30), S_OK);
    EXPECT_EQ(Insert(3, 1, 10), S_OK) << "a pair already there is added again";
    EXPECT_EQ(Pairs(), (PairList{{3, 30}, {1, 10}, {2, 20}, {1, 10}}));
    ASSERT_EQ(list->GetCount(&count), S_OK);
    EXPECT_EQ(count, 4) << "both faces count alike";

    // With 4 pairs, index 4 would still append; 5 is the first one out of range.
    const struct {
        int index;
        HRESULT expected;
    } bad[] = {{5, E_INVALIDARG}, {-1, E_INVALIDARG}};
    for (const auto& b : bad)
        EXPECT_EQ(Insert(b.index, 9, 90), b.expected) << b.index;
    EXPECT_EQ(list->Insert(0, nullptr, Id(G(1))), E_INVALIDARG);
    auto notAnId = Create<IUnknown>(u"QMDataTypes.DaysCostDistributionData");
    EXPECT_EQ(list->Insert(0, notAnId, Id(G(1))), E_INVALIDARG);
    EXPECT_EQ(Pairs().size(), 4u);
}

TEST_F(JobsGUID, FindGivesTheFirstEqualPairOrMinusOne)
{
    // Pairs().size() is the index just past the end, so each insert appends. The pair {2, 20}
    // lands at 1 and 3, and the search must give 1.
    for (auto [job, sub] : PairList{{1, 10}, {2, 20}, {1, 11}, {2, 20}})
        ASSERT_EQ(Insert(int(Pairs().size()), int(job), int(sub)), S_OK);
    const struct {
        int job, sub, index;
    } cases[] = {
        {1, 10, 0}, {2, 20, 1}, {1, 11, 2},
        {1, 20, -1},  // both IDs must match
        {10, 1, -1},  // in their order
        {3, 30, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.job, c.sub), c.index) << c.job << "," << c.sub;
    // The pair is in the list, so the refusal is for the null result pointer alone.
    EXPECT_EQ(list->FindPair(Id(G(1)), Id(G(11)), nullptr), E_INVALIDARG);
}

// Searches between appends, inserts elsewhere, removals and copies answer as
// a walk along the list would: the first equal pair, or -1.
TEST_F(JobsGUID, FindFollowsEveryChangeOfTheList)
{
    // A fixed seed gives the same steps on each run, so a step named in a failure can be reached
    // again. Only 36 different pairs can occur (12 by 3), which makes repeated pairs and
    // successful searches common.
    std::mt19937 rng(7);
    PairList model;
    auto modelFind = [&](uint32_t job, uint32_t sub) {
        auto it = std::find(model.begin(), model.end(), std::make_pair(job, sub));
        return it == model.end() ? -1 : int(it - model.begin());
    };
    for (int step = 0; step < 600; ++step) {
        const uint32_t job = rng() % 12 + 1, sub = rng() % 3 + 1;
        // About half the steps search and perhaps append, a fifth insert anywhere, a fifth remove
        // and a tenth copy. A removal drawn while the list is empty becomes a copy step.
        const int kind = int(rng() % 10);
        if (kind < 5) {  // the processors' way: search, append when missing (now and then twice)
            ASSERT_EQ(Find(int(job), int(sub)), modelFind(job, sub)) << "step " << step;
            if (modelFind(job, sub) == -1 || kind == 0) {
                ASSERT_EQ(Insert(int(model.size()), int(job), int(sub)), S_OK);
                model.emplace_back(job, sub);
            }
        } else if (kind < 7) {
            const size_t at = model.empty() ? 0 : rng() % (model.size() + 1);
            ASSERT_EQ(Insert(int(at), int(job), int(sub)), S_OK);
            model.insert(model.begin() + std::ptrdiff_t(at), {job, sub});
        } else if (kind < 9 && !model.empty()) {
            const size_t at = rng() % model.size();
            ASSERT_EQ(list->Remove(int(at), 0), S_OK);
            model.erase(model.begin() + std::ptrdiff_t(at));
        } else {
            // A copy answers alike, and so does the list after the copy changes.
            kv::ComPtr<_IData> copy;
            ASSERT_EQ(As<_IData>(list)->Clone(copy.GetAddressOf()), S_OK);
            kv::ComPtr<IResourceJobList> other = As<IResourceJobList>(copy);
            int index = -7;
            ASSERT_EQ(other->Find(Id(G(int(job))), Id(G(int(sub))), &index), S_OK);
            EXPECT_EQ(index, modelFind(job, sub)) << "copy, step " << step;
            // Changes the copy at the front, where a list sharing its storage or search data would
            // see its own indexes shift. Later steps and the final comparison would then differ
            // from the model.
            ASSERT_EQ(other->Insert(0, Id(G(int(job))), Id(G(int(sub)))), S_OK);
        }
    }
    EXPECT_EQ(Pairs(), model);
    for (uint32_t job = 1; job <= 12; ++job)
        for (uint32_t sub = 1; sub <= 3; ++sub)
            EXPECT_EQ(Find(int(job), int(sub)), modelFind(job, sub)) << job << "," << sub;
}

TEST_F(JobsGUID, RemoveTakesOutOnePair)
{
    for (auto [job, sub] : PairList{{1, 10}, {2, 20}, {3, 30}})
        ASSERT_EQ(Insert(int(Pairs().size()), int(job), int(sub)), S_OK);
    EXPECT_EQ(list->Remove(1, 0), S_OK);
    EXPECT_EQ(Pairs(), (PairList{{1, 10}, {3, 30}}));
    EXPECT_EQ(Find(2, 20), -1);
    // {3, 30} has moved from 2 to 1, so the search must follow the removal.
    EXPECT_EQ(Find(3, 30), 1);
    EXPECT_EQ(list->RemoveAt(2, 0), E_INVALIDARG);
    EXPECT_EQ(list->RemoveAt(-1, 0), E_INVALIDARG);
    EXPECT_EQ(list->RemoveAt(0, 0), S_OK);
    EXPECT_EQ(Pairs(), (PairList{{3, 30}}));
}

TEST_F(JobsGUID, GetAtHandsOutNewGuidDataObjects)
{
    ASSERT_EQ(Insert(0, 4, 40), S_OK);
    kv::ComPtr<IUnknown> job, sub;
    ASSERT_EQ(links->GetPair(0, &job, &sub), S_OK);
    kv::ComPtr<IData> data = As<IData>(job);
    GUID clsid{};
    EXPECT_EQ(data->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_GuidData);
    // Changing what was handed out does not change the list.
    As<IGuidData>(job)->SetGUID(G(99));
    EXPECT_EQ(Pairs(), (PairList{{4, 40}}));

    // A non-null value that must not be used: it shows that a failed GetAt writes null to both
    // results. The pointers are bare, as a ComPtr would try to release the address 1.
    IUnknown* a = reinterpret_cast<IUnknown*>(1);
    IUnknown* b = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(links->GetAt(1, &a, &b), E_INVALIDARG);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    GUID g{};
    EXPECT_EQ(ids->GetPairIDs(1, &g, &g), E_INVALIDARG);
    EXPECT_EQ(ids->GetPairIDs(-1, &g, &g), E_INVALIDARG);
    EXPECT_EQ(ids->GetPairIDs(0, nullptr, &g), E_INVALIDARG);
}

TEST_F(JobsGUID, TheSameListUnderEveryName)
{
    ASSERT_EQ(Insert(0, 5, 50), S_OK);
    kv::ComPtr<IJobsGuidList> byPage = As<IJobsGuidList>(list);
    kv::ComPtr<IJobLinkPairs> byRoll = As<IJobLinkPairs>(list);
    int index = -7, count = 0;
    EXPECT_EQ(byPage->FindPair(Id(G(5)), Id(G(50)), &index), S_OK);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(byRoll->GetCount(&count), S_OK);
    EXPECT_EQ(count, 1);
    // Pins the interface ID to a literal value. QueryInterface goes by this number, so callers
    // using the old one would no longer find the interface if it changed.
    EXPECT_EQ(IJobLinkList::iid, kv::MakeGuid("978AD8BD-F525-4321-A139-BD0CE43ADC20"));
}

}  // namespace
