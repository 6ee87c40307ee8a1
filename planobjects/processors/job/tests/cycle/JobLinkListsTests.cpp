// How a link line's lag reads into the job processor's link lists: the texts
// a line holds and what the data object makes of them.
#include "PlanFixture.h"

#include "processors/job/JobLinkLists.h"
#include "recalc/CellAccess.h"
#include "recalc/CellIndices.h"

#include "idl/CellValues.h"

#include <gtest/gtest.h>
#include <kvcom/text.h>

#include <string>
#include <vector>

using namespace recalctest;

namespace {

TEST(JobLinkLists, ALagReadsAsTheDataObjectReadsItsText)
{
    CPlan plan;
    ASSERT_EQ(plan.Create(), "");
    auto a = plan.AddJob(u"Работа", u"2");
    auto b = plan.AddJob(u"Работа", u"3");
    auto link = plan.AddLink(a.Get(), b.Get(), u"1");
    plan.Commit();
    kv::ComPtr<ICellValues> values;
    ASSERT_EQ(link->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
    int cells[osgard::LC_COUNT];
    for (int c = 0; c < osgard::LC_COUNT; ++c)
        ASSERT_EQ(values->FindCellID(osgard::kLinkCellNames[c].name, &cells[c]), S_OK);

    using Delay = osgard::jobproc::SJobLink::EDelay;
    struct Case {
        const char16_t* text;
        Delay state;
        int delay;  // when read
    };
    const Case cases[] = {
        {u"", Delay::Read, 0},           // no lag
        {u"   ", Delay::Read, 0},        // blanks alone: no lag
        {u"4", Delay::Read, 4},
        {u"  12  ", Delay::Read, 12},    // blanks around the number
        {u"+7", Delay::Read, 7},
        {u"-3", Delay::Read, -3},
        {u"007", Delay::Read, 7},
        {u"\t5", Delay::Read, 5},        // other white space before it: the object's reading
        {u"2147483647", Delay::Read, 2147483647},
        {u"-2147483648", Delay::Read, -2147483647 - 1},
        {u"2147483648", Delay::Missing, 0},  // beyond an integer
        {u"5дн", Delay::Missing, 0},
        {u"1 2", Delay::Missing, 0},
        {u"-", Delay::Missing, 0},
        {u"+ 1", Delay::Missing, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(osgard::PutCellText(link.Get(), u"Delay", c.text), S_OK);
        const osgard::jobproc::SJobLink read = osgard::jobproc::CJobLinkLists::Read(link.Get(), cells);
        const std::string shown = "\"" + kv::ToUtf8(c.text) + "\"";
        EXPECT_EQ(int(read.delayState), int(c.state)) << shown;
        if (c.state == Delay::Read) {
            EXPECT_EQ(read.delay, c.delay) << shown;
        }
        EXPECT_EQ(read.type, int(LT_EB)) << shown;
    }
}

// The slots of the jobs follow the lists through the edits they take in
// place of a build: each listed link sits in its start job's list and its
// finish job's, the slots of both are the ones the link names, and a job
// that lost its links keeps its slot with empty lists.
TEST(JobLinkLists, SlotsFollowTheEditsOfTheLines)
{
    CPlan plan;
    ASSERT_EQ(plan.Create(), "");
    std::vector<kv::ComPtr<IPlanJobLine>> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(plan.AddJob(u"Работа", u"2"));
    std::vector<kv::ComPtr<ILine>> lines{plan.AddLink(jobs[0].Get(), jobs[1].Get()),
                                         plan.AddLink(jobs[1].Get(), jobs[2].Get()),
                                         plan.AddLink(jobs[0].Get(), jobs[2].Get())};
    plan.Commit();
    kv::ComPtr<ICellValues> values;
    ASSERT_EQ(lines[0]->QueryInterface(IID_ICellValues, values.PutVoid()), S_OK);
    int cells[osgard::LC_COUNT];
    for (int c = 0; c < osgard::LC_COUNT; ++c)
        ASSERT_EQ(values->FindCellID(osgard::kLinkCellNames[c].name, &cells[c]), S_OK);
    GUID linkType{}, ids[3]{}, job[4]{};
    lines[0]->GetType(&linkType);
    for (int i = 0; i < 3; ++i)
        lines[size_t(i)]->GetID(&ids[i]);
    for (int i = 0; i < 4; ++i)
        jobs[size_t(i)]->GetID(&job[i]);

    osgard::jobproc::CJobLinkLists lists;
    lists.Build(plan.links.Get(), linkType, cells);
    ASSERT_EQ(lists.SlotCount(), 3u);
    const uint32_t none = osgard::jobproc::CJobLinkLists::kNoSlot;
    EXPECT_EQ(lists.JobSlot(job[3]), none);

    auto linkOf = [&](int from, int to) {
        osgard::jobproc::SJobLink link = osgard::jobproc::CJobLinkLists::Read(lines[0].Get(), cells);
        link.from = job[from];
        link.to = job[to];
        return link;
    };
    struct Step {
        int line;
        int from, to;  // the line's new jobs; -1 when it leaves
    };
    const Step steps[] = {
        {1, 1, 3},    // the finish job moves to a job no link named
        {2, 3, 2},    // the start job moves
        {0, -1, -1},  // job 0 loses its last link, job 1 one of two
        {1, 2, 0},    // both ends move, to a job that lost its links
    };
    std::vector<bool> listed(3, true);
    std::vector<std::pair<int, int>> ends{{0, 1}, {1, 2}, {0, 2}};
    for (const Step& step : steps) {
        if (step.from < 0) {
            lists.Erase(ids[step.line]);
            listed[size_t(step.line)] = false;
        } else {
            ASSERT_TRUE(lists.Update(ids[step.line], linkOf(step.from, step.to)));
            ends[size_t(step.line)] = {step.from, step.to};
        }
        ASSERT_TRUE(lists.Built());
        for (int j = 0; j < 4; ++j) {
            const uint32_t slot = lists.JobSlot(job[j]);
            ASSERT_NE(slot, none) << j;  // every job was named once
            std::vector<size_t> from, to;
            for (size_t i = 0; i < 3; ++i) {
                if (listed[i] && ends[i].first == j)
                    from.push_back(i);
                if (listed[i] && ends[i].second == j)
                    to.push_back(i);
            }
            const auto fromSlot = lists.LinkIndicesFromSlot(slot);
            EXPECT_EQ(std::vector<size_t>(fromSlot.begin(), fromSlot.end()), from) << j;
            const auto toLists = lists.LinkIndicesTo(job[j]);
            EXPECT_EQ(std::vector<size_t>(toLists.begin(), toLists.end()), to) << j;
            const auto toSlot = lists.LinkIndicesToSlot(slot);
            EXPECT_EQ(std::vector<size_t>(toSlot.begin(), toSlot.end()), to) << j;
            for (size_t i : from)
                EXPECT_EQ(lists.FromSlot(i), slot) << j;
            for (size_t i : to)
                EXPECT_EQ(lists.ToSlot(i), slot) << j;
        }
    }
    EXPECT_EQ(lists.SlotCount(), 4u);
}

}  // namespace
