/*
 * Implements a button that has no window of its own: it draws into the DC it is given and tests
 * mouse positions against its stored rectangle. CreateWnd has to come before MoveWnd, since the
 * tooltip is created on a move and needs the parent window. ProcessMessage keeps the hot and
 * pressed flags and invalidates the parent; Draw later combines those flags with the command's
 * state to choose frame and picture. A press and release inside the rectangle closes the menus and
 * then runs the command.
 */
#include "bands/StandardButton.h"

#include "common/Guarded.h"
#include "ElementHelpers.h"
#include "ElementParameters.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/windows.h>

namespace dwnd {

namespace {

constexpr int kPictureInset = 4;
constexpr SIZE kEmptyButton{24, 24};

}  // namespace

HRESULT CStandardButton::CreateWnd(HWND parent) noexcept
{
    m_parent = parent;
    return S_OK;
}

HRESULT CStandardButton::MoveWnd(RECT position) noexcept
{
    m_rect = position;
    KeepTooltip();
    return S_OK;
}

HRESULT CStandardButton::GetWndHandle(HWND* window) noexcept
{
    // S_FALSE still counts as success, so callers must look at the handle, which is null here.
    if (window)
        *window = nullptr;
    return S_FALSE;
}

HRESULT CStandardButton::SetCommand(IUnknown* object) noexcept
{
    if (!object)
        return E_POINTER;
    kv::ComPtr<ICommand> command;
    if (FAILED(object->QueryInterface(ICommand::iid, command.PutVoid())) || !command)
        return E_NOINTERFACE;
    // The command can be set only once; a second one is refused and the first stays.
    if (m_command)
        return E_NOTIMPL;
    m_command = command;
    return S_OK;
}

HRESULT CStandardButton::LoadParameters(IXmlNodeElement* element) noexcept
{
    if (!element)
        return E_POINTER;
    const HRESULT hr = common::Guarded([&]() -> HRESULT {
        ElementParameters parameters = ReadElementParameters(element);
        m_picture.Read(parameters);
        for (const auto& [name, value, key] : parameters) {
            // The first Tooltip parameter wins; later ones are not looked at.
            if (name == u"Tooltip") {
                m_tooltipText = value;
                break;
            }
        }
        return S_OK;
    });
    // A picture half read when memory ran out is dropped.
    if (FAILED(hr))
        m_picture.Clear();
    return hr;
}

HRESULT CStandardButton::CalcSize(int, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    // The inset is added on both sides: a 16 by 16 picture gives 16 + 2 * 4 = 24, the same size as
    // a button without pixels.
    if (m_picture.HasPixels())
        *size = SIZE{m_picture.Width() + 2 * kPictureInset, m_picture.Height() + 2 * kPictureInset};
    else
        *size = kEmptyButton;
    return S_OK;
}

HRESULT CStandardButton::IsEnabled() noexcept
{
    // Without a command the button counts as disabled. Draw depends on this when it uses m_command
    // unchecked for an enabled button.
    return m_command && m_command->IsEnabled() == S_OK ? S_OK : S_FALSE;
}

HRESULT CStandardButton::Draw(HDC dc) noexcept
{
    bool enabled = IsEnabled() == S_OK;
    Frame frame = Frame::None;
    if (enabled) {
        bool checked = m_command->IsChecked() == S_OK;
        // A checked command stays sunken wherever the mouse is. A pressed button is sunken only
        // while the pointer is over it, so dragging off lifts it and dragging back sinks it again.
        frame = checked || (m_hot && m_pressed) ? Frame::Sunken : m_hot ? Frame::Raised : Frame::None;
    }
    const RECT& r = m_rect;
    if (frame != Frame::None) {
        int first = frame == Frame::Raised ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW;
        int second = frame == Frame::Raised ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;
        // The right and bottom of the rectangle lie outside it, hence the - 1: with left 0 and
        // right 24 the right edge is drawn at x 23. Swapping the two colours turns a raised frame
        // into a sunken one.
        DrawSystemLine(dc, first, r.left, r.top, r.right - 1, r.top);
        DrawSystemLine(dc, first, r.left, r.top, r.left, r.bottom - 1);
        DrawSystemLine(dc, second, r.right - 1, r.top, r.right - 1, r.bottom - 1);
        DrawSystemLine(dc, second, r.left, r.bottom - 1, r.right, r.bottom - 1);
    }
    // The picture moves one pixel right and down with a sunken frame, so it seems to be pushed in.
    int shift = frame == Frame::Sunken ? 1 : 0;
    if (enabled)
        m_picture.Draw(dc, r.left + kPictureInset + shift, r.top + kPictureInset + shift);
    else
        m_picture.DrawEmbossed(dc, r.left + kPictureInset, r.top + kPictureInset);
    return S_OK;
}

void CStandardButton::Repaint() const
{
    if (m_parent)
        InvalidateRect(m_parent, &m_rect, FALSE);
}

HRESULT CStandardButton::ProcessMessage(const MSG* message) noexcept
{
    if (!message)
        return 0;
    // The tooltip is owned by the parent and goes with it. It is forgotten before the relay below,
    // which would otherwise use its handle.
    if (message->message == WM_DESTROY) {
        m_tooltipRegistered = false;
        m_tooltip = nullptr;
    }
    if (m_tooltipRegistered)
        SendMessageW(m_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(message));
    switch (message->message) {
    case WM_MOUSEMOVE:
        // Only a change of state repaints, so moves within the button cost no drawing.
        if (PointInRect(m_rect, message->lParam) != m_hot) {
            m_hot = !m_hot;
            Repaint();
        }
        break;
    case WM_MOUSELEAVE:
        if (m_hot) {
            m_hot = false;
            Repaint();
        }
        break;
    case WM_LBUTTONDOWN:
        if (PointInRect(m_rect, message->lParam)) {
            if (!m_pressed && IsEnabled() == S_OK) {
                m_pressed = true;
                Repaint();
            }
        } else if (m_pressed) {
            m_pressed = false;
            Repaint();
        }
        break;
    case WM_LBUTTONUP:
        // Releasing outside the button abandons the click; the command does not run.
        if (!PointInRect(m_rect, message->lParam)) {
            m_pressed = false;
        } else if (m_pressed) {
            m_pressed = false;
            Repaint();
            // Closing the menus runs other code that may release this element. The local reference
            // keeps the command alive, and no member is touched after the send.
            kv::ComPtr<ICommand> command = m_command;
            SendMessageW(m_parent, GM_CLOSEMENUS, 0, 0);
            if (command)
                command->Execute();
            return 1;
        }
        break;
    default: break;
    }
    return 0;
}

void CStandardButton::KeepTooltip()
{
    // The tool is identified by parent window and ID 1, as when it was added, so only its
    // rectangle needs to change.
    if (m_tooltipRegistered) {
        TOOLINFOW tool{sizeof tool};
        tool.hwnd = m_parent;
        tool.uId = 1;
        tool.rect = m_rect;
        SendMessageW(m_tooltip, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    if (m_tooltipText.empty() || !m_parent)
        return;
    m_tooltip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, 0, 0, 0, 0, m_parent, nullptr, nullptr, nullptr);
    if (!m_tooltip)
        return;
    // An exception must not leave here, because MoveWnd is noexcept and the program would end. If
    // the conversion fails, the button simply works without a tooltip.
    try {
        std::string text = kv::ToAnsi(m_tooltipText);
        TOOLINFOA tool{sizeof tool};
        tool.hwnd = m_parent;
        tool.uId = 1;
        tool.rect = m_rect;
        tool.lpszText = text.data();
        m_tooltipRegistered = SendMessageW(m_tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)) != 0;
    } catch (...) {
    }
}

}  // namespace dwnd
