/*
 * Stands in for the view's side of the GUI and records what the root does with it. The factory
 * hands its log to each element it makes, and the elements append their calls to it under their
 * label. That label gets its name from LoadParameters, so calls logged earlier carry an empty one.
 * Commands do not log; the factory keeps them by ID for tests to inspect.
 */
#include "support/GuiFakes.h"

#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <algorithm>

namespace gui::test {

HRESULT CTestCommand::GetID(BSTR* id) noexcept
{
    return kv::Bstr(kv::FromUtf8(m_id)).CopyTo(id);
}

CRecordingElement::~CRecordingElement()
{
    // Destroying a parent window destroys its children too, so the handle may already be dead when
    // the last reference goes.
    if (IsWindow(window))
        DestroyWindow(window);
}

HRESULT CRecordingElement::CreateWnd(HWND parent) noexcept
{
    Log("CreateWnd");
    // A band has a window of its own, a small strip at the top of the parent.
    if (m_kind == "TestBand" && IsWindow(parent))
        window = CreateWindowExW(0, u"STATIC", nullptr, WS_CHILD, 0, 0, 50, 10, parent, nullptr, nullptr, nullptr);
    return S_OK;
}

HRESULT CRecordingElement::ShowWnd(int show) noexcept
{
    Log(show ? "Show" : "Hide");
    if (IsWindow(window))
        ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    return S_OK;
}

HRESULT CRecordingElement::GetWndHandle(HWND* out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = window;
    return S_OK;
}

HRESULT CRecordingElement::GetWndPos(RECT* position) noexcept
{
    if (!position)
        return E_POINTER;
    *position = RECT{};
    return S_OK;
}

HRESULT CRecordingElement::SetCommand(IUnknown* object) noexcept
{
    if (!object)
        return E_POINTER;
    // The first command stays. A refused second one returns before the log is written and leaves
    // no entry.
    if (command)
        return E_NOTIMPL;
    object->QueryInterface(ICommand::iid, command.PutVoid());
    kv::Bstr id;
    // An object without ICommand leaves the ID empty; the call is logged all the same and then
    // fails.
    if (command)
        command->GetID(&id);
    Log("SetCommand " + id.Utf8());
    return command ? S_OK : E_FAIL;
}

HRESULT CRecordingElement::AddElement(IUnknown* child) noexcept
{
    kv::ComPtr<IGUIBand> element;
    child->QueryInterface(IGUIBand::iid, element.PutVoid());
    // The cast relies on every band passed in being a CRecordingElement, as those from
    // CTestFactory are. A child without IGUIBand stays null and is logged as "?".
    auto* recording = static_cast<CRecordingElement*>(element.Get());
    Log("AddElement " + (recording ? recording->Label() : std::string("?")));
    children.emplace_back(child);
    return S_OK;
}

HRESULT CRecordingElement::LoadParameters(IXmlNodeElement* parameters) noexcept
{
    kv::ComPtr<IXmlNodeElement> parameter;
    parameters->GetFirstChildElement(const_cast<LPWSTR>(u"Parameter"), &parameter);
    while (parameter) {
        kv::Bstr name, value;
        parameter->GetAttribute(const_cast<LPWSTR>(u"Name"), &name);
        parameter->GetAttribute(const_cast<LPWSTR>(u"Value"), &value);
        if (name.View() == u"Name")
            m_name = value.Utf8();
        // Moves the same node object on to its sibling; any result but S_OK ends the loop.
        if (parameter->MoveToNextSiblingElement(const_cast<LPWSTR>(u"Parameter")) != S_OK)
            break;
    }
    // Logged after the loop, so the entry already bears the new name, as in "TestBand:A
    // LoadParameters".
    Log("LoadParameters");
    return S_OK;
}

HRESULT CRecordingElement::Draw(HDC) noexcept
{
    Log("Draw");
    return S_OK;
}

HRESULT CTestFactory::CreateElement(BSTR id, IUnknown** element) noexcept
{
    *element = nullptr;
    std::string kind = kv::Bstr(id).Utf8();
    if (kind != "TestBand" && kind != "TestElement")
        return E_INVALIDARG;
    return kv::CreateInstance<CRecordingElement>(IUnknown::iid, reinterpret_cast<void**>(element), kind, m_log);
}

HRESULT CTestFactory::CreateCommand(BSTR id, IUnknown** command) noexcept
{
    *command = nullptr;
    std::string name = kv::Bstr(id).Utf8();
    if (std::find(unknownCommands.begin(), unknownCommands.end(), name) != unknownCommands.end())
        return E_INVALIDARG;
    // The first request for an ID creates the command and later ones get the same object, so a
    // state a test sets through Command() reaches every user of that ID.
    auto& slot = m_commands[name];
    if (!slot)
        kv::CreateObject(&slot, name);
    return slot->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(command));
}

HRESULT CTestFactory::SetSite(IUnknown* newSite) noexcept
{
    ++setSiteCalls;
    site = newSite;
    return S_OK;
}

CTestCommand* CTestFactory::Command(const std::string& id)
{
    // Uses find, because operator[] would add an empty slot. The returned pointer is borrowed; the
    // map keeps the reference.
    auto found = m_commands.find(id);
    return found == m_commands.end() ? nullptr : found->second.Get();
}

}  // namespace gui::test
