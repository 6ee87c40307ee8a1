// The host's lists behind the type pages' drop-down lists.
#include "NetTypePage.h"

#include "idl/Host.h"

namespace nodrel {

// Takes ownership: the caller must not use or free the BSTR afterwards. The length comes from the
// BSTR itself, so embedded null characters survive, and null gives an empty string.
std::u16string TakeText(BSTR text)
{
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return s;
}

std::u16string WindowText(HWND control)
{
    // The reported length may exceed the real one, so the text is cut to the count actually
    // copied. Three characters need a buffer of four, with the terminator, and end as a string of
    // three.
    const int length = GetWindowTextLengthW(control);
    std::u16string text(size_t(length) + 1, u'\0');
    text.resize(size_t(GetWindowTextW(control, text.data(), length + 1)));
    return text;
}

namespace {

// Calls add for each ID of a task-memory list with the name `name` gives.
template <class Name>
bool ForEachID(HRESULT listed, CAUUID& ids, void* context, AddChoice add, Name name)
{
    // ids is a reference, so callers can fill it and pass it in the same call: it is read here,
    // after the listing has run.
    if (FAILED(listed))
        return false;
    for (ULONG i = 0; i < ids.cElems; ++i)
        add(context, ids.pElems[i], name(ids.pElems[i]));
    CoTaskMemFree(ids.pElems);
    return true;
}

}  // namespace

bool ListDataFormTypes(ITypeManager2* types, void* context, AddChoice add)
{
    if (!types)
        return false;
    CAUUID ids{};
    // A type whose info cannot be had stays in the list with an empty name, because name is then
    // still null and TakeText turns that into an empty string.
    return ForEachID(types->GetFormTypeIDs(&ids), ids, context, add, [&](const GUID& id) {
        kv::ComPtr<IFormTypeInfo> info;
        BSTR name = nullptr;
        if (SUCCEEDED(types->GetFormTypeInfo(id, &info)) && info)
            info->GetTypeName(&name);
        return TakeText(name);
    });
}

bool ListMasterTypes(ITypeManager2* types, void* context, AddChoice add)
{
    if (!types)
        return false;
    CAUUID ids{};
    return ForEachID(types->GetMasterTypeIDs(&ids), ids, context, add, [&](const GUID& id) {
        kv::ComPtr<IMasterTypeInfo> info;
        BSTR name = nullptr;
        if (SUCCEEDED(types->GetMasterTypeInfo(id, &info)) && info)
            info->GetTypeName(&name);
        return TakeText(name);
    });
}

// Same scheme as the two lists above: the lambda supplies the name, while ForEachID walks the IDs
// and frees them.
bool ListLineTypes(ITypeManager2* types, void* context, AddChoice add)
{
    if (!types)
        return false;
    CAUUID ids{};
    return ForEachID(types->GetLineTypeIDs(&ids), ids, context, add, [&](const GUID& id) {
        kv::ComPtr<ILineTypeInfo> info;
        BSTR name = nullptr;
        if (SUCCEEDED(types->GetLineTypeInfo(id, &info)) && info)
            info->GetTypeName(&name);
        return TakeText(name);
    });
}

bool ListProperties(ITypeManager2* types, const GUID& masterType, void* context, AddChoice add)
{
    kv::ComPtr<IMasterTypeInfo> master;
    if (!types || FAILED(types->GetMasterTypeInfo(masterType, &master)) || !master)
        return false;
    CAUUID ids{};
    if (FAILED(master->GetPropertyIDs(&ids)))
        return false;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IPropertyInfo> property;
        // Unlike the type lists, a property that cannot be read is left out altogether.
        if (FAILED(master->GetPropertyInfo(ids.pElems[i], &property)) || !property)
            continue;
        // Starts at 0 so that a failed GetType does not match code 1, and the property stays
        // listed.
        int type = 0;
        property->GetType(&type);
        if (type == 1)
            continue;
        BSTR name = nullptr;
        property->GetName(&name);
        add(context, ids.pElems[i], TakeText(name));
    }
    CoTaskMemFree(ids.pElems);
    return true;
}

bool ListCells(ITypeManager2* types, const GUID& lineType, void* context, AddCell add)
{
    kv::ComPtr<ILineTypeInfo> line;
    if (!types || FAILED(types->GetLineTypeInfo(lineType, &line)) || !line)
        return false;
    CAL ids{};
    if (FAILED(line->GetCellIDs(&ids)))
        return false;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<ICellInfo> cell;
        BSTR name = nullptr;
        // A cell without readable info is still added, with its ID and an empty name, so it can be
        // selected as the current one.
        if (SUCCEEDED(line->GetCellInfo(ids.pElems[i], &cell)) && cell)
            cell->GetName(&name);
        add(context, int(ids.pElems[i]), TakeText(name));
    }
    CoTaskMemFree(ids.pElems);
    return true;
}

kv::ComPtr<INetFormViewTypeManager> FindNetTypes(ITypeManager2* types)
{
    kv::ComPtr<INetFormViewTypeManager> net;
    CAUUID ids{};
    if (!types || FAILED(types->GetFormViewTypeManagerIDs(&ids)))
        return net;
    // Stops at the first manager that answers for the network interface. Later ones are not asked,
    // and the result is null when none does.
    for (ULONG i = 0; i < ids.cElems && !net; ++i) {
        kv::ComPtr<IUnknown> manager;
        if (SUCCEEDED(types->GetFormViewTypeManager(ids.pElems[i], &manager)) && manager)
            manager->QueryInterface(INetFormViewTypeManager::iid, net.PutVoid());
    }
    // Reached on an early stop too, so the ID array is freed either way.
    CoTaskMemFree(ids.pElems);
    return net;
}

}  // namespace nodrel
