/*
 * Maps an element id to a creator function through a fixed table and returns the new object as
 * IUnknown. Make gives every class the same creator signature, so a further kind needs only its
 * header and a row in kKinds.
 */
#include "profile/ElementFactory.h"

#include "bands/Band.h"
#include "bands/BandSeparator.h"
#include "bands/StandardButton.h"
#include "menus/ContextMenu.h"
#include "menus/HidePoint.h"
#include "menus/MainMenuItem.h"
#include "menus/MenuPoint.h"
#include "menus/MenuSeparator.h"
#include "menus/SubMenu.h"

namespace dwnd {

namespace {

template <class T>
HRESULT Make(IUnknown** element) noexcept
{
    return kv::CreateInstance<T>(IUnknown::iid, reinterpret_cast<void**>(element));
}

struct Kind {
    std::u16string_view id;
    HRESULT (*make)(IUnknown**) noexcept;
};

constexpr Kind kKinds[] = {
    {u"StandardBand", &Make<CBand>},
    {u"Separator", &Make<CBandSeparator>},
    {u"StandardSubMenu", &Make<CMainMenuItem>},
    {u"MenuPoint", &Make<CMenuPoint>},
    {u"MenuSeparator", &Make<CMenuSeparator>},
    {u"StandardButton", &Make<CStandardButton>},
    {u"SubMenu", &Make<CSubMenu>},
    {u"HidePoint", &Make<CHidePoint>},
    {u"StandardContextMenu", &Make<CContextMenuItem>},
    {u"ContextMenuPoint", &Make<CContextMenuPoint>},
    {u"ContextMenuSeparator", &Make<CContextMenuSeparator>},
};

}  // namespace

// Ids are case-sensitive: "separator" does not find "Separator". The out pointer is cleared before
// the search, so an unknown id leaves it null. A failed creation also returns E_NOTIMPL, whatever
// the creator's own code was.
HRESULT CreateBuiltInElement(std::u16string_view id, IUnknown** element) noexcept
{
    if (!element)
        return E_POINTER;
    *element = nullptr;
    for (const Kind& kind : kKinds) {
        if (kind.id != id)
            continue;
        if (!kind.make || FAILED(kind.make(element)))
            return E_NOTIMPL;
        return S_OK;
    }
    return E_NOTIMPL;
}

}  // namespace dwnd
