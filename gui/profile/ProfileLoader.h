// Profile loading: the XML "Profile" element becomes a tree of elements,
// bound to the view's commands and registered by name in the profile.
#pragma once

#include "idl/QMGUILibrary.h"

#include <functional>
#include <string_view>

namespace dwnd {

struct CProfile;

// Loads the "Profile" element named profileName under xml into the profile
// that findProfile gives (null once the profile is gone), making elements
// through factory (then the built-in factory) and creating their windows
// under mainWindow; gives factory the profile's site after a full load.
HRESULT LoadProfile(std::u16string_view profileName, IXmlNodeElement* xml, IGuiObjectFactory* factory,
                    HWND mainWindow, const std::function<CProfile*()>& findProfile) noexcept;

}  // namespace dwnd
