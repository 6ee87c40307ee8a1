// dwnd::CDropDownOwner: what a menu-bar title and a submenu share: a text
// with its mnemonic, a place in the parent window, a number, and a drop-down
// window whose messages it handles through OnDropDownMessage.
#pragma once

#include "ElementBase.h"
#include "ElementHelpers.h"
#include "ElementParameters.h"
#include "common/Guarded.h"
#include "menus/MenuModel.h"
#include "menus/PopupMenuWnd.h"

#include <string>

namespace dwnd {

template <class Derived>
class CDropDownOwner : public CPlacedElement<Derived, IGUIElement> {
public:
    HRESULT SetID(int id) noexcept override
    {
        m_id = id;
        return S_OK;
    }
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override
    {
        if (!element)
            return E_POINTER;
        KV_TRY(common::Guarded([&] {
            for (const auto& [name, value, key] : ReadElementParameters(element)) {
                if (name == u"Name")
                    m_text = MenuTextOf(value);
            }
            return S_OK;
        }, E_OUTOFMEMORY));
        return S_OK;
    }

    char16_t Mnemonic() const { return m_mnemonic; }
    const CPopupMenuWnd& DropDown() const { return m_dropDown; }

protected:
    ~CDropDownOwner() override = default;

    // Measures the text (without its marks) plus extra, and creates the
    // drop-down owned by owner; E_INVALIDARG for no window, E_FAIL when the
    // drop-down cannot be made, else S_FALSE.
    HRESULT CreateOwned(HWND owner, SIZE extra) noexcept
    {
        if (!IsWindow(owner))
            return E_INVALIDARG;
        SIZE text = MeasureMenuText(m_text);
        m_size = SIZE{text.cx + extra.cx, text.cy + extra.cy};
        if (!m_dropDown.Window() && !m_dropDown.Create(owner, &CDropDownOwner::DropDownProc, static_cast<Derived*>(this)))
            return E_FAIL;
        return S_FALSE;
    }
    // The item into the drop-down; dropFailed leaves out one that cannot be created there.
    HRESULT AddItem(IUnknown* item, HRESULT forNull, bool dropFailed) noexcept
    {
        if (!item)
            return forNull;
        kv::ComPtr<IGUIElement> element;
        if (FAILED(item->QueryInterface(IGUIElement::iid, element.PutVoid())) || !element)
            return E_INVALIDARG;
        if (!m_dropDown.Window())
            return E_FAIL;
        m_dropDown.Add(element, dropFailed);
        return S_OK;
    }
    HRESULT SizeInto(SIZE* size, HRESULT forNull) const noexcept
    {
        if (!size)
            return forNull;
        *size = m_size;
        return S_OK;
    }
    bool Inside(LPARAM point) const { return PointInRect(this->m_rect, point); }
    void Repaint(HWND over) const
    {
        if (over)
            InvalidateRect(over, &this->m_rect, FALSE);
    }
    // Runs OnMessage for a message to window, keeping the element alive while it sends on.
    HRESULT Dispatch(const MSG* message, HWND window) noexcept
    {
        if (!message)
            return E_FAIL;
        if (message->hwnd != window)
            return 0;
        return common::Guarded([&] {
            kv::ComPtr<IGUIElement> keep(this);
            return static_cast<Derived*>(this)->OnMessage(message->message, message->wParam, message->lParam) ? 1 : 0;
        }, 0);
    }

    std::u16string m_text;
    char16_t m_mnemonic = 0;
    SIZE m_size{};
    int m_id = -1;
    CPopupMenuWnd m_dropDown;

private:
    static LRESULT DropDownProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
    {
        auto* owner = reinterpret_cast<Derived*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (!owner)
            return DefWindowProcW(window, message, wParam, lParam);
        try {
            kv::ComPtr<IGUIElement> keep(owner);
            return owner->OnDropDownMessage(message, wParam, lParam);
        } catch (...) {
            return 0;
        }
    }
};

}  // namespace dwnd
