// `korvelt view --kind network` with --pdf prints the whole diagram page by
// page through the host's print engine; --jpg saves it as one JPEG picture
// through the view's own export, read back by an independent decoder.
#include "Korvelt.h"

#include "common/testing/CommandOutput.h"

#include "gui/tests/support/PngCompare.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace korvelt::testing {
namespace {

using common::testing::CommandOutput;

TEST(NetworkViewPrint, TheDemoDiagramPrintsOnA4PagesMatchingTheReference)
{
    if (!std::filesystem::exists("/usr/bin/pdfinfo") || !std::filesystem::exists("/usr/bin/pdftoppm"))
        GTEST_SKIP() << "poppler-utils is not installed";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "network", "--pdf", "net.pdf"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string info = CommandOutput("/usr/bin/pdfinfo '" + dir.Path("net.pdf") + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    // Two pages across and four down at zoom 75 on A4 portrait.
    EXPECT_EQ(std::stoi(info.substr(pages + 6)), 8) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    ASSERT_EQ(std::system(("/usr/bin/pdftoppm -r 50 -png -f 1 -l 1 -singlefile '" + dir.Path("net.pdf") + "' '" +
                           dir.Path("page1") + "'")
                              .c_str()),
              0);
    EXPECT_LE(gui::test::DifferingPixels(dir.Path("page1.png"),
                                         std::string(KORVELT_TEST_RENDER) + "/demo_network_page1.png"),
              20);
    // One output at a time.
    r = dir.Run({"view", "plan.kvt", "--kind", "network", "--pdf", "net.pdf", "--png", "net.png"});
    EXPECT_NE(r.code, 0);
    EXPECT_FALSE(std::filesystem::exists(dir.Path("net.png")));
}

TEST(NetworkViewPrint, TheDemoDiagramIsSavedAsOneJpegOfWholeCells)
{
    if (!std::filesystem::exists("/usr/bin/djpeg"))
        GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    Scratch dir;
    ASSERT_EQ(dir.Run({"demo", "plan.kvt"}).code, 0);
    RunResult r = dir.Run({"view", "plan.kvt", "--kind", "network", "--jpg", "net.jpg"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("Сохранение завершено"), std::string::npos) << r.err;
    // The PPM header djpeg writes: "P6", the width and the height: at zoom
    // 100, 28 cells of 128 pixels across and 17 of 160 down.
    const std::string header = CommandOutput("/usr/bin/djpeg '" + dir.Path("net.jpg") + "' | head -c 20");
    EXPECT_EQ(header.rfind("P6\n3584 2720\n", 0), 0u) << header;
}

}  // namespace
}  // namespace korvelt::testing
