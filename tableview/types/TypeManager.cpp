// The type manager: its lists, the designer's tree, storage and XML.
#include "TypeManager.h"

#include "TypeInfos.h"
#include "TypeStreams.h"
#include "TypeXml.h"

#include "common/Guarded.h"

#include <kvcom/variant.h>

#include <cstring>

namespace tavrin::types {

using common::Guarded;
using common::Out;

namespace {

constexpr std::u16string_view kKindName = u"Таблица";

template <class Info, class Interface, class Record>
HRESULT InfoOrInvalid(std::shared_ptr<Record> record, IUnknown* owner, Interface** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    if (!record)
        return E_INVALIDARG;
    return NewInfo<Info>(std::move(record), owner, info);
}

// Create...ViewType: S_OK unless the object cannot be allocated.
template <class Info, class Interface, class Record>
HRESULT CreatedInfo(std::shared_ptr<Record> record, IUnknown* owner, Interface** info) noexcept
{
    if (!info)
        return S_OK;
    const HRESULT hr = NewInfo<Info>(std::move(record), owner, info);
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

template <class List>
std::vector<GUID> TypeIDs(const List& list)
{
    std::vector<GUID> ids;
    for (const auto& item : list)
        ids.push_back(item->typeID);
    return ids;
}

}  // namespace

// ---------------------------------------------------------------------------
// IFormViewTypeManager

HRESULT CTypeManager::GetTypeID(GUID* id) noexcept { return Out(id, CLSID_QMTableFormViewTypeManager); }

HRESULT CTypeManager::Clear() noexcept
{
    m_types.Clear();
    return S_OK;
}

HRESULT CTypeManager::GetName1(BSTR* name) noexcept { return CopyText(kKindName, name); }
HRESULT CTypeManager::GetName2(BSTR* name) noexcept { return CopyText(kKindName, name); }

HRESULT CTypeManager::GetTree(FVTM_TREE_NODE_INFO_STRUCT** nodes) noexcept
{
    if (!nodes)
        return E_INVALIDARG;
    *nodes = nullptr;
    size_t count = 4 + 2 * m_types.masters.size() + m_types.forms.size();
    for (const MasterPtr& master : m_types.masters)
        count += master->lines.size();
    auto* tree = static_cast<FVTM_TREE_NODE_INFO_STRUCT*>(CoTaskMemAlloc(count * sizeof(FVTM_TREE_NODE_INFO_STRUCT)));
    if (!tree)
        return E_OUTOFMEMORY;
    std::memset(tree, 0, count * sizeof(FVTM_TREE_NODE_INFO_STRUCT));
    int next = 0;
    bool complete = true;
    const auto add = [&](int parent, std::u16string_view text, bool bold, const GUID& nodeType, const GUID& id) {
        FVTM_TREE_NODE_INFO_STRUCT& node = tree[next];
        node.iNodeID = next;
        node.iParNodeID = parent;
        node.bstrNodeText = SysAllocStringLen(text.data(), UINT(text.size()));
        complete = complete && node.bstrNodeText;
        node.bIsBold = bold ? 1 : 0;
        node.guidTypeID = nodeType;
        node.guidID = id;
        return next++;
    };
    const int root = add(-1, u"Табличные", true, FVTM_NODE_TABLE_ROOT, GUID{});
    const int masters = add(root, u"Виды расчетов", true, FVTM_NODE_MASTER_VIEWS, GUID{});
    for (const MasterPtr& master : m_types.masters) {
        const int node = add(masters, master->name, false, FVTM_NODE_MASTER_VIEW, master->typeID);
        const int lines = add(node, u"Виды строк", true, FVTM_NODE_LINE_VIEWS, GUID{});
        for (const LinePtr& line : master->lines)
            add(lines, line->name, false, FVTM_NODE_LINE_VIEW, line->typeID);
    }
    const int forms = add(root, u"Виды форм", true, FVTM_NODE_FORM_VIEWS, GUID{});
    for (const FormPtr& form : m_types.forms)
        add(forms, form->name, false, FVTM_NODE_FORM_VIEW, form->typeID);
    tree[next].iNodeID = -1;
    if (!complete) {
        for (int i = 0; i < next; ++i)
            SysFreeString(tree[i].bstrNodeText);
        CoTaskMemFree(tree);
        return E_OUTOFMEMORY;
    }
    *nodes = tree;
    return S_OK;
}

HRESULT CTypeManager::GetFormViewDescs(GUID dataFormTypeID, FVTM_FORM_VIEW_TYPE_INFO_STRUCT** descs) noexcept
{
    if (!descs)
        return E_INVALIDARG;
    *descs = nullptr;
    std::vector<const CFormTblViewTypeData*> fitting;
    HRESULT hr = Guarded([&] {
        for (const FormPtr& form : m_types.forms)
            if (dataFormTypeID == GUID{} || form->HoldsDataForm(dataFormTypeID))
                fitting.push_back(form.get());
        return S_OK;
    });
    if (FAILED(hr))
        return hr;
    const size_t bytes = (fitting.size() + 1) * sizeof(FVTM_FORM_VIEW_TYPE_INFO_STRUCT);
    auto* list = static_cast<FVTM_FORM_VIEW_TYPE_INFO_STRUCT*>(CoTaskMemAlloc(bytes));
    if (!list)
        return E_OUTOFMEMORY;
    std::memset(list, 0, bytes);
    for (size_t i = 0; i < fitting.size(); ++i) {
        list[i].guidTypeID = fitting[i]->typeID;
        if (FAILED(CopyText(fitting[i]->name, &list[i].bstrName))) {
            for (size_t k = 0; k < i; ++k)
                SysFreeString(list[k].bstrName);
            CoTaskMemFree(list);
            return E_OUTOFMEMORY;
        }
    }
    *descs = list;
    return S_OK;
}

HRESULT CTypeManager::GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept
{
    if (!provider)
        return E_INVALIDARG;
    *provider = nullptr;
    if (nodeType == FVTM_NODE_LINE_VIEW) {
        const MasterPtr holder = m_types.FindLineHolder(id);
        if (!holder)
            return E_FAIL;
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        KV_TRY(GetMasterViewTypeInfo(holder->typeID, &master));
        kv::ComPtr<ILineTblViewTypeInfo> line;
        KV_TRY(master->GetLineViewTypeInfo(id, &line));
        return line->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(provider));
    }
    if (nodeType == FVTM_NODE_MASTER_VIEW) {
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        KV_TRY(GetMasterViewTypeInfo(id, &master));
        return master->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(provider));
    }
    if (nodeType == FVTM_NODE_FORM_VIEW) {
        kv::ComPtr<IFormTblViewTypeInfo> form;
        KV_TRY(GetFormViewTypeInfo(id, &form));
        return form->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(provider));
    }
    return E_FAIL;
}

HRESULT CTypeManager::CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept
{
    return Guarded([&] {
        const auto created = [&](const GUID& type, const GUID& made) {
            if (newNodeType)
                *newNodeType = type;
            if (newID)
                *newID = made;
        };
        if (nodeType == FVTM_NODE_MASTER_VIEWS) {
            created(FVTM_NODE_MASTER_VIEW, m_types.CreateMaster()->typeID);
        } else if (nodeType == FVTM_NODE_FORM_VIEWS) {
            created(FVTM_NODE_FORM_VIEW, m_types.CreateForm()->typeID);
        } else if (nodeType == FVTM_NODE_LINE_VIEWS) {
            // Every master view type holding a line view type with the ID
            // gets a new one; the designer passes a line view's ID.
            const std::vector<MasterPtr> masters = m_types.masters;
            for (const MasterPtr& master : masters)
                if (master->FindLine(id))
                    created(FVTM_NODE_LINE_VIEW, master->CreateLine()->typeID);
        }
        return S_OK;
    });
}

HRESULT CTypeManager::DeleteElement(GUID nodeType, GUID id) noexcept
{
    return Guarded([&] {
        if (nodeType == FVTM_NODE_LINE_VIEW) {
            for (const MasterPtr& master : m_types.masters)
                if (master->FindLine(id))
                    master->DeleteLine(id);
        } else if (nodeType == FVTM_NODE_MASTER_VIEW) {
            m_types.DeleteMaster(id);
        } else if (nodeType == FVTM_NODE_FORM_VIEW) {
            m_types.DeleteForm(id);
        }
        return S_OK;
    });
}

HRESULT CTypeManager::GetFormViewCLSID(CLSID* clsid) noexcept { return Out(clsid, CLSID_QMTableFormView); }

// ---------------------------------------------------------------------------
// ITableFormViewTypeManager

HRESULT CTypeManager::GetLineViewTypeIDs(GUID masterViewTypeID, CAUUID* ids) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    KV_TRY(GetMasterViewTypeInfo(masterViewTypeID, &master));
    return master->GetLineViewTypeIDs(ids);
}

HRESULT CTypeManager::GetLineViewTypeInfo(GUID masterViewTypeID, GUID lineViewTypeID,
                                          ILineTblViewTypeInfo** info) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    KV_TRY(GetMasterViewTypeInfo(masterViewTypeID, &master));
    return master->GetLineViewTypeInfo(lineViewTypeID, info);
}

HRESULT CTypeManager::GetLineViewTypeInfoByDLTID(GUID masterViewTypeID, GUID dataLineTypeID,
                                                 ILineTblViewTypeInfo** info) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    KV_TRY(GetMasterViewTypeInfo(masterViewTypeID, &master));
    return master->GetLineViewTypeInfoByDLTID(dataLineTypeID, info);
}

HRESULT CTypeManager::CreateLineViewType(GUID masterViewTypeID, ILineTblViewTypeInfo** info) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    KV_TRY(GetMasterViewTypeInfo(masterViewTypeID, &master));
    return master->CreateLineViewType(info);
}

HRESULT CTypeManager::DeleteLineViewType(GUID masterViewTypeID, GUID lineViewTypeID) noexcept
{
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    KV_TRY(GetMasterViewTypeInfo(masterViewTypeID, &master));
    return master->DeleteLineViewType(lineViewTypeID);
}

HRESULT CTypeManager::GetMasterViewTypeIDs(CAUUID* ids) noexcept
{
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.masters)); });
}

HRESULT CTypeManager::GetMasterViewTypeInfo(GUID typeID, IMasterTblViewTypeInfo** info) noexcept
{
    return InfoOrInvalid<CMasterTblViewTypeInfo>(m_types.FindMaster(typeID), Self(), info);
}

HRESULT CTypeManager::GetMasterViewTypeInfoByDMTID(GUID dataMasterTypeID, IMasterTblViewTypeInfo** info) noexcept
{
    return InfoOrInvalid<CMasterTblViewTypeInfo>(m_types.FindMasterByDataMaster(dataMasterTypeID), Self(), info);
}

HRESULT CTypeManager::CreateMasterViewType(IMasterTblViewTypeInfo** info) noexcept
{
    return Guarded([&] { return CreatedInfo<CMasterTblViewTypeInfo>(m_types.CreateMaster(), Self(), info); });
}

HRESULT CTypeManager::DeleteMasterViewType(GUID typeID) noexcept
{
    return m_types.DeleteMaster(typeID) ? S_OK : E_INVALIDARG;
}

HRESULT CTypeManager::GetFormViewTypeIDs(CAUUID* ids) noexcept
{
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.forms)); });
}

HRESULT CTypeManager::GetFormViewTypeInfo(GUID typeID, IFormTblViewTypeInfo** info) noexcept
{
    return InfoOrInvalid<CFormTblViewTypeInfo>(m_types.FindForm(typeID), Self(), info);
}

HRESULT CTypeManager::GetFormViewTypeInfoByDFTID(GUID dataFormTypeID, IFormTblViewTypeInfo** info) noexcept
{
    return InfoOrInvalid<CFormTblViewTypeInfo>(m_types.FindFormByDataForm(dataFormTypeID), Self(), info);
}

HRESULT CTypeManager::CreateFormViewType(IFormTblViewTypeInfo** info) noexcept
{
    return Guarded([&] { return CreatedInfo<CFormTblViewTypeInfo>(m_types.CreateForm(), Self(), info); });
}

HRESULT CTypeManager::DeleteFormViewType(GUID typeID) noexcept
{
    return m_types.DeleteForm(typeID) ? S_OK : E_INVALIDARG;
}

// ---------------------------------------------------------------------------
// Persistence

HRESULT CTypeManager::GetClassID(CLSID* clsid) noexcept { return Out(clsid, CLSID_QMTableFormViewTypeManager); }
HRESULT CTypeManager::IsDirty() noexcept { return S_OK; }
HRESULT CTypeManager::InitNew(IStorage*) noexcept { return S_OK; }
HRESULT CTypeManager::Load(IStorage* storage) noexcept { return ReadTypeStreams(storage, m_types); }
HRESULT CTypeManager::Save(IStorage* storage, BOOL) noexcept { return WriteTypeStreams(storage, m_types); }
HRESULT CTypeManager::SaveCompleted(IStorage*) noexcept { return S_OK; }
HRESULT CTypeManager::HandsOffStorage() noexcept { return S_OK; }

HRESULT CTypeManager::SaveXml(IXmlNodeElement* parent) noexcept { return WriteTypesXml(parent, m_types); }

HRESULT CTypeManager::LoadXml(IXmlNodeElement* parent) noexcept { return ReadTypesXml(parent, m_types); }

HRESULT CTypeManager::GetPages(CAUUID* pages) noexcept { return OnePage(pages, GUID{}); }

}  // namespace tavrin::types
