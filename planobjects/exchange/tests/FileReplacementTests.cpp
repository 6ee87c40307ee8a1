#include "exchange/FileReplacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace osgard::test {

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/kv-exchange-XXXXXX";
        ASSERT_TRUE(mkdtemp(name));
        folder = name;
    }
    void TearDown() override
    {
        chmod(folder.c_str(), 0700);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
};

}  // namespace

TEST_F(TempFolder, ReplacingWritesTheBytesAndLeavesNoOtherFile)
{
    const std::string target = folder + "/план работ.csv";
    std::ofstream(target) << "old";
    ASSERT_TRUE(CanReplaceFile(target));
    ASSERT_TRUE(ReplaceFileWith(target, std::string("a;b\r\n\0x", 7)));
    EXPECT_EQ(ReadAll(target), std::string("a;b\r\n\0x", 7));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(TempFolder, UnwritableFolderKeepsTheOldFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    const std::string target = folder + "/plan.csv";
    std::ofstream(target) << "old";
    chmod(folder.c_str(), 0500);
    EXPECT_FALSE(CanReplaceFile(target));
    EXPECT_FALSE(ReplaceFileWith(target, "new"));
    EXPECT_EQ(ReadAll(target), "old");
}

TEST_F(TempFolder, AFolderOrAMissingFolderIsNoTarget)
{
    EXPECT_FALSE(CanReplaceFile(folder));
    EXPECT_FALSE(CanReplaceFile(folder + "/none/plan.csv"));
    EXPECT_TRUE(CanReplaceFile(folder + "/new.csv"));
    EXPECT_FALSE(ReplaceFileWith(folder + "/none/plan.csv", "x"));
}

}  // namespace osgard::test
