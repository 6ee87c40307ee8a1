// The view frame's side of the views' state in the plan: the entries of the
// "Views" storage (host/FORMATS.md), each the view's identity in "ViewInfo"
// and the view's own storage "State".
#include "ViewFrame.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvstorage/storage.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kvview {

namespace {

constexpr DWORD kViewStateCreate = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;
constexpr DWORD kViewStateRead = STGM_SHARE_EXCLUSIVE | STGM_READ;
constexpr const char16_t* kViewInfoStream = u"ViewInfo";
constexpr const char16_t* kViewStateStorage = u"State";
constexpr std::u16string_view kViewEntryPrefix = u"View";
constexpr uint8_t kViewInfoVersion = 1;

// What tells one stored view from another: an entry matches only when all four IDs are equal. The
// document's ID is not part of it, so views that agree in these four share one entry.
struct ViewIdentity {
    CLSID viewClass{};
    GUID viewTypeManagerID{};
    GUID formViewTypeID{};
    GUID dataFormID{};
    bool operator==(const ViewIdentity&) const = default;
};

// Reads the fields in the order SaveState writes them, so the two must change together. The single
// reads go unchecked and in.Status() answers for them all; on failure `identity` may be partly
// filled and must not be used.
HRESULT ReadViewIdentity(IStorage* entry, ViewIdentity& identity) noexcept
{
    kv::ComPtr<IStream> info;
    KV_TRY(entry->OpenStream(kViewInfoStream, nullptr, kViewStateRead, 0, &info));
    common::ByteReader in(info.Get());
    uint8_t version = 0;
    in.U8(version);
    in.Guid(identity.viewClass);
    in.Guid(identity.viewTypeManagerID);
    in.Guid(identity.formViewTypeID);
    in.Guid(identity.dataFormID);
    return in.Status();
}

// The names of the entries of `views`, in the order it lists them.
std::vector<std::u16string> ViewEntryNames(IStorage* views)
{
    std::vector<std::u16string> names;
    kv::ComPtr<IEnumSTATSTG> elements;
    if (!views || FAILED(views->EnumElements(0, nullptr, 0, &elements)) || !elements)
        return names;
    STATSTG st{};
    ULONG got = 0;
    while (elements->Next(1, &st, &got) == S_OK && got == 1) {
        if (st.type == STGTY_STORAGE && st.pwcsName)
            names.emplace_back(st.pwcsName);
        // Next allocates the name anew for each element, streams included, so it is freed even
        // when the element is skipped.
        CoTaskMemFree(st.pwcsName);
    }
    return names;
}

}  // namespace

// The view leaves the old driver's roots before m_undo lets go of that driver, then joins the new
// one's. With no view open only the pointer changes; a null driver just ends the registration.
void CViewFrame::SetUndoDriver(IUndoDriver* driver) noexcept
{
    if (m_view && m_undo)
        m_undo->RemoveRoot(m_view.Get());
    m_undo = driver;
    if (m_view && m_undo)
        m_undo->AddRoot(m_view.Get());
}

// Opens the entries in turn and returns the first whose ViewInfo equals the open view's identity.
// An entry that cannot be opened or read is passed over, so it does not hide a later match. A null
// `views` or an exception gives the empty name too.
std::u16string CViewFrame::FindStateEntry(IStorage* views) const noexcept
{
    try {
        const ViewIdentity wanted{m_viewClass, m_viewTypeManagerID, m_formViewTypeID, m_dataFormID};
        for (const std::u16string& name : ViewEntryNames(views)) {
            kv::ComPtr<IStorage> entry;
            ViewIdentity identity;
            if (SUCCEEDED(views->OpenStorage(name.c_str(), nullptr, kViewStateRead, nullptr, 0, &entry)) &&
                SUCCEEDED(ReadViewIdentity(entry.Get(), identity)) && identity == wanted)
                return name;
        }
    } catch (...) {
    }
    return {};
}

HRESULT CViewFrame::SaveState(IStorage* views) noexcept
{
    if (!views)
        return E_INVALIDARG;
    if (!m_view)
        return E_UNEXPECTED;
    // Asked for before anything is created, so a view that cannot persist itself leaves `views`
    // untouched.
    kv::ComPtr<IPersistStorage> persist;
    KV_TRY(m_view->QueryInterface(IPersistStorage::iid, persist.PutVoid()));
    return common::Guarded([&]() -> HRESULT {
        std::u16string name = FindStateEntry(views);
        if (name.empty()) {
            const std::vector<std::u16string> taken = ViewEntryNames(views);
            // Takes the lowest free number: with View1 and View3 present, View1 is refused and the
            // new entry becomes View2.
            for (size_t n = 1; name.empty(); ++n) {
                std::u16string candidate(kViewEntryPrefix);
                for (char c : std::to_string(n))
                    candidate += char16_t(c);
                if (std::find(taken.begin(), taken.end(), candidate) == taken.end())
                    name = candidate;
            }
        }
        kv::ComPtr<IStorage> entry, state;
        kv::ComPtr<IStream> info;
        // STGM_CREATE replaces an entry of that name, so nothing of the view's earlier state mixes
        // with the new one.
        KV_TRY(views->CreateStorage(name.c_str(), kViewStateCreate, 0, 0, &entry));
        KV_TRY(entry->CreateStream(kViewInfoStream, kViewStateCreate, 0, 0, &info));
        common::ByteWriter out(info.Get());
        out.U8(kViewInfoVersion);
        out.Guid(m_viewClass);
        out.Guid(m_viewTypeManagerID);
        out.Guid(m_formViewTypeID);
        out.Guid(m_dataFormID);
        KV_TRY(out.Status());
        KV_TRY(entry->CreateStorage(kViewStateStorage, kViewStateCreate, 0, 0, &state));
        KV_TRY(persist->Save(state.Get(), FALSE));
        // Commits run from the innermost storage outwards, since a commit passes changes only to
        // the parent storage.
        KV_TRY(state->Commit(STGC_DEFAULT));
        KV_TRY(entry->Commit(STGC_DEFAULT));
        return views->Commit(STGC_DEFAULT);
    });
}

HRESULT CViewFrame::LoadState(IStorage* views) noexcept
{
    if (!views)
        return E_INVALIDARG;
    if (!m_view)
        return E_UNEXPECTED;
    const std::u16string name = FindStateEntry(views);
    if (name.empty())
        return S_FALSE;
    kv::ComPtr<IPersistStorage> persist;
    KV_TRY(m_view->QueryInterface(IPersistStorage::iid, persist.PutVoid()));
    kv::ComPtr<IStorage> entry, state;
    // From here failures are kept in hr instead of returned, so that an entry that will not open
    // also reaches the Init below.
    HRESULT hr = views->OpenStorage(name.c_str(), nullptr, kViewStateRead, nullptr, 0, &entry);
    if (SUCCEEDED(hr))
        hr = entry->OpenStorage(kViewStateStorage, nullptr, STGM_TRANSACTED | kViewStateRead, nullptr, 0, &state);
    if (SUCCEEDED(hr))
        hr = persist->Load(state.Get());
    // A state the view could not take leaves it half read: it starts afresh
    // from its type instead.
    if (FAILED(hr))
        m_view->Init(m_viewTypeManagerID, m_formViewTypeID);
    // The answer stays that of the failed open or load, even when Init succeeded.
    return hr;
}

}  // namespace kvview
