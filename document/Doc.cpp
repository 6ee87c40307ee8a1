/*
 * Implements the document's root object on COM structured storage, the site objects through which
 * its type and form managers call back, and the property objects and enumerator it hands out.
 * FinalConstruct creates both managers and gives them sites; FinalRelease cuts those links again.
 * Load reads the type manager first and ends by rebuilding properties, modules and pages from the
 * document type found there, since Save does not write them itself. An undo record holds the
 * managers' undo IDs next to the document's own state, so that restoring it also selects the
 * managers' matching states.
 */
#include "Doc.h"

#include "FormManager.h"
#include "common/Guarded.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <set>

namespace doc {

namespace {

const char16_t kTypeManagerStorage[] = u"TypeManager";
const char16_t kDocDataStream[] = u"DocData";
const char16_t kFormManagerStorage[] = u"FormManager";
// Compound files require STGM_SHARE_EXCLUSIVE for elements opened inside a parent storage, so both
// modes carry it.
constexpr DWORD kWriteMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kReadStorageMode = STGM_TRANSACTED | STGM_SHARE_EXCLUSIVE | STGM_READ;
// Load checks that this byte is present and ignores its value, so the stream acts as a marker that
// the document was written.
constexpr uint8_t kDocDataByte = 1;
// First byte of an undo record. LoadUndo has to consume it before it can reach the description.
constexpr uint8_t kUndoVersion = 1;

// Creates the storage only when the open reports that the name is missing. Any other failure, such
// as a denied or already open element, is returned as it is, so existing contents are not replaced
// because of a passing error.
HRESULT OpenOrCreateStorage(IStorage* stg, const char16_t* name, IStorage** out) noexcept
{
    HRESULT hr = stg->OpenStorage(name, nullptr, kWriteMode, nullptr, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStorage(name, kWriteMode, 0, 0, out);
    return hr;
}

// The stream counterpart of OpenOrCreateStorage. An existing stream is not truncated: writing
// starts at offset 0 and overwrites what is there.
HRESULT OpenOrCreateStream(IStorage* stg, const char16_t* name, IStream** out) noexcept
{
    HRESULT hr = stg->OpenStream(name, nullptr, kWriteMode, 0, out);
    if (hr == STG_E_FILENOTFOUND)
        hr = stg->CreateStream(name, kWriteMode, 0, 0, out);
    return hr;
}

// Frees a task-allocator GUID array when it goes out of scope.
struct UuidHolder {
    // Starts zeroed, so a holder that was never filled frees a null pointer, which CoTaskMemFree
    // ignores. The holder owns the array; copying it would free the same block twice.
    CAUUID ids{};
    ~UuidHolder() { CoTaskMemFree(ids.pElems); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Life

HRESULT CDoc::FinalConstruct() noexcept
{
    // A fresh ID for each object. Save does not store it, so loading one file into two documents
    // gives two different IDs.
    CoCreateGuid(&m_DocID);
    KV_TRY(common::Guarded([&] {
        // The site is created before the manager that receives it. It holds a plain pointer back
        // to this document, which FinalRelease clears.
        HRESULT hr = kv::CreateObject(m_pTMSite.ReleaseAndGetAddressOf(), this);
        if (FAILED(hr))
            return hr;
        hr = CoCreateInstance(CLSID_DocumentTypeManager, nullptr, CLSCTX_ALL, ITypeManager2::iid,
                              m_pTypeMgr.PutVoid());
        if (FAILED(hr))
            return hr;
        // A success code with a null pointer still counts as failure, because Save and
        // RebuildFromDocType use the manager without testing it.
        if (!m_pTypeMgr)
            return E_FAIL;
        m_pTypeMgr->Init();
        m_pTypeMgr->SetSite(m_pTMSite);
        hr = CoCreateInstance(CLSID_QMFormManager, nullptr, CLSCTX_ALL, IFormManager::iid, m_pFormMgr.PutVoid());
        if (FAILED(hr))
            return hr;
        if (!m_pFormMgr)
            return E_FAIL;
        hr = kv::CreateObject(m_pFormMgrSite.ReleaseAndGetAddressOf(), this);
        if (FAILED(hr))
            return hr;
        m_pFormMgr->SetSite(m_pFormMgrSite);
        return S_OK;
    }, E_OUTOFMEMORY));
    // The event service is optional: if it cannot be created the document still works, and
    // CTMSite::OnTypeInfoChanged then answers E_FAIL.
    if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid,
                                m_pEventService.PutVoid())))
        m_pEventService = nullptr;
    if (m_pEventService)
        m_pEventService->Advise(this);
    return S_OK;
}

// Undoes the links made in FinalConstruct. Pointers are tested first, since the event service is
// optional and construction can stop partway.
void CDoc::FinalRelease() noexcept
{
    if (m_pEventService)
        m_pEventService->Unadvise(this);
    if (m_pFormMgr)
        m_pFormMgr->SetSite(nullptr);
    if (m_pTypeMgr)
        m_pTypeMgr->SetSite(nullptr);
    // The site objects are reference counted and may outlive the document if someone else still
    // holds them. Clearing their back pointers makes later calls return a plain result instead of
    // touching a destroyed document.
    if (m_pTMSite)
        m_pTMSite->Detach();
    if (m_pFormMgrSite)
        m_pFormMgrSite->Detach();
    DetachProperties();
}

// Defined here because the site classes are only forward declared where CDoc is defined, and its
// smart pointers need the complete types to release them.
CDoc::~CDoc() = default;

// ---------------------------------------------------------------------------
// IDocument, IQMDocument

HRESULT CDoc::GetID(GUID* pID) noexcept
{
    if (!pID)
        return E_INVALIDARG;
    *pID = m_DocID;
    return S_OK;
}

HRESULT CDoc::GetTypeID(GUID* pTypeID) noexcept
{
    if (!pTypeID)
        return E_INVALIDARG;
    *pTypeID = CLSID_QMDocument;
    return S_OK;
}

// The output is cleared before the manager is looked at, so a caller that gets E_FAIL also sees
// null.
HRESULT CDoc::GetTypeManager(ITypeManager2** pp) noexcept
{
    if (!pp)
        return E_INVALIDARG;
    *pp = nullptr;
    return m_pTypeMgr ? m_pTypeMgr.CopyTo(pp) : E_FAIL;
}

HRESULT CDoc::GetFormManager(IFormManager** pp) noexcept
{
    if (!pp)
        return E_INVALIDARG;
    *pp = nullptr;
    return m_pFormMgr ? m_pFormMgr.CopyTo(pp) : E_FAIL;
}

// First step of Load, also callable on its own. It refreshes the type manager alone; properties,
// modules and pages stay as they were until Load reaches RebuildFromDocType. A missing storage is
// an error here, not a reason to create one.
HRESULT CDoc::LoadTypeManager(IStorage* pDocStg) noexcept
{
    if (!pDocStg)
        return E_INVALIDARG;
    kv::ComPtr<IStorage> stg;
    HRESULT hr = pDocStg->OpenStorage(kTypeManagerStorage, nullptr, kReadStorageMode, nullptr, 0, &stg);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IPersistStorage> persist;
    if (!m_pTypeMgr || m_pTypeMgr->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
        return E_FAIL;
    return persist->Load(stg);
}

// Returns the IDs in list order in a task-allocated array that the caller must free with
// CoTaskMemFree. A document without properties succeeds with a zero count and a null pointer.
HRESULT CDoc::GetPropertyIDs(tagCAUUID* pIDs) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    *pIDs = {};
    if (m_Properties.empty())
        return S_OK;
    // A GUID takes 16 bytes, so three properties need 48.
    auto* ids = static_cast<GUID*>(CoTaskMemAlloc(m_Properties.size() * sizeof(GUID)));
    if (!ids)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < m_Properties.size(); ++i)
        ids[i] = m_Properties[i].id;
    // The count and pointer are set together after the array is filled, so running out of memory
    // leaves the caller's structure zeroed.
    pIDs->cElems = ULONG(m_Properties.size());
    pIDs->pElems = ids;
    return S_OK;
}

// Wraps a record in a new CProperty. The index is not checked here: the lookups below pass one
// from their own loop, and CPropEnum compares it with the list size first. The keeper is the
// object the property holds on to for its lifetime.
HRESULT CDoc::MakeProperty(size_t index, IUnknown* keeper, IProperty** ppProp) noexcept
{
    return common::Guarded([&] {
        return kv::CreateInstance<CProperty>(IProperty::iid, reinterpret_cast<void**>(ppProp), keeper,
                                             m_Properties[index]);
    }, E_OUTOFMEMORY);
}

// The enumerator reads the live property list and keeps no snapshot, so a Load during enumeration
// changes what it returns next.
HRESULT CDoc::GetPropertyEnum(IEnumProperty** ppEnum) noexcept
{
    if (!ppEnum)
        return E_INVALIDARG;
    return kv::CreateInstance<CPropEnum>(IEnumProperty::iid, reinterpret_cast<void**>(ppEnum), this);
}

// An unknown ID and an empty property list give the same E_INVALIDARG. AddProperty refuses
// duplicate IDs, so at most one record can match.
HRESULT CDoc::GetPropertyByID(GUID guidID, IProperty** ppProp) noexcept
{
    if (!ppProp || m_Properties.empty())
        return E_INVALIDARG;
    for (size_t i = 0; i < m_Properties.size(); ++i)
        if (m_Properties[i].id == guidID)
            return MakeProperty(i, static_cast<IQMDocument*>(this), ppProp);
    return E_INVALIDARG;
}

// Names, unlike IDs, are not checked for duplicates when properties are added, so the first match
// in list order wins.
HRESULT CDoc::GetPropertyByName(BSTR bstrName, IProperty** ppProp) noexcept
{
    if (!ppProp || !bstrName)
        return E_INVALIDARG;
    // The length comes from the BSTR prefix, not from a search for a terminator, so embedded null
    // characters take part in the comparison.
    std::u16string_view name(bstrName, SysStringLen(bstrName));
    for (size_t i = 0; i < m_Properties.size(); ++i)
        if (EqualsLatinNoCase(m_Properties[i].name.View(), name))
            return MakeProperty(i, static_cast<IQMDocument*>(this), ppProp);
    return E_INVALIDARG;
}

HRESULT CDoc::GetModuleByName(BSTR bstrName, IDispatch** ppModule) noexcept
{
    // A null BSTR conventionally stands for an empty string, so it is searched for as zero-length
    // text and not rejected.
    std::u16string_view name(bstrName ? bstrName : u"", bstrName ? SysStringLen(bstrName) : 0);
    for (const SDocModule& m : m_Modules)
        if (EqualsLatinNoCase(m.name.View(), name)) {
            // The first name match ends the search. A module that is listed but has no object
            // gives E_FAIL, which lets the caller tell it from an unknown name, reported as
            // E_INVALIDARG.
            if (!m.object)
                return E_FAIL;
            if (!ppModule)
                return E_POINTER;
            return m.object.CopyTo(ppModule);
        }
    return E_INVALIDARG;
}

HRESULT CDoc::GetCurrentDocVersion(int* piVersion) noexcept
{
    if (!piVersion)
        return E_INVALIDARG;
    *piVersion = m_iDocVersion;
    return S_OK;
}

HRESULT CDoc::SetCurrentDocVersion(int iVersion) noexcept
{
    m_iDocVersion = iVersion;
    return S_OK;
}

// ---------------------------------------------------------------------------
// IPersistStorage

HRESULT CDoc::GetClassID(CLSID* pClassID) noexcept
{
    if (!pClassID)
        return E_INVALIDARG;
    *pClassID = CLSID_QMDocument;
    return S_OK;
}

// Writes the type manager, the marker stream and the form manager, stopping at the first failure.
// The root itself is not committed here, so a caller that opened it in transacted mode must do
// that.
HRESULT CDoc::Save(IStorage* root, BOOL) noexcept
{
    if (!root)
        return E_INVALIDARG;
    HRESULT hr;
    {
        // The separate blocks release each element before the next one is opened. Elements are
        // opened exclusively, so one held longer than needed could not be opened again meanwhile.
        kv::ComPtr<IStorage> stg;
        if (FAILED(hr = OpenOrCreateStorage(root, kTypeManagerStorage, &stg)))
            return hr;
        kv::ComPtr<IPersistStorage> persist;
        if (m_pTypeMgr->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = persist->Save(stg, TRUE)) || FAILED(hr = stg->Commit(STGC_DEFAULT)))
            return hr;
    }
    {
        kv::ComPtr<IStream> data;
        if (FAILED(hr = OpenOrCreateStream(root, kDocDataStream, &data)))
            return hr;
        ULONG written = 0;
        if (FAILED(hr = data->Write(&kDocDataByte, 1, &written)))
            return hr;
        // A stream may report success after a short write, so the byte count is checked as well.
        if (written != 1)
            return STG_E_WRITEFAULT;
    }
    {
        kv::ComPtr<IStorage> stg;
        if (FAILED(hr = OpenOrCreateStorage(root, kFormManagerStorage, &stg)))
            return hr;
        kv::ComPtr<IPersistStorage> persist;
        if (m_pFormMgr->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = persist->Save(stg, TRUE)) || FAILED(hr = stg->Commit(STGC_DEFAULT)))
            return hr;
    }
    return S_OK;
}

// The type manager must be loaded before the form manager, whose site answers type lookups from
// it. The rebuild comes last, so a failure in an earlier step returns with the old property list
// still in place.
HRESULT CDoc::Load(IStorage* root) noexcept
{
    if (!root)
        return E_INVALIDARG;
    HRESULT hr = LoadTypeManager(root);
    if (FAILED(hr))
        return hr;
    {
        kv::ComPtr<IStream> data;
        if (FAILED(hr = root->OpenStream(kDocDataStream, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, 0, &data)))
            return hr;
        uint8_t byte = 0;
        ULONG read = 0;
        if (FAILED(hr = data->Read(&byte, 1, &read)))
            return hr;
        if (read != 1)
            return STG_E_READFAULT;  // the byte's value is not examined, its absence is damage
    }
    {
        kv::ComPtr<IStorage> stg;
        // Opened without the creating fallback that Save uses: a root that lacks this storage
        // fails to load.
        if (FAILED(hr = root->OpenStorage(kFormManagerStorage, nullptr, kReadStorageMode, nullptr, 0, &stg)))
            return hr;
        kv::ComPtr<IPersistStorage> persist;
        if (m_pFormMgr->QueryInterface(IID_IPersistStorage, persist.PutVoid()) != S_OK)
            return E_FAIL;
        if (FAILED(hr = persist->Load(stg)))
            return hr;
    }
    return RebuildFromDocType();
}

// ---------------------------------------------------------------------------
// Properties, modules and pages from the document type

void CDoc::DetachProperties() noexcept
{
    // Properties already handed out share these data objects and may keep them alive after the
    // list is cleared, so their site links are cut first.
    for (SDocProperty& p : m_Properties) {
        // The cell is held as _IData, but SetSite is called through IData, hence the query.
        kv::ComPtr<IData> data;
        if (p.dataCell && p.dataCell->QueryInterface(IID_IData, data.PutVoid()) == S_OK)
            data->SetSite(nullptr, 0);
        if (p.dataSet)
            p.dataSet->SetSite(nullptr, 0);
    }
    m_Properties.clear();
}

// Builds the record in a local and appends it as the last step, so a failure at any point leaves
// the list unchanged. Types other than data cell and data set are added with neither data object.
HRESULT CDoc::AddProperty(IPropertyInfo* info) noexcept
{
    return common::Guarded([&] {
        SDocProperty p;
        if (FAILED(info->GetID(&p.id)))
            return E_FAIL;
        // Rejecting a repeated ID keeps GetPropertyByID unambiguous; the record added first stays.
        for (const SDocProperty& q : m_Properties)
            if (q.id == p.id)
                return E_FAIL;
        if (FAILED(info->GetType(&p.iType)) || FAILED(info->GetName(&p.name)))
            return E_FAIL;
        if (!p.name)
            p.name = kv::Bstr(u"");
        // The result is not checked, so a property whose flags cannot be read is still added.
        info->GetFlags(&p.iFlags);
        HRESULT hr;
        // The document type names the class of the cell and supplies its initial value as a
        // stream. Both are required: without a value to load, the property is refused.
        if (p.iType == PROPERTY_DATA_CELL) {
            CLSID clsid{};
            if (FAILED(info->GetDataTypeCLSID(&clsid)))
                return E_FAIL;
            if (FAILED(hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID__IData, p.dataCell.PutVoid())))
                return hr;
            kv::ComPtr<IData> data;
            if (!p.dataCell || p.dataCell->QueryInterface(IID_IData, data.PutVoid()) != S_OK)
                return E_NOINTERFACE;
            kv::ComPtr<IStream> init;
            if (FAILED(hr = info->GetInitValue(&init)))
                return hr;
            if (!init)
                return E_FAIL;
            if (FAILED(hr = data->Load(init)))
                return hr;
        } else if (p.iType == PROPERTY_DATA_SET) {
            // The line's structure comes from the type manager, so that manager has to be loaded
            // already. The lookup precedes creation, and an unknown line type fails before a line
            // object exists.
            GUID lineType{};
            info->GetDataSetTypeID(&lineType);
            kv::ComPtr<ILineTypeInfo> lineInfo;
            if (FAILED(hr = m_pTypeMgr->GetLineTypeInfo(lineType, &lineInfo)))
                return hr;
            if (FAILED(hr = CoCreateInstance(CLSID_QMLine, nullptr, CLSCTX_ALL, IID_ILine, p.dataSet.PutVoid())))
                return hr;
            if (!p.dataSet)
                return E_FAIL;
            if (FAILED(hr = p.dataSet->Init(lineInfo)))
                return hr;
        }
        m_Properties.push_back(std::move(p));
        return S_OK;
    }, E_OUTOFMEMORY);
}

// Replaces the type-derived state with what the loaded document type describes. Failing to get the
// type fails the call before anything is changed.
HRESULT CDoc::RebuildFromDocType() noexcept
{
    kv::ComPtr<IDocTypeInfo> info;
    if (FAILED(m_pTypeMgr->GetDocTypeInfo(&info)) || !info)
        return E_FAIL;
    KV_TRY(common::Guarded([&] {
        info->GetFlags(&m_iDocFlags);
        kv::Bstr description;
        info->GetDescription(&description);
        m_Description = description.Str();

        // Old records must go first, otherwise AddProperty would refuse the same IDs as duplicates
        // when a document is loaded again.
        DetachProperties();
        UuidHolder ids;
        // Property failures do not stop the load. If five IDs are listed and the third one's data
        // class cannot be created, the document ends up with the other four; if the list itself
        // cannot be read, it has none.
        if (SUCCEEDED(info->GetPropertyIDs(&ids.ids)))
            for (ULONG i = 0; i < ids.ids.cElems; ++i) {
                kv::ComPtr<IPropertyInfo> p;
                if (SUCCEEDED(info->GetPropertyInfo(ids.ids.pElems[i], &p)) && p)
                    AddProperty(p);
            }

        m_Modules = common::ReadTypeModules(info.Get());
        m_PropPages = common::ReadTypePages(info.Get());
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CDoc::GetPages(CAUUID* pPages) noexcept
{
    if (!pPages)
        return E_INVALIDARG;
    *pPages = {};
    return common::Guarded([&] {
        // The set drops duplicate pages and returns the rest in GUID order, not in the order of
        // the document type. If it is empty, the default page is used, so there is something to
        // show.
        std::set<GUID> pages = common::ResolveTypePages(m_PropPages);
        if (pages.empty())
            pages.insert(CLSID_QMDocDefPropPage);
        return common::CopyTypePages(pages, pPages);
    }, E_OUTOFMEMORY);
}

// ---------------------------------------------------------------------------
// IPersistUndo

HRESULT CDoc::GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept
{
    return m_Undo.GetID(pBuffer, piID);
}

HRESULT CDoc::SetUndoID(int iID) noexcept
{
    return m_Undo.SetID(iID);
}

HRESULT CDoc::SaveUndo(IUndoBuffer* buf, int flags) noexcept
{
    auto tmUndo = m_pTypeMgr.As<IPersistUndo>();
    auto fmUndo = m_pFormMgr.As<IPersistUndo>();
    // The record: the version, the description, the document flags and the
    // undo IDs of the type and form managers, which save their own records.
    HRESULT hr = m_Undo.Save(buf, flags, [&](IUndoBuffer* record) {
        // An ID stays 0 when the manager offers no IPersistUndo; the field is still written, which
        // keeps the record layout fixed.
        int32_t tmID = 0, fmID = 0;
        if (tmUndo)
            tmUndo->GetUndoID(record, &tmID);
        if (fmUndo)
            fmUndo->GetUndoID(record, &fmID);
        common::ByteWriter w(record);
        // The string below goes straight to the record and bypasses the writer, so a failed
        // version byte has to be caught before it. LoadUndo must read the fields in this same
        // order: version, description, flags, type manager ID, form manager ID.
        w.U8(kUndoVersion);
        if (FAILED(w.Status()))
            return w.Status();
        KV_TRY(record->WriteString(m_Description.c_str()));
        w.I32(m_iDocFlags);
        w.I32(tmID);
        w.I32(fmID);
        return w.Status();
    });
    if (FAILED(hr))
        return hr;
    // The managers add their own records after the document's record has been saved successfully.
    if (tmUndo && FAILED(hr = tmUndo->SaveUndo(buf, flags)))
        return hr;
    if (fmUndo && FAILED(hr = fmUndo->SaveUndo(buf, flags)))
        return hr;
    return S_OK;
}

// Restores the document's record first, because it supplies the undo IDs that the managers must
// have before their own LoadUndo calls.
HRESULT CDoc::LoadUndo(IUndoStorage* st, int flags) noexcept
{
    auto tmUndo = m_pTypeMgr.As<IPersistUndo>();
    auto fmUndo = m_pFormMgr.As<IPersistUndo>();
    HRESULT hr = m_Undo.Load(st, flags, [&](IUndoBuffer* rec) {
        common::ByteReader r(rec);
        uint8_t version = 0;
        LPWSTR description = nullptr;
        int32_t docFlags = 0, tmID = 0, fmID = 0;
        if (!r.U8(version))
            return r.Status();
        KV_TRY(rec->ReadString(&description));
        m_Description = description ? description : u"";
        // The three integers go into locals first, so a record that ends early leaves the flags
        // and the managers' IDs untouched.
        if (!r.I32(docFlags) || !r.I32(tmID) || !r.I32(fmID))
            return r.Status();
        m_iDocFlags = docFlags;
        if (tmUndo)
            tmUndo->SetUndoID(tmID);
        if (fmUndo)
            fmUndo->SetUndoID(fmID);
        // The state now equals the stored record, so there is no change left to save.
        m_Undo.modified = false;
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    if (tmUndo && FAILED(hr = tmUndo->LoadUndo(st, flags)))
        return hr;
    if (fmUndo && FAILED(hr = fmUndo->LoadUndo(st, flags)))
        return hr;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Sites

HRESULT CTMSite::OnTypeInfoChanged() noexcept
{
    // After Detach there is no document to report for, which counts as success. A live document
    // without an event service is an error.
    if (!m_pDoc)
        return S_OK;
    IEventService* events = m_pDoc->EventService();
    if (!events)
        return E_FAIL;
    kv::ComPtr<IEventItem> item;
    if (FAILED(events->CreateItem(&item)) || !item)
        return E_FAIL;
    item->SetKind(EK_TYPE_INFO_CHANGED);
    return events->PostEvent(item);
}

HRESULT CFormManagerSiteObject::GetLineTypeInfo(GUID id, ILineTypeInfo** pp) noexcept
{
    if (!pp)
        return E_POINTER;
    ITypeManager2* tm = TypeManager();
    return tm ? tm->GetLineTypeInfo(id, pp) : E_FAIL;
}

// Lookups by name go through every type in order and compare names as the
// user's locale does, with letter case counting.
template <class Info, class GetIDs, class GetInfo>
static HRESULT FindByName(ITypeManager2* tm, BSTR name, Info** pp, GetIDs getIDs, GetInfo getInfo) noexcept
{
    // The member pointers let one loop serve line, master and form types. The holder frees the ID
    // array on every return path.
    UuidHolder ids;
    HRESULT hr = (tm->*getIDs)(&ids.ids);
    if (FAILED(hr))
        return hr;
    for (ULONG i = 0; i < ids.ids.cElems; ++i) {
        kv::ComPtr<Info> info;
        kv::Bstr typeName;
        // A type that cannot be read is skipped, so one broken entry does not hide the ones after
        // it.
        if (FAILED((tm->*getInfo)(ids.ids.pElems[i], &info)) || !info || FAILED(info->GetTypeName(&typeName)))
            continue;
        // The first match wins and its reference passes to the caller through Detach. Without a
        // match the output is not written.
        if (VarBstrCmp(typeName, name, 0, 0) == VARCMP_EQ) {
            *pp = info.Detach();
            return S_OK;
        }
    }
    return E_INVALIDARG;
}

HRESULT CFormManagerSiteObject::GetLineTypeInfoByName(BSTR name, ILineTypeInfo** pp) noexcept
{
    if (!pp)
        return E_POINTER;
    ITypeManager2* tm = TypeManager();
    if (!tm)
        return E_FAIL;
    return FindByName(tm, name, pp, &ITypeManager2::GetLineTypeIDs, &ITypeManager2::GetLineTypeInfo);
}

// The manager is tested before the output pointer, so a detached site answers E_FAIL even when the
// pointer is null.
HRESULT CFormManagerSiteObject::GetMasterTypeInfo(GUID id, IMasterTypeInfo** pp) noexcept
{
    ITypeManager2* tm = TypeManager();
    if (!tm)
        return E_FAIL;
    return pp ? tm->GetMasterTypeInfo(id, pp) : E_INVALIDARG;
}

HRESULT CFormManagerSiteObject::GetMasterTypeInfoByName(BSTR name, IMasterTypeInfo** pp) noexcept
{
    ITypeManager2* tm = TypeManager();
    if (!tm)
        return E_FAIL;
    if (!pp)
        return E_INVALIDARG;
    return FindByName(tm, name, pp, &ITypeManager2::GetMasterTypeIDs, &ITypeManager2::GetMasterTypeInfo);
}

HRESULT CFormManagerSiteObject::GetFormTypeInfo(GUID id, IFormTypeInfo** pp) noexcept
{
    ITypeManager2* tm = TypeManager();
    if (!tm)
        return E_FAIL;
    return pp ? tm->GetFormTypeInfo(id, pp) : E_INVALIDARG;
}

HRESULT CFormManagerSiteObject::GetFormTypeInfoByName(BSTR name, IFormTypeInfo** pp) noexcept
{
    ITypeManager2* tm = TypeManager();
    if (!tm)
        return E_FAIL;
    if (!pp)
        return E_INVALIDARG;
    return FindByName(tm, name, pp, &ITypeManager2::GetFormTypeIDs, &ITypeManager2::GetFormTypeInfo);
}

// Returns the document with a reference added, which the caller must release. The cast goes
// through IQMDocument because CDoc inherits IUnknown from several interfaces and a direct
// conversion would be ambiguous.
HRESULT CFormManagerSiteObject::GetHost(IUnknown** pp) noexcept
{
    if (!pp)
        return E_POINTER;
    *pp = nullptr;
    if (!m_pDoc)
        return E_FAIL;
    *pp = static_cast<IQMDocument*>(m_pDoc);
    (*pp)->AddRef();
    return S_OK;
}

// ---------------------------------------------------------------------------
// CProperty, CPropEnum

HRESULT CProperty::GetID(GUID* p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = m_Record.id;
    return S_OK;
}

HRESULT CProperty::GetType(int* p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = m_Record.iType;
    return S_OK;
}

HRESULT CProperty::GetName(BSTR* p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = m_Record.name ? m_Record.name.Copy() : nullptr;
    return S_OK;
}

HRESULT CProperty::GetFlags(int* p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = m_Record.iFlags;
    return S_OK;
}

// The output is cleared first, so asking a property of another type yields null along with E_FAIL.
// The cell is the document's own object, not a copy, and changes to it are shared.
HRESULT CProperty::GetDataCell(_IData** p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = nullptr;
    return m_Record.iType == PROPERTY_DATA_CELL ? m_Record.dataCell.CopyTo(p) : E_FAIL;
}

HRESULT CProperty::GetDataSet(ILine** p) noexcept
{
    if (!p)
        return E_INVALIDARG;
    *p = nullptr;
    return m_Record.iType == PROPERTY_DATA_SET ? m_Record.dataSet.CopyTo(p) : E_FAIL;
}

// Hands out one property per call and returns S_FALSE at the end. The list size is read anew on
// each call, because a Load may have shortened the list.
HRESULT CPropEnum::Next(ULONG, IProperty** rgelt, ULONG*) noexcept
{
    if (!rgelt)
        return E_INVALIDARG;
    if (m_Pos >= m_pDoc->Properties().size())
        return S_FALSE;
    HRESULT hr = m_pDoc->MakeProperty(m_Pos, m_pKeeper, rgelt);
    // The position moves only on success, so a failed call can be repeated for the same property.
    if (SUCCEEDED(hr))
        ++m_Pos;
    return hr;
}

// Independent of Next: the position is neither used nor moved. Negative indexes are rejected
// before the cast, which would turn them into huge values; with three properties, 0 to 2 are
// valid.
HRESULT CPropEnum::GetAt(int iIndex, IProperty** ppProp) noexcept
{
    if (!ppProp || iIndex < 0 || size_t(iIndex) >= m_pDoc->Properties().size())
        return E_INVALIDARG;
    return m_pDoc->MakeProperty(size_t(iIndex), m_pKeeper, ppProp);
}

}  // namespace doc
