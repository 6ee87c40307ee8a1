// CElementBase: the element contract with every slot answering E_NOTIMPL,
// for element classes to override the slots they serve; CWindowlessElement:
// an element without a window of its own that only keeps the rectangle its
// parent gives it (separators, hidden points).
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
class CWindowlessElement : public CElementBase<Derived, Interfaces...> {
public:
    HRESULT CreateWnd(HWND) noexcept override { return S_FALSE; }
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT MoveWnd(RECT position) noexcept override
    {
        m_rect = position;
        return S_OK;
    }
    HRESULT GetWndHandle(HWND*) noexcept override { return S_FALSE; }
    HRESULT GetWndPos(RECT* position) noexcept override
    {
        if (!position)
            return E_POINTER;
        *position = m_rect;
        return S_OK;
    }
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT LoadParameters(IXmlNodeElement*) noexcept override { return S_OK; }
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return 0; }

protected:
    ~CWindowlessElement() override = default;
    RECT m_rect{};
};

}  // namespace dwnd
