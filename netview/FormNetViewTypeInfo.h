// CFormNetViewTypeInfo: one form view type as the designer, its page and the
// view see it, a light object made anew for every request on the record of
// the manager's list (not a copy), holding the manager.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace nodrel {

// Gives COM clients one form view type as pairs of getters and setters that work directly on the
// fields of the shared record. A value set through one object is therefore seen at once by other
// holders of that record, with no commit step. Load and Save stream the same record, and GetPages
// leads a property frame to the matching page.
class CFormNetViewTypeInfo : public kv::ComImpl<CFormNetViewTypeInfo, IFormNetViewTypeInfo, ISpecifyPropertyPages> {
public:
    // The record must not be null: the getters, the setters, Load and Save dereference it without
    // a test.
    CFormNetViewTypeInfo(FormViewPtr record, IUnknown* owner) noexcept : m_record(std::move(record)), m_owner(owner) {}

    HRESULT GetTypeID(GUID* id) noexcept override { return GetField(m_record->typeID, id); }
    HRESULT SetTypeID(GUID id) noexcept override { return SetField(m_record->typeID, id); }
    HRESULT GetTypeName(BSTR* name) noexcept override { return GetText(m_record->name, name); }
    HRESULT SetTypeName(BSTR name) noexcept override { return SetText(m_record->name, name); }
    HRESULT GetCLSID(GUID* clsid) noexcept override { return GetField(m_record->clsid, clsid); }
    HRESULT SetCLSID(GUID clsid) noexcept override { return SetField(m_record->clsid, clsid); }
    HRESULT GetDataFormTypeID(GUID* id) noexcept override { return GetField(m_record->dataFormTypeID, id); }
    HRESULT SetDataFormTypeID(GUID id) noexcept override { return SetField(m_record->dataFormTypeID, id); }
    HRESULT GetDataMasterTypeID(GUID* id) noexcept override { return GetField(m_record->dataMasterTypeID, id); }
    HRESULT SetDataMasterTypeID(GUID id) noexcept override { return SetField(m_record->dataMasterTypeID, id); }
    // CNetFormView::InitTypes follows this ID and the link type ID to find the box and link view
    // types that belong to the form type.
    HRESULT GetObjectTypeID(GUID* id) noexcept override { return GetField(m_record->objectTypeID, id); }
    HRESULT SetObjectTypeID(GUID id) noexcept override { return SetField(m_record->objectTypeID, id); }
    HRESULT GetLinkTypeID(GUID* id) noexcept override { return GetField(m_record->linkTypeID, id); }
    HRESULT SetLinkTypeID(GUID id) noexcept override { return SetField(m_record->linkTypeID, id); }
    HRESULT GetPaperLength(int* length) noexcept override { return GetField(m_record->paperLength, length); }
    HRESULT SetPaperLength(int length) noexcept override { return SetField(m_record->paperLength, length); }
    HRESULT GetPaperWidth(int* width) noexcept override { return GetField(m_record->paperWidth, width); }
    HRESULT SetPaperWidth(int width) noexcept override { return SetField(m_record->paperWidth, width); }
    HRESULT GetPaperOrientation(int* o) noexcept override { return GetField(m_record->paperOrientation, o); }
    HRESULT SetPaperOrientation(int o) noexcept override { return SetField(m_record->paperOrientation, o); }
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

    // ISpecifyPropertyPages: the form view type page.
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    // Protected, so that the object ends through its COM reference count and not by a delete from
    // outside.
    ~CFormNetViewTypeInfo() override = default;

private:
    FormViewPtr m_record;
    // Not called in this class; holding the reference keeps the owner alive for as long as a
    // client holds this object.
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace nodrel
