// The network view's commands as the GUI framework runs them (through the
// view's command factory): their enabled and checked states as one table,
// what the switches do, module command IDs, the properties in a recording
// property frame, the settings notices of the grid and the font, and the
// built-in profile whose commands the factory makes.
#include "NetViewFixture.h"
#include "NetViewNotices.h"

#include "Resources.h"
#include "kit/ViewUtilities.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

namespace nodrel::view::test {
namespace {

// The host's property frame as the tests see it: what Show was given.
class CNetRecordingFrame : public kv::ComImpl<CNetRecordingFrame, IPropertyFrame> {
public:
    // One call of Show. The five vectors run in parallel: index i in each describes node i, and a
    // parent is an index into the same list or -1 at the top.
    struct SShown {
        std::vector<std::string> captions;
        std::vector<GUID> pages;
        std::vector<int> parents, groups, objectCounts;
        GUID initialPage{};
        BOOL readOnly = FALSE;
    };
    // The log is static because the view creates its frame through COM and the test never holds
    // that object. It outlives a single test, so a test must clear it before relying on its size.
    static std::vector<SShown>& Log()
    {
        static std::vector<SShown> log;
        return log;
    }
    HRESULT Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept override
    {
        // Captions are converted and the rest copied, so the record stays valid after the caller
        // has freed its node array.
        SShown shown;
        for (int i = 0; i < params->count; ++i) {
            const SPropertyPageNode& node = params->nodes[i];
            // A null caption cannot become a std::string, so it is logged under a text of its own
            // that differs from an empty caption.
            shown.captions.push_back(node.caption ? kv::ToUtf8(node.caption) : "(none)");
            shown.pages.push_back(node.page);
            shown.parents.push_back(node.parent);
            shown.groups.push_back(node.group);
            shown.objectCounts.push_back(node.objectCount);
        }
        shown.initialPage = initialPage;
        shown.readOnly = readOnly;
        Log().push_back(std::move(shown));
        return S_OK;
    }

protected:
    ~CNetRecordingFrame() override = default;
};

// Each test gets a fresh view and its factory, and reaches the commands by ID as the framework
// would. Command() makes a new object per call, so a state read after Run() comes from the view
// and not from the object that ran.
class NetViewCommands : public NetViewFixture {
protected:
    void SetUp() override
    {
        NetViewFixture::SetUp();
        view = QuietPlanView(900, 500);
        ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    }
    void TearDown() override
    {
        factory = nullptr;
        view = nullptr;
        kv::win::ResetUser();
        NetViewFixture::TearDown();
    }
    // Null means that the factory made nothing for this ID or that the object is no ICommand.
    // Tests use this to tell an unknown ID from a disabled command.
    kv::ComPtr<ICommand> Command(const char16_t* id)
    {
        kv::ComPtr<IUnknown> made;
        kv::ComPtr<ICommand> command;
        kv::Bstr name(id);
        factory->CreateCommand(name.Get(), &made);
        if (made)
            made->QueryInterface(ICommand::iid, command.PutVoid());
        return command;
    }
    // Executes without asking IsEnabled first, so a test can also run a command at its limit. An
    // ID without a command is passed over silently, and the effect has to be checked afterwards.
    void Run(const char16_t* id)
    {
        if (auto command = Command(id))
            command->Execute();
    }
    kv::ComPtr<CNetFormView> view;
    kv::ComPtr<IGuiObjectFactory> factory;
};

enum class Sel { None, Job, Link };
// One departure from the default state per row. In the other modes the view is writable, has a
// print engine, places automatically and stands at zoom 75.
enum class Mode { Auto, Manual, ReadOnly, Zoom200, Zoom50, NoEngine };

TEST_F(NetViewCommands, EnabledAndCheckedStatesAsOneTable)
{
    struct Case {
        const char16_t* id;
        Sel selection;
        Mode mode;
        bool enabled;
        bool checked;
    };
    // Rows that repeat an ID show what flips its state: EditDeleteCommand needs a selection and a
    // writable view, and the zoom commands are off at 200 and at 50 respectively.
    const Case cases[] = {
        {u"FilePrintCommand", Sel::None, Mode::Auto, true, false},
        {u"FilePageSetupCommand", Sel::None, Mode::Auto, true, false},
        {u"FilePrintPreviewCommand", Sel::None, Mode::NoEngine, false, false},
        {u"FilePrintCommand", Sel::None, Mode::NoEngine, false, false},
        {u"SaveImageCommand", Sel::None, Mode::ReadOnly, true, false},
        {u"EditCutCommand", Sel::Job, Mode::Auto, false, false},
        {u"EditCopyCommand", Sel::Job, Mode::Auto, false, false},
        {u"EditPasteCommand", Sel::Job, Mode::Auto, false, false},
        {u"EditDeleteCommand", Sel::None, Mode::Auto, false, false},
        {u"EditDeleteCommand", Sel::Job, Mode::Auto, true, false},
        {u"EditDeleteCommand", Sel::Link, Mode::Auto, true, false},
        {u"EditDeleteCommand", Sel::Job, Mode::ReadOnly, false, false},
        {u"EditDeleteAllLinksCommand", Sel::None, Mode::Auto, true, false},
        {u"EditDeleteAllLinksCommand", Sel::None, Mode::ReadOnly, false, false},
        {u"DiagPlacementCommand", Sel::None, Mode::Auto, false, false},
        {u"DiagPlacementCommand", Sel::None, Mode::Manual, true, false},
        {u"DiagAutoPlacementCommand", Sel::None, Mode::Auto, true, true},
        {u"DiagAutoPlacementCommand", Sel::None, Mode::Manual, true, false},
        {u"DiagGridCommand", Sel::None, Mode::Auto, true, true},
        {u"DiagZoomPlusCommand", Sel::None, Mode::Zoom200, false, false},
        {u"DiagZoomPlusCommand", Sel::None, Mode::Auto, true, false},
        {u"DiagZoomMinusCommand", Sel::None, Mode::Zoom50, false, false},
        {u"DiagZoomMinusCommand", Sel::None, Mode::Zoom200, true, false},
        // The fixture's groups are expanded: up yes, down no.
        {u"DiagLevelUpCommand", Sel::None, Mode::Auto, true, false},
        {u"DiagLevelDownCommand", Sel::None, Mode::Auto, false, false},
        {u"FormPropertiesCommand", Sel::None, Mode::ReadOnly, true, false},
        {u"ProjectSettingsCommand", Sel::None, Mode::Auto, true, false},
        {u"FormatFontCommand", Sel::None, Mode::Auto, true, false},
        {u"FormatColorCommand", Sel::None, Mode::Auto, true, false},
    };
    // One engine serves the whole table. Rows with NoEngine take it from the view, and the next
    // row hands it back.
    kv::ComPtr<IPrintEngine> engine;
    ASSERT_EQ(CoCreateInstance(CLSID_PrintEngine, nullptr, CLSCTX_ALL, IPrintEngine::iid, engine.PutVoid()), S_OK);
    for (const Case& c : cases) {
        const std::string name = kv::ToUtf8(c.id);
        CDiagramModel& model = view->Model();
        // Selection, flag, engine, placement and zoom are all set anew for each row, so rows can
        // be added or moved without affecting one another.
        model.selectedJobs.clear();
        model.selectedLinks.clear();
        if (c.selection == Sel::Job)
            model.selectedJobs.insert(NodeOf(view.Get(), d.Get()));
        if (c.selection == Sel::Link)
            model.selectedLinks.insert(model.Links().front());
        view->SetReadOnly(c.mode == Mode::ReadOnly);
        view->UsePrintEngine(c.mode == Mode::NoEngine ? nullptr : engine.Get());
        // There is only a toggle, so it is used when the state is wrong. Manual with placement on
        // gives true == true and toggles; Auto with placement on gives false == true and leaves
        // it; Auto after a Manual row gives false == false and toggles back.
        if ((c.mode == Mode::Manual) == view->AutoPlacement())
            view->ToggleAutoPlacement();
        // 75 lies between 50 and 200, so neither zoom command is at its limit in the other modes.
        view->SetZoom(c.mode == Mode::Zoom200 ? 200 : c.mode == Mode::Zoom50 ? 50 : 75);
        kv::ComPtr<ICommand> command = Command(c.id);
        ASSERT_TRUE(command) << name;
        // Both answers are success codes, so they are compared exactly; SUCCEEDED would take
        // S_FALSE for yes.
        EXPECT_EQ(command->IsEnabled(), c.enabled ? S_OK : S_FALSE) << name;
        EXPECT_EQ(command->IsChecked(), c.checked ? S_OK : S_FALSE) << name;
    }
    // The view lives on until TearDown while the engine reference is local to this test, so the
    // view is detached from it first.
    view->UsePrintEngine(nullptr);
}

TEST_F(NetViewCommands, SwitchesZoomAndModuleIdsThroughTheFactory)
{
    Run(u"DiagGridCommand");
    EXPECT_FALSE(view->Settings().grid);
    EXPECT_EQ(Command(u"DiagGridCommand")->IsChecked(), S_FALSE);
    Run(u"DiagAutoPlacementCommand");
    EXPECT_FALSE(view->AutoPlacement());
    // Placing by command is available once automatic placement is off, as in the table's Manual
    // row.
    EXPECT_EQ(Command(u"DiagPlacementCommand")->IsEnabled(), S_OK);
    // From 190 one step ends at 200, and a second run leaves it there even though Run() does not
    // ask whether the command is enabled.
    view->SetZoom(190);
    Run(u"DiagZoomPlusCommand");
    EXPECT_EQ(view->Zoom(), 200);
    Run(u"DiagZoomPlusCommand");
    EXPECT_EQ(view->Zoom(), 200);
    Run(u"DiagLevelUpCommand");
    // One step up collapses the fixture's groups, so the two level commands swap the states they
    // have in the table.
    EXPECT_EQ(Command(u"DiagLevelUpCommand")->IsEnabled(), S_FALSE);
    EXPECT_EQ(Command(u"DiagLevelDownCommand")->IsEnabled(), S_OK);

    // Module IDs the view cannot run are disabled commands; one that is no
    // module command at all is not made.
    for (const char16_t* id : {u"$DataForm.Module.ImportExport", u"$DataForm.Module..Export",
                               u"$DataForm.Module.ImportExport."}) {
        // The three IDs are a module without a member, an empty part between two points and an
        // empty part at the end. Running such a command does nothing and still answers S_OK.
        kv::ComPtr<ICommand> command = Command(id);
        ASSERT_TRUE(command) << kv::ToUtf8(id);
        EXPECT_EQ(command->IsEnabled(), S_FALSE) << kv::ToUtf8(id);
        EXPECT_EQ(command->Execute(), S_OK);
    }
    // The module prefix counts only at the very start of the ID.
    EXPECT_FALSE(Command(u"x$DataForm.Module.A.B"));
    // A complete ID is enabled, and the part after the module may itself contain a point.
    EXPECT_EQ(Command(u"$DataForm.Module.ImportExport.Export.Project")->IsEnabled(), S_OK);

    // A command held after its view went answers S_OK and S_FALSE.
    kv::ComPtr<ICommand> held = Command(u"DiagGridCommand");
    // The factory goes as well as the view, so the held command is the last thing the test keeps.
    // TearDown clears both again, which is harmless on null pointers.
    factory = nullptr;
    view = nullptr;
    EXPECT_EQ(held->Execute(), S_OK);
    EXPECT_EQ(held->IsEnabled(), S_FALSE);
    EXPECT_EQ(held->IsChecked(), S_FALSE);
}

TEST_F(NetViewCommands, GridAndFontPostOneSettingsNoticeEach)
{
    kv::ComPtr<CNoticeSink> sink;
    ASSERT_EQ(kv::CreateObject(&sink), S_OK);
    plan->Events()->Advise(sink.Get());
    Run(u"DiagGridCommand");
    // The font dialog answered with the font the view has: a notice all the same.
    kv::win::QueueFontAnswer(std::make_pair(std::u16string(u"Tahoma"), 12));
    // Each run of the font command takes one queued answer, so the answer is queued just before
    // its run.
    Run(u"FormatFontCommand");
    // Cancelled: nothing.
    kv::win::QueueFontAnswer(std::nullopt);
    Run(u"FormatFontCommand");
    Deliver();
    plan->Events()->Unadvise(sink.Get());
    GUID formId{};
    plan->Form()->GetID(&formId);
    // Three runs give two notices: one for the grid, one for the accepted font, none for the
    // cancelled dialog. This must be an ASSERT, as the loop below indexes the sink's other lists
    // by the same positions.
    ASSERT_EQ(sink->kinds, (std::vector<int>{EK_VIEW_SETTINGS_CHANGED, EK_VIEW_SETTINGS_CHANGED}));
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(sink->objects[i], CLSID_QMNetFormView);
        EXPECT_EQ(sink->forms[i], formId);
    }
    // Checked after the cancelled run too, so it also shows that cancelling leaves the font alone.
    EXPECT_STREQ(view->Settings().font.lfFaceName, "Tahoma");
    EXPECT_EQ(view->Settings().font.lfHeight, 12);
}

TEST_F(NetViewCommands, PropertiesOfTheFormAndOfTheOneSelectedJob)
{
    constexpr GUID kProjectPrice = kv::MakeGuid("CE9D43CD-C0BF-44C9-81CB-9C745806C433");
    kv::ComPtr<IUnknown> frameFactory;
    // The recording class is registered under the property frame's own CLSID, so the view gets it
    // when it creates its frame. The cookie is needed to take the registration back.
    ASSERT_EQ(kv::ClassObjectOf<CNetRecordingFrame>(IUnknown::iid, frameFactory.PutVoid()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_PropertyFrame, frameFactory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    CNetRecordingFrame::Log().clear();

    // Three runs in a fixed order: nothing selected and writable gives log[0], one job and
    // read-only gives log[1], and two jobs give no entry.
    Run(u"ProjectSettingsCommand");
    view->Model().selectedJobs.insert(NodeOf(view.Get(), d.Get()));
    view->SetReadOnly(1);
    Run(u"FormPropertiesCommand");
    view->Model().selectedJobs.insert(NodeOf(view.Get(), e.Get()));
    Run(u"FormPropertiesCommand");
    // Revoked before the first check on the log, because a failing ASSERT leaves the test at once
    // and would leave the class registered for later tests.
    CoRevokeClassObject(cookie);

    const auto& log = CNetRecordingFrame::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].initialPage, kProjectPrice);
    EXPECT_FALSE(log[0].readOnly);
    // The form's own pages come first in both calls, so their number is the offset of the job's
    // nodes in log[1]. With 3 form nodes and 2 job pages the group is node 3, its pages are nodes
    // 4 and 5, and the total is 6.
    const size_t formNodes = log[0].captions.size();
    ASSERT_GE(formNodes, 1u);

    // The job line's pages under a group named by its type.
    CAUUID pages{};
    kv::ComPtr<ISpecifyPropertyPages> linePages;
    ASSERT_EQ(d->QueryInterface(ISpecifyPropertyPages::iid, linePages.PutVoid()), S_OK);
    ASSERT_EQ(linePages->GetPages(&pages), S_OK);
    // The caller owns the array from GetPages, so it is copied and freed before an ASSERT can
    // leave the test.
    const std::vector<GUID> jobPages(pages.pElems, pages.pElems + pages.cElems);
    CoTaskMemFree(pages.pElems);
    ASSERT_FALSE(jobPages.empty());
    kv::Bstr typeName;
    d->GetTypeName(&typeName);
    const auto& shown = log[1];
    ASSERT_EQ(shown.captions.size(), formNodes + 1 + jobPages.size());
    // The properties command names no page to open first, whereas the project settings open at a
    // given one.
    EXPECT_EQ(shown.initialPage, GUID{});
    EXPECT_TRUE(shown.readOnly);
    EXPECT_EQ(shown.captions[formNodes], kv::ToUtf8(typeName.View()));
    EXPECT_EQ(shown.groups[formNodes], 1);
    EXPECT_EQ(shown.parents[formNodes], -1);
    for (size_t i = 0; i < jobPages.size(); ++i) {
        EXPECT_EQ(shown.pages[formNodes + 1 + i], jobPages[i]);
        // The parent is the index of the group node in this same list, not a page ID.
        EXPECT_EQ(shown.parents[formNodes + 1 + i], int(formNodes));
        EXPECT_EQ(shown.objectCounts[formNodes + 1 + i], 1);
    }

    // Two selected jobs: the message, no frame.
    const auto& boxes = kv::win::MessageBoxLog();
    // The frame log already has its final size of 2, so the last message box belongs to the run
    // with two jobs.
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, u"Ошибка");
    EXPECT_EQ(boxes.back().text, u"Нельзя отобразить свойства\nпри выборе более одного объекта\nв сетевой диаграмме...");
}

TEST_F(NetViewCommands, TheBuiltInProfileBindsItsItemsToTheViewsCommands)
{
    const HINSTANCE module = ResourceModule();
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(IDR_NET_PROFILE), u"XMLDATA");
    ASSERT_TRUE(resource);
    // Code page 1251: one byte a Cyrillic letter.
    EXPECT_EQ(SizeofResource(module, resource), kv::ToAnsi(kv::FromUtf8(NetViewProfileXml())).size());
    kv::Bstr handed;
    ASSERT_EQ(view->GetGuiProfileDesc(&handed), S_OK);
    const std::string text = kv::ToUtf8(handed.View());
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("<Profile Name=\"NetFormViewDefProfile\" Version=\"1\">", 0), 0u);
    // The parts are looked for in the raw XML, so ampersands and the tab before the shortcut
    // appear in their escaped form.
    for (const char* part : {"IntName=\"Menu\"", "IntName=\"Band.Std\"", "IntName=\"Band.Diag\"",
                             "IntName=\"ContextMenu.1\"", "Value=\"&amp;Импорт из R&amp;avix Exchange...\"",
                             "Value=\"Удалить работу/связь&#9;Del\""}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
    size_t at = 0;
    int commands = 0;
    while ((at = text.find("<Command ID=\"", at)) != std::string::npos) {
        // 13 is the length of the searched text, so the position moves to the first character of
        // the ID, which runs up to the next quote. Moving on also keeps the next search from
        // finding the same element again.
        at += 13;
        const std::string id = text.substr(at, text.find('"', at) - at);
        if (id.rfind("Form", 0) == 0 && id.find("View") == std::string::npos && id != "FormPropertiesCommand")
            continue;  // the host's own form commands
        // These two contain "View" and so pass the filter above, but the view's factory is not
        // asked for them either.
        if (id == "FormAddViewCommand" || id == "FormDeleteViewCommand")
            continue;
        ++commands;
        EXPECT_TRUE(Command(kv::FromUtf8(id).c_str())) << id;
    }
    // Guards the loop itself: if the search text no longer matched, no ID would be tried and the
    // test would pass on nothing.
    EXPECT_GT(commands, 30);
}

}  // namespace
}  // namespace nodrel::view::test
