// Many lines committed at once (an import, a paste, a generated plan) give the
// cells that the same lines give committed one at a time: the work the
// processors do once for the whole commit must not lose a line or a share.
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

#include <string>
#include <vector>

using namespace recalctest;

namespace {

struct BulkJob {
    const char16_t* days;
    double materialPrice;  // 0: no material line
    double machinePrice;   // 0: no machine line
};

struct BulkLink {
    int from, to;
    const char16_t* delay;
    LinkType type;
};

void AddResourceLine(CPlan& plan, ILine* job, const char16_t* type, double rate, double price)
{
    auto line = plan.AddLine(job, type);
    ASSERT_TRUE(line);
    osgard::PutCellText(line, u"Name", type);
    osgard::PutCellDouble(line, u"Rate", rate);
    osgard::PutCellDouble(line, u"Price", price);
}

// The jobs and links added to the plan; with `commitEach` every job (with its
// resource lines) and every link is committed on its own.
std::vector<kv::ComPtr<IPlanJobLine>> AddBulk(CPlan& plan, const std::vector<BulkJob>& jobs,
                                              const std::vector<BulkLink>& links, bool commitEach)
{
    std::vector<kv::ComPtr<IPlanJobLine>> added;
    for (const BulkJob& j : jobs) {
        auto job = plan.AddJob(u"Работа", j.days);
        EXPECT_TRUE(job);
        if (!job)
            return added;
        if (j.materialPrice > 0)
            AddResourceLine(plan, job, u"Материал", 2, j.materialPrice);
        if (j.machinePrice > 0)
            AddResourceLine(plan, job, u"Машина", 0.5, j.machinePrice);
        added.push_back(job);
        if (commitEach)
            plan.Commit();
    }
    for (const BulkLink& l : links) {
        plan.AddLink(added[size_t(l.from)], added[size_t(l.to)], l.delay, l.type);
        if (commitEach)
            plan.Commit();
    }
    return added;
}

// What a job and its resource lines hold once the plan has settled, one text
// per job.
std::vector<std::string> Cells(CPlan& plan, const std::vector<kv::ComPtr<IPlanJobLine>>& jobs)
{
    static const char16_t* const jobCells[] = {
        u"Duration",     u"StartDate",     u"FinishDate", u"StartDateEarly",     u"FinishDateEarly",
        u"StartDateLate", u"FinishDateLate", u"Critical",   u"TotalSlack",         u"Slack",
        u"Cost",         u"CostMaterials", u"CostMachines", u"Volume",          u"ContractPriceShare"};
    static const char16_t* const subCells[] = {u"StartDate", u"FinishDate", u"Duration", u"TotalPrice", u"Amount"};
    std::vector<std::string> out;
    for (const auto& job : jobs) {
        std::u16string row;
        for (const char16_t* cell : jobCells) {
            std::u16string text;
            osgard::GetCellText(job, cell, text);
            row += text + u"|";
        }
        tagCAUNK subs{};
        if (SUCCEEDED(job->GetSubLines(GUID_NULL, &subs, 1))) {
            for (ULONG i = 0; i < subs.cElems; ++i) {
                kv::ComPtr<ILine> sub;
                if (subs.pElems[i]) {
                    subs.pElems[i]->QueryInterface(ILine::iid, sub.PutVoid());
                    subs.pElems[i]->Release();
                }
                row += u"[";
                for (const char16_t* cell : subCells) {
                    std::u16string text;
                    if (sub)
                        osgard::GetCellText(sub, cell, text);
                    row += text + u"|";
                }
                row += u"]";
            }
            CoTaskMemFree(subs.pElems);
        }
        out.push_back(kv::ToUtf8(row));
    }
    plan.Commit();
    return out;
}

const std::vector<BulkJob> kBulkJobs = {
    {u"3", 5, 0},   {u"2", 0, 100}, {u"5", 7, 40}, {u"1", 0, 0},  {u"4", 3, 0},
    {u"2", 0, 60},  {u"6", 2, 10},  {u"3", 0, 0},  {u"2", 9, 0},  {u"4", 0, 25},
};
const std::vector<BulkLink> kBulkLinks = {
    {0, 1, u"", LT_EB}, {0, 2, u"1", LT_EB}, {1, 3, u"", LT_BB}, {2, 4, u"", LT_EE},
    {3, 5, u"", LT_EB}, {4, 6, u"2", LT_EB}, {5, 7, u"", LT_EB}, {6, 8, u"", LT_BB},
    {7, 9, u"", LT_EB}, {8, 9, u"", LT_EB},
};

TEST(BulkInsert, OneCommitGivesTheCellsOfOneCommitPerLine)
{
    struct Case {
        const char* what;
        bool startInTheSameCommit;  // the project start moves in the commit that brings the lines
        bool pricedPlanFirst;       // the plan already holds priced jobs
    } cases[] = {
        {"start set before", false, false},
        {"start set in the same commit", true, false},
        {"into a priced plan", false, true},
        {"into a priced plan, start in the same commit", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows[2];
        for (int each = 0; each < 2; ++each) {
            CPlan plan;
            ASSERT_EQ(plan.Create(), "");
            std::vector<kv::ComPtr<IPlanJobLine>> jobs;
            if (c.pricedPlanFirst) {
                jobs = AddBulk(plan, {{u"2", 4, 30}, {u"3", 0, 80}}, {{0, 1, u"", LT_EB}}, false);
                plan.Commit();
            }
            if (!c.startInTheSameCommit) {
                plan.SetProjectStart(Date(2024, 1, 8));
                plan.Commit();
            } else {
                plan.SetProjectStart(Date(2024, 1, 15));
            }
            for (auto& job : AddBulk(plan, kBulkJobs, kBulkLinks, each == 1))
                jobs.push_back(job);
            plan.Commit();
            rows[each] = Cells(plan, jobs);
        }
        ASSERT_EQ(rows[0].size(), rows[1].size());
        for (size_t i = 0; i < rows[0].size(); ++i)
            EXPECT_EQ(rows[0][i], rows[1][i]) << "job " << i;
    }
}

// Each job's share of the contract price is its cost over the settled cost of
// the first-level jobs, however the lines came in, and it follows a later
// change of one job's cost.
TEST(BulkInsert, ContractPriceSharesOfTheSettledCosts)
{
    auto expectShares = [](const std::vector<kv::ComPtr<IPlanJobLine>>& jobs, const char* what) {
        SCOPED_TRACE(what);
        double total = 0;
        for (const auto& job : jobs) {
            double cost = 0;
            job->GetCost(&cost);
            total += cost;
        }
        ASSERT_GT(total, 0);
        for (size_t i = 0; i < jobs.size(); ++i) {
            double cost = 0, share = -1;
            jobs[i]->GetCost(&cost);
            jobs[i]->GetContractPriceShare(&share);
            EXPECT_DOUBLE_EQ(share, cost / total * 100) << "job " << i;
        }
    };
    for (int each = 0; each < 2; ++each) {
        SCOPED_TRACE(each ? "one commit per line" : "one commit");
        CPlan plan;
        ASSERT_EQ(plan.Create(), "");
        plan.SetProjectStart(Date(2024, 1, 8));
        plan.Commit();
        auto jobs = AddBulk(plan, kBulkJobs, kBulkLinks, each == 1);
        plan.Commit();
        expectShares(jobs, "inserted");
        tagCAUNK subs{};
        kv::ComPtr<ILine> material;
        ASSERT_TRUE(SUCCEEDED(jobs[2]->GetSubLines(GUID_NULL, &subs, 1)));
        for (ULONG i = 0; i < subs.cElems; ++i) {
            kv::ComPtr<ILine> sub;
            if (subs.pElems[i]) {
                subs.pElems[i]->QueryInterface(ILine::iid, sub.PutVoid());
                subs.pElems[i]->Release();
            }
            std::u16string name;
            if (sub && !material && SUCCEEDED(osgard::GetCellText(sub, u"Name", name)) && name == u"Материал")
                material = sub;
        }
        CoTaskMemFree(subs.pElems);
        ASSERT_TRUE(material);
        osgard::PutCellDouble(material, u"Rate", 20);
        plan.Commit();
        expectShares(jobs, "a material's rate raised");
    }
}

}  // namespace
