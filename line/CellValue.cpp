#include "CellValue.h"
#include "ProcessKept.h"
#include "SharedTexts.h"

#include <kvcom/batch.h>
#include <kvcom/module.h>

#include "common/CivilDays.h"
#include "common/Guarded.h"
#include "common/Numeric.h"
#include "common/NumberText.h"
#include "common/StreamLength.h"
#include "idl/Host.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <algorithm>
#include <bit>
#include <new>
#include <vector>

namespace ostrel {

namespace {

// A stream over bytes in memory for one Load or Save call of a data object:
// it lives on the caller's stack and is never handed out beyond that call.
class CCellValueBytesStream final : public IStream {
public:
    explicit CCellValueBytesStream(std::span<const uint8_t> in) noexcept : m_in(in) {}
    explicit CCellValueBytesStream(std::vector<uint8_t>* out) noexcept : m_out(out) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) noexcept override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != ISequentialStream::iid && riid != IStream::iid)
            return E_NOINTERFACE;
        *ppv = static_cast<IStream*>(this);
        return S_OK;
    }
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        const size_t n = m_at < m_in.size() ? std::min<size_t>(cb, m_in.size() - m_at) : 0;
        if (n)
            std::memcpy(pv, m_in.data() + m_at, n);
        m_at += n;
        if (pcbRead)
            *pcbRead = ULONG(n);
        return n == cb ? S_OK : S_FALSE;
    }
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override
    {
        if (!m_out)
            return STG_E_ACCESSDENIED;
        HRESULT hr = common::Guarded([&] {
            m_out->insert(m_out->end(), static_cast<const uint8_t*>(pv), static_cast<const uint8_t*>(pv) + cb);
            return S_OK;
        });
        if (pcbWritten)
            *pcbWritten = SUCCEEDED(hr) ? cb : 0;
        return hr;
    }
    // A stream read from its bytes seeks and tells its size as a memory stream would.
    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) noexcept override
    {
        if (m_out)
            return E_NOTIMPL;
        uint64_t to = 0;
        if (!common::SeekInMemory(m_at, m_in.size(), move, origin, to))
            return STG_E_INVALIDFUNCTION;
        // Past the end reads nothing.
        m_at = size_t(to);
        if (at)
            at->QuadPart = to;
        return S_OK;
    }
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return E_NOTIMPL; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* stat, DWORD) noexcept override
    {
        if (m_out)
            return E_NOTIMPL;
        if (!stat)
            return STG_E_INVALIDPOINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        stat->cbSize.QuadPart = m_in.size();
        return S_OK;
    }
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

private:
    std::span<const uint8_t> m_in;
    size_t m_at = 0;
    std::vector<uint8_t>* m_out = nullptr;
};

}  // namespace

// A form's bytes follow its fields in the same block: a cell that finds it
// reads both, and they then lie side by side.
struct SCellForm {
    CLSID clsid{};
    size_t order = 0;  // kept before the forms of a higher order
    size_t size = 0;   // of the bytes
    // Another form of the class is this one's head, or this one is another's:
    // bytes that begin with this form may then be found as the other.
    bool nested = false;

    const uint8_t* Bytes() const noexcept { return reinterpret_cast<const uint8_t*>(this + 1); }
    // The room a form of these bytes takes.
    static size_t BlockSize(size_t bytes) noexcept { return sizeof(SCellForm) + bytes; }
    // A form laid out in `block` (BlockSize of the bytes).
    static SCellForm* Make(void* block, const CLSID& clsid, std::span<const uint8_t> bytes, size_t order) noexcept
    {
        auto* form = new (block) SCellForm{clsid, order, bytes.size(), false};
        std::memcpy(reinterpret_cast<uint8_t*>(form + 1), bytes.data(), bytes.size());
        return form;
    }
};

namespace {

// The milliseconds of a date record stay below 1000: the style takes the top two bits.
constexpr WORD kDateStyleShift = 14;
constexpr WORD kDateMillisecondsMask = (1u << kDateStyleShift) - 1;

struct SCellDouble {
    double value;
    int32_t flags;
    int8_t display;
    int8_t decimals;
};
// The double's fields end before the padding: the tag takes the last byte.
constexpr size_t kDoubleBytes = offsetof(SCellDouble, decimals) + 1;
static_assert(kDoubleBytes <= 15 && sizeof(SYSTEMTIME) == 16 && sizeof(GUID) == 16);
static_assert(offsetof(SCellDouble, display) == CCellValue::kDoubleDisplayByte &&
              offsetof(SCellDouble, decimals) == CCellValue::kDoubleDisplayByte + 1);

}  // namespace

CellValueKind CCellValue::KindOfClass(const CLSID& clsid) noexcept
{
    if (clsid == CLSID_IntegerData)
        return CellValueKind::Integer;
    if (clsid == CLSID_DoubleData)
        return CellValueKind::Double;
    if (clsid == CLSID_StringData)
        return CellValueKind::String;
    if (clsid == CLSID_BooleanData)
        return CellValueKind::Boolean;
    if (clsid == CLSID_DateTimeData)
        return CellValueKind::DateTime;
    if (clsid == CLSID_GuidData)
        return CellValueKind::Guid;
    return CellValueKind::None;
}

const CLSID& CCellValue::ClassOf(CellValueKind kind) noexcept
{
    switch (kind) {
    case CellValueKind::Integer:
        return CLSID_IntegerData;
    case CellValueKind::Double:
        return CLSID_DoubleData;
    case CellValueKind::String:
        return CLSID_StringData;
    case CellValueKind::Boolean:
        return CLSID_BooleanData;
    case CellValueKind::DateTime:
        return CLSID_DateTimeData;
    case CellValueKind::Guid:
        return CLSID_GuidData;
    case CellValueKind::None:
    case CellValueKind::Object:
    case CellValueKind::Unmade:
        break;
    }
    return GUID_NULL;
}

CLSID CCellValue::Class() const noexcept
{
    const SCellForm* form = Form();
    return form ? form->clsid : ClassOf(Kind());
}

// ---------------------------------------------------------------------------
// Ownership: a text owns memory, a kept object a reference.

// A text of up to seven units lies in the value's bytes, its count in the
// byte after them with kInlineText set; a longer one in a block the first
// eight bytes point to (that byte 0), or kSharedText when the block is one of
// the thread's shared texts, which no value owns.
namespace {
constexpr size_t kInlineTextUnits = 7;
constexpr size_t kInlineTextCount = 14;
constexpr uint8_t kInlineText = 0x80;
constexpr uint8_t kSharedText = 0x40;
}  // namespace

bool CCellValue::TextInPlace() const noexcept
{
    return Kind() == CellValueKind::String && (m_Raw[kInlineTextCount] & kInlineText);
}

char16_t* CCellValue::TextPointer() const noexcept
{
    char16_t* p = nullptr;
    if (Kind() == CellValueKind::String && !(m_Raw[kInlineTextCount] & kInlineText))
        std::memcpy(&p, m_Raw, sizeof p);
    return p;
}

char16_t* CCellValue::OwnedTextPointer() const noexcept
{
    return m_Raw[kInlineTextCount] & kSharedText ? nullptr : TextPointer();
}

void CCellValue::StoreText(Raw& raw, const uint8_t* units, uint32_t n)
{
    std::memset(raw, 0, sizeof raw);
    if (n > 0 && n <= kInlineTextUnits) {
        std::memcpy(raw, units, size_t(n) * 2);
        raw[kInlineTextCount] = uint8_t(kInlineText | n);
        return;
    }
    if (n >= kSharedTextFewestUnits && n <= kSharedTextMostUnits) {
        // The units may lie unaligned in the stream's bytes.
        char16_t text[kSharedTextMostUnits];
        std::memcpy(text, units, size_t(n) * sizeof(char16_t));
        if (const char16_t* p = SharedTextBlock(std::u16string_view(text, n))) {
            std::memcpy(raw, &p, sizeof p);
            raw[kInlineTextCount] = kSharedText;
            return;
        }
    }
    char16_t* p = NewText(units, n);
    std::memcpy(raw, &p, sizeof p);
}

std::u16string_view CCellValue::Text() const noexcept
{
    if (TextInPlace())
        return {reinterpret_cast<const char16_t*>(m_Raw), size_t(m_Raw[kInlineTextCount] & ~kInlineText)};
    const char16_t* p = TextPointer();
    if (!p)
        return {};
    uint32_t n = 0;
    std::memcpy(&n, p, sizeof n);
    return {p + 2, n};
}

char16_t* CCellValue::NewText(std::u16string_view text)
{
    return NewText(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

char16_t* CCellValue::NewText(const uint8_t* units, uint32_t n)
{
    if (n == 0)
        return nullptr;
    auto* p = new char16_t[size_t(n) + 2];
    std::memcpy(p, &n, sizeof n);
    std::memcpy(p + 2, units, size_t(n) * sizeof(char16_t));
    return p;
}

GUID* CCellValue::GuidPointer() const noexcept
{
    GUID* p = nullptr;
    if (Kind() == CellValueKind::Guid)
        std::memcpy(&p, m_Raw, sizeof p);
    return p;
}

void CCellValue::StoreGuid(Raw& raw, const GUID& g)
{
    std::memset(raw, 0, sizeof raw);
    if (g == GUID_NULL)
        return;
    GUID* p = new GUID(g);
    std::memcpy(raw, &p, sizeof p);
}

GUID CCellValue::HeldGuid() const noexcept
{
    const GUID* p = GuidPointer();
    return p ? *p : GUID_NULL;
}

namespace {
// The byte of a date record that is always 0: the high byte of its seconds (at most 59).
constexpr size_t kDateZeroByte = offsetof(SYSTEMTIME, wSecond) + 1;
constexpr size_t kDateLastByte = sizeof(SYSTEMTIME) - 1;
}  // namespace

void CCellValue::StoreDate(Raw& raw, const SYSTEMTIME& t) noexcept
{
    uint8_t b[sizeof t];
    std::memcpy(b, &t, sizeof t);
    b[kDateZeroByte] = b[kDateLastByte];
    std::memcpy(raw, b, sizeof raw);
}

SYSTEMTIME CCellValue::HeldDate() const noexcept
{
    uint8_t b[sizeof(SYSTEMTIME)];
    std::memcpy(b, m_Raw, sizeof b);
    b[kDateLastByte] = b[kDateZeroByte];
    b[kDateZeroByte] = 0;
    SYSTEMTIME t;
    std::memcpy(&t, b, sizeof t);
    return t;
}

void CCellValue::ReleaseHeld() noexcept
{
    delete[] OwnedTextPointer();
    delete GuidPointer();
    if (_IData* object = Object())
        object->Release();
}

void CCellValue::SetUnmade(const SCellForm* form) noexcept
{
    Clear();
    std::memcpy(m_Raw, &form, sizeof form);
    SetKind(CellValueKind::Unmade);
}

const SCellForm* CCellValue::Form() const noexcept
{
    const SCellForm* form = nullptr;
    if (Kind() == CellValueKind::Unmade)
        std::memcpy(&form, m_Raw, sizeof form);
    return form;
}

// ---------------------------------------------------------------------------
// Shared forms

namespace {

// The longest form shared: the forms that repeat are a few dozen bytes.
constexpr size_t kMostFormBytes = 256;
// A form is found by its class and its first bytes; shorter forms are not shared.
constexpr size_t kFormKeyBytes = 8;
// The forms one thread tries per class: a few at first, then more while the
// cells that found a form are at least four times the forms tried, so that
// the classes whose cells all differ or seldom repeat (spans of time, lists
// of jobs) stop trying early: each try reads and writes the form twice.
constexpr size_t kFirstFormsPerClass = 16;
constexpr size_t kMostFormsPerClass = 1024;
constexpr size_t kCellsFoundPerForm = 4;

// A form stands for its object only when a new object of the class reads it
// back whole and stops where it ends, whatever follows (nothing, or bytes a
// read would refuse), and then writes it again.
bool FormReadsBack(const CLSID& clsid, std::span<const uint8_t> bytes) noexcept
{
    std::vector<uint8_t> followed;
    if (common::Guarded([&] {
            followed.assign(bytes.begin(), bytes.end());
            followed.resize(bytes.size() + 64, 0);
            std::fill_n(followed.begin() + ptrdiff_t(bytes.size()), 8, 0xFF);
            return S_OK;
        }) != S_OK)
        return false;
    for (const bool trailing : {false, true}) {
        // Read as a cell's object is made from its form (CCellValue::MakeObject).
        CCellValueBytesStream in(trailing ? std::span<const uint8_t>(followed) : bytes);
        LARGE_INTEGER zero{};
        ULARGE_INTEGER at{};
        kv::ComPtr<_IData> object;
        kv::ComPtr<IData> read;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, object.PutVoid())) || !object ||
            object->QueryInterface(IID_IData, read.PutVoid()) != S_OK || read->Load(&in) != S_OK ||
            FAILED(in.Seek(zero, STREAM_SEEK_CUR, &at)) || at.QuadPart != bytes.size())
            return false;
        std::vector<uint8_t> again;
        CCellValueBytesStream rewritten(&again);
        if (read->Save(&rewritten) != S_OK || !std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()))
            return false;
    }
    return true;
}

// What a new object of the class writes into a stream; empty when it cannot be asked.
std::vector<uint8_t> NewObjectBytes(const CLSID& clsid) noexcept
{
    std::vector<uint8_t> bytes;
    kv::ComPtr<_IData> object;
    kv::ComPtr<IData> data;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, object.PutVoid())) || !object ||
        object->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
        return bytes;
    CCellValueBytesStream out(&bytes);
    if (data->Save(&out) != S_OK)
        bytes.clear();
    return bytes;
}

uint64_t FormKey(const uint8_t* bytes) noexcept
{
    uint64_t key = 0;
    std::memcpy(&key, bytes, sizeof key);
    return key;
}

// The hash of a form's bytes, eight at a time.
uint64_t FormHash(const uint8_t* bytes, size_t count) noexcept
{
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = count * kMul;
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, bytes + i, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 32;
    }
    if (i < count) {
        uint64_t w = 0;
        std::memcpy(&w, bytes + i, count - i);
        h = (h ^ w) * kMul;
        h ^= h >> 32;
    }
    return h;
}

}  // namespace

namespace {

uint64_t ClassWord(const CLSID& clsid) noexcept
{
    uint64_t c = 0;
    std::memcpy(&c, &clsid, sizeof c);
    return c;
}

uint64_t HeadHash(const CLSID& clsid, uint64_t prefix) noexcept
{
    const uint64_t h = (prefix ^ ClassWord(clsid)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
}

uint64_t BytesHash(const CLSID& clsid, const uint8_t* bytes, size_t length) noexcept
{
    const uint64_t h = FormHash(bytes, length) ^ ClassWord(clsid) * 0xC2B2AE3D27D4EB4Full;
    return h ^ (h >> 31);
}

// Room for one more in an open-addressing table of `taken` entries, doubled
// from 64 slots when half would be taken. Throws std::bad_alloc.
template <class Slot>
void RoomForOne(std::vector<Slot>& slots, size_t taken)
{
    if ((taken + 1) * 2 <= slots.size())
        return;
    std::vector<Slot> grown(std::max<size_t>(64, slots.size() * 2));
    const size_t mask = grown.size() - 1;
    for (const Slot& s : slots) {
        if (!s.Taken())
            continue;
        size_t i = s.hash & mask;
        while (grown[i].Taken())
            i = (i + 1) & mask;
        grown[i] = s;
    }
    slots.swap(grown);
}

}  // namespace

CCellForms* CCellForms::OfThread() noexcept
{
    // Never destroyed: the forms live as long as the cells that keep them.
    thread_local CCellForms* forms = KeptForProcess(new (std::nothrow) CCellForms);
    return forms;
}

CCellForms::SClass* CCellForms::ClassOf(const CLSID& clsid) noexcept
{
    for (SClass& c : m_classes)
        if (c.clsid == clsid)
            return &c;
    return AddClass(clsid);
}

CCellForms::SClass* CCellForms::AddClass(const CLSID& clsid) noexcept
{
    try {
        m_classes.reserve(m_classes.size() + 1);
        SClass& added = m_classes.emplace_back();
        added.clsid = clsid;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // The form of a new object comes first: the most common of all.
    const std::vector<uint8_t> fresh = NewObjectBytes(clsid);
    if (!fresh.empty())
        Keep(clsid, fresh);
    return &m_classes.back();
}

CCellForms::SHead* CCellForms::HeadOf(const CLSID& clsid, uint64_t prefix, bool make)
{
    const uint64_t h = HeadHash(clsid, prefix);
    if (!m_heads.empty()) {
        const size_t mask = m_heads.size() - 1;
        for (size_t i = h & mask; m_heads[i].Taken(); i = (i + 1) & mask) {
            const SHead* head = m_heads[i].head;
            if (m_heads[i].hash == h && head->prefix == prefix && head->clsid == clsid)
                return m_heads[i].head;
        }
    }
    if (!make)
        return nullptr;
    RoomForOne(m_heads, m_headsTaken);
    auto made = std::make_unique<SHead>();
    made->clsid = clsid;
    made->prefix = prefix;
    const size_t mask = m_heads.size() - 1;
    size_t i = h & mask;
    while (m_heads[i].Taken())
        i = (i + 1) & mask;
    m_heads[i] = SHeadSlot{h, made.release()};  // kept as long as the forms
    ++m_headsTaken;
    return m_heads[i].head;
}

SCellForm* CCellForms::FormOf(const CLSID& clsid, const uint8_t* bytes, size_t length) const noexcept
{
    if (m_forms.empty())
        return nullptr;
    const uint64_t h = BytesHash(clsid, bytes, length);
    const size_t mask = m_forms.size() - 1;
    for (size_t i = h & mask; m_forms[i].Taken(); i = (i + 1) & mask) {
        SCellForm* form = m_forms[i].form;
        if (m_forms[i].hash == h && form->size == length && form->clsid == clsid &&
            std::memcmp(form->Bytes(), bytes, length) == 0)
            return form;
    }
    return nullptr;
}

void* CCellForms::FormRoom(size_t bytes)
{
    void* room = m_runs.Take(bytes, alignof(SCellForm));
    if (!room)
        throw std::bad_alloc();
    return room;
}

const SCellForm* CCellForms::Keep(const CLSID& clsid, std::span<const uint8_t> bytes) noexcept
{
    if (bytes.size() < kFormKeyBytes || bytes.size() > kMostFormBytes || !FormReadsBack(clsid, bytes))
        return nullptr;
    if (SCellForm* known = FormOf(clsid, bytes.data(), bytes.size()))
        return known;
    try {
        SHead* head = HeadOf(clsid, FormKey(bytes.data()), true);
        std::vector<uint16_t>& lengths = head->lengths;
        const bool newLength = std::find(lengths.begin(), lengths.end(), bytes.size()) == lengths.end();
        lengths.reserve(lengths.size() + 1);
        head->forms.reserve(head->forms.size() + 1);
        const size_t taken = m_kept;
        RoomForOne(m_forms, taken);
        // Kept for the process: cells of plans read on any thread keep them.
        auto* form = SCellForm::Make(FormRoom(SCellForm::BlockSize(bytes.size())), clsid, bytes, m_kept++);
        for (SCellForm* other : head->forms)
            if (std::memcmp(other->Bytes(), bytes.data(), std::min(other->size, bytes.size())) == 0)
                other->nested = form->nested = true;
        if (newLength)
            lengths.push_back(uint16_t(bytes.size()));
        head->forms.push_back(form);
        const uint64_t h = BytesHash(clsid, bytes.data(), bytes.size());
        const size_t mask = m_forms.size() - 1;
        size_t i = h & mask;
        while (m_forms[i].Taken())
            i = (i + 1) & mask;
        m_forms[i] = SFormSlot{h, form};
        return form;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const SCellForm* CCellForms::Find(const CLSID& clsid, const uint8_t* bytes, size_t count) noexcept
{
    SClass* c = count < kFormKeyBytes ? nullptr : ClassOf(clsid);
    if (!c)
        return nullptr;
    const SHead* head = nullptr;
    try {
        head = HeadOf(clsid, FormKey(bytes), false);
    } catch (const std::bad_alloc&) {
    }
    if (!head)
        return nullptr;
    // Where forms of two lengths match (one the head of the other), the
    // one kept first is the one found.
    const SCellForm* found = nullptr;
    for (const size_t length : head->lengths) {
        if (length > count)
            continue;
        if (const SCellForm* form = FormOf(clsid, bytes, length); form && (!found || form->order < found->order))
            found = form;
    }
    if (found)
        ++c->found;
    return found;
}

const SCellForm* CCellForms::Find(const CLSID& clsid, const uint8_t* bytes, size_t count,
                                  std::span<const SLikelyForm> likely) noexcept
{
    // A form no other of its class nests with is the only one the bytes can begin with.
    for (const SLikelyForm& l : likely) {
        const SCellForm* form = l.form;
        if (!form)
            break;
        if (l.size > count)
            continue;
        uint64_t tail = 0;
        std::memcpy(&tail, bytes + l.size - sizeof tail, sizeof tail);
        if (tail != l.tail)
            continue;
        if (!form->nested && form->clsid == clsid && std::memcmp(form->Bytes(), bytes, l.size) == 0) {
            if (SClass* c = ClassOf(clsid)) {
                ++c->found;
                return form;
            }
            return nullptr;
        }
    }
    return Find(clsid, bytes, count);
}

SLikelyForm CCellForms::Likely(const SCellForm* form) noexcept
{
    // Every form kept has at least kFormKeyBytes.
    SLikelyForm l;
    l.form = form;
    l.size = form->size;
    std::memcpy(&l.tail, form->Bytes() + form->size - sizeof l.tail, sizeof l.tail);
    return l;
}

bool CCellForms::MayTry(const SClass& c) noexcept
{
    return c.tried < kFirstFormsPerClass || (c.tried < kMostFormsPerClass && c.found >= kCellsFoundPerForm * c.tried);
}

bool CCellForms::Learning(const CLSID& clsid) noexcept
{
    SClass* c = ClassOf(clsid);
    return c && MayTry(*c);
}

const SCellForm* CCellForms::Learn(const CLSID& clsid, std::span<const uint8_t> bytes) noexcept
{
    SClass* c = ClassOf(clsid);
    if (!c || !MayTry(*c) || bytes.size() < kFormKeyBytes || bytes.size() > kMostFormBytes)
        return nullptr;
    if (const SCellForm* known = Find(clsid, bytes.data(), bytes.size()); known && known->size == bytes.size())
        return known;
    ++c->tried;
    return Keep(clsid, bytes);
}

size_t CCellForms::Size(const SCellForm* form) noexcept
{
    return form->size;
}

void CCellValue::SetObject(kv::ComPtr<_IData> object) noexcept
{
    Clear();
    if (!object)
        return;
    _IData* p = object.Detach();
    std::memcpy(m_Raw, &p, sizeof p);
    SetKind(CellValueKind::Object);
}

CCellValue::CCellValue(const CCellValue& other)
{
    if (other.OwnedTextPointer()) {
        char16_t* p = NewText(other.Text());
        std::memcpy(m_Raw, &p, sizeof p);
    } else if (const GUID* g = other.GuidPointer()) {
        StoreGuid(m_Raw, *g);
    } else {
        std::memcpy(m_Raw, other.m_Raw, sizeof m_Raw);
        if (_IData* object = Object())
            object->AddRef();
    }
    m_Raw[kTagByte] = other.m_Raw[kTagByte];
}

CCellValue::CCellValue(CCellValue&& other) noexcept
{
    std::memcpy(m_Raw, other.m_Raw, sizeof m_Raw);
    const uint8_t marks = other.Marks();
    std::memset(other.m_Raw, 0, sizeof other.m_Raw);
    other.m_Raw[kTagByte] = marks;
}

CCellValue& CCellValue::operator=(const CCellValue& other)
{
    if (this != &other) {
        CCellValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CCellValue& CCellValue::operator=(CCellValue&& other) noexcept
{
    if (this != &other) {
        Clear();
        std::memcpy(m_Raw, other.m_Raw, sizeof m_Raw);
        const uint8_t marks = other.Marks();
        std::memset(other.m_Raw, 0, sizeof other.m_Raw);
        other.m_Raw[kTagByte] = marks;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// The stream form

HRESULT CCellValue::Read(common::ByteReader& r, CellValueKind kind) noexcept
{
    uint8_t version = 0;
    if (!r.U8(version))
        return r.Status();
    if (version != kStreamVersion)
        return STG_E_OLDFORMAT;
    Raw raw = {};
    switch (kind) {
    case CellValueKind::Integer: {
        int32_t v = 0;
        if (!r.I32(v))
            return r.Status();
        std::memcpy(raw, &v, sizeof v);
        break;
    }
    case CellValueKind::Double: {
        // The number, then display, decimals and flags (i32 each), each
        // piece taken whole: a plan holds hundreds of thousands of these.
        SCellDouble d{};
        int32_t display = 0, decimals = 0;
        if (!r.F64(d.value))
            return r.Status();
        uint8_t b[12];
        if (!r.Take(b))
            return r.Status();
        std::memcpy(&display, b, 4);
        std::memcpy(&decimals, b + 4, 4);
        std::memcpy(&d.flags, b + 8, 4);
        if (display < -1 || display > 15 || decimals < -1 || decimals > 15)
            return STG_E_DOCFILECORRUPT;
        d.display = int8_t(display);
        d.decimals = int8_t(decimals);
        std::memcpy(raw, &d, kDoubleBytes);
        break;
    }
    case CellValueKind::String: {
        HRESULT hr;
        if (r.FromBuffer()) {
            // The units are taken where they lie.
            uint32_t n = 0;
            const uint8_t* units = r.Count(n, 2) ? r.InPlace(size_t(n) * 2) : nullptr;
            if (!units)
                return r.Status();
            if (FAILED(hr = common::Guarded([&] {
                    StoreText(raw, units, n);
                    return S_OK;
                })))
                return hr;
        } else {
            std::u16string text;
            if (FAILED(hr = common::Guarded([&] { return r.Text(text) ? S_OK : r.Status(); })))
                return hr;
            if (FAILED(hr = common::Guarded([&] {
                    StoreText(raw, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
                    return S_OK;
                })))
                return hr;
        }
        Replace(raw, kind);
        return S_OK;
    }
    case CellValueKind::Boolean: {
        uint8_t b = 0;
        if (!r.U8(b))
            return r.Status();
        if (b > 1)
            return STG_E_DOCFILECORRUPT;
        raw[0] = b;
        break;
    }
    case CellValueKind::DateTime: {
        // The set mark, the record's eight u16 and the style, taken whole.
        uint8_t b[1 + 16 + 4];
        if (!r.Take(b))
            return r.Status();
        const uint8_t set = b[0];
        SYSTEMTIME t{};
        int32_t style = 0;
        std::memcpy(&t, b + 1, 16);
        std::memcpy(&style, b + 17, 4);
        if (set > 1 || (set && !IsDateRecord(t)) || style < DTF_DATE || style > DTF_TIME)
            return STG_E_DOCFILECORRUPT;
        if (!set)
            t = SYSTEMTIME{};
        t.wMilliseconds = WORD(t.wMilliseconds | style << kDateStyleShift);
        StoreDate(raw, t);
        break;
    }
    case CellValueKind::Guid: {
        uint8_t b[16];
        if (!r.Take(b))
            return r.Status();
        GUID g;
        std::memcpy(&g, b, sizeof g);
        if (HRESULT hr = common::Guarded([&] {
                StoreGuid(raw, g);
                return S_OK;
            });
            FAILED(hr))
            return hr;
        break;
    }
    case CellValueKind::None:
    case CellValueKind::Object:
    case CellValueKind::Unmade:
        return E_INVALIDARG;
    }
    Replace(raw, kind);
    return S_OK;
}

// TakePlain lays a number's flags, display and decimals out as SCellDouble does.
static_assert(offsetof(SCellDouble, flags) == 8 && offsetof(SCellDouble, display) == 12 &&
              std::endian::native == std::endian::little);

size_t CCellValue::TakeLaid(const uint8_t* p, size_t n, CellValueKind kind) noexcept
{
    // The version byte was checked by the caller; the fields after it are
    // checked as Read checks them.
    Raw raw = {};
    size_t used = 0;
    try {
        switch (kind) {
        case CellValueKind::String: {
            if (n < 1 + 4)
                return 0;
            uint32_t units = 0;
            std::memcpy(&units, p + 1, 4);
            if (uint64_t(units) * 2 > n - (1 + 4))
                return 0;
            StoreText(raw, p + 1 + 4, units);
            used = 1 + 4 + size_t(units) * 2;
            break;
        }
        case CellValueKind::DateTime: {
            // The set mark, the record's eight u16 and the style.
            if (n < 1 + 1 + 16 + 4)
                return 0;
            const uint8_t set = p[1];
            SYSTEMTIME t{};
            int32_t style = 0;
            std::memcpy(&t, p + 2, 16);
            std::memcpy(&style, p + 18, 4);
            if (set > 1 || (set && !IsDateRecord(t)) || style < DTF_DATE || style > DTF_TIME)
                return 0;
            if (!set)
                t = SYSTEMTIME{};
            t.wMilliseconds = WORD(t.wMilliseconds | style << kDateStyleShift);
            StoreDate(raw, t);
            used = 1 + 1 + 16 + 4;
            break;
        }
        case CellValueKind::Guid: {
            if (n < 1 + 16)
                return 0;
            GUID g;
            std::memcpy(&g, p + 1, sizeof g);
            StoreGuid(raw, g);
            used = 1 + 16;
            break;
        }
        default:
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return 0;  // Read tells it
    }
    Replace(raw, kind);
    return used;
}

// The stream form of a value of fixed size, laid out at `out`
// (kFixedBytes<kind> of them); every stored field is little-endian, as this machine.
template <CellValueKind kind>
void CCellValue::LayFixedKind(uint8_t* out) const noexcept
{
    static_assert(std::endian::native == std::endian::little);
    out[0] = kStreamVersion;
    if constexpr (kind == CellValueKind::Integer) {
        std::memcpy(out + 1, m_Raw, 4);
    } else if constexpr (kind == CellValueKind::Double) {
        // Each field read where it lies (a copy of the record first would
        // make these reads wait on its stores), laid out where it goes.
        double value = 0;
        int32_t flags = 0;
        std::memcpy(&value, m_Raw + offsetof(SCellDouble, value), 8);
        std::memcpy(&flags, m_Raw + offsetof(SCellDouble, flags), 4);
        const int8_t display = int8_t(m_Raw[offsetof(SCellDouble, display)]);
        const int8_t decimals = int8_t(m_Raw[offsetof(SCellDouble, decimals)]);
        common::PutNumberForm(out + 1, value, display, decimals, flags);
    } else if constexpr (kind == CellValueKind::Boolean) {
        out[1] = m_Raw[0];
    } else if constexpr (kind == CellValueKind::DateTime) {
        // The record copied from where it is held, then its two moved bytes
        // and the style put right in place (HeldDate's copy would make the
        // layout wait on its stores).
        constexpr size_t kMilliseconds = offsetof(SYSTEMTIME, wMilliseconds);
        uint16_t year = 0;
        std::memcpy(&year, m_Raw + offsetof(SYSTEMTIME, wYear), 2);
        const uint16_t milliseconds = uint16_t(m_Raw[kMilliseconds] | m_Raw[kDateZeroByte] << 8);
        const int32_t style = milliseconds >> kDateStyleShift;
        const uint16_t kept = milliseconds & kDateMillisecondsMask;
        out[1] = year != 0 ? 1 : 0;
        std::memcpy(out + 2, m_Raw, sizeof(SYSTEMTIME));
        out[2 + kDateZeroByte] = 0;
        std::memcpy(out + 2 + kMilliseconds, &kept, 2);
        std::memcpy(out + 2 + sizeof(SYSTEMTIME), &style, 4);
    } else {
        static_assert(kind == CellValueKind::Guid);
        const GUID g = HeldGuid();
        std::memcpy(out + 1, &g, 16);  // Data1, Data2, Data3 and Data4, as they lie
    }
}

static_assert(CCellValue::kMostFixedBytes >= 1 + common::kDateFormBytes &&
              CCellValue::kMostFixedBytes >= 1 + common::kNumberFormBytes);

size_t CCellValue::LayFixed(uint8_t* out) const noexcept
{
    switch (Kind()) {
    case CellValueKind::Integer:
        LayFixedKind<CellValueKind::Integer>(out);
        return kFixedBytes<CellValueKind::Integer>;
    case CellValueKind::Double:
        LayFixedKind<CellValueKind::Double>(out);
        return kFixedBytes<CellValueKind::Double>;
    case CellValueKind::Boolean:
        LayFixedKind<CellValueKind::Boolean>(out);
        return kFixedBytes<CellValueKind::Boolean>;
    case CellValueKind::DateTime:
        LayFixedKind<CellValueKind::DateTime>(out);
        return kFixedBytes<CellValueKind::DateTime>;
    case CellValueKind::Guid:
        LayFixedKind<CellValueKind::Guid>(out);
        return kFixedBytes<CellValueKind::Guid>;
    case CellValueKind::None:
    case CellValueKind::String:
    case CellValueKind::Object:
    case CellValueKind::Unmade:
        break;
    }
    return 0;
}

void CCellValue::Write(common::ByteWriter& w) const
{
    const CellValueKind kind = Kind();
    // The version and a value of fixed size in one piece.
    auto fixed = [&]<CellValueKind k>() {
        w.PutLaid<kFixedBytes<k>>([&](uint8_t* out) { LayFixedKind<k>(out); });
    };
    switch (kind) {
    case CellValueKind::Unmade:
        // The class's own form, its version in it.
        if (const SCellForm* form = Form())
            w.Raw(form->Bytes(), form->size);
        return;
    case CellValueKind::Integer:
        fixed.template operator()<CellValueKind::Integer>();
        return;
    case CellValueKind::Double:
        fixed.template operator()<CellValueKind::Double>();
        return;
    case CellValueKind::String:
        w.U8(kStreamVersion);
        w.Text(Text());
        return;
    case CellValueKind::Boolean:
        fixed.template operator()<CellValueKind::Boolean>();
        return;
    case CellValueKind::DateTime:
        fixed.template operator()<CellValueKind::DateTime>();
        return;
    case CellValueKind::Guid:
        fixed.template operator()<CellValueKind::Guid>();
        return;
    case CellValueKind::None:
    case CellValueKind::Object:
        w.U8(kStreamVersion);
        return;
    }
}

HRESULT CCellValue::WriteTo(IStream* s) const noexcept
{
    if (!Held() && !Unmade())
        return E_UNEXPECTED;
    common::ByteWriter w(s);
    Write(w);  // writes straight into the stream: nothing to allocate
    return w.Status();
}

// ---------------------------------------------------------------------------
// Data objects

HRESULT CCellValue::MakeObject(_IData** ppData) const noexcept
{
    if (!ppData)
        return E_POINTER;
    *ppData = nullptr;
    if (!Held() && !Unmade())
        return E_UNEXPECTED;
    return common::Guarded([&] {
        kv::ComPtr<_IData> data;
        HRESULT hr = kv::CreateInBatch(Class(), IID__IData, data.PutVoid());
        if (FAILED(hr))
            return hr;
        if (!data)
            return E_NOINTERFACE;
        kv::ComPtr<IData> persist;
        if (data->QueryInterface(IID_IData, persist.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        if (Unmade()) {
            // Read from the form's own bytes, as the form was checked to read back (FormReadsBack).
            const SCellForm* form = Form();
            CCellValueBytesStream in(form ? std::span<const uint8_t>(form->Bytes(), form->size)
                                          : std::span<const uint8_t>());
            if (FAILED(hr = persist->Load(&in)))
                return hr;
            *ppData = data.Detach();
            return S_OK;
        }
        common::ByteWriter w;
        Write(w);
        CCellValueBytesStream in(w.Bytes());
        if (FAILED(hr = persist->Load(&in)))
            return hr;
        *ppData = data.Detach();
        return S_OK;
    });
}

HRESULT CCellValue::TakeFrom(_IData* data) noexcept
{
    if (!data)
        return E_POINTER;
    kv::ComPtr<IData> persist;
    CLSID clsid{};
    if (data->QueryInterface(IID_IData, persist.PutVoid()) != S_OK || FAILED(persist->GetClassID(&clsid)))
        return E_NOTIMPL;
    const CellValueKind kind = KindOfClass(clsid);
    if (kind == CellValueKind::None)
        return E_NOTIMPL;
    std::vector<uint8_t> bytes;
    CCellValueBytesStream out(&bytes);
    HRESULT hr = persist->Save(&out);
    if (FAILED(hr))
        return hr;
    common::ByteReader r(bytes);
    return Read(r, kind);
}

// ---------------------------------------------------------------------------
// Reads

HRESULT CCellValue::GetInt(int* p) const noexcept
{
    double number = 0;
    switch (Kind()) {
    case CellValueKind::Integer: {
        int32_t v = 0;
        std::memcpy(&v, m_Raw, sizeof v);
        return common::Out(p, int(v));
    }
    case CellValueKind::Double:
        if (!p)
            return E_INVALIDARG;
        if (FAILED(GetDouble(&number)))
            return E_NOTIMPL;
        if (number < INT32_MIN || number > INT32_MAX)
            return DISP_E_OVERFLOW;
        *p = int(std::lround(number));
        return S_OK;
    case CellValueKind::Boolean:
    case CellValueKind::Guid:
        GetDouble(&number);
        return common::Out(p, int(number));
    default:
        return E_NOTIMPL;
    }
}

HRESULT CCellValue::GetDouble(double* p) const noexcept
{
    switch (Kind()) {
    case CellValueKind::Integer: {
        int32_t v = 0;
        std::memcpy(&v, m_Raw, sizeof v);
        return common::Out(p, double(v));
    }
    case CellValueKind::Double: {
        SCellDouble d{};
        std::memcpy(&d, m_Raw, kDoubleBytes);
        return common::Out(p, d.value);
    }
    case CellValueKind::Boolean:
        return common::Out(p, m_Raw[0] ? 1.0 : 0.0);
    case CellValueKind::Guid:
        // A GUID_NULL is held without a block.
        return common::Out(p, GuidPointer() ? 1.0 : 0.0);
    case CellValueKind::String: {
        // As the text type reads its text: a failed read still hands out what it read.
        if (!p)
            return E_INVALIDARG;
        const common::STextNumber n = common::ReadTextNumber(Text());
        if (n.written)
            *p = n.value;
        return n.ok ? S_OK : DISP_E_TYPEMISMATCH;
    }
    default:
        return E_NOTIMPL;
    }
}

HRESULT CCellValue::GetDate(SYSTEMTIME* p) const noexcept
{
    if (Kind() != CellValueKind::DateTime)
        return E_NOTIMPL;
    if (!p)
        return E_INVALIDARG;
    SYSTEMTIME t = HeldDate();
    if (t.wYear == 0) {
        *p = SYSTEMTIME{};
        return S_FALSE;
    }
    t.wMilliseconds &= kDateMillisecondsMask;
    *p = t;
    return S_OK;
}

void CCellValue::SetDate(const SYSTEMTIME& t) noexcept
{
    SYSTEMTIME record = t;
    record.wMilliseconds = WORD((t.wMilliseconds & kDateMillisecondsMask) |
                                (HeldDate().wMilliseconds & ~kDateMillisecondsMask));
    Raw raw{};
    StoreDate(raw, record);
    Replace(raw, CellValueKind::DateTime);
}

bool CCellValue::HoldsDate(const SYSTEMTIME& t) const noexcept
{
    if (Kind() != CellValueKind::DateTime)
        return false;
    Raw laid;
    StoreDate(laid, t);
    uint64_t held[2];
    uint64_t given[2];
    std::memcpy(held, m_Raw, sizeof held);
    std::memcpy(given, laid, sizeof given);
    // The tag byte and the style's bits (the top two of the milliseconds' high byte) aside.
    constexpr uint64_t kRecordBits = ~(uint64_t(0xFF) << 8 * (kTagByte - 8) |
                                       uint64_t(uint8_t(~kDateMillisecondsMask >> 8)) << 8 * (kDateZeroByte - 8));
    return held[0] == given[0] && ((held[1] ^ given[1]) & kRecordBits) == 0;
}

template <class Store>
HRESULT CCellValue::ReplaceStored(CellValueKind kind, Store&& store, bool& changed) noexcept
{
    Raw raw;
    const HRESULT hr = common::Guarded(
        [&] {
            store(raw);
            return S_OK;
        },
        E_OUTOFMEMORY);
    if (FAILED(hr))
        return hr;
    Replace(raw, kind);
    changed = true;
    return S_OK;
}

HRESULT CCellValue::PutInt(int v, bool& changed) noexcept
{
    switch (Kind()) {
    case CellValueKind::Integer: {
        int32_t held = 0;
        std::memcpy(&held, m_Raw, sizeof held);
        if (held != v) {
            const int32_t value = v;
            std::memcpy(m_Raw, &value, sizeof value);
            changed = true;
        }
        return S_OK;
    }
    case CellValueKind::Double:
        // The double data type takes an integer as the number.
        return PutDouble(double(v), changed);
    case CellValueKind::Boolean:
        return PutFlag(v != 0, changed);
    default:
        return E_NOTIMPL;
    }
}

HRESULT CCellValue::PutFlag(bool v, bool& changed) noexcept
{
    if (bool(m_Raw[0]) != v) {
        m_Raw[0] = v ? 1 : 0;
        changed = true;
    }
    return S_OK;
}

HRESULT CCellValue::PutDouble(double v, bool& changed) noexcept
{
    switch (Kind()) {
    case CellValueKind::Integer:
        // The integer data type takes the nearest integer of a number in its range.
        if (!std::isfinite(v) || v < INT32_MIN || v > INT32_MAX)
            return DISP_E_OVERFLOW;
        return PutInt(int(std::lround(v)), changed);
    case CellValueKind::Double: {
        if (!std::isfinite(v))
            return DISP_E_OVERFLOW;
        SCellDouble d{};
        std::memcpy(&d, m_Raw, kDoubleBytes);
        // Rounded to the kept decimals, as the double data type keeps every value it is given.
        const double kept = common::KeptAtDecimals(v, d.decimals);
        if (!(kept == d.value)) {
            d.value = kept;
            std::memcpy(m_Raw, &d, kDoubleBytes);
            changed = true;
        }
        return S_OK;
    }
    case CellValueKind::Boolean:
        // The flag data type takes any number but 0 as set (not a number too).
        return PutFlag(v != 0, changed);
    default:
        return E_NOTIMPL;
    }
}

HRESULT CCellValue::PutString(std::u16string_view v, bool& changed) noexcept
{
    if (Kind() != CellValueKind::String)
        return E_NOTIMPL;
    if (v == Text())
        return S_OK;
    return ReplaceStored(
        CellValueKind::String,
        [&](Raw& raw) { StoreText(raw, reinterpret_cast<const uint8_t*>(v.data()), uint32_t(v.size())); }, changed);
}

HRESULT CCellValue::PutDate(const SYSTEMTIME& v, bool& changed) noexcept
{
    if (Kind() != CellValueKind::DateTime)
        return E_NOTIMPL;
    SYSTEMTIME held{};
    const bool set = GetDate(&held) == S_OK;
    // The all-zero year takes the date away.
    if (v.wYear == 0) {
        if (set) {
            SetDate(SYSTEMTIME{});
            changed = true;
        }
        return S_OK;
    }
    if (!IsDateRecord(v))
        return E_INVALIDARG;
    // The day of the week of the date's OLE date; the years before 100 have
    // none and keep that of OLE day 0, a Saturday.
    SYSTEMTIME kept = v;
    kept.wDayOfWeek = v.wYear < 100 ? WORD(6)
                                    : WORD(common::WeekdaySundayFirst(common::DaysFromCivil(v.wYear, v.wMonth, v.wDay)));
    if (!set || std::memcmp(&kept, &held, sizeof kept) != 0) {
        SetDate(kept);
        changed = true;
    }
    return S_OK;
}

HRESULT CCellValue::PutGuid(const GUID& v, bool& changed) noexcept
{
    if (Kind() != CellValueKind::Guid)
        return E_NOTIMPL;
    if (v == HeldGuid())
        return S_OK;
    return ReplaceStored(CellValueKind::Guid, [&](Raw& raw) { StoreGuid(raw, v); }, changed);
}

HRESULT CCellValue::GetGuid(GUID* p) const noexcept
{
    if (Kind() != CellValueKind::Guid)
        return E_NOTIMPL;
    return common::Out(p, HeldGuid());
}

HRESULT CCellValue::GetString(BSTR* p) const noexcept
{
    if (Kind() != CellValueKind::String)
        return E_NOTIMPL;
    if (!p)
        return E_INVALIDARG;
    const std::u16string_view text = Text();
    *p = SysAllocStringLen(text.empty() ? u"" : text.data(), UINT(text.size()));
    return *p ? S_OK : E_OUTOFMEMORY;
}

HRESULT CCellValue::ViewString(std::u16string_view* p) const noexcept
{
    if (Kind() != CellValueKind::String)
        return E_NOTIMPL;
    if (!p)
        return E_INVALIDARG;
    *p = Text();
    return S_OK;
}

}  // namespace ostrel
