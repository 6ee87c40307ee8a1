// What a type (of a document, a line or a form) hands every object made from
// it: its external modules (created here from their ProgIDs), its scripts and
// its property pages. Read the same way whatever the type's interface: each
// type information interface has the same Get...Count / Get...InfoByIndex
// pairs. The readers throw std::bad_alloc; the caller's interface edge
// catches it.
#pragma once

#include "idl/Host.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <set>
#include <vector>

namespace common {

struct STypeModule {
    kv::Bstr name;
    kv::Bstr progId;
    int iFlags = 0;
    kv::ComPtr<IDispatch> object;
};

struct STypeScript {
    kv::Bstr name;
    kv::Bstr text;
};

// The modules whose object could be created, in the type's order; a module
// that cannot be described or created is left out.
template <class TypeInfo>
std::vector<STypeModule> ReadTypeModules(TypeInfo* type)
{
    std::vector<STypeModule> modules;
    int count = 0;
    if (FAILED(type->GetModuleCount(&count)))
        return modules;
    for (int i = 0; i < count; ++i) {
        kv::ComPtr<IExtModuleInfo> info;
        STypeModule m;
        CLSID clsid{};
        if (SUCCEEDED(type->GetModuleInfoByIndex(i, &info)) && info && SUCCEEDED(info->GetName(&m.name)) &&
            SUCCEEDED(info->GetProgID(&m.progId)) && SUCCEEDED(info->GetFlags(&m.iFlags)) && m.progId &&
            SUCCEEDED(CLSIDFromProgID(m.progId, &clsid)) &&
            SUCCEEDED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, m.object.PutVoid())))
            modules.push_back(std::move(m));
    }
    return modules;
}

// The scripts with their names and texts, in the type's order.
template <class TypeInfo>
std::vector<STypeScript> ReadTypeScripts(TypeInfo* type)
{
    std::vector<STypeScript> scripts;
    int count = 0;
    if (FAILED(type->GetScriptCount(&count)))
        return scripts;
    for (int i = 0; i < count; ++i) {
        kv::ComPtr<IScriptInfo> info;
        STypeScript s;
        if (SUCCEEDED(type->GetScriptInfoByIndex(i, &info)) && info && SUCCEEDED(info->GetName(&s.name)) &&
            SUCCEEDED(info->GetText(&s.text)))
            scripts.push_back(std::move(s));
    }
    return scripts;
}

// The property pages' ProgIDs in the type's order, each once: ProgIDs that
// differ only in case (Latin or Cyrillic letters) name the same page.
template <class TypeInfo>
std::vector<kv::Bstr> ReadTypePages(TypeInfo* type)
{
    std::vector<kv::Bstr> pages;
    int count = 0;
    if (FAILED(type->GetPropPageCount(&count)))
        return pages;
    for (int i = 0; i < count; ++i) {
        kv::ComPtr<IPropertyPageInfo> info;
        kv::Bstr progId;
        if (FAILED(type->GetPropPageInfoByIndex(i, &info)) || !info || FAILED(info->GetProgID(&progId)))
            continue;
        bool present = false;
        for (const kv::Bstr& p : pages)
            present = present || kv::EqualsNoCase(p.View(), progId.View());
        if (!present)
            pages.push_back(std::move(progId));
    }
    return pages;
}

// The classes of the property pages that the ProgIDs name, ordered by the
// 16 bytes of each GUID compared as unsigned bytes and each once: a page
// names itself, an object that specifies pages names its first one, and a
// ProgID that names neither (or no class) is left out.
inline std::set<GUID> ResolveTypePages(const std::vector<kv::Bstr>& progIds)
{
    std::set<GUID> pages;
    for (const kv::Bstr& progId : progIds) {
        CLSID clsid{};
        if (!progId || FAILED(CLSIDFromProgID(progId, &clsid)) || clsid == GUID_NULL)
            continue;
        kv::ComPtr<IUnknown> object;
        if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.PutVoid())) || !object)
            continue;
        kv::ComPtr<IUnknown> page;
        kv::ComPtr<ISpecifyPropertyPages> specifier;
        if (object->QueryInterface(IID_IPropertyPage, page.PutVoid()) == S_OK) {
            pages.insert(clsid);
        } else if (object->QueryInterface(IID_ISpecifyPropertyPages, specifier.PutVoid()) == S_OK) {
            CAUUID inner{};
            if (SUCCEEDED(specifier->GetPages(&inner)) && inner.cElems)
                pages.insert(inner.pElems[0]);
            CoTaskMemFree(inner.pElems);
        }
    }
    return pages;
}

// The pages in a new task-memory list (none: an empty list).
inline HRESULT CopyTypePages(const std::set<GUID>& pages, CAUUID* out) noexcept
{
    *out = {};
    if (pages.empty())
        return S_OK;
    auto* elems = static_cast<GUID*>(CoTaskMemAlloc(pages.size() * sizeof(GUID)));
    if (!elems)
        return E_OUTOFMEMORY;
    size_t i = 0;
    for (const GUID& g : pages)
        elems[i++] = g;
    out->cElems = ULONG(pages.size());
    out->pElems = elems;
    return S_OK;
}

}  // namespace common
