/*
 * Measures, paints and drives one item of a drop-down that has no window of its own.
 * LoadParameters has to run before CreateWnd, which sizes the item from the loaded text, and
 * before SetID, which parses the loaded accelerator. The menu window then passes messages to
 * ProcessMessage, where an answer of 1 ends the routing. Highlighting and closing go the other
 * way, as messages sent to m_parent, so that the sibling items hear of them too.
 */
#include "menus/MenuPoint.h"

#include "common/Guarded.h"
#include "ElementHelpers.h"
#include "ElementParameters.h"
#include "idl/Host.h"
#include "menus/MenuModel.h"
#include "menus/PopupMenuWnd.h"

#include <kvcom/text.h>
#include <kvgdi/wingdi.h>
#include <kvwin/windows.h>

#include <filesystem>

namespace dwnd {

namespace {

constexpr int kColumnGap = 4;  // picture column = picture width + 4
constexpr int kPictureLeft = 2;
constexpr int kCheckLeft = 4;
constexpr int kTextGap = 3;

}  // namespace

// No window is made, and S_FALSE reports success without one. An empty text answers E_FAIL, which
// CPopupMenuWnd::Add can use to drop the item. A text 60 wide and 15 high with an accelerator 40
// wide gives a size of 60 + 4 + 40 = 104 by 15 + 6 = 21.
HRESULT CMenuPoint::CreateWnd(HWND parent) noexcept
{
    if (!IsWindow(parent))
        return E_INVALIDARG;
    if (m_text.empty())
        return E_FAIL;
    SIZE text = MeasureMenuText(m_text);
    int width = text.cx + 4;
    if (!m_acceleratorText.empty())
        width += MeasureMenuText(m_acceleratorText).cx;
    m_size = SIZE{width, text.cy + 6};
    m_rect.right = m_rect.left + m_size.cx;
    m_rect.bottom = m_rect.top + m_size.cy;
    m_mnemonic = MnemonicOf(m_text);
    m_parent = parent;
    return S_FALSE;
}

// The binding is parsed here, so an accelerator text loaded after this call would be shown but not
// matched.
HRESULT CMenuPoint::SetID(int id) noexcept
{
    m_id = id;
    if (!m_acceleratorText.empty())
        ParseAccelerator(m_acceleratorText, m_binding);
    return S_OK;
}

HRESULT CMenuPoint::SetCommand(IUnknown* object) noexcept
{
    if (!object)
        return E_POINTER;
    // The first command stays: a second one is refused with E_NOTIMPL.
    if (m_command)
        return E_NOTIMPL;
    return SUCCEEDED(object->QueryInterface(ICommand::iid, m_command.PutVoid())) && m_command ? S_OK : E_FAIL;
}

HRESULT CMenuPoint::LoadParameters(IXmlNodeElement* element) noexcept
{
    if (!element)
        return E_POINTER;
    return common::Guarded([&]() -> HRESULT {
        ElementParameters parameters = ReadElementParameters(element);
        if (parameters.empty())
            return S_OK;
        // Read before the loop, so the picture is kept even when a RecentFile parameter ends the
        // loop early.
        m_picture.Read(parameters);
        // Without pixels the 16 by 16 default stays, and the text still starts past a picture
        // column.
        if (m_picture.HasPixels())
            m_pictureSize = SIZE{m_picture.Width(), m_picture.Height()};
        for (const auto& [name, value, key] : parameters) {
            if (name == u"Name") {
                m_text = MenuTextOf(value);
            } else if (name == u"Accelerator") {
                m_acceleratorText = value;
            } else if (name == u"Enabled") {
                // Any value but an exact "No" enables the item.
                m_enabled = value != u"No";
            } else if (name == u"RecentFile") {
                bool stop = false;
                ReadRecentFile(key, value, stop);
                if (stop)
                    break;
            }
        }
        return S_OK;
    });
}

// Sets the text to the path stored under section and key, provided that file exists. Otherwise the
// text stays empty, whatever an earlier Name gave, and CreateWnd answers E_FAIL unless a later
// Name fills it.
void CMenuPoint::ReadRecentFile(const std::u16string& key, const std::u16string& section, bool& stop)
{
    m_text.clear();
    kv::ComPtr<IAppRegistry> settings;
    if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid, settings.PutVoid())) ||
        !settings) {
        // Without the settings store the rest of the point's parameters are not read.
        stop = true;
        return;
    }
    kv::Bstr path;
    if (settings->ReadString(section.c_str(), key.c_str(), &path) != S_OK || path.View().empty())
        return;
    std::error_code error;
    // With an error code passed in, a failed lookup answers false instead of throwing.
    if (std::filesystem::exists(kv::ToUtf8(path.View()), error))
        m_text = path.Str();
}

HRESULT CMenuPoint::CalcSize(int, SIZE* size) noexcept
{
    if (!size)
        return E_POINTER;
    *size = m_size;
    return S_OK;
}

// S_FALSE is still a success code, so CPopupMenuWnd::Select, which tests SUCCEEDED, can highlight
// a disabled item. An item without a command counts as disabled.
HRESULT CMenuPoint::IsEnabled() noexcept
{
    if (!m_enabled)
        return S_FALSE;
    return m_command && m_command->IsEnabled() == S_OK ? S_OK : S_FALSE;
}

HRESULT CMenuPoint::Draw(HDC dc) noexcept
{
    if (!dc)
        return S_OK;
    bool enabled = IsEnabled() == S_OK;
    // IsEnabled answers S_OK only with a command present, so testing enabled first keeps this call
    // off a null pointer.
    bool checked = enabled && m_command->IsChecked() == S_OK;
    bool hasPicture = m_picture.HasPixels();
    // With the default 16 wide picture the column is 16 + 4 = 20, and the text starts 20 + 3 = 23
    // from the left edge.
    int column = m_pictureSize.cx + kColumnGap;
    int height = m_rect.bottom - m_rect.top;
    COLORREF text = GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
    if (m_highlighted) {
        // The highlight bar leaves out the picture column, so a picture keeps the menu's
        // background.
        RECT fill = m_rect;
        if (hasPicture)
            fill.left += column;
        FillRect(dc, &fill, GetSysColorBrush(COLOR_HIGHLIGHT));
        if (m_command)
            text = GetSysColor(enabled ? COLOR_HIGHLIGHTTEXT : COLOR_GRAYTEXT);
    }
    if (hasPicture) {
        int x = m_rect.left + kPictureLeft;
        // A 16 high picture in a 22 high row starts 1 + (22 - 16) / 2 = 4 below the top.
        int y = m_rect.top + 1 + (height - m_picture.Height()) / 2;
        if (checked) {
            int w = m_picture.Width(), h = m_picture.Height();
            // A checked item with a picture gets a sunken frame instead of a check mark: shadow at
            // the top and left, highlight at the right and bottom.
            DrawSystemLine(dc, COLOR_BTNSHADOW, m_rect.left + 1, y - 1, m_rect.left + w + 3, y - 1);
            DrawSystemLine(dc, COLOR_BTNSHADOW, m_rect.left + 1, y - 1, m_rect.left + 1, y + h);
            DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, m_rect.left + w + 3, y - 1, m_rect.left + w + 3, y + h);
            DrawSystemLine(dc, COLOR_BTNHIGHLIGHT, m_rect.left + 1, y + h, m_rect.left + w + 4, y + h);
        }
        if (enabled)
            m_picture.Draw(dc, x, y);
        else
            m_picture.DrawEmbossed(dc, x, y);
    } else if (checked && (!m_highlighted || m_command)) {
        SIZE mark = SystemMarkSize(OBM_CHECK);
        DrawSystemMark(dc, OBM_CHECK, m_rect.left + kCheckLeft, m_rect.top + (height - mark.cy) / 2, text);
    }
    RECT line{m_rect.left + column + kTextGap, m_rect.top + 1, m_rect.right, m_rect.bottom};
    DrawMenuText(dc, m_text, line, DT_LEFT | DT_VCENTER | DT_SINGLELINE, text);
    if (!m_acceleratorText.empty()) {
        RECT right{line.left, line.top, m_rect.right - column, line.bottom};
        DrawMenuText(dc, m_acceleratorText, right, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, text);
    }
    return S_OK;
}

void CMenuPoint::Repaint() const
{
    if (m_parent)
        InvalidateRect(m_parent, &m_rect, FALSE);
}

void CMenuPoint::Highlight()
{
    if (m_highlighted)
        return;
    // The parent routes GM_ACTIVATE(0) back to its items, this one included. The flag is set after
    // that, or the item would clear its own highlight at once.
    if (m_parent)
        SendMessageW(m_parent, GM_ACTIVATE, 0, 0);
    m_highlighted = true;
    Repaint();
}

bool CMenuPoint::Execute()
{
    m_highlighted = false;
    // The local reference keeps the command usable after the menus are closed, whatever happens to
    // the item meanwhile.
    kv::ComPtr<ICommand> command = m_command;
    if (m_parent)
        SendMessageW(m_parent, GM_CLOSEMENUS, 0, 0);
    if (command)
        command->Execute();
    return true;
}

HRESULT CMenuPoint::ProcessMessage(const MSG* message) noexcept
{
    if (!message)
        return E_POINTER;
    return common::Guarded([&]() -> HRESULT {
        // Holds a reference until the handler ends, since closing the menus or running a command
        // may release the item.
        kv::ComPtr<IGUIElement> keep(this);
        bool executable = IsEnabled() == S_OK;
        WPARAM w = message->wParam;
        switch (message->message) {
        case WM_MOUSEMOVE:
            if (!PointInRect(m_rect, message->lParam))
                return 0;
            Highlight();
            return 1;
        case WM_MOUSELEAVE:
            if (m_highlighted) {
                m_highlighted = false;
                Repaint();
            }
            return 0;
        case WM_LBUTTONUP:
            return PointInRect(m_rect, message->lParam) && executable ? Execute() : 0;
        case GM_ACTIVATE:
            if (w) {
                Highlight();
            } else if (m_highlighted) {
                m_highlighted = false;
                Repaint();
            }
            return 0;
        case WM_SYSCHAR:
            // A mnemonic of 0 means there is none; testing it first keeps a zero character from
            // matching.
            return m_mnemonic && kv::ToLower(char16_t(w)) == m_mnemonic && executable ? Execute() : 0;
        case WM_KEYDOWN:
            if (!m_highlighted)
                return 0;
            if (w == VK_RETURN && executable)
                return Execute();
            // Moving to a neighbouring element is left to the parent, which gets this item's id as
            // the starting point.
            if ((w == VK_LEFT || w == VK_RIGHT) && m_parent)
                SendMessageW(m_parent, w == VK_LEFT ? GM_PREVELEMENT : GM_NEXTELEMENT, WPARAM(m_id), 0);
            return 0;
        case GM_KEYDOWN:
        case GM_KEYUP:
            if (MatchAccelerator(m_binding, message->message, w))
                return executable ? Execute() : 0;
            // A held key's repeats are swallowed while the binding is latched.
            return message->message == GM_KEYDOWN && m_binding.latch ? 1 : 0;
        case GM_CLOSEMENUS:
            m_highlighted = false;
            return 0;
        default: return 0;
        }
    }, 0);
}

}  // namespace dwnd
