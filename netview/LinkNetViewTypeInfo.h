// CLinkNetViewTypeInfo: one link view type as the designer, its page and the
// view see it, on the record of the manager's list, holding the manager.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace nodrel {

// Gives COM clients one link view type as pairs of getters and setters on the fields of the shared
// record, so a change takes effect without a commit step. Load and Save stream that record, and
// GetPages names its page.
class CLinkNetViewTypeInfo : public kv::ComImpl<CLinkNetViewTypeInfo, ILinkNetViewTypeInfo, ISpecifyPropertyPages> {
public:
    // The record must not be null: the getters, the setters, Load and Save dereference it without
    // a test.
    CLinkNetViewTypeInfo(LinkViewPtr record, IUnknown* owner) noexcept : m_record(std::move(record)), m_owner(owner) {}

    HRESULT GetTypeName(BSTR* name) noexcept override { return GetText(m_record->name, name); }
    HRESULT SetTypeName(BSTR name) noexcept override { return SetText(m_record->name, name); }
    HRESULT GetDataFormTypeID(GUID* id) noexcept override { return GetField(m_record->dataFormTypeID, id); }
    HRESULT SetDataFormTypeID(GUID id) noexcept override { return SetField(m_record->dataFormTypeID, id); }
    HRESULT GetDataMasterTypeID(GUID* id) noexcept override { return GetField(m_record->dataMasterTypeID, id); }
    HRESULT SetDataMasterTypeID(GUID id) noexcept override { return SetField(m_record->dataMasterTypeID, id); }
    // The interface says object property where the record says linkPropID.
    // CNetFormView::GetLinkSetLine uses the value to find the property whose data set holds the
    // link lines.
    HRESULT GetObjectPropID(GUID* id) noexcept override { return GetField(m_record->linkPropID, id); }
    HRESULT SetObjectPropID(GUID id) noexcept override { return SetField(m_record->linkPropID, id); }
    HRESULT GetDataLineTypeID(GUID* id) noexcept override { return GetField(m_record->dataLineTypeID, id); }
    HRESULT SetDataLineTypeID(GUID id) noexcept override { return SetField(m_record->dataLineTypeID, id); }
    HRESULT GetTypeID(GUID* id) noexcept override { return GetField(m_record->typeID, id); }
    HRESULT SetTypeID(GUID id) noexcept override { return SetField(m_record->typeID, id); }
    HRESULT GetBeginID(BSTR* text) noexcept override { return GetText(m_record->beginID, text); }
    HRESULT SetBeginID(BSTR text) noexcept override { return SetText(m_record->beginID, text); }
    HRESULT GetEndID(BSTR* text) noexcept override { return GetText(m_record->endID, text); }
    HRESULT SetEndID(BSTR text) noexcept override { return SetText(m_record->endID, text); }
    // The cell of a link line that holds the GUID of the link's beginning. CNetFormView::InitTypes
    // refuses a type whose begin or end cell is negative or whose two cells are equal: 3 and 4
    // pass, 3 and 3 do not.
    HRESULT GetBeginCellID(int* id) noexcept override { return GetField(m_record->beginCellID, id); }
    HRESULT SetBeginCellID(int id) noexcept override { return SetField(m_record->beginCellID, id); }
    HRESULT GetEndCellID(int* id) noexcept override { return GetField(m_record->endCellID, id); }
    HRESULT SetEndCellID(int id) noexcept override { return SetField(m_record->endCellID, id); }
    HRESULT GetStatusCellID(int* id) noexcept override { return GetField(m_record->statusCellID, id); }
    HRESULT SetStatusCellID(int id) noexcept override { return SetField(m_record->statusCellID, id); }
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

    // ISpecifyPropertyPages: the link view type page.
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    // Protected, so that the object ends through its COM reference count and not by a delete from
    // outside.
    ~CLinkNetViewTypeInfo() override = default;

private:
    LinkViewPtr m_record;
    // Holding the reference keeps the owner alive for as long as a client holds this object.
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace nodrel
