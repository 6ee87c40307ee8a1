// The way from a line of the plan up to its document.
#include "PlanContext.h"

namespace osgard::pages {

namespace {

// Sub-lines hang below lines; a plan is never this deep, so a host chain
// longer than this is a loop.
constexpr int kMaxDepth = 4096;

}  // namespace

// Climbs the host links from a plan line to its master, form, form manager and document, and
// fetches what the property pages need along the way: line types, data sets, form property cells
// and sub-lines. Nothing is kept between calls. A missing object or failed call gives null, false
// or an empty vector, so results can be passed straight on, as DocumentOf does with MasterOf.
// Pages typically go from FormMasterIds to FormMaster, MasterDataSet and then SubLinesOf.
kv::ComPtr<IMaster> MasterOf(ILine* line) noexcept
{
    kv::ComPtr<ILine> current(line);
    for (int depth = 0; current && depth < kMaxDepth; ++depth) {
        kv::ComPtr<IUnknown> host;
        if (FAILED(current->GetHost(host.GetAddressOf())) || !host)
            return nullptr;
        // A host that does not answer ILine ends the climb. For a sub-line under a job under the
        // root line, the third pass gets the master as host and returns it.
        kv::ComPtr<ILine> parent = host.As<ILine>();
        if (!parent)
            return host.As<IMaster>();
        current = parent;
    }
    // Reached for a null line, or after kMaxDepth steps without leaving the lines.
    return nullptr;
}

// Each host must answer the expected interface before the next step, so a master outside a form,
// or a form outside a form manager, has no document.
kv::ComPtr<IQMDocument> DocumentOfMaster(IMaster* master) noexcept
{
    if (!master)
        return nullptr;
    kv::ComPtr<IUnknown> form;
    if (FAILED(master->GetHost(form.GetAddressOf())) || !form)
        return nullptr;
    kv::ComPtr<IForm> asForm = form.As<IForm>();
    kv::ComPtr<IUnknown> manager;
    if (!asForm || FAILED(asForm->GetHost(manager.GetAddressOf())) || !manager)
        return nullptr;
    kv::ComPtr<IFormManager> asManager = manager.As<IFormManager>();
    kv::ComPtr<IUnknown> document;
    if (!asManager || FAILED(asManager->GetHost(document.GetAddressOf())) || !document)
        return nullptr;
    return document.As<IQMDocument>();
}

kv::ComPtr<IQMDocument> DocumentOf(ILine* line) noexcept
{
    kv::ComPtr<IMaster> master = MasterOf(line);
    return DocumentOfMaster(master.Get());
}

bool LineTypeId(IQMDocument* document, const char16_t* name, GUID& id) noexcept
{
    if (!document)
        return false;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<ILineTypeInfo> info;
    // A call that succeeds but hands back no object counts as not found.
    if (FAILED(document->GetTypeManager(types.GetAddressOf())) || !types ||
        FAILED(types->GetLineTypeInfoByName(name, info.GetAddressOf())) || !info)
        return false;
    return SUCCEEDED(info->GetTypeID(&id));
}

kv::ComPtr<ILine> MasterDataSet(IMaster* master, const char16_t* name) noexcept
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> root;
    if (!master || FAILED(master->GetPropertyByName(name, property.GetAddressOf())) || !property ||
        FAILED(property->GetDataSet(root.GetAddressOf())))
        return nullptr;
    return root;
}

kv::ComPtr<_IData> FormPropertyData(IForm* form, const char16_t* name) noexcept
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<_IData> data;
    if (!form || FAILED(form->GetPropertyByName(name, property.GetAddressOf())) || !property ||
        FAILED(property->GetDataCell(data.GetAddressOf())))
        return nullptr;
    return data;
}

std::vector<GUID> FormMasterIds(IForm* form)
{
    std::vector<GUID> ids;
    CAUUID list{};
    if (!form || FAILED(form->GetMasterIDs(&list)))
        return ids;
    if (list.pElems)
        ids.assign(list.pElems, list.pElems + list.cElems);
    // The array filled by GetMasterIDs belongs to the caller; the IDs were copied above, so it can
    // go.
    CoTaskMemFree(list.pElems);
    return ids;
}

kv::ComPtr<IMaster> FormMaster(IForm* form, const GUID& id) noexcept
{
    kv::ComPtr<IMaster> master;
    if (!form || FAILED(form->GetMaster(id, master.GetAddressOf())))
        return nullptr;
    return master;
}

std::vector<kv::ComPtr<ILine>> SubLinesOf(ILine* line, const GUID& type, bool firstLevelOnly)
{
    std::vector<kv::ComPtr<ILine>> lines;
    tagCAUNK found{};
    if (!line || FAILED(line->GetSubLines(type, &found, firstLevelOnly ? TRUE : FALSE)))
        return lines;
    for (ULONG i = 0; i < found.cElems; ++i) {
        kv::ComPtr<IUnknown> item;
        // Attach takes over the reference that came with the array, so an item is released at the
        // end of its pass even when it is no ILine. Of five items with two that are not lines,
        // three are returned and all five released.
        item.Attach(found.pElems[i]);
        if (kv::ComPtr<ILine> sub = item.As<ILine>())
            lines.push_back(sub);
    }
    // This frees only the pointer array; the references in it were taken over in the loop.
    CoTaskMemFree(found.pElems);
    return lines;
}

}  // namespace osgard::pages
