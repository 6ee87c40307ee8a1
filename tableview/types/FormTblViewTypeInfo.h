// CFormTblViewTypeInfo, the view onto one form view type: its fields, data
// form types, GUI description and stream record. It holds its record by shared
// ownership and a reference on the object that handed it out.
#pragma once

#include "TypeInfoSupport.h"
#include "GuiDescriptionTypeInfo.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

class CFormTblViewTypeInfo : public kv::ComImpl<CFormTblViewTypeInfo, IFormTblViewTypeInfo, ISpecifyPropertyPages> {
public:
    CFormTblViewTypeInfo(FormPtr form, IUnknown* owner) noexcept : m_form(std::move(form)), m_owner(owner) {}

    HRESULT GetTypeID(GUID* id) noexcept override;
    HRESULT SetTypeID(GUID id) noexcept override;
    HRESULT GetTypeName(BSTR* name) noexcept override;
    HRESULT SetTypeName(BSTR name) noexcept override;
    HRESULT GetGuiProfileTypeInfo(IFormViewGuiProfileTypeInfo** info) noexcept override;
    HRESULT GetDataFormTypeIDs(CAUUID* ids) noexcept override;
    HRESULT AddDataFormTypeID(GUID id) noexcept override;
    HRESULT DeleteDataFormTypeID(GUID id) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CFormTblViewTypeInfo() override = default;

private:
    FormPtr m_form;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace tavrin::types
