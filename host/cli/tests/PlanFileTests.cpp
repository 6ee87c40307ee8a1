// The plan and its undo history on disk under faults: files that are not
// plans, links planted beside the plan, a history that cannot be written, a
// plan locked by another writer, and what killed writers left behind.
#include "Korvelt.h"

#include "Errors.h"
#include "PlanFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace korvelt::testing {
namespace {

namespace fs = std::filesystem;

// A command that may block on what it opens runs as a bounded program: a
// plan that blocks a read fails the test instead of hanging it.
constexpr const char* kBounded = "timeout 60 ";

class PlanFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(dir.Run({"new", "plan.kvt", "--start", "2027-03-01"}).code, 0);
        for (const char* name : {"Разбивка осей", "Котлован", "Фундамент"})
            ASSERT_EQ(dir.Run({"add-job", "plan.kvt", name, "--duration", "2дн"}).code, 0);
    }
    RunResult Run(const std::vector<std::string>& args) const { return dir.Run(args); }
    // The plan and its history byte for byte.
    std::pair<std::vector<uint8_t>, std::vector<uint8_t>> Files() const
    {
        return {FileBytes(dir.Path("plan.kvt")), FileBytes(dir.Path("plan.kvt.undo"))};
    }
    std::string NameOf(const std::string& plan, const std::string& job) const
    {
        return ParseCsv(Run({"show", plan, "--csv"}).out).jobs[job]["Name"];
    }
    static unsigned Mode(const std::string& path)
    {
        struct stat st{};
        return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // A process ID that no process has now.
    static pid_t DeadPid()
    {
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        return child;
    }
    Scratch dir;
};

TEST_F(PlanFiles, LinkThatClosesACycleIsRefusedAndChangesNothing)
{
    ASSERT_EQ(Run({"link", "plan.kvt", "1", "2"}).code, 0);
    ASSERT_EQ(Run({"link", "plan.kvt", "2", "3"}).code, 0);
    const auto before = Files();
    const struct {
        std::vector<std::string> args;
    } cases[] = {{{"link", "plan.kvt", "3", "1"}},
                 {{"link", "plan.kvt", "3", "1", "--type", "SS"}},
                 {{"link", "plan.kvt", "2", "1", "--lag", "2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[2] + "->" + c.args[3]);
        const auto r = Run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find("Добавление связи невозможно"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("Связь"), std::string::npos) << r.out;
        EXPECT_TRUE(Files() == before);
    }
    // A link alongside the chain closes nothing.
    EXPECT_EQ(Run({"link", "plan.kvt", "1", "3"}).code, 0);
}

// A new plan's file made before its content is known: what a writer put
// in it at its place stays, the other runs go to theirs (one read from
// another file), and the file ends where the plan does, whatever lay beyond.
// Written ahead of Replace (and synced meanwhile) or by it, the file is the
// same; a run that cannot be read fails Replace and leaves the plan.
TEST_F(PlanFiles, APlanFileBegunEarlyKeepsWhatWasPutInItAtItsPlace)
{
    const std::string path = dir.Path("plan.kvt");
    const std::vector<uint8_t> head(700, 'h'), placed(5000, 'p'), tail(300, 't'), elsewhere(900, 'e');
    std::FILE* other = std::tmpfile();
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(::pwrite(::fileno(other), elsewhere.data(), elsewhere.size(), 40), ssize_t(elsewhere.size()));
    std::vector<uint8_t> expected = head;
    for (const auto* part : {&placed, &elsewhere, &tail})
        expected.insert(expected.end(), part->begin(), part->end());
    const struct {
        bool begun, ahead, unreadable;
    } cases[] = {{true, false, false}, {true, true, false}, {false, true, false}, {true, true, true},
                 {false, true, true}, {false, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.begun) + std::to_string(c.ahead) + std::to_string(c.unreadable));
        const auto was = FileBytes(path);
        PlanFile file(path, PlanFile::Mode::kExisting);
        const int fd = c.begun ? file.BeginPlan() : -1;
        if (c.begun) {
            ASSERT_GE(fd, 0);
            EXPECT_EQ(file.BeginPlan(), fd);
            ASSERT_EQ(::pwrite(fd, placed.data(), placed.size(), off_t(head.size())), ssize_t(placed.size()));
            ASSERT_EQ(::pwrite(fd, "beyond", 6, 20000), 6);
        }
        const std::vector<kv::ImageRun> runs{
            {head.data(), head.size()},
            c.begun ? kv::ImageRun{nullptr, placed.size(), fd, head.size()} : kv::ImageRun{placed.data(), placed.size()},
            {nullptr, elsewhere.size(), c.unreadable ? 1000 : ::fileno(other), 40},
            {tail.data(), tail.size()}};
        if (c.ahead)
            file.WritePlan(runs);
        EXPECT_EQ(FileBytes(path), was);  // the plan is not touched yet
        if (c.unreadable) {
            EXPECT_THROW(file.Replace(runs, nullptr), CliError);
            EXPECT_EQ(FileBytes(path), was);
            continue;
        }
        file.Replace(runs, nullptr);
        EXPECT_EQ(FileBytes(path), expected);
    }
    std::fclose(other);
    EXPECT_FALSE(fs::exists(dir.Path("plan.kvt.undo")));
}

TEST_F(PlanFiles, OnlyRegularFilesAreTakenAsPlans)
{
    ASSERT_EQ(::mkfifo(dir.Path("pipe.kvt").c_str(), 0600), 0);
    fs::create_directory(dir.Path("folder.kvt"));
    const struct {
        std::string plan;
        const char* why;
    } plans[] = {{"pipe.kvt", "это именованный канал, а не файл"},
                 {"folder.kvt", "это папка, а не файл"},
                 {"/dev/null", "это устройство, а не файл"}};
    for (const auto& p : plans)
        for (const auto& command : std::vector<std::vector<std::string>>{
                 {"show", p.plan}, {"set", p.plan, "1", "Name", "x"}, {"undo", p.plan}, {"new", p.plan}}) {
            SCOPED_TRACE(command[0] + " " + p.plan);
            const auto r = dir.RunWith(kBounded, command);
            EXPECT_EQ(r.code, 3);
            EXPECT_NE(r.err.find(p.plan + " — " + p.why), std::string::npos) << r.err;
        }
    EXPECT_TRUE(fs::is_fifo(dir.Path("pipe.kvt")));
    EXPECT_TRUE(fs::is_empty(dir.Path("folder.kvt")));
}

TEST_F(PlanFiles, AHistoryThatCannotBeWrittenLeavesPlanAndHistoryAsTheyWere)
{
    ASSERT_EQ(Run({"set", "plan.kvt", "1", "Name", "до"}).code, 0);
    const auto plan = FileBytes(dir.Path("plan.kvt"));
    fs::remove(dir.Path("plan.kvt.undo"));
    fs::create_directory(dir.Path("plan.kvt.undo"));
    for (const auto& command : std::vector<std::vector<std::string>>{
             {"set", "plan.kvt", "1", "Name", "после"}, {"undo", "plan.kvt"}, {"new", "plan.kvt"}}) {
        SCOPED_TRACE(command[0]);
        const auto r = Run(command);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find("plan.kvt.undo — это папка, а не файл"), std::string::npos) << r.err;
        EXPECT_TRUE(FileBytes(dir.Path("plan.kvt")) == plan);
        EXPECT_TRUE(fs::is_directory(dir.Path("plan.kvt.undo")));
    }
}

TEST_F(PlanFiles, LinksPlantedBesideThePlanAreNeverWrittenThrough)
{
    std::ofstream(dir.Path("victim.txt")) << "не трогать";
    const auto victim = FileBytes(dir.Path("victim.txt"));
    // Every name an older writer used, for the next few hundred process IDs,
    // and the history's own name.
    const pid_t from = ::getpid();
    for (pid_t pid = from; pid < from + 400; ++pid)
        for (const char* stem : {"plan.kvt.tmp", "plan.kvt.undo.tmp"})
            fs::create_symlink(dir.Path("victim.txt"), dir.Path(stem + std::to_string(pid)));
    fs::remove(dir.Path("plan.kvt.undo"));
    fs::create_symlink(dir.Path("victim.txt"), dir.Path("plan.kvt.undo"));
    for (const char* value : {"первое", "второе"}) {
        const auto r = Run({"set", "plan.kvt", "1", "Name", value});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(NameOf("plan.kvt", "1"), value);
    }
    EXPECT_TRUE(FileBytes(dir.Path("victim.txt")) == victim);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path("plan.kvt.undo"))));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.Path("plan.kvt"))));
    EXPECT_EQ(Run({"undo", "plan.kvt"}).code, 0);
    EXPECT_EQ(NameOf("plan.kvt", "1"), "первое");
}

TEST_F(PlanFiles, ASaveKeepsTheLinkTheModeAndTheHistoryPrivate)
{
    fs::create_directory(dir.Path("real"));
    fs::rename(dir.Path("plan.kvt"), dir.Path("real/plan.kvt"));
    fs::remove(dir.Path("plan.kvt.undo"));
    fs::create_symlink("real/plan.kvt", dir.Path("link.kvt"));
    ASSERT_EQ(::chmod(dir.Path("real/plan.kvt").c_str(), 0600), 0);
    const struct {
        const char* value;
    } edits[] = {{"через ссылку"}, {"ещё раз"}};
    for (const auto& e : edits) {
        SCOPED_TRACE(e.value);
        const auto r = Run({"set", "link.kvt", "2", "Name", e.value});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(fs::is_symlink(dir.Path("link.kvt")));
        EXPECT_EQ(NameOf("real/plan.kvt", "2"), e.value);
        EXPECT_EQ(Mode(dir.Path("real/plan.kvt")), 0600u);
        // The history holds earlier states of the plan: it is as private.
        EXPECT_EQ(Mode(dir.Path("real/plan.kvt.undo")), 0600u);
    }
    EXPECT_EQ(Run({"undo", "link.kvt"}).code, 0);
    EXPECT_TRUE(fs::is_symlink(dir.Path("link.kvt")));
    EXPECT_EQ(NameOf("link.kvt", "2"), "через ссылку");
    EXPECT_EQ(Mode(dir.Path("real/plan.kvt")), 0600u);
}

TEST_F(PlanFiles, ASecondWriterWaitsBoundedlyAndChangesNothing)
{
    const auto before = Files();
    const int fd = ::open(dir.Path("plan.kvt").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    for (const auto& command :
         std::vector<std::vector<std::string>>{{"set", "plan.kvt", "1", "Name", "x"}, {"undo", "plan.kvt"}}) {
        SCOPED_TRACE(command[0]);
        const auto r = dir.RunWith("env KORVELT_LOCK_WAIT=0.3 timeout 60 ", command);
        EXPECT_EQ(r.code, 3);
        EXPECT_NE(r.err.find("План занят другой командой korvelt: plan.kvt"), std::string::npos) << r.err;
        EXPECT_TRUE(Files() == before);
    }
    // Readers need no lock.
    EXPECT_EQ(Run({"show", "plan.kvt"}).code, 0);
    ::close(fd);
    EXPECT_EQ(Run({"set", "plan.kvt", "1", "Name", "x"}).code, 0);
}

// An edit reads the locked plan where it lies, twice (its load and its undo
// change): a program that ignores the lock and writes the plan in place
// meanwhile makes those reads fail instead of mixing old and new bytes.
TEST_F(PlanFiles, APlanWrittenInPlaceWhileLockedIsNoLongerRead)
{
    const std::string path = dir.Path("plan.kvt");
    PlanFile file(path, PlanFile::Mode::kExisting);
    std::vector<uint8_t> head(512);
    ASSERT_TRUE(file.ReadAt(0, head.data(), head.size()));
    EXPECT_FALSE(file.ReadAt(file.Size() - 10, head.data(), 11));  // beyond the end
    EXPECT_FALSE(file.Changed());
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, 600), 1);
    // The same size, a later time (as a write shows on any file system clock).
    const struct timespec later[2] = {{0, UTIME_OMIT}, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    ASSERT_EQ(::futimens(fd, later), 0);
    ::close(fd);
    EXPECT_TRUE(file.Changed());
    EXPECT_FALSE(file.ReadAt(0, head.data(), head.size()));
}

TEST_F(PlanFiles, TheNextWriterRemovesWhatKilledWritersLeft)
{
    const std::string dead = std::to_string(DeadPid());
    const std::string alive = std::to_string(::getpid());
    const struct {
        std::string name;
        bool removed;
    } files[] = {
        {"plan.kvt.tmp" + dead, true},
        {"plan.kvt.tmp" + dead + "-0123456789abcdef", true},
        {"plan.kvt.tmp" + dead + ".1a2b3c4d.kvtmp", true},
        {"plan.kvt.undo.tmp" + dead + "-fedcba9876543210", true},
        {"plan.kvt.tmp" + alive + "-0123456789abcdef", false},  // a writer still running
        {"plan.kvt.tmp" + dead + ".bak", false},                // not a writer's name
        {"other.kvt.tmp" + dead, false},                        // another plan's
    };
    for (const auto& f : files)
        std::ofstream(dir.Path(f.name)) << "x";
    ASSERT_EQ(Run({"set", "plan.kvt", "1", "Name", "x"}).code, 0);
    for (const auto& f : files)
        EXPECT_EQ(fs::exists(dir.Path(f.name)), !f.removed) << f.name;
}

}  // namespace
}  // namespace korvelt::testing
