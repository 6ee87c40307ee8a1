// The project cost page over a plan of the host's objects: the group with two
// leaf jobs of PageTest and a third top-level job, driven through
// IPropertyPage with a recording site.
#include "pages/ProjectPricePropPage.h"

#include "PictureCheck.h"
#include "ProjectPageFixture.h"

#include "idl/QMPlanningObjectsLibrary.h"
#include "pages/model/ProjectFigures.h"

#include <kvwin/commctrl.h>

namespace osgard::pages::test {

namespace {

using P = CProjectPricePropPage;

// Sets known figures on the jobs, opens the form and compares the page's fields with sums worked
// out by hand. Most tests fill in the plan before OpenForm, because the page reads it on
// activation. Changes made in the page are checked in the plan itself and in the site's record of
// status changes. The jobs play different parts: the group and the third job are top-level, while
// the first, second and third are leaves.
class ProjectPricePageTest : public ProjectPageTest<P> {
protected:
    // GDT_VALID marks the date as set. This only fills the control; a test that needs the page to
    // hear of a change sends the notification itself.
    void SetPicker(int id, const SYSTEMTIME& date)
    {
        SendMessageW(GetDlgItem(dlg, id), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&date));
    }
    // Costs on the top-level jobs, and others on the leaves below the group
    // that the totals must not count twice.
    void SetCosts()
    {
        // The group and the third job give 300.5 for cost, 11 for wages, 22 for materials, 33 for
        // machines and 5.75 for both kinds of labour together (4 + 1 + 0.5 + 0.25). The 999s make
        // a leaf counted by mistake easy to spot.
        struct {
            IPlanJobLine* job;
            double cost, wage, materials, machines, labour, labourMach;
        } const values[] = {
            {group.Get(), 100.5, 10, 20, 30, 4, 1},
            {third.Get(), 200, 1, 2, 3, 0.5, 0.25},
            {first.Get(), 999, 999, 999, 999, 999, 999},
        };
        for (const auto& v : values) {
            v.job->SetCost(v.cost);
            v.job->SetCostWage(v.wage);
            v.job->SetCostMaterials(v.materials);
            v.job->SetCostMachines(v.machines);
            v.job->SetLabour(v.labour);
            v.job->SetLabourMach(v.labourMach);
        }
    }
    // Earned-value cells on the leaves; the group's own values are not counted.
    void SetEarnedValues()
    {
        // The three leaves add up to 50 actual, 100 planned, 60 performed and 7.5 for users. The
        // group's 1000s would swamp these sums if they were counted.
        struct {
            IPlanJobLine* job;
            double actual, plannedBase, performedBase, users;
        } const values[] = {
            {first.Get(), 30, 50, 40, 5},
            {second.Get(), 20, 30, 20, 0},
            {third.Get(), 0, 20, 0, 2.5},
            {group.Get(), 1000, 1000, 1000, 1000},
        };
        for (const auto& v : values) {
            v.job->SetPerformedWorksActualCost(v.actual);
            v.job->SetPlanedWorksBaseCost(v.plannedBase);
            v.job->SetPerformedWorksBaseCost(v.performedBase);
            v.job->SetUsersCost(v.users);
        }
    }
    SYSTEMTIME ReportDateOf(IPlanJobLine* job)
    {
        SYSTEMTIME date{};
        job->GetReportDate(&date);
        return date;
    }
};

constexpr DWORD kDirty = PROPPAGESTATUS_DIRTY;
constexpr DWORD kClean = PROPPAGESTATUS_CLEAN;

}  // namespace

// Creates the pages through COM by class ID, as a host would, and not through the fixture's
// `page`.
TEST_F(ProjectPricePageTest, PagesAreRegisteredUnderTheirNames)
{
    struct Case {
        const char16_t* progId;
        CLSID clsid;
        const char16_t* title;
    } const cases[] = {
        {u"KVT.PlanObj.PlanProjectPricePropPage", CLSID_QMPlanProjectPricePropPage, u"Параметры"},
        {u"KVT.PlanObj.PlanProjectStatPropPage", CLSID_QMPlanProjectStatPropPage, u"Статистика"},
        {u"KVT.PlanObj.PlanResourcesPropPage", CLSID_QMPlanResourcesPropPage, u"Параметры"},
    };
    // Read before any page exists, so that a stray write by Apply shows up in the comparison at
    // the end of each case.
    kv::Bstr before;
    plan.form->GetName(&before);
    for (const Case& c : cases) {
        // Both the plain name and the one with the version suffix must lead to the same class.
        for (const std::u16string& name : {std::u16string(c.progId), std::u16string(c.progId) + u".1"}) {
            CLSID clsid{};
            ASSERT_EQ(CLSIDFromProgID(name.c_str(), &clsid), S_OK) << kv::ToUtf8(name);
            EXPECT_EQ(clsid, c.clsid) << kv::ToUtf8(name);
        }
        kv::ComPtr<IPropertyPage> other;
        ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IPropertyPage::iid, other.PutVoid()), S_OK);
        PROPPAGEINFO info{};
        ASSERT_EQ(other->GetPageInfo(&info), S_OK);
        EXPECT_EQ(std::u16string(info.pszTitle), c.title);
        // The caller owns the strings of PROPPAGEINFO. CoTaskMemFree accepts null, so a page may
        // leave some of them out.
        CoTaskMemFree(info.pszTitle);
        CoTaskMemFree(info.pszDocString);
        CoTaskMemFree(info.pszHelpFile);

        // No object, two objects, or an object that is no form: nothing is
        // shown and Apply writes nothing.
        IUnknown* two[] = {plan.form.Get(), plan.form.Get()};
        IUnknown* job[] = {first.Get()};
        // The form given twice tests the count alone, since each object would be valid by itself;
        // the single job tests the object's kind.
        const std::pair<ULONG, IUnknown**> sets[] = {{0, nullptr}, {2, two}, {1, job}};
        for (const auto& [count, objects] : sets) {
            ASSERT_EQ(other->SetObjects(count, objects), S_OK);
            RECT rc{0, 0, kWidth, kHeight};
            ASSERT_EQ(other->Activate(frame, &rc, TRUE), S_OK);
            HWND page = GetWindow(frame, GW_CHILD);
            for (int id : {P::IDC_NAME, P::IDC_TOTAL_COST}) {
                // The control IDs belong to the price page, so the other two pages are only put
                // through the calls.
                if (c.clsid == CLSID_QMPlanProjectPricePropPage) {
                    EXPECT_EQ(kv::win::GetField(page, id), u"") << count;
                }
            }
            EXPECT_EQ(other->Apply(), S_OK);
            // Ends the activation before the next set, so that the frame's first child is again
            // the dialog just made.
            other->Deactivate();
        }
        kv::Bstr name;
        plan.form->GetName(&name);
        EXPECT_EQ(name.View(), before.View()) << "the form's name was not written";
    }
}

TEST_F(ProjectPricePageTest, TotalsOfTheTopLevelJobsAndDurations)
{
    SetCosts();
    // A third top-level job: 100.5 + 200 + 50.25 makes the expected 350,75. Its other costs are
    // not set, so the remaining totals come from SetCosts alone.
    auto fourth = plan.AddJob(u"Кровля", u"1");
    fourth->SetCost(50.25);
    Open(std::vector<IUnknown*>{plan.form.Get()});
    EXPECT_EQ(Text(P::IDC_TOTAL_COST), u"350,75");
    EXPECT_EQ(Text(P::IDC_WAGES), u"11,00");
    EXPECT_EQ(Text(P::IDC_MATERIALS), u"22,00");
    EXPECT_EQ(Text(P::IDC_MACHINES), u"33,00");
    EXPECT_EQ(Text(P::IDC_LABOUR), u"5,75");
    EXPECT_DOUBLE_EQ(page->TotalCost(), 350.75);
    const SYSTEMTIME finish = plan.FormDate(u"FinishDate");
    EXPECT_EQ(Text(P::IDC_FINISH), DateText(finish));
    // The plan runs from Monday 2 March 08:00 to Friday 6 March 17:00 in a
    // calendar of five working days.
    EXPECT_EQ(recalctest::DateText(finish), "2026-03-06 17:00");
    // From 2 to 6 March both ends count, giving 5 calendar days, and with no weekend between them
    // also 5 working days.
    EXPECT_EQ(Text(P::IDC_CALENDAR_DAYS), u"5 кдн");
    EXPECT_EQ(Text(P::IDC_WORKING_DAYS), u"5 дн");
    page->Deactivate();
    // A second activation reads the same totals again.
    Open(std::vector<IUnknown*>{plan.form.Get()});
    EXPECT_EQ(Text(P::IDC_TOTAL_COST), u"350,75");
    EXPECT_DOUBLE_EQ(page->TotalCost(), 350.75);
    // Opening, closing and reopening must not report any change to the site.
    EXPECT_TRUE(site->statuses.empty());
}

TEST_F(ProjectPricePageTest, WorkingDurationCountsOnlyWorkingDays)
{
    // Stretch the finish over a weekend: Monday 08:00 to the next Tuesday 12:00.
    third->SetDuration(kv::Bstr(u"7"));
    plan.Commit();
    const SYSTEMTIME finish = plan.FormDate(u"FinishDate");
    ASSERT_EQ(recalctest::DateText(finish), "2026-03-10 17:00");
    OpenForm();
    // 2 to 10 March is 9 calendar days; without Saturday 7 and Sunday 8 it is 7 working days.
    EXPECT_EQ(Text(P::IDC_CALENDAR_DAYS), u"9 кдн");
    EXPECT_EQ(Text(P::IDC_WORKING_DAYS), u"7 дн");
}

TEST_F(ProjectPricePageTest, ReportDateSwitchWritesAtOnce)
{
    // Gives the jobs dates that the page did not write, so clearing the switch has something to
    // remove.
    for (IPlanJobLine* job : {group.Get(), first.Get(), second.Get(), third.Get()})
        job->SetReportDate(Day(2026, 3, 4, 23, 59));
    OpenForm();
    EXPECT_FALSE(Enabled(P::IDC_REPORT_DATE));
    kv::win::SetCheck(dlg, P::IDC_REPORT_SET, true);
    // No Apply has been called: the switch alone writes the form's property.
    EXPECT_EQ(plan.FormInt(u"IsReportDateSet"), 1);
    EXPECT_TRUE(Enabled(P::IDC_REPORT_DATE));
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty}));

    kv::win::SetCheck(dlg, P::IDC_REPORT_SET, false);
    EXPECT_EQ(plan.FormInt(u"IsReportDateSet"), 0);
    const SYSTEMTIME cleared = plan.FormDate(u"ReportDate");
    EXPECT_FALSE(common::SystemTimeIsSet(&cleared));
    // Clearing must reach the group and the leaves below it, not just the form.
    for (IPlanJobLine* job : {group.Get(), first.Get(), second.Get(), third.Get()}) {
        const SYSTEMTIME date = ReportDateOf(job);
        EXPECT_FALSE(common::SystemTimeIsSet(&date)) << recalctest::DateText(date);
    }
    EXPECT_FALSE(Enabled(P::IDC_REPORT_DATE));
    // The first switch reports dirty; the second adds clean and then dirty.
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty, kClean, kDirty}));
}

TEST_F(ProjectPricePageTest, ApplyPassesTheReportDateAt2359ToEveryJob)
{
    OpenForm();
    kv::win::SetCheck(dlg, P::IDC_REPORT_SET, true);
    // Picked with the time 10:30 on purpose: Apply keeps the day and moves the time to 23:59, the
    // end of the report day.
    SetPicker(P::IDC_REPORT_DATE, Day(2026, 3, 5, 10, 30));
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(recalctest::DateText(plan.FormDate(u"ReportDate")), "2026-03-05 23:59");
    for (IPlanJobLine* job : {group.Get(), first.Get(), second.Get(), third.Get()})
        EXPECT_EQ(recalctest::DateText(ReportDateOf(job)), "2026-03-05 23:59");
}

TEST_F(ProjectPricePageTest, ApplyWritesNameAndStartAndTheScheduleFollows)
{
    OpenForm();
    EXPECT_EQ(Text(P::IDC_NAME), u"План работ");
    kv::win::SetField(dlg, P::IDC_NAME, u"Жилой дом");
    SetPicker(P::IDC_START, Day(2026, 3, 9, 8, 0));
    // Tells the dialog of the new date, as the picker does when a user changes it.
    NMHDR change{GetDlgItem(dlg, P::IDC_START), UINT_PTR(P::IDC_START), UINT(DTN_DATETIMECHANGE)};
    SendMessageW(dlg, WM_NOTIFY, WPARAM(P::IDC_START), reinterpret_cast<LPARAM>(&change));
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty, kClean, kDirty}));
    // Starts a fresh record, so the next comparison covers only what Apply reports.
    site->statuses.clear();
    ASSERT_EQ(page->Apply(), S_OK);
    // Clean comes last, so the host is left with an unchanged page.
    EXPECT_EQ(site->statuses, (std::vector<DWORD>{kDirty, kClean}));
    kv::Bstr name;
    plan.form->GetName(&name);
    EXPECT_EQ(name.View(), u"Жилой дом");
    EXPECT_EQ(recalctest::DateText(plan.FormDate(u"StartDate")), "2026-03-09 08:00");
    // The committed change has moved the schedule with the start.
    plan.Commit();
    SYSTEMTIME start{};
    first->GetStartDate(&start);
    EXPECT_EQ(recalctest::DateText(start), "2026-03-09 08:00");
    // The start moved a week, from 2 to 9 March, and the finish with it, from Friday 6 to Friday
    // 13.
    EXPECT_EQ(recalctest::DateText(plan.FormDate(u"FinishDate")), "2026-03-13 17:00");
}

TEST_F(ProjectPricePageTest, EarnedValueWithoutAndWithReportDate)
{
    SetEarnedValues();
    OpenForm();
    // Without a report date the actual cost is 0 and the performed figure disabled.
    EXPECT_EQ(Text(P::IDC_EV_ACTUAL), u"0,00");
    EXPECT_EQ(Text(P::IDC_EV_PLANNED_BASE), u"100,00");
    EXPECT_EQ(Text(P::IDC_EV_PERFORMED), u"60,00");
    EXPECT_FALSE(Enabled(P::IDC_EV_PERFORMED));
    // With the actual cost at 0 nothing is taken off the performed figure, so the two fields show
    // the same 60,00.
    EXPECT_EQ(Text(P::IDC_EV_SCHEDULE_VAR), Text(P::IDC_EV_PERFORMED));
    EXPECT_EQ(Text(P::IDC_EV_TO_GO), u"0,00") << "no base plan";
    EXPECT_EQ(Text(P::IDC_USERS_COST), u"7,50");
    page->Deactivate();

    plan.form.Get();
    // Added while the page is inactive, so the next activation reads it. Its cost of 200 is the
    // budget behind the to-go, forecast and index figures checked below.
    AddBasePlan(Day(2026, 3, 2, 8), Day(2026, 3, 6, 17), 200);
    kv::ComPtr<_IData> flag;
    // Sets the flag in the form's data directly, not through the check box, so the page has to
    // pick it up on activation.
    ASSERT_TRUE(GetFormPropertyData(plan.form.Get(), u"IsReportDateSet", flag.GetAddressOf()));
    flag->put_Int(1);
    OpenForm();
    // The inputs are the leaves' sums 50, 100 and 60, then the base plan's cost. Only the two
    // forecast values are taken from the result; the other expected numbers are written out.
    const EarnedValueFigures expected = ComputeEarnedValue({50, 100, 60, 200, true, 0});
    // Worked from 50, 100, 60 and 200: 60 - 100 = -40, 60 - 50 = 10, 60 / 100 = 0.6 and 60 / 50 =
    // 1.2. The to-go figure is (200 - 60) / (200 - 50) = 140 / 150, shown as 0,93.
    struct {
        int id;
        double value;
    } const shown[] = {
        {P::IDC_EV_ACTUAL, 50},
        {P::IDC_EV_PLANNED_BASE, 100},
        {P::IDC_EV_PERFORMED, 60},
        {P::IDC_EV_COST_VAR, -40},
        {P::IDC_EV_SCHEDULE_VAR, 10},
        {P::IDC_EV_TO_GO, 0.93},
        {P::IDC_EV_SCHEDULE_IDX, 0.6},
        {P::IDC_EV_COST_IDX, 1.2},
        {P::IDC_EV_FORECAST, expected.forecast},
        {P::IDC_EV_FORECAST_VAR, expected.forecastVariance},
    };
    for (const auto& s : shown)
        EXPECT_EQ(Text(s.id), MoneyText(s.value)) << s.id;
    EXPECT_TRUE(Enabled(P::IDC_EV_PERFORMED));
}

TEST_F(ProjectPricePageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    SetCosts();
    SetEarnedValues();
    // Written to the form before the page opens, so the name in the picture comes from the plan.
    plan.form->SetName(u"Жилой дом");
    OpenForm();
    // Lets pending paint messages through before the frame is compared.
    kv::win::PumpMessages();
    const std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/project_price_page.png",
        "project_price_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
