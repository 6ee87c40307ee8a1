#include "EventService.h"

#include "TypeInfos.h"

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
        try {
            r.name = name ? std::u16string(name) : std::u16string();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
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

// ---- context --------------------------------------------------------------
namespace {
// Hands a batch's emptied list back to the dispatcher (below).
void ReturnSpareList(std::vector<kv::ComPtr<IEventItem>>& list) noexcept;
}  // namespace

HRESULT CChangeContext::Next(IEventItem** item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    *item = nullptr;
    if (m_pos >= m_items.size())
        return S_FALSE;
    *item = m_items[m_pos++].Get();
    if (*item)
        (*item)->AddRef();
    return S_OK;
}

CChangeContext::~CChangeContext()
{
    // The items go in the order they came; the emptied list serves the
    // dispatcher's next batch when it holds more than the one kept there.
    m_items.clear();
    ReturnSpareList(m_items);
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
    *count = int(m_items.size());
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
    std::vector<kv::ComPtr<IEventItem>> pending;
    // The emptied list of a batch that ended, which the next batch's posts
    // fill: a recalculation's batches hold hundreds of thousands of items,
    // and two lists taking turns are not grown again for each.
    std::vector<kv::ComPtr<IEventItem>> spare;
    int stamp = 0;
    int depth = 0;
    void (*notice)(int, std::u16string_view) = &DefaultNotice;
};

Dispatcher& TheDispatcher()
{
    static Dispatcher* d = new Dispatcher;  // lives as long as the process; sinks may unadvise at exit
    return *d;
}

void ReturnSpareList(std::vector<kv::ComPtr<IEventItem>>& list) noexcept
{
    Dispatcher& d = TheDispatcher();
    if (list.capacity() > d.spare.capacity())
        d.spare.swap(list);
}

// A batch that posts into the next batch forever (a recalc that never
// settles) must not hang the host: Commit gives up after this many rounds.
const int kMaxRounds = 10000;

HRESULT DeliverOnce(Dispatcher& d)
{
    std::vector<kv::ComPtr<IEventItem>> items;
    items.swap(d.pending);
    d.pending.swap(d.spare);
    kv::ComPtr<CEventItem> refresh;
    if (SUCCEEDED(NewEventItem(refresh))) {
        refresh->SetKind(EK_VIEWS_REFRESH);
        try {
            items.emplace_back(refresh.Get());
        } catch (...) {
        }
    }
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
    try {
        TheDispatcher().pending.emplace_back(item);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT PostItem(kv::ComPtr<CEventItem>&& item) noexcept
{
    if (!item)
        return E_INVALIDARG;
    auto& pending = TheDispatcher().pending;
    try {
        pending.emplace_back();
    } catch (...) {
        return E_OUTOFMEMORY;  // the caller still holds the item
    }
    pending.back().Attach(item.Detach());
    return S_OK;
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
    try {
        s.push_back(sink);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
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
    while (!d.pending.empty() && SUCCEEDED(hr)) {
        if (++rounds > kMaxRounds) {
            d.pending.clear();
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
    *count = int(TheDispatcher().pending.size());
    return S_OK;
}

}  // namespace kvhost
