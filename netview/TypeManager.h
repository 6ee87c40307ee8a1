// CTypeManager, the network view's type manager (QMNetFormViewTypeManager):
// keeps the form, object and link view types of one document, shows them to
// the host's type designer as a tree, creates and deletes them, hands them
// out as type infos, and stores them as the stream "NetViewFrm" and as XML.
// The host creates one per document type manager through the category
// "QM Form View Types".
#pragma once

#include "idl/QMNetFormViewLibrary.h"
#include "kit/TypeManagerBase.h"
#include "types/NetViewTypes.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvstorage/storage.h>

namespace nodrel {

inline constexpr const char16_t* kNetViewTypesStream = u"NetViewFrm";

class CTypeManager : public tavrin::kit::CTypeManagerBase<CTypeManager, INetFormViewTypeManager,
                                                           &CLSID_QMNetFormViewTypeManager, &CLSID_QMNetFormView> {
public:
    static constexpr std::u16string_view kManagerName = u"Сетевая диаграмма";
    // The root, the folders of form, object and link view types with their
    // types, and the end record.
    std::vector<tavrin::kit::DesignerNode> DesignerTree() const;
    std::vector<tavrin::kit::FormViewDesc> FormViewDescs(const GUID& dataFormTypeID) const;

    // IFormViewTypeManager (the others: CTypeManagerBase)
    // Drops the form view types only; the modified flag stays.
    HRESULT Clear() noexcept override;
    HRESULT GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept override;
    // Nothing is copied or pasted: S_FALSE for every node, S_OK doing nothing.
    HRESULT CanCopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CopyElement(GUID nodeType, GUID id) noexcept override;
    HRESULT CanPasteToElement(GUID nodeType, GUID id) noexcept override;
    HRESULT PasteToElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept override;
    HRESULT DeleteElement(GUID nodeType, GUID id) noexcept override;
    // INetFormViewTypeManager
    HRESULT GetFormViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetFormViewTypeInfo(GUID typeID, IFormNetViewTypeInfo** info) noexcept override;
    HRESULT CreateFormViewType(IFormNetViewTypeInfo** info) noexcept override;
    HRESULT DeleteFormViewType(GUID typeID) noexcept override;
    HRESULT GetObjectViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetObjectViewTypeInfo(GUID typeID, IObjectNetViewTypeInfo** info) noexcept override;
    HRESULT CreateObjectViewType(IObjectNetViewTypeInfo** info) noexcept override;
    HRESULT DeleteObjectViewType(GUID typeID) noexcept override;
    HRESULT GetLinkViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetLinkViewTypeInfo(GUID typeID, ILinkNetViewTypeInfo** info) noexcept override;
    HRESULT CreateLinkViewType(ILinkNetViewTypeInfo** info) noexcept override;
    HRESULT DeleteLinkViewType(GUID typeID) noexcept override;
    // IPersistStorage. IsDirty is S_OK only after a deletion: the host's
    // document type manager saves every view kind's manager whatever it
    // answers.
    HRESULT IsDirty() noexcept override;
    HRESULT Load(IStorage* storage) noexcept override;
    HRESULT Save(IStorage* storage, BOOL sameAsLoad) noexcept override;
    // IPersistXml
    HRESULT SaveXml(IXmlNodeElement* parent) noexcept override;
    HRESULT LoadXml(IXmlNodeElement* parent) noexcept override;

    const CNetViewTypeSet& Types() const noexcept { return m_types; }

protected:
    ~CTypeManager() override = default;

private:
    // Removes the type of the ID from types (E_INVALIDARG when there is none).
    template <class Ptr>
    HRESULT DeleteViewType(std::vector<Ptr>& types, const GUID& typeID) noexcept;

    CNetViewTypeSet m_types;
    bool m_modified = false;
};

}  // namespace nodrel
