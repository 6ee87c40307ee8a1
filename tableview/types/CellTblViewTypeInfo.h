// CCellTblViewTypeInfo, the view onto one cell view of a line view type. It
// holds its record by shared ownership and a reference on the object that
// handed it out.
#pragma once

#include "TypeInfoSupport.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

class CCellTblViewTypeInfo : public kv::ComImpl<CCellTblViewTypeInfo, ICellTblViewTypeInfo> {
public:
    CCellTblViewTypeInfo(CellPtr cell, IUnknown* owner) noexcept : m_cell(std::move(cell)), m_owner(owner) {}

    HRESULT GetViewCellID(int* id) noexcept override;
    HRESULT SetViewCellID(int id) noexcept override;
    HRESULT GetDataCellID(int* id) noexcept override;
    HRESULT SetDataCellID(int id) noexcept override;
    HRESULT GetText(BSTR* text) noexcept override;
    HRESULT SetText(BSTR text) noexcept override;
    HRESULT GetCoords(int* x, int* y, int* w, int* h) noexcept override;
    HRESULT SetCoords(int x, int y, int w, int h) noexcept override;
    HRESULT GetFont(unsigned char* logFont) noexcept override;
    HRESULT SetFont(unsigned char* logFont) noexcept override;
    HRESULT GetColors(COLORREF* back, COLORREF* text) noexcept override;
    HRESULT SetColors(COLORREF back, COLORREF text) noexcept override;
    HRESULT GetTextAlign(int* align) noexcept override;
    HRESULT SetTextAlign(int align) noexcept override;
    HRESULT GetReadOnlyFlag(int* readOnly) noexcept override;
    HRESULT SetReadOnlyFlag(int readOnly) noexcept override;

protected:
    ~CCellTblViewTypeInfo() override = default;

private:
    CellPtr m_cell;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace tavrin::types
