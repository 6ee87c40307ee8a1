// The type info object of one calendar view type.
#include "FormCalViewTypeInfo.h"

#include "common/Guarded.h"

#include <kvstorage/storage.h>

namespace orvane {

// Gives COM access to one shared type record through small objects that Create makes and hands
// out. The name setter and Load write straight into that record and raise its modified flag, while
// Save writes the record to a stream. Work that may throw runs inside Guarded, because an
// exception must not leave a noexcept method.
HRESULT CFormCalViewTypeInfo::Create(CalViewTypePtr record, IUnknown* manager, IFormCalViewTypeInfo** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (!record)
        return E_INVALIDARG;
    CFormCalViewTypeInfo* info = nullptr;
    HRESULT hr = kv::CreateObject(&info, std::move(record), manager);
    if (FAILED(hr))
        return hr;
    *out = info;
    return S_OK;
}

HRESULT CFormCalViewTypeInfo::GetTypeName(BSTR* name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        *name = kv::Bstr(m_record->name).Detach();
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CFormCalViewTypeInfo::SetTypeName(BSTR name) noexcept
{
    if (!name)
        return E_INVALIDARG;
    KV_TRY(common::Guarded([&] {
        // SysStringLen counts the stored characters, embedded zeros included, so the comparison
        // covers the whole name.
        const std::u16string_view value(name, SysStringLen(name));
        if (m_record->name != value) {
            m_record->name = value;
            m_record->modified = true;
        }
        return S_OK;
    }, E_OUTOFMEMORY));
    return S_OK;
}

HRESULT CFormCalViewTypeInfo::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteReader in(stream);
    KV_TRY(common::Guarded([&] {
        HRESULT hr = ReadCalViewType(in, *m_record);
        if (FAILED(hr))
            return hr;
        return S_OK;
    }, E_OUTOFMEMORY));
    // Reached after a successful read; the flag goes up even when the loaded values equal the old
    // ones, unlike in the setters, which compare first.
    m_record->modified = true;
    return S_OK;
}

HRESULT CFormCalViewTypeInfo::Save(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    return common::Guarded([&] {
        return WriteCalViewType(out, *m_record);
    }, E_OUTOFMEMORY);
}

HRESULT CFormCalViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMCalendarFormViewTypeInfoPropPage);
}

}  // namespace orvane
