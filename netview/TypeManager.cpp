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

namespace nodrel {

using common::Guarded;

namespace {

// Keeps the form, object and link view types in three lists and serves them to the designer as a
// tree, as property page providers and as info objects. Tree calls arrive with a node kind and a
// type id, and the kind selects the list. Info objects work on the records in these lists and hold
// the manager as owner. Saving and loading, by storage or XML, act on the three lists together.
constexpr const char16_t* kRootText = u"Сетевые диаграммы";
constexpr const char16_t* kFormsFolderText = u"Виды форм";
constexpr const char16_t* kObjectsFolderText = u"Виды Объектов";
constexpr const char16_t* kLinksFolderText = u"Виды Связей";

using tavrin::kit::DesignerNode;
using tavrin::kit::TypeIDs;

// The size is read before the node is added, so a node's id equals its index in the vector. This
// holds only while nodes are appended in order and none is removed.
template <class Ptr>
void AddTypeNodes(std::vector<DesignerNode>& nodes, const std::vector<Ptr>& types, int parentID, const GUID& kind)
{
    for (const Ptr& t : types)
        nodes.push_back({int(nodes.size()), parentID, t->name, false, kind, t->typeID});
}

// A new type made by make at the end of types; with info given, the new
// type's info object (owner: the manager) in it.
template <class Info, class Ptr, class Face>
HRESULT CreateViewType(std::vector<Ptr>& types, Ptr (*make)(const std::vector<Ptr>&), IUnknown* owner,
                       Face** info) noexcept
{
    // Cleared before anything can fail, so the caller never sees a stale pointer after an error.
    if (info)
        *info = nullptr;
    Ptr made;
    // Making the type and growing the list can both throw; Guarded turns that into an HRESULT, as
    // this function is noexcept.
    KV_TRY(Guarded([&] {
        made = make(types);
        types.push_back(made);
        return S_OK;
    }));
    // A caller that passes no info still gets the type added to the list.
    return info ? NewInfo<Info>(std::move(made), owner, info) : S_OK;
}

}  // namespace

// Shared by the three delete methods. An id not found in the list answers E_INVALIDARG and leaves
// m_modified alone; a removal sets it. Info objects already handed out keep their record.
template <class Ptr>
HRESULT CTypeManager::DeleteViewType(std::vector<Ptr>& types, const GUID& typeID) noexcept
{
    if (!DeleteType(types, typeID))
        return E_INVALIDARG;
    m_modified = true;
    return S_OK;
}

// ---------------------------------------------------------------------------
// IFormViewTypeManager

HRESULT CTypeManager::Clear() noexcept
{
    m_types.forms.clear();
    return S_OK;
}

std::vector<DesignerNode> CTypeManager::DesignerTree() const
{
    std::vector<DesignerNode> nodes;
    nodes.push_back({0, -1, kRootText, true, NK_NET_ROOT, GUID{}});
    // The forms folder can use the fixed id 1, since only the root comes before it.
    nodes.push_back({1, 0, kFormsFolderText, true, NK_NET_FORM_VIEWS, GUID{}});
    AddTypeNodes(nodes, m_types.forms, 1, NK_NET_FORM_VIEW);
    // Later folder ids depend on how many types came before. With two form views, they take ids 2
    // and 3 and the objects folder gets 4; one object view is then 5 and the links folder 6. The
    // id is read before the push, because the children need it as their parent.
    const int objectsFolder = int(nodes.size());
    nodes.push_back({objectsFolder, 0, kObjectsFolderText, true, NK_NET_OBJECT_VIEWS, GUID{}});
    AddTypeNodes(nodes, m_types.objects, objectsFolder, NK_NET_OBJECT_VIEW);
    const int linksFolder = int(nodes.size());
    nodes.push_back({linksFolder, 0, kLinksFolderText, true, NK_NET_LINK_VIEWS, GUID{}});
    AddTypeNodes(nodes, m_types.links, linksFolder, NK_NET_LINK_VIEW);
    nodes.push_back({-1, 0, {}, false, GUID{}, GUID{}});
    return nodes;
}

std::vector<tavrin::kit::FormViewDesc> CTypeManager::FormViewDescs(const GUID& dataFormTypeID) const
{
    std::vector<tavrin::kit::FormViewDesc> taken;
    // A null GUID matches every form view; another value takes only the views made for that data
    // form type.
    for (const FormViewPtr& t : m_types.forms)
        if (dataFormTypeID == GUID{} || t->dataFormTypeID == dataFormTypeID)
            taken.push_back({t->typeID, t->name});
    return taken;
}

HRESULT CTypeManager::GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept
{
    if (!provider)
        return E_INVALIDARG;
    // One IUnknown pointer receives any of the three interfaces. That works because each derives
    // from IUnknown, and the interface wanted is then asked for by QueryInterface. Kinds other
    // than the three view types, such as folders, have no pages and give E_FAIL.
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

// Copy and paste are not offered. S_FALSE is a success code, so a caller must compare with S_OK
// rather than use SUCCEEDED.
HRESULT CTypeManager::CanCopyElement(GUID, GUID) noexcept { return S_FALSE; }
HRESULT CTypeManager::CopyElement(GUID, GUID) noexcept { return S_OK; }
HRESULT CTypeManager::CanPasteToElement(GUID, GUID) noexcept { return S_FALSE; }
HRESULT CTypeManager::PasteToElement(GUID, GUID, GUID*, GUID*) noexcept { return S_OK; }

// Takes the kind of a folder and answers the kind of the item made in it: NK_NET_FORM_VIEWS, for
// example, adds a form view and answers NK_NET_FORM_VIEW with its new id. For other kinds nothing
// is added and the out parameters stay untouched.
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
            // The existing list is passed in, and the new type is at its end by the time answer
            // reads back() for the id.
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
    // Goes through the typed delete methods, so a removal here marks the manager modified too.
    if (nodeType == NK_NET_FORM_VIEW)
        DeleteFormViewType(id);
    else if (nodeType == NK_NET_OBJECT_VIEW)
        DeleteObjectViewType(id);
    else if (nodeType == NK_NET_LINK_VIEW)
        DeleteLinkViewType(id);
    return S_OK;
}

// ---------------------------------------------------------------------------
// INetFormViewTypeManager

HRESULT CTypeManager::GetFormViewTypeIDs(CAUUID* ids) noexcept
{
    // TypeIDs builds a vector and may throw, hence the guard in a noexcept method.
    return Guarded([&] { return CopyCounted(ids, TypeIDs(m_types.forms)); });
}

HRESULT CTypeManager::GetFormViewTypeInfo(GUID typeID, IFormNetViewTypeInfo** info) noexcept
{
    // The info object shares the record found in the list, so its setters edit the manager's data
    // directly. An unknown id gives a null record and so E_INVALIDARG.
    return NewInfo<CFormNetViewTypeInfo>(FindType(m_types.forms, typeID), Self(), info);
}

HRESULT CTypeManager::CreateFormViewType(IFormNetViewTypeInfo** info) noexcept
{
    return CreateViewType<CFormNetViewTypeInfo>(m_types.forms, NewFormViewType, Self(), info);
}

HRESULT CTypeManager::DeleteFormViewType(GUID typeID) noexcept
{
    return DeleteViewType(m_types.forms, typeID);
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
    return CreateViewType<CObjectNetViewTypeInfo>(m_types.objects, NewObjectViewType, Self(), info);
}

HRESULT CTypeManager::DeleteObjectViewType(GUID typeID) noexcept
{
    return DeleteViewType(m_types.objects, typeID);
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
    return CreateViewType<CLinkNetViewTypeInfo>(m_types.links, NewLinkViewType, Self(), info);
}

HRESULT CTypeManager::DeleteLinkViewType(GUID typeID) noexcept
{
    return DeleteViewType(m_types.links, typeID);
}

// ---------------------------------------------------------------------------
// Persistence

HRESULT CTypeManager::IsDirty() noexcept { return m_modified ? S_OK : S_FALSE; }

HRESULT CTypeManager::Save(IStorage* storage, BOOL) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    // STGM_CREATE replaces a stream left by an earlier save, so old contents cannot trail behind
    // shorter new ones.
    KV_TRY(storage->CreateStream(kNetViewTypesStream, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 &stream));
    KV_TRY(SaveNetViewTypes(stream.Get(), m_types));
    stream->Commit(STGC_DEFAULT);
    // Reached only after the types were written; an earlier failure returns with the flag
    // unchanged, so IsDirty still answers as before.
    m_modified = false;
    return S_OK;
}

HRESULT CTypeManager::Load(IStorage* storage) noexcept
{
    if (!storage)
        return E_INVALIDARG;
    kv::ComPtr<IStream> stream;
    // Compound file storage requires exclusive sharing for streams, even when they are opened only
    // for reading.
    KV_TRY(storage->OpenStream(kNetViewTypesStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
    KV_TRY(LoadNetViewTypes(stream.Get(), m_types));
    // What was just loaded matches the storage, so nothing is left to save.
    m_modified = false;
    return S_OK;
}

// The XML calls carry the same three lists as the storage stream, under a parent element supplied
// by the caller.
HRESULT CTypeManager::SaveXml(IXmlNodeElement* parent) noexcept { return SaveNetViewTypesXml(parent, m_types); }
HRESULT CTypeManager::LoadXml(IXmlNodeElement* parent) noexcept { return LoadNetViewTypesXml(parent, m_types); }

}  // namespace nodrel
