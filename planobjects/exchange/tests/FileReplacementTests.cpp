/*
 * Checks the replacement of a file's contents on a real scratch folder: what is written, what
 * survives a failure and which targets are turned down beforehand.
 */
#include "exchange/FileReplacement.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace osgard::test {

namespace {

class TempFolder : public ::testing::Test {
protected:
    ScratchFolder scratch;
    const std::string& folder = scratch.Path();
};

}  // namespace

TEST_F(TempFolder, ReplacingWritesTheBytesAndLeavesNoOtherFile)
{
    const std::string target = folder + "/план работ.csv";
    std::ofstream(target) << "old";
    ASSERT_TRUE(CanReplaceFile(target));
    // The explicit length 7 counts a ; b CR LF NUL x; without it the string would end at the NUL.
    ASSERT_TRUE(ReplaceFileWith(target, std::string("a;b\r\n\0x", 7)));
    EXPECT_EQ(ReadAll(target), std::string("a;b\r\n\0x", 7));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(TempFolder, UnwritableFolderKeepsTheOldFile)
{
    // The superuser is not bound by folder permissions, so the refusal could not be provoked.
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    const std::string target = folder + "/plan.csv";
    std::ofstream(target) << "old";
    // Mode 0500 takes away writing in the folder only. The file keeps its own mode, so the refusal
    // comes from the folder.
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
