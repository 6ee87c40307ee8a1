/*
 * Keeps one owner's properties as a list of entries, each holding a data object or the root line
 * of a data set, and finds them by ID or by name. Entries made from type information, from storage
 * or from an undo record are put together apart from the list and take effect only when Adopt
 * swaps them in. One site object serves all the children; each child gets its entry's index as
 * cookie, so a change reaches the owner with the index of the property it belongs to. Undo is
 * loaded as ReadUndo, Adopt, LoadChildrenUndo, because the last step goes by positions in the
 * adopted list.
 */
#include "PropertySet.h"

#include "Catalogue.h"
#include "DataCache.h"
#include "DataTypes.h"
#include "Stream.h"
#include "TypeInfos.h"
#include "common/Guarded.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>

namespace kvhost {

namespace {

// Save writes this as the first byte and Read refuses any other value, so a change to the layout
// of the entries needs a new number here.
constexpr BYTE kPropertiesVersion = 1;
// Bounds the count that Read and ReadUndo take from their input before they loop on it.
constexpr uint32_t kMaxProperties = 4096;
// A stream bigger than this is not a plan's property stream.
constexpr uint64_t kMaxStreamBytes = 1ull << 30;

HRESULT CreateLine(REFCLSID clsid, ILine** out) noexcept
{
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILine, reinterpret_cast<void**>(out));
}

// The undo ID the child has at present, asked for without a buffer. A null child, or one without
// IPersistUndo, leaves id at 0, which is also what WriteUndo records for such a child, so the two
// compare equal in ReadUndo.
HRESULT UndoIDOf(IUnknown* obj, int& id) noexcept
{
    id = 0;
    kv::ComPtr<IPersistUndo> u;
    if (!obj || obj->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
        return S_FALSE;
    return u->GetUndoID(nullptr, &id);
}

// What a caller gets for a property: a copy of the entry taken when the object was made. It shares
// the data object or root line with the set, but an entry that Adopt swaps in later does not show
// here.
class CProperty : public kv::ComImpl<CProperty, IProperty> {
public:
    CProperty(IUnknown* owner, const PropertyEntry& e) : m_owner(owner), m_e(e) {}
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_e.id); }
    HRESULT GetType(int* t) noexcept override { return OutValue(t, m_e.type); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_e.name, n); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_e.flags); }
    HRESULT GetDataCell(_IData** d) noexcept override { return Child(d, PROPERTY_DATA_CELL, m_e.cell.Get()); }
    HRESULT GetDataSet(ILine** l) noexcept override { return Child(l, PROPERTY_DATA_SET, m_e.root.Get()); }

protected:
    ~CProperty() override = default;

private:
    // The data object or root line, when the property is of that kind.
    template <class T>
    HRESULT Child(T** out, int type, T* child) const noexcept
    {
        // Asking for the wrong kind is an error with *out already null, while the right kind with
        // no child gives S_OK and null, so callers must test the pointer as well as the result.
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (m_e.type != type)
            return E_FAIL;
        *out = child;
        if (child)
            child->AddRef();
        return S_OK;
    }

    // A counted reference, so the owner outlives every property object handed out for it.
    kv::ComPtr<IUnknown> m_owner;
    PropertyEntry m_e;
};

// Reads a whole stream into memory, bounded by what a plan can hold.
// A stream no longer than the library reads.
HRESULT CheckStreamSize(IStream* s) noexcept
{
    STATSTG st{};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
    HRESULT hr = s->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    return st.cbSize.QuadPart > kMaxStreamBytes ? STG_E_DOCFILECORRUPT : S_OK;
}

// A counted block of the stream, as a stream of its own: a window on the
// block where it lies, the stream itself moved past the block.
HRESULT ReadBlock(IStream* s, uint64_t left, IStream** out) noexcept
{
    uint32_t n = 0;
    HRESULT hr = ReadValue(s, n);
    if (FAILED(hr))
        return hr;
    // `left` was measured before the length field was read, so it still counts those four bytes.
    // With left = 100, a length of 96 fits exactly, 97 to 100 run past the end and give
    // STG_E_READFAULT, and 101 or more cannot be right at all and gives STG_E_DOCFILECORRUPT.
    if (n > left)
        return STG_E_DOCFILECORRUPT;
    if (n > left - std::min<uint64_t>(left, sizeof n))
        return STG_E_READFAULT;  // the block runs past the end of the stream
    return NewWindowStream(s, n, out);
}

// Bytes from the current position to the end, found by seeking to the end and back, so the
// caller's position is kept: at 40 in a stream of 140 bytes the answer is 100.
uint64_t Remaining(IStream* s) noexcept
{
    ULARGE_INTEGER pos{}, end{};
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_CUR, &pos);
    s->Seek(zero, STREAM_SEEK_END, &end);
    LARGE_INTEGER back{};
    back.QuadPart = int64_t(pos.QuadPart);
    s->Seek(back, STREAM_SEEK_SET, nullptr);
    return end.QuadPart > pos.QuadPart ? end.QuadPart - pos.QuadPart : 0;
}

HRESULT Position(IStream* s, ULARGE_INTEGER& at) noexcept
{
    LARGE_INTEGER zero{};
    return s->Seek(zero, STREAM_SEEK_CUR, &at);
}

HRESULT MoveTo(IStream* s, uint64_t at) noexcept
{
    LARGE_INTEGER to{};
    to.QuadPart = int64_t(at);
    return s->Seek(to, STREAM_SEEK_SET, nullptr);
}

// A hash of a name with a-z taken as A-Z, so names EqualsAsciiNoCase calls
// equal hash alike. It mixes the length with the first, middle and last
// units only: property names are few and short, and the asking is
// frequent, so a collision's extra comparison costs less than reading
// every unit of every name asked for.
uint32_t NameHash(std::u16string_view name) noexcept
{
    // Folds ASCII letters only, as the comparison does. Folding more or fewer letters here than
    // EqualsAsciiNoCase does would send equal names to different slots or waste comparisons.
    const auto fold = [](char16_t c) { return uint32_t(c >= u'a' && c <= u'z' ? c - 32 : c); };
    uint32_t h = uint32_t(name.size()) * 0x9E3779B1u;
    if (!name.empty()) {
        h = (h ^ fold(name.front())) * 0x85EBCA6Bu;
        // For one unit the first, middle and last are the same unit; for four units the middle is
        // index 2.
        h = (h ^ fold(name[name.size() / 2])) * 0xC2B2AE35u;
        h = (h ^ fold(name.back())) * 0x27D4EB2Fu;
    }
    return h ^ (h >> 15);
}

// EqualsAsciiNoCase, four units at a time while they match as written (the
// way a name is mostly asked for).
bool SameName(std::u16string_view a, std::u16string_view b) noexcept
{
    // Equal length is what lets the loops below read both names by one index.
    if (a.size() != b.size())
        return false;
    size_t i = 0;
    // Each step compares eight bytes, copied out with memcpy because the names need not be aligned
    // for a 64-bit read. For ten units it covers 0 to 3 and 4 to 7 and leaves 8 and 9 to the next
    // loop. A difference, perhaps only of case, stops it at the start of that group.
    for (; i + 4 <= a.size(); i += 4) {
        uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, sizeof x);
        std::memcpy(&y, b.data() + i, sizeof y);
        if (x != y)
            break;
    }
    // The first unit that differs hands the rest of both names to the comparison that ignores
    // case; what lies before it is already known to match.
    for (; i < a.size(); ++i)
        if (a[i] != b[i])
            return EqualsAsciiNoCase(a.substr(i), b.substr(i));
    return true;
}

HRESULT OpenOrCreateStream(IStorage* stg, const char16_t* name, IStream** out) noexcept
{
    // STGM_CREATE replaces a stream of the same name, so nothing of a longer earlier save is left
    // behind the new data.
    return stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, out);
}

}  // namespace

// ---------------------------------------------------------------------------

IUnknown* PropertyEntry::Child() const noexcept
{
    // Goes by type alone: whatever is not a data cell answers with its root line. The pointer is
    // borrowed, lives as long as the entry holds the child, and may be null.
    return type == PROPERTY_DATA_CELL ? static_cast<IUnknown*>(cell.Get()) : static_cast<IUnknown*>(root.Get());
}

HRESULT NewProperty(IUnknown* owner, const PropertyEntry& e, IProperty** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    CProperty* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, owner, e);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

HRESULT CreateDataObject(REFCLSID clsid, _IData** out) noexcept
{
    // Built-in types are tried first. Only "class not registered" moves on to COM; any other
    // failure is a real answer about a known class and is returned as it is.
    HRESULT hr = CreateBasicData(clsid, out);
    if (hr != REGDB_E_CLASSNOTREG)
        return hr;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, reinterpret_cast<void**>(out));
}

// ---- site -----------------------------------------------------------------

HRESULT CPropertySite::OnDataChange(ULONG cookie, _IData*) noexcept
{
    // The cookie is the index Site gave the child. Without an owner the notice is dropped and
    // still answered with S_OK, unlike the cell and line notices, which answer E_FAIL.
    if (m_owner)
        m_owner->OnPropertyDataChanged(cookie);
    return S_OK;
}

HRESULT CPropertySite::OnCellDataChanged(ULONG cookie, GUID line, int cell) noexcept
{
    if (!m_owner)
        return E_FAIL;
    m_owner->OnPropertyCellChanged(cookie, line, cell);
    return S_OK;
}

HRESULT CPropertySite::OnSubLineAdded(ULONG cookie, GUID line, int flags) noexcept
{
    return Report(cookie, EK_LINE_INSERTED, line, flags, nullptr, {});
}

HRESULT CPropertySite::OnSubLineRemoved(ULONG cookie, IUnknown* lineUnk, GUID holder) noexcept
{
    // The child passes the removed line as an object, so its ID is asked from it here; if it gives
    // none, the event carries an all-zero ID. The object travels with the event, since the line
    // can no longer be found under its holder.
    GUID id{};
    kv::ComPtr<ILine> line;
    if (m_owner && lineUnk && lineUnk->QueryInterface(IID_ILine, line.PutVoid()) == S_OK)
        line->GetID(&id);
    return Report(cookie, EK_LINE_REMOVED, id, 0, lineUnk, {holder});
}

HRESULT CPropertySite::OnSubLineMoved(ULONG cookie, GUID line, GUID oldPos, GUID newPos) noexcept
{
    return Report(cookie, EK_LINE_MOVED, line, 0, nullptr, {oldPos, newPos});
}

HRESULT CPropertySite::OnLineLevelChanged(ULONG cookie, GUID line, GUID oldHost, GUID newHost) noexcept
{
    return Report(cookie, EK_LINE_CHANGED, line, 0, nullptr, {oldHost, newHost});
}

// Puts the line notices into one LineEvent and hands it to the owner within the call. The payload
// holds what the kind needs: the holder for a removal, old and new place for a move, nothing for
// an insertion.
HRESULT CPropertySite::Report(ULONG cookie, int kind, const GUID& line, int code, IUnknown* lineObject,
                              std::initializer_list<GUID> payload) noexcept
{
    if (!m_owner)
        return E_FAIL;
    LineEvent e;
    e.kind = kind;
    e.line = line;
    e.code = code;
    e.lineObject = lineObject;
    // The span points into the caller's braced list, which lives only until Report returns. An
    // owner that wants the IDs afterwards must copy them during OnPropertyLineEvent.
    e.payload = std::span<const GUID>(payload.begin(), payload.size());
    m_owner->OnPropertyLineEvent(cookie, e);
    return S_OK;
}

HRESULT CPropertySite::GetLineTypeInfo(ULONG, GUID id, ILineTypeInfo** out) noexcept
{
    return AskOwner(m_owner, out, [&](PropertyOwner* o) { return o->OwnerLineTypeInfo(id, out); });
}

HRESULT CPropertySite::GetLineTypeInfoByName(ULONG, BSTR name, ILineTypeInfo** out) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return AskOwner(m_owner, out, [&](PropertyOwner* o) { return o->OwnerLineTypeInfoByName(name, out); });
}

HRESULT CPropertySite::GetLevel(ULONG, int* level) noexcept
{
    if (!level)
        return E_INVALIDARG;
    // The root line of a data set stands at level 0; the lines a view shows
    // begin at 1.
    *level = m_owner ? 0 : -1;
    return m_owner ? S_OK : E_FAIL;
}

HRESULT CPropertySite::GetHost(ULONG, IUnknown** host) noexcept
{
    if (!host)
        return E_INVALIDARG;
    *host = m_owner ? m_owner->OwnerUnknown() : nullptr;
    // OwnerUnknown lends its pointer, so the reference the caller will release is added here.
    if (*host)
        (*host)->AddRef();
    return m_owner ? S_OK : E_FAIL;
}

HRESULT CPropertySite::GetMasterProperty(BSTR name, _IData** data) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return AskOwner(m_owner, data, [&](PropertyOwner* o) { return o->OwnerMasterProperty(name, data); });
}

HRESULT CPropertySite::GetFormProperty(BSTR name, _IData** data) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return AskOwner(m_owner, data, [&](PropertyOwner* o) { return o->OwnerFormProperty(name, data); });
}

// ---- the set --------------------------------------------------------------

HRESULT PropertySet::Attach(PropertyOwner* owner) noexcept
{
    m_owner = owner;
    if (m_site)
        return S_OK;
    return kv::CreateObject(m_site.ReleaseAndGetAddressOf(), owner);
}

void PropertySet::Detach() noexcept
{
    // Children are unsited before the site itself is cut off from the owner, so none of them calls
    // into an owner that is going. The entries stay in the list; only their notices end.
    for (auto& e : m_entries)
        Unsite(e);
    if (m_site)
        m_site->Detach();
    m_owner = nullptr;
}

int PropertySet::Find(const GUID& id) const noexcept
{
    for (size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return int(i);
    return -1;
}

int PropertySet::FindByName(std::u16string_view name) const noexcept
{
    // No table means either no entries or no memory for one in IndexNames; the walk gives the
    // right answer in both cases.
    if (m_byName.empty()) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (EqualsAsciiNoCase(m_entries[i].name, name))
                return int(i);
        return -1;
    }
    const uint32_t hash = NameHash(name);
    const size_t mask = m_byName.size() - 1;
    // Linear probing from the hash's home slot. It ends because the table is at least twice as
    // large as the entry count, so there is an empty slot to stop at.
    for (size_t at = hash & mask;; at = (at + 1) & mask) {
        const NameSlot slot = m_byName[at];
        if (slot.entry == 0)
            return -1;
        // The stored hash is compared first, so names are read only when the full 32 bits agree.
        if (slot.hash != hash)
            continue;
        if (SameName(m_entries[slot.entry - 1].name, name))
            return int(slot.entry - 1);
    }
}

// Rebuilds the name table from m_entries. The slots hold entry numbers, so it must run again
// whenever entries are added, moved or renamed.
void PropertySet::IndexNames() noexcept
{
    m_byName.clear();
    if (m_entries.empty())
        return;
    // A power of two, so that `& mask` can stand for the remainder, and never more than half full.
    // Five entries need 10 slots: 4 grows to 8 and then to 16.
    size_t size = 4;
    while (size < 2 * m_entries.size())
        size *= 2;
    try {
        m_byName.assign(size, NameSlot{});
    } catch (...) {
        m_byName.clear();  // FindByName walks the entries instead
        return;
    }
    const size_t mask = size - 1;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const uint32_t hash = NameHash(m_entries[i].name);
        // A name met before keeps its first entry, as the walk answers.
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            NameSlot& slot = m_byName[at];
            if (slot.entry == 0) {
                // Entry numbers are stored plus one, leaving 0 to mark an empty slot.
                slot = NameSlot{uint32_t(i + 1), hash};
                break;
            }
            if (slot.hash == hash && EqualsAsciiNoCase(m_entries[slot.entry - 1].name, m_entries[i].name))
                break;
        }
    }
}

std::vector<GUID> PropertySet::IDs() const
{
    std::vector<GUID> ids;
    for (const auto& e : m_entries)
        ids.push_back(e.id);
    return ids;
}

// Makes one entry from its type description: a data cell gets its object loaded with the initial
// value, a data set gets a root line set up from its line type. The work is done on a local entry,
// so `out` is untouched on failure, and the child has no site until Adopt.
HRESULT PropertySet::Build(IPropertyInfo* info, PropertyEntry& out) noexcept
{
    if (!info)
        return E_INVALIDARG;
    PropertyEntry e;
    kv::Bstr name;
    if (FAILED(info->GetID(&e.id)) || FAILED(info->GetType(&e.type)) || FAILED(info->GetName(&name)))
        return E_FAIL;
    // The result is not checked: ID, type and name are required, but a property may go without
    // flags.
    info->GetFlags(&e.flags);
    KV_TRY(common::Guarded([&] {
        e.name = name.Get() ? std::u16string(name.Get(), SysStringLen(name.Get())) : std::u16string();
        return S_OK;
    }, E_OUTOFMEMORY));
    HRESULT hr = S_OK;
    if (e.type == PROPERTY_DATA_CELL) {
        if (FAILED(info->GetDataTypeCLSID(&e.clsid)))
            return E_FAIL;
        if (FAILED(hr = CreateDataObject(e.clsid, &e.cell)))
            return hr;
        kv::ComPtr<IData> data;
        if (e.cell->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
            return E_NOINTERFACE;
        kv::ComPtr<IStream> init;
        if (FAILED(hr = info->GetInitValue(&init)) || FAILED(hr = data->Load(init)))
            return hr;
    } else if (e.type == PROPERTY_DATA_SET) {
        if (FAILED(info->GetDataSetTypeID(&e.setType)))
            return E_FAIL;
        kv::ComPtr<ILineTypeInfo> lineType;
        // The owner resolves the set's type ID to a line type, so Attach must come before a data
        // set is built.
        if (!m_owner || FAILED(hr = m_owner->OwnerLineTypeInfo(e.setType, &lineType)) || !lineType)
            return FAILED(hr) ? hr : E_FAIL;
        if (FAILED(hr = lineType->GetCLSID(&e.clsid)) || FAILED(hr = CreateLine(e.clsid, &e.root)))
            return hr;
        if (FAILED(hr = e.root->Init(lineType)))
            return hr;
    } else {
        return E_FAIL;
    }
    out = std::move(e);
    return S_OK;
}

// Swaps in a whole new list. The old children are unsited first because the new list may share
// some of them (ReadUndo copies entries whose child still fits); the other way round, unsiting
// would take away the site they had just been given. Siting again also gives each its new index as
// cookie.
void PropertySet::Adopt(std::vector<PropertyEntry> entries) noexcept
{
    for (auto& e : m_entries)
        Unsite(e);
    m_entries = std::move(entries);
    for (size_t i = 0; i < m_entries.size(); ++i)
        Site(i);
    IndexNames();
}

void PropertySet::Site(size_t i) noexcept
{
    PropertyEntry& e = m_entries[i];
    if (!m_site)
        return;
    if (e.cell) {
        kv::ComPtr<IData> d;
        if (e.cell->QueryInterface(IID_IData, d.PutVoid()) == S_OK)
            d->SetSite(m_site.Get(), ULONG(i));
    }
    if (e.root)
        e.root->SetSite(m_site.Get(), ULONG(i));
}

void PropertySet::Unsite(PropertyEntry& e) noexcept
{
    if (e.cell) {
        kv::ComPtr<IData> d;
        if (e.cell->QueryInterface(IID_IData, d.PutVoid()) == S_OK)
            d->SetSite(nullptr, 0);
    }
    if (e.root)
        e.root->SetSite(nullptr, 0);
}

// ---- storage --------------------------------------------------------------

HRESULT PropertySet::Save(IStorage* stg) noexcept
{
    kv::ComPtr<CDataCache> cache;
    HRESULT hr = stg ? kv::CreateObject(cache.ReleaseAndGetAddressOf()) : E_INVALIDARG;
    if (FAILED(hr))
        return hr;
    // Every property is written once, straight into the storage's stream:
    // a block's length goes before it as 0 and is filled in once the
    // block is written.
    // The lines' many small writes reach the storage's stream through a buffer.
    kv::ComPtr<IStream> properties;
    if (FAILED(hr = OpenOrCreateStream(stg, u"Properties", &properties)))
        return hr;
    kv::ComPtr<CBufferedWriter> out;
    if (FAILED(hr = kv::CreateObject(out.ReleaseAndGetAddressOf(), properties)))
        return hr;
    if (FAILED(hr = WriteValue(out.Get(), kPropertiesVersion)) ||
        FAILED(hr = WriteValue(out.Get(), uint32_t(m_entries.size()))))
        return hr;
    for (const auto& e : m_entries) {
        // Both positions are in the buffered writer: lengthAt marks the length field, end the
        // first byte after the block.
        ULARGE_INTEGER lengthAt{}, end{};
        if (FAILED(hr = WriteValue(out.Get(), e.id)) || FAILED(hr = WriteValue(out.Get(), int32_t(e.type))) ||
            FAILED(hr = WriteText(out.Get(), e.name)) || FAILED(hr = WriteValue(out.Get(), int32_t(e.flags))) ||
            FAILED(hr = WriteValue(out.Get(), e.clsid)) || FAILED(hr = WriteValue(out.Get(), e.setType)) ||
            FAILED(hr = Position(out.Get(), lengthAt)) || FAILED(hr = WriteValue(out.Get(), uint32_t(0))))
            return hr;
        if (e.type == PROPERTY_DATA_CELL) {
            kv::ComPtr<IData> d;
            if (!e.cell || e.cell->QueryInterface(IID_IData, d.PutVoid()) != S_OK)
                return E_FAIL;
            hr = d->Save(out.Get());
        } else {
            hr = e.root ? e.root->Save(out.Get(), cache.Get()) : E_FAIL;
        }
        if (FAILED(hr) || FAILED(hr = Position(out.Get(), end)))
            return hr;
        // The length leaves out its own four bytes: with the field at 100 and the end at 164, 60
        // is written. The test below also catches an end before the block's start, where this
        // subtraction would have wrapped round.
        const uint64_t length = end.QuadPart - lengthAt.QuadPart - sizeof(uint32_t);
        if (end.QuadPart < lengthAt.QuadPart + sizeof(uint32_t) || length > UINT32_MAX)
            return STG_E_MEDIUMFULL;
        // Goes back to fill in the length, then returns to the end, or the next entry would
        // overwrite this block.
        if (FAILED(hr = MoveTo(out.Get(), lengthAt.QuadPart)) || FAILED(hr = WriteValue(out.Get(), uint32_t(length))) ||
            FAILED(hr = MoveTo(out.Get(), end.QuadPart)))
            return hr;
    }
    // Small writes may still sit in the buffer, so a failure of the underlying stream can show up
    // only here.
    if (FAILED(hr = out->Flush()))
        return hr;
    // The lines fill the cache while they are written, so it is stored
    // after them in time but read before them.
    kv::ComPtr<IStream> s;
    if (FAILED(hr = OpenOrCreateStream(stg, u"DataCache", &s)) || FAILED(hr = cache->Save(s)))
        return hr;
    return S_OK;
}

// Reads what Save wrote into a list of its own; `out` is set only when every property has loaded,
// so a bad storage changes nothing in the set.
HRESULT PropertySet::Read(IStorage* stg, std::vector<PropertyEntry>& out) noexcept
{
    kv::ComPtr<CDataCache> cache;
    HRESULT hr = stg ? kv::CreateObject(cache.ReleaseAndGetAddressOf()) : E_INVALIDARG;
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IStream> s;
    if (FAILED(hr = stg->OpenStream(u"DataCache", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)) ||
        FAILED(hr = cache->Load(s)))
        return hr;
    s = nullptr;
    // Read where it lies: each property's block is taken from the storage's
    // stream, with no copy of the whole stream first.
    kv::ComPtr<IStream> body;
    if (FAILED(hr = stg->OpenStream(u"Properties", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &body)))
        return hr;
    if (FAILED(hr = CheckStreamSize(body.Get())))
        return hr;
    BYTE version = 0;
    uint32_t count = 0;
    if (FAILED(hr = ReadValue(body.Get(), version)) || FAILED(hr = ReadValue(body.Get(), count)))
        return hr;
    if (version != kPropertiesVersion)
        return STG_E_OLDFORMAT;
    if (count > kMaxProperties)
        return STG_E_DOCFILECORRUPT;
    std::vector<PropertyEntry> entries;
    KV_TRY(common::Guarded([&] {
        for (uint32_t i = 0; i < count; ++i) {
            PropertyEntry e;
            int32_t type = 0, flags = 0;
            if (FAILED(hr = ReadValue(body.Get(), e.id)) || FAILED(hr = ReadValue(body.Get(), type)) ||
                FAILED(hr = ReadText(body.Get(), e.name, 4096)) || FAILED(hr = ReadValue(body.Get(), flags)) ||
                FAILED(hr = ReadValue(body.Get(), e.clsid)) || FAILED(hr = ReadValue(body.Get(), e.setType)))
                return hr;
            e.type = type;
            e.flags = flags;
            kv::ComPtr<IStream> child;
            // Remaining runs before ReadBlock reads the length, which is what its bounds check
            // counts on. The child gets a window on its own block, so one that reads less than its
            // block does not shift the start of the next entry.
            if (FAILED(hr = ReadBlock(body.Get(), Remaining(body.Get()), &child)))
                return hr;
            // IDs must be unique, since Find answers with the first match and a second entry could
            // never be reached by ID.
            for (const auto& other : entries)
                if (other.id == e.id)
                    return STG_E_DOCFILECORRUPT;
            if (type == PROPERTY_DATA_CELL) {
                kv::ComPtr<IData> d;
                if (FAILED(hr = CreateDataObject(e.clsid, &e.cell)))
                    return hr;
                if (e.cell->QueryInterface(IID_IData, d.PutVoid()) != S_OK)
                    return E_NOINTERFACE;
                if (FAILED(hr = d->Load(child)))
                    return hr;
            } else if (type == PROPERTY_DATA_SET) {
                if (FAILED(hr = CreateLine(e.clsid, &e.root)) || FAILED(hr = e.root->Load(child, cache.Get())))
                    return hr;
                // The line has its type from its own block, the entry has it from the list; the
                // two must agree.
                GUID loadedType{};
                if (FAILED(e.root->GetType(&loadedType)) || loadedType != e.setType)
                    return STG_E_DOCFILECORRUPT;
            } else {
                return STG_E_DOCFILECORRUPT;
            }
            entries.push_back(std::move(e));
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    out = std::move(entries);
    return S_OK;
}

// ---- undo -----------------------------------------------------------------

HRESULT PropertySet::WriteUndo(IUndoBuffer* buf) noexcept
{
    uint32_t n = uint32_t(m_entries.size());
    HRESULT hr = buf->Write(&n, sizeof n);
    for (const auto& e : m_entries) {
        // Catches a failure of the count or of the previous entry's undo ID; the last entry's
        // result is returned after the loop.
        if (FAILED(hr))
            return hr;
        int id = 0;
        kv::ComPtr<IPersistUndo> u;
        IUnknown* child = e.Child();
        if (child && child->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK && FAILED(hr = u->GetUndoID(buf, &id)))
            return hr;
        int32_t type = e.type, flags = e.flags, undoID = id;
        KV_TRY(common::Guarded([&] {
            std::u16string name = e.name;
            if (FAILED(hr = buf->Write(&e.id, sizeof e.id)) || FAILED(hr = buf->Write(&type, sizeof type)) ||
                FAILED(hr = buf->WriteString(name.c_str())) || FAILED(hr = buf->Write(&flags, sizeof flags)) ||
                FAILED(hr = buf->Write(&e.clsid, sizeof e.clsid)) || FAILED(hr = buf->Write(&e.setType, sizeof e.setType)))
                return hr;
            return S_OK;
        }, E_OUTOFMEMORY));
        hr = buf->Write(&undoID, sizeof undoID);
    }
    return hr;
}

HRESULT PropertySet::SaveChildrenUndo(IUndoBuffer* buf, int flags) noexcept
{
    for (const auto& e : m_entries) {
        kv::ComPtr<IPersistUndo> u;
        IUnknown* child = e.Child();
        if (!child || child->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
            continue;
        HRESULT hr = u->SaveUndo(buf, flags);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Builds the recorded list without touching the present one. A child whose class and undo ID still
// match the record is kept and shared; otherwise one is made again, and its index goes into
// `recreated`. Properties not in the record are left out, so adopting the result drops them.
HRESULT PropertySet::ReadUndo(IUndoBuffer* buf, std::vector<PropertyEntry>& out, std::vector<int>& recreated) noexcept
{
    uint32_t n = 0;
    HRESULT hr = buf->Read(&n, sizeof n);
    if (FAILED(hr))
        return hr;
    if (n > kMaxProperties)
        return E_FAIL;
    KV_TRY(common::Guarded([&] {
        std::vector<PropertyEntry> entries;
        std::vector<int> made;
        for (uint32_t i = 0; i < n; ++i) {
            PropertyEntry rec;
            int32_t type = 0, flags = 0, undoID = 0;
            LPWSTR name = nullptr;
            if (FAILED(hr = buf->Read(&rec.id, sizeof rec.id)) || FAILED(hr = buf->Read(&type, sizeof type)) ||
                FAILED(hr = buf->ReadString(&name)) || FAILED(hr = buf->Read(&flags, sizeof flags)) ||
                FAILED(hr = buf->Read(&rec.clsid, sizeof rec.clsid)) ||
                FAILED(hr = buf->Read(&rec.setType, sizeof rec.setType)) || FAILED(hr = buf->Read(&undoID, sizeof undoID)))
                return hr;
            if (type != PROPERTY_DATA_CELL && type != PROPERTY_DATA_SET)
                return E_FAIL;
            rec.type = type;
            rec.flags = flags;
            rec.name = name ? std::u16string(name) : std::u16string();
            // Copied out because rec may be moved from below, and the class is still needed
            // afterwards.
            const CLSID clsid = rec.clsid;
            int at = Find(rec.id);
            // An owner made again from its record has no properties yet.
            PropertyEntry e = at < 0 ? std::move(rec) : m_entries[size_t(at)];
            int current = 0;
            UndoIDOf(e.Child(), current);
            if (current != undoID || e.clsid != clsid) {
                // The child was replaced since the record (a load): make the
                // recorded one again and let it read its record.
                e.cell = nullptr;
                e.root = nullptr;
                e.clsid = clsid;
                if (type == PROPERTY_DATA_CELL)
                    hr = CreateDataObject(clsid, &e.cell);
                else
                    hr = CreateLine(clsid, &e.root);
                if (FAILED(hr))
                    return hr;
                kv::ComPtr<IPersistUndo> u;
                // The new child takes the recorded undo ID, so that it counts as the same object
                // as the one in the record.
                if (e.Child()->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK)
                    u->SetUndoID(undoID);
                // Taken before the push, so it is the index the entry is about to get. If the
                // second of three children was made again, the list is {1}.
                made.push_back(int(entries.size()));
            }
            entries.push_back(std::move(e));
        }
        out = std::move(entries);
        recreated = std::move(made);
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// Must follow Adopt of the entries ReadUndo returned with `recreated`, as the indexes are
// positions in that list. A child made again has no state yet, so UNDO_LOAD_ALWAYS is added for
// it; with {1}, only entry 1 gets the extra flag. The first failure stops the loop, with earlier
// children already loaded.
HRESULT PropertySet::LoadChildrenUndo(IUndoStorage* st, int flags, const std::vector<int>& recreated) noexcept
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        kv::ComPtr<IPersistUndo> u;
        IUnknown* child = m_entries[i].Child();
        if (!child || child->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
            continue;
        bool made = std::find(recreated.begin(), recreated.end(), int(i)) != recreated.end();
        HRESULT hr = u->LoadUndo(st, made ? flags | UNDO_LOAD_ALWAYS : flags);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

}  // namespace kvhost
