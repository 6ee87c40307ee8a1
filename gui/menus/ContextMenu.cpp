/*
 * Builds a platform pop-up menu from a tree of elements and runs the command of the item the user
 * picks. AddElement numbers a child and then has it append itself to the menu handle, so the
 * number must be set before CreateWnd. TrackPopup first sends Draw through the tree to refresh the
 * enabled and checked marks, then shows the menu and passes the chosen number down as a
 * WM_COMMAND. The point with that number executes its command, and S_OK ends the search.
 */
#include "menus/ContextMenu.h"

#include "ElementParameters.h"
#include "common/Guarded.h"

#include <kvwin/windows.h>

#include <algorithm>

namespace dwnd {

namespace {

// The menu handle travels through CreateWnd's window argument.
HMENU AsMenu(HWND window) { return reinterpret_cast<HMENU>(window); }

// "Name", with "_" marking the mnemonic as "&" does.
HRESULT ReadName(IXmlNodeElement* parameters, std::u16string& name) noexcept
{
    if (!parameters)
        return E_INVALIDARG;
    return common::Guarded([&]() -> HRESULT {
        for (const ElementParameter& parameter : ReadElementParameters(parameters)) {
            if (parameter.name == u"Name") {
                // With several "Name" parameters the last one wins.
                name = parameter.value;
                std::replace(name.begin(), name.end(), u'_', u'&');
            }
        }
        return S_OK;
    });
}

// A point left of, right of, above or below every monitor is moved
// horizontally into the work area of the nearest one.
int FitToWorkArea(int x, int y)
{
    POINT at{x, y};
    if (MonitorFromPoint(at, MONITOR_DEFAULTTONULL))
        return x;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &info))
        return x;
    // Only x is corrected. With a single work area from 0 to 1920, x = 2000 becomes 1920 and x =
    // -50 becomes 0. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    return std::clamp<int>(x, info.rcWork.left, std::max(info.rcWork.left, info.rcWork.right));
}

}  // namespace

HRESULT CContextMenuItem::FinalConstruct() noexcept
{
    m_menu = CreatePopupMenu();
    return m_menu ? S_OK : E_OUTOFMEMORY;
}

CContextMenuItem::~CContextMenuItem()
{
    // Nested menus have m_parentMenu set and leave their handle alone when released; DestroyMenu
    // on the outermost menu destroys its submenus too.
    m_children.clear();
    // A menu added to another as a submenu goes with that one.
    if (!m_parentMenu)
        DestroyMenu(m_menu);
}

HRESULT CContextMenuItem::CreateWnd(HWND parentMenu) noexcept
{
    // Number 0 marks the outermost menu, which has no parent to be appended to.
    if (m_id == 0)
        return S_OK;
    m_parentMenu = AsMenu(parentMenu);
    AppendMenuW(m_parentMenu, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(m_menu), m_name.c_str());
    return S_OK;
}

HRESULT CContextMenuItem::AddElement(IUnknown* child) noexcept
{
    kv::ComPtr<IGUIElement> element;
    if (!child || FAILED(child->QueryInterface(IGUIElement::iid, element.PutVoid())) || !element)
        return E_INVALIDARG;
    int count = 0;
    GetItemCount(&count);
    // The count includes nested items, so numbers run through the whole tree: after points 1 and 2
    // and a submenu 3 holding 4 and 5, the next child gets 0 + 5 + 1 = 6. This needs a submenu to
    // be added before its own items, and filled before its next sibling is added.
    element->SetID(m_id + count + 1);
    element->CreateWnd(reinterpret_cast<HWND>(m_menu));
    return common::Guarded([&]() -> HRESULT {
        m_children.push_back(element);
        return S_OK;
    });
}

HRESULT CContextMenuItem::LoadParameters(IXmlNodeElement* parameters) noexcept
{
    return ReadName(parameters, m_name);
}

HRESULT CContextMenuItem::Draw(HDC) noexcept
{
    for (auto& child : m_children)
        child->Draw(nullptr);
    return S_OK;
}

HRESULT CContextMenuItem::ProcessMessage(const MSG* message) noexcept
{
    if (!message)
        return E_INVALIDARG;
    for (auto& child : m_children)
        if (child->ProcessMessage(message) == S_OK)
            return S_OK;
    return S_FALSE;
}

HRESULT CContextMenuItem::TrackPopup(HWND owner, int x, int y) noexcept
{
    if (!IsMenu(m_menu))
        return E_FAIL;
    // Draw paints nothing here; it brings the marks up to date before the menu shows.
    Draw(nullptr);
    x = FitToWorkArea(x, y);
    // TPM_RETURNCMD makes the call return the chosen number instead of posting WM_COMMAND. 0 means
    // nothing was chosen, which is why item numbers start at 1.
    UINT chosen = UINT(TrackPopupMenu(m_menu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y,
                                      0, owner, nullptr));
    if (chosen == 0)
        return S_OK;
    MSG command{};
    command.message = WM_COMMAND;
    command.wParam = chosen;
    ProcessMessage(&command);
    return S_OK;
}

HRESULT CContextMenuItem::GetItemCount(int* count) noexcept
{
    if (!count)
        return E_POINTER;
    int n = int(m_children.size());
    for (auto& child : m_children) {
        kv::ComPtr<IGUIContextMenu> nested;
        int inner = 0;
        // A child that is itself a menu counts once as an entry, plus all that it holds.
        if (SUCCEEDED(child->QueryInterface(IGUIContextMenu::iid, nested.PutVoid())) && nested &&
            SUCCEEDED(nested->GetItemCount(&inner)))
            n += inner;
    }
    *count = n;
    return S_OK;
}

HRESULT CContextMenuPoint::CreateWnd(HWND menu) noexcept
{
    m_menu = AsMenu(menu);
    // -1 means no number has been assigned yet, and the item stays out of the menu.
    if (m_id != -1)
        AppendMenuW(m_menu, MF_STRING, UINT_PTR(m_id), m_name.c_str());
    return S_OK;
}

HRESULT CContextMenuPoint::SetCommand(IUnknown* command) noexcept
{
    if (!command)
        return E_POINTER;
    if (kv::SameObject(command, m_command))
        return S_OK;
    // The old command is released before the new one is queried, so an object without ICommand
    // leaves the point with no command.
    m_command = nullptr;
    return SUCCEEDED(command->QueryInterface(ICommand::iid, m_command.PutVoid())) && m_command ? S_OK : E_INVALIDARG;
}

HRESULT CContextMenuPoint::LoadParameters(IXmlNodeElement* parameters) noexcept
{
    return ReadName(parameters, m_name);
}

HRESULT CContextMenuPoint::Draw(HDC) noexcept
{
    if (!m_command || !m_menu)
        return S_OK;
    // Compared with S_OK exactly, because S_FALSE is a success code too and means no here.
    UINT enabled = m_command->IsEnabled() == S_OK ? MF_ENABLED : MF_GRAYED;
    UINT checked = m_command->IsChecked() == S_OK ? MF_CHECKED : MF_UNCHECKED;
    EnableMenuItem(m_menu, UINT(m_id), MF_BYCOMMAND | enabled);
    CheckMenuItem(m_menu, UINT(m_id), MF_BYCOMMAND | checked);
    return S_OK;
}

HRESULT CContextMenuPoint::ProcessMessage(const MSG* message) noexcept
{
    if (!message)
        return E_INVALIDARG;
    if (message->message != WM_COMMAND || message->wParam != WPARAM(m_id))
        return S_FALSE;
    if (!m_command)
        return S_FALSE;
    m_command->Execute();
    return S_OK;
}

HRESULT CContextMenuSeparator::CreateWnd(HWND menu) noexcept
{
    m_menu = AsMenu(menu);
    if (m_id != -1)
        AppendMenuW(m_menu, MF_SEPARATOR, 0, nullptr);
    return S_OK;
}

}  // namespace dwnd
