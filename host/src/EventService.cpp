#include "EventService.h"

#include "TypeInfos.h"
#include "common/Guarded.h"

#include <kvcom/text.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KVHOST_ITEM_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVHOST_ITEM_POISON 1
#endif
#endif
#ifdef KVHOST_ITEM_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace kvhost {

// ---- the blocks of items ----------------------------------------------------
namespace {

// Blocks of dropped items, each kept as it was handed out (one item's size)
// until a new item takes it; beyond kKeptBlocks they go back to the
// allocator. Items may be made and dropped on any thread: a short lock guards
// the list. Under the address sanitizer a kept block is poisoned beyond its
// link (which the leak checker follows), so a use of a dropped item is still
// caught.
struct KeptBlocks {
    struct Block {
        Block* next;
    };
    static constexpr size_t kKeptBlocks = size_t(1) << 18;
    std::atomic_flag busy;
    Block* head = nullptr;
    size_t count = 0;

    void Lock() noexcept
    {
        while (busy.test_and_set(std::memory_order_acquire)) {
        }
    }
    void Unlock() noexcept { busy.clear(std::memory_order_release); }
};
static_assert(sizeof(CEventItem) >= sizeof(KeptBlocks::Block));

// Constant-initialised and never destroyed: an item dropped while the
// process ends still finds it.
constinit KeptBlocks g_kept;

void Poison([[maybe_unused]] void* p) noexcept
{
#ifdef KVHOST_ITEM_POISON
    ASAN_POISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(KeptBlocks::Block),
                              sizeof(CEventItem) - sizeof(KeptBlocks::Block));
#endif
}

void Unpoison([[maybe_unused]] void* p) noexcept
{
#ifdef KVHOST_ITEM_POISON
    ASAN_UNPOISON_MEMORY_REGION(static_cast<char*>(p) + sizeof(KeptBlocks::Block),
                                sizeof(CEventItem) - sizeof(KeptBlocks::Block));
#endif
}

}  // namespace

// The class is final: every block asked for is one item's.
void* CEventItem::operator new(size_t bytes)
{
    g_kept.Lock();
    KeptBlocks::Block* b = g_kept.head;
    if (b) {
        Unpoison(b);
        g_kept.head = b->next;
        --g_kept.count;
    }
    g_kept.Unlock();
    return b ? b : ::operator new(bytes);
}

void CEventItem::operator delete(void* block) noexcept
{
    if (!block)
        return;
    g_kept.Lock();
    if (g_kept.count < KeptBlocks::kKeptBlocks) {
        auto* b = static_cast<KeptBlocks::Block*>(block);
        b->next = g_kept.head;
        Poison(b);
        g_kept.head = b;
        ++g_kept.count;
        block = nullptr;
    }
    g_kept.Unlock();
    if (block)
        ::operator delete(block);
}

// ---- item -----------------------------------------------------------------
CEventItem::SRare* CEventItem::Rare() noexcept
{
    if (!m_rare)
        m_rare.reset(new (std::nothrow) SRare);
    return m_rare.get();
}

HRESULT CEventItem::Clear() noexcept
{
    m_touched = true;
    m_kind = m_code = m_param1 = 0;
    m_form = m_master = m_property = m_object = GUID{};
    m_rare.reset();
    return S_OK;
}

template <class Set>
HRESULT CEventItem::SetRare(bool none, Set&& set) noexcept
{
    if (none && !m_rare)
        return S_OK;
    SRare* r = Rare();
    return r ? set(*r) : E_OUTOFMEMORY;
}

HRESULT CEventItem::SetParam2(int v) noexcept
{
    return SetRare(!v, [&](SRare& r) { r.param2 = v; return S_OK; });
}

HRESULT CEventItem::SetLineObject(IUnknown* v) noexcept
{
    return SetRare(!v, [&](SRare& r) { r.line = v; return S_OK; });
}

HRESULT CEventItem::SetChangeDetails(IUnknown* v) noexcept
{
    return SetRare(!v, [&](SRare& r) { r.details = v; return S_OK; });
}

// The item owns the text from here on, even when it cannot keep it.
HRESULT CEventItem::SetText(LPOLESTR payload) noexcept
{
    HRESULT hr = SetRare(!payload, [&](SRare& r) {
        if (payload != r.text)
            CoTaskMemFree(r.text);
        r.text = payload;
        r.textSize = 0;
        return S_OK;
    });
    if (FAILED(hr))
        CoTaskMemFree(payload);
    return hr;
}

HRESULT CEventItem::SetPayload(const void* data, size_t bytes) noexcept
{
    auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes ? bytes : 1));
    if (!p)
        return E_OUTOFMEMORY;
    if (bytes)
        std::memcpy(p, data, bytes);
    HRESULT hr = SetText(p);
    if (FAILED(hr))
        return hr;
    m_rare->textSize = ULONG(bytes);
    return S_OK;
}

HRESULT CEventItem::GetTextSize(ULONG* bytes) noexcept
{
    if (!bytes)
        return E_INVALIDARG;
    if (!m_rare || !m_rare->text)
        *bytes = 0;
    else
        *bytes = m_rare->textSize ? m_rare->textSize : ULONG((kv::StrLen(m_rare->text) + 1) * 2);
    return S_OK;
}

HRESULT CEventItem::SetName(LPCOLESTR name) noexcept
{
    return SetRare(!name || !*name, [&](SRare& r) {
        KV_TRY(common::Guarded([&] {
            r.name = name ? std::u16string(name) : std::u16string();
            return S_OK;
        }, E_OUTOFMEMORY));
        return S_OK;
    });
}

HRESULT CEventItem::GetName(BSTR* name) noexcept { return OutBstr(m_rare ? m_rare->name : std::u16string(), name); }

HRESULT CEventItem::OutUnk(IUnknown** p, IUnknown* v) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = v;
    if (v)
        v->AddRef();
    return S_OK;
}

// ---- batch ----------------------------------------------------------------
void EventBatch::Clear() noexcept
{
    records.clear();
    owners.clear();
    objects.clear();
    m_lastOwner = 0;
}

namespace {
// The batch compares IDs by the two halves of each: GUID's operator== calls
// memcmp, and an item is compared with its owner on every post.
bool SameId(const GUID& a, const GUID& b) noexcept
{
    uint64_t x[2], y[2];
    std::memcpy(x, &a, sizeof x);
    std::memcpy(y, &b, sizeof y);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

bool IsOwner(const EventBatch::Owner& o, const GUID& form, const GUID& master, const GUID& property) noexcept
{
    return SameId(o.property, property) && SameId(o.master, master) && SameId(o.form, form);
}
}  // namespace

bool EventBatch::AddPlain(int kind, int code, int param1, const GUID& form, const GUID& master,
                          const GUID& property, const GUID& object) noexcept
{
    // Items come in long runs of one owner: the last one is tried first.
    uint32_t owner = m_lastOwner;
    if (owner >= owners.size() || !IsOwner(owners[owner], form, master, property)) {
        owner = uint32_t(owners.size());
        for (uint32_t i = owner; i-- > 0;)
            if (IsOwner(owners[i], form, master, property)) {
                owner = i;
                break;
            }
        if (owner == owners.size()) {
            if (owners.size() >= kMaxOwners)
                return false;
            try {
                owners.push_back(Owner{form, master, property});
            } catch (...) {
                return false;
            }
        }
        m_lastOwner = owner;
    }
    try {
        records.push_back(Record{kind, code, param1, owner, object});
    } catch (...) {
        return false;
    }
    return true;
}

HRESULT EventBatch::AddObject(kv::ComPtr<IEventItem>&& item) noexcept
{
    if (objects.size() >= size_t(kObject))
        return E_OUTOFMEMORY;
    KV_TRY(common::Guarded([&] {
        records.reserve(records.size() + 1);
        objects.push_back(std::move(item));
        return S_OK;
    }, E_OUTOFMEMORY));
    records.push_back(Record{0, 0, 0, kObject + uint32_t(objects.size() - 1), GUID{}});
    return S_OK;
}

// ---- context --------------------------------------------------------------
namespace {
// Hands a batch's emptied lists back to the dispatcher (below).
void ReturnSpareBatch(EventBatch& batch) noexcept;
}  // namespace

void CChangeContext::KeepReader() noexcept
{
    EventBatch::Record& r = m_items.records[m_readerAt];
    kv::ComPtr<IEventItem> kept(m_reader.Get());
    m_reader = nullptr;
    if (m_items.objects.size() >= size_t(EventBatch::kObject))
        return;
    try {
        m_items.objects.push_back(std::move(kept));
    } catch (...) {
        return;  // the reader keeps its item; the record is read as posted
    }
    r.ref = EventBatch::kObject + uint32_t(m_items.objects.size() - 1);
}

HRESULT CChangeContext::Next(IEventItem** item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    *item = nullptr;
    if (m_pos >= m_items.records.size())
        return S_FALSE;
    const EventBatch::Record& r = m_items.records[m_pos];
    if (r.ref >= EventBatch::kObject) {
        ++m_pos;
        *item = m_items.objects[r.ref - EventBatch::kObject].Get();
        if (*item)
            (*item)->AddRef();
        return S_OK;
    }
    if (m_reader && (m_reader->RefCount() != 1 || m_reader->m_touched || m_reader->m_rare))
        KeepReader();
    if (!m_reader) {
        if (FAILED(NewEventItem(m_reader)))
            return E_OUTOFMEMORY;
        m_readerOwner = EventBatch::kObject;
    }
    CEventItem& c = *m_reader;
    c.m_kind = r.kind;
    c.m_code = r.code;
    c.m_param1 = r.param1;
    // Records come in long runs of one owner: an untouched reader still
    // holds the IDs of the owner it was last filled from.
    if (r.ref != m_readerOwner) {
        const EventBatch::Owner& owner = m_items.owners[r.ref];
        c.m_form = owner.form;
        c.m_master = owner.master;
        c.m_property = owner.property;
        m_readerOwner = r.ref;
    }
    c.m_object = r.object;
    c.m_touched = false;
    m_readerAt = m_pos++;
    c.AddRef();
    *item = &c;
    return S_OK;
}

CChangeContext::~CChangeContext()
{
    // The items go in the order they came; the emptied lists serve the
    // dispatcher's next batch when they hold more than the ones kept there.
    m_reader = nullptr;
    m_items.Clear();
    ReturnSpareBatch(m_items);
}

HRESULT CChangeContext::Reset() noexcept
{
    m_pos = 0;
    return S_OK;
}

HRESULT CChangeContext::GetStamp(int* stamp) noexcept
{
    if (!stamp)
        return E_INVALIDARG;
    *stamp = m_stamp;
    return S_OK;
}

HRESULT CChangeContext::GetCount(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(m_items.records.size());
    return S_OK;
}

// ---- the dispatcher -------------------------------------------------------
namespace {

void DefaultNotice(int kind, std::u16string_view text)
{
    std::string t = kv::ToUtf8(text);
    std::fprintf(stderr, "%s%s\n", kind == EK_STATUS_TEXT ? "status: " : "", t.c_str());
}

// One per process: this library is loaded once, so the state lives here.
struct Dispatcher {
    std::vector<IEventSink*> sinks;  // advised sinks hold no reference to us, nor we to them
    EventBatch pending;
    // The emptied lists of a batch that ended, which the next batch's posts
    // fill: a recalculation's batches hold hundreds of thousands of items,
    // and two batches taking turns are not grown again for each.
    EventBatch spare;
    int stamp = 0;
    int depth = 0;
    void (*notice)(int, std::u16string_view) = &DefaultNotice;
};

Dispatcher& TheDispatcher()
{
    static Dispatcher* d = new Dispatcher;  // lives as long as the process; sinks may unadvise at exit
    return *d;
}

void ReturnSpareBatch(EventBatch& batch) noexcept
{
    Dispatcher& d = TheDispatcher();
    if (batch.records.capacity() > d.spare.records.capacity())
        std::swap(d.spare, batch);
}

// A batch that posts into the next batch forever (a recalc that never
// settles) must not hang the host: Commit gives up after this many rounds.
const int kMaxRounds = 10000;

HRESULT DeliverOnce(Dispatcher& d)
{
    EventBatch items;
    std::swap(items, d.pending);
    std::swap(d.pending, d.spare);
    items.AddPlain(EK_VIEWS_REFRESH, 0, 0, GUID{}, GUID{}, GUID{}, GUID{});
    ++d.stamp;
    kv::ComPtr<CChangeContext> ctx;
    HRESULT hr = kv::CreateObject(ctx.ReleaseAndGetAddressOf(), std::move(items), d.stamp);
    if (FAILED(hr))
        return hr;
    // Each sink reads the batch from its start; a sink that unadvises
    // another during delivery is honoured.
    std::vector<IEventSink*> sinks = d.sinks;
    for (IEventSink* s : sinks) {
        if (std::find(d.sinks.begin(), d.sinks.end(), s) == d.sinks.end())
            continue;
        ctx->Reset();
        s->AddRef();
        s->OnEvents(ctx.Get());
        s->Release();
    }
    return S_OK;
}

}  // namespace

HRESULT NewEventItem(IEventItem** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    CEventItem* p = nullptr;
    HRESULT hr = kv::CreateObject(&p);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

HRESULT NewEventItem(kv::ComPtr<CEventItem>& out) noexcept
{
    out = nullptr;
    return kv::CreateObject(out.GetAddressOf());
}

HRESULT PostItem(IEventItem* item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    return TheDispatcher().pending.AddObject(kv::ComPtr<IEventItem>(item));
}

HRESULT PostItem(kv::ComPtr<CEventItem>&& item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    kv::ComPtr<IEventItem> posted;
    posted.Attach(item.Detach());
    HRESULT hr = TheDispatcher().pending.AddObject(std::move(posted));
    if (FAILED(hr))
        item.Attach(static_cast<CEventItem*>(posted.Detach()));  // the caller still holds the item
    return hr;
}

HRESULT PostPlainItem(int kind, int code, int param1, const GUID& form, const GUID& master, const GUID& property,
                      const GUID& object) noexcept
{
    if (TheDispatcher().pending.AddPlain(kind, code, param1, form, master, property, object))
        return S_OK;
    kv::ComPtr<CEventItem> item;
    HRESULT hr = NewEventItem(item);
    if (FAILED(hr))
        return hr;
    item->SetKind(kind);
    item->SetCode(code);
    item->SetParam1(param1);
    item->SetFormID(form);
    item->SetMasterID(master);
    item->SetPropertyID(property);
    item->SetObjectID(object);
    return PostItem(std::move(item));
}

void SetNoticeWriter(void (*writer)(int, std::u16string_view)) noexcept
{
    TheDispatcher().notice = writer ? writer : &DefaultNotice;
}

HRESULT CEventService::Advise(IEventSink* sink) noexcept
{
    if (!sink)
        return E_INVALIDARG;
    auto& s = TheDispatcher().sinks;
    if (std::find(s.begin(), s.end(), sink) != s.end())
        return S_FALSE;  // a sink hears each item once
    KV_TRY(common::Guarded([&] {
        s.push_back(sink);
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CEventService::Unadvise(IEventSink* sink) noexcept
{
    auto& s = TheDispatcher().sinks;
    auto it = std::find(s.begin(), s.end(), sink);
    if (it == s.end())
        return E_INVALIDARG;
    s.erase(it);
    return S_OK;
}

HRESULT CEventService::PostEvent(IEventItem* item) noexcept { return PostItem(item); }

HRESULT CEventService::PostNotice(IEventItem* item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    int kind = 0;
    LPOLESTR text = nullptr;
    item->GetKind(&kind);
    item->GetText(&text);
    TheDispatcher().notice(kind, text ? std::u16string_view(text, kv::StrLen(text)) : std::u16string_view());
    return S_OK;
}

HRESULT CEventService::CreateItem(IEventItem** item) noexcept { return NewEventItem(item); }

HRESULT CEventService::Commit() noexcept
{
    Dispatcher& d = TheDispatcher();
    // A Commit made by a sink during delivery leaves the new items to the
    // loop below, so batches never nest.
    if (d.depth > 0)
        return S_FALSE;
    ++d.depth;
    HRESULT hr = S_OK;
    int rounds = 0;
    while (d.pending.Size() != 0 && SUCCEEDED(hr)) {
        if (++rounds > kMaxRounds) {
            d.pending.Clear();
            hr = E_FAIL;
            break;
        }
        hr = DeliverOnce(d);
    }
    --d.depth;
    return hr;
}

HRESULT CEventService::GetPendingCount(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(TheDispatcher().pending.Size());
    return S_OK;
}

}  // namespace kvhost
