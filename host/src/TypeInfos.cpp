/*
 * Answers COM callers' questions about the types of a catalogue through small read-only objects,
 * and supplies the helpers that copy strings, values and arrays out to them. Callers enter through
 * the functions at the end, which pass a catalogue and one of its definitions to NewView; the view
 * made there creates views of its parts (cells, properties, scripts, modules, pages) along the
 * same path. Each view shares ownership of the catalogue but points into it with plain pointers,
 * so a definition must belong to the catalogue passed with it. A lookup that finds nothing passes
 * a null definition on, and NewView turns it into E_INVALIDARG.
 */
#include "TypeInfos.h"

#include "DataTypes.h"
#include "Stream.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>

#include <type_traits>

namespace kvhost {

namespace {

// A counted array (CAUUID, CAL) in task memory; a null array for none.
template <class Counted, class T>
HRESULT OutCounted(const std::vector<T>& items, Counted* out) noexcept
{
    using Element = std::remove_pointer_t<decltype(out->pElems)>;
    // The element type is taken from the pElems member of the target structure, so one body serves
    // GUIDs and integers alike. The caller owns the finished array and frees it with
    // CoTaskMemFree.
    if (!out)
        return E_INVALIDARG;
    // The result is emptied before the allocation, so a failure leaves a count of zero and a null
    // pointer instead of whatever the caller's structure held.
    out->cElems = 0;
    out->pElems = nullptr;
    if (items.empty())
        return S_OK;
    auto* p = static_cast<Element*>(CoTaskMemAlloc(items.size() * sizeof(Element)));
    if (!p)
        return E_OUTOFMEMORY;
    // Element by element, because the source type may differ from the target's: OutInts converts
    // each int to the element type of CAL.
    for (size_t i = 0; i < items.size(); ++i)
        p[i] = Element(items[i]);
    // Count and pointer are set together, after the copying, so they describe the same array.
    // Three IDs give cElems = 3 and a block of three elements.
    out->cElems = ULONG(items.size());
    out->pElems = p;
    return S_OK;
}

}  // namespace

HRESULT OutGuids(const std::vector<GUID>& ids, CAUUID* out) noexcept { return OutCounted(ids, out); }
HRESULT OutInts(const std::vector<int>& ids, CAL* out) noexcept { return OutCounted(ids, out); }

// Copies the text into a new BSTR that the caller frees with SysFreeString. The length is passed
// on its own, so the view need not end in a null character.
HRESULT OutBstr(std::u16string_view text, BSTR* out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = SysAllocStringLen(text.data(), UINT(text.size()));
    // SysAllocStringLen returns an allocated string even for length 0, so a null result means that
    // memory ran out, not that the text was empty.
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace {

// The stored initial value of a data cell or property: the catalogue's text
// through the host's own type, or the fresh state of another library's type.
HRESULT InitStream(const CLSID& clsid, bool hasInit, std::u16string_view init, IStream** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // A definition without a data type has nothing to create, so it is answered before either of
    // the two ways below is tried.
    if (clsid == GUID_NULL)
        return REGDB_E_CLASSNOTREG;
    std::vector<BYTE> bytes;
    // A missing initial value is passed as an empty view, so whatever init holds is not used
    // unless hasInit is set.
    HRESULT hr = InitialValueBytes(clsid, hasInit ? init : std::u16string_view(), bytes);
    // This one code means that the host has no such type itself and leads to the COM class. Other
    // failures skip the branch and are returned below.
    if (hr == REGDB_E_CLASSNOTREG) {
        kv::ComPtr<IData> d;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IData, d.PutVoid());
        if (FAILED(hr))
            return hr;
        // No initial text is applied on this path: the bytes are what the newly created object
        // saves of itself. hr is overwritten here, so the test below covers both ways.
        hr = SaveToBytes(d, bytes);
    }
    if (FAILED(hr))
        return hr;
    // The stream is made from bytes built for this call, so each caller gets its own stream and
    // the catalogue is not touched.
    return NewMemoryStream(std::move(bytes), out);
}

// Every info below is a thin view over one definition of the catalogue,
// which it keeps alive: m_d is the definition, m_t the type it belongs to
// (for a type info the type itself; null for a category).
template <class Derived, class Face, class Def>
class CDefView : public kv::ComImpl<Derived, Face> {
public:
    // m_t and m_d are stored as they come; the shared pointer beside them is what keeps them
    // valid, even after the type manager has moved on to another catalogue.
    CDefView(CataloguePtr c, const TypeDef* t, const Def* d) : m_c(std::move(c)), m_t(t), m_d(d) {}

protected:
    // Protected, so outside code can neither delete a view directly nor put one on the stack; its
    // life is governed by COM reference counting.
    ~CDefView() override = default;

    CataloguePtr m_c;
    const TypeDef* m_t;
    const Def* m_d;
};

// Creates the view T over `d` and hands it out; no definition, no view.
template <class T, class I, class Def>
HRESULT NewView(I** out, CataloguePtr c, const TypeDef* t, const Def* d) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    // The common end of failed lookups: callers may pass the result of a find straight in. *out is
    // already null by then, so the caller never sees a stale pointer.
    if (!d)
        return E_INVALIDARG;
    T* p = nullptr;
    // The catalogue is moved into the view. From here on `t` and `d` are kept alive by the view's
    // own share, not by this function's argument.
    HRESULT hr = kv::CreateObject(&p, std::move(c), t, d);
    if (SUCCEEDED(hr))
        *out = p;
    return hr;
}

class CScriptInfo : public CDefView<CScriptInfo, IScriptInfo, ScriptDef> {
public:
    using CDefView::CDefView;
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetText(BSTR* t) noexcept override { return OutBstr(m_d->text, t); }

protected:
    ~CScriptInfo() override = default;
};

// m_d is one element of the owning type's module list; GetModuleInfoByIndex creates these views.
class CModuleInfo : public CDefView<CModuleInfo, IExtModuleInfo, ModuleDef> {
public:
    using CDefView::CDefView;
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetProgID(BSTR* p) noexcept override { return OutBstr(m_d->progId, p); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }

protected:
    ~CModuleInfo() override = default;
};

// A page has no structure of its own: its definition is the ProgID string itself, hence *m_d where
// the other views read a member.
class CPageInfo : public CDefView<CPageInfo, IPropertyPageInfo, std::u16string> {
public:
    using CDefView::CDefView;
    HRESULT GetProgID(BSTR* p) noexcept override { return OutBstr(*m_d, p); }

protected:
    ~CPageInfo() override = default;
};

// The only view created without an owning type. m_t is null here, so a method added to this class
// must not read it.
class CCategoryInfo : public CDefView<CCategoryInfo, ICategoryInfo, CategoryDef> {
public:
    using CDefView::CDefView;
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }

protected:
    ~CCategoryInfo() override = default;
};

// Describes one cell of a line type. m_d is the cell and m_t the line type around it, which is
// where GetLineTypeID takes its answer from.
class CCellInfo : public CDefView<CCellInfo, ICellInfo, CellDef> {
public:
    using CDefView::CDefView;
    HRESULT GetID(int* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetLineTypeID(GUID* id) noexcept override { return OutValue(id, m_t->id); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetDescription(BSTR* t) noexcept override { return OutBstr(u"", t); }
    HRESULT GetDataTypeCLSID(CLSID* c) noexcept override { return OutValue(c, m_d->dataClsid); }
    HRESULT GetInitValue(IStream** s) noexcept override { return InitStream(m_d->dataClsid, m_d->hasInit, m_d->init, s); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }

protected:
    ~CCellInfo() override = default;
};

// A property is a data cell, a data set or of another kind, told by m_d->type. The getters for the
// data class and initial value answer for cells only, and GetDataSetTypeID for sets only; the rest
// apply to every property.
class CPropertyInfo : public CDefView<CPropertyInfo, IPropertyInfo, PropertyDef> {
public:
    using CDefView::CDefView;
    HRESULT GetID(GUID* id) noexcept override { return OutValue(id, m_d->id); }
    HRESULT GetOwnerTypeID(GUID* id) noexcept override { return OutValue(id, m_t->id); }
    HRESULT GetType(int* t) noexcept override { return OutValue(t, m_d->type); }
    HRESULT GetDescription(BSTR* t) noexcept override { return OutBstr(u"", t); }
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_d->name, n); }
    HRESULT GetFlags(int* f) noexcept override { return OutValue(f, m_d->flags); }
    HRESULT GetDataTypeCLSID(CLSID* c) noexcept override
    {
        // The kind is tested before the pointer, so a property of another kind gives E_FAIL
        // whatever `c` is.
        if (m_d->type != PROPERTY_DATA_CELL)
            return E_FAIL;
        return OutValue(c, m_d->dataClsid);
    }
    HRESULT GetInitValue(IStream** s) noexcept override
    {
        // The comma expression clears the caller's stream pointer first and then yields E_FAIL; a
        // null `s` gives E_INVALIDARG and is not written through.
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
};

// The type infos, in layers: what every type has; what line, master and
// form types add (a name, a category, the class of their objects); what
// master, form and document types add (properties).
template <class Derived, class Face>
class CTypeInfoBase : public CDefView<Derived, Face, TypeDef> {
    using View = CDefView<Derived, Face, TypeDef>;

public:
    using View::View;

    // For a type info m_t and m_d are the same pointer. The getters read m_t, which the layers
    // above bring into scope as well.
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

    using View::m_c;
    using View::m_t;

    // Makes the view of one list element. `list` must be a member of *m_t and is taken by
    // reference, because the view keeps the element's address. With three scripts, index 2 gives
    // the last one, while 3 and -1 give a null definition and so E_INVALIDARG. The sign is tested
    // before the cast, since -1 would become a huge size_t.
    template <class Info, class List, class I>
    HRESULT Item(const List& list, int i, I** out) noexcept
    {
        return NewView<Info>(out, m_c, m_t, i >= 0 && size_t(i) < list.size() ? &list[size_t(i)] : nullptr);
    }

    HRESULT ScriptByName(LPCOLESTR name, IScriptInfo** out) noexcept
    {
        // The name has to be tested here, because the comparison in the loop reads through it.
        if (!out || !name)
            return E_INVALIDARG;
        const ScriptDef* d = nullptr;
        // Once `d` is set the remaining scripts no longer match, so among scripts of the same name
        // the first in the list wins. The comparison is exact, case included.
        for (const auto& s : m_t->scripts)
            if (!d && s.name == name)
                d = &s;
        return NewView<CScriptInfo>(out, m_c, m_t, d);
    }
};

// Base of the line, master and form infos. Derived is the final class, handed down to ComImpl;
// Face is the COM interface that it implements.
template <class Derived, class Face>
class CClassTypeInfo : public CTypeInfoBase<Derived, Face> {
    using Base = CTypeInfoBase<Derived, Face>;

public:
    using Base::Base;
    HRESULT GetCategoryID(GUID* id) noexcept override { return OutValue(id, m_t->category); }
    HRESULT GetTypeName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }
    HRESULT GetCLSID(CLSID* c) noexcept override { return OutValue(c, m_t->clsid); }

protected:
    ~CClassTypeInfo() override = default;

    using Base::m_c;
    using Base::m_t;
};

// Takes its base as a parameter, so the same property methods can sit on CClassTypeInfo for
// masters and forms and directly on CTypeInfoBase for documents.
template <class Base>
class CPropertyTypeInfo : public Base {
public:
    using Base::Base;
    HRESULT GetPropertyCount(int* n) noexcept override { return OutValue(n, int(m_t->properties.size())); }
    HRESULT GetPropertyIDs(CAUUID* ids) noexcept override
    {
        // IDs come out in the order of the definitions, and their number equals what
        // GetPropertyCount reports.
        std::vector<GUID> v;
        for (const auto& p : m_t->properties)
            v.push_back(p.id);
        return OutGuids(v, ids);
    }
    HRESULT GetPropertyInfo(GUID id, IPropertyInfo** out) noexcept override
    {
        return NewView<CPropertyInfo>(out, m_c, m_t, m_t->FindProperty(id));
    }
    HRESULT GetPropertyInfoByName(LPCOLESTR n, IPropertyInfo** out) noexcept override
    {
        // A null name is not searched for; it becomes a null definition, so NewView clears the
        // caller's pointer and returns E_INVALIDARG.
        return NewView<CPropertyInfo>(out, m_c, m_t, n ? m_t->FindPropertyByName(n) : nullptr);
    }

protected:
    ~CPropertyTypeInfo() override = default;

    using Base::m_c;
    using Base::m_t;
};

class CLineTypeInfo : public CClassTypeInfo<CLineTypeInfo, ILineTypeInfo> {
public:
    using CClassTypeInfo::CClassTypeInfo;
    HRESULT GetCellCount(int* n) noexcept override { return OutValue(n, int(m_t->cells.size())); }
    HRESULT GetCellInfoByIndex(int i, ICellInfo** out) noexcept override { return Item<CCellInfo>(m_t->cells, i, out); }
    HRESULT GetCellInfoByName(LPCOLESTR name, ICellInfo** out) noexcept override
    {
        if (!out || !name)
            return E_INVALIDARG;
        return NewView<CCellInfo>(out, m_c, m_t, m_t->FindCellByName(name));
    }
    // Gives the ID alone, without creating a cell view. An unknown name is an error and leaves *id
    // as it was.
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
        // Looks up by the cell's ID, not its position. The two can differ, so use
        // GetCellInfoByIndex to walk the list.
        return NewView<CCellInfo>(out, m_c, m_t, m_t->FindCell(id));
    }

protected:
    ~CLineTypeInfo() override = default;
};

// The final class names itself inside its own base, so ComImpl at the bottom knows which class it
// completes.
class CMasterTypeInfo : public CPropertyTypeInfo<CClassTypeInfo<CMasterTypeInfo, IMasterTypeInfo>> {
public:
    using CPropertyTypeInfo::CPropertyTypeInfo;
    HRESULT GetScriptInfoByName(LPCOLESTR n, IScriptInfo** out) noexcept override { return ScriptByName(n, out); }
    HRESULT GetRecalcModuleCLSIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->recalc, ids); }

protected:
    ~CMasterTypeInfo() override = default;
};

class CFormTypeInfo : public CPropertyTypeInfo<CClassTypeInfo<CFormTypeInfo, IFormTypeInfo>> {
public:
    using CPropertyTypeInfo::CPropertyTypeInfo;
    HRESULT GetScriptInfoByName(LPCOLESTR n, IScriptInfo** out) noexcept override { return ScriptByName(n, out); }
    // The allowed and the initial master types are two separate lists of the form's definition,
    // returned as stored.
    HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->masters, ids); }
    HRESULT GetInitialMasterTypeIDs(CAUUID* ids) noexcept override { return OutGuids(m_t->initial, ids); }

protected:
    ~CFormTypeInfo() override = default;
};

// Skips the CClassTypeInfo layer, so a document info offers no category or class ID, and GetName
// has to be supplied here.
class CDocTypeInfo : public CPropertyTypeInfo<CTypeInfoBase<CDocTypeInfo, IDocTypeInfo>> {
public:
    using CPropertyTypeInfo::CPropertyTypeInfo;
    HRESULT GetName(BSTR* n) noexcept override { return OutBstr(m_t->name, n); }

protected:
    ~CDocTypeInfo() override = default;
};

}  // namespace

// `t` goes in twice, as the owning type and as the definition viewed, because a type info is a
// view of the type itself. It must point into `c`, or be null to have the call refused.
HRESULT NewLineTypeInfo(CataloguePtr c, const TypeDef* t, ILineTypeInfo** out) noexcept
{
    return NewView<CLineTypeInfo>(out, std::move(c), t, t);
}
HRESULT NewMasterTypeInfo(CataloguePtr c, const TypeDef* t, IMasterTypeInfo** out) noexcept
{
    return NewView<CMasterTypeInfo>(out, std::move(c), t, t);
}
HRESULT NewFormTypeInfo(CataloguePtr c, const TypeDef* t, IFormTypeInfo** out) noexcept
{
    return NewView<CFormTypeInfo>(out, std::move(c), t, t);
}
HRESULT NewDocTypeInfo(CataloguePtr c, const TypeDef* t, IDocTypeInfo** out) noexcept
{
    return NewView<CDocTypeInfo>(out, std::move(c), t, t);
}
// A category belongs to no type, so the owner is passed as null.
HRESULT NewCategoryInfo(CataloguePtr c, const CategoryDef* d, ICategoryInfo** out) noexcept
{
    return NewView<CCategoryInfo>(out, std::move(c), nullptr, d);
}

}  // namespace kvhost
