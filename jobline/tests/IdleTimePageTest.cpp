// The idle-time page on a job line: what it shows with and without a start
// date, its buttons, the periods it adds, changes and deletes through the
// scripted "Простой" dialog, and what Apply leaves in the job line.
#include "IdleTimePageScript.h"
#include "IdleTimePropPage.h"
#include "TestSupport.h"

#include "ListViewReading.h"
#include "PictureCheck.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvwin/olectl.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

namespace brask::test {
namespace {

// Year and month stay zero, so the result is an offset from the job's start and not a calendar
// date.
SYSTEMTIME Duration(WORD days, WORD hours = 0, WORD minutes = 0)
{
    SYSTEMTIME r{};
    r.wDay = days;
    r.wHour = hours;
    r.wMinute = minutes;
    return r;
}

// Holds one page and one job line for each test. A test first fills the job, then calls Open,
// works the page through its controls, and compares what Apply wrote with Stored.
class IdleTimePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        kv::win::SetMessageBoxEcho(false);
        frame = CreateWindowExW(0, u"STATIC", u"", WS_POPUP | WS_VISIBLE, 0, 0, 522, 322, nullptr, nullptr, nullptr,
                                nullptr);
        CIdleTimePropPage* p = nullptr;
        ASSERT_EQ(kv::CreateObject(&p), S_OK);
        // Attach takes over the reference CreateObject handed out, so clearing the pointer in
        // TearDown gives it back.
        page.Attach(p);
        job = NewJobLine();
    }
    void TearDown() override
    {
        // The page is deactivated and released while the window manager still has its windows;
        // only then is the manager reset.
        page->Deactivate();
        page = nullptr;
        kv::win::ResetWindowManager();
    }

    // The order matters: the page gets its objects before it is activated, and its dialog can be
    // looked up only once Activate has made it a child of the frame. The job has to be filled
    // before this call.
    void Open(std::vector<IUnknown*> objects)
    {
        ASSERT_EQ(page->SetObjects(ULONG(objects.size()), objects.data()), S_OK);
        RECT rc{0, 0, 522, 322};
        ASSERT_EQ(page->Activate(frame, &rc, TRUE), S_OK);
        page->Show(SW_SHOW);
        dlg = GetWindow(frame, GW_CHILD);
        list = GetDlgItem(dlg, CIdleTimePropPage::IDC_PERIODS);
    }
    void Open() { Open({static_cast<IPlanJobLine*>(job.Get())}); }

    std::u16string Text(int id)
    {
        char16_t text[128] = {};
        GetWindowTextW(GetDlgItem(dlg, id), text, 128);
        return text;
    }
    std::vector<std::u16string> Row(int row)
    {
        return {common::test::ListItemText(list, row, 0), common::test::ListItemText(list, row, 1),
                common::test::ListItemText(list, row, 2)};
    }
    void Select(std::initializer_list<int> rows) { common::test::SelectRows(list, rows); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(dlg, id)) != FALSE; }

    // Presses `button` with the "Простой" dialog answered by setting its two
    // pickers and pressing OK.
    void Period(int button, SYSTEMTIME start, SYSTEMTIME finish)
    {
        // The answer is registered before the button is pressed, since the press opens the dialog
        // and waits for it. 209 is the start picker and 210 the finish picker. The records are
        // captured by value, so the callback holds its own copies.
        kv::win::OnDialog(u"Простой", [=](HWND d) {
            SendMessageW(GetDlgItem(d, 209), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
            SendMessageW(GetDlgItem(d, 210), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&finish));
            kv::win::PressButton(d, IDOK);
        });
        kv::win::PressButton(dlg, button);
        kv::win::PumpMessages();
    }

    // Reads the job line and not the page, so it shows only what has been applied. Both bounds are
    // converted to minutes from the job's start; the type is fetched but not compared.
    std::vector<std::pair<int64_t, int64_t>> Stored()
    {
        int count = 0;
        job->GetIdleTimesCount(&count);
        std::vector<std::pair<int64_t, int64_t>> periods;
        for (int i = 0; i < count; ++i) {
            SYSTEMTIME s{}, f{};
            int type = 0;
            job->GetIdleTime(i, &s, &f, &type);
            periods.emplace_back(MinutesOfDuration(s), MinutesOfDuration(f));
        }
        return periods;
    }

    HWND frame = nullptr, dlg = nullptr, list = nullptr;
    kv::ComPtr<CIdleTimePropPage> page;
    kv::ComPtr<CJobLine> job;
};

using Texts = std::vector<std::u16string>;

// Stored offsets are shown as dates counted from the start: 1 March plus 1 day is 02.03.2026, plus
// 2 days 03.03.2026.
TEST_F(IdleTimePageTest, WithAStartDatePeriodsShowAsDatesAfterIt)
{
    job->SetStartDate(SYSTEMTIME{2026, 3, 0, 1, 9, 0, 0, 0});
    job->SetFinishDate(SYSTEMTIME{2026, 3, 0, 20, 18, 0, 0, 0});
    job->AddIdleTime(Duration(1), Duration(2), 1);
    Open();
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(Row(0), (Texts{u"1", u"02.03.2026", u"03.03.2026"}));
    EXPECT_EQ(Text(CIdleTimePropPage::IDC_START_DATE), u"01.03.2026");
    EXPECT_EQ(Text(CIdleTimePropPage::IDC_END_DATE), u"20.03.2026");
    // The page keeps the period as 2 March 09:00 to 3 March 09:00: the same
    // period written back.
    Period(CIdleTimePropPage::IDC_ADD, SYSTEMTIME{2026, 3, 0, 5, 9, 0, 0, 0}, SYSTEMTIME{2026, 3, 0, 5, 18, 0, 0, 0});
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    EXPECT_EQ(page->Apply(), S_OK);
    // The added dates come back as offsets from 1 March 09:00: 5 March 09:00 is 4 * 1440 = 5760
    // minutes, and 18:00 is 540 minutes later. The first period returns to 1440 and 2880
    // unchanged.
    EXPECT_EQ(Stored(), (std::vector<std::pair<int64_t, int64_t>>{{1440, 2880}, {4 * 1440, 4 * 1440 + 540}}));
}

// With no start date there is nothing to add the offsets to, so the rows show the durations
// themselves. Opening the page alone must not make it dirty.
TEST_F(IdleTimePageTest, WithoutAStartDatePeriodsAreDurationsAndTheLabelsZero)
{
    job->AddIdleTime(Duration(1, 2), Duration(2), 0);
    Open();
    EXPECT_EQ(Row(0), (Texts{u"1", u"1 дн 02:00", u"2 дн 00:00"}));
    EXPECT_EQ(Text(CIdleTimePropPage::IDC_START_DATE), u"0дн");
    EXPECT_EQ(Text(CIdleTimePropPage::IDC_END_DATE), u"0дн");
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

TEST_F(IdleTimePageTest, ButtonsFollowTheSelection)
{
    // Gives the periods 1 to 2, 3 to 4 and 5 to 6 days, which do not touch, so the list has the
    // rows 0, 1 and 2.
    for (int d = 1; d <= 5; d += 2)
        job->AddIdleTime(Duration(WORD(d)), Duration(WORD(d + 1)), 0);
    Open();
    struct Case {
        const char* name;
        std::initializer_list<int> rows;
        bool change, remove;
    } const cases[] = {
        {"none", {}, false, false},
        {"one", {1}, true, true},
        {"two", {0, 2}, false, true},
    };
    // Changing needs exactly one selected row, deleting at least one, and adding does not depend
    // on the selection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.rows);
        EXPECT_EQ(Enabled(CIdleTimePropPage::IDC_CHANGE), c.change);
        EXPECT_EQ(Enabled(CIdleTimePropPage::IDC_DELETE), c.remove);
        EXPECT_TRUE(Enabled(CIdleTimePropPage::IDC_ADD));
    }
}

TEST_F(IdleTimePageTest, ApplyWritesThePeriodsAndTheDelayShown)
{
    // Five days of duration put the job's finish at 7200 minutes, the bound that the last part of
    // this test runs into.
    job->SetDurationTime(Duration(5));
    job->AddIdleTime(Duration(1), Duration(2), 2);
    job->AddIdleTime(Duration(3), Duration(4), 2);
    Open();
    // Added before the first, the second deleted, the first changed.
    Period(CIdleTimePropPage::IDC_ADD, Duration(0), Duration(0, 12));
    // The added period sorts to the front, so the rows are now 0 to 12 hours, 1 to 2 days and 3 to
    // 4 days. Row 2 is removed first, which leaves row 1 in place for the change that follows.
    Select({2});
    kv::win::PressButton(dlg, CIdleTimePropPage::IDC_DELETE);
    Select({1});
    Period(CIdleTimePropPage::IDC_CHANGE, Duration(1), Duration(2, 6));
    SetWindowTextW(GetDlgItem(dlg, CIdleTimePropPage::IDC_DELAY), u"3");
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_EQ(page->Apply(), S_OK);
    // The changed period ends at 2 days 6 hours, 2 * 1440 + 360 = 3240 minutes.
    EXPECT_EQ(Stored(), (std::vector<std::pair<int64_t, int64_t>>{{0, 720}, {1440, 2 * 1440 + 360}}));
    SYSTEMTIME delay{};
    job->GetDelay(&delay);
    EXPECT_EQ(delay.wDay, 3);
    // A successful Apply clears the dirty state, so the refused addition below can be shown not to
    // set it again.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // A period past the job's finish is refused and changes nothing.
    Period(CIdleTimePropPage::IDC_ADD, Duration(6), Duration(7));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
}

// 70000 days do not fit the WORD that holds them. Apply fails, tells the user once and leaves the
// job's delay at zero.
TEST_F(IdleTimePageTest, ADelayOutOfRangeIsRefusedWithAMessage)
{
    Open();
    SetWindowTextW(GetDlgItem(dlg, CIdleTimePropPage::IDC_DELAY), u"70000");
    EXPECT_EQ(page->Apply(), E_INVALIDARG);
    EXPECT_EQ(kv::win::MessageBoxLog().size(), 1u);
    SYSTEMTIME delay{};
    job->GetDelay(&delay);
    EXPECT_EQ(delay.wDay, 0);
}

TEST_F(IdleTimePageTest, WithoutExactlyOneJobTheLabelsAreEmptyAndTheControlsDisabled)
{
    auto other = NewJobLine();
    // Two jobs stand for any selection the page cannot edit. Apply still succeeds, as there is
    // nothing to write.
    Open({static_cast<IPlanJobLine*>(job.Get()), static_cast<IPlanJobLine*>(other.Get())});
    for (int id : {CIdleTimePropPage::IDC_JOB_NAME, CIdleTimePropPage::IDC_START_DATE, CIdleTimePropPage::IDC_END_DATE})
        EXPECT_EQ(Text(id), u"");
    for (int id : {CIdleTimePropPage::IDC_ADD, CIdleTimePropPage::IDC_CHANGE, CIdleTimePropPage::IDC_DELETE,
                   CIdleTimePropPage::IDC_DELAY, CIdleTimePropPage::IDC_PERIODS})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(page->Apply(), S_OK);
}

TEST_F(IdleTimePageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    job->SetName(kv::Bstr(u"Монтаж каркаса"));
    job->SetStartDate(SYSTEMTIME{2026, 3, 0, 1, 9, 0, 0, 0});
    job->SetFinishDate(SYSTEMTIME{2026, 3, 0, 20, 18, 0, 0, 0});
    job->AddIdleTime(Duration(1), Duration(2), 0);
    job->AddIdleTime(Duration(4, 3), Duration(6), 0);
    job->SetDelay(Duration(2));
    Open();
    Select({1});
    // Pending messages are handled before the comparison, so the picture includes the selected row
    // and the button states that follow from it.
    kv::win::PumpMessages();
    std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/jobline/tests/render/idle_time_page.png", "idle_time_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

TEST_F(IdleTimePageTest, InAPropertyFrameOkWritesTheAddedPeriod)
{
    common::test::InstallDrawing();
    kv::ComPtr<IClassFactory> factory;
    // OleCreatePropertyFrame is given only the page's CLSID, so the class object has to be
    // registered for this process before the call and revoked at the end.
    kv::ClassObjectOf<CIdleTimePropPage>(IID_IClassFactory, factory.PutVoid());
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_QMIdleTimePropPage, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                    &cookie),
              S_OK);
    job->SetDurationTime(Duration(5));
    job->AddIdleTime(Duration(1), Duration(2), 0);
    // Stays in place if the frame callback never gets as far as the comparison, which makes the
    // test fail.
    std::string problem = "the frame was not shown";
    // This parameter is the property frame's own window and hides the fixture's member of the same
    // name, which this test leaves without a page.
    kv::win::OnDialog(u"Работа", [&](HWND frame) {
        HWND pageDialog = FindWindowExW(frame, nullptr, u"#32770", nullptr);
        ASSERT_TRUE(pageDialog);
        // The inner script is set up while the frame is open, just before the Add button brings up
        // the period dialog.
        kv::win::OnDialog(u"Простой", [](HWND d) {
            SYSTEMTIME start = Duration(3), finish = Duration(3, 12);
            SendMessageW(GetDlgItem(d, 209), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&start));
            SendMessageW(GetDlgItem(d, 210), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&finish));
            kv::win::PressButton(d, IDOK);
        });
        kv::win::PressButton(pageDialog, CIdleTimePropPage::IDC_ADD);
        kv::win::PumpMessages();
        problem = common::test::CompareWithReference(
            frame, std::string(KV_SOURCE_DIR) + "/jobline/tests/render/idle_time_frame.png", "idle_time_frame.png");
        // OK makes the frame apply its page before closing, so the test never calls Apply itself.
        kv::win::PressButton(frame, IDOK);
    });
    IUnknown* objects[] = {static_cast<IPlanJobLine*>(job.Get())};
    CLSID pages[] = {CLSID_QMIdleTimePropPage};
    EXPECT_EQ(OleCreatePropertyFrame(nullptr, 0, 0, u"Работа", 1, objects, 1, pages, 0, 0, nullptr), S_OK);
    EXPECT_TRUE(problem.empty()) << problem;
    // The period already in the job is kept, and the added one runs from 3 * 1440 = 4320 to 5040
    // minutes.
    EXPECT_EQ(Stored(), (std::vector<std::pair<int64_t, int64_t>>{{1440, 2880}, {3 * 1440, 3 * 1440 + 720}}));
    CoRevokeClassObject(cookie);
}

TEST(IdleTimePageRegistration, LeavesTheJobLinesOwnKeyAlone)
{
    const std::string before = kv::RegistryFile();
    // The process id in the name keeps test runs going on at the same time from sharing one
    // registry file.
    auto file = std::filesystem::temp_directory_path() / ("kvidle-" + std::to_string(::getpid()) + ".reg");
    std::filesystem::remove(file);
    kv::RegistrySetFile(file.string());
    const char16_t* lineCLSID = u"{EB504534-2A05-4353-B7F2-FA2C4EA69D5E}";
    // These two values stand for a job line that is already registered. The page's script works
    // under the same KVT.PlanJobLine key, so unregistering the page must not take them along.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"KVT.PlanJobLine\\CLSID", u"", lineCLSID));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"KVT.PlanJobLine\\CurVer", u"", u"KVT.PlanJobLine.1"));
    const std::vector<kv::ScriptReplacement> module{{u"MODULE", u"/lib/Brask.so"}};
    std::u16string value;
    // The second round shows that the page can be registered again after removal, and that the job
    // line's values outlast both rounds.
    for (bool registering : {true, false, true, false}) {
        SCOPED_TRACE(registering ? "registered" : "unregistered");
        ASSERT_EQ(kv::RegistrarRun(kIdleTimePageScript, registering, module, false), S_OK);
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, u"KVT.PlanJobLine\\CLSID", u"", value));
        EXPECT_EQ(value, lineCLSID);
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, u"KVT.PlanJobLine\\CurVer", u"", value));
        EXPECT_EQ(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"KVT.PlanJobLine.IdleTimePropPage"), registering);
        // The read must succeed exactly when the page is registered, so its result is compared
        // with the flag.
        EXPECT_EQ(kv::RegReadString(HKEY_CLASSES_ROOT, u"CLSID\\{84B7A5E4-E8CF-4142-BA14-0AE4D770732D}\\ProgID", u"",
                                    value),
                  registering);
        // After unregistering, the read has failed and value says nothing about the ProgID, so it
        // is compared only when registered.
        if (registering)
            EXPECT_EQ(value, u"KVT.PlanJobLine");
    }
    // The earlier registry file is put back before the temporary one is deleted, so later tests do
    // not go on using a removed file.
    kv::RegistrySetFile(before);
    std::filesystem::remove(file);
    std::filesystem::remove(file.string() + ".lock");
}

}  // namespace
}  // namespace brask::test
