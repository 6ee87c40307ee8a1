// CTypeManager, the table view's type manager (QMTableFormViewTypeManager):
// keeps the form, master, line and cell view types of one document, shows
// them to the host's type designer as a tree with create, delete, copy and
// paste, stores them in the document's storage and as XML, and takes part
// in undo record by record. The host creates one per document type manager
// through the category "QM Form View Types".
#pragma once

#include "TypeRecords.h"

#include "kit/TypeManagerBase.h"

#include "idl/FormView.h"
#include "idl/QMTableFormViewLibrary.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvstorage/storage.h>

namespace tavrin::types {

class CTypeManager
    : public kit::CTypeManagerBase<CTypeManager, ITableFormViewTypeManager, &CLSID_QMTableFormViewTypeManager,
                                   &CLSID_QMTableFormView, IPersistUndo> {
public:
    static constexpr std::u16string_view kManagerName = u"Таблица";
    // The root, the master view types each with its line view types, the
    // form view types, and the end record.
    std::vector<kit::DesignerNode> DesignerTree() const;
    std::vector<kit::FormViewDesc> FormViewDescs(const GUID& dataFormTypeID) const;

    // IFormViewTypeManager (the others: CTypeManagerBase)
    HRESULT Clear() noexcept override;
    HRESULT GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept override;
    HRESULT CanCopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CanPasteToElement(GUID nodeType, GUID id) noexcept override;
    HRESULT PasteToElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT DeleteElement(GUID nodeType, GUID id) noexcept override;
    // ITableFormViewTypeManager
    HRESULT GetLineViewTypeIDs(GUID masterViewTypeID, CAUUID* ids) noexcept override;
    HRESULT GetLineViewTypeInfo(GUID masterViewTypeID, GUID lineViewTypeID,
                                ILineTblViewTypeInfo** info) noexcept override;
    HRESULT GetLineViewTypeInfoByDLTID(GUID masterViewTypeID, GUID dataLineTypeID,
                                       ILineTblViewTypeInfo** info) noexcept override;
    HRESULT CreateLineViewType(GUID masterViewTypeID, ILineTblViewTypeInfo** info) noexcept override;
    HRESULT DeleteLineViewType(GUID masterViewTypeID, GUID lineViewTypeID) noexcept override;
    HRESULT GetMasterViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetMasterViewTypeInfo(GUID typeID, IMasterTblViewTypeInfo** info) noexcept override;
    HRESULT GetMasterViewTypeInfoByDMTID(GUID dataMasterTypeID, IMasterTblViewTypeInfo** info) noexcept override;
    HRESULT CreateMasterViewType(IMasterTblViewTypeInfo** info) noexcept override;
    HRESULT DeleteMasterViewType(GUID typeID) noexcept override;
    HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetFormViewTypeInfo(GUID typeID, IFormTblViewTypeInfo** info) noexcept override;
    HRESULT GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormTblViewTypeInfo** info) noexcept override;
    HRESULT CreateFormViewType(IFormTblViewTypeInfo** info) noexcept override;
    HRESULT DeleteFormViewType(GUID typeID) noexcept override;
    // IPersistStorage
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    // IPersistUndo (TypeManagerUndo.cpp)
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;
    // IPersistXml
    HRESULT SaveXml(IXmlNodeElement* parent) noexcept override;
    HRESULT LoadXml(IXmlNodeElement* parent) noexcept override;

    const TypeSet& Types() const noexcept { return m_types; }

protected:
    ~CTypeManager() override = default;

private:
    // The clipboard format of a node type (TypeManagerClipboard.cpp); 0 for none.
    static UINT PasteFormat(const GUID& nodeType) noexcept;

    TypeSet m_types;
};

}  // namespace tavrin::types
