// Calendar view types in XML.
#include "model/CalViewTypesXml.h"

#include "common/Guarded.h"

#include <kvcom/ptr.h>

namespace orvane {

namespace {

// Writes the list of types as child elements of an XML element and reads it back. SaveOne and
// LoadOne each handle one type and use the same attribute names, which must stay equal on both
// sides. Saving stops at the first failure, while loading passes over what it cannot read and goes
// on. The casts in W only fit constant names to the writable string type the element's calls take.
LPWSTR W(const char16_t* s) noexcept { return const_cast<LPWSTR>(s); }

HRESULT SaveOne(IXmlNodeElement* parent, const SCalViewType& type) noexcept
{
    kv::ComPtr<IXmlNodeElement> e;
    HRESULT hr = parent->CreateChildElement(W(u"FormViewType"), 0, &e);
    if (FAILED(hr))
        return hr;
    if (!e)
        return E_FAIL;
    if (FAILED(hr = e->SetAttributeAsGuid(W(u"ID"), type.typeID)))
        return hr;
    KV_TRY(common::Guarded([&] {
        // The call gets the buffer of a copy, not the const record's own text; the copy may throw,
        // hence the guard.
        std::u16string name = type.name;
        if (FAILED(hr = e->SetAttribute(W(u"Name"), name.data())))
            return hr;
        return S_OK;
    }, E_OUTOFMEMORY));
    const std::pair<const char16_t*, GUID> guids[] = {{u"DataFormID", type.dataFormTypeID},
                                                      {u"CalendarPropID", type.calPropID},
                                                      {u"StartDatePropID", type.startDatePropID},
                                                      {u"FinishDatePropID", type.finishDatePropID}};
    for (const auto& [name, value] : guids)
        if (FAILED(hr = e->SetAttributeAsGuid(W(name), value)))
            return hr;
    return S_OK;
}

bool LoadOne(IXmlNodeElement* e, SCalViewType& type)
{
    if (FAILED(e->GetAttributeAsGuid(W(u"ID"), GUID{}, &type.typeID)))
        return false;
    kv::Bstr name;
    // A new record starts with the base name, so a missing attribute has to clear it, or the type
    // would take on a name the document does not hold.
    if (SUCCEEDED(e->GetAttribute(W(u"Name"), &name)))
        type.name = name.Str();
    else
        type.name.clear();
    // The chain stops at the first unreadable GUID and leaves the record half filled, which does
    // no harm because the caller then drops it.
    return SUCCEEDED(e->GetAttributeAsGuid(W(u"DataFormID"), GUID{}, &type.dataFormTypeID)) &&
           SUCCEEDED(e->GetAttributeAsGuid(W(u"CalendarPropID"), GUID{}, &type.calPropID)) &&
           SUCCEEDED(e->GetAttributeAsGuid(W(u"StartDatePropID"), GUID{}, &type.startDatePropID)) &&
           SUCCEEDED(e->GetAttributeAsGuid(W(u"FinishDatePropID"), GUID{}, &type.finishDatePropID));
}

}  // namespace

HRESULT SaveCalViewTypesXml(IXmlNodeElement* parent, const CCalViewTypeList& list) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    // Loading takes a missing container for an empty list, so nothing is lost by leaving it out.
    if (list.Types().empty())
        return S_OK;
    kv::ComPtr<IXmlNodeElement> types;
    HRESULT hr = parent->CreateChildElement(W(u"FormViewTypes"), 0, &types);
    if (FAILED(hr))
        return hr;
    if (!types)
        return E_FAIL;
    for (const CalViewTypePtr& t : list.Types())
        if (FAILED(hr = SaveOne(types.Get(), *t)))
            return hr;
    return S_OK;
}

HRESULT LoadCalViewTypesXml(IXmlNodeElement* parent, CCalViewTypeList& list) noexcept
{
    if (!parent)
        return E_INVALIDARG;
    // Cleared before the search, so a document without types gives an empty list and not the
    // previous one.
    list.Clear();
    kv::ComPtr<IXmlNodeElement> types;
    if (FAILED(parent->GetFirstChildElement(W(u"FormViewTypes"), &types)) || !types)
        return S_OK;
    kv::ComPtr<IEnumXmlNodeElement> children;
    if (FAILED(types->GetChildElements(W(u"FormViewType"), &children)) || !children)
        return S_OK;
    int count = 0;
    if (FAILED(children->GetCount(&count)))
        return S_OK;
    KV_TRY(common::Guarded([&] {
        for (int i = 0; i < count; ++i) {
            kv::ComPtr<IXmlNodeElement> e;
            if (FAILED(children->GetAt(i, &e)) || !e)
                continue;
            auto type = std::make_shared<SCalViewType>();
            // Appended only after a full read; the record still has undoID 0 and counts as
            // modified, so the next undo save gives it an ID and writes it.
            if (LoadOne(e.Get(), *type))
                list.Append(std::move(type));
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

}  // namespace orvane
