// CMasterTblViewTypeInfo, the view onto one master view type: its fields, its
// line view types, its stream record. It holds its record by shared ownership
// and a reference on the object that handed it out.
#pragma once

#include "TypeInfoSupport.h"
#include "LineTblViewTypeInfo.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

class CMasterTblViewTypeInfo
    : public kv::ComImpl<CMasterTblViewTypeInfo, IMasterTblViewTypeInfo, ISpecifyPropertyPages> {
public:
    CMasterTblViewTypeInfo(MasterPtr master, IUnknown* owner) noexcept : m_master(std::move(master)), m_owner(owner)
    {
    }

    HRESULT GetTypeID(GUID* id) noexcept override;
    HRESULT SetTypeID(GUID id) noexcept override;
    HRESULT GetTypeName(BSTR* name) noexcept override;
    HRESULT SetTypeName(BSTR name) noexcept override;
    HRESULT GetDataMasterTypeID(GUID* id) noexcept override;
    HRESULT SetDataMasterTypeID(GUID id) noexcept override;
    HRESULT GetLinesPropID(GUID* id) noexcept override;
    HRESULT SetLinesPropID(GUID id) noexcept override;
    HRESULT GetFlags(int* flags) noexcept override;
    HRESULT SetFlags(int flags) noexcept override;
    HRESULT GetLineViewTypeIDs(CAUUID* ids) noexcept override;
    HRESULT GetLineViewTypeInfo(GUID typeID, ILineTblViewTypeInfo** info) noexcept override;
    HRESULT GetLineViewTypeInfoByDLTID(GUID dataLineTypeID, ILineTblViewTypeInfo** info) noexcept override;
    HRESULT CreateLineViewType(ILineTblViewTypeInfo** info) noexcept override;
    HRESULT DeleteLineViewType(GUID typeID) noexcept override;
    HRESULT Load(IStream* stream) noexcept override;
    HRESULT Save(IStream* stream) noexcept override;
    HRESULT GetPages(CAUUID* pages) noexcept override;

protected:
    ~CMasterTblViewTypeInfo() override = default;

private:
    HRESULT LineInfo(const LinePtr& line, ILineTblViewTypeInfo** info) noexcept;

    MasterPtr m_master;
    kv::ComPtr<IUnknown> m_owner;
};

}  // namespace tavrin::types
