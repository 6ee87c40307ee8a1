// MasterObject ("Stavel4.MasterObject"): one calculation of a form. It holds
// the data sets and data cells its type names, reports every change inside
// them as change items, and calls the recalc modules of its type.
#pragma once

#include "PropertyObject.h"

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

class CMaster : public CPropertyObject<CMaster, IMasterTypeInfo, IMasterSite, CRecalcSite, IMaster, _IMaster> {
public:
    CMaster() noexcept;
    static std::span<const kv::DispMember> DispTable();

    // IMaster
    HRESULT SetSite(IMasterSite* site, ULONG cookie) noexcept override;
    HRESULT Recalc(IUnknown* context) noexcept override;

    // _IMaster
    HRESULT get_Form(IDispatch** form) noexcept override;

    // PropertyOwner
    void OnPropertyDataChanged(size_t index) noexcept override;
    void OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept override;
    void OnPropertyCellChanged(size_t index, const GUID& line, int cell) noexcept override;
    HRESULT OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept override;
    HRESULT OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept override;
    HRESULT OwnerMasterProperty(LPCOLESTR name, _IData** out) noexcept override { return OwnCell(name, out); }
    HRESULT OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept override;

protected:
    ~CMaster() override = default;

private:
    struct RecalcModule {
        CLSID clsid{};
        kv::ComPtr<_IRecalcModule> module;
    };

    // PropertyObject, CPropertyObject
    void OnHeadChanged() noexcept override;
    void ReleaseChildren() noexcept override;
    HRESULT LoadBody(IStorage* stg, IStream* s, OwnerHead& head) noexcept override;
    HRESULT ApplyUndo(IUndoBuffer* buf, OwnerHead& head, std::vector<PropertyEntry>& entries,
                      std::vector<ULONG>& madeAgain) noexcept override;
    void AttachType(IMasterTypeInfo* info) noexcept override;

    void ReleaseModules() noexcept;
    void Post(int kind, const GUID& property, std::u16string_view name) noexcept;
    GUID FormID() noexcept;

    std::vector<RecalcModule> m_recalc;
};

// A line type of the plan's own catalogue: what an owner without a site
// (a form or master made on its own) builds its data sets from.
HRESULT PlanLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept;
HRESULT PlanLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept;

}  // namespace kvhost
