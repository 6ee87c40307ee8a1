// CLineTblViewTypeInfo, the view onto one line view type: its fields, its cell
// views, its stream record. It holds its record by shared ownership and a
// reference on the object that handed it out.
#pragma once

#include "TypeInfoSupport.h"
#include "CellTblViewTypeInfo.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

class CLineTblViewTypeInfo : public kv::ComImpl<CLineTblViewTypeInfo, ILineTblViewTypeInfo, ISpecifyPropertyPages> {
public:
    CLineTblViewTypeInfo(LinePtr line, IUnknown* owner) noexcept : m_line(std::move(line)), m_owner(owner) {}

    HRESULT GetTypeID(GUID* id) noexcept override;
    HRESULT SetTypeID(GUID id) noexcept override;
    HRESULT GetTypeName(BSTR* name) noexcept override;
    HRESULT SetTypeName(BSTR name) noexcept override;
    HRESULT GetViewMasterTypeID(GUID* id) noexcept override;
    HRESULT SetViewMasterTypeID(GUID id) noexcept override;
    HRESULT GetDataLineTypeID(GUID* id) noexcept override;
    HRESULT SetDataLineTypeID(GUID id) noexcept override;
    HRESULT GetFlags(int* flags) noexcept override;
    HRESULT SetFlags(int flags) noexcept override;
    HRESULT GetCellViewTypeIDs(CAL* ids) noexcept override;
    HRESULT GetCellViewTypeInfo(int viewCellID, ICellTblViewTypeInfo** info) noexcept override;
    HRESULT CreateCellViewType(ICellTblViewTypeInfo** info) noexcept override;
    HRESULT DeleteCellViewType(int viewCellID) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CLineTblViewTypeInfo() override = default;

private:
    LinePtr m_line;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace tavrin::types
