#include "TypeInfos.h"

#include "DataTypes.h"
#include "Stream.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <cstring>

namespace kvhost {

HRESULT OutGuids(const std::vector<GUID>& ids, CAUUID* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    out->cElems = 0;
    out->pElems = nullptr;
    if (ids.empty())
        return S_OK;
    auto* p = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
    if (!p)
        return E_OUTOFMEMORY;
    std::memcpy(p, ids.data(), ids.size() * sizeof(GUID));
    out->cElems = ULONG(ids.size());
    out->pElems = p;
    return S_OK;
}

HRESULT OutInts(const std::vector<int>& ids, CAL* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    out->cElems = 0;
    out->pElems = nullptr;
    if (ids.empty())
        return S_OK;
    auto* p = static_cast<LONG*>(CoTaskMemAlloc(ids.size() * sizeof(LONG)));
    if (!p)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < ids.size(); ++i)
        p[i] = ids[i];
    out->cElems = ULONG(ids.size());
    out->pElems = p;
    return S_OK;
}

HRESULT OutBstr(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

template <class T>
HRESULT OutValue(T* out, const T& v) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = v;
    return S_OK;
}

// The stored initial value of a data cell or property: the catalogue's text
// through the host's own type, or the fresh state of another library's type.
HRESULT InitStream(const CLSID& clsid, bool hasInit, std::u16string_view init, IStream** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (clsid == GUID_NULL)
        return REGDB_E_CLASSNOTREG;
    std::vector<BYTE> bytes;
    HRESULT hr = InitialValueBytes(clsid, hasInit ? init : std::u16string_view(), bytes);
    if (hr == REGDB_E_CLASSNOTREG) {
        kv::ComPtr<IData> d;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IData, d.PutVoid());
        if (FAILED(hr))
            return hr;
        hr = SaveToBytes(d, bytes);
    }
    if (FAILED(hr))
        return hr;
    return NewMemoryStream(std::move(bytes), out);
}

class CScriptInfo : public kv::ComImpl<CScriptInfo, IScriptInfo> {
public:
    CScriptInfo(CataloguePtr c, const ScriptDef* d) : m_c(std::move(c)), m_d(d) {}
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetText(BSTR* t) noexcept override { return OutBstr(m_d->text, t); }

protected:
    ~CScriptInfo() override = default;

private:
    CataloguePtr m_c;
    const ScriptDef* m_d;
};

class CModuleInfo : public kv::ComImpl<CModuleInfo, IExtModuleInfo> {
public:
    CModuleInfo(CataloguePtr c, const ModuleDef* d) : m_c(std::move(c)), m_d(d) {}
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetProgID(BSTR* p) noexcept override { return OutBstr(m_d->progId, p); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }

protected:
    ~CModuleInfo() override = default;

private:
    CataloguePtr m_c;
    const ModuleDef* m_d;
};

class CPageInfo : public kv::ComImpl<CPageInfo, IPropertyPageInfo> {
public:
    CPageInfo(CataloguePtr c, const std::u16string* d) : m_c(std::move(c)), m_d(d) {}
    HRESULT GetProgID(BSTR* p) noexcept override { return OutBstr(*m_d, p); }

protected:
    ~CPageInfo() override = default;

private:
    CataloguePtr m_c;
    const std::u16string* m_d;
};

class CCategoryInfo : public kv::ComImpl<CCategoryInfo, ICategoryInfo> {
public:
    CCategoryInfo(CataloguePtr c, const CategoryDef* d) : m_c(std::move(c)), m_d(d) {}
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }

protected:
    ~CCategoryInfo() override = default;

private:
    CataloguePtr m_c;
    const CategoryDef* m_d;
};

class CCellInfo : public kv::ComImpl<CCellInfo, ICellInfo> {
public:
    CCellInfo(CataloguePtr c, const TypeDef* t, const CellDef* d) : m_c(std::move(c)), m_t(t), m_d(d) {}
    HRESULT GetID(int* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetLineTypeID(GUID* id) noexcept override { return OutValue(id, m_t->id); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetDescription(BSTR* t) noexcept override { return OutBstr(u"", t); }
    HRESULT GetDataTypeCLSID(CLSID* c) noexcept override { return OutValue(c, m_d->dataClsid); }
    HRESULT GetInitValue(IStream** s) noexcept override { return InitStream(m_d->dataClsid, m_d->hasInit, m_d->init, s); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }

protected:
    ~CCellInfo() override = default;

private:
    CataloguePtr m_c;
    const TypeDef* m_t;
    const CellDef* m_d;
};

class CPropertyInfo : public kv::ComImpl<CPropertyInfo, IPropertyInfo> {
public:
    CPropertyInfo(CataloguePtr c, const TypeDef* t, const PropertyDef* d) : m_c(std::move(c)), m_t(t), m_d(d) {}
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetOwnerTypeID(GUID* id) noexcept override { return OutValue(id, m_t->id); }
    HRESULT GetType(int* t) noexcept override { return OutValue(t, m_d->type); }
    HRESULT GetDescription(BSTR* t) noexcept override { return OutBstr(u"", t); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }
    HRESULT GetDataTypeCLSID(CLSID* c) noexcept override
    {
        if (m_d->type != PROPERTY_DATA_CELL)
            return E_FAIL;
        return OutValue(c, m_d->dataClsid);
    }
    HRESULT GetInitValue(IStream** s) noexcept override
    {
        if (m_d->type != PROPERTY_DATA_CELL)
            return s ? (*s = nullptr, E_FAIL) : E_INVALIDARG;
        return InitStream(m_d->dataClsid, m_d->hasInit, m_d->init, s);
    }
    HRESULT GetDataSetTypeID(GUID* id) noexcept override
    {
        if (m_d->type != PROPERTY_DATA_SET)
            return E_FAIL;
        return OutValue(id, m_d->setType);
    }

protected:
    ~CPropertyInfo() override = default;

private:
    CataloguePtr m_c;
    const TypeDef* m_t;
    const PropertyDef* m_d;
};

// Members every type info shares.
template <class Derived, class Face>
class CTypeInfoBase : public kv::ComImpl<Derived, Face> {
public:
    CTypeInfoBase(CataloguePtr c, const TypeDef* t) : m_c(std::move(c)), m_t(t) {}

    HRESULT GetTypeID(GUID* id) noexcept override { return OutValue(id, m_t->id); }
    HRESULT GetDescription(BSTR* t) noexcept override { return OutBstr(m_t->description, t); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_t->flags); }
    HRESULT GetModuleCount(int* n) noexcept override { return OutValue(n, int(m_t->modules.size())); }
    HRESULT GetModuleInfoByIndex(int i, IExtModuleInfo** out) noexcept override
    {
        return Item<CModuleInfo>(m_t->modules, i, out);
    }
    HRESULT GetPropPageCount(int* n) noexcept override { return OutValue(n, int(m_t->pages.size())); }
    HRESULT GetPropPageInfoByIndex(int i, IPropertyPageInfo** out) noexcept override
    {
        return Item<CPageInfo>(m_t->pages, i, out);
    }
    HRESULT GetScriptCount(int* n) noexcept override { return OutValue(n, int(m_t->scripts.size())); }
    HRESULT GetScriptInfoByIndex(int i, IScriptInfo** out) noexcept override
    {
        return Item<CScriptInfo>(m_t->scripts, i, out);
    }

protected:
    ~CTypeInfoBase() override = default;

    template <class Info, class List, class I>
    HRESULT Item(const List& list, int i, I** out) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (i < 0 || size_t(i) >= list.size())
            return E_INVALIDARG;
        Info* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, m_c, &list[size_t(i)]);
        if (SUCCEEDED(hr))
            *out = p;
        return hr;
    }

    HRESULT PropertyCount(int* n) noexcept { return OutValue(n, int(m_t->properties.size())); }
    HRESULT PropertyIDs(CAUUID* ids) noexcept
    {
        std::vector<GUID> v;
        for (const auto& p : m_t->properties)
            v.push_back(p.id);
        return OutGuids(v, ids);
    }
    HRESULT Property(const PropertyDef* d, IPropertyInfo** out) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (!d)
            return E_INVALIDARG;
        CPropertyInfo* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, m_c, m_t, d);
        if (SUCCEEDED(hr))
            *out = p;
        return hr;
    }
    HRESULT ScriptByName(LPCOLESTR name, IScriptInfo** out) noexcept
    {
        if (!out || !name)
            return E_INVALIDARG;
        *out = nullptr;
        for (size_t i = 0; i < m_t->scripts.size(); ++i)
            if (m_t->scripts[i].name == name)
                return Item<CScriptInfo>(m_t->scripts, int(i), out);
        return E_INVALIDARG;
    }

    CataloguePtr m_c;
    const TypeDef* m_t;
};

class CLineTypeInfo : public CTypeInfoBase<CLineTypeInfo, ILineTypeInfo> {
public:
    using CTypeInfoBase::CTypeInfoBase;
    HRESULT GetCategoryID(GUID* id) noexcept override { return OutValue(id, m_t->category); }
    HRESULT GetTypeName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }
    HRESULT GetCLSID(CLSID* c) noexcept override { return OutValue(c, m_t->clsid); }
    HRESULT GetCellCount(int* n) noexcept override { return OutValue(n, int(m_t->cells.size())); }
    HRESULT GetCellInfoByIndex(int i, ICellInfo** out) noexcept override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        return i >= 0 && size_t(i) < m_t->cells.size() ? Cell(&m_t->cells[size_t(i)], out) : E_INVALIDARG;
    }
    HRESULT GetCellInfoByName(LPCOLESTR name, ICellInfo** out) noexcept override
    {
        if (!out || !name)
            return E_INVALIDARG;
        *out = nullptr;
        return Cell(m_t->FindCellByName(name), out);
    }
    HRESULT GetCellIDByName(LPCOLESTR name, int* id) noexcept override
    {
        if (!id || !name)
            return E_INVALIDARG;
        const CellDef* d = m_t->FindCellByName(name);
        if (!d)
            return E_INVALIDARG;
        *id = d->id;
        return S_OK;
    }
    HRESULT GetCellIDs(CAL* ids) noexcept override
    {
        std::vector<int> v;
        for (const auto& c : m_t->cells)
            v.push_back(c.id);
        return OutInts(v, ids);
    }
    HRESULT GetCellInfo(int id, ICellInfo** out) noexcept override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        return Cell(m_t->FindCell(id), out);
    }

protected:
    ~CLineTypeInfo() override = default;

private:
    HRESULT Cell(const CellDef* d, ICellInfo** out) noexcept
    {
        if (!d)
            return E_INVALIDARG;
        CCellInfo* p = nullptr;
        HRESULT hr = kv::CreateObject(&p, m_c, m_t, d);
        if (SUCCEEDED(hr))
            *out = p;
        return hr;
    }
};

class CMasterTypeInfo : public CTypeInfoBase<CMasterTypeInfo, IMasterTypeInfo> {
public:
    using CTypeInfoBase::CTypeInfoBase;
    HRESULT GetCategoryID(GUID* id) noexcept override { return OutValue(id, m_t->category); }
    HRESULT GetTypeName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }
    HRESULT GetCLSID(CLSID* c) noexcept override { return OutValue(c, m_t->clsid); }
    HRESULT GetScriptInfoByName(LPCOLESTR n, IScriptInfo** out) noexcept override { return ScriptByName(n, out); }
    HRESULT GetPropertyCount(int* n) noexcept override { return PropertyCount(n); }
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override { return PropertyIDs(ids); }
    HRESULT GetPropertyInfoByName(LPCOLESTR n, IPropertyInfo** out) noexcept override
    {
        return Property(n ? m_t->FindPropertyByName(n) : nullptr, out);
    }
    HRESULT GetPropertyInfo(GUID id, IPropertyInfo** out) noexcept override { return Property(m_t->FindProperty(id), out); }
    HRESULT GetRecalcModuleCLSIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->recalc, ids); }

protected:
    ~CMasterTypeInfo() override = default;
};

class CFormTypeInfo : public CTypeInfoBase<CFormTypeInfo, IFormTypeInfo> {
public:
    using CTypeInfoBase::CTypeInfoBase;
    HRESULT GetCategoryID(GUID* id) noexcept override { return OutValue(id, m_t->category); }
    HRESULT GetTypeName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }
    HRESULT GetCLSID(CLSID* c) noexcept override { return OutValue(c, m_t->clsid); }
    HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->masters, ids); }
    HRESULT GetInitialMasterTypeIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->initial, ids); }
    HRESULT GetScriptInfoByName(LPCOLESTR n, IScriptInfo** out) noexcept override { return ScriptByName(n, out); }
    HRESULT GetPropertyCount(int* n) noexcept override { return PropertyCount(n); }
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override { return PropertyIDs(ids); }
    HRESULT GetPropertyInfoByName(LPCOLESTR n, IPropertyInfo** out) noexcept override
    {
        return Property(n ? m_t->FindPropertyByName(n) : nullptr, out);
    }
    HRESULT GetPropertyInfo(GUID id, IPropertyInfo** out) noexcept override { return Property(m_t->FindProperty(id), out); }

protected:
    ~CFormTypeInfo() override = default;
};

class CDocTypeInfo : public CTypeInfoBase<CDocTypeInfo, IDocTypeInfo> {
public:
    using CTypeInfoBase::CTypeInfoBase;
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }
    HRESULT GetPropertyCount(int* n) noexcept override { return PropertyCount(n); }
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override { return PropertyIDs(ids); }
    HRESULT GetPropertyInfo(GUID id, IPropertyInfo** out) noexcept override { return Property(m_t->FindProperty(id), out); }
    HRESULT GetPropertyInfoByName(LPCOLESTR n, IPropertyInfo** out) noexcept override
    {
        return Property(n ? m_t->FindPropertyByName(n) : nullptr, out);
    }

protected:
    ~CDocTypeInfo() override = default;
};

template <class T, class I>
HRESULT Make(CataloguePtr c, const TypeDef* t, I** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!t)
        return E_INVALIDARG;
    T* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, std::move(c), t);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

}  // namespace

HRESULT NewLineTypeInfo(CataloguePtr c, const TypeDef* t, ILineTypeInfo** out) noexcept
{
    return Make<CLineTypeInfo>(std::move(c), t, out);
}
HRESULT NewMasterTypeInfo(CataloguePtr c, const TypeDef* t, IMasterTypeInfo** out) noexcept
{
    return Make<CMasterTypeInfo>(std::move(c), t, out);
}
HRESULT NewFormTypeInfo(CataloguePtr c, const TypeDef* t, IFormTypeInfo** out) noexcept
{
    return Make<CFormTypeInfo>(std::move(c), t, out);
}
HRESULT NewDocTypeInfo(CataloguePtr c, const TypeDef* t, IDocTypeInfo** out) noexcept
{
    return Make<CDocTypeInfo>(std::move(c), t, out);
}
HRESULT NewCategoryInfo(CataloguePtr c, const CategoryDef* d, ICategoryInfo** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!d)
        return E_INVALIDARG;
    CCategoryInfo* p = nullptr;
    HRESULT hr = kv::CreateObject(&p, std::move(c), d);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

}  // namespace kvhost
