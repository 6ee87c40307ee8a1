// dwnd::CMenuPoint: the ordinary item of a drop-down ("MenuPoint"): picture,
// text with its mnemonic, right-aligned accelerator text, the command's
// enabled and checked state; runs the command on a click, Enter, Alt with the
// mnemonic or the accelerator keys. May show a recently used file instead.
#pragma once

#include "ElementBase.h"
#include "menus/Accelerator.h"
#include "pictures/ElementPicture.h"

#include <kvcom/ptr.h>

#include <string>

namespace dwnd {

class CMenuPoint : public CPlacedElement<CMenuPoint, IGUIElement> {
public:
    HRESULT CreateWnd(HWND parent) noexcept override;
    HRESULT ShowWnd(int) noexcept override { return S_OK; }
    HRESULT GetWndHandle(HWND*) noexcept override { return S_FALSE; }
    HRESULT SetID(int id) noexcept override;
    HRESULT SetCommand(IUnknown* object) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* element) noexcept override;
    HRESULT CalcSize(int mode, SIZE* size) noexcept override;
    HRESULT UpdateElement() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override;
    HRESULT Draw(HDC dc) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG* message) noexcept override;

    const std::u16string& Text() const { return m_text; }
    const KeyBinding& Binding() const { return m_binding; }
    bool Highlighted() const { return m_highlighted; }
    char16_t Mnemonic() const { return m_mnemonic; }

protected:
    ~CMenuPoint() override = default;

private:
    void Repaint() const;
    void Highlight();
    bool Execute();
    void ReadRecentFile(const std::u16string& key, const std::u16string& section, bool& stop);

    kv::ComPtr<ICommand> m_command;
    KeyBinding m_binding;
    std::u16string m_acceleratorText;
    std::u16string m_text;
    CElementPicture m_picture;
    SIZE m_pictureSize{16, 16};
    HWND m_parent = nullptr;
    bool m_highlighted = false;
    SIZE m_size{};
    int m_id = -1;
    char16_t m_mnemonic = 0;
    bool m_enabled = true;
};

}  // namespace dwnd
