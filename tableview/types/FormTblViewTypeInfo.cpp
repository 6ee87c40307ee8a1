// CFormTblViewTypeInfo over its record.
#include "FormTblViewTypeInfo.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace tavrin::types {

using common::Out;

// Gives COM callers access to one form view type record: its ID, name, data form types and GUI
// description, and its loading and saving as a stream. Calls that may allocate run inside Guarded,
// as the methods are noexcept.
HRESULT CFormTblViewTypeInfo::GetTypeID(GUID* id) noexcept { return Out(id, m_form->typeID); }
HRESULT CFormTblViewTypeInfo::SetTypeID(GUID id) noexcept
{
    m_form->Set(m_form->typeID, id);
    return S_OK;
}
HRESULT CFormTblViewTypeInfo::GetTypeName(BSTR* name) noexcept { return CopyText(m_form->name, name); }
HRESULT CFormTblViewTypeInfo::SetTypeName(BSTR name) noexcept
{
    // A null name is refused, so the type keeps the name it has.
    if (!name)
        return E_INVALIDARG;
    return common::Guarded([&] {
        m_form->SetName(TextOf(name));
        return S_OK;
    });
}
HRESULT CFormTblViewTypeInfo::GetGuiProfileTypeInfo(IFormViewGuiProfileTypeInfo** info) noexcept
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    // The new object gets the GUI record together with this object as its owner.
    return NewInfo<CGuiDescriptionTypeInfo>(m_form->gui, static_cast<IFormTblViewTypeInfo*>(this), info);
}
HRESULT CFormTblViewTypeInfo::GetDataFormTypeIDs(CAUUID* ids) noexcept
{
    return common::Guarded([&] { return CopyCounted(ids, m_form->dataFormTypeIDs); });
}
HRESULT CFormTblViewTypeInfo::AddDataFormTypeID(GUID id) noexcept
{
    return common::Guarded([&] {
        m_form->AddDataFormTypeID(id);
        return S_OK;
    });
}
HRESULT CFormTblViewTypeInfo::DeleteDataFormTypeID(GUID id) noexcept
{
    // The answer is S_OK even for an ID that is not in the list.
    m_form->DeleteDataFormTypeID(id);
    return S_OK;
}
HRESULT CFormTblViewTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_form); }
HRESULT CFormTblViewTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_form); }
HRESULT CFormTblViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMTableFormViewTypeInfoPropPage);
}

}  // namespace tavrin::types
