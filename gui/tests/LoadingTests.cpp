// Profile loading with a recording factory: which "Profile" loads, what
// fails, what is skipped, and the order of calls on the elements.
#include "support/GuiFakes.h"
#include "support/GuiTestHost.h"

#include <kvcom/text.h>

namespace gui::test {
namespace {

// Each test loads XML text into the profile id through a recording factory, then looks at the
// result code, at the names that can be found, at the call log or at the number of setSite calls.
class Loading : public GuiTestHost {
protected:
    void SetUp() override
    {
        GuiTestHost::SetUp();
        // The factory shares the log with the fixture, so a test can read the calls after the
        // load.
        ASSERT_EQ(kv::CreateObject(&factory, log), S_OK);
        ASSERT_EQ(gui->CreateProfile(&id), S_OK);
    }
    void TearDown() override
    {
        // Released before the base tears down the host it was used with.
        factory = nullptr;
        GuiTestHost::TearDown();
    }
    // Loads into whichever profile id names at the time; a test may point id at another profile
    // first.
    HRESULT LoadText(std::u16string_view text, std::u16string_view name = u"P") { return Load(id, name, text, factory); }
    // The profile is activated first because names are looked up in the active profile. The result
    // is S_OK for a known name and E_INVALIDARG for an unknown one.
    HRESULT Find(const char16_t* name)
    {
        gui->ActivateProfile(id);
        kv::ComPtr<IUnknown> element;
        return gui->GetGUIObjectByName(kv::Bstr(name), &element);
    }
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    kv::ComPtr<CTestFactory> factory;
    GUID id{};
};

// Wraps the profile in an outer R element, so the loader has to find it below the root. Both
// arguments are inserted as they are and must already be valid XML.
std::u16string Profile(std::u16string_view attributes, std::u16string_view body)
{
    return u"<R><Profile " + std::u16string(attributes) + u">" + std::u16string(body) + u"</Profile></R>";
}

constexpr char16_t kOneBand[] = uR"(<Band ID="TestBand" IntName="Band.Std"/>)";

TEST_F(Loading, ProfileAttributesDecideWhetherAnythingLoads)
{
    // The name is compared with its letter case, and Version has to be there and be 1. Having Type
    // 1 changes nothing.
    struct Case {
        const char* what;
        std::u16string text;
        std::u16string name;
        HRESULT expected;
    } cases[] = {
        {"the named profile", Profile(u"Name='P' Version='1'", kOneBand), u"P", S_OK},
        {"Type 1", Profile(u"Name='P' Version='1' Type='1'", kOneBand), u"P", S_OK},
        {"letter case", Profile(u"Name='P' Version='1'", kOneBand), u"p", E_INVALIDARG},
        {"Version 2", Profile(u"Name='P' Version='2'", kOneBand), u"P", E_INVALIDARG},
        {"no Version", Profile(u"Name='P'", kOneBand), u"P", E_INVALIDARG},
        {"Version x", Profile(u"Name='P' Version='x'", kOneBand), u"P", E_INVALIDARG},
        {"no Profile", u"<R><Other Name='P' Version='1'/></R>", u"P", E_INVALIDARG},
        {"empty name", Profile(u"Name='' Version='1'", kOneBand), u"", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // Every case gets a new profile; otherwise a band loaded by an earlier case could be found
        // after a later one has failed.
        GUID fresh{};
        ASSERT_EQ(gui->CreateProfile(&fresh), S_OK);
        id = fresh;
        EXPECT_EQ(LoadText(c.text, c.name), c.expected) << c.what;
        // A refused profile must also leave nothing behind, so the band may be found only where
        // the load succeeded.
        EXPECT_EQ(Find(u"Band.Std"), c.expected == S_OK ? S_OK : E_INVALIDARG) << c.what;
    }
}

TEST_F(Loading, OnlyTheNamedOfTwoProfilesLoads)
{
    // The wanted profile comes second, so a loader that simply took the first one would fail both
    // lookups.
    ASSERT_EQ(LoadText(uR"(<R><Profile Name="Q" Version="1"><Band ID="TestBand" IntName="Q.Band"/></Profile>
                         <Profile Name="P" Version="1"><Band ID="TestBand" IntName="P.Band"/></Profile></R>)"),
              S_OK);
    EXPECT_EQ(Find(u"P.Band"), S_OK);
    EXPECT_EQ(Find(u"Q.Band"), E_INVALIDARG);
}

TEST_F(Loading, AnEmptyProfileGivesNoSite)
{
    EXPECT_EQ(LoadText(Profile(u"Name='P' Version='1'", u"")), S_OK);
    // Loading nothing is a success, but without elements there is nobody to hand the site to. The
    // second load, with one band, makes the count 1.
    EXPECT_EQ(factory->setSiteCalls, 0);
    EXPECT_EQ(LoadText(Profile(u"Name='P' Version='1'", kOneBand)), S_OK);
    EXPECT_EQ(factory->setSiteCalls, 1);
}

TEST_F(Loading, AnUnknownTopLevelKindFailsAndKeepsWhatCameBefore)
{
    // Loading stops at the unknown kind: First is already in the profile and stays, while Third is
    // never reached. Unknown kinds deeper inside an element are skipped instead, as the call order
    // test shows.
    EXPECT_EQ(LoadText(Profile(u"Name='P' Version='1'", uR"(<Band ID="TestBand" IntName="First"/>
        <Band ID="NoSuchKind" IntName="Second"/><Band ID="TestBand" IntName="Third"/>)")),
              E_FAIL);
    EXPECT_EQ(Find(u"First"), S_OK);
    EXPECT_EQ(Find(u"Third"), E_INVALIDARG);
    // The site is given only after all top-level elements have loaded, so a load that breaks off
    // gives none, not even to First.
    EXPECT_EQ(factory->setSiteCalls, 0);
}

TEST_F(Loading, TopLevelElementsNeedIdAndIntName)
{
    // Any failure code will do for a missing ID; a missing IntName has to give exactly E_FAIL.
    EXPECT_TRUE(FAILED(LoadText(Profile(u"Name='P' Version='1'", uR"(<Band IntName="NoId"/>)"))));
    EXPECT_EQ(LoadText(Profile(u"Name='P' Version='1'", uR"(<Band ID="TestBand"/>)")), E_FAIL);
}

TEST_F(Loading, CallsComeInDocumentOrderParentsBeforeChildren)
{
    // Set before the load, because the factory is asked for commands while the elements are being
    // built.
    factory->unknownCommands = {"Unknown"};
    ASSERT_EQ(LoadText(Profile(u"Name='P' Version='1'", uR"(
        <Band ID="TestBand" IntName="Band.Std">
          <Parameters><Parameter Name="Name" Value="Top"/><Parameter Name="CommonCommand" Value="x"/></Parameters>
          <Command ID="Ignored"/>
          <Object ID="TestElement">
            <Parameters><Parameter Name="Name" Value="S"/></Parameters>
            <Command ID="Unknown"/><Command ID="First"/><Command ID="Second"/>
            <Object ID="NoSuchKind"><Object ID="TestElement"><Parameters><Parameter Name="Name" Value="Lost"/></Parameters></Object></Object>
            <Object ID="TestElement"><Parameters><Parameter Name="Name" Value="C"/></Parameters></Object>
          </Object>
          <Object ID="TestElement"><Parameters><Parameter Name="Name" Value="E"/></Parameters></Object>
        </Band>
        <Band ID="TestBand" IntName="Band.Std"><Parameters><Parameter Name="Name" Value="Duplicate"/></Parameters></Band>)")),
              S_OK);
    // A band loads its parameters and gets its window before any child is made. An element joins
    // its parent before its own children are made: S is added to Top before C is loaded. S has
    // three commands and gets just one, First, as Unknown can't be made and Second comes too late.
    // The kind NoSuchKind is skipped with all its content, so Lost never appears.
    EXPECT_EQ(*log, (CallLog{
                        "TestBand:Top LoadParameters",
                        "TestBand:Top CreateWnd",
                        "TestElement:S LoadParameters",
                        "TestElement:S SetCommand First",
                        "TestBand:Top AddElement TestElement:S",
                        "TestElement:C LoadParameters",
                        "TestElement:S AddElement TestElement:C",
                        "TestElement:E LoadParameters",
                        "TestBand:Top AddElement TestElement:E",
                        "TestBand:Duplicate LoadParameters",
                        "TestBand:Duplicate CreateWnd",
                    }));
    // A Command directly under a band is not even created.
    EXPECT_EQ(factory->Command("Ignored"), nullptr);
    // The duplicate went: the first element keeps the name.
    gui->ActivateProfile(id);
    kv::ComPtr<IUnknown> band;
    ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"Band.Std"), &band), S_OK);
    // The cast holds because the test factory makes its TestBand elements as CRecordingElement.
    // The duplicate had its parameters loaded and its window created before it was dropped, and
    // the load still returned S_OK.
    EXPECT_EQ(static_cast<CRecordingElement*>(band.As<IGUIBand>().Get())->Label(), "TestBand:Top");
}

TEST_F(Loading, NamesMatchExactly)
{
    ASSERT_EQ(LoadText(Profile(u"Name='P' Version='1'",
                               uR"(<Object ID="StandardContextMenu" IntName="ContextMenu.1"/>)")),
              S_OK);
    EXPECT_EQ(Find(u"ContextMenu.1"), S_OK);
    EXPECT_EQ(Find(u"contextmenu.1"), E_INVALIDARG);
    kv::ComPtr<IUnknown> menu;
    ASSERT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"ContextMenu.1"), &menu), S_OK);
    // Found by name as a plain IUnknown, the object has to offer the context-menu interface when
    // asked.
    EXPECT_TRUE(menu.As<IGUIContextMenu>());
    // The name is a valid one, so the error can only come from the missing output pointer.
    EXPECT_EQ(gui->GetGUIObjectByName(kv::Bstr(u"ContextMenu.1"), nullptr), E_POINTER);
}

TEST_F(Loading, BandsAndMenusLoadWhole)
{
    // Menu points are nested two submenus deep. Just the two bands have an IntName, so they are
    // what can be looked up afterwards.
    std::u16string body = u"<Band ID='StandardBand' IntName='Menu'>"
                          u"<Object ID='StandardSubMenu'><Parameters><Parameter Name='Name' Value='File'/></Parameters>"
                          u"<Object ID='MenuPoint'><Parameters><Parameter Name='Name' Value='Open'/></Parameters></Object>"
                          u"<Object ID='SubMenu'><Parameters><Parameter Name='Name' Value='More'/></Parameters>"
                          u"<Object ID='MenuPoint'><Parameters><Parameter Name='Name' Value='Deep'/></Parameters></Object>"
                          u"</Object></Object></Band>"
                          u"<Band ID='StandardBand' IntName='Tools'><Object ID='StandardButton'/></Band>";
    EXPECT_EQ(LoadText(Profile(u"Name='P' Version='1'", body)), S_OK);
    EXPECT_EQ(Find(u"Menu"), S_OK);
    EXPECT_EQ(Find(u"Tools"), S_OK);
}

TEST_F(Loading, ProfileArgumentsAreChecked)
{
    kv::ComPtr<IGUIProfile> profile;
    ASSERT_EQ(gui->GetProfile(id, &profile), S_OK);
    // One valid document serves all the calls below, so each E_POINTER comes from the single null
    // argument of its call.
    auto document = ProfilesParent(Parse(Profile(u"Name='P' Version='1'", kOneBand)));
    EXPECT_EQ(profile->Initialize(nullptr, document, factory), E_POINTER);
    EXPECT_EQ(profile->Initialize(kv::Bstr(u"P"), nullptr, factory), E_POINTER);
    EXPECT_EQ(profile->Initialize(kv::Bstr(u"P"), document, nullptr), E_POINTER);
    // The refused calls must leave the profile usable: a complete set of arguments still succeeds.
    EXPECT_EQ(profile->Initialize2(kv::Bstr(u"P"), document, factory), S_OK);
}

// A profile that declares entities is refused whole: an external one is
// never read, and nested ones in attribute values are never expanded.
TEST_F(Loading, AProfileThatDeclaresEntitiesIsRefused)
{
    // The external entity points to a file that exists and can be read, so a refusal can't be put
    // down to a missing file.
    std::string path = ::testing::TempDir() + "gui_entity.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("Secret", f);
    std::fclose(f);
    // Each level repeats the one before it eight times, starting from 32 characters. Fully
    // expanded, a12 would be 32 * 8^12 = 2^41 characters, about 2.2 million million, so a parser
    // that expanded it would run out of memory instead of returning.
    std::u16string nested = u"<!DOCTYPE R [<!ENTITY a0 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx'>";
    for (int level = 1; level <= 12; ++level) {
        const std::u16string previous = u"&a" + kv::FromUtf8(std::to_string(level - 1)) + u";";
        nested += u"<!ENTITY a" + kv::FromUtf8(std::to_string(level)) + u" '";
        for (int i = 0; i < 8; ++i)
            nested += previous;
        nested += u"'>";
    }
    // The reference stands in an attribute value, while the external one below stands in element
    // content; both places are covered.
    nested += u"]><R><Profile Name='P' Version='1'><Band ID='TestBand' IntName='&a12;'/></Profile></R>";
    const std::u16string external = u"<?xml version='1.0'?><!DOCTYPE R [<!ENTITY e SYSTEM 'file://" +
                                    kv::FromUtf8(path) +
                                    u"'>]><R><Profile Name='P' Version='1'><Band ID='TestBand' IntName='Band'>&e;"
                                    u"</Band></Profile></R>";
    for (const std::u16string& text : {external, nested}) {
        kv::ComPtr<IXmlNodeElement> document;
        EXPECT_NE(kvhost::ParseXmlText(text, &document, nullptr), S_OK);
        // A refusal must not hand out a partly built document either.
        EXPECT_FALSE(document);
    }
    // Removed only now, since the file has to exist while the texts are parsed.
    std::remove(path.c_str());
}

}  // namespace
}  // namespace gui::test
