// FormObject ("Stavel4.FormObject"): a data form of a plan. It holds its
// masters in display order and the properties of its type, stores both in
// the form's storage, takes part in undo, and reports every change of its
// own as change items.
#pragma once

#include "PropertyObject.h"

#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/dispatch.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

namespace kvhost {

// Declared ahead because the two classes need each other: the site keeps a CForm pointer, and
// CForm names the site class as a template argument of its base.
class CForm;

// The site a form gives each of its masters; it points back at the form
// without holding it.
class CMasterSiteObject : public kv::ComImpl<CMasterSiteObject, IMasterSite, IMasterTypeSource> {
public:
    // The pointer is not reference counted: the form's side holds the site, so a counted pointer
    // back would make a cycle that frees neither.
    explicit CMasterSiteObject(CForm* form) : m_form(form) {}
    // A master keeps its own reference to the site (CMaster::m_site) and may outlive the form.
    // Clearing the pointer keeps a later call from reaching a destroyed form, so m_form can be
    // null in any method of the site.
    void Detach() noexcept { m_form = nullptr; }

    HRESULT GetHost(IUnknown** form) noexcept override;
    // CMaster::FormID asks this for each change item it posts and ignores the result, so an ID
    // left unwritten goes out as the zero GUID.
    HRESULT GetFormID(GUID* id) noexcept override;
    // A failure or a null info is not final for the caller: CMaster::OwnerLineTypeInfo then turns
    // to the plan's own catalogue.
    HRESULT GetLineTypeInfo(ULONG cookie, GUID id, ILineTypeInfo** info) noexcept override;
    HRESULT GetLineTypeInfoByName(ULONG cookie, LPCOLESTR name, ILineTypeInfo** info) noexcept override;
    HRESULT GetFormProperty(LPCOLESTR name, _IData** data) noexcept override;
    HRESULT GetLevel(ULONG cookie, int* level) noexcept override;
    // Reached from CMaster::OnHeadChanged after the master has posted its own change item. The
    // cookie is the one the master was given in SetSite.
    HRESULT OnMasterChanged(ULONG cookie) noexcept override;
    // CMaster::SetSite calls this while the master is still being sited, so the form must be able
    // to answer before that call returns.
    HRESULT GetMasterTypeInfo(GUID typeID, IMasterTypeInfo** info) noexcept override;

protected:
    ~CMasterSiteObject() override = default;

private:
    CForm* m_form;
};

class CForm : public CPropertyObject<CForm, IFormTypeInfo, IFormSite, CMasterSiteObject, IForm, _IForm,
                                      ISpecifyPropertyPages> {
public:
    CForm() noexcept;
    static std::span<const kv::DispMember> DispTable();

    // IForm
    HRESULT SetSite(IUnknown* site, ULONG cookie) noexcept override;
    HRESULT Recalc(IUnknown* context) noexcept override;
    HRESULT GetMasterIndex(GUID id, int* index) noexcept override;
    HRESULT GetMasterCount(int* count) noexcept override;
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override;
    HRESULT GetMaster(GUID id, IMaster** master) noexcept override;
    HRESULT InsertMaster(INSERT_MASTER_STRUCT* s) noexcept override;
    HRESULT RemoveMaster(GUID id, IMaster** removed) noexcept override;
    HRESULT MoveMaster(GUID id, GUID posID, int pos) noexcept override;

    // _IForm
    HRESULT get_MasterCount(int* count) noexcept override;
    HRESULT get_Master(VARIANT index, IDispatch** master) noexcept override;
    HRESULT get_Modules(_IExtModules** modules) noexcept override;

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pages) noexcept override;

    // PropertyOwner
    void OnPropertyDataChanged(size_t index) noexcept override;
    // CForm does not override OnPropertyCellChanged as CMaster does, so that call keeps the base
    // class's handling here.
    void OnPropertyLineEvent(size_t index, const LineEvent& e) noexcept override;
    HRESULT OwnerLineTypeInfo(const GUID& id, ILineTypeInfo** out) noexcept override;
    HRESULT OwnerLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept override;
    // A form has no master above it to ask, so the lookup is refused; CMaster answers the same
    // call from its own cells.
    HRESULT OwnerMasterProperty(LPCOLESTR, _IData**) noexcept override { return E_INVALIDARG; }
    HRESULT OwnerFormProperty(LPCOLESTR name, _IData** out) noexcept override { return OwnCell(name, out); }

    // For the masters' site.
    GUID ID() const noexcept { return m_id; }
    // Sets the undo flag and nothing else: no change item is posted from here.
    void MarkModified() noexcept { m_undo.modified = true; }
    HRESULT MasterTypeInfo(const GUID& id, IMasterTypeInfo** out) noexcept;

protected:
    ~CForm() override = default;

private:
    struct MasterEntry {
        kv::ComPtr<IMaster> master;
        // 0 means not sited: m_nextCookie starts at 1, and CMaster::SetSite likewise stores 0 when
        // its site is taken away.
        ULONG cookie = 0;
    };

    // PropertyObject, CPropertyObject: the masters in the stream, the
    // storage and the undo record.
    void OnHeadChanged() noexcept override;
    void ReleaseChildren() noexcept override;
    HRESULT SaveBody(IStorage* stg, IStream* s) noexcept override;
    HRESULT LoadBody(IStorage* stg, IStream* s, OwnerHead& head) noexcept override;
    HRESULT WriteUndoBody(IUndoBuffer* buf) noexcept override;
    HRESULT SaveChildrenUndo(IUndoBuffer* buf, int flags) noexcept override;
    HRESULT ApplyUndo(IUndoBuffer* buf, OwnerHead& head, std::vector<PropertyEntry>& entries,
                      std::vector<ULONG>& madeAgain) noexcept override;
    HRESULT LoadChildrenUndo(IUndoStorage* st, int flags, const std::vector<ULONG>& madeAgain) noexcept override;
    void InitParts(IFormTypeInfo* info) override;
    void AttachType(IFormTypeInfo* info) noexcept override;

    int FindMaster(const GUID& id) const noexcept;
    HRESULT MasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** out) noexcept;
    HRESULT FormTypeInfo(const GUID& id, IFormTypeInfo** out) noexcept;
    HRESULT CreateMaster(REFCLSID clsid, IMaster** out) noexcept;
    void SiteMaster(MasterEntry& e) noexcept;
    void PostForm(int kind, const GUID& master) noexcept;
    void UnsiteMasters() noexcept;

    kv::ComPtr<ITypeManager2> m_typeManager;  // the last one an insertion named
    std::vector<MasterEntry> m_masters;
    ULONG m_nextCookie = 1;
};

}  // namespace kvhost
