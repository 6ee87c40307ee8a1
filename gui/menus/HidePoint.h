// dwnd::CHidePoint: an element without a visible part that runs its command
// when its accelerator key goes down ("HidePoint").
#pragma once

#include "ElementBase.h"
#include "menus/Accelerator.h"

#include <string>

namespace dwnd {

class CHidePoint : public CWindowlessElement<CHidePoint, IGUIElement> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT SetCommand(IUnknown* command) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* parameters) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT Draw(HDC) noexcept override { return S_OK; }
    // 1: the key was used (run, or a swallowed repeat); 0: let it through.
    HRESULT ProcessMessage(const MSG* message) noexcept override;

protected:
    ~CHidePoint() override = default;

private:
    HWND m_parent = nullptr;
    kv::ComPtr<ICommand> m_command;
    std::u16string m_accelerator;
    KeyBinding m_binding;
};

}  // namespace dwnd
