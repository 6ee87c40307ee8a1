// CElementBase: the element contract with every slot answering E_NOTIMPL,
// for element classes to override the slots they serve; CPlacedElement: an
// element that keeps the rectangle its parent gives it and answers it back;
// CWindowlessElement: a placed element without a window of its own that does
// nothing more (separators, hidden points).
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

namespace dwnd {

template <class Derived, class... Interfaces>
class CElementBase : public kv::ComImpl<Derived, Interfaces...> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT ShowWnd(int) noexcept override { return E_NOTIMPL; }
    HRESULT MoveWnd(RECT) noexcept override { return E_NOTIMPL; }
    HRESULT GetWndHandle(HWND*) noexcept override { return E_NOTIMPL; }
    HRESULT GetWndPos(RECT*) noexcept override { return E_NOTIMPL; }
    HRESULT SetID(int) noexcept override { return E_NOTIMPL; }
    HRESULT SetCommand(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT AddElement(IUnknown*) noexcept override { return E_NOTIMPL; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return E_NOTIMPL; }
    HRESULT CalcSize(int, SIZE*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateElement() noexcept override { return E_NOTIMPL; }
    HRESULT IsEnabled() noexcept override { return E_NOTIMPL; }
    HRESULT Draw(HDC) noexcept override { return E_NOTIMPL; }
    HRESULT SetLayoutMode(int) noexcept override { return E_NOTIMPL; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return E_NOTIMPL; }

protected:
    ~CElementBase() override = default;
};

template <class Derived, class... Interfaces>
class CPlacedElement : public CElementBase<Derived, Interfaces...> {
public:
    HRESULT MoveWnd(RECT position) noexcept override
    {
        m_rect = position;
        return S_OK;
    }
    HRESULT GetWndPos(RECT* position) noexcept override
    {
        if (!position)
            return E_POINTER;
        *position = m_rect;
        return S_OK;
    }

protected:
    ~CPlacedElement() override = default;
    RECT m_rect{};
};

template <class Derived, class... Interfaces>
class CWindowlessElement : public CPlacedElement<Derived, Interfaces...> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return S_FALSE; }
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT GetWndHandle(HWND*) noexcept override { return S_FALSE; }
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return S_OK; }
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return 0; }

protected:
    ~CWindowlessElement() override = default;
};

}  // namespace dwnd
