// CGuiDescriptionTypeInfo, the view onto the GUI description of a form view
// type. It holds its record by shared ownership and a reference on the object
// that handed it out.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

class CGuiDescriptionTypeInfo
    : public kv::ComImpl<CGuiDescriptionTypeInfo, IFormViewGuiProfileTypeInfo, ISpecifyPropertyPages> {
public:
    CGuiDescriptionTypeInfo(GuiPtr gui, IUnknown* owner) noexcept : m_gui(std::move(gui)), m_owner(owner) {}

    HRESULT GetLocation(int* location) noexcept override;
    HRESULT SetLocation(int location) noexcept override;
    HRESULT GetCommonGuiDescID(GUID* id) noexcept override;
    HRESULT SetCommonGuiDescID(GUID id) noexcept override;
    HRESULT GetGuiProfile(BSTR* profile) noexcept override;
    HRESULT SetGuiProfile(BSTR profile) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CGuiDescriptionTypeInfo() override = default;

private:
    GuiPtr m_gui;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace tavrin::types
