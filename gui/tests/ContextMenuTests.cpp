// Context menus built from a profile, popped up and answered by the
// scriptable user.
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"

#include <kvwin/user.h>
#include <kvwin/windows.h>

namespace gui::test {
namespace {

// The name serves both as the item's text and as its command ID, so a test can look up the command
// by the letter it sees. It goes into the markup unescaped and must hold no XML special
// characters.
std::u16string Point(const char16_t* name)
{
    return u"<Object ID='ContextMenuPoint'><Parameters><Parameter Name='Name' Value='" + std::u16string(name) +
           u"'/></Parameters><Command ID='" + std::u16string(name) + u"'/></Object>";
}

class ContextMenu : public GuiTestHost {
protected:
    // Builds the menu A, B, S with C and D inside, then E. The profile must be loaded before it is
    // activated, and only then is the menu looked up by its IntName. A failed ASSERT here makes
    // the framework skip the test body.
    void SetUp() override
    {
        GuiTestHost::SetUp();
        ASSERT_EQ(kv::CreateObject(&factory, log), S_OK);
        GUID id{};
        ASSERT_EQ(gui->CreateProfile(&id), S_OK);
        std::u16string text = u"<R><Profile Name='P' Version='1'><Object ID='StandardContextMenu' IntName='ContextMenu.1'>" +
                              Point(u"A") + Point(u"B") +
                              u"<Object ID='StandardContextMenu'><Parameters><Parameter Name='Name' Value='_S'/>"
                              u"</Parameters>" +
                              Point(u"C") + Point(u"D") + u"</Object>" + Point(u"E") + u"</Object></Profile></R>";
        ASSERT_EQ(Load(id, u"P", text, factory), S_OK);
        ASSERT_EQ(gui->ActivateProfile(id), S_OK);
        kv::ComPtr<IUnknown> element;
        ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"ContextMenu.1"), &element), S_OK);
        menu = element.As<IGUIContextMenu>();
        ASSERT_TRUE(menu);
    }
    // The menu and the factory are released before the base class takes down what they were
    // created from.
    void TearDown() override
    {
        menu = nullptr;
        factory = nullptr;
        GuiTestHost::TearDown();
    }
    int Executed(const char* id) { return factory->Command(id)->executed; }
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    kv::ComPtr<CTestFactory> factory;
    kv::ComPtr<IGUIContextMenu> menu;
};

TEST_F(ContextMenu, ItemsAreNumberedThroughNestedMenus)
{
    int count = 0;
    ASSERT_EQ(menu->GetItemCount(&count), S_OK);
    // Five commands but six items: the nested menu itself uses up a number, which is why E is 6.
    EXPECT_EQ(count, 6);
    // No answer has been queued, so the popup ends without a choice and the recorded answer is 0.
    ASSERT_EQ(menu->TrackPopup(main, 10, 10), S_OK);  // dismissed
    const auto& record = kv::win::PopupMenuLog().back();
    ASSERT_EQ(record.entries.size(), 4u);
    struct Entry {
        UINT id;
        const char16_t* text;
        bool submenu;
    } expected[] = {{1, u"A", false}, {2, u"B", false}, {0, u"&S", true}, {6, u"E", false}};
    // Only the outer level is compared: four entries, with S shown under id 0. The underscore in
    // its name _S comes out as the ampersand that marks the access key.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(record.entries[i].id, expected[i].id) << i;
        EXPECT_EQ(record.entries[i].text, expected[i].text) << i;
        EXPECT_EQ(record.entries[i].submenu, expected[i].submenu) << i;
    }
    EXPECT_EQ(record.answer, 0u);
    for (const char* id : {"A", "B", "C", "D", "E"})
        EXPECT_EQ(Executed(id), 0) << id;
}

TEST_F(ContextMenu, TheChosenItemRunsItsCommandOnce)
{
    // Queued beforehand, because TrackPopup returns only after the menu has been answered.
    kv::win::QueuePopupMenuAnswer(5);  // D, inside S
    ASSERT_EQ(menu->TrackPopup(main, 10, 10), S_OK);
    EXPECT_EQ(Executed("D"), 1);
    EXPECT_EQ(Executed("C") + Executed("A") + Executed("E"), 0);
}

TEST_F(ContextMenu, DisabledCommandsShowGreyedAndRunNothing)
{
    // Changed after the menu was built, so the popup has to ask the commands for their state each
    // time it opens.
    factory->Command("A")->enabled = false;
    factory->Command("B")->checked = true;
    // Picks the greyed item all the same, to show that its command stays unrun even when the popup
    // answers with its number.
    kv::win::QueuePopupMenuAnswer(1);
    ASSERT_EQ(menu->TrackPopup(main, 10, 10), S_OK);
    const auto& entries = kv::win::PopupMenuLog().back().entries;
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_TRUE(entries[1].enabled);
    EXPECT_TRUE(entries[1].checked);
    EXPECT_FALSE(entries[0].checked);
    EXPECT_EQ(Executed("A"), 0);
}

TEST_F(ContextMenu, APointOffEveryMonitorMovesIntoTheNearestWorkArea)
{
    // The work area is 68 pixels shorter than its monitor. A point moves to the nearest edge: x =
    // 3000 becomes 2048, the area's right bound, and y is kept.
    RECT work{1024, 0, 2048, 700};
    kv::win::AddMonitor(RECT{1024, 0, 2048, 768}, work);
    struct Case {
        POINT at;
        POINT shown;
    } cases[] = {
        {{-50, 300}, {0, 300}},      // left of the primary
        {{3000, 100}, {2048, 100}},  // right of the second
        {{500, 300}, {500, 300}},    // on a monitor: where it was
    };
    for (const Case& c : cases) {
        ASSERT_EQ(menu->TrackPopup(main, c.at.x, c.at.y), S_OK);
        // Fetched anew in each round, since every popup adds its own record.
        const auto& record = kv::win::PopupMenuLog().back();
        EXPECT_EQ(record.x, c.shown.x) << c.at.x;
        EXPECT_EQ(record.y, c.shown.y) << c.at.x;
    }
}

}  // namespace
}  // namespace gui::test
