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

// Turns a looked-up record into a type-info object for the Get methods. A lookup that found
// nothing arrives as a null record and gives E_INVALIDARG, the same answer as a null info, so
// callers cannot tell the two apart.
template <class Info, class Interface, class Record>
HRESULT InfoOrInvalid(std::shared_ptr<Record> record, IUnknown* owner, Interface** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // The output was nulled first, so a caller that ignores this failure holds no stale pointer.
    if (!record)
        return E_INVALIDARG;
    return NewInfo<Info>(std::move(record), owner, info);
}

// Create...ViewType: S_OK unless the object cannot be allocated.
template <class Info, class Interface, class Record>
HRESULT CreatedInfo(std::shared_ptr<Record> record, IUnknown* owner, Interface** info) noexcept
{
    // The record was created and listed while the arguments were evaluated, so a null info still
    // leaves a new type behind and only skips the object.
    if (!info)
        return S_OK;
    const HRESULT hr = NewInfo<Info>(std::move(record), owner, info);
    return hr == E_OUTOFMEMORY ? hr : S_OK;
}

using kit::TypeIDs;

}  // namespace

// ---------------------------------------------------------------------------
// IFormViewTypeManager

HRESULT CTypeManager::Clear() noexcept
{
    // The set marks itself modified only if it held something, and it keeps its undo ID.
    m_types.Clear();
    return S_OK;
}

std::vector<kit::DesignerNode> CTypeManager::DesignerTree() const
{
    std::vector<kit::DesignerNode> nodes;
    const auto add = [&](int parent, std::u16string_view text, bool bold, const GUID& nodeType, const GUID& id) {
        // The number is taken before the push, so it equals the index the node is about to get.
        // Adding nodes by another route before the end would break the parent links.
        const int node = int(nodes.size());
        nodes.push_back({node, parent, std::u16string(text), bold, nodeType, id});
        return node;
    };
    const int root = add(-1, u"Табличные", true, FVTM_NODE_TABLE_ROOT, GUID{});
    const int masters = add(root, u"Виды расчетов", true, FVTM_NODE_MASTER_VIEWS, GUID{});
    for (const MasterPtr& master : m_types.masters) {
        const int node = add(masters, master->name, false, FVTM_NODE_MASTER_VIEW, master->typeID);
        // Each master gets its own lines' folder, even with no lines. Folders carry a zero ID, so
        // a folder node alone does not tell which master it belongs to.
        const int lines = add(node, u"Виды строк", true, FVTM_NODE_LINE_VIEWS, GUID{});
        for (const LinePtr& line : master->lines)
            add(lines, line->name, false, FVTM_NODE_LINE_VIEW, line->typeID);
    }
    const int forms = add(root, u"Виды форм", true, FVTM_NODE_FORM_VIEWS, GUID{});
    for (const FormPtr& form : m_types.forms)
        add(forms, form->name, false, FVTM_NODE_FORM_VIEW, form->typeID);
    // The end record is pushed directly because add would give it the next position as its number
    // instead of -1.
    nodes.push_back({-1, 0, {}, false, GUID{}, GUID{}});
    return nodes;
}

// A zero data form type ID means no filter and lists every form view type; otherwise a form must
// hold the ID among its data form types.
std::vector<kit::FormViewDesc> CTypeManager::FormViewDescs(const GUID& dataFormTypeID) const
{
    std::vector<kit::FormViewDesc> fitting;
    for (const FormPtr& form : m_types.forms)
        if (dataFormTypeID == GUID{} || form->HoldsDataForm(dataFormTypeID))
            fitting.push_back({form->typeID, form->name});
    return fitting;
}

// Finds the type-info object for an element node and asks it for its property page interface.
// Folders and unknown node types end in E_FAIL.
HRESULT CTypeManager::GetPropPageProvider(GUID nodeType, GUID id, ISpecifyPropertyPages** provider) noexcept
{
    if (!provider)
        return E_INVALIDARG;
    *provider = nullptr;
    if (nodeType == FVTM_NODE_LINE_VIEW) {
        // The node gives only the line's ID, while line objects are reached through their master,
        // so the first master holding that ID is looked up first.
        const MasterPtr holder = m_types.FindLineHolder(id);
        if (!holder)
            return E_FAIL;
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        KV_TRY(GetMasterViewTypeInfo(holder->typeID, &master));
        kv::ComPtr<ILineTblViewTypeInfo> line;
        KV_TRY(master->GetLineViewTypeInfo(id, &line));
        // QueryInterface gives the caller a reference of its own, so the object outlives the local
        // pointers released on return.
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

// Creates a child under a folder node and reports its node type and ID through whichever outputs
// are not null. An unknown node type, or a line ID no master holds, still gives S_OK and leaves
// the outputs untouched.
HRESULT CTypeManager::CreateElement(GUID nodeType, GUID id, GUID* newNodeType, GUID* newID) noexcept
{
    // The lists allocate as they grow, and an exception leaving a noexcept method would end the
    // process, so the work runs inside Guarded.
    return Guarded([&] {
        const auto created = [&](const GUID& type, const GUID& made) {
            if (newNodeType)
                *newNodeType = type;
            if (newID)
                *newID = made;
        };
        if (nodeType == FVTM_NODE_MASTER_VIEWS) {
            // The reference to typeID stays valid during the call because both the list and the
            // temporary pointer hold the record.
            created(FVTM_NODE_MASTER_VIEW, m_types.CreateMaster()->typeID);
        } else if (nodeType == FVTM_NODE_FORM_VIEWS) {
            created(FVTM_NODE_FORM_VIEW, m_types.CreateForm()->typeID);
        } else if (nodeType == FVTM_NODE_LINE_VIEWS) {
            // Every master view type holding a line view type with the ID
            // gets a new one; the designer passes a line view's ID.
            const std::vector<MasterPtr> masters = m_types.masters;
            // With several holders the outputs are overwritten each time, so they end up naming
            // the line made in the last matching master.
            for (const MasterPtr& master : masters)
                if (master->FindLine(id))
                    created(FVTM_NODE_LINE_VIEW, master->CreateLine()->typeID);
        }
        return S_OK;
    });
}

// Unlike DeleteMasterViewType and DeleteFormViewType, this ignores whether the ID was found and
// gives S_OK either way. A line is removed from every master that holds its ID.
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

// ---------------------------------------------------------------------------
// ITableFormViewTypeManager

HRESULT CTypeManager::GetLineViewTypeIDs(GUID masterViewTypeID, CAUUID* ids) noexcept
{
    // The line methods go through a master object made for this one call. An unknown master ID
    // gives E_INVALIDARG before the line is looked for.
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
    // The lookup copies a shared pointer, so the object can go on using the record after it is
    // deleted from the set.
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
    // Deleting only unlinks the record. Its lines go with it unless a type-info object still
    // shares them.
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
    // A form view type can serve several data form types; the first one in list order that holds
    // the ID is returned.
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

HRESULT CTypeManager::IsDirty() noexcept { return S_OK; }
// Storage is read straight into the live set that the designer and the Get methods use.
HRESULT CTypeManager::Load(IStorage* storage) noexcept { return ReadTypeStreams(storage, m_types); }
// The whole set is written whatever the flag says about the target storage.
HRESULT CTypeManager::Save(IStorage* storage, BOOL) noexcept { return WriteTypeStreams(storage, m_types); }

HRESULT CTypeManager::SaveXml(IXmlNodeElement* parent) noexcept { return WriteTypesXml(parent, m_types); }

HRESULT CTypeManager::LoadXml(IXmlNodeElement* parent) noexcept { return ReadTypesXml(parent, m_types); }

}  // namespace tavrin::types
