// The network view's profile (XMLDATA 243) in the GUI framework's root of
// the test host, loaded through a factory that keeps what the view's own
// factory made: its bands docked above a view of the fixture plan as a
// picture, and their commands bound to that view.
#include "NetViewFixture.h"

#include "Resources.h"
#include "kit/ViewUtilities.h"

#include "support/GuiTestHost.h"
#include "support/KeepingFactory.h"
#include "support/PngCompare.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

// Sets the view's command bands in a real GUI host and the view itself below them, over a plan of
// two linked jobs. SetUp wraps the view's own factory in a keeping one, loads the profile through
// it and lets the bands dock before the view's window is sized. The tests then look at the result
// from two sides: a picture of the main window, and the commands that the keeping factory
// recorded, fetched by Made and run against the view.
class NetViewProfileGui : public gui::test::GuiTestHost, protected common::testing::ViewHostPlan {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        // A failed ASSERT inside a called function returns only from that function, so SetUp has
        // to check for it and stop by itself.
        ASSERT_FALSE(HasFatalFailure());
        OpenViewHost(CLSID_QMNetFormViewTypeManager);
        ASSERT_FALSE(HasFatalFailure());
        kv::win::SetMessageBoxEcho(false);
        MoveWindow(GuiTestHost::main, 0, 0, kWidth, kHeight, TRUE);
        a = korvelt::InsertJob(*plan, plan->Jobs(), "1", "Кладка стен", "4дн");
        b = korvelt::InsertJob(*plan, plan->Jobs(), "2", "Кровля", "2дн");
        korvelt::AddLink(*plan, a.Get(), b.Get(), korvelt::LinkKind::FinishStart, 0);
        // The dates are computed before the view is created, so it opens on a finished plan.
        plan->Recalculate();

        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        GUID formId{};
        plan->Form()->GetID(&formId);
        view->SetSite(site.Get());
        view->SetDataFormID(formId);
        kv::ComPtr<IGuiObjectFactory> viewFactory;
        ASSERT_EQ(view->GetGuiObjectFactory(&viewFactory), S_OK);
        // The wrapper passes on to the view's factory and keeps each result by id in its made map,
        // which is where the tests find the commands.
        ASSERT_EQ(kv::CreateObject(&factory, viewFactory.Get()), S_OK);

        // The profile as the view's module keeps it.
        const HINSTANCE module = ResourceModule();
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_NET_PROFILE), u"XMLDATA");
        ASSERT_TRUE(resource);
        tavrin::kit::TextKeepList keep;
        const char16_t* text = tavrin::kit::LoadTextResource(resource, module, keep);
        ASSERT_TRUE(text);
        ASSERT_EQ(gui->CreateProfile(&profileId), S_OK);
        ASSERT_EQ(Load(profileId, u"NetFormViewDefProfile", text, factory.Get()), S_OK);
        ASSERT_EQ(gui->ActivateProfile(profileId), S_OK);
        ASSERT_EQ(gui->SetContainer(container), S_OK);
        // The loop runs before the container is measured below, because docking the bands is what
        // settles the area left for the view.
        RunLoop();

        // The view fills the container the bands leave.
        ASSERT_EQ(view->CreateWnd(container), S_OK);
        ASSERT_EQ(view->Init(CLSID_QMNetFormViewTypeManager, kShippedFormViewType), S_OK);
        RECT area{};
        GetClientRect(container, &area);
        MoveWindow(view->Window(), 0, 0, area.right, area.bottom, TRUE);
        // The scroll ranges depend on the window's size, so they are brought up to date after the
        // move and before the painting.
        view->UpdateScrollSizes();
        InvalidateRect(view->Window(), nullptr, TRUE);
        UpdateWindow(view->Window());
        RunLoop();
    }
    void TearDown() override
    {
        // TearDown also runs when SetUp stopped early, so gui may still be null here. The profile
        // is deleted while the factory and the view that serve it are alive.
        if (gui)
            gui->DeleteProfile(profileId);
        // The test's own references are dropped before the hosts they came from are closed.
        factory = nullptr;
        view = nullptr;
        a = b = nullptr;
        GuiTestHost::TearDown();
        CloseViewHost();
        kv::win::ResetUser();
    }
    // Gives null for an id the factory did not make, for an empty entry and for an object that is
    // no ICommand, so callers test the result before using it.
    kv::ComPtr<ICommand> Made(const std::string& id)
    {
        auto found = factory->made.find(id);
        kv::ComPtr<ICommand> command;
        if (found != factory->made.end() && found->second)
            found->second->QueryInterface(ICommand::iid, command.PutVoid());
        return command;
    }

    // The main window gets this size in SetUp, and the reference picture was taken at it: changing
    // either number calls for a new reference.
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 320;
    kv::ComPtr<CNetFormView> view;
    kv::ComPtr<gui::test::CKeepingFactory> factory;
    kv::ComPtr<ILine> a, b;
    GUID profileId{};
};

TEST_F(NetViewProfileGui, ItsBandsDockAboveTheViewAsInTheReference)
{
    ExpectDockedAbove({u"Menu", u"Band.Std", u"Band.Diag"}, u"ContextMenu.1");
    const std::string path = gui::test::OutputPath("net_profile_bands.png");
    ASSERT_TRUE(KvRenderWindowToPng(GuiTestHost::main, path.c_str()));
    // Up to 40 pixels may differ from the reference before the test fails.
    EXPECT_LE(gui::test::DifferingPixels(path, std::string(NODREL_VIEW_TEST_RENDER) + "/net_profile_bands.png"), 40);
}

TEST_F(NetViewProfileGui, TheBandsCommandsRunOnTheView)
{
    // Every command of the diagram band is the view's own.
    for (const char* id : {"DiagZoomPlusCommand", "DiagGridCommand", "DiagAutoPlacementCommand"}) {
        kv::ComPtr<ICommand> command = Made(id);
        ASSERT_TRUE(command) << id;
        kv::Bstr bound;
        EXPECT_EQ(command->GetID(&bound), S_OK) << id;
        // The bound id only has to contain the profile's id, so a prefix or suffix around it is
        // accepted.
        EXPECT_NE(bound.Utf8().find(id), std::string::npos) << bound.Utf8();
    }
    // Run through the framework's objects, they change this view.
    const int zoom = view->Zoom();
    // Made is used here without a null check because the loop above has already asserted that both
    // commands exist.
    ASSERT_EQ(Made("DiagZoomPlusCommand")->Execute(), S_OK);
    EXPECT_GT(view->Zoom(), zoom);
    const bool automatic = view->AutoPlacement();
    ASSERT_EQ(Made("DiagAutoPlacementCommand")->Execute(), S_OK);
    EXPECT_NE(view->AutoPlacement(), automatic);
    // The check mark must follow the new state, not the old one: if placement was automatic
    // before, the command has turned it off and IsChecked gives S_FALSE.
    EXPECT_EQ(Made("DiagAutoPlacementCommand")->IsChecked(), automatic ? S_FALSE : S_OK);
}

}  // namespace
}  // namespace nodrel::view::test
