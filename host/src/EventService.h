// EventService: one process-wide dispatcher behind every instance. Items
// posted are delivered later (Commit, or DeliverPending from the message
// loop) to every advised sink, inside a change context that ends with an
// EK_VIEWS_REFRESH item.
#pragma once

#include "idl/Host.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvhost {

class CEventItem final : public kv::ComImpl<CEventItem, IEventItem> {
public:
    HRESULT Clear() noexcept override;
    HRESULT SetKind(int v) noexcept override { m_touched = true; m_kind = v; return S_OK; }
    HRESULT GetKind(int* v) noexcept override { return Out(v, m_kind); }
    HRESULT SetFormID(GUID v) noexcept override { m_touched = true; m_form = v; return S_OK; }
    HRESULT GetFormID(GUID* v) noexcept override { return Out(v, m_form); }
    HRESULT SetMasterID(GUID v) noexcept override { m_touched = true; m_master = v; return S_OK; }
    HRESULT GetMasterID(GUID* v) noexcept override { return Out(v, m_master); }
    HRESULT SetPropertyID(GUID v) noexcept override { m_touched = true; m_property = v; return S_OK; }
    HRESULT GetPropertyID(GUID* v) noexcept override { return Out(v, m_property); }
    HRESULT SetObjectID(GUID v) noexcept override { m_touched = true; m_object = v; return S_OK; }
    HRESULT GetObjectID(GUID* v) noexcept override { return Out(v, m_object); }
    HRESULT SetText(LPOLESTR payload) noexcept override;
    HRESULT GetText(LPOLESTR* payload) noexcept override { return Out(payload, m_rare ? m_rare->text : nullptr); }
    HRESULT SetName(LPCOLESTR name) noexcept override;
    HRESULT GetName(BSTR* name) noexcept override;
    HRESULT SetParam1(int v) noexcept override { m_touched = true; m_param1 = v; return S_OK; }
    HRESULT GetParam1(int* v) noexcept override { return Out(v, m_param1); }
    HRESULT SetParam2(int v) noexcept override;
    HRESULT GetParam2(int* v) noexcept override { return Out(v, m_rare ? m_rare->param2 : 0); }
    HRESULT SetCode(int v) noexcept override { m_touched = true; m_code = v; return S_OK; }
    HRESULT GetCode(int* v) noexcept override { return Out(v, m_code); }
    HRESULT SetLineObject(IUnknown* v) noexcept override;
    HRESULT GetLineObject(IUnknown** v) noexcept override { return OutUnk(v, m_rare ? m_rare->line.Get() : nullptr); }
    HRESULT SetChangeDetails(IUnknown* v) noexcept override;
    HRESULT GetChangeDetails(IUnknown** v) noexcept override
    {
        return OutUnk(v, m_rare ? m_rare->details.Get() : nullptr);
    }
    HRESULT GetTextSize(ULONG* bytes) noexcept override;

    // Sets a binary payload (a copy) in task memory.
    HRESULT SetPayload(const void* data, size_t bytes) noexcept;

    // A recalculation makes and drops items by the hundred thousand: the
    // blocks of dropped items are kept for the next ones (EventService.cpp).
    static void* operator new(size_t bytes);
    static void operator delete(void* block) noexcept;

protected:
    ~CEventItem() override = default;

    friend class CChangeContext;  // fills its reader item from the batch's records

private:
    template <class T>
    static HRESULT Out(T* p, const T& v) noexcept
    {
        if (!p)
            return E_INVALIDARG;
        *p = v;
        return S_OK;
    }
    static HRESULT OutUnk(IUnknown** p, IUnknown* v) noexcept;

    // What few items carry (a cell's or a line's change has none of it): a
    // plan's recalculation holds hundreds of thousands of items at once.
    struct SRare {
        int param2 = 0;
        LPOLESTR text = nullptr;
        ULONG textSize = 0;  // 0: unknown (a text handed in by a caller)
        std::u16string name;
        kv::ComPtr<IUnknown> line, details;
        ~SRare() { CoTaskMemFree(text); }
    };
    // Null when it cannot be made.
    SRare* Rare() noexcept;
    // set(rare part) -> HRESULT; a field set to its default (`none`) needs no rare part.
    template <class Set>
    HRESULT SetRare(bool none, Set&& set) noexcept;

    int m_kind = 0, m_code = 0, m_param1 = 0;
    bool m_touched = false;  // a field was set since the change context last filled the item
    GUID m_form{}, m_master{}, m_property{}, m_object{};
    std::unique_ptr<SRare> m_rare;
};

// The items of one batch. Most are a cell's or a line's change with no text,
// name or object: those are kept by value, 32 bytes each, with their form,
// master and property in a small table (a recalculation posts hundreds of
// thousands of them, a few owners over). The others are kept as the objects
// posted.
struct EventBatch {
    struct Owner {
        GUID form, master, property;
    };
    struct Record {
        int kind, code, param1;
        uint32_t ref;  // below kObject: the owner's index; from it on: kObject + the object's index
        GUID object;
    };
    static constexpr uint32_t kObject = 0x80000000u;
    // Beyond this many owners an item is kept as an object.
    static constexpr size_t kMaxOwners = 4096;

    std::vector<Record> records;
    std::vector<Owner> owners;
    std::vector<kv::ComPtr<IEventItem>> objects;

    size_t Size() const noexcept { return records.size(); }
    // Empties the batch and keeps its room.
    void Clear() noexcept;
    // False when the item cannot be kept by value (the caller makes an object).
    bool AddPlain(int kind, int code, int param1, const GUID& form, const GUID& master, const GUID& property,
                  const GUID& object) noexcept;
    HRESULT AddObject(kv::ComPtr<IEventItem>&& item) noexcept;

private:
    uint32_t m_lastOwner = 0;
};

// Hands out a batch's items. A by-value item is read through one item object
// that the context refills while no reader holds or has changed it; an item
// a reader keeps or changes stands for its record from then on, so every
// reader of the batch meets it as it was left.
class CChangeContext : public kv::ComImpl<CChangeContext, IChangeContext, IDispatch> {
public:
    CChangeContext(EventBatch&& items, int stamp) : m_items(std::move(items)), m_stamp(stamp) {}
    HRESULT Next(IEventItem** item) noexcept override;
    HRESULT Reset() noexcept override;
    HRESULT GetStamp(int* stamp) noexcept override;
    HRESULT GetCount(int* count) noexcept override;

protected:
    ~CChangeContext() override;

private:
    // The reader item stands for the record it was last filled from.
    void KeepReader() noexcept;

    EventBatch m_items;
    size_t m_pos = 0;
    int m_stamp;
    kv::ComPtr<CEventItem> m_reader;
    size_t m_readerAt = 0;
    // The owner whose IDs the reader holds (kObject when none).
    uint32_t m_readerOwner = EventBatch::kObject;
};

class CEventService : public kv::ComImpl<CEventService, IEventService> {
public:
    HRESULT Advise(IEventSink* sink) noexcept override;
    HRESULT Unadvise(IEventSink* sink) noexcept override;
    HRESULT PostEvent(IEventItem* item) noexcept override;
    HRESULT PostNotice(IEventItem* item) noexcept override;
    HRESULT CreateItem(IEventItem** item) noexcept override;
    HRESULT Commit() noexcept override;
    HRESULT GetPendingCount(int* count) noexcept override;

protected:
    ~CEventService() override = default;
};

HRESULT NewEventItem(IEventItem** out) noexcept;
// The same for the host's own posters, which fill the item's fields directly.
HRESULT NewEventItem(kv::ComPtr<CEventItem>& out) noexcept;
// Posts through the process's dispatcher (what every instance does).
HRESULT PostItem(IEventItem* item) noexcept;
// The same, handing the caller's reference to the dispatcher.
HRESULT PostItem(kv::ComPtr<CEventItem>&& item) noexcept;
// Posts an item with no text, name or object (a cell's or a line's change):
// the batch keeps it by value.
HRESULT PostPlainItem(int kind, int code, int param1, const GUID& form, const GUID& master, const GUID& property,
                      const GUID& object) noexcept;
// Where notices go until the window layer shows them: standard error.
void SetNoticeWriter(void (*writer)(int kind, std::u16string_view text)) noexcept;

}  // namespace kvhost
