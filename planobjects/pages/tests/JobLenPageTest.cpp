// The job duration page over a plan of the host's objects: a group with two
// leaf jobs, driven through IPropertyPage with a recording site.
#include "pages/JobLenPropPage.h"

#include "PageTest.h"
#include "PictureCheck.h"
#include "PlanFixture.h"

#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/olectl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

namespace osgard::pages::test {

namespace {

using P = CJobLineJobLenPropPage;

// Drives the job duration page as a property frame would: objects are handed in, fields of the
// dialog are set, and Apply is called. The results are read back from the jobs themselves and from
// the statuses the recording site collected. The helpers here read controls by ID, so the tests
// see what a user would see. The last test goes through a real property frame instead of calling
// the page directly.
class JobLenPageTest : public PageTest<P> {
protected:
    std::u16string Text(int id) { return kv::win::GetField(dlg, id); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }
    // The selected item's text and data of a drop-down list.
    std::pair<std::u16string, int> Selected(int id)
    {
        HWND list = GetDlgItem(dlg, id);
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        // Without a selection the index is negative. -99 is the data of no item in the constraint
        // and method lists, so a comparison with an expected item fails plainly.
        if (at < 0)
            return {u"", -99};
        char16_t text[128] = {};
        SendMessageW(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
        return {text, int(SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0))};
    }
    void Choose(int id, int data)
    {
        HWND list = GetDlgItem(dlg, id);
        const int count = int(SendMessageW(list, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i)
            if (int(SendMessageW(list, CB_GETITEMDATA, WPARAM(i), 0)) == data)
                SendMessageW(list, CB_SETCURSEL, WPARAM(i), 0);
        SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }

};

constexpr DWORD kDirty = PROPPAGESTATUS_DIRTY;
constexpr DWORD kClean = PROPPAGESTATUS_CLEAN;

}  // namespace

TEST_F(JobLenPageTest, PageFrameSlots)
{
    CRecordingPageSite* s = nullptr;
    ASSERT_EQ(kv::CreateObject(&s), S_OK);
    kv::ComPtr<CRecordingPageSite> other;
    other.Attach(s);
    // A page that already has a site refuses another one.
    EXPECT_EQ(page->SetPageSite(other.Get()), E_UNEXPECTED);
    RECT rc{0, 0, 10, 10};
    EXPECT_EQ(page->Activate(frame, nullptr, TRUE), E_POINTER);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_EQ(info.cb, sizeof(PROPPAGEINFO));
    EXPECT_EQ(std::u16string(info.pszTitle), u"Параметры");
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // GetPageInfo allocates the title with the COM allocator and the caller has to free it.
    CoTaskMemFree(info.pszTitle);
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    // Without objects the page opens empty and Apply writes nothing.
    ASSERT_EQ(page->SetObjects(0, nullptr), S_OK);
    ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    // This message has no window and is not a keystroke, so the page hands it back with S_FALSE.
    MSG outside{};
    outside.message = WM_PAINT;
    EXPECT_EQ(page->TranslateAccelerator(&outside), S_FALSE);
    // A key for the dialog is the dialog's.
    MSG tab{};
    // The first child of the frame is taken as the page's dialog; the key has to be addressed to
    // it to be handled.
    tab.hwnd = GetWindow(frame, GW_CHILD);
    tab.message = WM_KEYDOWN;
    tab.wParam = VK_TAB;
    EXPECT_EQ(page->TranslateAccelerator(&tab), S_OK);
}

TEST_F(JobLenPageTest, OneJobShowsItsValues)
{
    first->SetCode(kv::Bstr(u"01-02"));
    first->SetUnit(kv::Bstr(u"м3"));
    // The fraction is there on purpose: the page shows whole percents cut off, not rounded, so 42
    // is expected below instead of 43.
    first->SetCompletionPer(42.7);
    first->SetVolumeCalcType(2);
    first->SetSide(JS_NOT_EARLIER);
    // Two languages are run because the volume is shown with the decimal separator of the user's
    // locale.
    for (const char* language : {"ru", "en"}) {
        kv::SetUserLanguage(language);
        first->SetVolume(12.5);
        Open({first.Get()});
        EXPECT_EQ(Text(P::IDC_NAME), u"Кладка стен");
        EXPECT_EQ(Text(P::IDC_CODE), u"01-02");
        EXPECT_EQ(Text(P::IDC_UNIT), u"м3");
        EXPECT_EQ(Text(P::IDC_VOLUME), std::string(language) == "ru" ? u"12,5" : u"12.5") << language;
        EXPECT_EQ(Text(P::IDC_PERCENT), u"42");
        // The duration is shown without its unit, as ShownDuration cuts it.
        EXPECT_EQ(Text(P::IDC_DURATION).find(u"дн"), std::u16string::npos) << kv::ToUtf8(Text(P::IDC_DURATION));
        // The item data are the enumerator values: 3 is StartNotEarlier, and 2 in the next check
        // is the Percent method.
        EXPECT_EQ(Selected(P::IDC_CONSTRAINT), (std::pair<std::u16string, int>{u"Начало не ранее", 3}));
        EXPECT_EQ(Selected(P::IDC_EV_METHOD), (std::pair<std::u16string, int>{u"Процент завершения", 2}));
        // "Not earlier" carries a date, so its picker is open for a single plain job. Of the
        // amount fields only the one of the chosen method is enabled.
        EXPECT_TRUE(Enabled(P::IDC_CONSTRAINT_DATE));
        EXPECT_TRUE(Enabled(P::IDC_PERCENT));
        EXPECT_FALSE(Enabled(P::IDC_PERFORMED_VOLUME));
        EXPECT_TRUE(Enabled(P::IDC_MILESTONE));
        // The page is closed here so that the next pass opens it anew under the other language.
        page->Deactivate();
    }
    // Filling the fields while opening must not be reported to the site as a change by the user.
    EXPECT_TRUE(site->statuses.empty());
}

TEST_F(JobLenPageTest, EarnedValueMethodZeroDisablesTheListItself)
{
    first->SetVolumeCalcType(0);
    Open({first.Get()});
    // EarnedValueItems offers the item with data 0 only for a job whose method is 0, so this also
    // checks that the item was added.
    EXPECT_EQ(Selected(P::IDC_EV_METHOD).second, 0);
    for (int id : {P::IDC_EV_METHOD, P::IDC_PERFORMED_VOLUME, P::IDC_PERCENT, P::IDC_PERFORMED_COST})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(JobLenPageTest, ChangesPulseAndAGoodApplyEndsClean)
{
    Open({first.Get()});
    EXPECT_TRUE(site->statuses.empty());
    kv::win::SetField(dlg, P::IDC_NAME, u"Кладка наружных стен");
    // The first edit reports dirty once.
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty}));
    kv::win::SetField(dlg, P::IDC_CODE, u"7");
    // A further edit on a dirty page goes through clean and back to dirty, so the site is notified
    // again although the state has not changed.
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty, kClean, kDirty}));
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // Only the last status matters here: whatever Apply sends before it, the page must end clean.
    EXPECT_EQ(site->statuses.back(), kClean);
    kv::Bstr name;
    first->GetName(&name);
    EXPECT_EQ(name.View(), u"Кладка наружных стен");
}

TEST_F(JobLenPageTest, AGroupWithItsSubJobWritesOnlyTheSubJob)
{
    // Read before the page opens, so that the checks at the end compare with the values these jobs
    // really started with.
    int groupCrews = 0, secondCrews = 0;
    group->GetBrigadesQuantity(&groupCrews);
    second->GetBrigadesQuantity(&secondCrews);
    // Handing in the group along with its sub-job makes two objects, of which only the sub-job is
    // a leaf.
    Open({group.Get(), first.Get()});
    // Two objects: the name field belongs to no single job.
    EXPECT_FALSE(Enabled(P::IDC_NAME));
    kv::win::SetField(dlg, P::IDC_CREWS, u"4");
    EXPECT_EQ(page->Apply(), S_OK);
    int crews = 0;
    // The typed count must reach the chosen leaf only. The group is no leaf, and the second job
    // was not handed in, so both keep their counts.
    first->GetBrigadesQuantity(&crews);
    EXPECT_EQ(crews, 4);
    group->GetBrigadesQuantity(&crews);
    EXPECT_EQ(crews, groupCrews);
    second->GetBrigadesQuantity(&crews);
    EXPECT_EQ(crews, secondCrews);
}

TEST_F(JobLenPageTest, LeavesWithDifferentConstraintsKeepThem)
{
    first->SetSide(JS_NOT_EARLIER);
    second->SetSide(JS_NOT_LATER);
    Open({first.Get(), second.Get()});
    // The differing constraints combine to kMixed, whose item exists only in this case and has the
    // data -1.
    EXPECT_EQ(Selected(P::IDC_CONSTRAINT), (std::pair<std::u16string, int>{u"(не определено)", -1}));
    // Nothing was chosen, so Apply must not write the mixed marker over either job's constraint.
    EXPECT_EQ(page->Apply(), S_OK);
    JobSide side{};
    first->GetSide(&side);
    EXPECT_EQ(side, JS_NOT_EARLIER);
    second->GetSide(&side);
    EXPECT_EQ(side, JS_NOT_LATER);
}

TEST_F(JobLenPageTest, FixedStartTakesTheStartPickerAsItsConstraintDate)
{
    // For a fixed start ConstraintDateToWrite names the start picker as long as the constraint
    // date was not the one changed last.
    first->SetSide(JS_FIXED);
    Open({first.Get()});
    SYSTEMTIME chosen = recalctest::Date(2026, 4, 6, 8);
    SendMessageW(GetDlgItem(dlg, P::IDC_START), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&chosen));
    EXPECT_EQ(page->Apply(), S_OK);
    SYSTEMTIME constraint{};
    first->GetConstraintDate(&constraint);
    // Only the date part is compared; the time of day is left out.
    EXPECT_EQ(recalctest::DateText(constraint).substr(0, 10), "2026-04-06");
}

TEST_F(JobLenPageTest, RefusedFiguresAreNotWrittenAndKeepThePageOpen)
{
    // One row for each refused figure: the method that opens the field, the field, what is typed,
    // and the expected caption and field text afterwards. 150 lies outside 0 to 100, and 99
    // exceeds the volume of 10 set below.
    struct Case {
        int method;
        int field;
        const char16_t* typed;
        const char16_t* caption;
        const char16_t* shownAfter;
    } cases[] = {
        {2, P::IDC_PERCENT, u"150", u"Korvelt", u"0"},
        {1, P::IDC_PERFORMED_VOLUME, u"99", u"Ошибка", u"0"},
    };
    for (const Case& c : cases) {
        first->SetVolume(10);
        first->SetVolumeCalcType(c.method);
        first->SetCompletionPer(30);
        first->SetPerformedVolume(3);
        Open({first.Get()});
        // Clears the message log for each case, so exactly one box is expected each time. It also
        // means that the check after the loop sees the message of the last case.
        kv::win::ResetUser();
        kv::win::SetField(dlg, c.field, c.typed);
        EXPECT_NE(page->Apply(), S_OK) << c.method;
        ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u) << c.method;
        EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, c.caption);
        // The field falls back to 0, not to the job's stored 30 or 3.
        EXPECT_EQ(Text(c.field), c.shownAfter);
        // A refused Apply leaves the page dirty, so the edit still counts as pending.
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        // The stored figures are read from the job, as the field alone would not show whether
        // something was written.
        double percent = 0, performed = 0;
        first->GetCompletionPer(&percent);
        first->GetPerformedVolume(&performed);
        EXPECT_DOUBLE_EQ(percent, 30) << c.method;
        EXPECT_DOUBLE_EQ(performed, 3) << c.method;
        page->Deactivate();
    }
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"Объем выполненных работ не может превышать запланированный объем.");
}

TEST_F(JobLenPageTest, ExternalTaskChoosesAndUpdatesThroughTheSite)
{
    first->SetOuterJob(1);
    Open({first.Get()});
    ASSERT_TRUE(Enabled(P::IDC_OUTER_CHOOSE));
    kv::win::PressButton(dlg, P::IDC_OUTER_CHOOSE);
    // The chosen path must appear at once, and the choice counts as one change.
    EXPECT_EQ(Text(P::IDC_OUTER_PATH), u"/plans/ext.kvp");
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty}));
    kv::win::PressButton(dlg, P::IDC_OUTER_UPDATE);
    EXPECT_TRUE(site->updated);
    kv::Bstr path;
    // Apply is not called in this test, so the buttons alone must have brought the path into the
    // job.
    first->GetOuterJobFilePath(&path);
    EXPECT_EQ(path.View(), u"/plans/ext.kvp");

    // A site without the services changes nothing.
    page->Deactivate();
    site->outerHost = false;
    // Drops what the first half recorded; otherwise the check for silence below would see the old
    // status.
    site->statuses.clear();
    Open({first.Get()});
    kv::win::PressButton(dlg, P::IDC_OUTER_CHOOSE);
    EXPECT_TRUE(site->statuses.empty());
}

TEST_F(JobLenPageTest, AnObjectThatIsNoJobLeavesThePageQuiet)
{
    // The form is a valid COM object but no job, so the page has nothing to edit. Typing must then
    // not mark it dirty, and Apply still succeeds.
    Open(std::vector<IUnknown*>{plan.form.Get()});
    kv::win::SetField(dlg, P::IDC_NAME, u"x");
    EXPECT_TRUE(site->statuses.empty());
    EXPECT_EQ(page->Apply(), S_OK);
}

TEST_F(JobLenPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    first->SetCode(kv::Bstr(u"01-02"));
    first->SetUnit(kv::Bstr(u"м3"));
    first->SetVolume(12.5);
    // Method 1 is Volume, so the picture shows the performed volume as the open amount field.
    first->SetVolumeCalcType(1);
    first->SetPerformedVolume(4);
    Open({first.Get()});
    // Lets the pending messages run, painting among them, before the window is compared.
    kv::win::PumpMessages();
    std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/job_len_page.png", "job_len_page.png");
    // An empty text means that the pictures match; otherwise it says what differs.
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test

namespace osgard::pages::test {

TEST_F(JobLenPageTest, ThroughTheFrameANewDurationMovesTheFinish)
{
    kv::ComPtr<IClassFactory> durationFactory;
    kv::ClassObjectOf<P>(IID_IClassFactory, durationFactory.PutVoid());
    DWORD cookie = 0;
    // The frame creates its pages by class ID, so the page's class object is registered for this
    // process first. The cookie is needed to revoke it afterwards.
    ASSERT_EQ(CoRegisterClassObject(CLSID_QMJobLineJobLenPropPage, durationFactory, CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie),
              S_OK);
    SYSTEMTIME before{};
    first->GetFinishDate(&before);
    bool shown = false;
    // The handler must be in place before the frame is created, because that call is modal and
    // returns only after the handler has pressed OK.
    kv::win::OnDialog(u"Работа", [&](HWND frameWindow) {
        // #32770 is the window class of dialogs, by which the page is found inside the frame.
        HWND pageDialog = FindWindowExW(frameWindow, nullptr, u"#32770", nullptr);
        ASSERT_TRUE(pageDialog);
        // Set only after the page was found. A failed ASSERT leaves just the lambda, so the check
        // of this flag after the frame closes also catches a handler that never ran.
        shown = true;
        kv::win::SetField(pageDialog, P::IDC_DURATION, u"9");
        kv::win::PressButton(frameWindow, IDOK);
    });
    IUnknown* objects[] = {first.Get()};
    CLSID pages[] = {CLSID_QMJobLineJobLenPropPage};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Работа", 1, objects, 1, pages, 0, 0, nullptr), S_OK);
    CoRevokeClassObject(cookie);
    EXPECT_TRUE(shown);
    // The finish is read only after the commit, as it follows from the new duration and is not
    // typed itself.
    plan.Commit();
    SYSTEMTIME after{};
    first->GetFinishDate(&after);
    // The texts begin with year, month and day in that order, so comparing them as strings
    // compares the dates.
    EXPECT_GT(recalctest::DateText(after), recalctest::DateText(before));
}

}  // namespace osgard::pages::test
