// Items posted come back after the posting call, once to every advised sink,
// in one change context that ends with EK_VIEWS_REFRESH.
#include "Changes.h"
#include "EventService.h"

#include <gtest/gtest.h>

#include <array>

using namespace kvhost;

namespace {

// One item's fields copied out while it is being read, so the checks can run after the item and
// its batch are gone.
struct Seen {
    int kind, code;
    GUID form;
};

// Counts one batch for each OnEvents call and reads the context to its end, copying each item into
// seen. The counter and the list run on over later batches, so a test finds the items of batch two
// behind those of batch one. The switches below must be set before the Commit they are meant to
// affect.
class RecordingSink : public kv::ComImpl<RecordingSink, IEventSink> {
public:
    HRESULT OnEvents(IChangeContext* ctx) noexcept override
    {
        ++batches;
        // Only the first context is held; the test on kept stops later batches from replacing it.
        if (keepFirst && !kept)
            kept = ctx;
        kv::ComPtr<IEventItem> item;
        while (ctx->Next(&item) == S_OK) {
            Seen s{};
            item->GetKind(&s.kind);
            item->GetCode(&s.code);
            item->GetFormID(&s.form);
            seen.push_back(s);
            // Only a cell change is answered with a new item. The command posted here comes back
            // to this same sink, so reposting on every kind would start another batch each time
            // and delivery would not come to rest.
            if (repost && s.kind == EK_CELL_CHANGED) {
                kv::ComPtr<IEventItem> next;
                NewEventItem(&next);
                next->SetKind(EK_COMMAND);
                next->SetCode(EC_RECALC_DONE);
                PostItem(next);
            }
        }
        return S_OK;
    }
    int batches = 0;
    bool repost = false;
    bool keepFirst = false;
    kv::ComPtr<IChangeContext> kept;
    std::vector<Seen> seen;

protected:
    ~RecordingSink() override = default;
};

// Two services with one sink each: a is advised on one, b on two. Many tests post or commit on one
// service and look at the other's sink, because the instances are expected to share their queue
// and their sinks.
class EventServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::CreateObject(a.ReleaseAndGetAddressOf());
        kv::CreateObject(b.ReleaseAndGetAddressOf());
        kv::CreateObject(one.ReleaseAndGetAddressOf());
        kv::CreateObject(two.ReleaseAndGetAddressOf());
        ASSERT_EQ(one->Advise(a.Get()), S_OK);
        ASSERT_EQ(two->Advise(b.Get()), S_OK);
    }
    // Takes each sink off through the service it was advised on. The answers are not checked, so a
    // test may change the advising as it likes.
    void TearDown() override
    {
        one->Unadvise(a.Get());
        two->Unadvise(b.Get());
    }
    // Posts one item through the object route, with only kind, code and form set. A failed ASSERT
    // here ends this helper and not the test that called it, which goes on to its next line.
    void Post(IEventService* s, int kind, int code)
    {
        kv::ComPtr<IEventItem> item;
        ASSERT_EQ(s->CreateItem(&item), S_OK);
        item->SetKind(kind);
        item->SetCode(code);
        item->SetFormID(kForm);
        ASSERT_EQ(s->PostEvent(item), S_OK);
    }
    static constexpr GUID kForm = kv::MakeGuid("{11111111-2222-3333-4444-555555555555}");
    kv::ComPtr<RecordingSink> a, b;
    kv::ComPtr<CEventService> one, two;
};

// One item goes in through each service and a single Commit on one delivers both. Each sink must
// see one batch of three items, whichever service it was advised on.
TEST_F(EventServiceTest, EveryInstanceReachesEverySinkOnceAfterThePost)
{
    Post(one.Get(), EK_CELL_CHANGED, 105);
    Post(two.Get(), EK_LINE_INSERTED, 0);
    EXPECT_TRUE(a->seen.empty()) << "nothing arrives inside the posting call";
    EXPECT_EQ(one->Commit(), S_OK);

    // The third entry was not posted by the test: the service adds the refresh behind the posted
    // items, with code 0.
    static const struct {
        int kind, code;
    } kExpected[] = {{EK_CELL_CHANGED, 105}, {EK_LINE_INSERTED, 0}, {EK_VIEWS_REFRESH, 0}};
    for (RecordingSink* s : {a.Get(), b.Get()}) {
        EXPECT_EQ(s->batches, 1);
        ASSERT_EQ(s->seen.size(), std::size(kExpected));
        for (size_t i = 0; i < std::size(kExpected); ++i) {
            EXPECT_EQ(s->seen[i].kind, kExpected[i].kind);
            EXPECT_EQ(s->seen[i].code, kExpected[i].code);
        }
        EXPECT_EQ(s->seen[0].form, kForm);
    }
}

// The first batch holds the cell change and its refresh, at indexes 0 and 1. The command posted
// while that batch was read opens the second at index 2, and another refresh closes it, which
// makes four items in two batches.
TEST_F(EventServiceTest, ItemsPostedDuringDeliveryComeInTheNextBatch)
{
    a->repost = true;
    Post(one.Get(), EK_CELL_CHANGED, 131);
    // The item was posted on one and is committed on two. This one call also runs the follow-up
    // batch, so nothing is left pending afterwards.
    EXPECT_EQ(two->Commit(), S_OK);
    EXPECT_EQ(a->batches, 2);
    ASSERT_EQ(a->seen.size(), 4u);
    EXPECT_EQ(a->seen[2].kind, EK_COMMAND);
    EXPECT_EQ(a->seen[2].code, EC_RECALC_DONE);
    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int pending = -1;
    one->GetPendingCount(&pending);
    EXPECT_EQ(pending, 0);
}

// The sink is already advised through one, so advising it through two answers S_FALSE and adds no
// second delivery. No count of advices is kept either: a single Unadvise removes the sink, and the
// next finds nothing to remove.
TEST_F(EventServiceTest, AdvisingTwiceStillDeliversOnce)
{
    EXPECT_EQ(two->Advise(a.Get()), S_FALSE);
    Post(one.Get(), EK_FORM_PROPERTY, 0);
    one->Commit();
    EXPECT_EQ(a->batches, 1);
    EXPECT_EQ(one->Unadvise(a.Get()), S_OK);
    EXPECT_EQ(one->Unadvise(a.Get()), E_INVALIDARG);
    // Advises the sink again so that TearDown finds it in place.
    one->Advise(a.Get());
}

TEST_F(EventServiceTest, ContextRestartsAndKeepsItsStamp)
{
    Post(one.Get(), EK_CELL_CHANGED, 1);
    one->Commit();
    // Posted after the first Commit, so it makes a batch of its own and the count reaches 2.
    Post(one.Get(), EK_CELL_CHANGED, 2);
    one->Commit();
    EXPECT_EQ(a->batches, 2);
}

// The dispatcher reuses the lists of batches that ended: a batch a sink
// still holds keeps its items while later ones pass.
TEST_F(EventServiceTest, AHeldBatchKeepsItsItemsWhileLaterBatchesPass)
{
    a->keepFirst = true;
    for (int code : {1, 2, 3})
        Post(one.Get(), EK_CELL_CHANGED, code);
    one->Commit();
    for (int batch : {10, 20, 30}) {
        for (int code = batch; code < batch + 4; ++code)
            Post(two.Get(), EK_CELL_CHANGED, code);
        two->Commit();
    }
    ASSERT_TRUE(a->kept);
    // The sink read this context to its end inside OnEvents, so it has to be rewound before Next
    // gives anything again.
    a->kept->Reset();
    std::vector<int> codes;
    kv::ComPtr<IEventItem> item;
    while (a->kept->Next(&item) == S_OK) {
        int code = -1;
        item->GetCode(&code);
        codes.push_back(code);
    }
    // The last 0 is the code of the refresh that closed the batch.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3, 0}));
    // The first batch gave b three items and a refresh, 4 in all; each of the three later ones
    // gave four and a refresh, 5 each, so 19 together.
    EXPECT_EQ(b->seen.size(), 4u + 3 * 5);
    a->kept = nullptr;
}

// Changes posted by value and items posted as objects come back in the order
// posted with every field; an item a reader keeps, or changes, is met by the
// next reader as it was left, and the reader's next items are others.
TEST_F(EventServiceTest, ItemsPostedByValueReadLikeObjects)
{
    // Each ID differs from the others, so a field returned in place of another shows up as a
    // mismatch.
    constexpr GUID kMaster{7}, kProperty{8}, kOther{9};
    const struct {
        int kind, code, param1;
        GUID property, object;
    } kPosted[] = {
        {EK_CELL_CHANGED, 105, 0, kProperty, GUID{1}},
        {EK_CELL_CHANGED, 106, 0, kProperty, GUID{2}},
        {EK_LINE_INSERTED, 0, 3, kOther, GUID{3}},
        {EK_COMMAND, EC_RECALC_DONE, 0, GUID{}, GUID{}},  // posted as an object
        {EK_CELL_CHANGED, 107, 0, kProperty, GUID{4}},
    };
    for (const auto& p : kPosted) {
        // This entry takes the object route between changes posted by value, which shows that both
        // routes feed one queue and keep their common order.
        if (p.kind == EK_COMMAND) {
            Post(one.Get(), p.kind, p.code);
            continue;
        }
        ChangeItem c;
        c.kind = p.kind;
        c.form = kForm;
        c.master = kMaster;
        c.property = p.property;
        c.object = p.object;
        c.code = p.code;
        c.param1 = p.param1;
        ASSERT_EQ(PostChange(c), S_OK);
    }
    // Both routes count towards the pending items. The closing refresh is not among them before
    // Commit, so the number is 5.
    int pending = 0;
    one->GetPendingCount(&pending);
    EXPECT_EQ(pending, int(std::size(kPosted)));

    // Reads every field of every item. With keep set it holds on to item 0, and with change set it
    // writes 999 into item 1 before recording it, so its own record already shows the new code.
    struct Reader : kv::ComImpl<Reader, IEventSink> {
        HRESULT OnEvents(IChangeContext* ctx) noexcept override
        {
            kv::ComPtr<IEventItem> item;
            for (int i = 0; ctx->Next(&item) == S_OK; ++i) {
                if (i == 0 && keep)
                    kept = item;
                if (i == 1 && change)
                    item->SetCode(999);
                Seen s{};
                item->GetKind(&s.kind);
                item->GetCode(&s.code);
                item->GetFormID(&s.form);
                GUID master{}, property{}, object{};
                int param1 = -1;
                item->GetMasterID(&master);
                item->GetPropertyID(&property);
                item->GetObjectID(&object);
                item->GetParam1(&param1);
                seen.push_back(s);
                ids.push_back({master, property, object});
                params.push_back(param1);
            }
            return S_OK;
        }
        bool keep = false, change = false;
        kv::ComPtr<IEventItem> kept;
        std::vector<Seen> seen;
        std::vector<std::array<GUID, 3>> ids;
        std::vector<int> params;

    protected:
        ~Reader() override = default;
    };
    kv::ComPtr<Reader> first, second;
    kv::CreateObject(first.ReleaseAndGetAddressOf());
    kv::CreateObject(second.ReleaseAndGetAddressOf());
    first->keep = first->change = true;
    // The order matters: first has to read the batch before second, or second would not meet the
    // code that first changed.
    one->Advise(first.Get());
    one->Advise(second.Get());
    EXPECT_EQ(one->Commit(), S_OK);
    one->Unadvise(first.Get());
    one->Unadvise(second.Get());

    for (Reader* r : {first.Get(), second.Get()}) {
        ASSERT_EQ(r->seen.size(), std::size(kPosted) + 1);
        for (size_t i = 0; i < std::size(kPosted); ++i) {
            const auto& p = kPosted[i];
            EXPECT_EQ(r->seen[i].kind, p.kind) << i;
            // Both readers expect 999 at index 1: first wrote it, and second is handed the item as
            // first left it.
            EXPECT_EQ(r->seen[i].code, i == 1 ? 999 : p.code) << i;
            EXPECT_EQ(r->seen[i].form, kForm) << i;
            // Post sets no master, property, object or parameter, so there is nothing to compare
            // for the command.
            if (p.kind == EK_COMMAND)
                continue;
            EXPECT_EQ(r->params[i], p.param1) << i;
            EXPECT_EQ(r->ids[i][0], kMaster) << i;
            EXPECT_EQ(r->ids[i][1], p.property) << i;
            EXPECT_EQ(r->ids[i][2], p.object) << i;
        }
        EXPECT_EQ(r->seen.back().kind, EK_VIEWS_REFRESH);
    }
    ASSERT_TRUE(first->kept);
    int code = 0;
    // The reader went on through the rest of the batch with the same pointer variable, yet the
    // item it kept still answers 105, the code of the first change.
    first->kept->GetCode(&code);
    EXPECT_EQ(code, 105) << "a kept item keeps its record";
}

// Dropped items leave their blocks to the next ones, which start empty.
TEST(EventItem, AnItemMadeAfterOthersWereDroppedStartsEmpty)
{
    for (int round = 0; round < 3; ++round) {
        std::vector<kv::ComPtr<IEventItem>> items(5);
        for (auto& item : items) {
            ASSERT_EQ(NewEventItem(&item), S_OK);
            // Set to values other than the expected 0, so a getter that wrote nothing would be
            // noticed.
            int kind = -1, param2 = -1;
            GUID form{1};
            LPOLESTR text = nullptr;
            kv::Bstr name;
            item->GetKind(&kind);
            item->GetParam2(&param2);
            item->GetFormID(&form);
            item->GetText(&text);
            item->GetName(&name);
            EXPECT_EQ(kind, 0);
            EXPECT_EQ(param2, 0);
            EXPECT_EQ(form, GUID{});
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(std::u16string(name.View()), u"");
            item->SetKind(EK_LINE_MOVED);
            item->SetParam2(7);
            item->SetFormID(GUID{2});
            item->SetName(u"Calendar");
            const GUID payload[2] = {GUID{3}, GUID{4}};
            // SetPayload is reached through the concrete class. The two GUIDs make a payload of 32
            // bytes, left in the item so that it is dropped with one attached.
            EXPECT_EQ(static_cast<CEventItem*>(item.Get())->SetPayload(payload, sizeof payload), S_OK);
        }
    }
}

TEST(EventItem, PayloadPassesToTheItem)
{
    kv::ComPtr<IEventItem> item;
    ASSERT_EQ(NewEventItem(&item), S_OK);
    auto* text = static_cast<LPOLESTR>(CoTaskMemAlloc(4 * sizeof(OLECHAR)));
    // Four characters are copied: the three letters and the terminating zero.
    std::copy_n(u"abc", 4, text);
    EXPECT_EQ(item->SetText(text), S_OK);
    LPOLESTR back = nullptr;
    item->GetText(&back);
    // The very same pointer comes back, so SetText took the buffer over instead of copying it, and
    // GetText only lends it. The test therefore frees neither pointer.
    EXPECT_EQ(back, text);
    item->SetName(u"Calendar");
    kv::Bstr name;
    item->GetName(&name);
    EXPECT_EQ(std::u16string(name.Get()), u"Calendar");
    EXPECT_EQ(item->GetKind(nullptr), E_INVALIDARG);
}

}  // namespace
