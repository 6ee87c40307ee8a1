// CObjectCellNetViewTypeInfo: one cell view of an object view type, on the
// cell view record (not a copy), holding the object view type's info object.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMNetFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace nodrel {

class CObjectCellNetViewTypeInfo
    : public kv::ComImpl<CObjectCellNetViewTypeInfo, IObjectCellNetViewTypeInfo, ISpecifyPropertyPages> {
public:
    CObjectCellNetViewTypeInfo(CellViewPtr record, IUnknown* owner) noexcept
        : m_record(std::move(record)), m_owner(owner)
    {
    }

    HRESULT GetColors(ULONG* back, ULONG* text) noexcept override;
    HRESULT SetColors(ULONG back, ULONG text) noexcept override;
    HRESULT GetDataCellID(int* id) noexcept override { return GetField(m_record->dataCellID, id); }
    HRESULT SetDataCellID(int id) noexcept override { return SetField(m_record->dataCellID, id); }
    HRESULT GetViewCellID(int* id) noexcept override { return GetField(m_record->viewCellID, id); }
    HRESULT SetViewCellID(int id) noexcept override { return SetField(m_record->viewCellID, id); }
    HRESULT GetCoords(int* x, int* y, int* w, int* h) noexcept override;
    HRESULT SetCoords(int x, int y, int w, int h) noexcept override;
    HRESULT GetTextAlign(int* align) noexcept override { return GetField(m_record->textAlign, align); }
    HRESULT SetTextAlign(int align) noexcept override { return SetField(m_record->textAlign, align); }
    HRESULT GetFont(BYTE* logFont) noexcept override;
    HRESULT SetFont(BYTE* logFont) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;

    // ISpecifyPropertyPages: the form view type page, as the designer has it.
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CObjectCellNetViewTypeInfo() override = default;

private:
    CellViewPtr m_record;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace nodrel
