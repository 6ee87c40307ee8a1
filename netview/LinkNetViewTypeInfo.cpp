// The type info of one link view type.
#include "LinkNetViewTypeInfo.h"

#include "types/NetViewTypeStreams.h"

#include "common/Guarded.h"

namespace nodrel {

// Streams one link view type in and out of the shared record and names the property page for it.
HRESULT CLinkNetViewTypeInfo::Load(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // An exception leaving this noexcept method would end the process, so the reading runs inside
    // Guarded.
    return common::Guarded([&] {
        CNetStreamReader in(stream);
        return ReadLinkViewType(in, *m_record);
    });
}

HRESULT CLinkNetViewTypeInfo::Save(IStream* stream) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    common::ByteWriter out(stream);
    WriteLinkViewType(out, *m_record);
    return out.Status();
}

HRESULT CLinkNetViewTypeInfo::GetPages(CAUUID* pages) noexcept
{
    return OnePage(pages, CLSID_QMNetLinkViewTypeInfoPropPage);
}

}  // namespace nodrel
