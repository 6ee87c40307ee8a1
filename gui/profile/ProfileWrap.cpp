/*
 * Checks a load request before any XML is read, and hands the loader a lookup by GUID rather than
 * a CProfile pointer, which would dangle if the profile were deleted during the load.
 */
#include "profile/ProfileWrap.h"

#include "profile/ProfileLoader.h"

namespace dwnd {

HRESULT CProfileWrap::Initialize(BSTR profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory) noexcept
{
    if (!m_root || !m_owner)
        return E_UNEXPECTED;
    if (!xml || !profileName || !factory)
        return E_POINTER;
    std::u16string_view name(profileName);
    if (name.empty())
        return E_INVALIDARG;
    if (!m_owner->FindProfile(m_id))
        return E_UNEXPECTED;
    return LoadProfile(name, xml, factory, m_owner->MainWindow(), [this] { return m_owner->FindProfile(m_id); });
}

}  // namespace dwnd
