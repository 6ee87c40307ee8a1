// The plan the work-order tests write from and load into: March 2011 on a
// round-the-clock calendar, a group of ten jobs for "Бригада 1" (numbers
// 1.1 to 1.10), one job for "Бригада 2" and one without performer.
#pragma once

#include "PlanFixture.h"
#include "TestFiles.h"
#include "exchange/PerformerData.h"
#include "exchange/excel/ExcelLayer.h"

#include "kvexcel/KeptWorkbooks.h"

#include <gtest/gtest.h>

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

namespace osgard::test {

// A progress bar of range 0..1000 and step 1, as the dialog sets it up.
inline HWND WorkOrderProgressBar()
{
    // The window is a popup without WS_VISIBLE, so nothing shows on screen. The handle belongs to
    // the caller, which destroys it after reading the position.
    HWND progress = CreateWindowExW(0, PROGRESS_CLASSW, u"", WS_POPUP, 0, 0, 100, 10, nullptr, nullptr, nullptr,
                                    nullptr);
    SendMessageW(progress, PBM_SETRANGE32, 0, 1000);
    // With a step of 1 each PBM_STEPIT moves the bar by one, so PBM_GETPOS reads as a count of
    // steps as long as it stays within 1000.
    SendMessageW(progress, PBM_SETSTEP, 1, 0);
    return progress;
}

inline std::string WorkOrderAnsi(const char16_t* text)
{
    return kv::ToAnsi(text);
}

class WorkOrderPlan : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetWindowManager();
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(recalctest::Date(2011, 3, 1, 8));
        plan.MakeRoundTheClock();
        kv::ComPtr<IPlanJobLine> group = plan.AddJob(u"Коробка", u"2");
        // Volumes grow with the number, 2.5 for the first job and 25 for the tenth, so a written
        // row can be told from its neighbours.
        for (int i = 1; i <= 10; ++i)
            AddJob((u"Кладка " + kv::FromUtf8(std::to_string(i))).c_str(), u"Бригада 1", 2.5 * i,
                   group.As<ILine>().Get());
        // The name looks like a formula on purpose: the writer has to put it into the sheet as
        // text.
        AddJob(u"=HYPERLINK(\"http://x\")", u"Бригада 2", 7);
        AddJob(u"Уборка", u"", 1);
        plan.Commit();
    }
    void TearDown() override
    {
        // Kept workbooks are reached through a freshly created application object and outlive the
        // test that left them open. Without this step they would add to the count a later test
        // reads from KeptWorkbooks().
        kv::ComPtr<IDispatch> application;
        if (CreateExcelApplication(application) == S_OK)
            if (auto kept = kv::ComPtr<IDispatch>(application).As<excel::IKeptWorkbooks>())
                kept->ForgetKeptWorkbooks();
        plan = {};
        kv::win::ResetWindowManager();
    }
    void AddJob(const char16_t* name, const char16_t* performer, double volume, ILine* parent = nullptr)
    {
        kv::ComPtr<IPlanJobLine> job = plan.AddJob(name, u"2", parent);
        // A failed assertion leaves this helper alone, not the caller, so SetUp goes on to the
        // next job.
        ASSERT_TRUE(job);
        job->SetUnit(kv::Bstr(u"м3"));
        job->SetVolume(volume);
        job->SetPerformer(kv::Bstr(performer));
    }
    PerformerData MarchData()
    {
        // The project starts on 1 March at 08:00; rounding down to the day gives 1 March 00:00,
        // and 30 days more give 31 March 00:00.
        PerformerData data(plan.form.Get());
        data.periodStart = MinutesFloorToDay(data.projectStart);
        data.periodFinish = data.periodStart + 30 * kPlanMinutesPerDay;
        data.orderNumber = "17";
        return data;
    }
    int KeptWorkbooks()
    {
        kv::ComPtr<IDispatch> application;
        EXPECT_EQ(CreateExcelApplication(application), S_OK);
        // Stays -1 when the application does not offer the interface, which keeps that failure
        // apart from a true count of zero.
        int count = -1;
        if (auto kept = kv::ComPtr<IDispatch>(application).As<excel::IKeptWorkbooks>())
            kept->CountKeptWorkbooks(&count);
        return count;
    }

    recalctest::CPlan plan;
    ScratchFolder scratch;
};

}  // namespace osgard::test
