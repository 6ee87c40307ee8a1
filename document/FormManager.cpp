/*
 * Keeps one ordered list of forms and runs it through inserting, removing, storing, restoring,
 * undo and recalculation. An entry ties a form object to a number, which names its sub-storage and
 * is the target of links, and to a cookie, by which the form identifies itself to the shared site
 * object. Saving writes an index stream and then one storage per form; loading builds a separate
 * list from these and swaps it in at the end. Change events arrive through the event service and
 * lead to recalculation of the forms named and the forms they link to. The site object points back
 * to the manager without owning it, so the manager must detach it before going away.
 */
#include "FormManager.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace doc {

namespace {

// First byte of both the index stream and the undo record, so a change to either layout concerns
// this one number.
constexpr uint8_t kDataVersion = 1;
const char16_t kDataStream[] = u"FormManagerData";
// STGM_CREATE is left out on purpose of the helpers below: creating fails on an existing element
// instead of replacing it, so they have to try opening first.
constexpr DWORD kWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadStorageMode = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READ;

// Number 3 gives "Form3". Save and Load must both build the name here, or stored forms are no
// longer found.
std::u16string FormStorageName(int id)
{
    return u"Form" + kv::FromUtf8(std::to_string(id));
}

// A null form gives the zero GUID, so callers need no check of their own.
GUID FormGuid(IForm* form) noexcept
{
    GUID id{};
    if (form)
        form->GetID(&id);
    return id;
}

// Counts the bytes from the current position to the end. A stream that cannot report its size or
// position gives UINT64_MAX, which turns the limit in ReadCount off rather than rejecting the
// data; a position past the end gives 0.
uint64_t Remaining(IStream* s) noexcept
{
    STATSTG st{};
    ULARGE_INTEGER pos{};
    LARGE_INTEGER zero{};
    if (FAILED(s->Stat(&st, STATFLAG_NONAME)) || FAILED(s->Seek(zero, STREAM_SEEK_CUR, &pos)))
        return UINT64_MAX;
    return st.cbSize.QuadPart > pos.QuadPart ? st.cbSize.QuadPart - pos.QuadPart : 0;
}

// A count read from the stream: never negative, and no more entries of
// entryBytes each than the stream still holds.
bool ReadCount(common::ByteReader& r, IStream* s, int32_t& n, uint64_t entryBytes) noexcept
{
    if (!r.I32(n))
        return false;
    // The count is widened to 64 bits before multiplying, so the product cannot wrap. With 20
    // bytes left and 8 per entry, a count of 2 passes (16) and 3 is refused (24). The sign is
    // tested first because a negative count would turn into a huge unsigned one.
    if (n < 0 || uint64_t(n) * entryBytes > Remaining(s))
        return r.Fail(STG_E_DOCFILECORRUPT);
    return true;
}

// Creates the stream only when it is missing; any other error goes back to the caller. An existing
// stream keeps its old content and length, which is why WriteData cuts it at the end.
HRESULT OpenOrCreateStream(IStorage* stg, const char16_t* name, IStream** out) noexcept
{
    HRESULT hr = stg->OpenStream(name, nullptr, kWriteMode, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStream(name, kWriteMode, 0, 0, out);
    return hr;
}

// The same open-then-create order for a sub-storage: a form saved before finds its earlier
// elements still there.
HRESULT OpenOrCreateStorage(IStorage* stg, const char16_t* name, IStorage** out) noexcept
{
    HRESULT hr = stg->OpenStorage(name, nullptr, kWriteMode, nullptr, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStorage(name, kWriteMode, 0, 0, out);
    return hr;
}

// Progress on the GUI framework's status bar, when that class is registered.
struct CProgress {
    kv::ComPtr<IGUIStatusBar> bar;
    kv::ComPtr<IGUIProgressBar> progress;
    // Progress is optional: if the status bar or its progress bar cannot be had, the pointer stays
    // null and Step does nothing, so saving and loading go on without it.
    explicit CProgress(int upper) noexcept
    {
        if (FAILED(CoCreateInstance(CLSID_QMStatusBar, nullptr, CLSCTX_ALL, IGUIStatusBar::iid, bar.PutVoid())) || !bar)
            return;
        if (SUCCEEDED(bar->GetProgressBar(&progress)) && progress)
            progress->SetRange(0, upper);
    }
    void Step() noexcept
    {
        if (progress)
            progress->StepIt();
    }
};

}  // namespace

bool EqualsLatinNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    // Folds by offset: 'c' is 2 past 'a' and becomes 'A' + 2, 'C'. Characters outside a to z pass
    // unchanged, so an accented letter matches only its own case.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// Life

HRESULT CFormMgr::FinalConstruct() noexcept
{
    // The event service is optional. Without it the pointer is null, PostFormItem returns at once
    // and FinalRelease has nothing to unadvise.
    if (SUCCEEDED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid,
                                   m_pEventService.PutVoid())) &&
        m_pEventService)
        m_pEventService->Advise(this);
    else
        m_pEventService = nullptr;
    // Unlike the two services, the site object is required: failing to create it fails the
    // construction.
    KV_TRY(common::Guarded([&] {
        kv::CreateObject(m_pFormSite.ReleaseAndGetAddressOf(), this);
        return S_OK;
    }, E_OUTOFMEMORY));
    // The result is ignored because scripts are optional too; RunScript returns early when this
    // pointer is null.
    CoCreateInstance(CLSID_OuterObjects, nullptr, CLSCTX_ALL, IOuterObjects::iid, m_pOuterObjects.PutVoid());
    return S_OK;
}

// Order matters. Unadvising comes first so that no event reaches a list being taken down, then the
// forms let go of their site, and Detach clears the site's plain back pointer, since somebody may
// still hold a reference to the site object after the manager is gone.
void CFormMgr::FinalRelease() noexcept
{
    if (m_pEventService)
        m_pEventService->Unadvise(this);
    for (SFormEntry& e : m_Forms)
        e.form->SetSite(nullptr, 0);
    if (m_pFormSite)
        m_pFormSite->Detach();
    m_Forms.clear();
}

CFormMgr::~CFormMgr() = default;

// Returns a borrowed pointer without adding a reference. The cast through IFormSite names one base
// for the conversion to IUnknown.
IUnknown* CFormMgr::FormSite() const noexcept
{
    return m_pFormSite ? static_cast<IFormSite*>(m_pFormSite.Get()) : nullptr;
}

// The form gets the cookie together with the site and passes it back in GetSrcFormIDs and
// GetDestFormIDs, as one site object serves the whole list. Without a site object this succeeds
// and does nothing.
HRESULT CFormMgr::SiteForm(IForm* form, ULONG cookie) noexcept
{
    IUnknown* site = FormSite();
    return site ? form->SetSite(site, cookie) : S_OK;
}

// The result points into m_Forms and is valid only until the list changes; do not keep it across
// calls that may insert, remove or load forms.
const SFormEntry* CFormMgr::EntryByCookie(ULONG cookie) const noexcept
{
    for (const SFormEntry& e : m_Forms)
        if (e.dwCookie == cookie)
            return &e;
    return nullptr;
}

// Looks up by the number used in links and storage names, not by the form's GUID. The pointer is
// as short-lived as that of EntryByCookie.
const SFormEntry* CFormMgr::EntryByID(int id) const noexcept
{
    for (const SFormEntry& e : m_Forms)
        if (e.iID == id)
            return &e;
    return nullptr;
}

// One more than the highest number in use, and 0 for an empty list. Numbers 0, 1 and 4 give 5:
// gaps are not filled, but once form 4 is removed the next number is 2.
int CFormMgr::NewFormID() const noexcept
{
    int id = -1;
    for (const SFormEntry& e : m_Forms)
        id = std::max(id, e.iID);
    return id + 1;
}

// Best effort: without a service or an item the change goes unannounced and the caller is not
// told. The item carries both the form's GUID and the object, so the caller must still hold the
// form, even after taking it off the list.
void CFormMgr::PostFormItem(int kind, IForm* form) noexcept
{
    if (!m_pEventService)
        return;
    kv::ComPtr<IEventItem> item;
    if (FAILED(m_pEventService->CreateItem(&item)) || !item)
        return;
    item->SetKind(kind);
    item->SetFormID(FormGuid(form));
    item->SetLineObject(form);
    m_pEventService->PostEvent(item);
}

// ---------------------------------------------------------------------------
// IFormManager

HRESULT CFormMgr::SetSite(IFormManagerSite* pSite) noexcept
{
    // No reference is taken, so the site must outlive this manager or be replaced with null first.
    m_pSite = pSite;
    return S_OK;
}

HRESULT CFormMgr::GetFormCount(int* piCount) noexcept
{
    if (!piCount)
        return E_FAIL;
    *piCount = int(m_Forms.size());
    return S_OK;
}

// The array is in list order and the caller frees it with CoTaskMemFree. An empty list succeeds
// with a count of 0 and a null pointer.
HRESULT CFormMgr::GetFormIDs(tagCAUUID* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    *pIDs = {};
    if (m_Forms.empty())
        return S_OK;
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(m_Forms.size() * sizeof(GUID)));
    if (!ids)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Forms.size(); ++i)
        ids[i] = FormGuid(m_Forms[i].form);
    pIDs->cElems = ULONG(m_Forms.size());
    pIDs->pElems = ids;
    return S_OK;
}

// Asks each form for its GUID instead of keeping a copy, so an ID changed by SetID is seen at
// once. An empty list and an unknown GUID both give E_INVALIDARG.
HRESULT CFormMgr::GetForm(GUID guidID, IForm** ppForm) noexcept
{
    if (!ppForm || m_Forms.empty())
        return E_INVALIDARG;
    for (const SFormEntry& e : m_Forms)
        if (FormGuid(e.form) == guidID)
            return e.form.CopyTo(ppForm);
    return E_INVALIDARG;
}

HRESULT CFormMgr::GetHost(IUnknown** ppHost) noexcept
{
    return m_pSite ? m_pSite->GetHost(ppHost) : E_FAIL;
}

// A type manager in the request takes precedence over the document's site, and there is no falling
// back from one to the other. With either, a type GUID outranks a type name, and having neither is
// an error.
HRESULT CFormMgr::FindFormTypeInfo(const INSERT_FORM_STRUCT& s, kv::ComPtr<IFormTypeInfo>& info) noexcept
{
    if (s.pTypeMgr) {
        if (s.guidFormTypeID != GUID_NULL)
            return s.pTypeMgr->GetFormTypeInfo(s.guidFormTypeID, &info);
        if (s.pwcFormTypeName)
            return s.pTypeMgr->GetFormTypeInfoByName(s.pwcFormTypeName, &info);
        return E_FAIL;
    }
    if (!m_pSite)
        return E_FAIL;
    if (s.guidFormTypeID != GUID_NULL)
        return m_pSite->GetFormTypeInfo(s.guidFormTypeID, &info);
    // The site's look-up takes a BSTR, so the plain string is wrapped in a temporary that lives
    // until the call returns.
    if (s.pwcFormTypeName)
        return m_pSite->GetFormTypeInfoByName(kv::Bstr(s.pwcFormTypeName), &info);
    return E_FAIL;
}

// Works in two passes. With "Plan" and "Plan-2" present, a new "Plan" first becomes "Plan-2",
// which is taken, then "Plan-3". The second pass then finds 2 as the highest number in use and
// settles on "Plan-3" again. An exception ends the search quietly and leaves the name last set.
void CFormMgr::MakeNameUnique(IForm* form) noexcept
{
    try {
        kv::Bstr baseName;
        form->GetName(&baseName);
        std::u16string base = baseName.Str(), name = base;
        auto taken = [&](const std::u16string& candidate) {
            for (const SFormEntry& e : m_Forms) {
                // The form is already in the list when it is named, so it must be skipped or it
                // would always clash with itself.
                if (e.form.Get() == form)
                    continue;
                kv::Bstr other;
                e.form->GetName(&other);
                if (EqualsLatinNoCase(other.View(), candidate))
                    return true;
            }
            return false;
        };
        auto numbered = [&](int n) { return base + u"-" + kv::FromUtf8(std::to_string(n)); };
        int n = 2;
        while (taken(name)) {
            name = numbered(n++);
            form->SetName(name.c_str());
        }
        // Finds the highest number after the first dash in the other forms' names, whatever stands
        // before the dash: with "Sheet-5" present a new "Plan" becomes "Plan-6". Text without
        // digits there counts as 0, and if no name has a number the result of the first pass
        // stands.
        int m = 0;
        for (const SFormEntry& e : m_Forms) {
            if (e.form.Get() == form)
                continue;
            kv::Bstr other;
            e.form->GetName(&other);
            std::string text = kv::ToUtf8(other.View());
            size_t dash = text.find('-');
            if (dash != std::string::npos)
                m = std::max(m, std::atoi(text.c_str() + dash + 1));
        }
        if (m > 0) {
            // A base that itself ends in "-N" can meet an existing name here:
            // go on counting until the name is free.
            while (taken(name = numbered(m + 1)))
                ++m;
            form->SetName(name.c_str());
        }
    } catch (...) {
    }
}

// The flags choose the steps, which run in a fixed order: get the form, list it, initialise, load,
// run the script, hand out results. Listing comes before Init and Load so that the form already
// has its site and cookie while it builds its content.
HRESULT CFormMgr::InsertForm(INSERT_FORM_STRUCT* s) noexcept
{
    if (!s)
        return E_INVALIDARG;
    kv::ComPtr<IForm> form;
    HRESULT hr;
    if (s->iFlags & IFS_CREATE) {
        if (FAILED(hr = CoCreateInstance(s->clsid, nullptr, CLSCTX_ALL, IForm::iid, form.PutVoid())))
            return hr;
        if (!form)
            return E_FAIL;
    } else {
        // Without IFS_CREATE the caller must bring the form; it is adopted as it is.
        if (!s->pForm)
            return E_FAIL;
        form = s->pForm;
    }
    if (s->iFlags & IFS_INSERT) {
        KV_TRY(common::Guarded([&] {
            SFormEntry e;
            e.iID = NewFormID();
            e.form = form;
            e.dwCookie = NewCookie();
            m_Forms.push_back(std::move(e));
            return S_OK;
        }, E_OUTOFMEMORY));
        // Tells the undo slot that the list differs from its last record; RemoveForm does the
        // same, and LoadUndo clears the flag.
        m_Undo.modified = true;
        SiteForm(form, m_Forms.back().dwCookie);
        PostFormItem(EK_FORM_INSERTED, form);
    }
    if (s->iFlags & IFS_INIT) {
        kv::ComPtr<IFormTypeInfo> info;
        if (FAILED(hr = FindFormTypeInfo(*s, info)))
            return hr;
        if (!info)
            return E_FAIL;
        // A form that is not listed is lent the site just for Init, so that it can look up types.
        // Cookie 0 matches no entry, because NewCookie starts at 1.
        if (!(s->iFlags & IFS_INSERT))
            SiteForm(form, 0);
        if (FAILED(hr = form->Init(info, 0)))
            return hr;
        if (!(s->iFlags & IFS_INSERT))
            form->SetSite(nullptr, 0);
        else
            MakeNameUnique(form);
    }
    if (s->iFlags & IFS_LOAD) {
        kv::ComPtr<IPersistStorage> persist;
        if (!s->pStorage || form->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = persist->Load(s->pStorage)))
            return hr;
        // The new ID is set after Load so that an ID read from the storage cannot replace it.
        // GetForm and RemoveForm search by this ID, so a copy needs one that differs from its
        // source.
        if (s->iFlags & IFS_NEW_ID) {
            GUID id{};
            CoCreateGuid(&id);
            form->SetID(id);
        }
    }
    if (s->iFlags & IFS_ON_CREATE)
        RunScript(form, false, u"Form", u"OnCreate");
    if ((s->iFlags & IFS_RETURN_FORM) && s->ppRetForm)
        form.CopyTo(s->ppRetForm);
    // Read at the end, so the caller gets the ID that IFS_NEW_ID may have assigned.
    if (s->iFlags & IFS_RETURN_ID)
        s->guidRetID = FormGuid(form);
    return S_OK;
}

HRESULT CFormMgr::RemoveForm(REMOVE_FORM_STRUCT* s) noexcept
{
    if (!s || m_Forms.empty())
        return E_INVALIDARG;
    auto it = std::find_if(m_Forms.begin(), m_Forms.end(),
                           [&](const SFormEntry& e) { return FormGuid(e.form) == s->guidID; });
    if (it == m_Forms.end())
        return E_INVALIDARG;
    // This reference keeps the form alive once its entry is erased; the event and the returned
    // pointer below still need it.
    kv::ComPtr<IForm> form = it->form;
    int removedID = it->iID;
    form->SetSite(nullptr, 0);
    // Links name their target by number, and NewFormID can give the removed number to a later
    // form, which a leftover link would then reach by mistake.
    for (SFormEntry& e : m_Forms) {
        if (e.iID == removedID && e.form == form)
            continue;
        auto link = std::find_if(e.links.begin(), e.links.end(),
                                 [&](const SFormLink& l) { return l.iTarget == removedID; });
        if (link != e.links.end())
            e.links.erase(link);
    }
    m_Forms.erase(std::find_if(m_Forms.begin(), m_Forms.end(), [&](const SFormEntry& e) { return e.form == form; }));
    m_Undo.modified = true;
    if (s->iFlags & RFS_NOTIFY)
        PostFormItem(EK_FORM_REMOVED, form);
    if ((s->iFlags & RFS_RETURN_FORM) && s->ppRetForm)
        form.CopyTo(s->ppRetForm);
    return S_OK;
}

// ---------------------------------------------------------------------------
// Scripts

// "OnCreate" and "OnLoad" come with the plan file. A real script engine would
// have to decide first whether the file is trusted to run code; here the
// host's forms and masters run nothing and report success.
void CFormMgr::RunScript(IUnknown* target, bool isMaster, const char16_t* itemName, const char16_t* script) noexcept
{
    if (!m_pOuterObjects || !target)
        return;
    kv::ComPtr<IDispatch> disp;
    target->QueryInterface(IID_IDispatch, disp.PutVoid());
    // The collection is shared by successive scripts, so it is emptied first; otherwise the
    // previous target would stay visible under its name.
    m_pOuterObjects->Clear();
    m_pOuterObjects->Add(itemName, disp);
    // Masters and forms have separate script interfaces. A target that lacks the one asked for is
    // passed over without an error.
    if (isMaster) {
        kv::ComPtr<IMaster> master;
        if (target->QueryInterface(IMaster::iid, master.PutVoid()) == S_OK)
            master->ExecuteScript(script, m_pOuterObjects);
    } else {
        kv::ComPtr<IForm> form;
        if (target->QueryInterface(IForm::iid, form.PutVoid()) == S_OK)
            form->ExecuteScript(script, m_pOuterObjects);
    }
}

// ---------------------------------------------------------------------------
// IPersistStorage

HRESULT CFormMgr::GetClassID(CLSID* pClassID) noexcept
{
    if (!pClassID)
        return E_INVALIDARG;
    *pClassID = CLSID_QMFormManager;
    return S_OK;
}

// Layout: version byte, form count, then for each form its number, its link count and the links as
// target and tag. Two forms, one with three links, take 1 + 4 + (8 + 24) + 8 = 45 bytes. Load must
// read the fields in the same order. Write errors are collected by the writer and looked at once,
// after the last field.
HRESULT CFormMgr::WriteData(IStream* s) noexcept
{
    common::ByteWriter w(s);
    w.U8(kDataVersion);
    w.I32(int32_t(m_Forms.size()));
    for (const SFormEntry& e : m_Forms) {
        w.I32(e.iID);
        w.I32(int32_t(e.links.size()));
        for (const SFormLink& l : e.links) {
            w.I32(l.iTarget);
            w.I32(l.iTag);
        }
    }
    if (FAILED(w.Status()))
        return w.Status();
    // An earlier, longer content must not linger after the records.
    ULARGE_INTEGER end{};
    LARGE_INTEGER zero{};
    if (SUCCEEDED(s->Seek(zero, STREAM_SEEK_CUR, &end)))
        s->SetSize(end);
    return S_OK;
}

// Writes the index, then the form storages, and removes leftovers last, so an error on the way
// returns before anything is deleted. The storage passed in is not committed here; that is left to
// the caller.
HRESULT CFormMgr::Save(IStorage* stg, BOOL) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    HRESULT hr;
    {
        // The inner block closes the index stream before the form storages are opened.
        kv::ComPtr<IStream> data;
        if (FAILED(hr = OpenOrCreateStream(stg, kDataStream, &data)))
            return hr;
        if (FAILED(hr = WriteData(data)))
            return hr;
    }
    CProgress progress(int(m_Forms.size()));
    std::set<std::u16string> written;
    KV_TRY(common::Guarded([&] {
        for (const SFormEntry& e : m_Forms) {
            std::u16string name = FormStorageName(e.iID);
            kv::ComPtr<IStorage> sub;
            if (FAILED(hr = OpenOrCreateStorage(stg, name.c_str(), &sub)))
                return hr;
            written.insert(name);
            kv::ComPtr<IPersistStorage> persist;
            if (e.form->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
                return E_FAIL;
            CLSID clsid{};
            // The class is stamped on the sub-storage because Load learns from there which object
            // to create; the index stream does not hold it.
            if (FAILED(persist->GetClassID(&clsid)) || FAILED(sub->SetClass(clsid)))
                return E_FAIL;
            if (FAILED(hr = persist->Save(sub, TRUE)))
                return hr;
            sub->Commit(STGC_DEFAULT);
            progress.Step();
        }
        // Storages of forms that are gone (stale "Form%d" and others) go; streams stay.
        std::vector<std::u16string> stale;
        // Names are gathered first and destroyed after the walk, so the enumeration does not run
        // over elements that are disappearing. With forms 0 and 2 listed, "Form1" goes. So does
        // any other storage at this level, so nothing else may keep a storage of its own here.
        kv::ComPtr<IEnumSTATSTG> e;
        if (SUCCEEDED(stg->EnumElements(0, nullptr, 0, &e)) && e) {
            STATSTG st{};
            while (e->Next(1, &st, nullptr) == S_OK) {
                if (st.type == STGTY_STORAGE && st.pwcsName && !written.count(st.pwcsName))
                    stale.emplace_back(st.pwcsName);
                // The enumerator allocates each name and leaves freeing it to the caller.
                // Resetting st keeps the freed pointer from being seen again.
                CoTaskMemFree(st.pwcsName);
                st = {};
            }
        }
        for (const auto& name : stale)
            stg->DestroyElement(name.c_str());
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CFormMgr::Load(IStorage* stg) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    HRESULT hr;
    kv::ComPtr<IStream> data;
    if (FAILED(hr = stg->OpenStream(kDataStream, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &data)))
        return hr;
    common::ByteReader r(data.Get());
    uint8_t version = 0;
    int32_t count = 0;
    // A form record takes at least 8 bytes, number and link count, which bounds the count before
    // any memory is spent on it.
    if (!r.U8(version) || !ReadCount(r, data, count, 8))
        return r.Status();

    // The new list replaces the old one only when every form could be read,
    // so a damaged plan leaves no half-built set of forms behind.
    std::vector<SFormEntry> loaded;
    // Undoes the siting of the forms read so far when a later one fails; they were never in
    // m_Forms, so nothing else would do it.
    auto unsite = [&] {
        for (SFormEntry& e : loaded)
            e.form->SetSite(nullptr, 0);
    };
    CProgress progress(count);
    hr = common::Guarded([&] {
        std::set<int32_t> ids;
        for (int32_t i = 0; i < count; ++i) {
            SFormEntry e;
            int32_t links = 0;
            if (!r.I32(e.iID) || !ReadCount(r, data, links, 8)) {
                hr = r.Status();
                break;
            }
            if (!ids.insert(e.iID).second) {
                hr = STG_E_DOCFILECORRUPT;  // two forms cannot share one storage
                break;
            }
            // A failed read ends the loop through r.Ok(), and the status check after it turns that
            // into the error.
            for (int32_t k = 0; k < links && r.Ok(); ++k) {
                SFormLink l;
                if (r.I32(l.iTarget) && r.I32(l.iTag))
                    e.links.push_back(l);
            }
            if (FAILED(hr = r.Status()))
                break;
            kv::ComPtr<IStorage> sub;
            if (FAILED(hr = stg->OpenStorage(FormStorageName(e.iID).c_str(), nullptr, kReadStorageMode, nullptr, 0,
                                             &sub)))
                break;
            // Gets the class that Save stamped on the storage; it decides which form object is
            // created.
            STATSTG st{};
            if (FAILED(hr = sub->Stat(&st, STATFLAG_NONAME)))
                break;
            // Only classes registered by this installation are created, and
            // they must be forms.
            if (FAILED(hr = CoCreateInstance(st.clsid, nullptr, CLSCTX_ALL, IForm::iid, e.form.PutVoid())))
                break;
            if (!e.form) {
                hr = E_FAIL;
                break;
            }
            e.dwCookie = NewCookie();
            // The entry joins the list before the form is sited, so that unsite reaches it if any
            // later step fails.
            loaded.push_back(e);
            // Sited before its own Load so that the form can ask for type information while
            // reading. Until the swap below the site still searches the old list, so link queries
            // with this cookie find no entry yet.
            SiteForm(e.form, e.dwCookie);
            kv::ComPtr<IPersistStorage> persist;
            if (e.form->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK) {
                hr = E_FAIL;
                break;
            }
            if (FAILED(hr = persist->Load(sub)))
                break;
            progress.Step();
        }
        return hr;
    }, E_OUTOFMEMORY);
    if (FAILED(hr)) {
        unsite();
        return hr;
    }
    // From here nothing fails any more: the old forms lose their site and the new list takes their
    // place.
    for (SFormEntry& e : m_Forms)
        e.form->SetSite(nullptr, 0);
    m_Forms = std::move(loaded);

    // Scripts wait until the whole list is in place, so one form's script can reach another
    // through the site. Masters run before forms, so a form's OnLoad finds the masters' scripts
    // already done.
    for (const SFormEntry& e : m_Forms) {
        CAUUID masters{};
        if (SUCCEEDED(e.form->GetMasterIDs(&masters)))
            for (ULONG i = 0; i < masters.cElems; ++i) {
                kv::ComPtr<IMaster> master;
                if (SUCCEEDED(e.form->GetMaster(masters.pElems[i], &master)) && master)
                    RunScript(master, true, u"Master", u"OnLoad");
            }
        // Runs whether or not the IDs were obtained; CoTaskMemFree accepts the null pointer of an
        // empty result.
        CoTaskMemFree(masters.pElems);
    }
    for (const SFormEntry& e : m_Forms)
        RunScript(e.form, false, u"Form", u"OnLoad");
    return S_OK;
}

// ---------------------------------------------------------------------------
// Change notification

HRESULT CFormMgr::OnEvents(IChangeContext* ctx) noexcept
{
    // Works in two steps: the batch is first reduced to a set of form numbers, then the forms are
    // recalculated. However many items name a form, it is recalculated once for its own changes.
    if (!ctx)
        return E_INVALIDARG;
    kv::ComPtr<IUnknown> unk;
    ctx->QueryInterface(IID_IUnknown, unk.PutVoid());
    std::set<int> changed;
    KV_TRY(common::Guarded([&] {
        // A batch holds long runs of one form's items: a form met just before
        // is in the set already.
        GUID lastForm{};
        bool anyForm = false;
        for (;;) {
            kv::ComPtr<IEventItem> item;
            if (ctx->Next(&item) != S_OK || !item)
                break;
            int kind = 0;
            item->GetKind(&kind);
            // Items of other kinds do not lead to a recalculation and are skipped before their
            // form is looked at.
            if (!((kind >= 1 && kind <= 10) || kind == EK_COMMAND))
                continue;
            GUID formID{};
            item->GetFormID(&formID);
            if (anyForm && formID == lastForm)
                continue;
            anyForm = true;
            lastForm = formID;
            for (const SFormEntry& e : m_Forms)
                if (FormGuid(e.form) == formID)
                    changed.insert(e.iID);
            // Once every form is met the rest of the batch adds none.
            if (changed.size() == m_Forms.size())
                break;
        }
        // Links are followed one step: if 1 links to 2 and 2 to 3, a change in 1 recalculates 1
        // and 2. Dependents run after the changed forms so that they see new values; a form that
        // is both changed and a target runs twice.
        std::set<int> dependents;
        for (int id : changed)
            if (const SFormEntry* e = EntryByID(id)) {
                // Recalc runs foreign code that may change the list. The form is therefore held by
                // a reference, its links are read before the call, and each entry is looked up
                // afresh by number.
                kv::ComPtr<IForm> form = e->form;
                for (const SFormLink& l : e->links)
                    dependents.insert(l.iTarget);
                form->Recalc(unk);
            }
        for (int id : dependents)
            if (const SFormEntry* e = EntryByID(id)) {
                kv::ComPtr<IForm> form = e->form;
                form->Recalc(unk);
            }
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// ---------------------------------------------------------------------------
// IPersistUndo

HRESULT CFormMgr::GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept
{
    return m_Undo.GetID(pBuffer, piID);
}

HRESULT CFormMgr::SetUndoID(int iID) noexcept
{
    return m_Undo.SetID(iID);
}

HRESULT CFormMgr::SaveUndo(IUndoBuffer* buf, int flags) noexcept
{
    // The record: the version, the forms with their links, and each form's
    // class and undo ID; then every form saves its own record.
    HRESULT hr = m_Undo.Save(buf, flags, [&](IUndoBuffer* record) {
        common::ByteWriter w(record);
        w.U8(kDataVersion);
        w.I32(int32_t(m_Forms.size()));
        for (const SFormEntry& e : m_Forms) {
            w.I32(e.iID);
            w.I32(int32_t(e.links.size()));
            for (const SFormLink& l : e.links) {
                w.I32(l.iTarget);
                w.I32(l.iTag);
            }
            kv::ComPtr<IPersistUndo> undo;
            GUID clsid{};
            int32_t id = 0;
            // A form without undo support is recorded with a zero class and undo ID 0, which keeps
            // the record's layout the same for each entry.
            if (e.form->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK) {
                undo->GetClassID(&clsid);
                undo->GetUndoID(record, &id);
            }
            w.Guid(clsid);
            w.I32(id);
        }
        return w.Status();
    });
    if (FAILED(hr))
        return hr;
    // The forms are copied out first, so a form that changes the list while saving cannot upset
    // the loop.
    std::vector<kv::ComPtr<IForm>> forms;
    KV_TRY(common::Guarded([&] {
        for (const SFormEntry& e : m_Forms)
            forms.push_back(e.form);
        return S_OK;
    }, E_OUTOFMEMORY));
    for (auto& f : forms) {
        kv::ComPtr<IPersistUndo> undo;
        if (f->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK && FAILED(hr = undo->SaveUndo(buf, flags)))
            return hr;
    }
    return S_OK;
}

// Rebuilds the list from the record and reuses live forms by their undo ID. With live IDs 4 and 7
// and a record of 4 and 9, form 4 is kept, 9 is created anew and 7 loses its site. Reading goes
// into a local list, so a bad record leaves m_Forms as it was.
HRESULT CFormMgr::LoadUndo(IUndoStorage* st, int flags) noexcept
{
    HRESULT hr = m_Undo.Load(st, flags, [&](IUndoBuffer* rec) {
        std::vector<SFormEntry> list;
        // Marks live forms already claimed, so two records cannot take the same object; those left
        // unmarked at the end are dropped.
        std::vector<bool> used(m_Forms.size());
        common::ByteReader r(rec);
        uint8_t version = 0;
        int32_t count = 0;
        if (!r.U8(version) || !r.I32(count))
            return r.Status();
        if (count < 0)
            return E_FAIL;
        for (int32_t i = 0; i < count; ++i) {
            SFormEntry e;
            int32_t links = 0, undoID = 0;
            GUID clsid{};
            if (!r.I32(e.iID) || !r.I32(links))
                return r.Status();
            if (links < 0)
                return E_FAIL;
            for (int32_t k = 0; k < links; ++k) {
                SFormLink l;
                if (!r.I32(l.iTarget) || !r.I32(l.iTag))
                    return r.Status();
                e.links.push_back(l);
            }
            if (!r.Guid(clsid) || !r.I32(undoID))
                return r.Status();
            // The list size stands for "not found", and the loop condition stops at the first
            // match.
            size_t found = m_Forms.size();
            for (size_t k = 0; k < m_Forms.size() && found == m_Forms.size(); ++k) {
                kv::ComPtr<IPersistUndo> undo;
                int id = 0;
                if (!used[k] && m_Forms[k].form->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK &&
                    SUCCEEDED(undo->GetUndoID(nullptr, &id)) && id == undoID)
                    found = k;
            }
            if (found < m_Forms.size()) {
                // A reused form keeps its cookie and therefore its site stays valid; only its
                // number and links come from the record.
                used[found] = true;
                e.form = m_Forms[found].form;
                e.dwCookie = m_Forms[found].dwCookie;
                e.iPendingUndo = 0;
            } else {
                HRESULT created = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IForm::iid, e.form.PutVoid());
                if (FAILED(created))
                    return created;
                if (!e.form)
                    return E_FAIL;
                kv::ComPtr<IPersistUndo> undo;
                // The new object takes over the recorded undo ID, so that later records naming
                // this form match it instead of creating another.
                if (e.form->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK)
                    undo->SetUndoID(undoID);
                e.dwCookie = NewCookie();
                // Marks the form as new: it is sited below, and the flag is added to the flags of
                // its own LoadUndo, as it has no content yet.
                e.iPendingUndo = UNDO_LOAD_ALWAYS;
            }
            list.push_back(std::move(e));
        }
        // Must come before the swap, because used is indexed by the old list.
        for (size_t k = 0; k < m_Forms.size(); ++k)
            if (!used[k])
                m_Forms[k].form->SetSite(nullptr, 0);
        m_Forms = std::move(list);
        // New forms are sited after the swap, when their cookies can already be found in m_Forms.
        for (SFormEntry& e : m_Forms)
            if (e.iPendingUndo)
                SiteForm(e.form, e.dwCookie);
        m_Undo.modified = false;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    // The pending flags are copied and cleared before any form is called, so a failure halfway
    // leaves none behind for the next undo, and the loop below does not depend on m_Forms staying
    // unchanged.
    std::vector<std::pair<kv::ComPtr<IForm>, int>> forms;
    for (SFormEntry& e : m_Forms) {
        forms.emplace_back(e.form, e.iPendingUndo);
        e.iPendingUndo = 0;
    }
    for (auto& [form, pending] : forms) {
        kv::ComPtr<IPersistUndo> undo;
        if (form->QueryInterface(IID_IPersistUndo, undo.PutVoid()) == S_OK &&
            FAILED(hr = undo->LoadUndo(st, flags | pending)))
            return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------------------
// CFormSiteObject

HRESULT CFormSiteObject::GetHost(IUnknown** ppHost) noexcept
{
    if (!ppHost)
        return E_POINTER;
    *ppHost = nullptr;
    if (!m_pMgr)
        return E_FAIL;
    *ppHost = static_cast<IFormManager*>(m_pMgr);
    (*ppHost)->AddRef();
    return S_OK;
}

// This and the five look-ups below pass through AskSite. Success does not prove a find: without a
// manager or site the output stays as it was, so callers should start with a null pointer and test
// it.
HRESULT CFormSiteObject::GetLineTypeInfo(GUID id, ILineTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetLineTypeInfo, id, pp);
}

HRESULT CFormSiteObject::GetLineTypeInfoByName(BSTR name, ILineTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetLineTypeInfoByName, name, pp);
}

HRESULT CFormSiteObject::GetMasterTypeInfo(GUID id, IMasterTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetMasterTypeInfo, id, pp);
}

HRESULT CFormSiteObject::GetMasterTypeInfoByName(BSTR name, IMasterTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetMasterTypeInfoByName, name, pp);
}

HRESULT CFormSiteObject::GetFormTypeInfo(GUID id, IFormTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetFormTypeInfo, id, pp);
}

HRESULT CFormSiteObject::GetFormTypeInfoByName(BSTR name, IFormTypeInfo** pp) noexcept
{
    return AskSite(&IFormManagerSite::GetFormTypeInfoByName, name, pp);
}

// Copies the numbers into memory the caller frees with CoTaskMemFree; an empty list gives a count
// of 0 and no allocation.
static HRESULT FillCal(const std::vector<LONG>& ids, tagCAL* pIDs) noexcept
{
    *pIDs = {};
    if (ids.empty())
        return S_OK;
    auto* out = static_cast<LONG*>(CoTaskMemAlloc(ids.size() * sizeof(LONG)));
    if (!out)
        return E_OUTOFMEMORY;
    std::copy(ids.begin(), ids.end(), out);
    pIDs->cElems = ULONG(ids.size());
    pIDs->pElems = out;
    return S_OK;
}

// Searches the links backwards, as they are stored only with their source: if 1 and 2 link to 3,
// asking for 3 gives 1 and 2. An unknown cookie yields an empty list and success, which suits a
// form still being loaded.
HRESULT CFormSiteObject::GetSrcFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    *pIDs = {};
    if (!m_pMgr)
        return S_OK;
    const SFormEntry* self = m_pMgr->EntryByCookie(dwCookie);
    if (!self)
        return S_OK;
    return common::Guarded([&] {
        std::vector<LONG> ids;
        for (const SFormEntry& e : m_pMgr->Forms()) {
            // A link from the form to itself does not make it its own source.
            if (&e == self)
                continue;
            for (const SFormLink& l : e.links)
                if (l.iTarget == self->iID) {
                    ids.push_back(e.iID);
                    // One matching link is enough, so a form with several links to this one is
                    // listed once.
                    break;
                }
        }
        return FillCal(ids, pIDs);
    }, E_OUTOFMEMORY);
}

// Returns the targets straight from the form's own links, in stored order and without removing
// repeats. Unlike GetSrcFormIDs, an unknown cookie is an error here.
HRESULT CFormSiteObject::GetDestFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    *pIDs = {};
    if (!m_pMgr)
        return S_OK;
    const SFormEntry* self = m_pMgr->EntryByCookie(dwCookie);
    if (m_pMgr->Forms().empty() || !self)
        return E_INVALIDARG;
    return common::Guarded([&] {
        std::vector<LONG> ids;
        for (const SFormLink& l : self->links)
            ids.push_back(l.iTarget);
        return FillCal(ids, pIDs);
    }, E_OUTOFMEMORY);
}

// Takes the number used in links, so the results of the two methods above can be passed in
// directly. The caller must release the form. A detached site answers S_OK with a null pointer, an
// unknown number E_INVALIDARG.
HRESULT CFormSiteObject::GetFormByID(int iID, IUnknown** ppForm) noexcept
{
    if (!ppForm)
        return E_INVALIDARG;
    *ppForm = nullptr;
    if (!m_pMgr)
        return S_OK;
    const SFormEntry* e = m_pMgr->EntryByID(iID);
    if (!e)
        return E_INVALIDARG;
    return e->form->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(ppForm)) == S_OK ? S_OK : E_NOINTERFACE;
}

}  // namespace doc
