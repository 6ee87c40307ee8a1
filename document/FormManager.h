// CFormMgr: the forms of one document. It creates or adopts forms, names them
// uniquely, numbers them, stores them in the plan file, restores them, runs
// their load and create scripts, keeps the links between forms and has the
// forms a change concerns recalculated.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "DocTypes.h"
#include "common/UndoSlot.h"

#include <string>
#include <vector>

namespace doc {

class CFormSiteObject;

struct SFormLink {
    int32_t iTarget = 0;
    int32_t iTag = 0;
};

struct SFormEntry {
    int32_t iID = 0;
    kv::ComPtr<IForm> form;
    std::vector<SFormLink> links;
    ULONG dwCookie = 0;
    int iPendingUndo = 0;
};

class CFormMgr : public kv::ComImpl<CFormMgr, IFormManager, IPersistStorage, IPersistUndo, IEventSink> {
public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // IFormManager
    HRESULT SetSite(IFormManagerSite* pSite) noexcept override;
    HRESULT GetFormCount(int* piCount) noexcept override;
    HRESULT GetFormIDs(tagCAUUID* pIDs) noexcept override;
    HRESULT GetForm(GUID guidID, IForm** ppForm) noexcept override;
    HRESULT InsertForm(INSERT_FORM_STRUCT* pInsert) noexcept override;
    HRESULT RemoveForm(REMOVE_FORM_STRUCT* pRemove) noexcept override;
    HRESULT GetHost(IUnknown** ppHost) noexcept override;

    // IPersistStorage (GetClassID is shared with IPersistUndo)
    HRESULT GetClassID(CLSID* pClassID) noexcept override;
    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT Load(IStorage* pStg) noexcept override;
    HRESULT Save(IStorage* pStg, BOOL fSameAsLoad) noexcept override;
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }

    // IPersistUndo
    HRESULT GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept override;
    HRESULT SetUndoID(int iID) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept override;

    // IEventSink
    HRESULT OnEvents(IChangeContext* pContext) noexcept override;

    // Used by the form site.
    IFormManagerSite* Site() const noexcept { return m_pSite; }
    const std::vector<SFormEntry>& Forms() const noexcept { return m_Forms; }
    const SFormEntry* EntryByCookie(ULONG cookie) const noexcept;
    const SFormEntry* EntryByID(int id) const noexcept;

protected:
    ~CFormMgr() override;

private:
    int NewFormID() const noexcept;
    ULONG NewCookie() noexcept { return ++m_LastCookie; }
    IUnknown* FormSite() const noexcept;
    HRESULT SiteForm(IForm* form, ULONG cookie) noexcept;
    void PostFormItem(int kind, IForm* form) noexcept;
    HRESULT FindFormTypeInfo(const INSERT_FORM_STRUCT& s, kv::ComPtr<IFormTypeInfo>& info) noexcept;
    void MakeNameUnique(IForm* form) noexcept;
    void RunScript(IUnknown* target, bool isMaster, const char16_t* itemName, const char16_t* script) noexcept;
    HRESULT WriteData(IStream* stream) noexcept;

    IFormManagerSite* m_pSite = nullptr;  // the document owns it
    std::vector<SFormEntry> m_Forms;
    kv::ComPtr<IEventService> m_pEventService;
    kv::ComPtr<CFormSiteObject> m_pFormSite;
    kv::ComPtr<IOuterObjects> m_pOuterObjects;
    common::UndoSlot m_Undo;
    ULONG m_LastCookie = 0;
};

class CFormSiteObject : public kv::ComImpl<CFormSiteObject, IFormSite> {
public:
    explicit CFormSiteObject(CFormMgr* pMgr) noexcept : m_pMgr(pMgr) {}
    void Detach() noexcept { m_pMgr = nullptr; }

    HRESULT GetHost(IUnknown** ppHost) noexcept override;
    HRESULT GetLineTypeInfo(GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetLineTypeInfoByName(BSTR bstrName, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetMasterTypeInfo(GUID guidTypeID, IMasterTypeInfo** ppInfo) noexcept override;
    HRESULT GetMasterTypeInfoByName(BSTR bstrName, IMasterTypeInfo** ppInfo) noexcept override;
    HRESULT GetFormTypeInfo(GUID guidTypeID, IFormTypeInfo** ppInfo) noexcept override;
    HRESULT GetFormTypeInfoByName(BSTR bstrName, IFormTypeInfo** ppInfo) noexcept override;
    HRESULT GetSrcFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept override;
    HRESULT GetDestFormIDs(ULONG dwCookie, tagCAL* pIDs) noexcept override;
    HRESULT GetFormByID(int iID, IUnknown** ppForm) noexcept override;

protected:
    ~CFormSiteObject() override = default;

private:
    IFormManagerSite* ManagerSite() const noexcept { return m_pMgr ? m_pMgr->Site() : nullptr; }
    // A type look-up handed to the document's site; S_OK with nothing found
    // when the manager has no site.
    template <class Key, class Info>
    HRESULT AskSite(HRESULT (IFormManagerSite::*lookUp)(Key, Info**) noexcept, Key key, Info** info) const noexcept
    {
        IFormManagerSite* s = ManagerSite();
        return s ? (s->*lookUp)(key, info) : S_OK;
    }
    CFormMgr* m_pMgr;
};

// Compares names ignoring the case of the Latin letters A to Z only.
bool EqualsLatinNoCase(std::u16string_view a, std::u16string_view b) noexcept;

}  // namespace doc
