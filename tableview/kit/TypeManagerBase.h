// CTypeManagerBase: what the form view type managers of the table, network
// and calendar views answer alike, written once for every manager class T:
// the names and class IDs, the designer's tree and the form view list as
// task-memory blocks, the storage slots that have nothing to do and the
// manager's one empty property page list. Also the one-page list that the
// managers' type-info objects hand out.
//
// T supplies:
//   static constexpr std::u16string_view kManagerName;  // GetName1, GetName2
//   std::vector<kit::DesignerNode> DesignerTree();      // nodes in order, the end record last
//   std::vector<kit::FormViewDesc> FormViewDescs(const GUID& dataFormTypeID);
// and the slots of its own interface, IsDirty, Load, Save, Clear, the
// element operations and the XML (and undo) slots.
#pragma once

#include "common/Guarded.h"
#include "kit/DesignerTree.h"
#include "idl/FormView.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvstorage/storage.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::kit {

inline HRESULT CopyTypeText(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A missing text is handed out as null.
inline HRESULT CopyTypeText(const DesignerText& text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return text ? CopyTypeText(std::u16string_view(*text), out) : S_OK;
}

// A one-element page list in task memory. The list handed in is an out
// parameter: what it held is not freed.
inline HRESULT OnePage(CAUUID* pages, const GUID& page) noexcept
{
    if (!pages)
        return E_INVALIDARG;
    pages->cElems = 0;
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems)
        return E_OUTOFMEMORY;
    pages->pElems[0] = page;
    pages->cElems = 1;
    return S_OK;
}

// The type IDs of a list of type records, in list order.
template <class List>
std::vector<GUID> TypeIDs(const List& list)
{
    std::vector<GUID> ids;
    ids.reserve(list.size());
    for (const auto& item : list)
        ids.push_back(item->typeID);
    return ids;
}

// The tree as the designer takes it: one record per node, texts as BSTRs
// (none for the end record); nothing is handed out when a text fails.
inline HRESULT CopyDesignerTree(const std::vector<DesignerNode>& nodes, FVTM_TREE_NODE_INFO_STRUCT** out) noexcept
{
    const size_t bytes = nodes.size() * sizeof(FVTM_TREE_NODE_INFO_STRUCT);
    auto* block = static_cast<FVTM_TREE_NODE_INFO_STRUCT*>(CoTaskMemAlloc(bytes));
    if (!block)
        return E_OUTOFMEMORY;
    std::memset(block, 0, bytes);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const DesignerNode& node = nodes[i];
        FVTM_TREE_NODE_INFO_STRUCT& record = block[i];
        record.iNodeID = node.nodeID;
        record.iParNodeID = node.parentID;
        record.bIsBold = node.bold ? 1 : 0;
        record.guidTypeID = node.kind;
        record.guidID = node.id;
        if (node.nodeID != -1 && FAILED(CopyTypeText(node.text, &record.bstrNodeText))) {
            for (size_t k = 0; k < i; ++k)
                SysFreeString(block[k].bstrNodeText);
            CoTaskMemFree(block);
            return E_OUTOFMEMORY;
        }
    }
    *out = block;
    return S_OK;
}

// The form view list with its zeroed end record.
inline HRESULT CopyFormViewDescs(const std::vector<FormViewDesc>& descs, FVTM_FORM_VIEW_TYPE_INFO_STRUCT** out) noexcept
{
    const size_t bytes = (descs.size() + 1) * sizeof(FVTM_FORM_VIEW_TYPE_INFO_STRUCT);
    auto* block = static_cast<FVTM_FORM_VIEW_TYPE_INFO_STRUCT*>(CoTaskMemAlloc(bytes));
    if (!block)
        return E_OUTOFMEMORY;
    std::memset(block, 0, bytes);
    for (size_t i = 0; i < descs.size(); ++i) {
        block[i].guidTypeID = descs[i].typeID;
        if (FAILED(CopyTypeText(descs[i].name, &block[i].bstrName))) {
            for (size_t k = 0; k < i; ++k)
                SysFreeString(block[k].bstrName);
            CoTaskMemFree(block);
            return E_OUTOFMEMORY;
        }
    }
    *out = block;
    return S_OK;
}

template <class T, class Manager, const CLSID* ManagerClass, const CLSID* ViewClass, class... Extra>
class CTypeManagerBase
    : public kv::ComImpl<T, Manager, IPersistStorage, Extra..., IPersistXml, ISpecifyPropertyPages> {
public:
    // IFormViewTypeManager: the common slots
    HRESULT GetTypeID(GUID* id) noexcept override { return common::Out(id, *ManagerClass); }
    HRESULT GetName1(BSTR* name) noexcept override { return CopyTypeText(T::kManagerName, name); }
    HRESULT GetName2(BSTR* name) noexcept override { return CopyTypeText(T::kManagerName, name); }
    HRESULT GetFormViewCLSID(CLSID* clsid) noexcept override { return common::Out(clsid, *ViewClass); }

    HRESULT GetTree(FVTM_TREE_NODE_INFO_STRUCT** nodes) noexcept override
    {
        if (!nodes)
            return E_INVALIDARG;
        *nodes = nullptr;
        std::vector<DesignerNode> tree;
        KV_TRY(common::Guarded([&] {
            tree = static_cast<T*>(this)->DesignerTree();
            return S_OK;
        }));
        return CopyDesignerTree(tree, nodes);
    }

    HRESULT GetFormViewDescs(GUID dataFormTypeID, FVTM_FORM_VIEW_TYPE_INFO_STRUCT** descs) noexcept override
    {
        if (!descs)
            return E_INVALIDARG;
        *descs = nullptr;
        std::vector<FormViewDesc> chosen;
        KV_TRY(common::Guarded([&] {
            chosen = static_cast<T*>(this)->FormViewDescs(dataFormTypeID);
            return S_OK;
        }));
        return CopyFormViewDescs(chosen, descs);
    }

    // IPersist, IPersistStorage (also IPersistUndo's and IPersistXml's
    // GetClassID): the storage is the document's, nothing to hold or let go.
    HRESULT GetClassID(CLSID* clsid) noexcept override { return common::Out(clsid, *ManagerClass); }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }

    // ISpecifyPropertyPages: no page of its own (one zero GUID).
    HRESULT GetPages(CAUUID* pages) noexcept override { return OnePage(pages, GUID{}); }

protected:
    ~CTypeManagerBase() override = default;
    IUnknown* Self() noexcept { return static_cast<Manager*>(this); }
};

}  // namespace tavrin::kit
