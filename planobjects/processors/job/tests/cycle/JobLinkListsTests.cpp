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

}  // namespace
