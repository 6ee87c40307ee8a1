// The cells of lines built in bulk (the plan generator's): written into the
// values the lines hold, they read as the cells SetCell writes through their
// data objects, and keep no object.
#include "ComTools.h"
#include "Edits.h"
#include "PlanSession.h"
#include "Text.h"

#include "idl/CellValues.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <vector>

namespace korvelt {
namespace {

// Lines of one plan in the order they were built, so two plans can be compared index by index.
struct Built {
    std::vector<kv::ComPtr<ILine>> resources, links;
    // Two entries per link: link i starts at entry 2i and finishes at 2i + 1.
    std::vector<GUID> ends;  // each link's jobs, IDs of this plan's own
};

// With null cells the values go through SetCell and its data objects; otherwise they are written
// in bulk. Both plans are built by this one function, so their lines match in order and content.
Built Build(PlanSession& plan, BulkCells* cells)
{
    auto a = InsertJob(plan, plan.Jobs(), "1", "Кладка", "5дн", cells);
    auto b = InsertJob(plan, plan.Jobs(), "2", "Кровля", "3дн", cells);
    auto c = InsertJob(plan, plan.Jobs(), "3", "Отделка", "4дн", cells);
    Built built;
    // 0.5 + 0.1: the text SetCell is given ("0.600000") stands for 0.6, not for the sum.
    built.resources.push_back(
        AddResource(plan, a.Get(), {u"Материал", "401-0066", "Бетон В25", "м3", 1.25, 5900}, cells));
    built.resources.push_back(
        AddResource(plan, a.Get(), {u"Машина", "021141", "Кран 25 т", "маш.-ч", 0.5 + 0.1, 3800.125}, cells));
    built.resources.push_back(AddResource(plan, b.Get(), {u"Затраты", "", "Бетонщик", "чел.-ч", 4, 470}, cells));
    built.links.push_back(InsertLink(plan, a.Get(), b.Get(), LinkKind::StartStart, 2, cells));
    built.links.push_back(InsertLink(plan, b.Get(), c.Get(), LinkKind::FinishStart, 0, cells));
    // The second job appears twice, as the finish of the first link and the start of the second.
    built.ends = {LineID(a.Get()), LineID(b.Get()), LineID(b.Get()), LineID(c.Get())};
    return built;
}

TEST(BulkCells, HoldTheValuesSetCellWritesWithoutObjects)
{
    PlanSession byObjects, inBulk;
    byObjects.CreateNew(*ParseDate("2027-03-01"));
    inBulk.CreateNew(*ParseDate("2027-03-01"));
    const Built expected = Build(byObjects, nullptr);
    BulkCells cells(inBulk.Types());
    const Built built = Build(inBulk, &cells);

    // Each row pairs a member of Built with the cells to compare. The job ID cells must stay first
    // among the link names, because the loop below recognises them by position.
    const struct {
        const std::vector<kv::ComPtr<ILine>> Built::*lines;
        std::vector<const char16_t*> names;
    } kinds[] = {
        {&Built::resources, {u"Code", u"Name", u"Unit", u"Rate", u"Price"}},
        {&Built::links, {u"StartJobID", u"FinishJobID", u"Type", u"Delay"}},
    };
    for (const auto& kind : kinds)
        for (size_t i = 0; i < (expected.*kind.lines).size(); ++i) {
            ILine* want = (expected.*kind.lines)[i].Get();
            ILine* got = (built.*kind.lines)[i].Get();
            kv::ComPtr<ICellValues> wantValues, gotValues;
            ASSERT_EQ(want->QueryInterface(IID_ICellValues, wantValues.PutVoid()), S_OK);
            ASSERT_EQ(got->QueryInterface(IID_ICellValues, gotValues.PutVoid()), S_OK);
            // Cell IDs are found on the bulk line and used to read the other line too, which
            // relies on both plans numbering their cells alike.
            std::vector<int> ids;
            for (const char16_t* name : kind.names) {
                int id = -1;
                ASSERT_EQ(gotValues->FindCellID(name, &id), S_OK) << kv::ToUtf8(name);
                ids.push_back(id);
            }
            // Held values all: the line's stamp covers them, no object counts them.
            uint64_t stamp = 0;
            std::vector<IDataChangeCount*> counters(ids.size(), nullptr);
            ASSERT_EQ(gotValues->ReadCellStamps(ids.data(), UINT(ids.size()), &stamp, counters.data()), S_OK);
            for (IDataChangeCount* counter : counters) {
                EXPECT_EQ(counter, nullptr);
                // A counter handed out holds a reference, so it is given back even when the
                // expectation has failed.
                if (counter)
                    counter->Release();
            }
            for (size_t c = 0; c < ids.size(); ++c) {
                SCOPED_TRACE(kv::ToUtf8(kind.names[c]));
                // Job IDs differ between the two plans, so they are checked against this plan's
                // own jobs: for the second link's start, i = 1 and c = 0 give entry 2, the second
                // job.
                if (kind.lines == &Built::links && c < 2) {
                    GUID job{};
                    EXPECT_EQ(gotValues->ReadCellGuid(ids[c], &job), S_OK);
                    EXPECT_TRUE(job == built.ends[2 * i + c]);
                    continue;
                }
                double wantNumber = 0, gotNumber = 0;
                // The two results are compared with each other, not with S_OK, so a text cell such
                // as Name only has to answer alike on both lines. Both numbers start at zero,
                // which keeps the next check defined if neither is written.
                EXPECT_EQ(gotValues->ReadCellDouble(ids[c], &gotNumber),
                          wantValues->ReadCellDouble(ids[c], &wantNumber));
                EXPECT_EQ(gotNumber, wantNumber);
                EXPECT_EQ(CellText(got, kind.names[c]), CellText(want, kind.names[c]));
            }
        }
}

}  // namespace
}  // namespace korvelt
