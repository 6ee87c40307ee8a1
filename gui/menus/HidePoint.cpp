/*
 * Runs a command from a keyboard accelerator alone: the text is stored by LoadParameters, parsed
 * by CreateWnd and matched in ProcessMessage, so parameters must be loaded before the window is
 * created.
 */
#include "menus/HidePoint.h"

#include "ElementParameters.h"
#include "common/Guarded.h"

#include <kvwin/windows.h>

namespace dwnd {

HRESULT CHidePoint::CreateWnd(HWND parent) noexcept
{
    if (!IsWindow(parent))
        return E_INVALIDARG;
    m_parent = parent;
    if (!m_accelerator.empty())
        ParseAccelerator(m_accelerator, m_binding);
    return S_FALSE;
}

HRESULT CHidePoint::SetCommand(IUnknown* command) noexcept
{
    if (!command)
        return E_POINTER;
    // The first command stays bound; a later one is refused, not swapped in.
    if (m_command)
        return E_NOTIMPL;
    return SUCCEEDED(command->QueryInterface(ICommand::iid, m_command.PutVoid())) && m_command ? S_OK : E_FAIL;
}

HRESULT CHidePoint::LoadParameters(IXmlNodeElement* parameters) noexcept
{
    if (!parameters)
        return E_POINTER;
    return common::Guarded([&]() -> HRESULT {
        for (const auto& [name, value, key] : ReadElementParameters(parameters)) {
            if (name == u"Accelerator")
                m_accelerator = value;
        }
        return S_OK;
    });
}

HRESULT CHidePoint::CalcSize(int, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = SIZE{100, 0};
    return S_OK;
}

HRESULT CHidePoint::ProcessMessage(const MSG* message) noexcept
{
    if (!message)
        return E_POINTER;
    if (message->message != GM_KEYDOWN && message->message != GM_KEYUP)
        return 0;
    // No match with the latch still set is a repeat of the held key: it returns 1 so that nobody
    // else acts on it.
    if (!MatchAccelerator(m_binding, message->message, message->wParam))
        return m_binding.latch ? 1 : 0;
    if (!m_command || m_command->IsEnabled() != S_OK)
        return 0;
    // SendMessageW returns only after the parent has handled the request, so the command runs
    // after that.
    if (m_parent)
        SendMessageW(m_parent, GM_CLOSEMENUS, 0, 0);
    m_command->Execute();
    return 1;
}

}  // namespace dwnd
