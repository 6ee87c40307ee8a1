/*
 * Copies the modules, pages and scripts of a form or master type into plain structures, and turns
 * them into what callers hand on: class IDs for the pages, a dispatch collection for the modules.
 * Both ReadTypeParts overloads run the same template. PlanTypes stands apart: it parses the
 * built-in catalogue at the first call and returns the same pointer from then on.
 */
#include "TypeParts.h"

#include "Catalogue.h"
#include "TypeInfos.h"
#include "common/Guarded.h"
#include "common/TypeContents.h"

#include <kvcom/dispatch.h>
#include <kvcom/module.h>

#include <algorithm>

namespace kvhost {

namespace {

template <class Info>
HRESULT ReadParts(Info* info, TypeParts& out) noexcept
{
    if (!info)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        // Filled locally and moved out at the end, so a failure half-way leaves the caller's parts
        // as they were.
        TypeParts parts;
        // A module whose library is not installed is left out, as the
        // document and the lines leave out theirs.
        for (common::STypeModule& m : common::ReadTypeModules(info)) {
            ExtModule e;
            e.name = ToU16(m.name.Get());
            e.progId = ToU16(m.progId.Get());
            e.flags = m.iFlags;
            e.object = std::move(m.object);
            parts.modules.push_back(std::move(e));
        }
        for (const kv::Bstr& page : common::ReadTypePages(info))
            parts.pages.push_back(ToU16(page.Get()));
        int n = 0;
        // A type that cannot give its script count simply has no scripts here; the read still
        // succeeds.
        if (SUCCEEDED(info->GetScriptCount(&n)))
            for (int i = 0; i < n; ++i) {
                kv::ComPtr<IScriptInfo> s;
                kv::Bstr name;
                // A script that fails to give its name is skipped, so positions in parts.scripts
                // need not match the type's own script indexes.
                if (SUCCEEDED(info->GetScriptInfoByIndex(i, &s)) && s && SUCCEEDED(s->GetName(&name)))
                    parts.scripts.push_back(ToU16(name.Get()));
            }
        out = std::move(parts);
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

class CExtModules : public kv::ComImpl<CExtModules, _IExtModules> {
public:
    explicit CExtModules(std::vector<ExtModule> modules) : m_modules(std::move(modules)) {}

    static std::span<const kv::DispMember> DispTable()
    {
        // Member 0 is DISPID_VALUE, which makes Item the default member for scripts.
        static const kv::DispMember t[] = {
            kv::DispGet<CExtModules, &CExtModules::get_Item>(0, u"Item"),
            kv::DispGet<CExtModules, &CExtModules::get_Count>(1, u"Count"),
        };
        return t;
    }

    HRESULT get_Item(VARIANT index, VARIANT* module) noexcept override
    {
        if (!module)
            return E_INVALIDARG;
        VariantInit(module);
        const ExtModule* found = nullptr;
        if (index.vt == VT_BSTR) {
            // The length comes from the BSTR itself, and a null BSTR counts as an empty name.
            std::u16string_view name(index.bstrVal ? index.bstrVal : u"", index.bstrVal ? SysStringLen(index.bstrVal) : 0);
            for (const auto& m : m_modules)
                if (EqualsAsciiNoCase(m.name, name)) {
                    found = &m;
                    break;
                }
        } else {
            kv::Variant i;
            // Strings never get here, so "2" is looked up as a name, while a numeric 2.0 becomes
            // index 2.
            if (FAILED(VariantChangeType(&i, &index, 0, VT_I4)))
                return DISP_E_TYPEMISMATCH;
            // Zero-based: with three modules 0 to 2 are found. The sign is tested first because -1
            // as size_t would be huge.
            if (i.lVal >= 0 && size_t(i.lVal) < m_modules.size())
                found = &m_modules[size_t(i.lVal)];
        }
        if (!found)
            return E_INVALIDARG;
        module->vt = VT_DISPATCH;
        module->pdispVal = found->object.Get();
        // The caller's VARIANT owns a reference, which VariantClear releases. This relies on each
        // stored module having an object.
        module->pdispVal->AddRef();
        return S_OK;
    }
    HRESULT get_Count(int* count) noexcept override
    {
        if (!count)
            return E_INVALIDARG;
        *count = int(m_modules.size());
        return S_OK;
    }

protected:
    ~CExtModules() override = default;

private:
    std::vector<ExtModule> m_modules;
};

}  // namespace

CataloguePtr PlanTypes() noexcept
{
    // The language runs this initialiser once, even with several threads. A failed parse is kept
    // as null and not tried again, so callers must test the result.
    static CataloguePtr types = []() -> CataloguePtr {
        try {
            auto c = std::make_shared<Catalogue>();
            if (!ParseCatalogue(PlanCatalogueText(), *c, nullptr))
                return nullptr;
            return c;
        } catch (...) {
            return nullptr;
        }
    }();
    return types;
}

std::u16string ToU16(BSTR b)
{
    return b ? std::u16string(b, SysStringLen(b)) : std::u16string();
}

HRESULT ReadTypeParts(IFormTypeInfo* info, TypeParts& out) noexcept { return ReadParts(info, out); }
HRESULT ReadTypeParts(IMasterTypeInfo* info, TypeParts& out) noexcept { return ReadParts(info, out); }

HRESULT PageClsids(const std::vector<std::u16string>& pages, CAUUID* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    return common::Guarded([&] {
        std::vector<GUID> ids;
        for (const auto& p : pages) {
            CLSID clsid{};
            if (FAILED(CLSIDFromProgID(p.c_str(), &clsid)) || clsid == GUID_NULL)
                continue;
            // Two different ProgIDs can name one class, so repeats are looked for by class ID. The
            // order of the pages is kept.
            if (std::find(ids.begin(), ids.end(), clsid) == ids.end())
                ids.push_back(clsid);
        }
        return OutGuids(ids, out);
    }, E_OUTOFMEMORY);
}

HRESULT NewExtModules(const std::vector<ExtModule>& modules, _IExtModules** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return common::Guarded([&] {
        CExtModules* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, modules);
        if (SUCCEEDED(hr))
            *out = p;
        return hr;
    }, E_OUTOFMEMORY);
}

}  // namespace kvhost
