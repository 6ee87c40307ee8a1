// CObjectNetViewTypeInfo: one object (box) view type as the designer, its
// page, the box layout editor and the view see it, on the record of the
// manager's list, holding the manager; it hands out its cell views.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace nodrel {

// Exposes one object view type through COM as a thin layer over a shared record. Simple properties
// go through GetField, SetField, GetText and SetText, while cell views, streams and pages are
// handled in the source file. Nothing is cached here, so a value set through one info object is
// what another on the same record reads next.
class CObjectNetViewTypeInfo
    : public kv::ComImpl<CObjectNetViewTypeInfo, IObjectNetViewTypeInfo, ISpecifyPropertyPages> {
public:
    // The record is moved in, and the reference taken on owner lasts as long as this object.
    CObjectNetViewTypeInfo(ObjectViewPtr record, IUnknown* owner) noexcept
        : m_record(std::move(record)), m_owner(owner)
    {
    }

    HRESULT GetTypeName(BSTR* name) noexcept override { return GetText(m_record->name, name); }
    // A null name is refused with E_INVALIDARG and leaves the old one in place.
    HRESULT SetTypeName(BSTR name) noexcept override { return SetText(m_record->name, name); }
    HRESULT GetDataFormTypeID(GUID* id) noexcept override { return GetField(m_record->dataFormTypeID, id); }
    HRESULT SetDataFormTypeID(GUID id) noexcept override { return SetField(m_record->dataFormTypeID, id); }
    HRESULT GetDataMasterTypeID(GUID* id) noexcept override { return GetField(m_record->dataMasterTypeID, id); }
    HRESULT SetDataMasterTypeID(GUID id) noexcept override { return SetField(m_record->dataMasterTypeID, id); }
    HRESULT GetDataLineTypeID(GUID* id) noexcept override { return GetField(m_record->dataLineTypeID, id); }
    HRESULT SetDataLineTypeID(GUID id) noexcept override { return SetField(m_record->dataLineTypeID, id); }
    HRESULT GetObjectPropID(GUID* id) noexcept override { return GetField(m_record->objectPropID, id); }
    HRESULT SetObjectPropID(GUID id) noexcept override { return SetField(m_record->objectPropID, id); }
    HRESULT GetTypeID(GUID* id) noexcept override { return GetField(m_record->typeID, id); }
    // Changes the id in the shared record itself, so code that kept the old id must switch to the
    // new one for later lookups.
    HRESULT SetTypeID(GUID id) noexcept override { return SetField(m_record->typeID, id); }
    HRESULT GetNameCellID(int* id) noexcept override { return GetField(m_record->nameCellID, id); }
    HRESULT SetNameCellID(int id) noexcept override { return SetField(m_record->nameCellID, id); }
    HRESULT GetIDCellID(int* id) noexcept override { return GetField(m_record->idCellID, id); }
    HRESULT SetIDCellID(int id) noexcept override { return SetField(m_record->idCellID, id); }
    HRESULT GetCellViewCellIDs(CAL* ids) noexcept override;
    HRESULT GetCellViewCellInfo(int id, IObjectCellNetViewTypeInfo** info) noexcept override;
    HRESULT CreateCellViewCell(IObjectCellNetViewTypeInfo** info) noexcept override;
    HRESULT DeleteCellViewCell(int id) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

    // ISpecifyPropertyPages: the object view type page.
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    // Protected, so outside code cannot delete the object; its life ends through Release.
    ~CObjectNetViewTypeInfo() override = default;

private:
    // Both interface bases bring their own IUnknown, so a direct conversion would be ambiguous;
    // the cast picks one of them.
    IUnknown* Self() noexcept { return static_cast<IObjectNetViewTypeInfo*>(this); }

    // Shared ownership: the record outlives its removal from the manager's list while this object
    // exists.
    ObjectViewPtr m_record;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace nodrel
