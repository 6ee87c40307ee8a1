// The command factory and the three commands over a small test view.
#include <gtest/gtest.h>

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "support/TestView.h"

#include <string>
#include <vector>

namespace tavrin::test {
namespace {

// A command of nobody's making, handed out by the fake default factory.
class CForeignCommand : public kv::ComImpl<CForeignCommand, ICommand> {
public:
    HRESULT Execute() noexcept override { return S_OK; }
    HRESULT GetID(BSTR* id) noexcept override { return E_NOTIMPL; }
    HRESULT UpdateState() noexcept override { return S_OK; }
    HRESULT IsEnabled() noexcept override { return S_OK; }
    HRESULT IsChecked() noexcept override { return S_OK; }

protected:
    ~CForeignCommand() override = default;
};

// A default factory that answers every ID with `answer` and hands out its
// command when it has one.
class CFallbackFactory : public kv::ComImpl<CFallbackFactory, IGuiObjectFactory> {
public:
    // The result code and the object are independent: CreateCommand returns `answer` even when it
    // has handed out a command. With the default E_FAIL and a command set, it fails and still
    // delivers an object.
    HRESULT answer = E_FAIL;
    kv::ComPtr<IUnknown> command;
    std::vector<std::u16string> asked;

    HRESULT CreateElement(BSTR, IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT CreateCommand(BSTR id, IUnknown** out) noexcept override
    {
        // The length comes from the BSTR itself, so the ID is recorded whole. The entries also
        // serve as a count of how often this factory was asked.
        asked.emplace_back(id, SysStringLen(id));
        *out = nullptr;
        if (command)
            command.CopyTo(out);
        return answer;
    }
    HRESULT SetDefaultFactory(IGuiObjectFactory*) noexcept override { return S_OK; }
    HRESULT SetSite(IUnknown*) noexcept override { return S_OK; }

protected:
    ~CFallbackFactory() override = default;
};

class CommandFactory : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(kv::CreateObject(&view), S_OK);
        ASSERT_EQ(view->GetGuiObjectFactory(&factory), S_OK);
    }
    // The factory and the view go first and the live count is compared last. Pointers local to a
    // test body are already destroyed here, so an object still alive at this point means a
    // reference that was not given back.
    void TearDown() override
    {
        factory = nullptr;
        if (view)
            view->Release();
        EXPECT_EQ(kv::LiveObjectCount(), m_liveBefore);
    }
    // Returns the factory's result unchanged but takes the object whenever there is one, whatever
    // the result says. If no object came, `command` stays as it was. A null `from` means the
    // fixture's own factory.
    HRESULT Create(std::u16string_view id, kv::ComPtr<ICommand>& command, IGuiObjectFactory* from = nullptr)
    {
        kv::Bstr text(id);
        kv::ComPtr<IUnknown> object;
        HRESULT hr = (from ? from : factory.Get())->CreateCommand(text, &object);
        if (object)
            object->QueryInterface(ICommand::iid, command.PutVoid());
        return hr;
    }

    // Initialised while the fixture is constructed, before SetUp creates the view, so it is the
    // baseline that TearDown compares with.
    long m_liveBefore = kv::LiveObjectCount();
    // Holds the creation reference. A test that releases the view itself must set this to null, or
    // TearDown would release it a second time.
    CTestView* view = nullptr;
    kv::ComPtr<IGuiObjectFactory> factory;
};

TEST_F(CommandFactory, IdsMakeTheirKindOfCommand)
{
    struct Case {
        const char16_t* id;
        HRESULT created;
        const char16_t* call;  // what Execute reaches; empty: nothing
        HRESULT enabled;
    };
    // IDs are matched with case, and a prefix with nothing after it is refused. The text after the
    // script prefix is passed on verbatim, even if it looks like another prefix. The text after
    // the module prefix splits at its first dot: "A.B.C" gives module "A" and method "B.C". With
    // no dot, or with nothing on one side of it, as in "X", ".X" and "X.", a command is still
    // created, but it is disabled and its Execute reaches nothing.
    const Case cases[] = {
        {u"EditCopyCommand", S_OK, u"std:EditCopyCommand", S_OK},
        {u"LineLevelDownCommand", S_OK, u"std:LineLevelDownCommand", S_OK},
        {u"editcopycommand", E_INVALIDARG, u"", S_FALSE},
        {u"", E_INVALIDARG, u"", S_FALSE},
        {u"$DataForm.Script.", E_INVALIDARG, u"", S_FALSE},
        {u"$dataform.script.Recalc", E_INVALIDARG, u"", S_FALSE},
        {u"$DataForm.Script.Пересчёт. всего", S_OK, u"script:Пересчёт. всего", S_OK},
        {u"$DataForm.Script.$DataForm.Module.A.B", S_OK, u"script:$DataForm.Module.A.B", S_OK},
        {u"$DataForm.Module.", E_INVALIDARG, u"", S_FALSE},
        {u"$DataForm.Module.ImportExport.ExportProject", S_OK, u"module:ImportExport|ExportProject", S_OK},
        {u"$DataForm.Module.A.B.C", S_OK, u"module:A|B.C", S_OK},
        {u"$DataForm.Module.X", S_OK, u"", S_FALSE},
        {u"$DataForm.Module..X", S_OK, u"", S_FALSE},
        {u"$DataForm.Module.X.", S_OK, u"", S_FALSE},
    };
    for (const Case& c : cases) {
        const std::string label = kv::ToUtf8(c.id);
        // The rows share one view, so calls left from the previous row would spoil the comparison
        // below.
        view->calls.clear();
        kv::ComPtr<ICommand> command;
        ASSERT_EQ(Create(c.id, command), c.created) << label;
        // A refused ID yields no command, so the remaining checks have nothing to work on.
        if (FAILED(c.created))
            continue;
        ASSERT_TRUE(command) << label;
        EXPECT_EQ(command->IsEnabled(), c.enabled) << label;
        EXPECT_EQ(command->IsChecked(), S_FALSE) << label;
        EXPECT_EQ(command->Execute(), S_OK) << label;
        // An empty `call` must become an empty list, not a list holding one empty string.
        const std::vector<std::u16string> expected =
            *c.call ? std::vector<std::u16string>{c.call} : std::vector<std::u16string>{};
        EXPECT_EQ(view->calls, expected) << label;
        kv::Bstr id;
        ASSERT_EQ(command->GetID(&id), S_OK) << label;
        EXPECT_EQ(id.View(), std::u16string_view(c.id)) << label;
        EXPECT_EQ(command->GetID(nullptr), E_POINTER) << label;
    }
}

TEST_F(CommandFactory, OneObjectPerIdAndFactory)
{
    kv::ComPtr<ICommand> first, again, other;
    ASSERT_EQ(Create(u"EditCutCommand", first), S_OK);
    ASSERT_EQ(Create(u"EditCutCommand", again), S_OK);
    // Asking for the same ID again returns the same object, not an equal one.
    EXPECT_EQ(first.Get(), again.Get());

    kv::ComPtr<IGuiObjectFactory> second;
    ASSERT_EQ(view->GetGuiObjectFactory(&second), S_OK);
    // The view makes a new factory on each of these two requests, and each factory keeps its own
    // commands. The same ID therefore gives a different object from the second one.
    EXPECT_NE(second.Get(), factory.Get());
    ASSERT_EQ(Create(u"EditCutCommand", other, second), S_OK);
    EXPECT_NE(first.Get(), other.Get());
}

TEST_F(CommandFactory, StandardNamesWinOverTheDefaultFactoryWhichWinsOverThePrefixes)
{
    CFallbackFactory* fallback = nullptr;
    ASSERT_EQ(kv::CreateObject(&fallback), S_OK);
    kv::ComPtr<CFallbackFactory> keep;
    // Attach takes over the creation reference, so `fallback` stays usable as a plain pointer
    // until the test ends.
    keep.Attach(fallback);
    CForeignCommand* foreign = nullptr;
    ASSERT_EQ(kv::CreateObject(&foreign), S_OK);
    // The creation reference moves into the fallback. The cast picks the ICommand base, the same
    // one used for the address comparisons below.
    fallback->command.Attach(static_cast<ICommand*>(foreign));
    ASSERT_EQ(factory->SetDefaultFactory(fallback), S_OK);
    ASSERT_EQ(factory->SetDefaultFactory(fallback), S_OK);  // the one held: nothing changes

    kv::ComPtr<ICommand> standard, script, scriptAgain;
    ASSERT_EQ(Create(u"EditPasteCommand", standard), S_OK);
    EXPECT_NE(standard.Get(), static_cast<ICommand*>(foreign));
    // The standard name was resolved without asking the fallback at all.
    EXPECT_TRUE(fallback->asked.empty());

    // The fallback fails but hands out an object: it is taken and cached.
    ASSERT_EQ(Create(u"$DataForm.Script.Proc", script), S_OK);
    EXPECT_EQ(script.Get(), static_cast<ICommand*>(foreign));
    ASSERT_EQ(Create(u"$DataForm.Script.Proc", scriptAgain), S_OK);
    EXPECT_EQ(scriptAgain.Get(), script.Get());
    // One entry after two requests: the second was answered from the factory's cache. Note that
    // Create gave S_OK both times although the fallback itself answered E_FAIL.
    EXPECT_EQ(fallback->asked, std::vector<std::u16string>{u"$DataForm.Script.Proc"});

    // Without an object from it, the prefixes still make their commands.
    fallback->command = nullptr;
    kv::ComPtr<ICommand> module;
    ASSERT_EQ(Create(u"$DataForm.Module.M.N", module), S_OK);
    module->Execute();
    EXPECT_EQ(view->calls, std::vector<std::u16string>{u"module:M|N"});

    // A null fallback removes it.
    ASSERT_EQ(factory->SetDefaultFactory(nullptr), S_OK);
    kv::ComPtr<ICommand> unknown;
    EXPECT_EQ(Create(u"Unknown", unknown), E_INVALIDARG);
    // The two entries are the script ID and the module ID. "Unknown" is not among them because the
    // fallback had been removed by then.
    EXPECT_EQ(fallback->asked.size(), 2u);
}

TEST_F(CommandFactory, ArgumentsAndElements)
{
    kv::ComPtr<IUnknown> object;
    kv::Bstr id(u"EditCopyCommand");
    EXPECT_EQ(factory->CreateCommand(nullptr, &object), E_POINTER);
    EXPECT_EQ(factory->CreateCommand(id, nullptr), E_POINTER);
    // Elements are refused even for an ID that is valid as a command, and the out pointer stays
    // null.
    EXPECT_EQ(factory->CreateElement(id, &object), E_INVALIDARG);
    EXPECT_FALSE(object);
    EXPECT_EQ(factory->SetSite(nullptr), S_OK);
}

TEST_F(CommandFactory, StandardCommandsAskTheView)
{
    kv::ComPtr<ICommand> command;
    ASSERT_EQ(Create(u"FilePrintCommand", command), S_OK);
    view->enabled = false;
    // The same command object changes its answer as the view's flag changes, with no UpdateState
    // in between, so the state is read from the view on each call and not stored.
    EXPECT_EQ(command->IsEnabled(), S_FALSE);
    view->enabled = true;
    EXPECT_EQ(command->IsEnabled(), S_OK);
    EXPECT_EQ(command->UpdateState(), S_OK);
}

// The GUI framework may keep commands and the factory after the view went:
// they then do nothing and answer as commands without a view.
TEST_F(CommandFactory, CommandsOutlivingTheirViewAreOff)
{
    // One of each kind: standard, script and module.
    std::vector<kv::ComPtr<ICommand>> commands(3);
    ASSERT_EQ(Create(u"EditDeleteCommand", commands[0]), S_OK);
    ASSERT_EQ(Create(u"$DataForm.Script.Proc", commands[1]), S_OK);
    ASSERT_EQ(Create(u"$DataForm.Module.M.N", commands[2]), S_OK);
    // The commands and the factory are still held here, so they outlive the view. Clearing the
    // pointer keeps TearDown from releasing it again.
    view->Release();
    view = nullptr;
    for (auto& command : commands) {
        EXPECT_EQ(command->Execute(), S_OK);
        EXPECT_EQ(command->IsEnabled(), S_FALSE);
        EXPECT_EQ(command->IsChecked(), S_FALSE);
    }
    // The factory also goes on making commands once the view is gone, and these are off from the
    // start.
    kv::ComPtr<ICommand> late;
    ASSERT_EQ(Create(u"EditCopyCommand", late), S_OK);
    EXPECT_EQ(late->Execute(), S_OK);
    EXPECT_EQ(late->IsEnabled(), S_FALSE);
}

}  // namespace
}  // namespace tavrin::test
