// CGuiDescriptionTypeInfo over its record.
#include "GuiDescriptionTypeInfo.h"

#include "TypeStreams.h"

#include "common/Guarded.h"

#include <cstring>

namespace tavrin::types {

using common::Out;

// Exposes one GUI description record through COM methods: getters copy a field out, setters change
// it through the record's Set, and Load and Save pass the same record to the stream functions. No
// field is cached here, so objects that share the record see each other's changes at once.
HRESULT CGuiDescriptionTypeInfo::GetLocation(int* location) noexcept { return Out(location, m_gui->location); }
HRESULT CGuiDescriptionTypeInfo::SetLocation(int location) noexcept
{
    m_gui->Set(m_gui->location, location);
    return S_OK;
}
HRESULT CGuiDescriptionTypeInfo::GetCommonGuiDescID(GUID* id) noexcept { return Out(id, m_gui->commonGuiDescID); }
HRESULT CGuiDescriptionTypeInfo::SetCommonGuiDescID(GUID id) noexcept
{
    m_gui->Set(m_gui->commonGuiDescID, id);
    return S_OK;
}
HRESULT CGuiDescriptionTypeInfo::GetGuiProfile(BSTR* profile) noexcept { return CopyText(m_gui->profile, profile); }
HRESULT CGuiDescriptionTypeInfo::SetGuiProfile(BSTR profile) noexcept
{
    if (!profile)
        return E_INVALIDARG;
    // Building the u16string can throw, and an exception leaving a noexcept method would end the
    // program, so the work runs inside Guarded.
    return common::Guarded([&] {
        m_gui->Set(m_gui->profile, std::u16string(TextOf(profile)));
        return S_OK;
    });
}
HRESULT CGuiDescriptionTypeInfo::Load(IStream* stream) noexcept { return ReadStream(stream, *m_gui); }
HRESULT CGuiDescriptionTypeInfo::Save(IStream* stream) noexcept { return WriteStream(stream, *m_gui); }
HRESULT CGuiDescriptionTypeInfo::GetPages(CAUUID* pages) noexcept { return OnePage(pages, GUID{}); }

}  // namespace tavrin::types
