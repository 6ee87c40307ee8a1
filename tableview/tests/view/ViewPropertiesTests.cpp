// The properties of the form and the selected line: the page tree the view
// hands the host's property frame (a recording frame stands in for it),
// the page it opens on, the read-only flag, and the refusal for several
// lines.
#include "CommandFixture.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

namespace tavrin::view::test {
namespace {

// The tests register a recording class under the property frame's class ID, run a command on the
// view and compare what the frame was shown with page trees built from the objects' own property
// pages. The view creates the frame itself, so the recording travels through the global
// g_frameLog, which SetUp resets. Expected trees start with the form's nodes, and the line's nodes
// are numbered on from there.
struct RecordedNode {
    int id;
    int parent;
    std::string caption;
    GUID page;
    int objectCount;
    int group;

    // Compares every member, so two whole trees can be checked with one EXPECT_EQ, order included.
    bool operator==(const RecordedNode&) const = default;
};

struct FrameLog {
    int shows = 0;
    std::vector<RecordedNode> nodes;
    GUID initialPage{};
    // Neither TRUE nor FALSE, so a frame that was never shown cannot pass for either.
    BOOL readOnly = -1;
    HWND owner = nullptr;
    std::u16string caption;
};
FrameLog g_frameLog;

class CRecordingFrame : public kv::ComImpl<CRecordingFrame, IPropertyFrame> {
public:
    // Copies nodes and captions into the log's own storage, so the tests can read them after the
    // command has returned. A null caption is recorded as an empty string, and a second call
    // replaces the nodes rather than adding to them.
    HRESULT Show(SPropertyFrameParams* params, GUID initialPage, BOOL readOnly) noexcept override
    {
        ++g_frameLog.shows;
        g_frameLog.initialPage = initialPage;
        g_frameLog.readOnly = readOnly;
        g_frameLog.owner = params->owner;
        g_frameLog.caption = params->caption;
        g_frameLog.nodes.clear();
        for (int i = 0; i < params->count; ++i) {
            const SPropertyPageNode& n = params->nodes[i];
            g_frameLog.nodes.push_back(RecordedNode{n.id, n.parent,
                                                    n.caption ? kv::ToUtf8(std::u16string_view(n.caption)) : "",
                                                    n.page, n.objectCount, n.group});
        }
        return S_OK;
    }

protected:
    ~CRecordingFrame() override = default;
};

// An object without ISpecifyPropertyPages, or whose GetPages fails, counts as having no pages. The
// returned array belongs to the caller, so it is copied before being freed.
std::vector<GUID> PagesOf(IUnknown* object)
{
    kv::ComPtr<ISpecifyPropertyPages> pages;
    CAUUID ids{};
    if (FAILED(object->QueryInterface(ISpecifyPropertyPages::iid, pages.PutVoid())) || FAILED(pages->GetPages(&ids)))
        return {};
    std::vector<GUID> out(ids.pElems, ids.pElems + ids.cElems);
    CoTaskMemFree(ids.pElems);
    return out;
}

class ViewProperties : public CommandFixture {
protected:
    void SetUp() override
    {
        CommandFixture::SetUp();
        g_frameLog = FrameLog();
        kv::ComPtr<IClassFactory> factory;
        ASSERT_EQ(kv::ClassObjectOf<CRecordingFrame>(IClassFactory::iid, factory.PutVoid()), S_OK);
        // Must happen before a command runs, so that creating the property frame yields the
        // recording one. The cookie is needed to withdraw it in TearDown.
        ASSERT_EQ(CoRegisterClassObject(CLSID_PropertyFrame, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &cookie),
                  S_OK);
        // The group has a child and the leaf has none; the tests rely on that difference.
        group = Job("1", "Группа");
        leaf = Job("1.1", "Работа", group.Get());
        Open();
        formPages = PagesOf(plan->Form());
    }
    void TearDown() override
    {
        CoRevokeClassObject(cookie);
        CommandFixture::TearDown();
    }
    // The nodes of the form's pages, from ID 0.
    std::vector<RecordedNode> FormNodes()
    {
        kv::Bstr name;
        plan->Form()->GetName(&name);
        const std::string caption = kv::ToUtf8(name.View());
        // A single page sits on the form's node itself. With several, node 0 is a heading without
        // a page and the pages hang under it: three pages give IDs 0 to 3, the last three with
        // parent 0.
        if (formPages.size() == 1)
            return {RecordedNode{0, -1, caption, formPages[0], 1, 0}};
        std::vector<RecordedNode> nodes;
        if (formPages.empty())
            return nodes;
        nodes.push_back(RecordedNode{0, -1, caption, GUID_NULL, 0, 1});
        for (const GUID& page : formPages)
            nodes.push_back(RecordedNode{int(nodes.size()), 0, "", page, 1, 0});
        return nodes;
    }

    DWORD cookie = 0;
    kv::ComPtr<ILine> group, leaf;
    std::vector<GUID> formPages;
};

TEST_F(ViewProperties, ALeafJobCellShowsTheFormsPagesThenTheLinesUnderItsTypeName)
{
    const std::vector<GUID> linePages = PagesOf(leaf.Get());
    ASSERT_FALSE(linePages.empty());
    Select(SK_CELL, {Cell(leaf.Get(), kNameCell)});
    view->ExecuteCommand(u"FormPropertiesCommand");
    ASSERT_EQ(g_frameLog.shows, 1);
    std::vector<RecordedNode> expected = FormNodes();
    // The next free ID becomes the line's heading. If the form takes IDs 0 to 2, the heading is 3
    // and the line's pages start at 4. Unlike the form, the line gets a heading even for a single
    // page.
    const int groupId = int(expected.size());
    kv::Bstr typeName;
    leaf->GetTypeName(&typeName);
    expected.push_back(RecordedNode{groupId, -1, kv::ToUtf8(typeName.View()), GUID_NULL, 0, 1});
    for (const GUID& page : linePages)
        expected.push_back(RecordedNode{int(expected.size()), groupId, "", page, 1, 0});
    EXPECT_EQ(g_frameLog.nodes, expected);
    EXPECT_EQ(g_frameLog.initialPage, GUID_NULL);
    EXPECT_EQ(g_frameLog.readOnly, FALSE);
    EXPECT_EQ(g_frameLog.owner, view->Window());
    EXPECT_EQ(g_frameLog.caption, u"Свойства");
}

TEST_F(ViewProperties, GroupRowsAndMastersShowOnlyTheFormsPages)
{
    if (formPages.empty())
        GTEST_SKIP() << "the plan's form offers no page";
    // The master item has line -1, which picks the selection kind below. The log is reset on each
    // pass so that one show is expected every time.
    for (const SSelItem& item : {Cell(group.Get(), kNameCell), Master()}) {
        g_frameLog = FrameLog();
        Select(item.line == -1 ? SK_MASTER : SK_CELL, {item});
        view->ExecuteCommand(u"FormPropertiesCommand");
        ASSERT_EQ(g_frameLog.shows, 1);
        EXPECT_EQ(g_frameLog.nodes, FormNodes());
    }
}

TEST_F(ViewProperties, TwoLinesAreRefusedWithAMessage)
{
    kv::win::SetMessageBoxEcho(false);
    // Queued before the command, because the message box is raised and answered inside
    // ExecuteCommand.
    kv::win::QueueMessageBoxAnswer(IDOK);
    Select(SK_LINES, {Line(group.Get()), Line(leaf.Get())});
    view->ExecuteCommand(u"FormPropertiesCommand");
    EXPECT_EQ(g_frameLog.shows, 0);
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text,
              u"Нельзя отобразить свойства\nпри выборе более одной строки\nв таблице...");
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Ошибка");
}

TEST_F(ViewProperties, ProjectSettingsOpenOnThePriceEvenReadOnly)
{
    // Read-only does not stop the command; the flag is handed on to the frame. The same cell under
    // FormPropertiesCommand names no opening page, whereas this command does.
    view->SetReadOnly(1);
    Select(SK_CELL, {Cell(leaf.Get(), kNameCell)});
    view->ExecuteCommand(u"ProjectSettingsCommand");
    ASSERT_EQ(g_frameLog.shows, 1);
    EXPECT_EQ(g_frameLog.initialPage, kv::MakeGuid("CE9D43CD-C0BF-44C9-81CB-9C745806C433"));
    EXPECT_EQ(g_frameLog.readOnly, TRUE);
}

}  // namespace
}  // namespace tavrin::view::test
