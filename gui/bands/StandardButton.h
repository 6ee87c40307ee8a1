// dwnd::CStandardButton: the tool-bar button ("StandardButton"), a windowless
// element of a band that paints its picture, shows a tooltip, reflects its
// command's state and runs the command on a click.
#pragma once

#include "ElementBase.h"
#include "pictures/ElementPicture.h"

#include <kvcom/ptr.h>

#include <string>

namespace dwnd {

class CStandardButton : public CPlacedElement<CStandardButton, IGUIElement> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT MoveWnd(RECT position) noexcept override;
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT SetCommand(IUnknown* object) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG* message) noexcept override;

    HWND TooltipWindow() const { return m_tooltip; }
    const CElementPicture& Picture() const { return m_picture; }

protected:
    ~CStandardButton() override = default;

private:
    enum class Frame { None, Raised, Sunken };
    void Repaint() const;
    void KeepTooltip();

    CElementPicture m_picture;
    kv::ComPtr<ICommand> m_command;
    HWND m_parent = nullptr;
    bool m_pressed = false;
    bool m_hot = false;
    HWND m_tooltip = nullptr;
    std::u16string m_tooltipText;
    bool m_tooltipRegistered = false;
};

}  // namespace dwnd
