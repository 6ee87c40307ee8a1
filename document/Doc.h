// CDoc: the root object of a plan file. It owns the host's type manager, the
// form manager, the document-level properties and the document type's
// external modules, and stores them in the root storage it is handed.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "DocTypes.h"
#include "common/TypeContents.h"
#include "common/UndoSlot.h"

#include <string>
#include <vector>

namespace doc {

class CTMSite;
class CFormManagerSiteObject;

// One document property as built by CDoc::AddProperty. Copying the record shares the data objects
// behind the pointers and does not duplicate them.
struct SDocProperty {
    GUID id{};
    // Decides which pointer below is filled: dataCell for PROPERTY_DATA_CELL, dataSet for
    // PROPERTY_DATA_SET, neither for other values.
    int iType = 0;
    kv::Bstr name;
    int iFlags = 0;
    kv::ComPtr<_IData> dataCell;
    kv::ComPtr<ILine> dataSet;
};

using SDocModule = common::STypeModule;

// Several of these bases derive from IUnknown separately, so code that needs the document's
// IUnknown converts through IQMDocument.
class CDoc : public kv::ComImpl<CDoc, IQMDocument, IPersistStorage, IPersistUndo, IEventSink, ISpecifyPropertyPages> {
public:
    // Must succeed before other methods are used, since saving, loading and undo rely on both
    // managers being there.
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // IDocument, IQMDocument
    HRESULT GetID(GUID* pID) noexcept override;
    HRESULT GetTypeID(GUID* pTypeID) noexcept override;
    HRESULT GetTypeManager(ITypeManager2** ppTypeMgr) noexcept override;
    HRESULT LoadTypeManager(IStorage* pDocStg) noexcept override;
    HRESULT GetFormManager(IFormManager** ppFormMgr) noexcept override;
    HRESULT GetPropertyIDs(tagCAUUID* pIDs) noexcept override;
    HRESULT GetPropertyEnum(IEnumProperty** ppEnum) noexcept override;
    HRESULT GetPropertyByID(GUID guidID, IProperty** ppProp) noexcept override;
    HRESULT GetPropertyByName(BSTR bstrName, IProperty** ppProp) noexcept override;
    HRESULT GetModuleByName(BSTR bstrName, IDispatch** ppModule) noexcept override;
    HRESULT GetCurrentDocVersion(int* piVersion) noexcept override;
    HRESULT SetCurrentDocVersion(int iVersion) noexcept override;

    // IPersistStorage (GetClassID is shared with IPersistUndo)
    HRESULT GetClassID(CLSID* pClassID) noexcept override;
    // S_OK means "changed" in IPersistStorage, so a container that asks will consider the document
    // in need of saving.
    HRESULT IsDirty() noexcept override { return S_OK; }
    // The storage is not kept: Load and Save work on the root passed to them and drop their
    // elements before returning. That is why SaveCompleted and HandsOffStorage have nothing to do
    // either.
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
    HRESULT OnEvents(IChangeContext*) noexcept override { return S_OK; }

    // ISpecifyPropertyPages
    HRESULT GetPages(CAUUID* pPages) noexcept override;

    // Used by the site objects and property objects.
    ITypeManager2* TypeManager() const noexcept { return m_pTypeMgr.Get(); }
    // Can be null, because the document is usable without the event service; callers must test it.
    IEventService* EventService() const noexcept { return m_pEventService.Get(); }
    // Refers to the live list. A Load clears and refills it, so references and indexes must not be
    // kept across one.
    const std::vector<SDocProperty>& Properties() const noexcept { return m_Properties; }

protected:
    // Protected, so that the object's lifetime ends through its reference count and not through a
    // direct delete or a stack variable.
    ~CDoc() override;

private:
    HRESULT RebuildFromDocType() noexcept;
    HRESULT AddProperty(IPropertyInfo* pInfo) noexcept;
    void DetachProperties() noexcept;
    HRESULT MakeProperty(size_t index, IUnknown* keeper, IProperty** ppProp) noexcept;

    GUID m_DocID{};
    kv::ComPtr<ITypeManager2> m_pTypeMgr;
    kv::ComPtr<IFormManager> m_pFormMgr;
    kv::ComPtr<IEventService> m_pEventService;
    // The document keeps its own references to both sites so that FinalRelease can detach them
    // even while the managers still hold them.
    kv::ComPtr<CFormManagerSiteObject> m_pFormMgrSite;
    kv::ComPtr<CTMSite> m_pTMSite;
    // The flags and the description come from the document type after a load and from the undo
    // record after an undo.
    int m_iDocFlags = 0;
    std::u16string m_Description;
    std::vector<SDocProperty> m_Properties;
    std::vector<SDocModule> m_Modules;
    // Page entries as read from the document type. They are resolved to class IDs on each GetPages
    // call.
    std::vector<kv::Bstr> m_PropPages;
    common::UndoSlot m_Undo;
    // Lives in memory only: neither Save nor the undo record writes it, so a new document object
    // starts at 0.
    int m_iDocVersion = 0;

    // The enumerator creates its properties through the private MakeProperty.
    friend class CPropEnum;
};

// Turns the type manager's change notification into an event on the document's event service.
class CTMSite : public kv::ComImpl<CTMSite, ITypeManagerSite> {
public:
    explicit CTMSite(CDoc* pDoc) noexcept : m_pDoc(pDoc) {}
    void Detach() noexcept { m_pDoc = nullptr; }
    HRESULT OnTypeInfoChanged() noexcept override;

protected:
    ~CTMSite() override = default;

private:
    // Not counted: the document holds this site, so a counted pointer back would form a cycle and
    // neither would be freed. It is null after Detach.
    CDoc* m_pDoc;
};

// Lets the form manager look up types in the document's type manager and reach the document
// itself. Lookups are forwarded on each call and nothing is cached, so they follow the type
// manager's current contents.
class CFormManagerSiteObject : public kv::ComImpl<CFormManagerSiteObject, IFormManagerSite> {
public:
    explicit CFormManagerSiteObject(CDoc* pDoc) noexcept : m_pDoc(pDoc) {}
    void Detach() noexcept { m_pDoc = nullptr; }

    HRESULT GetLineTypeInfo(GUID guidTypeID, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetLineTypeInfoByName(BSTR bstrName, ILineTypeInfo** ppInfo) noexcept override;
    HRESULT GetMasterTypeInfo(GUID guidTypeID, IMasterTypeInfo** ppInfo) noexcept override;
    HRESULT GetMasterTypeInfoByName(BSTR bstrName, IMasterTypeInfo** ppInfo) noexcept override;
    HRESULT GetFormTypeInfo(GUID guidTypeID, IFormTypeInfo** ppInfo) noexcept override;
    HRESULT GetFormTypeInfoByName(BSTR bstrName, IFormTypeInfo** ppInfo) noexcept override;
    HRESULT GetHost(IUnknown** ppHost) noexcept override;

protected:
    ~CFormManagerSiteObject() override = default;

private:
    // Null once the document has detached, which the lookups report as E_FAIL.
    ITypeManager2* TypeManager() const noexcept { return m_pDoc ? m_pDoc->TypeManager() : nullptr; }
    CDoc* m_pDoc;
};

// One property of the document. It keeps its own copy of the record (sharing
// the data objects), so a later load that rebuilds the list cannot pull it away.
class CProperty : public kv::ComImpl<CProperty, IProperty> {
public:
    CProperty(IUnknown* pKeeper, const SDocProperty& record) : m_pKeeper(pKeeper), m_Record(record) {}
    HRESULT GetID(GUID* pID) noexcept override;
    HRESULT GetType(int* piType) noexcept override;
    HRESULT GetName(BSTR* pbstrName) noexcept override;
    HRESULT GetFlags(int* piFlags) noexcept override;
    HRESULT GetDataCell(_IData** ppData) noexcept override;
    HRESULT GetDataSet(ILine** ppLine) noexcept override;

protected:
    ~CProperty() override = default;

private:
    // Keeps the document alive for as long as a client holds the property.
    kv::ComPtr<IUnknown> m_pKeeper;
    SDocProperty m_Record;
};

// Walks the document's live property list by index, so it needs no update when the list is
// rebuilt.
class CPropEnum : public kv::ComImpl<CPropEnum, IEnumProperty> {
public:
    explicit CPropEnum(CDoc* pDoc) noexcept : m_pDoc(pDoc), m_pKeeper(static_cast<IQMDocument*>(pDoc)) {}
    HRESULT Next(ULONG celt, IProperty** rgelt, ULONG* pceltFetched) noexcept override;
    // Does not move the position; S_FALSE tells the caller that the requested number was not
    // skipped.
    HRESULT Skip(ULONG) noexcept override { return S_FALSE; }
    HRESULT Reset() noexcept override
    {
        m_Pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumProperty**) noexcept override { return E_UNEXPECTED; }
    HRESULT GetAt(int iIndex, IProperty** ppProp) noexcept override;

protected:
    ~CPropEnum() override = default;

private:
    // Used to call members that CDoc does not expose through its interfaces. The pointer stays
    // valid because m_pKeeper holds a reference to the same object.
    CDoc* m_pDoc;
    kv::ComPtr<IUnknown> m_pKeeper;
    // Index of the property Next will return; Reset sets it back to 0.
    size_t m_Pos = 0;
};

}  // namespace doc
