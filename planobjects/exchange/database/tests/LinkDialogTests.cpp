// The link editing dialog on links of a real plan.
#include "DialogPicture.h"
#include "ExchangePlan.h"
#include "exchange/database/LinkPropDlg.h"

#include <kvgdi/gdi.h>
#include <kvwin/commctrl.h>

namespace osgard::test {
namespace {

// Drives the dialog class directly, without the database module. Each test gets a new plan with
// four jobs, addressed by index 0 to 3, and draws its own links between them.
class LinkDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows, dialog handlers and queued answers are shared by the whole process, so they are
        // reset before and after each test.
        kv::win::ResetWindowManager();
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        KvGdiInstall();
        // Create reports trouble as text; an empty string means the plan is ready.
        ASSERT_EQ(plan.Create(), "");
        for (const char16_t* name : {u"Котлован", u"Фундамент", u"Стены", u"Кровля"})
            jobs.push_back(plan.AddJob(name, u""));
    }
    void TearDown() override
    {
        // The job pointers are dropped before the plan they belong to is replaced.
        jobs.clear();
        plan = {};
        kv::win::ResetUser();
        kv::win::ResetWindowManager();
    }
    // The indexes are not checked and must lie within the jobs. The delay is given as text because
    // an empty one is a case of its own.
    kv::ComPtr<ILine> Link(int from, int to, const char16_t* delay = u"1", LinkType type = LT_BB)
    {
        return plan.AddLink(jobs[size_t(from)].Get(), jobs[size_t(to)].Get(), delay, type);
    }
    // Runs the dialog on the links with `action` inside; the dialog's result.
    INT_PTR Run(const std::vector<ILine*>& links, std::function<void(HWND)> action, bool readOnly = false)
    {
        CLinkPropPage dialog;
        for (ILine* link : links)
            dialog.AddLink(link);
        dialog.SetReadOnly(readOnly);
        // The title depends on the number of entries, null ones included: {nullptr, link} already
        // counts as two and gets the plural. The handler is set first because Run returns only
        // when the dialog has ended.
        kv::win::OnDialog(links.size() >= 2 ? u"Редактирование связей" : u"Редактирование связи", action);
        return dialog.Run(nullptr);
    }
    static std::u16string Text(HWND d, int id)
    {
        char16_t text[256]{};
        GetDlgItemTextW(d, id, text, 256);
        return text;
    }
    static long Picture(HWND window, const char* name) { return DialogPicture(window, "database/tests/render", name); }
    // Returns -1 if the cell cannot be read, which keeps a failed read apart from a real delay of
    // 0. Type below works the same way.
    static int Delay(ILine* link)
    {
        int delay = -1;
        GetCellInt(link, u"Delay", &delay);
        return delay;
    }
    static int Type(ILine* link)
    {
        int type = -1;
        GetCellInt(link, u"Type", &type);
        return type;
    }

    recalctest::CPlan plan;
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
};

// A link created with an empty delay is shown as 0. The link type doubles as the index in the type
// list, so selecting entry LT_EB must store LT_EB.
TEST_F(LinkDialog, OneLinkShowsItsJobsAndWritesTypeAndDelay)
{
    kv::ComPtr<ILine> link = Link(0, 1, u"");
    const INT_PTR result = Run({link.Get()}, [&](HWND d) {
        EXPECT_EQ(Text(d, CLinkPropPage::IDC_FROM).substr(0, 8), u"Работа №");
        EXPECT_NE(Text(d, CLinkPropPage::IDC_FROM).find(u"Котлован"), std::u16string::npos);
        EXPECT_NE(Text(d, CLinkPropPage::IDC_TO).find(u"Фундамент"), std::u16string::npos);
        EXPECT_EQ(Text(d, CLinkPropPage::IDC_DELAY), u"0");
        EXPECT_EQ(SendDlgItemMessageW(d, CLinkPropPage::IDC_TYPE, CB_GETCOUNT, 0, 0), 4);
        EXPECT_LE(Picture(d, "link_dialog.png"), 20);
        SendDlgItemMessageW(d, CLinkPropPage::IDC_TYPE, CB_SETCURSEL, LT_EB, 0);
        SetDlgItemTextW(d, CLinkPropPage::IDC_DELAY, u"3");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(Type(link.Get()), LT_EB);
    EXPECT_EQ(Delay(link.Get()), 3);
}

// A percentage is taken of the first job's duration and rounded: 25% of 8 days is 2, and 36% of 10
// is 3.6, stored as 4. Otherwise the leading digits count, so 12abc is 12 and abc is 0. An empty
// text keeps the old delay.
TEST_F(LinkDialog, DelayTextsOfOneLink)
{
    const struct {
        int duration;
        const char16_t* text;
        int expected;
    } cases[] = {{8, u"25%", 2}, {10, u"36%", 4}, {8, u"12abc", 12}, {8, u"abc", 0}, {8, u"", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(kv::ToUtf8(c.text));
        // Only durations of 8 and 10 are catered for; a case with another one needs this choice
        // extended.
        kv::ComPtr<IPlanJobLine> start = plan.AddJob(u"Начало", c.duration == 8 ? u"8" : u"10");
        // Each case starts from a delay of 7, so a kept value stands apart from a written 0.
        kv::ComPtr<ILine> link = plan.AddLink(start.Get(), jobs[3].Get(), u"7", LT_BB);
        int duration = 0;
        ASSERT_EQ(JobDurationDays(start.As<ILine>().Get(), &duration), S_OK);
        ASSERT_EQ(duration, c.duration);
        Run({link.Get()}, [&](HWND d) {
            SetDlgItemTextW(d, CLinkPropPage::IDC_DELAY, c.text);
            SendMessageW(d, WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(Delay(link.Get()), c.expected);
    }
}

// For a group the fields start empty and the type list stands on its keep entry. The first run
// sets only the type, so the delays 1, 2 and 3 must survive it.
TEST_F(LinkDialog, AGroupKeepsDelaysUnlessOneIsTyped)
{
    std::vector<kv::ComPtr<ILine>> links = {Link(0, 1, u"1"), Link(1, 2, u"2"), Link(2, 3, u"3")};
    std::vector<ILine*> raw = {links[0].Get(), links[1].Get(), links[2].Get()};
    Run(raw, [&](HWND d) {
        EXPECT_EQ(Text(d, CLinkPropPage::IDC_FROM), u"---Выбрана группа связей---");
        EXPECT_EQ(Text(d, CLinkPropPage::IDC_TO), u"");
        EXPECT_EQ(Text(d, CLinkPropPage::IDC_DELAY), u"");
        EXPECT_EQ(SendDlgItemMessageW(d, CLinkPropPage::IDC_TYPE, CB_GETCURSEL, 0, 0), CLinkPropPage::kKeepType);
        EXPECT_LE(Picture(d, "link_group_dialog.png"), 20);
        SendDlgItemMessageW(d, CLinkPropPage::IDC_TYPE, CB_SETCURSEL, LT_EE, 0);
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Type(links[size_t(i)].Get()), LT_EE);
        EXPECT_EQ(Delay(links[size_t(i)].Get()), i + 1);
    }
    // A typed percentage is written to the whole group as 0. As the delays were 1 to 3 before,
    // this shows that they were overwritten.
    Run(raw, [&](HWND d) {
        SetDlgItemTextW(d, CLinkPropPage::IDC_DELAY, u"50%");
        SendMessageW(d, WM_COMMAND, IDOK, 0);
    });
    for (const auto& link : links)
        EXPECT_EQ(Delay(link.Get()), 0);
}

// A read-only link, a list beginning with null and an empty list must all behave alike: nothing is
// written, and only cancelling ends the dialog.
TEST_F(LinkDialog, ReadOnlyAndMissingLinksOfferOnlyCancel)
{
    kv::ComPtr<ILine> link = Link(0, 1, u"5");
    const struct {
        const char* name;
        std::vector<ILine*> links;
        bool readOnly;
    } cases[] = {{"read-only", {link.Get()}, true}, {"null first", {nullptr, link.Get()}, false}, {"none", {}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const INT_PTR result = Run(
            c.links,
            [&](HWND d) {
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK)));
                EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, CLinkPropPage::IDC_DELETE)));
                SetDlgItemTextW(d, CLinkPropPage::IDC_DELAY, u"9");
                // A message sent straight to the dialog arrives even though the button is
                // disabled, so this tests the command handler itself. Had it been obeyed, the
                // delay would be 9, not 5.
                SendMessageW(d, WM_COMMAND, IDOK, 0);
                SendMessageW(d, WM_COMMAND, CLinkPropPage::IDC_DELETE, 0);
                SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
            },
            c.readOnly);
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(Delay(link.Get()), 5);
    }
}

// Three links exist and two are deleted, with a null entry between them that must not stop the
// run.
TEST_F(LinkDialog, DeletingRemovesEveryLinkFromTheParentOfTheFirst)
{
    kv::ComPtr<ILine> a = Link(0, 1), b = Link(1, 2), c = Link(2, 3);
    // The answer is queued beforehand because the question appears while Run is still under way.
    kv::win::QueueMessageBoxAnswer(IDYES);
    const INT_PTR result = Run({a.Get(), nullptr, b.Get()}, [&](HWND d) {
        SendMessageW(d, WM_COMMAND, CLinkPropPage::IDC_DELETE, 0);
    });
    // Deleting closes the dialog with IDCANCEL, so this result does not mean that the plan is
    // unchanged.
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_FALSE(kv::win::MessageBoxLog().empty());
    EXPECT_EQ(kv::win::MessageBoxLog().back().text, u"Удалить связи?");
    int count = 0;
    plan.links->GetSubLineCount(GUID{}, &count, TRUE);
    EXPECT_EQ(count, 1);
    // The count shows only that one link is left; looking it up by id proves that it is the one
    // not passed to the dialog.
    GUID id{};
    c->GetID(&id);
    kv::ComPtr<ILine> kept;
    EXPECT_EQ(plan.links->GetSubLine(id, kept.GetAddressOf()), S_OK);
}

}  // namespace
}  // namespace osgard::test
