// The property frame as a view meets it: the tree of its nodes, the page
// shown first, Apply, OK and Cancel, read-only mode and a page that cannot
// be created. The pages are small fakes registered for this program.
#include "PropertyFrame.h"

#include "gui/tests/support/PngCompare.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace kvhost::test {
namespace {

// The fake pages are made through class factories, so a test holds no pointer to them and talks to
// them through this shared record. Index N in the arrays belongs to FrameFakePage<N>. The sites
// slots own a reference taken in SetPageSite, applyResult is set by a test to steer what Apply
// answers, and the rest is filled in by the pages.
struct FramePageLog {
    std::vector<std::string> calls;
    IPropertyPageSite* sites[3] = {};
    HRESULT applyResult[3] = {S_OK, S_OK, S_OK};
    ULONG objectCounts[3] = {};
};
FramePageLog g_framePages;

// Indexed by the page's template number; the same text is the title in the tree and the caption of
// the page's window.
const char16_t* const kFramePageTitles[] = {u"Общие", u"Длительность", u"Ресурсы"};

// A template rather than a class with a number member, because a class factory creates the page
// without arguments: three instantiations give three factories, and the number N is fixed by the
// class the factory makes.
template <int N>
class FrameFakePage : public kv::ComImpl<FrameFakePage<N>, IPropertyPage> {
public:
    // The site is published in the global record so that a script can report a status change as if
    // the page had done so. A null site drops the held reference and leaves the slot null, which
    // the Apply, OK and Cancel test checks after the frame has closed.
    HRESULT SetPageSite(IPropertyPageSite* site) noexcept override
    {
        if (g_framePages.sites[N])
            g_framePages.sites[N]->Release();
        g_framePages.sites[N] = site;
        if (site)
            site->AddRef();
        return S_OK;
    }
    HRESULT Activate(HWND parent, LPCRECT rect, BOOL) noexcept override
    {
        // The page is a plain child label as wide as the rectangle given but 20 pixels high,
        // whatever the rectangle's height.
        m_window = CreateWindowExW(0, u"STATIC", kFramePageTitles[N], WS_CHILD | WS_VISIBLE, rect->left, rect->top,
                                   rect->right - rect->left, 20, parent, nullptr, nullptr, nullptr);
        // Log returns nothing; the comma runs it first and then yields S_OK as the result.
        return Log("Activate"), S_OK;
    }
    HRESULT Deactivate() noexcept override
    {
        DestroyWindow(m_window);
        m_window = nullptr;
        return Log("Deactivate"), S_OK;
    }
    // The title goes out in memory from CoTaskMemAlloc because, by the COM convention, the caller
    // frees it. The size counts the terminating null and two bytes per UTF-16 unit: "Общие" has 5
    // units, so 12 bytes.
    HRESULT GetPageInfo(PROPPAGEINFO* info) noexcept override
    {
        const std::u16string title = kFramePageTitles[N];
        info->pszTitle = static_cast<LPOLESTR>(CoTaskMemAlloc((title.size() + 1) * 2));
        std::copy_n(title.c_str(), title.size() + 1, info->pszTitle);
        info->size = SIZE{200, 120};
        return S_OK;
    }
    HRESULT SetObjects(ULONG count, IUnknown**) noexcept override
    {
        // A count of zero takes the objects away again. It is not recorded, so the count of the
        // last real hand-over can still be read after the frame has closed.
        if (count)
            g_framePages.objectCounts[N] = count;
        return S_OK;
    }
    HRESULT Show(UINT) noexcept override { return S_OK; }
    HRESULT Move(LPCRECT) noexcept override { return S_OK; }
    // The page itself always answers that it is clean. The tests make a page dirty through
    // OnStatusChange on its site instead, so the applies they expect rest on that notification.
    HRESULT IsPageDirty() noexcept override { return S_FALSE; }
    HRESULT Apply() noexcept override
    {
        // Logged before the result is chosen, so a refused Apply shows in the record as well.
        Log("Apply");
        return g_framePages.applyResult[N];
    }
    HRESULT Help(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(MSG*) noexcept override { return S_FALSE; }

protected:
    ~FrameFakePage() override = default;

private:
    // Entries read "2:Apply": the page's number, a colon, the method. The tests compare these
    // strings, order included.
    void Log(const char* what) { g_framePages.calls.push_back(std::to_string(N) + ":" + what); }
    HWND m_window = nullptr;
};

// Entry i is the class registered for FrameFakePage<i>, so an index here, in the titles and in the
// page record means the same page.
constexpr CLSID kFramePages[] = {
    kv::MakeGuid("7B1D2E60-4C2E-4A6D-8F22-1E3C8BAD0001"),
    kv::MakeGuid("7B1D2E60-4C2E-4A6D-8F22-1E3C8BAD0002"),
    kv::MakeGuid("7B1D2E60-4C2E-4A6D-8F22-1E3C8BAD0003"),
};
// SetUp registers no factory for this class. It serves both as an initial page that no node shows
// and as a node's page whose creation fails.
constexpr CLSID kMissingPage = kv::MakeGuid("7B1D2E60-4C2E-4A6D-8F22-1E3C8BAD00FF");

// Each test gets registered page classes, a new frame and a clean page record. The frame is driven
// by a script that runs while the dialog is open; what the script saw is kept in locals and
// checked after Show has returned.
class PropertyFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvGdiInstall();
        kv::win::ResetWindowManager();
        // A new record for each test, so that an applyResult set to fail or calls logged in one
        // test do not reach the next.
        g_framePages = FramePageLog();
        kv::ComPtr<IClassFactory> factories[3];
        ASSERT_EQ(kv::ClassObjectOf<FrameFakePage<0>>(IClassFactory::iid, factories[0].PutVoid()), S_OK);
        ASSERT_EQ(kv::ClassObjectOf<FrameFakePage<1>>(IClassFactory::iid, factories[1].PutVoid()), S_OK);
        ASSERT_EQ(kv::ClassObjectOf<FrameFakePage<2>>(IClassFactory::iid, factories[2].PutVoid()), S_OK);
        // The registration keeps the factories available after the local pointers go out of scope;
        // the cookies are what TearDown needs to revoke them.
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(CoRegisterClassObject(kFramePages[i], factories[i].Get(), CLSCTX_INPROC_SERVER,
                                            REGCLS_MULTIPLEUSE, &cookies[i]),
                      S_OK);
        ASSERT_EQ(kv::CreateInstance<CPropertyFrame>(IID_IPropertyFrame, frame.PutVoid()), S_OK);
        object = static_cast<IUnknown*>(frame.Get());  // any object will do for the fake pages
        groupCaption = SysAllocString(u"Работа");
        formCaption = SysAllocString(u"План");
    }
    void TearDown() override
    {
        for (DWORD cookie : cookies)
            CoRevokeClassObject(cookie);
        SysFreeString(groupCaption);
        SysFreeString(formCaption);
        // Both pointers refer to the frame made in SetUp, so both have to be let go before the
        // object can end. The window manager is reset after that.
        object = nullptr;
        frame = nullptr;
        kv::win::ResetWindowManager();
    }

    // The table view's usual tree: a form page, then a group with the line's
    // three pages.
    std::vector<SPropertyPageNode> ViewTree(const CLSID& linePage1 = kFramePages[1])
    {
        // The nodes hold the address of this one-element array, not a copy of it. It is a member
        // of the fixture because a local would be gone once the vector is returned.
        IUnknown** objects = &objectSlot;
        objectSlot = object.Get();
        // The second value names the parent by the first value of its node, with -1 for a root:
        // nodes 2 and 3 lie under group 1. The form node has the caption "План", yet the tests
        // expect "Общие" in the tree, as a page's own title wins over the node's caption. The
        // group has no page and shows its caption.
        return {
            {0, -1, formCaption, kFramePages[0], 1, objects, 0},
            {1, -1, groupCaption, GUID_NULL, 0, nullptr, 1},
            {2, 1, nullptr, linePage1, 1, objects, 0},
            {3, 1, nullptr, kFramePages[2], 1, objects, 0},
        };
    }
    HRESULT Show(std::vector<SPropertyPageNode>& nodes, const GUID& initial, BOOL readOnly,
                 std::function<void(HWND)> script)
    {
        // The script has to be in place before the frame opens, because Show comes back after the
        // dialog has been closed by a button the script presses.
        kv::win::OnDialog(u"Свойства", std::move(script));
        // The parameters point into the caller's vector, so it must not be changed or destroyed
        // while Show runs.
        SPropertyFrameParams params{nullptr, u"Свойства", nodes.data(), int(nodes.size())};
        return frame->Show(&params, initial, readOnly);
    }
    // The tree's items as "text" lines, children indented by two blanks,
    // with the selected item marked by "*".
    static std::vector<std::u16string> TreeText(HWND dlg)
    {
        // The text is read back through tree view messages, so it is what the control holds and
        // not what the nodes asked for.
        HWND tree = GetDlgItem(dlg, IDC_PROPERTY_TREE);
        const auto selected = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
        std::vector<std::u16string> out;
        // A std::function, since the lambda calls itself for the children. The loop follows the
        // siblings at one level and the recursion goes one level down, which gives the items from
        // top to bottom. A null item, as a leaf's child, ends the walk at once.
        std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
            for (; item; item = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(item)))) {
                char16_t text[64] = {};
                TVITEMW info{};
                info.mask = TVIF_TEXT | TVIF_HANDLE;
                info.hItem = item;
                info.pszText = text;
                info.cchTextMax = 64;
                SendMessageW(tree, TVM_GETITEMW, 0, LPARAM(&info));
                // Depth 0 gets no indent and depth 1 gets two blanks. A child without text
                // therefore comes out as two blanks alone, not as an empty string.
                out.push_back(std::u16string(size_t(depth) * 2, u' ') + text + (item == selected ? u"*" : u""));
                walk(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(item))), depth + 1);
            }
        };
        walk(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
        return out;
    }
    // The index counts items from top to bottom over all levels. In ViewTree 0 is the form page, 1
    // the group, 2 and 3 the pages below it. An index past the end throws from at() instead of
    // selecting nothing.
    static void SelectItem(HWND dlg, int index)
    {
        HWND tree = GetDlgItem(dlg, IDC_PROPERTY_TREE);
        auto item = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
        // Walks in the order the items show: root, its children, next root.
        std::vector<HTREEITEM> order;
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM at) {
            for (; at; at = HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(at)))) {
                order.push_back(at);
                walk(HTREEITEM(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(at))));
            }
        };
        walk(item);
        // Selecting by message stands in for a click on the item: the frame has to react by
        // changing the page it shows.
        SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, LPARAM(order.at(size_t(index))));
    }

    DWORD cookies[3] = {};
    kv::ComPtr<IPropertyFrame> frame;
    kv::ComPtr<IUnknown> object;
    // Holds no reference of its own; it is valid as long as `object` is.
    IUnknown* objectSlot = nullptr;
    BSTR groupCaption = nullptr;
    BSTR formCaption = nullptr;
};

// The same tree is opened with three initial pages. The star in the expected text and the first
// call logged must agree on which page was opened.
TEST_F(PropertyFrameTest, TreeShowsGroupCaptionsAndPageTitlesAndOpensOnTheInitialPage)
{
    struct Case {
        const char* what;
        GUID initial;
        std::vector<std::u16string> tree;
        std::string firstActivated;
    };
    const Case cases[] = {
        {"no initial page: the first page node",
         GUID_NULL,
         {u"Общие*", u"Работа", u"  Длительность", u"  Ресурсы"},
         "0:Activate"},
        {"the first node of that page",
         kFramePages[2],
         {u"Общие", u"Работа", u"  Длительность", u"  Ресурсы*"},
         "2:Activate"},
        {"a page no node shows: the first page node",
         kMissingPage,
         {u"Общие*", u"Работа", u"  Длительность", u"  Ресурсы"},
         "0:Activate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so the calls of the case before have to be dropped
        // here, or front() would return that case's first activation.
        g_framePages.calls.clear();
        std::vector<SPropertyPageNode> nodes = ViewTree();
        std::vector<std::u16string> shown;
        std::u16string caption;
        // Show is expected to answer S_OK although the script closes the frame with Cancel:
        // cancelling is not a failure.
        EXPECT_EQ(Show(nodes, c.initial, FALSE,
                       [&](HWND dlg) {
                           shown = TreeText(dlg);
                           char16_t text[32] = {};
                           GetWindowTextW(dlg, text, 32);
                           caption = text;
                           kv::win::PressButton(dlg, IDCANCEL);
                       }),
                  S_OK);
        EXPECT_EQ(shown, c.tree);
        EXPECT_EQ(caption, u"Свойства");
        // Stops here on an empty record, since front() needs an element.
        ASSERT_FALSE(g_framePages.calls.empty());
        EXPECT_EQ(g_framePages.calls.front(), c.firstActivated);
        // No case opens on page 1 and no script selects it, so this count shows that a page gets
        // its one object without its node having been chosen.
        EXPECT_EQ(g_framePages.objectCounts[1], 1u);
    }
}

// Pages are marked dirty, the state of the Apply button is read, and the listed buttons are
// pressed in order. What counts is which pages were applied, how often and in which sequence.
TEST_F(PropertyFrameTest, ApplyOkAndCancelFollowTheDirtyPagesAndReadOnlyAppliesNothing)
{
    struct Case {
        const char* what;
        BOOL readOnly;
        std::vector<int> dirtyPages;
        std::vector<int> buttons;
        bool applyEnabled;
        std::vector<std::string> applied;
    };
    const Case cases[] = {
        {"ok applies the dirty page", FALSE, {2}, {IDOK}, true, {"2:Apply"}},
        {"apply, then cancel", FALSE, {0, 2}, {IDC_PROPERTY_APPLY, IDCANCEL}, true, {"0:Apply", "2:Apply"}},
        {"cancel applies nothing", FALSE, {0}, {IDCANCEL}, true, {}},
        {"read-only: apply stays disabled and ok applies nothing", TRUE, {0, 2}, {IDC_PROPERTY_APPLY, IDOK}, false,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_framePages.calls.clear();
        std::vector<SPropertyPageNode> nodes = ViewTree();
        bool applyEnabled = false;
        EXPECT_EQ(Show(nodes, GUID_NULL, c.readOnly,
                       [&](HWND dlg) {
                           // Page 2 is reached through its site although it has not been shown.
                           // That works because the frame gives the pages their sites before the
                           // script runs.
                           for (int page : c.dirtyPages)
                               g_framePages.sites[page]->OnStatusChange(PROPPAGESTATUS_DIRTY);
                           // Read after the pages turned dirty and before a button is pressed, as
                           // applying them may change the button's state again.
                           applyEnabled = IsWindowEnabled(GetDlgItem(dlg, IDC_PROPERTY_APPLY));
                           for (int id : c.buttons)
                               kv::win::PressButton(dlg, id);
                       }),
                  S_OK);
        EXPECT_EQ(applyEnabled, c.applyEnabled);
        // Activations are left out of the comparison. In the "apply, then cancel" case the list
        // stays at one Apply for page 0 and one for page 2, so Cancel neither repeats nor adds
        // any.
        std::vector<std::string> applied;
        for (const std::string& call : g_framePages.calls)
            if (call.find("Apply") != std::string::npos)
                applied.push_back(call);
        EXPECT_EQ(applied, c.applied);
        // Every page let go of its site.
        for (IPropertyPageSite* site : g_framePages.sites)
            EXPECT_EQ(site, nullptr);
    }
}

// Page 0 is open and page 2 is dirty when OK is pressed. The refusal has to leave the dialog open
// and bring page 2 to the front; a second OK, now accepted, closes it.
TEST_F(PropertyFrameTest, AFailingApplyKeepsTheFrameOnItsPage)
{
    g_framePages.applyResult[2] = E_FAIL;
    std::vector<SPropertyPageNode> nodes = ViewTree();
    bool openAfterRefusal = false;
    std::vector<std::u16string> treeAfterRefusal;
    EXPECT_EQ(Show(nodes, GUID_NULL, FALSE,
                   [&](HWND dlg) {
                       g_framePages.sites[2]->OnStatusChange(PROPPAGESTATUS_DIRTY);
                       kv::win::PressButton(dlg, IDOK);
                       openAfterRefusal = IsWindow(dlg) && IsWindowVisible(dlg);
                       treeAfterRefusal = TreeText(dlg);
                       // Without this the second OK would be refused too and the dialog would stay
                       // open.
                       g_framePages.applyResult[2] = S_OK;
                       kv::win::PressButton(dlg, IDOK);
                   }),
              S_OK);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(treeAfterRefusal, (std::vector<std::u16string>{u"Общие", u"Работа", u"  Длительность", u"  Ресурсы*"}));
    // The first OK gives "2:Apply", which fails, then the change from page 0 to page 2. The second
    // gives "2:Apply" again and, on closing, "2:Deactivate".
    const std::vector<std::string> expected{"0:Activate", "2:Apply", "0:Deactivate", "2:Activate", "2:Apply",
                                            "2:Deactivate"};
    EXPECT_EQ(g_framePages.calls, expected);
}

TEST_F(PropertyFrameTest, APageThatCannotBeCreatedLeavesItsNodeEmpty)
{
    // The missing class takes the place of page 1, so no call in the record may start with "1:".
    std::vector<SPropertyPageNode> nodes = ViewTree(kMissingPage);
    std::vector<std::u16string> shown;
    EXPECT_EQ(Show(nodes, GUID_NULL, FALSE,
                   [&](HWND dlg) {
                       shown = TreeText(dlg);
                       SelectItem(dlg, 2);  // the missing page: nothing shows
                       SelectItem(dlg, 3);
                       kv::win::PressButton(dlg, IDOK);
                   }),
              S_OK);
    // The third item has neither a caption nor a page to give it a title, so just its indent is
    // left. The node stays in the tree and keeps the positions of the others.
    EXPECT_EQ(shown, (std::vector<std::u16string>{u"Общие*", u"Работа", u"  ", u"  Ресурсы"}));
    // Choosing the empty node takes page 0 down and activates nothing; the next choice brings up
    // page 2. OK applies nothing because no page was marked dirty.
    const std::vector<std::string> expected{"0:Activate", "0:Deactivate", "2:Activate", "2:Deactivate"};
    EXPECT_EQ(g_framePages.calls, expected);
}

// No script is registered here: a null parameter block, a null node list with a count of 2 and a
// negative count are expected to be turned down before a dialog opens.
TEST_F(PropertyFrameTest, BadParametersAreRefused)
{
    SPropertyFrameParams params{nullptr, u"Свойства", nullptr, 2};
    EXPECT_EQ(frame->Show(nullptr, GUID_NULL, FALSE), E_INVALIDARG);
    EXPECT_EQ(frame->Show(&params, GUID_NULL, FALSE), E_INVALIDARG);
    params.count = -1;
    EXPECT_EQ(frame->Show(&params, GUID_NULL, FALSE), E_INVALIDARG);
}

TEST_F(PropertyFrameTest, FrameMatchesItsReferencePicture)
{
    std::vector<SPropertyPageNode> nodes = ViewTree();
    const std::string picture = gui::test::OutputPath("property_frame.png");
    EXPECT_EQ(Show(nodes, kFramePages[1], FALSE,
                   [&](HWND dlg) {
                       // The picture has to be taken inside the script, while the dialog still
                       // exists.
                       KvRenderWindowToPng(dlg, picture.c_str());
                       kv::win::PressButton(dlg, IDCANCEL);
                   }),
              S_OK);
    // Up to 40 pixels may differ, so small drawing differences do not fail the test.
    EXPECT_LE(gui::test::DifferingPixels(picture, std::string(KVHOST_TEST_RENDER) + "/property_frame.png"), 40);
}

}  // namespace
}  // namespace kvhost::test
