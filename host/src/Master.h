// MasterObject ("Stavel4.MasterObject"): one calculation of a form. It holds
// the data sets and data cells its type names, reports every change inside
// them as change items, and calls the recalc modules of its type.
#pragma once

#include "PropertySet.h"
#include "TypeParts.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

namespace kvhost {

class CMaster;

// The site each recalc module of a master gets; it points back at the
// master without holding it.
class CRecalcSite : public kv::ComImpl<CRecalcSite, IRecalcModuleSite> {
public:
    explicit CRecalcSite(CMaster* master) : m_master(master) {}
    void Detach() noexcept { m_master = nullptr; }
    HRESULT GetMaster(DWORD cookie, IUnknown** master) noexcept override;

protected:
    ~CRecalcSite() override = default;

private:
    CMaster* m_master;
};

class CMaster : public kv::ComImpl<CMaster, IMaster, _IMaster, IPersistStorage, IPersistUndo>,
                public PropertyOwner {
public:
    static std::span<const kv::DispMember> DispTable();

    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // IMaster
    HRESULT GetID(GUID* id) noexcept override;
    HRESULT SetID(GUID id) noexcept override;
    HRESULT GetType(GUID* typeID) noexcept override;
    HRESULT GetName(BSTR* name) noexcept override;
    HRESULT SetName(LPCOLESTR name) noexcept override;
    HRESULT GetFlags(int* flags) noexcept override;
    HRESULT GetHost(IUnknown** form) noexcept override;
    HRESULT Init(IMasterTypeInfo* info, int flags) noexcept override;
    HRESULT SetSite(IMasterSite* site, ULONG cookie) noexcept override;
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override;
    HRESULT GetPropertyCount(int* count) noexcept override;
    HRESULT GetPropertyByID(GUID id, IProperty** property) noexcept override;
    HRESULT GetPropertyByName(LPCOLESTR name, IProperty** property) noexcept override;
    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept override;
    HRESULT Recalc(IUnknown* context) noexcept override;
    HRESULT GetTypeInfo(IMasterTypeInfo** info) noexcept override;
    using ComImpl::GetTypeInfo;

    // _IMaster
    HRESULT get_ID(BSTR* id) noexcept override;
    HRESULT get_Name(BSTR* name) noexcept override;
    HRESULT put_Name(BSTR name) noexcept override;
    HRESULT get_TypeName(BSTR* name) noexcept override;
    HRESULT get_Form(IDispatch** form) noexcept override;
    HRESULT get_Property(BSTR name, VARIANT* value) noexcept override;
    HRESULT get_ChangeContext(IDispatch** context) noexcept override;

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

protected:
    ~CMaster() override = default;

private:
    struct RecalcModule {
        CLSID clsid{};
        kv::ComPtr<_IRecalcModule> module;
    };

    void AttachType(IMasterTypeInfo* info) noexcept;
    void ReleaseModules() noexcept;
    void Post(int kind, const GUID& property, std::u16string_view name) noexcept;
    GUID FormID() noexcept;

    GUID m_id{};
    GUID m_typeID{};
    std::u16string m_name;
    std::u16string m_typeName;
    int m_flags = 0;
    kv::ComPtr<IMasterTypeInfo> m_typeInfo;
    kv::ComPtr<IMasterSite> m_site;
    ULONG m_cookie = 0;
    PropertySet m_props;
    TypeParts m_parts;
    std::vector<RecalcModule> m_recalc;
    kv::ComPtr<CRecalcSite> m_recalcSite;
    kv::ComPtr<IUnknown> m_context;  // only while Recalc runs
    int m_undoID = 0;
    bool m_modified = true;
};

// A line type of the plan's own catalogue: what an owner without a site
// (a form or master made on its own) builds its data sets from.
HRESULT PlanLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept;
HRESULT PlanLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept;

}  // namespace kvhost
