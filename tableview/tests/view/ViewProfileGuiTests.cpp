// The view's built-in profile as the GUI framework builds it: its menu band,
// tool band and context menu, and every command the profile names made by
// the view's factory and running on the view.
#include "CommandFixture.h"

#include "XmlNode.h"
#include "support/KeepingFactory.h"
#include "idl/QMGUILibrary.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/text.h>

#include <string>

namespace tavrin::view::test {
namespace {

using gui::test::CKeepingFactory;

// The framework's root over the fixture's main window, with the view's
// built-in profile loaded through a factory that keeps the view's commands.
class ViewProfileGui : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        a = Job("1", "A");
        Open();
        ASSERT_EQ(CoCreateInstance(CLSID_QMGUI, nullptr, CLSCTX_ALL, IGUI::iid, gui.PutVoid()), S_OK)
            << kv::LastActivationError();
        ASSERT_EQ(gui->SetMainWindow(main), S_OK);
        kv::ComPtr<IGuiObjectFactory> viewFactory;
        ASSERT_EQ(view->GetGuiObjectFactory(&viewFactory), S_OK);
        ASSERT_EQ(kv::CreateObject(&factory, viewFactory.Get()), S_OK);
        kv::Bstr text;
        ASSERT_EQ(view->GetGuiProfileDesc(&text), S_OK);
        kv::ComPtr<IXmlNodeElement> document;
        ASSERT_EQ(kvhost::ParseXmlText(text.View(), &document), S_OK);
        kv::ComPtr<IGUIProfile> profile;
        ASSERT_EQ(gui->CreateProfile(&profileId), S_OK);
        ASSERT_EQ(gui->GetProfile(profileId, &profile), S_OK);
        ASSERT_EQ(profile->Initialize(kv::Bstr(u"Table1ViewProfile"), document.Get(), factory.Get()), S_OK);
        ASSERT_EQ(gui->ActivateProfile(profileId), S_OK);
    }
    void TearDown() override
    {
        if (gui)
            gui->DeleteProfile(profileId);
        gui = nullptr;
        factory = nullptr;
        a = nullptr;
        CommandFixture::TearDown();
    }

    kv::ComPtr<ILine> a;
    kv::ComPtr<IGUI> gui;
    kv::ComPtr<CKeepingFactory> factory;
    GUID profileId{};
};

TEST_F(ViewProfileGui, TheFrameworkBuildsTheTwoBandsAndTheContextMenu)
{
    for (const char16_t* name : {u"Menu", u"Band.Std", u"ContextMenu.1"}) {
        kv::ComPtr<IUnknown> element;
        EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(name), &element), S_OK) << kv::ToUtf8(name);
        EXPECT_TRUE(element) << kv::ToUtf8(name);
    }
}

TEST_F(ViewProfileGui, EveryStandardCommandOfTheProfileIsBoundToTheView)
{
    // The view makes its own commands; the form's commands and the
    // modules' come from the host's default factory.
    ASSERT_FALSE(factory->made.empty());
    for (const auto& [name, command] : factory->made) {
        const bool hostCommand = (name.rfind("Form", 0) == 0 && name != "FormPropertiesCommand" &&
                                  name != "FormatFontCommand" && name != "FormatColorCommand") ||
                                 name.rfind("$", 0) == 0;
        if (hostCommand)
            continue;
        kv::ComPtr<ICommand> bound;
        ASSERT_TRUE(command) << name;
        ASSERT_EQ(command->QueryInterface(ICommand::iid, bound.PutVoid()), S_OK) << name;
        kv::Bstr commandId;
        EXPECT_EQ(bound->GetID(&commandId), S_OK) << name;
        EXPECT_NE(commandId.Utf8().find(name), std::string::npos) << commandId.Utf8();
    }
    // Executing the framework's command object runs the view's command.
    ASSERT_TRUE(factory->made.count("EditSelectAllCommand"));
    kv::ComPtr<ICommand> selectAll;
    ASSERT_EQ(factory->made["EditSelectAllCommand"]->QueryInterface(ICommand::iid, selectAll.PutVoid()), S_OK);
    EXPECT_EQ(selectAll->IsEnabled(), S_OK);
    EXPECT_EQ(selectAll->Execute(), S_OK);
    EXPECT_EQ(int(view->Source().Selection().Kind()), int(SK_ALL));
}

}  // namespace
}  // namespace tavrin::view::test
