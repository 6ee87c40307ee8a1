// The built-in element factory: the element kinds the framework makes itself
// when the view's factory does not know an ID.
#pragma once

#include "idl/QMGUILibrary.h"

#include <string_view>

namespace dwnd {

// The element for id (compared exactly) in its initial state; E_NOTIMPL for
// an unknown id and for the kinds that bands and menus bring
// ("StandardBand", "StandardSubMenu", "MenuPoint", "StandardButton", "SubMenu").
HRESULT CreateBuiltInElement(std::u16string_view id, IUnknown** element) noexcept;

}  // namespace dwnd
