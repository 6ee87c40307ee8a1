#include "Master.h"

#include "Catalogue.h"
#include "Changes.h"
#include "Stream.h"
#include "TypeInfos.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

namespace kvhost {

namespace {

constexpr BYTE kMasterVersion = 1;
constexpr ULONG kMaxNameUnits = 4096;


HRESULT OutText(std::u16string_view text, BSTR* out) noexcept { return OutBstr(text, out); }

}  // namespace

HRESULT PlanLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept
{
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c ? c->Find(TypeKind::Line, id) : nullptr;
    return t ? NewLineTypeInfo(c, t, out) : E_INVALIDARG;
}

HRESULT PlanLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept
{
    CataloguePtr c = PlanTypes();
    const TypeDef* t = c && name ? c->FindByName(TypeKind::Line, name) : nullptr;
    return t ? NewLineTypeInfo(c, t, out) : E_INVALIDARG;
}

HRESULT CRecalcSite::GetMaster(DWORD, IUnknown** master) noexcept
{
    if (!master)
        return E_INVALIDARG;
    *master = m_master ? m_master->GetUnknown() : nullptr;
    if (!*master)
        return E_FAIL;
    (*master)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------

std::span<const kv::DispMember> CMaster::DispTable()
{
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

HRESULT CMaster::FinalConstruct() noexcept
{
    HRESULT hr = CoCreateGuid(&m_id);
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_props.Attach(this)))
        return hr;
    return kv::CreateObject(m_recalcSite.ReleaseAndGetAddressOf(), this);
}

void CMaster::FinalRelease() noexcept
{
    ReleaseModules();
    if (m_recalcSite)
        m_recalcSite->Detach();
    m_props.Detach();
}

void CMaster::ReleaseModules() noexcept
{
    for (auto& m : m_recalc) {
        kv::ComPtr<IRecalcModule> r;
        if (m.module && m.module->QueryInterface(IID_IRecalcModule, r.PutVoid()) == S_OK)
            r->SetSite(nullptr, 0);
    }
    m_recalc.clear();
}

void CMaster::AttachType(IMasterTypeInfo* info) noexcept
{
    m_typeInfo = info;
    ReleaseModules();
    m_parts = TypeParts{};
    if (!info)
        return;
    ReadTypeParts(info, m_parts);
    CAUUID clsids{};
    if (FAILED(info->GetRecalcModuleCLSIDs(&clsids)))
        return;
    for (ULONG i = 0; i < clsids.cElems; ++i) {
        // Only classes this installation registered are created.
        RecalcModule m;
        m.clsid = clsids.pElems[i];
        if (FAILED(CoCreateInstance(m.clsid, nullptr, CLSCTX_ALL, IID__IRecalcModule, m.module.PutVoid())))
            continue;
        kv::ComPtr<IRecalcModule> r;
        if (m.module->QueryInterface(IID_IRecalcModule, r.PutVoid()) == S_OK)
            r->SetSite(m_recalcSite.Get(), DWORD(m_recalc.size()));
        try {
            m_recalc.push_back(std::move(m));
        } catch (...) {
            r ? r->SetSite(nullptr, 0) : S_OK;
        }
    }
    CoTaskMemFree(clsids.pElems);
}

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

// ---- IMaster --------------------------------------------------------------

HRESULT CMaster::GetID(GUID* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    *id = m_id;
    return S_OK;
}

HRESULT CMaster::SetID(GUID id) noexcept
{
    if (id == m_id)
        return S_OK;
    m_id = id;
    m_modified = true;
    Post(EK_MASTER_CHANGED, GUID{}, {});
    if (m_site)
        m_site->OnMasterChanged(m_cookie);
    return S_OK;
}

HRESULT CMaster::GetType(GUID* typeID) noexcept
{
    if (!typeID)
        return E_INVALIDARG;
    *typeID = m_typeID;
    return S_OK;
}

HRESULT CMaster::GetName(BSTR* name) noexcept { return OutText(m_name, name); }

HRESULT CMaster::SetName(LPCOLESTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    try {
        std::u16string n(name);
        if (n == m_name)
            return S_OK;
        m_name = std::move(n);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    m_modified = true;
    Post(EK_MASTER_CHANGED, GUID{}, {});
    if (m_site)
        m_site->OnMasterChanged(m_cookie);
    return S_OK;
}

HRESULT CMaster::GetFlags(int* flags) noexcept
{
    if (!flags)
        return E_INVALIDARG;
    *flags = m_flags;
    return S_OK;
}

HRESULT CMaster::GetHost(IUnknown** form) noexcept
{
    if (!form)
        return E_INVALIDARG;
    *form = nullptr;
    return m_site ? m_site->GetHost(form) : S_OK;
}

HRESULT CMaster::Init(IMasterTypeInfo* info, int) noexcept
{
    if (!info)
        return E_INVALIDARG;
    GUID typeID{};
    kv::Bstr typeName;
    int flags = 0;
    HRESULT hr = info->GetTypeID(&typeID);
    if (FAILED(hr) || FAILED(hr = info->GetTypeName(&typeName)) || FAILED(hr = info->GetFlags(&flags)))
        return hr;
    try {
        std::vector<PropertyEntry> entries;
        CAUUID ids{};
        if (SUCCEEDED(info->GetPropertyIDs(&ids))) {
            for (ULONG i = 0; i < ids.cElems; ++i) {
                kv::ComPtr<IPropertyInfo> p;
                PropertyEntry e;
                // A property whose data type or line class is missing is
                // left out, as the document leaves out its own.
                if (SUCCEEDED(info->GetPropertyInfo(ids.pElems[i], &p)) && p && SUCCEEDED(m_props.Build(p, e)))
                    entries.push_back(std::move(e));
            }
            CoTaskMemFree(ids.pElems);
        }
        m_typeID = typeID;
        m_typeName = ToU16(typeName.Get());
        m_name = m_typeName;
        m_flags = flags;
        m_props.Adopt(std::move(entries));
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    AttachType(info);
    m_modified = true;
    return S_OK;
}

HRESULT CMaster::SetSite(IMasterSite* site, ULONG cookie) noexcept
{
    m_site = site;
    m_cookie = site ? cookie : 0;
    // A master that was loaded learns its type (and its recalc modules)
    // from the form it joins.
    if (site && !m_typeInfo && m_typeID != GUID_NULL) {
        kv::ComPtr<IMasterTypeSource> types;
        kv::ComPtr<IMasterTypeInfo> info;
        if (site->QueryInterface(IID_IMasterTypeSource, types.PutVoid()) == S_OK &&
            SUCCEEDED(types->GetMasterTypeInfo(m_typeID, &info)) && info)
            AttachType(info);
    }
    return S_OK;
}

HRESULT CMaster::GetPropertyIDs(CAUUID* ids) noexcept
{
    try {
        return OutGuids(m_props.IDs(), ids);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CMaster::GetPropertyCount(int* count) noexcept
{
    if (!count)
        return E_INVALIDARG;
    *count = int(m_props.Count());
    return S_OK;
}

HRESULT CMaster::GetPropertyByID(GUID id, IProperty** property) noexcept
{
    if (!property)
        return E_INVALIDARG;
    *property = nullptr;
    int i = m_props.Find(id);
    return i < 0 ? E_INVALIDARG : NewProperty(GetUnknown(), m_props.At(size_t(i)), property);
}

HRESULT CMaster::GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept
{
    if (!property || !name)
        return E_INVALIDARG;
    *property = nullptr;
    int i = m_props.FindByName(name);
    return i < 0 ? E_INVALIDARG : NewProperty(GetUnknown(), m_props.At(size_t(i)), property);
}

HRESULT CMaster::ExecuteScript(LPCOLESTR name, IOuterObjects*) noexcept
{
    if (!name)
        return E_INVALIDARG;
    // There is no script engine: a script of the type runs nothing and
    // reports success; a name the type lacks answers S_FALSE, as lines do.
    for (const auto& s : m_parts.scripts)
        if (s == name)
            return S_OK;
    return S_FALSE;
}

HRESULT CMaster::Recalc(IUnknown* context) noexcept
{
    if (!context)
        return E_INVALIDARG;
    kv::ComPtr<CMaster> keep(this);  // a module may drop the last outside reference
    m_context = context;
    HRESULT first = S_OK;
    std::vector<kv::ComPtr<_IRecalcModule>> modules;
    try {
        for (auto& m : m_recalc)
            modules.push_back(m.module);
    } catch (...) {
        m_context = nullptr;
        return E_OUTOFMEMORY;
    }
    for (auto& m : modules) {
        kv::ComPtr<IChangeContext> ctx;
        if (context->QueryInterface(IID_IChangeContext, ctx.PutVoid()) == S_OK)
            ctx->Reset();
        HRESULT hr = m->Recalc();
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    }
    m_context = nullptr;
    return first;
}

HRESULT CMaster::GetTypeInfo(IMasterTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = m_typeInfo.Get();
    if (!*info)
        return E_FAIL;
    (*info)->AddRef();
    return S_OK;
}

// ---- _IMaster -------------------------------------------------------------

HRESULT CMaster::get_ID(BSTR* id) noexcept
{
    try {
        return OutText(kv::GuidToString(m_id), id);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CMaster::get_Name(BSTR* name) noexcept { return OutText(m_name, name); }
HRESULT CMaster::put_Name(BSTR name) noexcept { return SetName(name ? name : u""); }
HRESULT CMaster::get_TypeName(BSTR* name) noexcept { return OutText(m_typeName, name); }

HRESULT CMaster::get_Form(IDispatch** form) noexcept
{
    if (!form)
        return E_INVALIDARG;
    *form = nullptr;
    kv::ComPtr<IUnknown> host;
    if (!m_site || FAILED(m_site->GetHost(&host)) || !host)
        return E_FAIL;
    return host->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(form));
}

HRESULT CMaster::get_Property(BSTR name, VARIANT* value) noexcept
{
    if (!value || !name)
        return E_INVALIDARG;
    VariantInit(value);
    int i = m_props.FindByName(name);
    if (i < 0)
        return E_INVALIDARG;
    IUnknown* child = m_props.At(size_t(i)).Child();
    IDispatch* d = nullptr;
    if (!child || child->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&d)) != S_OK)
        return E_FAIL;
    value->vt = VT_DISPATCH;
    value->pdispVal = d;
    return S_OK;
}

HRESULT CMaster::get_ChangeContext(IDispatch** context) noexcept
{
    if (!context)
        return E_INVALIDARG;
    *context = nullptr;
    if (m_context)
        m_context->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(context));
    return S_OK;
}

// ---- persistence ----------------------------------------------------------

HRESULT CMaster::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_INVALIDARG;
    *clsid = CLSID_MasterObject;
    return S_OK;
}

HRESULT CMaster::Save(IStorage* stg, BOOL) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    kv::ComPtr<IStream> s;
    HRESULT hr = stg->CreateStream(u"MasterData", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &s);
    if (FAILED(hr) || FAILED(hr = WriteValue(s.Get(), kMasterVersion)) || FAILED(hr = WriteValue(s.Get(), m_id)) ||
        FAILED(hr = WriteValue(s.Get(), m_typeID)) || FAILED(hr = WriteText(s, m_name)) ||
        FAILED(hr = WriteValue(s.Get(), int32_t(m_flags))))
        return hr;
    return m_props.Save(stg);
}

HRESULT CMaster::Load(IStorage* stg) noexcept
{
    if (!stg)
        return E_INVALIDARG;
    kv::ComPtr<IStream> s;
    BYTE version = 0;
    GUID id{}, typeID{};
    std::u16string name;
    int32_t flags = 0;
    HRESULT hr = stg->OpenStream(u"MasterData", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s);
    if (FAILED(hr) || FAILED(hr = ReadValue(s.Get(), version)))
        return hr;
    if (version != kMasterVersion)
        return STG_E_OLDFORMAT;
    if (FAILED(hr = ReadValue(s.Get(), id)) || FAILED(hr = ReadValue(s.Get(), typeID)) ||
        FAILED(hr = ReadText(s, name, kMaxNameUnits)) || FAILED(hr = ReadValue(s.Get(), flags)))
        return hr;
    std::vector<PropertyEntry> entries;
    if (FAILED(hr = m_props.Read(stg, entries)))
        return hr;
    m_id = id;
    m_name = std::move(name);
    m_flags = flags;
    m_props.Adopt(std::move(entries));
    if (typeID != m_typeID || !m_typeInfo) {
        m_typeID = typeID;
        m_typeInfo = nullptr;
        ReleaseModules();
        if (m_site)
            SetSite(m_site.Get(), m_cookie);
    }
    if (m_typeInfo) {
        kv::Bstr typeName;
        if (SUCCEEDED(m_typeInfo->GetTypeName(&typeName)))
            m_typeName = ToU16(typeName.Get());
    }
    m_modified = true;
    return S_OK;
}

// ---- undo -----------------------------------------------------------------

HRESULT CMaster::GetUndoID(IUndoBuffer* buf, int* id) noexcept
{
    if (!id)
        return E_INVALIDARG;
    if (m_undoID == 0 && buf) {
        HRESULT hr = buf->NewObjectID(&m_undoID);
        if (FAILED(hr))
            return hr;
    }
    *id = m_undoID;
    return S_OK;
}

HRESULT CMaster::SetUndoID(int id) noexcept
{
    m_undoID = id;
    return S_OK;
}

HRESULT CMaster::SaveUndo(IUndoBuffer* buf, int flags) noexcept
{
    if (!buf)
        return E_INVALIDARG;
    HRESULT hr = S_OK;
    if (m_undoID == 0 && FAILED(hr = buf->NewObjectID(&m_undoID)))
        return hr;
    if (m_modified || !(flags & UNDO_SAVE_IF_MODIFIED)) {
        if ((flags & UNDO_BEGIN_OBJECT) && FAILED(hr = buf->BeginObject(m_undoID)))
            return hr;
        int32_t f = m_flags;
        try {
            std::u16string name = m_name;
            if (FAILED(hr = buf->Write(&kMasterVersion, 1)) || FAILED(hr = buf->Write(&m_id, sizeof m_id)) ||
                FAILED(hr = buf->Write(&m_typeID, sizeof m_typeID)) || FAILED(hr = buf->WriteString(name.c_str())) ||
                FAILED(hr = buf->Write(&f, sizeof f)) || FAILED(hr = m_props.WriteUndo(buf)))
                return hr;
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        m_modified = false;
    }
    return m_props.SaveChildrenUndo(buf, flags);
}

HRESULT CMaster::LoadUndo(IUndoStorage* st, int flags) noexcept
{
    if (!st)
        return E_POINTER;
    std::vector<int> recreated;
    if ((flags & UNDO_LOAD_ALWAYS) || st->HasObject(m_undoID) == S_OK) {
        kv::ComPtr<IUndoBuffer> buf;
        HRESULT hr = st->OpenObject(m_undoID, &buf);
        if (FAILED(hr))
            return hr;
        BYTE version = 0;
        GUID id{}, typeID{};
        LPWSTR name = nullptr;
        int32_t f = 0;
        if (FAILED(hr = buf->Read(&version, 1)) || FAILED(hr = buf->Read(&id, sizeof id)) ||
            FAILED(hr = buf->Read(&typeID, sizeof typeID)) || FAILED(hr = buf->ReadString(&name)) ||
            FAILED(hr = buf->Read(&f, sizeof f)))
            return hr;
        if (version != kMasterVersion)
            return E_FAIL;
        std::vector<PropertyEntry> entries;
        if (FAILED(hr = m_props.ReadUndo(buf, entries, recreated)))
            return hr;
        try {
            std::u16string n = name ? std::u16string(name) : std::u16string();
            bool changed = n != m_name || id != m_id;
            m_name = std::move(n);
            m_id = id;
            m_flags = f;
            m_typeID = typeID;
            m_props.Adopt(std::move(entries));
            if (!m_typeInfo && m_site)
                SetSite(m_site.Get(), m_cookie);
            if (changed)
                Post(EK_MASTER_CHANGED, GUID{}, {});
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        m_modified = false;
    }
    return m_props.LoadChildrenUndo(st, flags, recreated);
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
    if (e.kind != EK_CELL_CHANGED)
        m_modified = true;
    ChangeItem c;
    c.kind = e.kind;
    c.form = FormID();
    c.master = m_id;
    c.property = m_props.At(index).id;
    c.object = e.line;
    c.code = e.kind == EK_CELL_CHANGED ? e.code : 0;
    c.param1 = e.kind == EK_LINE_INSERTED ? e.code : 0;
    c.line = e.lineObject;
    try {
        c.payload = e.payload;
    } catch (...) {
        return;
    }
    PostChange(c);
}

HRESULT CMaster::OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept
{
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

HRESULT CMaster::OwnerMasterProperty(LPCOLESTR name, _IData** out) noexcept
{
    int i = m_props.FindByName(name);
    if (i < 0 || m_props.At(size_t(i)).type != PROPERTY_DATA_CELL)
        return E_INVALIDARG;
    *out = m_props.At(size_t(i)).cell.Get();
    if (*out)
        (*out)->AddRef();
    return S_OK;
}

HRESULT CMaster::OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept
{
    return m_site ? m_site->GetFormProperty(name, out) : E_FAIL;
}

}  // namespace kvhost
