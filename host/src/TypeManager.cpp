/*
 * Keeps a document's type catalogue and the managers of its form view kinds, answers lookups in
 * them, and saves and loads both. A catalogue is shared and not edited in place: a change builds a
 * new one, checks it, and swaps m_types, so views handed out earlier go on with the one they were
 * made from. Init must have set m_types before other calls, which read it unchecked. View managers
 * are created on first need by EnsureViewManagers or come from storage through Load. Undo writes
 * the catalogue's record first, then those of the managers, and reads them back in that order.
 */
#include "TypeManager.h"

#include "Stream.h"
#include "TypeParts.h"
#include "XmlNode.h"

#include "common/Guarded.h"
#include "idl/FormView.h"
#include "idl/QMCalendarFormViewLibrary.h"
#include "idl/QMNetFormViewLibrary.h"
#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <cstdio>
#include <mutex>

namespace kvhost {

namespace {
// The main stream holds the catalogue's text; the second lists the view managers whose data lies
// in numbered storages. Save and Load both rely on these names, so changing one cuts off documents
// already stored.
const OLECHAR kDataStream[] = u"TypeManagerData";
const OLECHAR kViewStream[] = u"FormViewTypeManagers";
// 64 shifted left by 20 is 67,108,864 bytes. Load compares the stored length with it before
// reading any text.
const ULONG kMaxCatalogueBytes = 64u << 20;
// Compound files demand exclusive sharing for the streams and storages opened inside them, so both
// modes carry that flag.
const DWORD kRW = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
const DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

// Position 0 gives "FormViewTypes0". The number is the entry's position in the view stream, so
// Save and LoadViewManagers must count alike.
std::u16string ViewStorageName(size_t i)
{
    char b[32];
    std::snprintf(b, sizeof b, "FormViewTypes%zu", i);
    return kv::FromUtf8(b);
}

// Creates only when the stream is absent. Another failure, such as denied access, is returned as
// it is, because STGM_CREATE would replace an existing element.
HRESULT OpenOrCreateStream(IStorage* stg, const OLECHAR* name, IStream** out)
{
    HRESULT hr = stg->OpenStream(name, nullptr, kRW, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStream(name, kRW | STGM_CREATE, 0, 0, out);
    return hr;
}

// The same rule for a storage; one that exists is opened with its contents in place.
HRESULT OpenOrCreateStorage(IStorage* stg, const OLECHAR* name, IStorage** out)
{
    HRESULT hr = stg->OpenStorage(name, nullptr, kRW, nullptr, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStorage(name, kRW | STGM_CREATE, 0, 0, out);
    return hr;
}
}  // namespace

// Gives m_types its first catalogue, on which the lookups, Save and the undo methods depend.
HRESULT CTypeManager::FinalConstruct() noexcept { return Init(); }

void CTypeManager::FinalRelease() noexcept { m_viewManagers.clear(); }

HRESULT CTypeManager::Init() noexcept
{
    // A new manager holds the plan's own catalogue, parsed once for the
    // process: a catalogue is never changed in place, only replaced.
    if (CataloguePtr plan = PlanTypes()) {
        // The catalogue may be shared with other managers of the process, which works because none
        // of them edits it.
        Replace(std::move(plan));
        return S_OK;
    }
    // Reached when there is no shared plan catalogue: the plan's text is parsed for this manager
    // alone. Work that can throw runs inside Guarded, since an exception leaving a noexcept method
    // would end the process.
    KV_TRY(common::Guarded([&] {
        auto c = std::make_shared<Catalogue>();
        std::string err;
        if (!ParseCatalogue(PlanCatalogueText(), *c, &err)) {
            kv::Trace(kv::FromUtf8("plan catalogue: " + err));
            return E_FAIL;
        }
        Replace(std::move(c));
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// Installs a finished catalogue. m_types is changed before the site is told, so a site that asks
// back sees the new types. The first catalogue brings no notice, as there was nothing to change
// from.
void CTypeManager::Replace(CataloguePtr c) noexcept
{
    bool had = m_types != nullptr;
    m_types = std::move(c);
    m_undo.modified = true;
    if (had && m_site)
        m_site->OnTypeInfoChanged();
}

// m_site is tested before each use, so passing null turns the notices off.
HRESULT CTypeManager::SetSite(ITypeManagerSite* site) noexcept
{
    m_site = site;
    return S_OK;
}

// There is no type designer in this host: nothing to open.
HRESULT CTypeManager::EditTypeInfo(GUID) noexcept { return S_FALSE; }

// Adds or replaces types from a text. The text is parsed alone, merged into a copy and checked as
// a whole; until Replace runs, a failure leaves the current types as they were.
HRESULT CTypeManager::DefineTypes(LPCOLESTR text) noexcept
{
    if (!text)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        Catalogue add;
        std::string err;
        if (!ParseCatalogue(kv::ToUtf8(text), add, &err))
            return E_INVALIDARG;
        // A copy, because the current catalogue may be in use by views, by other managers and by
        // the cache of StoredCatalogue.
        auto merged = std::make_shared<Catalogue>(*m_types);
        MergeCatalogue(*merged, add);
        // The merge must still hold together (a replaced line type may be
        // named by a data set of another type).
        Catalogue check;
        if (!ParseCatalogue(WriteCatalogue(*merged), check, &err))
            return E_INVALIDARG;
        // What is installed is the catalogue read back from the written text, not the merged copy,
        // so it has already been through the same writing and parsing as a saved one.
        Replace(std::make_shared<Catalogue>(std::move(check)));
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// Unknown kinds and IDs give E_INVALIDARG; a type that cannot be taken out because the rest no
// longer parses gives E_FAIL. Either way the current catalogue stays.
HRESULT CTypeManager::RemoveType(int kind, GUID id) noexcept
{
    if (kind < TMK_LINE || kind > TMK_FORM)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        auto c = std::make_shared<Catalogue>(*m_types);
        // The kind is cast by number, so the TMK_ constants must keep the same values as TypeKind.
        // The range test above keeps other numbers out.
        auto& list = c->Of(TypeKind(kind));
        auto it = std::find_if(list.begin(), list.end(), [&](const TypeDef& t) { return t.id == id; });
        if (it == list.end())
            return E_INVALIDARG;
        list.erase(it);
        Catalogue check;
        std::string err;
        // Writing and parsing the remainder lets the parser look for references to the erased
        // type, so no separate search for them is needed here.
        if (!ParseCatalogue(WriteCatalogue(*c), check, &err))
            return E_FAIL;  // still named by another type
        Replace(std::make_shared<Catalogue>(std::move(check)));
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// Categories of every kind share one list, so they are filtered by kind; the types themselves have
// a list for each kind.
HRESULT CTypeManager::CategoryIDs(TypeKind k, CAUUID* ids) noexcept
{
    std::vector<GUID> v;
    for (const auto& c : m_types->categories)
        if (c.kind == k)
            v.push_back(c.id);
    return OutGuids(v, ids);
}

// m_types is copied into the call, so the definition found stays valid for the life of the view.
// An unknown ID yields a null definition, which is refused.
HRESULT CTypeManager::Category(TypeKind k, GUID id, ICategoryInfo** out) noexcept
{
    return NewCategoryInfo(m_types, m_types->FindCategory(k, id), out);
}

// The first category of the kind with exactly this name wins. A null name matches nothing and ends
// like an unknown one, in E_INVALIDARG.
HRESULT CTypeManager::CategoryByName(TypeKind k, LPCOLESTR name, ICategoryInfo** out) noexcept
{
    const CategoryDef* d = nullptr;
    for (const auto& c : m_types->categories)
        if (name && c.kind == k && c.name == name) {
            d = &c;
            break;
        }
    return NewCategoryInfo(m_types, d, out);
}

HRESULT CTypeManager::IDsOfCategory(TypeKind k, GUID category, CAUUID* ids) noexcept
{
    std::vector<GUID> v;
    // GUID_NULL as the category stands for no filter and lists all types of the kind.
    for (const auto& t : m_types->Of(k))
        if (category == GUID_NULL || t.category == category)
            v.push_back(t.id);
    return OutGuids(v, ids);
}

HRESULT CTypeManager::Count(TypeKind k, int* n) noexcept
{
    if (!n)
        return E_INVALIDARG;
    *n = int(m_types->Of(k).size());
    return S_OK;
}

namespace {
// Lets the lookups by name clear the caller's pointer before they refuse a null name.
template <class I>
HRESULT NullOut(I** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return S_OK;
}
// Bounds test for the lookups by index: in a list of two, index 1 gives the second type, while 2
// and -1 give null, which the New functions refuse.
const TypeDef* At(const std::vector<TypeDef>& l, int i) { return i >= 0 && size_t(i) < l.size() ? &l[size_t(i)] : nullptr; }
}  // namespace

// The line, master and form lookups follow one pattern: find the definition by ID, name or
// position, then wrap it. The view shares m_types as it is now, so a later Replace does not alter
// an info already handed out.
HRESULT CTypeManager::GetLineTypeInfo(GUID id, ILineTypeInfo** out) noexcept
{
    return NewLineTypeInfo(m_types, m_types->Find(TypeKind::Line, id), out);
}
HRESULT CTypeManager::GetLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept
{
    // NullOut comes first, so *out is cleared even when the name is null. The name must be tested
    // before FindByName, which is given it directly.
    if (FAILED(NullOut(out)) || !name)
        return E_INVALIDARG;
    return NewLineTypeInfo(m_types, m_types->FindByName(TypeKind::Line, name), out);
}
HRESULT CTypeManager::GetLineTypeInfoByIndex(int i, ILineTypeInfo** out) noexcept
{
    return NewLineTypeInfo(m_types, At(m_types->lines, i), out);
}
HRESULT CTypeManager::GetMasterTypeInfo(GUID id, IMasterTypeInfo** out) noexcept
{
    return NewMasterTypeInfo(m_types, m_types->Find(TypeKind::Master, id), out);
}
HRESULT CTypeManager::GetMasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** out) noexcept
{
    if (FAILED(NullOut(out)) || !name)
        return E_INVALIDARG;
    return NewMasterTypeInfo(m_types, m_types->FindByName(TypeKind::Master, name), out);
}
HRESULT CTypeManager::GetMasterTypeInfoByIndex(int i, IMasterTypeInfo** out) noexcept
{
    return NewMasterTypeInfo(m_types, At(m_types->masters, i), out);
}
HRESULT CTypeManager::GetFormTypeInfo(GUID id, IFormTypeInfo** out) noexcept
{
    return NewFormTypeInfo(m_types, m_types->Find(TypeKind::Form, id), out);
}
HRESULT CTypeManager::GetFormTypeInfoByName(LPCOLESTR name, IFormTypeInfo** out) noexcept
{
    if (FAILED(NullOut(out)) || !name)
        return E_INVALIDARG;
    return NewFormTypeInfo(m_types, m_types->FindByName(TypeKind::Form, name), out);
}
HRESULT CTypeManager::GetFormTypeInfoByIndex(int i, IFormTypeInfo** out) noexcept
{
    return NewFormTypeInfo(m_types, At(m_types->forms, i), out);
}
HRESULT CTypeManager::GetDocTypeInfo(IDocTypeInfo** out) noexcept
{
    // Only the first document definition is offered; with none, At returns null and the call fails
    // with E_INVALIDARG.
    return NewDocTypeInfo(m_types, At(m_types->documents, 0), out);
}

// The view kinds' type managers: every class registered in the category
// "QM Form View Types", created once and kept with the document's types.
void CTypeManager::EnsureViewManagers() noexcept
{
    if (m_viewManagersListed)
        return;
    // Set before the work, so a call that arrives while managers are being created returns at
    // once, and a failed pass is not repeated on every call. Load clears the flag to have the list
    // completed again.
    m_viewManagersListed = true;
    // Listing classes and filling the map can throw, and the method is noexcept. Managers stored
    // before an exception stay usable.
    try {
        for (const CLSID& clsid : kv::ClassesImplementing(CATID_QMFormViewTypes)) {
            // A manager that came from the document keeps its loaded types; creating it again
            // would put the shipped ones in their place.
            if (m_viewManagers.count(clsid))
                continue;
            kv::ComPtr<IUnknown> m;
            // A registered class that cannot be created is left out, and the others are still
            // tried.
            if (SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, m.PutVoid()))) {
                // A view kind that the plan does not hold yet starts
                // with the view types shipped for the plan form.
                if (clsid == CLSID_QMTableFormViewTypeManager)
                    LoadShippedViews(m.Get(), PlanTableViewsXml());
                else if (clsid == CLSID_QMCalendarFormViewTypeManager)
                    LoadShippedViews(m.Get(), PlanCalendarViewsXml());
                else if (clsid == CLSID_QMNetFormViewTypeManager)
                    LoadShippedViews(m.Get(), PlanNetViewsXml());
                // Stored after the shipped views have gone in, so the map does not offer a manager
                // that is still being filled.
                m_viewManagers[clsid] = m;
            }
        }
    } catch (...) {
    }
}

// Parses the text and gives its root element to the manager through IPersistXml. It returns
// nothing: on a failure up to that point the trouble is traced and the manager stays without
// shipped views.
void CTypeManager::LoadShippedViews(IUnknown* manager, std::string_view xmlText) noexcept
{
    kv::ComPtr<IPersistXml> xml;
    kv::ComPtr<IXmlNodeElement> document, root;
    std::string error;
    // The interface is asked for first, so no text is parsed for a manager that cannot take XML.
    // Each later step needs the result of the one before it.
    if (FAILED(manager->QueryInterface(IPersistXml::iid, xml.PutVoid())) || !xml ||
        FAILED(ParseXmlText(kv::FromUtf8(xmlText), &document, &error)) || !document ||
        FAILED(document->GetFirstChildElement(nullptr, &root)) || !root) {
        kv::Trace(kv::FromUtf8("shipped view types: " + error));
        return;
    }
    xml->LoadXml(root.Get());
}

HRESULT CTypeManager::GetFormViewTypeManagerIDs(CAUUID* ids) noexcept
{
    EnsureViewManagers();
    std::vector<GUID> v;
    // The map's keys are the managers' class IDs, so they come out in GUID order, not in order of
    // registration.
    for (const auto& [id, m] : m_viewManagers)
        v.push_back(id);
    return OutGuids(v, ids);
}

// Takes an ID from GetFormViewTypeManagerIDs. The managers are created here too if need be, so the
// two calls may come in either order.
HRESULT CTypeManager::GetFormViewTypeManager(GUID id, IUnknown** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    EnsureViewManagers();
    auto it = m_viewManagers.find(id);
    if (it == m_viewManagers.end())
        return E_INVALIDARG;
    *out = it->second.Get();
    (*out)->AddRef();
    return S_OK;
}

HRESULT CTypeManager::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID_DocumentTypeManager;
    return S_OK;
}

// The data stream gets a version byte, the length of the text and the UTF-8 text; the view stream
// gets a version byte, a count and one class ID per manager. The flag argument is not used, and
// committing `stg` itself is left to the caller.
HRESULT CTypeManager::Save(IStorage* stg, BOOL) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        kv::ComPtr<IStream> s;
        HRESULT hr = OpenOrCreateStream(stg, kDataStream, &s);
        if (FAILED(hr))
            return hr;
        std::string text = WriteCatalogue(*m_types);
        ULARGE_INTEGER zero{};
        // Cuts off the old contents, so a text of 900 bytes written over one of 1200 leaves no
        // tail behind.
        s->SetSize(zero);
        if (FAILED(hr = WriteValue(s.Get(), BYTE(1))) || FAILED(hr = WriteValue(s.Get(), uint32_t(text.size()))) ||
            FAILED(hr = WriteExact(s, text.data(), ULONG(text.size()))))
            return hr;

        // The view kinds keep their types in storages of their own.
        EnsureViewManagers();
        // Collected before writing, because the count precedes the entries and the numbering must
        // have no gaps. If the second of three managers has no IPersistStorage, the other two
        // become entries 0 and 1.
        std::vector<std::pair<GUID, kv::ComPtr<IPersistStorage>>> saved;
        for (const auto& [id, m] : m_viewManagers) {
            kv::ComPtr<IPersistStorage> p;
            if (m->QueryInterface(IPersistStorage::iid, p.PutVoid()) == S_OK)
                saved.emplace_back(id, p);
        }
        kv::ComPtr<IStream> vs;
        if (FAILED(hr = OpenOrCreateStream(stg, kViewStream, &vs)))
            return hr;
        vs->SetSize(zero);
        if (FAILED(hr = WriteValue(vs.Get(), BYTE(1))) || FAILED(hr = WriteValue(vs.Get(), uint32_t(saved.size()))))
            return hr;
        for (size_t i = 0; i < saved.size(); ++i) {
            if (FAILED(hr = WriteValue(vs.Get(), saved[i].first)))
                return hr;
            kv::ComPtr<IStorage> sub;
            std::u16string name = ViewStorageName(i);
            if (FAILED(hr = OpenOrCreateStorage(stg, name.c_str(), &sub)))
                return hr;
            // Marks the storage with its manager's class, the same ID that stands at this position
            // in the view stream.
            sub->SetClass(saved[i].first);
            // The manager writes its own data first, and the commit then follows on the finished
            // contents. A failure of either ends the whole save.
            if (FAILED(hr = saved[i].second->Save(sub, TRUE)) || FAILED(hr = sub->Commit(STGC_DEFAULT)))
                return hr;
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// Fills `out` with the managers named in the view stream. It may return an error with `out` partly
// filled, so the caller passes a map that it can throw away.
HRESULT CTypeManager::LoadViewManagers(IStorage* stg, std::map<GUID, kv::ComPtr<IUnknown>>& out) noexcept
{
    kv::ComPtr<IStream> vs;
    HRESULT hr = stg->OpenStream(kViewStream, nullptr, kRead, 0, &vs);
    if (hr == STG_E_FILENOTFOUND)
        return S_OK;  // written before any view kind was registered
    if (FAILED(hr))
        return hr;
    BYTE version = 0;
    uint32_t n = 0;
    if (FAILED(hr = ReadValue(vs.Get(), version)) || FAILED(hr = ReadValue(vs.Get(), n)))
        return hr;
    // Checked before the loop, so a damaged count cannot drive it through millions of entries.
    if (version != 1 || n > 1024)
        return STG_E_DOCFILECORRUPT;
    for (uint32_t i = 0; i < n; ++i) {
        GUID clsid{};
        // The ID is read before anything can skip the entry, so the next read starts at the next
        // ID.
        if (FAILED(hr = ReadValue(vs.Get(), clsid)))
            return hr;
        // Only classes of this installation's view kinds are created from
        // the IDs a file names.
        if (!kv::ClassImplements(clsid, CATID_QMFormViewTypes))
            continue;
        kv::ComPtr<IUnknown> m;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, m.PutVoid())))
            continue;
        kv::ComPtr<IPersistStorage> p;
        kv::ComPtr<IStorage> sub;
        // The name follows the position in the stream, counting skipped entries too: if entry 1 is
        // skipped, entry 2 still reads FormViewTypes2.
        std::u16string name = ViewStorageName(i);
        // A manager without IPersistStorage, or whose storage cannot be opened, is kept as newly
        // created. Only a manager that fails to load its own data stops the whole load.
        if (m->QueryInterface(IPersistStorage::iid, p.PutVoid()) == S_OK &&
            SUCCEEDED(stg->OpenStorage(name.c_str(), nullptr, STGM_TRANSACTED | kRead, nullptr, 0, &sub)) &&
            FAILED(hr = p->Load(sub)))
            return hr;
        out[clsid] = m;
    }
    return S_OK;
}

namespace {

// The catalogue of a plan's stored text. Plans hold the same few catalogues
// (most the plan's own), so the last text parsed and its catalogue are kept
// for the process and shared by the managers that load the same text. Null,
// with `err` told, for a text that does not parse; throws std::bad_alloc.
CataloguePtr StoredCatalogue(const std::string& text, std::string& err)
{
    // Text and catalogue belong together and are read and written under the mutex, which all
    // managers of the process share.
    struct SLast {
        std::mutex mutex;
        std::string text;
        CataloguePtr catalogue;
    };
    static SLast* const last = new SLast;  // never destroyed: documents may load late
    {
        // The lock covers the comparison but not the parsing below. Two threads may therefore
        // parse the same text at once; both results are valid, and the later one is kept.
        std::lock_guard lock(last->mutex);
        if (last->catalogue && last->text == text)
            return last->catalogue;
    }
    auto c = std::make_shared<Catalogue>();
    if (!ParseCatalogue(text, *c, &err))
        return nullptr;
    // The copy, which can throw, is made before the lock and before either field changes; the swap
    // cannot fail, so text and catalogue stay a pair. As `kept` is declared before the lock, the
    // old text it receives is freed after the mutex is released.
    std::string kept = text;
    std::lock_guard lock(last->mutex);
    last->text.swap(kept);
    last->catalogue = c;
    return c;
}

}  // namespace

// Reads what Save wrote into local objects and takes them over at the end, so a damaged document
// leaves the manager with its former types and view managers.
HRESULT CTypeManager::Load(IStorage* stg) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        kv::ComPtr<IStream> s;
        HRESULT hr = stg->OpenStream(kDataStream, nullptr, kRead, 0, &s);
        if (FAILED(hr))
            return hr;
        BYTE version = 0;
        uint32_t size = 0;
        if (FAILED(hr = ReadValue(s.Get(), version)) || FAILED(hr = ReadValue(s.Get(), size)))
            return hr;
        // The version must be the one that Save writes, and the length is refused before memory is
        // spent on it.
        if (version != 1 || size > kMaxCatalogueBytes)
            return STG_E_DOCFILECORRUPT;
        std::string text;
        // Reads in pieces of at most 65536 bytes: a length of 150000 is read as 65536, 65536 and
        // 18928. The string grows with what has arrived, so a false length fails at the stream's
        // end without the full amount being allocated.
        for (uint32_t left = size; left;) {
            uint32_t k = std::min<uint32_t>(left, 65536);
            size_t at = text.size();
            text.resize(at + k);
            if (FAILED(hr = ReadExact(s, text.data() + at, k)))
                return hr;
            left -= k;
        }
        std::string err;
        // A text equal to the last one parsed gives the catalogue already in memory, so several
        // documents may share it.
        CataloguePtr c = StoredCatalogue(text, err);
        if (!c) {
            kv::Trace(kv::FromUtf8("TypeManager: " + err));
            return STG_E_DOCFILECORRUPT;
        }
        std::map<GUID, kv::ComPtr<IUnknown>> views;
        if (FAILED(hr = LoadViewManagers(stg, views)))
            return hr;
        // Nothing is replaced until everything has been read.
        m_types = std::move(c);
        // The document's managers replace the former ones as a set, and the cleared flag lets the
        // next EnsureViewManagers add the registered kinds that the document lacks. m_types is set
        // directly, not through Replace, so loading sends the site no notice.
        m_viewManagers = std::move(views);
        m_viewManagersListed = false;
        m_undo.modified = true;
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

// The undo ID belongs to m_undo, which records the catalogue; the view managers write their own
// records in SaveUndo.
HRESULT CTypeManager::GetUndoID(IUndoBuffer* buf, int* id) noexcept
{
    return m_undo.GetID(buf, id);
}

HRESULT CTypeManager::SetUndoID(int id) noexcept
{
    return m_undo.SetID(id);
}

HRESULT CTypeManager::SaveUndo(IUndoBuffer* buf, int flags) noexcept
{
    // The record: a version byte and the catalogue's text; then every view
    // manager saves its own.
    HRESULT hr = m_undo.Save(buf, flags, [&](IUndoBuffer* record) {
        const BYTE version = 1;
        // The undo buffer takes wide strings, so the UTF-8 text is widened here and LoadUndo turns
        // it back before parsing.
        std::u16string text = kv::FromUtf8(WriteCatalogue(*m_types));
        KV_TRY(record->Write(&version, 1));
        return record->WriteString(text.c_str());
    });
    if (FAILED(hr))
        return hr;
    // Uses the managers that exist now and creates none. One without IPersistUndo is passed over;
    // LoadUndo applies the same test, so the records are read in the order they were written.
    for (const auto& [id, m] : m_viewManagers) {
        kv::ComPtr<IPersistUndo> u;
        if (m->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK && FAILED(hr = u->SaveUndo(buf, flags)))
            return hr;
    }
    return S_OK;
}

// Restores the catalogue from its record, then lets each view manager restore its own from the
// same storage. The catalogue must come first, as SaveUndo wrote it first.
HRESULT CTypeManager::LoadUndo(IUndoStorage* st, int flags) noexcept
{
    HRESULT hr = m_undo.Load(st, flags, [&](IUndoBuffer* record) {
        BYTE version = 0;
        LPWSTR text = nullptr;
        KV_TRY(record->Read(&version, 1));
        KV_TRY(record->ReadString(&text));
        auto c = std::make_shared<Catalogue>();
        // Parsed into a separate object, so a missing or unreadable text fails before m_types is
        // touched.
        if (!text || !ParseCatalogue(kv::ToUtf8(text), *c, nullptr))
            return E_FAIL;
        // Compared by their written text, and before m_types is replaced, so the site is told only
        // when the restored types really differ.
        bool same = WriteCatalogue(*c) == WriteCatalogue(*m_types);
        m_types = std::move(c);
        if (!same && m_site)
            m_site->OnTypeInfoChanged();
        // Cleared because the types now match the record just read; Replace and Load set the flag
        // again.
        m_undo.modified = false;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    for (const auto& [id, m] : m_viewManagers) {
        kv::ComPtr<IPersistUndo> u;
        if (m->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK && FAILED(hr = u->LoadUndo(st, flags)))
            return hr;
    }
    return S_OK;
}

}  // namespace kvhost
