// The type info of one form view type.
#include "FormNetViewTypeInfo.h"

#include "types/NetViewTypeStreams.h"

#include "common/Guarded.h"

namespace nodrel {

// Streams one form view type in and out of the shared record and names the property page for it.
HRESULT CFormNetViewTypeInfo::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // An exception leaving this noexcept method would end the process, so the reading runs inside
    // Guarded.
    return common::Guarded([&] {
        CNetStreamReader in(stream);
        return ReadFormViewType(in, *m_record);
    });
}

HRESULT CFormNetViewTypeInfo::Save(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    WriteFormViewType(out, *m_record);
    return out.Status();
}

HRESULT CFormNetViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMNetFormViewTypeInfoPropPage);
}

}  // namespace nodrel
