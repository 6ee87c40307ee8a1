// One calendar view type as the designer, the view and the type page see it:
// a light object made anew for every request, pointing at the record of the
// type manager's list (not a copy) and holding the manager. Changes through
// it change the record itself; a record that has left the list stays with
// the object that holds it and changes no list.
#pragma once

#include "idl/QMCalendarFormViewLibrary.h"
#include "model/CalViewTypes.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>

#include "kit/TypeManagerBase.h"

namespace orvane {

// A page list of one page for ISpecifyPropertyPages::GetPages (the zero GUID
// for an object without a page of its own).
using tavrin::kit::OnePage;

class CFormCalViewTypeInfo : public kv::ComImpl<CFormCalViewTypeInfo, IFormCalViewTypeInfo, ISpecifyPropertyPages> {
public:
    CFormCalViewTypeInfo(CalViewTypePtr record, IUnknown* manager) noexcept
        : m_record(std::move(record)), m_manager(manager)
    {
    }

    // Makes an info object on a record and hands out its interface.
    static HRESULT Create(CalViewTypePtr record, IUnknown* manager, IFormCalViewTypeInfo** out) noexcept;

    // IFormCalViewTypeInfo
    HRESULT GetTypeID(GUID* id) noexcept override { return Get(m_record->typeID, id); }
    HRESULT SetTypeID(GUID id) noexcept override { return Set(m_record->typeID, id); }
    HRESULT GetTypeName(BSTR* name) noexcept override;
    HRESULT SetTypeName(BSTR name) noexcept override;
    HRESULT GetDataFormTypeID(GUID* id) noexcept override { return Get(m_record->dataFormTypeID, id); }
    HRESULT SetDataFormTypeID(GUID id) noexcept override { return Set(m_record->dataFormTypeID, id); }
    HRESULT GetCalPropID(GUID* id) noexcept override { return Get(m_record->calPropID, id); }
    HRESULT SetCalPropID(GUID id) noexcept override { return Set(m_record->calPropID, id); }
    HRESULT GetStartDatePropID(GUID* id) noexcept override { return Get(m_record->startDatePropID, id); }
    HRESULT SetStartDatePropID(GUID id) noexcept override { return Set(m_record->startDatePropID, id); }
    HRESULT GetFinishDatePropID(GUID* id) noexcept override { return Get(m_record->finishDatePropID, id); }
    HRESULT SetFinishDatePropID(GUID id) noexcept override { return Set(m_record->finishDatePropID, id); }
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

    // ISpecifyPropertyPages: the calendar view type page.
    HRESULT GetPages(CAUUID* pages) noexcept override;

    const CalViewTypePtr& Record() const noexcept { return m_record; }

protected:
    ~CFormCalViewTypeInfo() override = default;

private:
    static HRESULT Get(const GUID& field, GUID* out) noexcept
    {
        if (!out)
            return E_INVALIDARG;
        *out = field;
        return S_OK;
    }
    HRESULT Set(GUID& field, const GUID& value) noexcept
    {
        if (field != value) {
            field = value;
            m_record->modified = true;
        }
        return S_OK;
    }

    CalViewTypePtr m_record;
    kv::ComPtr<IUnknown> m_manager;
};

}  // namespace orvane
