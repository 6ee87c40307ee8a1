// The type-info objects: one small COM object per record kind, a view onto
// one record that the table view, the designer pages and the type manager
// read and change the types through. Each holds its record by shared
// ownership and a reference on the object that handed it out, so the chain
// of owners stays alive while it lives and a record its owner dropped stays
// valid until the last object on it goes.
#pragma once

#include "TypeRecords.h"

#include "idl/QMTableFormViewLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>

namespace tavrin::types {

// A new object on record, holding a reference on owner, answered through
// `out` by QueryInterface: that call's result, or E_OUTOFMEMORY.
template <class Info, class Interface, class Record>
HRESULT NewInfo(std::shared_ptr<Record> record, IUnknown* owner, Interface** out) noexcept
{
    Info* info = nullptr;
    HRESULT hr = kv::CreateObject(&info, std::move(record), owner);
    if (FAILED(hr))
        return hr;
    hr = info->QueryInterface(Interface::iid, reinterpret_cast<void**>(out));
    info->Release();
    return hr;
}

// The list rule of the counted ID arrays: the old array is freed when the
// count is not 0; the items go to a new task-memory array (null when none).
HRESULT CopyCounted(CAUUID* out, const std::vector<GUID>& items) noexcept;
HRESULT CopyCounted(CAL* out, const std::vector<int32_t>& items) noexcept;
// One page in a new one-element array, after freeing the old one.
HRESULT OnePage(CAUUID* pages, const GUID& page) noexcept;
// A new BSTR holding text (an empty BSTR for an empty text).
HRESULT CopyText(std::u16string_view text, BSTR* out) noexcept;
std::u16string_view TextOf(BSTR text) noexcept;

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
