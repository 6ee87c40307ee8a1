// CTypeManager, the calendar view's type manager (QMCalendarFormViewTypeManager):
// keeps the calendar view types of one document, shows them to the host's
// type designer as a tree with create, delete, copy and paste, stores them in
// the document's type storage (stream "FormViews"), as XML and in the undo
// buffer, and hands each type out as a CFormCalViewTypeInfo. The host creates
// one per document type manager through the category "QM Form View Types".
#pragma once

#include "idl/QMCalendarFormViewLibrary.h"
#include "idl/Undo.h"
#include "model/CalViewTypeTree.h"
#include "model/CalViewTypes.h"

#include "common/UndoSlot.h"
#include "kit/TypeManagerBase.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvstorage/storage.h>

namespace orvane {

class CTypeManager
    : public tavrin::kit::CTypeManagerBase<CTypeManager, ICalFormViewTypeManager, &CLSID_QMCalendarFormViewTypeManager,
                                           &CLSID_QMCalendarFormView, IPersistUndo> {
public:
    static constexpr std::u16string_view kManagerName = kCalRootText;
    std::vector<tavrin::kit::DesignerNode> DesignerTree() const;
    std::vector<tavrin::kit::FormViewDesc> FormViewDescs(const GUID& dataFormTypeID) const;

    // IFormViewTypeManager (the others: CTypeManagerBase)
    HRESULT Clear() noexcept override;
    HRESULT GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept override;
    HRESULT CanCopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CanPasteToElement(GUID nodeType, GUID id) noexcept override;
    HRESULT PasteToElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT DeleteElement(GUID nodeType, GUID id) noexcept override;
    // ICalFormViewTypeManager
    HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetFormViewTypeInfo(GUID typeID, IFormCalViewTypeInfo** info) noexcept override;
    HRESULT GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormCalViewTypeInfo** info) noexcept override;
    HRESULT CreateFormViewType(IFormCalViewTypeInfo** info) noexcept override;
    HRESULT DeleteFormViewType(GUID typeID) noexcept override;
    // IPersistStorage
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    // IPersistUndo
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;
    // IPersistXml
    HRESULT SaveXml(IXmlNodeElement* parent) noexcept override;
    HRESULT LoadXml(IXmlNodeElement* parent) noexcept override;

protected:
    ~CTypeManager() override = default;

private:
    CCalViewTypeList m_types;
    common::UndoSlot m_undo;  // its modified flag is the manager's
};

}  // namespace orvane
