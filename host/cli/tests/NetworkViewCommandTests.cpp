// `korvelt view --kind network`: the demo plan's diagram as a PNG as large as
// the diagram, read by an independent reader; a missing or damaged plan
// writes nothing.
#include "Korvelt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace korvelt::testing {

TEST(NetworkViewCommand, DemoPlanDiagramIsWrittenAtItsOwnSize)
{
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    // Taken before the first view, so that a view which saved the plan would show as a later write
    // time.
    const auto written = std::filesystem::last_write_time(dir.Path("plan.kvt"));
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "network", "--png", "net.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::filesystem::last_write_time(dir.Path("plan.kvt")), written) << "the plan is not written";
    r = dir.Run({"view", "plan.kvt", "--kind", "network", "--zoom", "100", "--png", "net100.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = dir.Run({"view", "plan.kvt", "--kind", "network", "--size", "300x200", "--png", "small.png"});
    ASSERT_EQ(r.code, 0) << r.err;

    // Only the size check needs the Python reader; the three commands above have already been
    // checked when the test is skipped.
    if (std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-pil is not installed (scripts/setup.sh installs it)";
    const std::string sizes = dir.Path("sizes.txt");
    // Opening an image reads little more than its header; load() decodes the pixels, so a
    // truncated picture raises an error and the script's exit code fails the assertion below.
    const std::string cmd = "/usr/bin/python3 -c \"import sys; from PIL import Image\n"
                            "for p in sys.argv[1:]:\n"
                            "    im = Image.open(p); im.load(); print(im.size[0], im.size[1])\" " +
                            dir.Path("net.png") + " " + dir.Path("net100.png") + " " + dir.Path("small.png") +
                            " > " + sizes;
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(sizes);
    // If a number is missing from the output, the sizes after it stay 0 and fail the comparisons
    // below.
    int w75 = 0, h75 = 0, w100 = 0, h100 = 0, ws = 0, hs = 0;
    in >> w75 >> h75 >> w100 >> h100 >> ws >> hs;
    EXPECT_GT(w75, 300);
    EXPECT_GT(h75, 100);
    // Only the order of the two sizes is checked, so the diagram's layout may change without
    // breaking this test; the size given by --size must match exactly.
    EXPECT_GT(w100, w75) << "a larger zoom, a larger diagram";
    EXPECT_GT(h100, h75);
    EXPECT_EQ(ws, 300);
    EXPECT_EQ(hs, 200);
}

TEST(NetworkViewCommand, MissingOrDamagedPlanWritesNoPicture)
{
    Scratch dir;
    RunResult r = dir.Run({"view", "none.kvt", "--kind", "network", "--png", "none.png"});
    EXPECT_EQ(r.code, 3);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("none.png")));
    {
        // The block closes the stream, so the text is on disk before the command reads it.
        std::ofstream damaged(dir.Path("bad.kvt"), std::ios::binary);
        damaged << "not a plan at all";
    }
    r = dir.Run({"view", "bad.kvt", "--kind", "network", "--png", "bad.png"});
    EXPECT_EQ(r.code, 3);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("bad.png")));
    // The plan is still the damaged one that gave 3 above, so code 2 shows that the unknown kind
    // is reported ahead of the plan's own fault.
    r = dir.Run({"view", "bad.kvt", "--kind", "circle", "--png", "bad.png"});
    EXPECT_EQ(r.code, 2);
}

}  // namespace korvelt::testing
