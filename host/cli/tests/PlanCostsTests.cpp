// The costs of the sample plan in the test's own process: every job's daily
// cost distribution against its cost, for each way of charging its
// resources, and the performance columns of a plan saved and opened again.
#include "ComTools.h"
#include "DemoPlan.h"
#include "Edits.h"
#include "PlanSession.h"
#include "Schedule.h"
#include "Text.h"

#include "idl/ResourceData.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

namespace korvelt {
namespace {

// Line type names as the plan's type table knows them; SubLinesOfType looks each one up by this
// text.
const char16_t* const kResourceTypes[] = {u"Материал", u"Машина", u"Затраты", u"Доп_затраты"};

std::vector<kv::ComPtr<ILine>> SubLinesOfType(PlanSession& plan, ILine* holder, const char16_t* typeName)
{
    // A type name that is not found gives an empty list and not an error, so a loop over the
    // result passes without checking anything. The tests guard against that with a counter or a
    // size check.
    kv::ComPtr<ILineTypeInfo> info;
    GUID type{};
    if (FAILED(plan.Types()->GetLineTypeInfoByName(typeName, &info)) || !info || FAILED(info->GetTypeID(&type)))
        return {};
    return SubLines(holder, type, true);
}

double DistributedCost(ILine* job)
{
    // A job without the distribution cell, or with one of another interface, counts as 0 and so
    // fails against the positive cost the test requires.
    auto data = CellData(job, u"DaysCostDistribution");
    kv::ComPtr<IDaysCostDistribution> days;
    double total = 0;
    if (data && SUCCEEDED(data.As(&days)) && days)
        days->GetTotal(&total);
    return total;
}

std::string CsvOf(const PlanSession& plan)
{
    // open_memstream allocates the buffer and sets the pointer and size, which are final only once
    // the stream is closed. The text is therefore copied after fclose, and the buffer is then
    // released with free.
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    PrintCsv(ReadSchedule(plan), out);
    std::fclose(out);
    std::string csv(text, size);
    std::free(text);
    return csv;
}

TEST(PlanCosts, DailyCostsOfEveryJobSumToItsCostInEveryChargingMode)
{
    PlanSession plan;
    const SYSTEMTIME start = *ParseDate("2027-03-01");
    plan.CreateNew(start);
    BuildDemoPlan(plan, start);
    for (int charging : {0, 1, 2}) {
        SCOPED_TRACE("CostCharging " + std::to_string(charging));
        for (const auto& job : plan.JobLines())
            for (const char16_t* type : kResourceTypes)
                for (const auto& line : SubLinesOfType(plan, job.Get(), type))
                    SetCell(line.Get(), "CostCharging", std::to_string(charging));
        // One recalculation after all the lines are switched, so the costs read below belong to a
        // single charging mode.
        plan.Recalculate();
        int withLabour = 0;
        for (const auto& job : plan.JobLines()) {
            // Only simple jobs are compared; groups are left out.
            if (PlanSession::IsGroup(job.Get()))
                continue;
            const double cost = CellDouble(job.Get(), u"Cost");
            // Without this, a job whose cost and distribution were both 0 would pass the next
            // check.
            EXPECT_GT(cost, 0) << JobNumber(job.Get());
            // The tolerance is a hundredth plus a share that grows with the cost, to allow for
            // rounding in the sum over days: for a cost of 1000000 it is 0.011.
            EXPECT_NEAR(DistributedCost(job.Get()), cost, 0.01 + cost * 1e-9) << JobNumber(job.Get());
            // The sample plan's labour: one priced line a job at most.
            for (const auto& labour : SubLinesOfType(plan, job.Get(), u"Затраты")) {
                // Labour is priced per unit of the job's volume with no rate in between: a price
                // of 50 and a volume of 10 give a wage of 500.
                const double wage = CellDouble(labour.Get(), u"Price") * CellDouble(job.Get(), u"Volume");
                if (wage == 0)
                    continue;
                ++withLabour;
                EXPECT_NEAR(CellDouble(job.Get(), u"CostWage"), wage, 0.005) << JobNumber(job.Get());
            }
        }
        // Shows that the wage check above ran at least once in this mode.
        EXPECT_GT(withLabour, 0);
    }
}

// The texts that name a resource kind.
std::string KindOf(ILine* line)
{
    // The price is part of the key, so the same material at two prices makes two kinds, each
    // expected on a line of its own in the resource list.
    return CellText(line, u"Code") + "|" + CellText(line, u"Name") + "|" + CellText(line, u"Unit") + "|" +
           std::to_string(CellDouble(line, u"Price"));
}

TEST(PlanCosts, ResourceListsSumTheJobLinesThatNameThem)
{
    PlanSession plan;
    const SYSTEMTIME start = *ParseDate("2027-03-01");
    plan.CreateNew(start);
    BuildDemoPlan(plan, start);
    const struct {
        const char16_t* dataSet;
        const char16_t* type;
    } lists[] = {{u"Машины", u"Машина"}, {u"Материалы", u"Материал"}};
    for (const auto& list : lists) {
        SCOPED_TRACE(kv::ToUtf8(list.dataSet));
        // Quantity and cost of each kind over the jobs: rate times the job's volume, times the price.
        std::map<std::string, std::pair<double, double>> expected;
        for (const auto& job : plan.JobLines())
            for (const auto& line : SubLinesOfType(plan, job.Get(), list.type)) {
                // For example, a rate of 2 on a volume of 10 at a price of 5 adds a quantity of 20
                // and a cost of 100 to its kind.
                const double quantity = CellDouble(line.Get(), u"Rate") * CellDouble(job.Get(), u"Volume");
                auto& sum = expected[KindOf(line.Get())];
                sum.first += quantity;
                sum.second += quantity * CellDouble(line.Get(), u"Price");
            }
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<ILine> root;
        // The list is reached through the plan's master object: the property of that name holds a
        // data set whose root line has the resources below it.
        ASSERT_TRUE(SUCCEEDED(plan.Master()->GetPropertyByName(list.dataSet, &prop)) && prop &&
                    SUCCEEDED(prop->GetDataSet(&root)) && root);
        const auto lines = SubLinesOfType(plan, root.Get(), list.type);
        // Compared before the loop, because looking up an unknown kind there adds an empty entry
        // to the map. Such a line is then compared with zero sums.
        EXPECT_EQ(lines.size(), expected.size());
        for (const auto& line : lines) {
            const auto& sum = expected[KindOf(line.Get())];
            EXPECT_NEAR(CellDouble(line.Get(), u"TotalQuantity"), sum.first, 0.01) << KindOf(line.Get());
            EXPECT_NEAR(CellDouble(line.Get(), u"TotalCost"), sum.second, 0.1) << KindOf(line.Get());
        }
    }
}

TEST(PlanCosts, PerformanceComesBackWhenThePlanIsOpenedAgain)
{
    // The process ID keeps test processes running at the same time from sharing one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("korvelt-costs-performance-" + std::to_string(::getpid()) + ".kvt"))
                                 .string();
    // Progress entered in each of the ways a job can take it.
    const struct {
        // The calculation type is set before the value, in that order for each job, and the value
        // goes into the column named beside it.
        const char* job;
        const char* volumeCalcType;
        const char* cell;
        const char* value;
    } progress[] = {
        {"1.2", "2", "CompletionPer", "50"},
        {"2.1", "1", "PerformedVolume", "600"},
        {"2.3", "3", "PerformedCost", "200000"},
        {"3.1", "2", "CompletionPer", "100"},
    };
    std::string before;
    {
        // The block ends the first session before the file is opened again, so the second one can
        // take its values only from what was saved.
        PlanSession plan;
        const SYSTEMTIME start = *ParseDate("2027-03-01");
        plan.CreateNew(start);
        BuildDemoPlan(plan, start);
        for (const auto& p : progress) {
            auto job = FindJob(plan, p.job);
            SetCell(job.Get(), "VolumeCalcType", p.volumeCalcType);
            SetCell(job.Get(), p.cell, p.value);
            plan.Recalculate();
        }
        before = CsvOf(plan);
        plan.Save(path);
    }
    PlanSession plan;
    plan.Open(path);
    // The whole CSV text is compared, so a difference in any printed column of any job fails. The
    // test itself asks for no recalculation after Open.
    EXPECT_EQ(CsvOf(plan), before);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace korvelt
