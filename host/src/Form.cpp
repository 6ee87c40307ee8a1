/*
 * Keeps a form as an ordered list of masters together with its type, properties, storage and undo
 * record. Each master is given a shared site object and a cookie of its own, and through that site
 * it asks the form for types and properties and reports its changes. Type lookups go from the
 * document's sources to the plan's own catalogue. Loading, undo and a change of type build a new
 * list aside and swap it in only when it is complete, so a failure halfway leaves the current
 * masters in place. Edits set the modified mark and post change items that name the form and the
 * master concerned.
 */
#include "Form.h"

#include "Catalogue.h"
#include "Changes.h"
#include "Master.h"
#include "Stream.h"
#include "TypeInfos.h"
#include "common/Guarded.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <string>

namespace kvhost {

namespace {

constexpr BYTE kFormVersion = 1;
// Checked against counts read from a storage or an undo record before the list is built from them,
// so a damaged count cannot ask for a huge allocation. It also bounds the search for leftover
// storages in SaveBody.
constexpr uint32_t kMaxMasters = 1024;

// Position 0 gives "Master0" and position 12 gives "Master12". The characters are all ASCII, so
// widening them one by one is enough. SaveBody and LoadBody both find a master's storage by this
// name, so a change here makes saved forms unreadable.
std::u16string MasterStorageName(size_t i)
{
    std::string n = "Master" + std::to_string(i);
    return std::u16string(n.begin(), n.end());
}

}  // namespace

// ---- the masters' site ----------------------------------------------------

HRESULT CMasterSiteObject::GetHost(IUnknown** form) noexcept
{
    return OutHeld(form, m_form ? m_form->GetUnknown() : nullptr);
}

HRESULT CMasterSiteObject::GetFormID(GUID* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    // The site can be asked while it has no form behind it; it then fails instead of reading
    // through a null pointer.
    if (!m_form)
        return E_FAIL;
    *id = m_form->ID();
    return S_OK;
}

HRESULT CMasterSiteObject::GetLineTypeInfo(ULONG, GUID id, ILineTypeInfo** info) noexcept
{
    // The unnamed first argument is ignored: the answer does not depend on which master asks.
    return AskOwner(m_form, info, [&](CForm* f) { return f->OwnerLineTypeInfo(id, info); });
}

HRESULT CMasterSiteObject::GetLineTypeInfoByName(ULONG, LPCOLESTR name, ILineTypeInfo** info) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return AskOwner(m_form, info, [&](CForm* f) { return f->OwnerLineTypeInfoByName(name, info); });
}

HRESULT CMasterSiteObject::GetFormProperty(LPCOLESTR name, _IData** data) noexcept
{
    if (!name)
        return E_INVALIDARG;
    return AskOwner(m_form, data, [&](CForm* f) { return f->OwnerFormProperty(name, data); });
}

HRESULT CMasterSiteObject::GetLevel(ULONG, int* level) noexcept
{
    // The level is 0 for every master and is written before the form is checked, so the caller has
    // a defined value even when the call returns E_FAIL.
    if (!level)
        return E_INVALIDARG;
    *level = 0;
    return m_form ? S_OK : E_FAIL;
}

HRESULT CMasterSiteObject::OnMasterChanged(ULONG) noexcept
{
    // A change in a master makes the form need saving as well. Without a form there is nothing to
    // mark, and the master still gets S_OK.
    if (m_form)
        m_form->MarkModified();
    return S_OK;
}

HRESULT CMasterSiteObject::GetMasterTypeInfo(GUID typeID, IMasterTypeInfo** info) noexcept
{
    return AskOwner(m_form, info, [&](CForm* f) { return f->MasterTypeInfo(typeID, info); });
}

// ---------------------------------------------------------------------------

std::span<const kv::DispMember> CForm::DispTable()
{
    // Built once, on the first call. The get and the put of Name share ID 2, so one dispatch ID
    // serves both directions; the other members can only be read.
    static const kv::DispMember t[] = {
        kv::DispGet<CForm, &CForm::get_ID>(1, u"ID"),
        kv::DispGet<CForm, &CForm::get_Name>(2, u"Name"),
        kv::DispPut<CForm, &CForm::put_Name>(2, u"Name"),
        kv::DispGet<CForm, &CForm::get_TypeName>(3, u"TypeName"),
        kv::DispGet<CForm, &CForm::get_MasterCount>(4, u"MasterCount"),
        kv::DispGet<CForm, &CForm::get_Master>(5, u"Master"),
        kv::DispGet<CForm, &CForm::get_Property>(6, u"Property"),
        kv::DispGet<CForm, &CForm::get_ChangeContext>(7, u"ChangeContext"),
        kv::DispGet<CForm, &CForm::get_Modules>(8, u"Modules"),
    };
    return t;
}

CForm::CForm() noexcept : CPropertyObject(CLSID_FormObject, u"FormData", kFormVersion) {}

void CForm::ReleaseChildren() noexcept { UnsiteMasters(); }

void CForm::UnsiteMasters() noexcept
{
    // A master may be held by others and outlive its place in this form, so its way back to the
    // form is cut. The list itself is not emptied here.
    for (auto& e : m_masters)
        if (e.master)
            e.master->SetSite(nullptr, 0);
}

void CForm::SiteMaster(MasterEntry& e) noexcept
{
    // All masters share one site object; only the cookie tells them apart, so the entry must have
    // its cookie before this call.
    if (e.master)
        e.master->SetSite(m_childSite.Get(), e.cookie);
}

// Asks each master for its ID instead of keeping a copy, because loading or SetID can change it. A
// master that cannot give its ID never matches. The result is a position in display order, or -1,
// and holds only until the list changes.
int CForm::FindMaster(const GUID& id) const noexcept
{
    for (size_t i = 0; i < m_masters.size(); ++i) {
        GUID g{};
        if (m_masters[i].master && SUCCEEDED(m_masters[i].master->GetID(&g)) && g == id)
            return int(i);
    }
    return -1;
}

// An all-zero master ID stands for a change of the form itself, as OnHeadChanged posts it.
void CForm::PostForm(int kind, const GUID& master) noexcept
{
    ChangeItem c;
    c.kind = kind;
    c.form = m_id;
    c.master = master;
    PostChange(c);
}

void CForm::OnHeadChanged() noexcept { PostForm(EK_FORM_CHANGED, GUID{}); }

// Type lookups ask the document's types first (through the form manager's
// site or the type manager an insertion named), then the plan's own.
HRESULT CForm::OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept
{
    *out = nullptr;
    // A source counts only if it succeeds and also hands out an object; a success with a null
    // result goes on to the next source.
    if (m_site && SUCCEEDED(m_site->GetLineTypeInfo(id, out)) && *out)
        return S_OK;
    if (m_typeManager && SUCCEEDED(m_typeManager->GetLineTypeInfo(id, out)) && *out)
        return S_OK;
    return PlanLineTypeInfo(id, out);
}

HRESULT CForm::OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept
{
    *out = nullptr;
    kv::Bstr n(name);
    if (m_site && SUCCEEDED(m_site->GetLineTypeInfoByName(n.Get(), out)) && *out)
        return S_OK;
    if (m_typeManager && SUCCEEDED(m_typeManager->GetLineTypeInfoByName(name, out)) && *out)
        return S_OK;
    return PlanLineTypeInfoByName(name, out);
}

HRESULT CForm::MasterTypeInfo(const GUID& id, IMasterTypeInfo** out) noexcept
{
    *out = nullptr;
    if (m_site && SUCCEEDED(m_site->GetMasterTypeInfo(id, out)) && *out)
        return S_OK;
    if (m_typeManager && SUCCEEDED(m_typeManager->GetMasterTypeInfo(id, out)) && *out)
        return S_OK;
    // The definition found points into the catalogue, so the catalogue is held here and passed on
    // together with it.
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c ? c->Find(TypeKind::Master, id) : nullptr;
    return t ? NewMasterTypeInfo(c, t, out) : E_INVALIDARG;
}

HRESULT CForm::MasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** out) noexcept
{
    *out = nullptr;
    if (!name)
        return E_INVALIDARG;
    kv::Bstr n(name);
    if (m_site && SUCCEEDED(m_site->GetMasterTypeInfoByName(n.Get(), out)) && *out)
        return S_OK;
    if (m_typeManager && SUCCEEDED(m_typeManager->GetMasterTypeInfoByName(name, out)) && *out)
        return S_OK;
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c ? c->FindByName(TypeKind::Master, name) : nullptr;
    return t ? NewMasterTypeInfo(c, t, out) : E_INVALIDARG;
}

HRESULT CForm::FormTypeInfo(const GUID& id, IFormTypeInfo** out) noexcept
{
    *out = nullptr;
    // Unlike the lookups of master and line types, this one does not ask the type manager left by
    // an insertion.
    if (m_site && SUCCEEDED(m_site->GetFormTypeInfo(id, out)) && *out)
        return S_OK;
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c ? c->Find(TypeKind::Form, id) : nullptr;
    return t ? NewFormTypeInfo(c, t, out) : E_INVALIDARG;
}

HRESULT CForm::CreateMaster(REFCLSID clsid, IMaster** out) noexcept
{
    // The host's own class is made directly and needs no COM registration; any other class goes
    // through CoCreateInstance.
    if (clsid == CLSID_MasterObject) {
        CMaster* m = nullptr;
        HRESULT hr = kv::CreateObject(&m);
        if (SUCCEEDED(hr))
            *out = m;
        return hr;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IMaster, reinterpret_cast<void**>(out));
}

void CForm::AttachType(IFormTypeInfo* info) noexcept
{
    // A null type is allowed: it clears the type and its parts but leaves m_typeName as it was, so
    // a form whose type cannot be found keeps its type name.
    m_typeInfo = info;
    m_parts = TypeParts{};
    if (!info)
        return;
    ReadTypeParts(info, m_parts);
    kv::Bstr typeName;
    if (SUCCEEDED(info->GetTypeName(&typeName)))
        m_typeName = ToU16(typeName.Get());
}

// ---- IForm ----------------------------------------------------------------

// The masters the type starts with, each from its own type.
void CForm::InitParts(IFormTypeInfo* info)
{
    // Collects the new masters aside. A type that cannot be found, created or initialised is left
    // out and the others are still made, so the form may start with fewer masters than its type
    // lists.
    std::vector<MasterEntry> masters;
    CAUUID initial{};
    if (SUCCEEDED(info->GetInitialMasterTypeIDs(&initial))) {
        for (ULONG i = 0; i < initial.cElems; ++i) {
            kv::ComPtr<IMasterTypeInfo> mt;
            CLSID clsid{};
            MasterEntry e;
            if (FAILED(MasterTypeInfo(initial.pElems[i], &mt)) || FAILED(mt->GetCLSID(&clsid)) ||
                FAILED(CreateMaster(clsid, &e.master)))
                continue;
            // A cookie is used up even if Init then fails. With the counter at 5 and the second of
            // three masters failing in Init, the two kept have cookies 5 and 7.
            e.cookie = m_nextCookie++;
            // The site is set before Init so that the master can already ask the form for types
            // and properties while it initialises.
            SiteMaster(e);
            if (FAILED(e.master->Init(mt, 0))) {
                e.master->SetSite(nullptr, 0);
                continue;
            }
            masters.push_back(std::move(e));
        }
        CoTaskMemFree(initial.pElems);
    }
    // Only the old masters lose their site here; the new ones were sited in the loop and are not
    // in m_masters yet.
    UnsiteMasters();
    m_masters = std::move(masters);
}

HRESULT CForm::SetSite(IUnknown* site, ULONG cookie) noexcept
{
    // The old site is dropped first, so an object that is not a form site leaves the form with no
    // site at all, not with the former one.
    m_site = nullptr;
    m_cookie = 0;
    if (site) {
        HRESULT hr = site->QueryInterface(IID_IFormSite, m_site.PutVoid());
        if (FAILED(hr))
            return hr;
        m_cookie = cookie;
    }
    return S_OK;
}

HRESULT CForm::Recalc(IUnknown* context) noexcept
{
    // The first callback lists the masters in display order and the second recalculates one of
    // them; the same context goes to the helper and to each master.
    return RecalcAll<IMaster>(
        context, [&](auto& masters) {
            for (auto& e : m_masters)
                masters.push_back(e.master);
        },
        [&](IMaster* m) { return m->Recalc(context); });
}

HRESULT CForm::GetMasterIndex(GUID id, int* index) noexcept
{
    if (!index)
        return E_INVALIDARG;
    *index = FindMaster(id);
    return *index < 0 ? E_INVALIDARG : S_OK;
}

HRESULT CForm::GetMasterCount(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(m_masters.size());
    return S_OK;
}

HRESULT CForm::GetMasterIDs(CAUUID* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    // The vector may throw, and an exception leaving a noexcept method would end the process, so
    // the work runs inside Guarded.
    return common::Guarded([&] {
        std::vector<GUID> v;
        for (auto& e : m_masters) {
            GUID g{};
            e.master->GetID(&g);
            v.push_back(g);
        }
        return OutGuids(v, ids);
    }, E_OUTOFMEMORY);
}

HRESULT CForm::GetMaster(GUID id, IMaster** master) noexcept
{
    if (!master)
        return E_INVALIDARG;
    *master = nullptr;
    // The caller receives a reference of its own and has to release it.
    int i = FindMaster(id);
    if (i < 0)
        return E_INVALIDARG;
    *master = m_masters[size_t(i)].master.Get();
    (*master)->AddRef();
    return S_OK;
}

// The flags select steps that run in a fixed order: create or take the master, initialise, load,
// give a new ID, insert, run OnCreate, return the results. A failure in a step before the
// insertion leaves the list of masters unchanged.
HRESULT CForm::InsertMaster(INSERT_MASTER_STRUCT* s) noexcept
{
    if (!s)
        return E_INVALIDARG;
    // The manager is kept after the call, and later lookups of line and master types ask it when
    // the site has no answer. A null one leaves the earlier manager in place.
    if (s->pTypeMgr)
        m_typeManager = s->pTypeMgr;
    kv::ComPtr<IMasterTypeInfo> info;
    // Used by both the create and the init step, and keeps its result so the type is looked up
    // once. An ID wins over a name. When the caller gives a type manager, only that one is asked,
    // with no fallback to the plan.
    auto findType = [&]() -> HRESULT {
        if (info)
            return S_OK;
        if (s->guidMasterTypeID != GUID_NULL) {
            if (s->pTypeMgr)
                return s->pTypeMgr->GetMasterTypeInfo(s->guidMasterTypeID, &info);
            return MasterTypeInfo(s->guidMasterTypeID, &info);
        }
        if (!s->pwcMasterTypeName)
            return E_FAIL;
        if (s->pTypeMgr)
            return s->pTypeMgr->GetMasterTypeInfoByName(s->pwcMasterTypeName, &info);
        return MasterTypeInfoByName(s->pwcMasterTypeName, &info);
    };
    HRESULT hr = S_OK;
    kv::ComPtr<IMaster> master;
    if (s->iFlags & IMS_CREATE) {
        CLSID clsid = s->clsid;
        // A class given by the caller is used as it is; the type is consulted only when the class
        // is GUID_NULL.
        if (clsid == GUID_NULL && (FAILED(hr = findType()) || !info || FAILED(hr = info->GetCLSID(&clsid))))
            return FAILED(hr) ? hr : E_FAIL;
        if (FAILED(hr = CreateMaster(clsid, &master)))
            return hr;
    } else {
        if (!s->pMaster)
            return E_FAIL;
        master = s->pMaster;
    }
    MasterEntry entry{master, m_nextCookie++};
    if (s->iFlags & IMS_INIT) {
        if (FAILED(hr = findType()) || !info)
            return FAILED(hr) ? hr : E_FAIL;
        // A form only takes the master types its own type names.
        CAUUID allowed{};
        GUID typeID{};
        if (m_typeInfo && SUCCEEDED(m_typeInfo->GetMasterTypeIDs(&allowed)) && SUCCEEDED(info->GetTypeID(&typeID))) {
            // An empty list sets no limit, so any master type is accepted.
            bool ok = allowed.cElems == 0;
            for (ULONG i = 0; i < allowed.cElems; ++i)
                ok = ok || allowed.pElems[i] == typeID;
            CoTaskMemFree(allowed.pElems);
            if (!ok)
                return E_INVALIDARG;
        }
        // The master is sited only for the length of Init, so that it can reach the form. Without
        // IMS_INSERT it never joins the form and must not keep a link to it; with IMS_INSERT it is
        // sited again below.
        SiteMaster(entry);
        hr = master->Init(info, 0);
        master->SetSite(nullptr, 0);
        if (FAILED(hr))
            return hr;
    }
    if (s->iFlags & IMS_LOAD) {
        kv::ComPtr<IPersistStorage> ps;
        if (!s->pStorage || master->QueryInterface(IPersistStorage::iid, ps.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = ps->Load(s->pStorage)))
            return hr;
        // The loaded contents bring the ID they were saved with. A copy of a master already in
        // this form would be refused as a duplicate below, so the new ID has to be set before
        // masterID is read.
        if (s->iFlags & IMS_NEW_ID) {
            GUID id{};
            if (FAILED(hr = CoCreateGuid(&id)) || FAILED(hr = master->SetID(id)))
                return hr;
        }
    }
    GUID masterID{};
    master->GetID(&masterID);
    if (s->iFlags & IMS_INSERT) {
        if (FindMaster(masterID) >= 0)
            return E_FAIL;  // the same master twice would be found once and removed once
        // The end is the default, also for a before or after that names no reference master. With
        // the reference at position 2, before gives 2 and after gives 3. A reference that is not
        // in the form fails the call.
        size_t at = m_masters.size();
        if (s->iPos == IMP_FIRST) {
            at = 0;
        } else if ((s->iPos == IMP_BEFORE || s->iPos == IMP_AFTER) && s->guidPosMasterID != GUID_NULL) {
            int pos = FindMaster(s->guidPosMasterID);
            if (pos < 0)
                return E_FAIL;
            at = size_t(pos) + (s->iPos == IMP_AFTER ? 1 : 0);
        }
        KV_TRY(common::Guarded([&] {
            m_masters.insert(m_masters.begin() + std::ptrdiff_t(at), entry);
            return S_OK;
        }, E_OUTOFMEMORY));
        SiteMaster(entry);
        // The form counts as modified whether or not the caller asked for a notice.
        m_undo.modified = true;
        if (s->iFlags & IMS_NOTIFY)
            PostForm(EK_MASTER_INSERTED, masterID);
    }
    // The script runs after the insertion, so it finds the master in its place when both flags are
    // set. Its result is not checked, and the insertion stands either way.
    if (s->iFlags & IMS_ON_CREATE)
        master->ExecuteScript(u"OnCreate", nullptr);
    if ((s->iFlags & IMS_RETURN_MASTER) && s->ppRetMaster) {
        *s->ppRetMaster = master.Get();
        master->AddRef();
    }
    if (s->iFlags & IMS_RETURN_ID)
        s->guidRetID = masterID;
    return S_OK;
}

HRESULT CForm::RemoveMaster(GUID id, IMaster** removed) noexcept
{
    if (removed)
        *removed = nullptr;
    int i = FindMaster(id);
    if (i < 0)
        return E_INVALIDARG;
    // This reference keeps the master alive through the erase, so it can still be unsited safely
    // and handed to the caller.
    kv::ComPtr<IMaster> m = m_masters[size_t(i)].master;
    m->SetSite(nullptr, 0);
    m_masters.erase(m_masters.begin() + i);
    m_undo.modified = true;
    PostForm(EK_MASTER_REMOVED, id);
    if (removed) {
        *removed = m.Get();
        m->AddRef();
    }
    return S_OK;
}

HRESULT CForm::MoveMaster(GUID id, GUID posID, int pos) noexcept
{
    int i = FindMaster(id);
    if (i < 0)
        return E_INVALIDARG;
    MasterEntry e = m_masters[size_t(i)];
    // The position is worked out in a copy without the moved master. Moving A behind C in A B C D
    // leaves B C D, finds C at 1, inserts at 2 and gives B C A D.
    std::vector<MasterEntry> rest = m_masters;
    rest.erase(rest.begin() + i);
    size_t at = rest.size();
    if (pos == IMP_FIRST) {
        at = 0;
    } else if ((pos == IMP_BEFORE || pos == IMP_AFTER) && posID != GUID_NULL) {
        size_t k = 0;
        for (; k < rest.size(); ++k) {
            GUID g{};
            rest[k].master->GetID(&g);
            if (g == posID)
                break;
        }
        // Naming the moved master as its own reference ends here too, since it is no longer in the
        // copy.
        if (k == rest.size())
            return E_FAIL;
        at = k + (pos == IMP_AFTER ? 1 : 0);
    }
    KV_TRY(common::Guarded([&] {
        rest.insert(rest.begin() + std::ptrdiff_t(at), e);
        return S_OK;
    }, E_OUTOFMEMORY));
    // The entry moves with its cookie, so the master keeps its site and needs no new one.
    m_masters = std::move(rest);
    m_undo.modified = true;
    PostForm(EK_MASTER_CHANGED, id);
    return S_OK;
}

// ---- _IForm ---------------------------------------------------------------

HRESULT CForm::get_MasterCount(int* count) noexcept { return GetMasterCount(count); }

HRESULT CForm::get_Master(VARIANT index, IDispatch** master) noexcept
{
    if (!master)
        return E_INVALIDARG;
    *master = nullptr;
    const MasterEntry* found = nullptr;
    // A string is always taken as a name, even "3"; any other type is converted to a position
    // counted from 0. Names are compared without regard to ASCII case, and the first match in
    // display order wins.
    if (index.vt == VT_BSTR) {
        // A null BSTR is a valid empty string, so it must not reach SysStringLen's result or the
        // view as a null pointer.
        std::u16string_view name(index.bstrVal ? index.bstrVal : u"", index.bstrVal ? SysStringLen(index.bstrVal) : 0);
        for (const auto& e : m_masters) {
            kv::Bstr n;
            if (SUCCEEDED(e.master->GetName(&n)) && EqualsAsciiNoCase(ToU16(n.Get()), name)) {
                found = &e;
                break;
            }
        }
    } else {
        kv::Variant i;
        if (FAILED(VariantChangeType(&i, &index, 0, VT_I4)))
            return DISP_E_TYPEMISMATCH;
        if (i.lVal >= 0 && size_t(i.lVal) < m_masters.size())
            found = &m_masters[size_t(i.lVal)];
    }
    if (!found)
        return E_INVALIDARG;
    return found->master->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(master));
}

HRESULT CForm::get_Modules(_IExtModules** modules) noexcept { return NewExtModules(m_parts.modules, modules); }

HRESULT CForm::GetPages(CAUUID* pages) noexcept
{
    if (!pages)
        return E_INVALIDARG;
    // The structure is read as well as written: an array already in it is freed first, so pElems
    // must be null or task memory on entry.
    if (pages->pElems)
        CoTaskMemFree(pages->pElems);
    pages->pElems = nullptr;
    pages->cElems = 0;
    return PageClsids(m_parts.pages, pages);
}

// ---- storage --------------------------------------------------------------

// After the head: the masters' classes in display order; after the
// properties: a storage of each master.
HRESULT CForm::SaveBody(IStorage* stg, IStream* s) noexcept
{
    // STGM_CREATE replaces the storage of the same name that an earlier save left behind.
    const DWORD mode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    HRESULT hr = WriteValue(s, uint32_t(m_masters.size()));
    if (FAILED(hr))
        return hr;
    // Collected in the first loop so that a master that cannot be saved stops the call before any
    // master's storage is written.
    std::vector<kv::ComPtr<IPersistStorage>> persist;
    for (auto& e : m_masters) {
        kv::ComPtr<IPersistStorage> ps;
        CLSID clsid{};
        if (e.master->QueryInterface(IPersistStorage::iid, ps.PutVoid()) != S_OK || FAILED(ps->GetClassID(&clsid)))
            return E_FAIL;
        if (FAILED(hr = WriteValue(s, clsid)))
            return hr;
        persist.push_back(ps);
    }
    if (FAILED(hr = m_props.Save(stg)))
        return hr;
    for (size_t i = 0; i < persist.size(); ++i) {
        kv::ComPtr<IStorage> sub;
        CLSID clsid{};
        persist[i]->GetClassID(&clsid);
        if (FAILED(hr = stg->CreateStorage(MasterStorageName(i).c_str(), mode, 0, 0, &sub)) ||
            FAILED(hr = sub->SetClass(clsid)) || FAILED(hr = persist[i]->Save(sub, TRUE)) ||
            FAILED(hr = sub->Commit(STGC_DEFAULT)))
            return hr;
    }
    // Storages of masters that have gone since the last save go too.
    for (size_t i = persist.size(); i < persist.size() + kMaxMasters; ++i)
        if (FAILED(stg->DestroyElement(MasterStorageName(i).c_str())))
            break;
    // A failed DestroyElement is no error; it marks the end of the leftovers, as the names run
    // without gaps. Saving three masters over five removes Master3 and Master4 and stops at
    // Master5.
    return S_OK;
}

HRESULT CForm::LoadBody(IStorage* stg, IStream* s, OwnerHead& head) noexcept
{
    uint32_t count = 0;
    HRESULT hr = ReadValue(s, count);
    if (FAILED(hr))
        return hr;
    if (count > kMaxMasters)
        return STG_E_DOCFILECORRUPT;
    KV_TRY(common::Guarded([&] {
        // The classes come first in the stream, in display order; class i belongs to the storage
        // that MasterStorageName(i) names.
        std::vector<CLSID> classes(count);
        for (auto& c : classes)
            if (FAILED(hr = ReadValue(s, c)))
                return hr;
        std::vector<PropertyEntry> entries;
        if (FAILED(hr = m_props.Read(stg, entries)))
            return hr;
        std::vector<MasterEntry> masters;
        for (uint32_t i = 0; i < count; ++i) {
            kv::ComPtr<IStorage> sub;
            kv::ComPtr<IPersistStorage> ps;
            MasterEntry e;
            if (FAILED(hr = stg->OpenStorage(MasterStorageName(i).c_str(), nullptr,
                                             STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub)) ||
                FAILED(hr = CreateMaster(classes[i], &e.master)))
                return hr;
            if (e.master->QueryInterface(IPersistStorage::iid, ps.PutVoid()) != S_OK)
                return E_FAIL;
            // Masters load without a site, unlike in Init; they are sited only after the whole
            // form has been read.
            if (FAILED(hr = ps->Load(sub)))
                return hr;
            GUID mid{};
            e.master->GetID(&mid);
            // Two masters with one ID would break every lookup by ID, as FindMaster stops at the
            // first. Each master is compared with those loaded before it.
            for (auto& other : masters) {
                GUID g{};
                other.master->GetID(&g);
                if (g == mid)
                    return STG_E_DOCFILECORRUPT;
            }
            masters.push_back(std::move(e));
        }
        // From here on nothing more is read, so the old masters can be let go and the new ones put
        // in their place.
        UnsiteMasters();
        m_masters = std::move(masters);
        for (auto& e : m_masters) {
            e.cookie = m_nextCookie++;
            SiteMaster(e);
        }
        Adopt(head, entries);
        return S_OK;
    }, E_OUTOFMEMORY));
    // A type that cannot be found does not fail the load: info stays null and AttachType leaves
    // the form without type parts.
    kv::ComPtr<IFormTypeInfo> info;
    FormTypeInfo(m_typeID, &info);
    AttachType(info);
    return S_OK;
}

// ---- undo -----------------------------------------------------------------

// After the property part: the masters' classes and undo IDs.
HRESULT CForm::WriteUndoBody(IUndoBuffer* buf) noexcept
{
    uint32_t n = uint32_t(m_masters.size());
    HRESULT hr = buf->Write(&n, sizeof n);
    if (FAILED(hr))
        return hr;
    for (auto& e : m_masters) {
        kv::ComPtr<IPersistUndo> u;
        CLSID clsid{};
        int id = 0;
        if (e.master->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = u->GetClassID(&clsid)) || FAILED(hr = u->GetUndoID(buf, &id)))
            return hr;
        // Copied to a fixed width because ApplyUndo reads the same number of bytes back; the order
        // of class and undo ID must match there too.
        int32_t undoID = id;
        if (FAILED(hr = buf->Write(&clsid, sizeof clsid)) || FAILED(hr = buf->Write(&undoID, sizeof undoID)))
            return hr;
    }
    return S_OK;
}

HRESULT CForm::SaveChildrenUndo(IUndoBuffer* buf, int flags) noexcept
{
    // A master without undo support is passed over here, while WriteUndoBody fails for it.
    for (auto& e : m_masters) {
        kv::ComPtr<IPersistUndo> u;
        HRESULT hr = S_OK;
        if (e.master->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK && FAILED(hr = u->SaveUndo(buf, flags)))
            return hr;
    }
    return S_OK;
}

HRESULT CForm::ApplyUndo(IUndoBuffer* buf, OwnerHead& head, std::vector<PropertyEntry>& entries,
                         std::vector<ULONG>& madeAgain) noexcept
{
    uint32_t n = 0;
    HRESULT hr = buf->Read(&n, sizeof n);
    if (FAILED(hr))
        return hr;
    if (n > kMaxMasters)
        return E_FAIL;
    // Rebuilds the list in the order of the record. If the form holds A and C and the record names
    // A and B, A is kept as the same object, B is made again and C leaves.
    KV_TRY(common::Guarded([&] {
        std::vector<MasterEntry> masters;
        for (uint32_t i = 0; i < n; ++i) {
            CLSID clsid{};
            int32_t undoID = 0;
            if (FAILED(hr = buf->Read(&clsid, sizeof clsid)) || FAILED(hr = buf->Read(&undoID, sizeof undoID)))
                return hr;
            MasterEntry e;
            for (auto& old : m_masters) {
                kv::ComPtr<IPersistUndo> u;
                int current = 0;
                if (old.master->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK &&
                    SUCCEEDED(u->GetUndoID(nullptr, &current)) && current == undoID) {
                    // The live entry is reused with its cookie and site, so references others hold
                    // to this master stay good.
                    e = old;
                    break;
                }
            }
            if (!e.master) {
                kv::ComPtr<IPersistUndo> u;
                if (FAILED(hr = CreateMaster(clsid, &e.master)))
                    return hr;
                // The new object takes over the recorded undo ID, so that other records naming
                // this master find it again.
                if (e.master->QueryInterface(IID_IPersistUndo, u.PutVoid()) == S_OK)
                    u->SetUndoID(undoID);
                e.cookie = m_nextCookie++;
                // The cookies tell LoadChildrenUndo which masters are still empty and have to be
                // filled and announced.
                madeAgain.push_back(e.cookie);
            }
            masters.push_back(std::move(e));
        }
        // Masters the record does not hold leave the form; those it
        // holds again come back; both are announced.
        std::vector<GUID> gone;
        for (auto& old : m_masters) {
            bool kept = false;
            // Compared by object, not by ID: a master made again is a different object from the
            // old one.
            for (auto& e : masters)
                kept = kept || e.master.Get() == old.master.Get();
            if (!kept) {
                GUID g{};
                old.master->GetID(&g);
                old.master->SetSite(nullptr, 0);
                gone.push_back(g);
            }
        }
        // Compared before Adopt takes over the recorded head; afterwards the difference could no
        // longer be seen.
        bool changed = head.name != m_name || head.id != m_id;
        m_masters = std::move(masters);
        // Kept masters still have their site and cookie, so only those made again are sited.
        for (auto& e : m_masters)
            if (std::find(madeAgain.begin(), madeAgain.end(), e.cookie) != madeAgain.end())
                SiteMaster(e);
        Adopt(head, entries);
        // Removals are announced only after the list and head are in place. The masters that came
        // back are announced later, by LoadChildrenUndo, once they have their contents.
        for (const GUID& g : gone)
            PostForm(EK_MASTER_REMOVED, g);
        if (changed)
            PostForm(EK_FORM_CHANGED, GUID{});
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CForm::LoadChildrenUndo(IUndoStorage* st, int flags, const std::vector<ULONG>& madeAgain) noexcept
{
    for (auto& e : m_masters) {
        kv::ComPtr<IPersistUndo> u;
        if (e.master->QueryInterface(IID_IPersistUndo, u.PutVoid()) != S_OK)
            continue;
        bool made = std::find(madeAgain.begin(), madeAgain.end(), e.cookie) != madeAgain.end();
        // A master made again has no contents yet, so its record is loaded whatever the caller's
        // flags say.
        HRESULT hr = u->LoadUndo(st, made ? flags | UNDO_LOAD_ALWAYS : flags);
        if (FAILED(hr))
            return hr;
        // Announced after the load, because the ID the notice carries is read from the filled
        // master.
        if (made) {
            GUID g{};
            e.master->GetID(&g);
            PostForm(EK_MASTER_INSERTED, g);
        }
    }
    return S_OK;
}

// ---- PropertyOwner --------------------------------------------------------

void CForm::OnPropertyDataChanged(size_t index) noexcept
{
    // An index past the end is ignored, so no item is posted for a property that is not there.
    if (index >= m_props.Count())
        return;
    const PropertyEntry& e = m_props.At(index);
    ChangeItem c;
    c.kind = EK_FORM_PROPERTY;
    c.form = m_id;
    c.property = e.id;
    c.name = e.name;
    // The reader of the item may ask the data object about the change: the
    // calendar answers which jobs it touches (ICalendarChange).
    c.details = e.cell.Get();
    PostChange(c);
}

void CForm::OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept
{
    if (index >= m_props.Count())
        return;
    ChangeItem c;
    // The same kind as for a change of the whole property, but with no details object; the line
    // event itself is handed to PostLineEvent.
    c.kind = EK_FORM_PROPERTY;
    c.form = m_id;
    c.property = m_props.At(index).id;
    c.name = m_props.At(index).name;
    c.param1 = e.kind;  // what happened to the line of the form's data set
    PostLineEvent(c, e);
}

}  // namespace kvhost
