/*
 * Runs one calculation of a form: it finds the master's type, creates the recalc modules that type
 * names, and turns changes in its data into change items. The type arrives through SetSite, which
 * asks the form for it and passes it to AttachType; LoadBody and ApplyUndo go through SetSite
 * again when the type is still missing. Changes come in through the OnProperty methods and leave
 * tagged with the IDs of form, master and property. Questions about line types go to the site
 * first and then to the plan's catalogue.
 */
#include "Master.h"

#include "Catalogue.h"
#include "Changes.h"
#include "EventService.h"
#include "Stream.h"
#include "TypeInfos.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

namespace kvhost {

namespace {

constexpr BYTE kMasterVersion = 1;

}  // namespace

// The definition is passed on together with the catalogue it was found in. With no catalogue or an
// unknown ID the result is E_INVALIDARG and *out is not written.
HRESULT PlanLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept
{
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c ? c->Find(TypeKind::Line, id) : nullptr;
    return t ? NewLineTypeInfo(c, t, out) : E_INVALIDARG;
}

// A null name counts as not found and never reaches the catalogue.
HRESULT PlanLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept
{
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c && name ? c->FindByName(TypeKind::Line, name) : nullptr;
    return t ? NewLineTypeInfo(c, t, out) : E_INVALIDARG;
}

// The cookie is ignored because all modules of a master share one site and get the same answer.
// After Detach there is no master left to hand out.
HRESULT CRecalcSite::GetMaster(DWORD, IUnknown** master) noexcept
{
    return OutHeld(master, m_master ? m_master->GetUnknown() : nullptr);
}

// ---------------------------------------------------------------------------

std::span<const kv::DispMember> CMaster::DispTable()
{
    // Name stands twice under ID 2, once to read and once to write; the other members can only be
    // read. The table is static because the returned span points into it.
    static const kv::DispMember t[] = {
        kv::DispGet<CMaster, &CMaster::get_ID>(1, u"ID"),
        kv::DispGet<CMaster, &CMaster::get_Name>(2, u"Name"),
        kv::DispPut<CMaster, &CMaster::put_Name>(2, u"Name"),
        kv::DispGet<CMaster, &CMaster::get_TypeName>(3, u"TypeName"),
        kv::DispGet<CMaster, &CMaster::get_Form>(4, u"Form"),
        kv::DispGet<CMaster, &CMaster::get_Property>(5, u"Property"),
        kv::DispGet<CMaster, &CMaster::get_ChangeContext>(6, u"ChangeContext"),
    };
    return t;
}

CMaster::CMaster() noexcept : CPropertyObject(CLSID_MasterObject, u"MasterData", kMasterVersion) {}

void CMaster::ReleaseChildren() noexcept { ReleaseModules(); }

// Each module loses its site before its reference is dropped, so one that is still held elsewhere
// does not keep calling back into this master.
void CMaster::ReleaseModules() noexcept
{
    for (auto& m : m_recalc) {
        kv::ComPtr<IRecalcModule> r;
        if (m.module && m.module->QueryInterface(IID_IRecalcModule, r.PutVoid()) == S_OK)
            r->SetSite(nullptr, 0);
    }
    m_recalc.clear();
}

// Replaces the type and all that came from it: the old modules and parts go first, so a null info
// leaves a master with neither.
void CMaster::AttachType(IMasterTypeInfo* info) noexcept
{
    m_typeInfo = info;
    ReleaseModules();
    m_parts = TypeParts{};
    if (!info)
        return;
    ReadTypeParts(info, m_parts);
    CAUUID clsids{};
    // The type stays attached when its module list cannot be read; the master then simply has
    // nothing to recalculate.
    if (FAILED(info->GetRecalcModuleCLSIDs(&clsids)))
        return;
    for (ULONG i = 0; i < clsids.cElems; ++i) {
        // Only classes this installation registered are created.
        RecalcModule m;
        m.clsid = clsids.pElems[i];
        if (FAILED(CoCreateInstance(m.clsid, nullptr, CLSCTX_ALL, IID__IRecalcModule, m.module.PutVoid())))
            continue;
        kv::ComPtr<IRecalcModule> r;
        // The cookie is the module's place among those created, not in the type's list. With
        // classes A, B and C where B cannot be created, A gets 0 and C gets 1.
        if (m.module->QueryInterface(IID_IRecalcModule, r.PutVoid()) == S_OK)
            r->SetSite(m_childSite.Get(), DWORD(m_recalc.size()));
        try {
            m_recalc.push_back(std::move(m));
        } catch (...) {
            // The module could not be stored, so its site is taken back before it is dropped. The
            // exception must end here because the method is noexcept.
            r ? r->SetSite(nullptr, 0) : S_OK;
        }
    }
    // The array was allocated by the type info for its caller, which has to free it.
    CoTaskMemFree(clsids.pElems);
}

// Gives the zero GUID for a master without a site, so its change items still go out, only without
// a form.
GUID CMaster::FormID() noexcept
{
    GUID id{};
    if (m_site)
        m_site->GetFormID(&id);
    return id;
}

void CMaster::Post(int kind, const GUID& property, std::u16string_view name) noexcept
{
    ChangeItem c;
    c.kind = kind;
    c.form = FormID();
    c.master = m_id;
    c.property = property;
    c.name = name;
    PostChange(c);
}

void CMaster::OnHeadChanged() noexcept
{
    // An empty property ID marks the change as one of the master itself rather than of its data.
    Post(EK_MASTER_CHANGED, GUID{}, {});
    if (m_site)
        m_site->OnMasterChanged(m_cookie);
}

// ---- IMaster --------------------------------------------------------------

HRESULT CMaster::SetSite(IMasterSite* site, ULONG cookie) noexcept
{
    // Taking the site away resets the cookie but keeps the type and its modules, so a master that
    // moves to another site does not create them again.
    m_site = site;
    m_cookie = site ? cookie : 0;
    // A master that was loaded learns its type (and its recalc modules)
    // from the form it joins.
    if (site && !m_typeInfo && m_typeID != GUID_NULL) {
        kv::ComPtr<IMasterTypeSource> types;
        kv::ComPtr<IMasterTypeInfo> info;
        // A type that cannot be found is not an error: the master stays untyped, SetSite still
        // returns S_OK, and the next call tries again.
        if (site->QueryInterface(IID_IMasterTypeSource, types.PutVoid()) == S_OK &&
            SUCCEEDED(types->GetMasterTypeInfo(m_typeID, &info)) && info)
            AttachType(info);
    }
    return S_OK;
}

// Each module reads the change context from its start.
HRESULT CMaster::Recalc(IUnknown* context) noexcept
{
    // The first callback lists the modules, the second runs one of them. A context without
    // IChangeContext is not rewound, but the module still runs.
    return RecalcAll<_IRecalcModule>(
        context, [&](auto& modules) {
            for (auto& m : m_recalc)
                modules.push_back(m.module);
        },
        [&](_IRecalcModule* m) {
            kv::ComPtr<IChangeContext> ctx;
            if (context->QueryInterface(IID_IChangeContext, ctx.PutVoid()) == S_OK)
                ctx->Reset();
            return m->Recalc();
        });
}

// ---- _IMaster -------------------------------------------------------------

HRESULT CMaster::get_Form(IDispatch** form) noexcept
{
    if (!form)
        return E_INVALIDARG;
    *form = nullptr;
    // The form is reachable only through the site, so a master on its own answers E_FAIL with
    // *form null. On success the caller owns the reference QueryInterface added.
    kv::ComPtr<IUnknown> host;
    if (!m_site || FAILED(m_site->GetHost(&host)) || !host)
        return E_FAIL;
    return host->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(form));
}

// ---- persistence ----------------------------------------------------------

HRESULT CMaster::LoadBody(IStorage* stg, IStream*, OwnerHead& head) noexcept
{
    // Read into a local list first, so that a failed read returns before Adopt changes the master.
    std::vector<PropertyEntry> entries;
    HRESULT hr = m_props.Read(stg, entries);
    if (FAILED(hr))
        return hr;
    // Worked out before Adopt, which takes over the loaded head and with it the type ID compared
    // here.
    bool retype = head.typeID != m_typeID || !m_typeInfo;
    Adopt(head, entries);
    if (retype) {
        // SetSite looks up a type only while m_typeInfo is null, so the old one must be cleared.
        // Without a site the master waits untyped until it joins a form.
        m_typeInfo = nullptr;
        ReleaseModules();
        if (m_site)
            SetSite(m_site.Get(), m_cookie);
    }
    // The name held by the type info replaces the one in m_typeName; with no type info that one
    // stays.
    if (m_typeInfo) {
        kv::Bstr typeName;
        if (SUCCEEDED(m_typeInfo->GetTypeName(&typeName)))
            m_typeName = ToU16(typeName.Get());
    }
    return S_OK;
}

// ---- undo -----------------------------------------------------------------

HRESULT CMaster::ApplyUndo(IUndoBuffer*, OwnerHead& head, std::vector<PropertyEntry>& entries,
                           std::vector<ULONG>&) noexcept
{
    // Compared before Adopt overwrites the name and ID. An undo that alters neither posts no
    // master change.
    bool changed = head.name != m_name || head.id != m_id;
    Adopt(head, entries);
    if (!m_typeInfo && m_site)
        SetSite(m_site.Get(), m_cookie);
    if (changed)
        Post(EK_MASTER_CHANGED, GUID{}, {});
    return S_OK;
}

// ---- PropertyOwner --------------------------------------------------------

void CMaster::OnPropertyDataChanged(size_t index) noexcept
{
    if (index >= m_props.Count())
        return;
    const PropertyEntry& e = m_props.At(index);
    Post(EK_MASTER_PROPERTY, e.id, e.name);
}

void CMaster::OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept
{
    if (index >= m_props.Count())
        return;
    // Anything but a cell's change, such as an inserted line, marks the master for its next undo
    // record.
    if (e.kind != EK_CELL_CHANGED)
        m_undo.modified = true;
    // Most events are a cell's or a line's change with nothing but IDs and
    // codes: posted by value as PostChange would post them.
    if (!e.lineObject && e.payload.empty()) {
        // The event's code goes into one of two slots by kind: code 3 of a cell change is sent as
        // 3 and 0, code 3 of an inserted line as 0 and 3, and other kinds send 0 in both.
        PostPlainItem(e.kind, e.kind == EK_CELL_CHANGED ? e.code : 0, e.kind == EK_LINE_INSERTED ? e.code : 0,
                      FormID(), m_id, m_props.At(index).id, e.line);
        return;
    }
    ChangeItem c;
    c.kind = e.kind;
    c.form = FormID();
    c.master = m_id;
    c.property = m_props.At(index).id;
    c.param1 = e.kind == EK_LINE_INSERTED ? e.code : 0;
    PostLineEvent(c, e);
}

// Posts the same values as OnPropertyLineEvent does for a plain cell change, without building a
// LineEvent first.
void CMaster::OnPropertyCellChanged(size_t index, const GUID& line, int cell) noexcept
{
    if (index >= m_props.Count())
        return;
    // A cell's change leaves the master unmodified and is posted by value.
    PostPlainItem(EK_CELL_CHANGED, cell, 0, FormID(), m_id, m_props.At(index).id, line);
}

HRESULT CMaster::OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept
{
    // The site may succeed and still hand back null, so *out is tested too before its answer is
    // taken.
    if (m_site && SUCCEEDED(m_site->GetLineTypeInfo(m_cookie, id, out)) && *out)
        return S_OK;
    return PlanLineTypeInfo(id, out);
}

HRESULT CMaster::OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept
{
    if (m_site && SUCCEEDED(m_site->GetLineTypeInfoByName(m_cookie, name, out)) && *out)
        return S_OK;
    return PlanLineTypeInfoByName(name, out);
}

HRESULT CMaster::OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept
{
    // Unlike the line types, a form property has no fallback: without a site the lookup fails and
    // *out is not written.
    return m_site ? m_site->GetFormProperty(name, out) : E_FAIL;
}

}  // namespace kvhost
