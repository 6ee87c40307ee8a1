// FormObject ("Stavel4.FormObject"): a data form of a plan. It holds its
// masters in display order and the properties of its type, stores both in
// the form's storage, takes part in undo, and reports every change of its
// own as change items.
#pragma once

#include "PropertySet.h"
#include "TypeParts.h"

#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

namespace kvhost {

class CForm;

// The site a form gives each of its masters; it points back at the form
// without holding it.
class CMasterSiteObject : public kv::ComImpl<CMasterSiteObject, IMasterSite, IMasterTypeSource> {
public:
    explicit CMasterSiteObject(CForm* form) : m_form(form) {}
    void Detach() noexcept { m_form = nullptr; }

    HRESULT GetHost(IUnknown** form) noexcept override;
    HRESULT GetFormID(GUID* id) noexcept override;
    HRESULT GetLineTypeInfo(ULONG cookie, GUID id, ILineTypeInfo** info) noexcept override;
    HRESULT GetLineTypeInfoByName(ULONG cookie, LPCOLESTR name, ILineTypeInfo** info) noexcept override;
    HRESULT GetFormProperty(LPCOLESTR name, _IData** data) noexcept override;
    HRESULT GetLevel(ULONG cookie, int* level) noexcept override;
    HRESULT OnMasterChanged(ULONG cookie) noexcept override;
    HRESULT GetMasterTypeInfo(GUID typeID, IMasterTypeInfo** info) noexcept override;

protected:
    ~CMasterSiteObject() override = default;

private:
    CForm* m_form;
};

class CForm : public kv::ComImpl<CForm, IForm, _IForm, ISpecifyPropertyPages, IPersistStorage, IPersistUndo>,
              public PropertyOwner {
public:
    static std::span<const kv::DispMember> DispTable();

    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // IForm
    HRESULT GetID(GUID* id) noexcept override;
    HRESULT SetID(GUID id) noexcept override;
    HRESULT GetType(GUID* typeID) noexcept override;
    HRESULT GetTypeInfo(IFormTypeInfo** info) noexcept override;
    using ComImpl::GetTypeInfo;
    HRESULT GetName(BSTR* name) noexcept override;
    HRESULT SetName(LPCOLESTR name) noexcept override;
    HRESULT GetFlags(int* flags) noexcept override;
    HRESULT GetHost(IUnknown** formManager) noexcept override;
    HRESULT Init(IFormTypeInfo* info, int flags) noexcept override;
    HRESULT SetSite(IUnknown* site, ULONG cookie) noexcept override;
    HRESULT Recalc(IUnknown* context) noexcept override;
    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept override;
    HRESULT GetMasterIndex(GUID id, int* index) noexcept override;
    HRESULT GetMasterCount(int* count) noexcept override;
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override;
    HRESULT GetMaster(GUID id, IMaster** master) noexcept override;
    HRESULT InsertMaster(INSERT_MASTER_STRUCT* s) noexcept override;
    HRESULT RemoveMaster(GUID id, IMaster** removed) noexcept override;
    HRESULT MoveMaster(GUID id, GUID posID, int pos) noexcept override;
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override;
    HRESULT GetPropertyCount(int* count) noexcept override;
    HRESULT GetPropertyByID(GUID id, IProperty** property) noexcept override;
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept override;

    // _IForm
    HRESULT get_ID(BSTR* id) noexcept override;
    HRESULT get_Name(BSTR* name) noexcept override;
    HRESULT put_Name(BSTR name) noexcept override;
    HRESULT get_TypeName(BSTR* name) noexcept override;
    HRESULT get_MasterCount(int* count) noexcept override;
    HRESULT get_Master(VARIANT index, IDispatch** master) noexcept override;
    HRESULT get_Property(BSTR name, VARIANT* value) noexcept override;
    HRESULT get_ChangeContext(IDispatch** context) noexcept override;
    HRESULT get_Modules(_IExtModules** modules) noexcept override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) noexcept override;

    // IPersistStorage, IPersistUndo
    HRESULT GetClassID(CLSID* clsid) noexcept override;
    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT Load(IStorage* stg) noexcept override;
    HRESULT Save(IStorage* stg, BOOL sameAsLoad) noexcept override;
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }
    HRESULT GetUndoID(IUndoBuffer* buf, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buf, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* st, int flags) noexcept override;

    // PropertyOwner
    void OnPropertyDataChanged(size_t index) noexcept override;
    void OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept override;
    HRESULT OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept override;
    HRESULT OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept override;
    IUnknown* OwnerUnknown() noexcept override { return GetUnknown(); }
    HRESULT OwnerMasterProperty(LPCOLESTR name, _IData** out) noexcept override;
    HRESULT OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept override;

    // For the masters' site.
    GUID ID() const noexcept { return m_id; }
    void MarkModified() noexcept { m_modified = true; }
    HRESULT MasterTypeInfo(const GUID& id, IMasterTypeInfo** out) noexcept;

protected:
    ~CForm() override = default;

private:
    struct MasterEntry {
        kv::ComPtr<IMaster> master;
        ULONG cookie = 0;
    };

    int FindMaster(const GUID& id) const noexcept;
    HRESULT MasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** out) noexcept;
    HRESULT FormTypeInfo(const GUID& id, IFormTypeInfo** out) noexcept;
    HRESULT CreateMaster(REFCLSID clsid, IMaster** out) noexcept;
    void SiteMaster(MasterEntry& e) noexcept;
    void AttachType(IFormTypeInfo* info) noexcept;
    void PostForm(int kind, const GUID& master) noexcept;
    void UnsiteMasters() noexcept;

    GUID m_id{};
    GUID m_typeID{};
    std::u16string m_name;
    std::u16string m_typeName;
    int m_flags = 0;
    kv::ComPtr<IFormTypeInfo> m_typeInfo;
    kv::ComPtr<IFormSite> m_site;
    ULONG m_cookie = 0;
    kv::ComPtr<ITypeManager2> m_typeManager;  // the last one an insertion named
    std::vector<MasterEntry> m_masters;
    ULONG m_nextCookie = 1;
    kv::ComPtr<CMasterSiteObject> m_masterSite;
    PropertySet m_props;
    TypeParts m_parts;
    kv::ComPtr<IUnknown> m_context;  // only while Recalc runs
    int m_undoID = 0;
    bool m_modified = true;
};

}  // namespace kvhost
