// Test doubles of the view's side: commands, a recording element factory and
// recording elements. Every call an element gets is written to one shared
// log, so tests read the order of calls across elements.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gui::test {

using CallLog = std::vector<std::string>;

class CTestCommand : public kv::ComImpl<CTestCommand, ICommand> {
public:
    explicit CTestCommand(std::string id) : m_id(std::move(id)) {}
    HRESULT Execute() noexcept override
    {
        ++executed;
        return S_OK;
    }
    HRESULT GetID(BSTR* id) noexcept override;
    HRESULT UpdateState() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override { return enabled ? S_OK : S_FALSE; }
    HRESULT IsChecked() noexcept override { return checked ? S_OK : S_FALSE; }

    int executed = 0;
    bool enabled = true;
    bool checked = false;
    const std::string& Id() const { return m_id; }

protected:
    ~CTestCommand() override = default;

private:
    std::string m_id;
};

// "TestBand" (a band) and "TestElement" (an element with children), both
// recording their calls as "<kind>:<Name parameter> <call>".
class CRecordingElement : public kv::ComImpl<CRecordingElement, IGUIBand> {
public:
    CRecordingElement(std::string kind, std::shared_ptr<CallLog> log) : m_kind(std::move(kind)), m_log(std::move(log))
    {
    }
    HRESULT CreateWnd(HWND) noexcept override;
    HRESULT ShowWnd(int show) noexcept override;
    HRESULT MoveWnd(RECT) noexcept override { return S_OK; }
    HRESULT GetWndHandle(HWND* window) noexcept override;
    HRESULT GetWndPos(RECT* position) noexcept override;
    HRESULT SetID(int) noexcept override { return S_OK; }
    HRESULT SetCommand(IUnknown* command) noexcept override;
    HRESULT AddElement(IUnknown* child) noexcept override;
    HRESULT LoadParameters(IXmlNodeElement* parameters) noexcept override;
    HRESULT CalcSize(int, SIZE*) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateElement() noexcept override { return E_NOTIMPL; }
    HRESULT IsEnabled() noexcept override { return E_NOTIMPL; }
    HRESULT Draw(HDC) noexcept override;
    HRESULT SetLayoutMode(int) noexcept override { return S_OK; }
    HRESULT ProcessMessage(const MSG*) noexcept override { return 0; }
    HRESULT CanDock(int) noexcept override { return S_OK; }
    HRESULT IsResizeable() noexcept override { return S_OK; }
    HRESULT IsSingle() noexcept override { return S_FALSE; }
    HRESULT HitTest(int, int) noexcept override { return S_FALSE; }
    HRESULT SetDocked(int) noexcept override { return S_OK; }

    std::string Label() const { return m_kind + ":" + m_name; }
    kv::ComPtr<ICommand> command;
    std::vector<kv::ComPtr<IUnknown>> children;
    HWND window = nullptr;

protected:
    ~CRecordingElement() override;

private:
    void Log(const std::string& call) { m_log->push_back(Label() + " " + call); }
    std::string m_kind;
    std::string m_name;
    std::shared_ptr<CallLog> m_log;
};

class CTestFactory : public kv::ComImpl<CTestFactory, IGuiObjectFactory> {
public:
    explicit CTestFactory(std::shared_ptr<CallLog> log) : m_log(std::move(log)) {}
    HRESULT CreateElement(BSTR id, IUnknown** element) noexcept override;
    HRESULT CreateCommand(BSTR id, IUnknown** command) noexcept override;
    HRESULT SetDefaultFactory(IGuiObjectFactory*) noexcept override { return E_NOTIMPL; }
    HRESULT SetSite(IUnknown* site) noexcept override;

    // The commands made so far, by ID (each ID gets one command object).
    CTestCommand* Command(const std::string& id);
    // Commands the factory refuses to know.
    std::vector<std::string> unknownCommands;
    kv::ComPtr<IUnknown> site;
    int setSiteCalls = 0;

protected:
    ~CTestFactory() override = default;

private:
    std::shared_ptr<CallLog> m_log;
    std::map<std::string, kv::ComPtr<CTestCommand>> m_commands;
};

}  // namespace gui::test
