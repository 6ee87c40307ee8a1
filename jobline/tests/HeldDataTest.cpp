// The job line's stand-in for the host's resource data types keeps their
// stream data in the host's frame, so that a job line stream reads back
// whether or not the host's classes are registered where it is read.
#include "HeldData.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace brask;
using namespace brask::test;

namespace {

kv::ComPtr<CHeldData> NewStandIn()
{
    kv::ComPtr<CHeldData> held;
    kv::CreateObject(held.ReleaseAndGetAddressOf(), CLSID_JobLineDaysCostData, IID_IDaysCostDistribution);
    return held;
}

std::vector<uint8_t> Saved(CHeldData* held)
{
    kv::ComPtr<IStream> out = StreamOf({});
    EXPECT_EQ(held->Save(out.Get()), S_OK);
    return Contents(out.Get());
}

}  // namespace

TEST(HeldData, ANewStandInWritesAnEmptyDistributionInTheHostsFrame)
{
    // Version 1, payload length 4, a zero count: what the host's new object writes.
    const std::vector<uint8_t> empty = {1, 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Saved(NewStandIn().Get()), empty);
}

TEST(HeldData, StreamsInTheHostsFrameReadBackAsTheyWere)
{
    // Two day values, 1.5 and 2.25, then bytes of the holder that follow.
    const std::vector<uint8_t> two = {1, 20, 0, 0, 0,                       // version, payload length
                                      2, 0, 0, 0,                             // count
                                      0, 0, 0, 0, 0, 0, 0xF8, 0x3F,           // 1.5
                                      0, 0, 0, 0, 0, 0, 0x02, 0x40};          // 2.25
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
    } kCases[] = {
        {"two values", two, true},
        {"an empty payload", {1, 0, 0, 0, 0}, true},
        {"another version", {2, 4, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a payload beyond the stream", {1, 9, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a negative length", {1, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        {"no length", {1}, false},
    };
    for (const auto& c : kCases) {
        auto held = NewStandIn();
        std::vector<uint8_t> bytes = c.bytes;
        bytes.push_back(0x5A);  // the holder's next field
        kv::ComPtr<IStream> in = StreamOf(bytes);
        EXPECT_EQ(SUCCEEDED(held->Load(in.Get())), c.loads) << c.what;
        if (!c.loads)
            continue;
        EXPECT_EQ(Position(in.Get()), c.bytes.size()) << c.what << ": the holder reads on after the data";
        EXPECT_EQ(Saved(held.Get()), c.bytes) << c.what;
    }
}
