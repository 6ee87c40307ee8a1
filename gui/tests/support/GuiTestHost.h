// The host the GUI tests share: a main window with a container, the
// framework's root bound to it, and the host's message loop (every message
// through CallMsgFilter with MSGF_USER, IGUI::OnIdle when the queue is dry).
// Profiles are parsed from text with the host's XML node objects. Each test
// keeps the layouts the framework saves in a settings store of its own.
#pragma once

#include "idl/QMGUILibrary.h"

#include "common/testing/OwnRegistry.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace gui::test {

class GuiTestHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the message loop until the queue is dry; answers the messages handled.
    int RunLoop();
    // A root bound to no window yet.
    kv::ComPtr<IGUI> NewRoot();
    // The profile text parsed into the element whose children are its root.
    kv::ComPtr<IXmlNodeElement> Parse(std::u16string_view text);
    // The element whose children are the "Profile" elements of a parsed text.
    static kv::ComPtr<IXmlNodeElement> ProfilesParent(IXmlNodeElement* document);
    // A new profile of gui, loaded from text under name with factory.
    HRESULT Load(const GUID& profile, std::u16string_view name, std::u16string_view text,
                 IGuiObjectFactory* factory);
    // The named object of the active profile as I, or null.
    template <class I>
    kv::ComPtr<I> Element(const char16_t* name)
    {
        kv::ComPtr<IUnknown> object;
        gui->GetGUIObjectByName(kv::Bstr(name), &object);
        return object ? object.As<I>() : kv::ComPtr<I>();
    }
    // Each of bands docked (a child window) above the container, and the
    // context menu made.
    void ExpectDockedAbove(std::initializer_list<const char16_t*> bands, const char16_t* contextMenu);
    // The status bar's text pane.
    std::u16string StatusText();
    HWND StatusWindow();
    HWND ProgressWindow();

    static constexpr int kMainWidth = 400;
    static constexpr int kMainHeight = 240;
    HWND main = nullptr;
    HWND container = nullptr;
    kv::ComPtr<IGUI> gui;
    std::optional<common::testing::OwnRegistry> settings;
};

}  // namespace gui::test
