// Every file a command reads or writes besides the plan: pipes at the names,
// missing folders and modes, and a template file left alone by commands that
// do not change the templates.
#include "Korvelt.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace korvelt::testing {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh plan with one job, number 1, which is enough for the exports,
// reports and work orders to have something to write.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dir.Run({"new", "plan.kvt", "--start", "2027-03-01"}).code, 0);
        ASSERT_EQ(dir.Run({"add-job", "plan.kvt", "Котлован", "--duration", "2дн"}).code, 0);
        // A command that waits on a pipe fails the test instead of hanging it.
        ::alarm(120);
    }
    // Cancels the pending alarm; left running, its signal would end the process during some later
    // test.
    void TearDown() override { ::alarm(0); }
    static unsigned Mode(const std::string& path)
    {
        // The mask keeps the permission bits together with setuid, setgid and sticky, and drops
        // the file type. A path that cannot be examined gives 0, which matches none of the modes
        // expected here.
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    Scratch dir;
};

TEST_F(OutputFiles, APipeAtAnInputOrAnOutputIsRefusedWithoutWaiting)
{
    const std::string report = "Работы и ресурсы";
    // Eight commands that write and two that read. Opening a pipe normally blocks until something
    // opens its other end, and nothing here does, so each command has to find out what the name is
    // before it opens it.
    const std::vector<std::vector<std::string>> cases = {
        {"export", "plan.kvt", "pipe.xml"},
        {"export", "plan.kvt", "pipe.rvx"},
        {"export", "plan.kvt", "pipe.csv"},
        {"report", "plan.kvt", "--template", report, "--pdf", "pipe.pdf"},
        {"report", "plan.kvt", "--template", report, "--xlsx", "pipe.xlsx"},
        {"view", "plan.kvt", "--png", "pipe.png"},
        {"view", "plan.kvt", "--kind", "network", "--jpg", "pipe.jpg"},
        {"view", "plan.kvt", "--pdf", "pipe.pdf"},
        {"import", "plan.kvt", "pipe.rvx", "--kind", "estimate"},
        {"load-work-orders", "plan.kvt", "pipe.xlsx"},
    };
    for (const char* name : {"pipe.xml", "pipe.rvx", "pipe.csv", "pipe.pdf", "pipe.xlsx", "pipe.png", "pipe.jpg"})
        ASSERT_EQ(::mkfifo(dir.Path(name).c_str(), 0600), 0);
    // Import and load-work-orders would change the plan if they got past the pipe, so its bytes
    // are compared after all the cases.
    const auto plan = FileBytes(dir.Path("plan.kvt"));
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const auto r = dir.Run(args);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find("это именованный канал, а не файл"), std::string::npos) << r.err;
    }
    EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == plan);
    EXPECT_TRUE(fs::is_fifo(dir.Path("pipe.xml")));

    // A pipe at a work order's name is neither removed nor written.
    fs::create_directory(dir.Path("orders"));
    // This must be exactly the name the command builds for the dates and the missing performer
    // given below; under any other name the pipe would never be met.
    const std::string order = dir.Path("orders/Наряд Задачи без исполнителя с 01.03.2027 по 02.03.2027.xlsx");
    ASSERT_EQ(::mkfifo(order.c_str(), 0600), 0);
    const auto r = dir.Run({"work-orders", "plan.kvt", "--number", "1", "--from", "01.03.2027", "--to", "02.03.2027",
                            "--folder", dir.Path("orders"), "--without-performer"});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_TRUE(fs::is_fifo(order));
}

TEST_F(OutputFiles, AMissingFolderIsNamedAndNeverMade)
{
    const std::vector<std::vector<std::string>> cases = {
        {"export", "plan.kvt", "nodir/x.xml"},
        {"export", "plan.kvt", "nodir/x.rvx"},
        {"export", "plan.kvt", "nodir/x.csv"},
        {"report", "plan.kvt", "--template", "Работы и ресурсы", "--pdf", "nodir/x.pdf"},
        {"report", "plan.kvt", "--template", "Работы и ресурсы", "--xlsx", "nodir/d/x.xlsx"},
        {"view", "plan.kvt", "--png", "nodir/x.png"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        const auto r = dir.Run(args);
        EXPECT_EQ(r.code, 3);
        // The message has to name the whole folder as it was given: for nodir/d/x.xlsx that is
        // nodir/d, though nodir is missing too.
        const std::string folder = fs::path(args.back()).parent_path().string();
        EXPECT_NE(r.err.find("нет папки «" + folder + "»"), std::string::npos) << r.err;
        // Checking the top folder is enough for the nested case as well, since nodir/d cannot
        // exist without nodir.
        EXPECT_FALSE(fs::exists(dir.Path("nodir")));
    }
}

TEST_F(OutputFiles, AnExportKeepsAnExistingFilesModeAndANewOneTakesTheUmasks)
{
    // With umask 027 a new file gets 0666 & ~027 = 0640. The old modes are chosen so that applying
    // the umask to them would show: 0664 and 0660 would become 0640, and 0604 would become 0600.
    const struct {
        const char* name;
        int oldMode;  // -1: no file before
        unsigned expected;
    } cases[] = {
        {"old.xml", 0664, 0664}, {"old.rvx", 0604, 0604}, {"old.csv", 0660, 0660},
        {"new.xml", -1, 0640},   {"new.rvx", -1, 0640},   {"new.csv", -1, 0640},
    };
    // The umask belongs to the whole process. It reaches the export because Run executes the
    // command in this process, and it is put back after the loop for the tests that follow.
    const mode_t saved = ::umask(027);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        if (c.oldMode >= 0) {
            // The file is created empty, so the size check below also proves that the export wrote
            // into it. Its mode is set by chmod because, unlike creation, chmod ignores the umask.
            FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_TRUE(f);
            std::fclose(f);
            ::chmod(path.c_str(), mode_t(c.oldMode));
        }
        const auto r = dir.Run({"export", "plan.kvt", c.name});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Mode(path), c.expected);
        EXPECT_GT(fs::file_size(path), 0u);
    }
    ::umask(saved);
}

TEST_F(OutputFiles, CommandsThatChangeNoTemplateLeaveTheTemplateFileAlone)
{
    // The first command that needs the templates makes the file once.
    ASSERT_EQ(dir.Run({"report", "plan.kvt", "--template", "Работы и ресурсы", "--dump"}).code, 0);
    // The template folder is the program's own "Templates".
    const std::string templates =
        (fs::canonical("/proc/self/exe").parent_path() / "Templates" / "ReportTemplate.kvr").string();
    // The commands run inside the test program, so /proc/self/exe above leads to the test's own
    // folder and not to that of the korvelt program.
    struct stat before{};
    ASSERT_EQ(::stat(templates.c_str(), &before), 0);
    ASSERT_EQ(dir.Run({"show", "plan.kvt"}).code, 0);
    ASSERT_EQ(dir.Run({"report", "plan.kvt", "--template", "Работы и ресурсы", "--dump"}).code, 0);
    struct stat after{};
    ASSERT_EQ(::stat(templates.c_str(), &after), 0);
    // A file replaced by a new one gets another inode, and one written in place gets a later time;
    // checking both catches either kind of rewrite.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

}  // namespace
}  // namespace korvelt::testing
