// The project statistics page over the plan of ProjectPageTest.
#include "pages/ProjectStatPropPage.h"

#include "PictureCheck.h"
#include "ProjectPageFixture.h"

#include "pages/model/ProjectFigures.h"

#include <kvcom/clock.h>

namespace osgard::pages::test {

namespace {

using P = CProjectStatPropPage;

// Fills the fixture's plan with completion, costs, a name or a base plan, opens the statistics
// page over it and compares the text of its fields with the expected strings. The plan is changed
// before OpenForm(), because the expected texts are those of the plan at opening. A test that
// opens the page twice calls Deactivate() in between.
class ProjectStatPageTest : public ProjectPageTest<P> {
protected:
    // The group takes a percent of its own because the page counts it too: the expected total is 4
    // for one group and three jobs. The trailing underscores keep the parameters from hiding the
    // fixture's members.
    void SetPercents(double group_, double first_, double second_, double third_)
    {
        group->SetCompletionPer(group_);
        first->SetCompletionPer(first_);
        second->SetCompletionPer(second_);
        third->SetCompletionPer(third_);
    }
};

}  // namespace

TEST_F(ProjectStatPageTest, CountsDatesAndNothingWritten)
{
    struct Case {
        const char* what;
        double percents[4];  // group, first, second, third
        const char16_t *notStarted, *running, *complete, *actualStart, *actualFinish;
    } const cases[] = {
        {"nothing started", {0, 0, 0, 0}, u"4", u"0", u"0", u"НД", u"НД"},
        {"some running", {25, 0, 50, 100}, u"1", u"2", u"1", u"02.03.2026", u"НД"},
        // The last job met in tree order is complete, but not every job.
        {"the last job complete", {50, 100, 0, 100}, u"1", u"1", u"2", u"02.03.2026", u"НД"},
        {"everything complete", {100, 100, 100, 100}, u"0", u"0", u"4", u"02.03.2026", u"06.03.2026"},
    };
    // A line at 0 counts as not started, at 100 as complete and in between as running. With {25,
    // 0, 50, 100} that gives 1, 2 and 1, the group being one of the two running. The actual start
    // shows once something has progress, while the actual finish waits until all four are
    // complete.
    for (const Case& c : cases) {
        SetPercents(c.percents[0], c.percents[1], c.percents[2], c.percents[3]);
        OpenForm();
        EXPECT_EQ(Text(P::IDC_NOT_STARTED), c.notStarted) << c.what;
        EXPECT_EQ(Text(P::IDC_RUNNING), c.running) << c.what;
        EXPECT_EQ(Text(P::IDC_COMPLETE), c.complete) << c.what;
        EXPECT_EQ(Text(P::IDC_TOTAL), u"4") << c.what;
        EXPECT_EQ(Text(P::IDC_START), u"02.03.2026") << c.what;
        EXPECT_EQ(Text(P::IDC_FINISH), u"06.03.2026") << c.what;
        EXPECT_EQ(Text(P::IDC_ACTUAL_START), c.actualStart) << c.what;
        EXPECT_EQ(Text(P::IDC_ACTUAL_FINISH), c.actualFinish) << c.what;
        EXPECT_EQ(Text(P::IDC_DAYS), u"5 дней") << c.what;
        EXPECT_EQ(page->Apply(), S_OK);
        page->Deactivate();
    }
    EXPECT_TRUE(site->statuses.empty()) << "the page never marks itself dirty";
}

TEST_F(ProjectStatPageTest, CompletionWeightedByWorkingTime)
{
    // 5 days of 8 working hours and 3 of them, with 2 of them in the third job: 80 hours.
    first->SetPerformedMinutes(20 * 60);
    second->SetPerformedMinutes(0);
    third->SetPerformedMinutes(0);
    // The costs of the three jobs add up to 100 + 50.5 + 10 = 160.5, shown as 160,50.
    first->SetCost(100);
    second->SetCost(50.5);
    third->SetCost(10);
    first->SetResidualCost(60);
    first->SetPerformedCost(40);
    OpenForm();
    int64_t planned = 0;
    for (IPlanJobLine* job : {first.Get(), second.Get(), third.Get()}) {
        SYSTEMTIME start{}, finish{};
        job->GetStartDate(&start);
        job->GetFinishDate(&finish);
        planned += common::DateDiffMinutes(common::DateFromSystemTime(finish), common::DateFromSystemTime(start));
    }
    // Percent is weighed against working time, so the jobs must span some time before a positive
    // percent means anything.
    ASSERT_GT(planned, 0);
    const std::u16string percent = Text(P::IDC_PERCENT);
    EXPECT_EQ(percent.back(), u'%');
    EXPECT_GT(std::stoi(kv::ToUtf8(percent)), 0);
    EXPECT_EQ(Text(P::IDC_COST), u"160,50");
    EXPECT_EQ(Text(P::IDC_COST_LEFT), u"60,00");
    EXPECT_EQ(Text(P::IDC_COST_ACTUAL), u"40,00");
}

TEST_F(ProjectStatPageTest, BasePlanAndDeviations)
{
    OpenForm();
    for (int id : {P::IDC_BASE_START, P::IDC_BASE_FINISH, P::IDC_BASE_DAYS, P::IDC_BASE_COST})
        EXPECT_EQ(Text(id), u"НД") << id;
    // Without a base plan the deviations are zero rather than unknown, and their unit is the short
    // "дн"; with one, the same zero reads "0 дней".
    for (int id : {P::IDC_START_DEVIATION, P::IDC_FINISH_DEVIATION, P::IDC_DAYS_DEVIATION})
        EXPECT_EQ(Text(id), u"0 дн") << id;
    EXPECT_EQ(Text(P::IDC_COST_DEVIATION), u"0,00");
    page->Deactivate();

    // The base plan started the Thursday before and finished the Wednesday before.
    third->SetCost(500);
    // Deviations are plan minus base, in working days. From Thursday 26 February to Monday 2 March
    // is 2 days, as the weekend is skipped, and the base itself lasts 5 days like the plan. The
    // costs give 500 - 300 = 200.
    AddBasePlan(Day(2026, 2, 26, 8), Day(2026, 3, 4, 17), 300);
    OpenForm();
    EXPECT_EQ(Text(P::IDC_BASE_START), u"26.02.2026");
    EXPECT_EQ(Text(P::IDC_BASE_FINISH), u"04.03.2026");
    EXPECT_EQ(Text(P::IDC_START_DEVIATION), u"2 дней");
    EXPECT_EQ(Text(P::IDC_FINISH_DEVIATION), u"2 дней");
    EXPECT_EQ(Text(P::IDC_BASE_DAYS), u"5 дней");
    EXPECT_EQ(Text(P::IDC_DAYS_DEVIATION), u"0 дней");
    EXPECT_EQ(Text(P::IDC_BASE_COST), u"300,00");
    EXPECT_EQ(Text(P::IDC_COST_DEVIATION), u"200,00");
}

TEST_F(ProjectStatPageTest, TitleCarriesTheCutName)
{
    const std::u16string name(40, u'Д');
    plan.form->SetName(name.c_str());
    OpenForm();
    EXPECT_EQ(Text(P::IDC_TITLE), StatisticsTitle(name));
    // The expected title comes from StatisticsTitle() itself, so the fixed length is what pins the
    // cut of a 40-letter name.
    EXPECT_EQ(Text(P::IDC_TITLE).size(), 45u);
}

TEST_F(ProjectStatPageTest, PictureMatchesTheReference)
{
    common::test::InstallDrawing();
    SYSTEMTIME today = Day(2026, 3, 4, 12);
    // A fixed clock keeps the picture from depending on the day the test runs.
    KvFixClock(&today);
    SetPercents(25, 0, 50, 100);
    plan.form->SetName(u"Жилой дом");
    AddBasePlan(Day(2026, 2, 26, 8), Day(2026, 3, 4, 17), 300);
    OpenForm();
    kv::win::PumpMessages();
    const std::string problem = common::test::CompareWithReference(
        frame, std::string(KV_SOURCE_DIR) + "/planobjects/pages/tests/render/project_stat_page.png",
        "project_stat_page.png");
    EXPECT_TRUE(problem.empty()) << problem;
}

}  // namespace osgard::pages::test
