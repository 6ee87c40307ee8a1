// The network view type manager: the designer's tree, the three lists of
// types, "NetViewFrm" and the XML.
#include "TypeManager.h"

#include "FormNetViewTypeInfo.h"
#include "LinkNetViewTypeInfo.h"
#include "ObjectNetViewTypeInfo.h"
#include "types/NetViewTypeStreams.h"
#include "types/NetViewTypeXml.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>

#include <cstring>

namespace nodrel {

using common::Guarded;
using common::Out;

namespace {

constexpr const char16_t* kManagerName = u"Сетевая диаграмма";
constexpr const char16_t* kRootText = u"Сетевые диаграммы";
constexpr const char16_t* kFormsFolderText = u"Виды форм";
constexpr const char16_t* kObjectsFolderText = u"Виды Объектов";
constexpr const char16_t* kLinksFolderText = u"Виды Связей";

HRESULT NewText(const char16_t* text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocString(text);
    return *out ? S_OK : E_OUTOFMEMORY;
}

template <class Ptr>
std::vector<GUID> TypeIDs(const std::vector<Ptr>& types)
{
    std::vector<GUID> ids;
    ids.reserve(types.size());
    for (const Ptr& t : types)
        ids.push_back(t->typeID);
    return ids;
}

// One node of the tree before it goes into task memory.
struct TreeNode {
    int nodeID;
    int parentID;
    const NetText* text;  // null for the end record
    std::u16string folderText;
    bool bold;
    GUID kind;
    GUID id;
};

template <class Ptr>
void AddTypeNodes(std::vector<TreeNode>& nodes, const std::vector<Ptr>& types, int parentID, const GUID& kind)
{
    for (const Ptr& t : types)
        nodes.push_back({int(nodes.size()), parentID, &t->name, {}, false, kind, t->typeID});
}

void FreeTreeTexts(FVTM_TREE_NODE_INFO_STRUCT* nodes, size_t count) noexcept
{
    for (size_t i = 0; i < count; ++i)
        SysFreeString(nodes[i].bstrNodeText);
}

}  // namespace

// ---------------------------------------------------------------------------
// IFormViewTypeManager

HRESULT CTypeManager::GetTypeID(GUID* id) noexcept { return Out(id, CLSID_QMNetFormViewTypeManager); }

HRESULT CTypeManager::Clear() noexcept
{
    m_types.forms.clear();
    return S_OK;
}

HRESULT CTypeManager::GetName1(BSTR* name) noexcept { return NewText(kManagerName, name); }
HRESULT CTypeManager::GetName2(BSTR* name) noexcept { return NewText(kManagerName, name); }

HRESULT CTypeManager::GetTree(FVTM_TREE_NODE_INFO_STRUCT** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::vector<TreeNode> nodes;
    KV_TRY(Guarded([&] {
        nodes.push_back({0, -1, nullptr, kRootText, true, NK_NET_ROOT, GUID{}});
        nodes.push_back({1, 0, nullptr, kFormsFolderText, true, NK_NET_FORM_VIEWS, GUID{}});
        AddTypeNodes(nodes, m_types.forms, 1, NK_NET_FORM_VIEW);
        const int objectsFolder = int(nodes.size());
        nodes.push_back({objectsFolder, 0, nullptr, kObjectsFolderText, true, NK_NET_OBJECT_VIEWS, GUID{}});
        AddTypeNodes(nodes, m_types.objects, objectsFolder, NK_NET_OBJECT_VIEW);
        const int linksFolder = int(nodes.size());
        nodes.push_back({linksFolder, 0, nullptr, kLinksFolderText, true, NK_NET_LINK_VIEWS, GUID{}});
        AddTypeNodes(nodes, m_types.links, linksFolder, NK_NET_LINK_VIEW);
        nodes.push_back({-1, 0, nullptr, {}, false, GUID{}, GUID{}});
        return S_OK;
    }));
    const size_t bytes = nodes.size() * sizeof(FVTM_TREE_NODE_INFO_STRUCT);
    auto* block = static_cast<FVTM_TREE_NODE_INFO_STRUCT*>(CoTaskMemAlloc(bytes));
    if (!block)
        return E_OUTOFMEMORY;
    std::memset(block, 0, bytes);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const TreeNode& node = nodes[i];
        FVTM_TREE_NODE_INFO_STRUCT& record = block[i];
        record.iNodeID = node.nodeID;
        record.iParNodeID = node.parentID;
        record.bIsBold = node.bold ? 1 : 0;
        record.guidTypeID = node.kind;
        record.guidID = node.id;
        HRESULT hr = S_OK;
        if (node.text)
            hr = GetText(*node.text, &record.bstrNodeText);
        else if (node.nodeID != -1)
            hr = NewText(node.folderText.c_str(), &record.bstrNodeText);
        if (FAILED(hr)) {
            FreeTreeTexts(block, i);
            CoTaskMemFree(block);
            return E_OUTOFMEMORY;
        }
    }
    *out = block;
    return S_OK;
}

HRESULT CTypeManager::GetFormViewDescs(GUID dataFormTypeID, FVTM_FORM_VIEW_TYPE_INFO_STRUCT** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    std::vector<const CFormNetViewTypeData*> taken;
    KV_TRY(Guarded([&] {
        for (const FormViewPtr& t : m_types.forms)
            if (dataFormTypeID == GUID{} || t->dataFormTypeID == dataFormTypeID)
                taken.push_back(t.get());
        return S_OK;
    }));
    const size_t bytes = (taken.size() + 1) * sizeof(FVTM_FORM_VIEW_TYPE_INFO_STRUCT);
    auto* block = static_cast<FVTM_FORM_VIEW_TYPE_INFO_STRUCT*>(CoTaskMemAlloc(bytes));
    if (!block)
        return E_OUTOFMEMORY;
    std::memset(block, 0, bytes);
    for (size_t i = 0; i < taken.size(); ++i) {
        block[i].guidTypeID = taken[i]->typeID;
        if (FAILED(GetText(taken[i]->name, &block[i].bstrName))) {
            for (size_t k = 0; k < i; ++k)
                SysFreeString(block[k].bstrName);
            CoTaskMemFree(block);
            return E_OUTOFMEMORY;
        }
    }
    *out = block;
    return S_OK;
}

HRESULT CTypeManager::GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept
{
    if (!provider)
        return E_INVALIDARG;
    kv::ComPtr<IUnknown> info;
    if (nodeType == NK_NET_FORM_VIEW)
        KV_TRY(GetFormViewTypeInfo(id, reinterpret_cast<IFormNetViewTypeInfo**>(info.PutVoid())));
    else if (nodeType == NK_NET_OBJECT_VIEW)
        KV_TRY(GetObjectViewTypeInfo(id, reinterpret_cast<IObjectNetViewTypeInfo**>(info.PutVoid())));
    else if (nodeType == NK_NET_LINK_VIEW)
        KV_TRY(GetLinkViewTypeInfo(id, reinterpret_cast<ILinkNetViewTypeInfo**>(info.PutVoid())));
    else
        return E_FAIL;
    return info->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(provider));
}

HRESULT CTypeManager::CanCopyElement(GUID, GUID) noexcept { return S_FALSE; }
HRESULT CTypeManager::CopyElement(GUID, GUID) noexcept { return S_OK; }
HRESULT CTypeManager::CanPasteToElement(GUID, GUID) noexcept { return S_FALSE; }
HRESULT CTypeManager::PasteToElement(GUID, GUID, GUID*, GUID*) noexcept { return S_OK; }

HRESULT CTypeManager::CreateElement(GUID nodeType, GUID, GUID* newNodeType, GUID* newID) noexcept
{
    const auto answer = [&](const GUID& kind, const GUID& made) {
        if (newNodeType)
            *newNodeType = kind;
        if (newID)
            *newID = made;
    };
    Guarded([&] {
        if (nodeType == NK_NET_FORM_VIEWS) {
            m_types.forms.push_back(NewFormViewType(m_types.forms));
            answer(NK_NET_FORM_VIEW, m_types.forms.back()->typeID);
        } else if (nodeType == NK_NET_OBJECT_VIEWS) {
            m_types.objects.push_back(NewObjectViewType(m_types.objects));
            answer(NK_NET_OBJECT_VIEW, m_types.objects.back()->typeID);
        } else if (nodeType == NK_NET_LINK_VIEWS) {
            m_types.links.push_back(NewLinkViewType(m_types.links));
            answer(NK_NET_LINK_VIEW, m_types.links.back()->typeID);
        }
        return S_OK;
    });
    return S_OK;
}

HRESULT CTypeManager::DeleteElement(GUID nodeType, GUID id) noexcept
{
    if (nodeType == NK_NET_FORM_VIEW)
        DeleteFormViewType(id);
    else if (nodeType == NK_NET_OBJECT_VIEW)
        DeleteObjectViewType(id);
    else if (nodeType == NK_NET_LINK_VIEW)
        DeleteLinkViewType(id);
    return S_OK;
}

HRESULT CTypeManager::GetFormViewCLSID(CLSID* clsid) noexcept { return Out(clsid, CLSID_QMNetFormView); }

// ---------------------------------------------------------------------------
// INetFormViewTypeManager

HRESULT CTypeManager::GetFormViewTypeIDs(CAUUID* ids) noexcept
{
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.forms)); });
}

HRESULT CTypeManager::GetFormViewTypeInfo(GUID typeID, IFormNetViewTypeInfo** info) noexcept
{
    return NewInfo<CFormNetViewTypeInfo>(FindType(m_types.forms, typeID), Self(), info);
}

HRESULT CTypeManager::CreateFormViewType(IFormNetViewTypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    FormViewPtr made;
    KV_TRY(Guarded([&] {
        made = NewFormViewType(m_types.forms);
        m_types.forms.push_back(made);
        return S_OK;
    }));
    return info ? NewInfo<CFormNetViewTypeInfo>(std::move(made), Self(), info) : S_OK;
}

HRESULT CTypeManager::DeleteFormViewType(GUID typeID) noexcept
{
    if (!DeleteType(m_types.forms, typeID))
        return E_INVALIDARG;
    m_modified = true;
    return S_OK;
}

HRESULT CTypeManager::GetObjectViewTypeIDs(CAUUID* ids) noexcept
{
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.objects)); });
}

HRESULT CTypeManager::GetObjectViewTypeInfo(GUID typeID, IObjectNetViewTypeInfo** info) noexcept
{
    return NewInfo<CObjectNetViewTypeInfo>(FindType(m_types.objects, typeID), Self(), info);
}

HRESULT CTypeManager::CreateObjectViewType(IObjectNetViewTypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    ObjectViewPtr made;
    KV_TRY(Guarded([&] {
        made = NewObjectViewType(m_types.objects);
        m_types.objects.push_back(made);
        return S_OK;
    }));
    return info ? NewInfo<CObjectNetViewTypeInfo>(std::move(made), Self(), info) : S_OK;
}

HRESULT CTypeManager::DeleteObjectViewType(GUID typeID) noexcept
{
    if (!DeleteType(m_types.objects, typeID))
        return E_INVALIDARG;
    m_modified = true;
    return S_OK;
}

HRESULT CTypeManager::GetLinkViewTypeIDs(CAUUID* ids) noexcept
{
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.links)); });
}

HRESULT CTypeManager::GetLinkViewTypeInfo(GUID typeID, ILinkNetViewTypeInfo** info) noexcept
{
    return NewInfo<CLinkNetViewTypeInfo>(FindType(m_types.links, typeID), Self(), info);
}

HRESULT CTypeManager::CreateLinkViewType(ILinkNetViewTypeInfo** info) noexcept
{
    if (info)
        *info = nullptr;
    LinkViewPtr made;
    KV_TRY(Guarded([&] {
        made = NewLinkViewType(m_types.links);
        m_types.links.push_back(made);
        return S_OK;
    }));
    return info ? NewInfo<CLinkNetViewTypeInfo>(std::move(made), Self(), info) : S_OK;
}

HRESULT CTypeManager::DeleteLinkViewType(GUID typeID) noexcept
{
    if (!DeleteType(m_types.links, typeID))
        return E_INVALIDARG;
    m_modified = true;
    return S_OK;
}

// ---------------------------------------------------------------------------
// Persistence

HRESULT CTypeManager::GetClassID(CLSID* clsid) noexcept { return Out(clsid, CLSID_QMNetFormViewTypeManager); }
HRESULT CTypeManager::IsDirty() noexcept { return m_modified ? S_OK : S_FALSE; }
HRESULT CTypeManager::InitNew(IStorage*) noexcept { return S_OK; }
HRESULT CTypeManager::SaveCompleted(IStorage*) noexcept { return S_OK; }
HRESULT CTypeManager::HandsOffStorage() noexcept { return S_OK; }

HRESULT CTypeManager::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->CreateStream(kNetViewTypesStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 &stream));
    KV_TRY(SaveNetViewTypes(stream.Get(), m_types));
    stream->Commit(STGC_DEFAULT);
    m_modified = false;
    return S_OK;
}

HRESULT CTypeManager::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    KV_TRY(storage->OpenStream(kNetViewTypesStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    KV_TRY(LoadNetViewTypes(stream.Get(), m_types));
    m_modified = false;
    return S_OK;
}

HRESULT CTypeManager::SaveXml(IXmlNodeElement* parent) noexcept { return SaveNetViewTypesXml(parent, m_types); }
HRESULT CTypeManager::LoadXml(IXmlNodeElement* parent) noexcept { return LoadNetViewTypesXml(parent, m_types); }

HRESULT CTypeManager::GetPages(CAUUID* pages) noexcept { return OnePage(pages, GUID{}); }

}  // namespace nodrel
