// The shared reader and writer of files under hostile conditions: pipes,
// folders and links at the names, missing folders, masks, planted links at
// temporary names and writers killed half way.
#include "common/files/SafeFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace common::test {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text, so comparing with some text also proves that
// the file exists.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Names(const std::string& folder)
{
    // A set makes the order of the directory listing irrelevant. Tests compare the complete set,
    // so a forgotten temporary file fails them.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A process ID that no process has any more.
pid_t DeadPid()
{
    // The child leaves through _exit, so it runs none of the test program's exit handlers and
    // flushes none of its buffers twice. Waiting for it matters: until then it remains as a zombie
    // and its ID is still taken.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Gives each test a new folder of its own and removes it afterwards, along with the pipes, links
// and leftovers in it.
class SafeFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must be a writable array, since mkdtemp puts the real name in place of the X's.
        char name[] = "/tmp/kv-safefile-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
        // A pipe that blocks an open fails the test instead of hanging it.
        ::alarm(30);
    }
    void TearDown() override
    {
        ::alarm(0);
        // Removes symbolic links themselves and does not follow them.
        fs::remove_all(folder);
    }
    std::string At(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};

TEST_F(SafeFiles, OnlyRegularFilesAreReplacedAndNothingElseChanges)
{
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    fs::create_directory(At("dir"));
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the next line uses it.
    std::ofstream(At("victim")) << "victim";
    fs::create_symlink(At("victim"), At("link"));
    fs::create_symlink(At("nowhere"), At("dangling"));
    const struct {
        std::string target;
        unsigned mode;        // the refused file's kind, 0 when written
        bool missingFolder;
        std::string written;  // where the bytes land
    } cases[] = {
        {At("pipe"), S_IFIFO, false, ""},
        {At("dir"), S_IFDIR, false, ""},
        {At("none/x.xml"), 0, true, ""},
        {"", 0, false, ""},
        {At("new.xml"), 0, false, At("new.xml")},
        // The user's link names the file it leads to; a dangling one is
        // replaced itself, and nothing appears where it points.
        {At("link"), 0, false, At("victim")},
        {At("dangling"), 0, false, At("dangling")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The check in advance must foretell what the write then does. A fault is true as a bool,
        // and an empty "written" marks the rows that are refused.
        EXPECT_EQ(bool(CheckOutput(c.target)), c.written.empty());
        const FileFault fault = ReplaceFile(c.target, "new", 3);
        EXPECT_EQ(fault.mode, c.mode);
        EXPECT_EQ(fault.missingFolder, c.missingFolder);
        EXPECT_EQ(bool(fault), c.written.empty());
        if (c.written.empty())
            continue;
        EXPECT_EQ(Read(c.written), "new");
        // For the dangling link this shows that a regular file has taken the link's own place.
        EXPECT_FALSE(fs::is_symlink(c.written));
    }
    EXPECT_TRUE(fs::is_symlink(At("link")));
    EXPECT_FALSE(fs::exists(At("nowhere")));
    EXPECT_TRUE(fs::is_fifo(At("pipe")));
    // The refused targets are still there, and neither the writes nor the refusals left a
    // temporary file behind.
    EXPECT_EQ(Names(folder), (std::set<std::string>{"dangling", "dir", "link", "new.xml", "pipe", "victim"}));
    const FileFault missing = ReplaceFile(At("none/x.xml"), "x", 1);
    EXPECT_NE(missing.Text().find("нет папки «" + At("none") + "»"), std::string::npos) << missing.Text();
}

TEST_F(SafeFiles, AnUnwritableFolderKeepsTheOldFile)
{
    // Permission bits do not stop the superuser, so none of the expected faults would come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into any folder";
    std::ofstream(At("plan.csv")) << "old";
    std::ofstream(At("read-only.csv")) << "old";
    ::chmod(At("read-only.csv").c_str(), 0400);
    // The folder is still writable at this point, so this answer comes from the mode of the file
    // itself.
    EXPECT_EQ(CheckOutput(At("read-only.csv")).error, EACCES);
    ::chmod(folder.c_str(), 0500);
    EXPECT_EQ(CheckOutput(At("plan.csv")).error, EACCES);
    // Without write permission on the folder no new file can be put beside the old one. The
    // folder's mode is given back afterwards, or TearDown could not empty it.
    EXPECT_EQ(ReplaceFile(At("plan.csv"), "new", 3).error, EACCES);
    ::chmod(folder.c_str(), 0700);
    EXPECT_EQ(Read(At("plan.csv")), "old");
}

TEST_F(SafeFiles, AProgramMadeNameReplacesALinkInsteadOfFollowingIt)
{
    std::ofstream(At("victim")) << "victim";
    fs::create_symlink(At("victim"), At("plan.kvt.undo"));
    // With kReplace the link at the name is itself replaced. For names the user chose, the earlier
    // test shows the opposite: the file the link leads to gets the bytes.
    OutputFile out(At("plan.kvt.undo"), nullptr, OutputFile::Links::kReplace);
    ASSERT_TRUE(out.Write("history", 7) && out.Commit());
    EXPECT_EQ(Read(At("victim")), "victim");
    EXPECT_FALSE(fs::is_symlink(At("plan.kvt.undo")));
    EXPECT_EQ(Read(At("plan.kvt.undo")), "history");
}

TEST_F(SafeFiles, LinksPlantedAtTemporaryNamesAreNeverWrittenThrough)
{
    std::ofstream(At("victim")) << "victim";
    // Temporary names carry the writer's process ID, so links made with this process's own ID
    // stand where its next writes might go.
    const std::string pid = std::to_string(::getpid());
    for (const std::string& name : {"out.xml.tmp" + pid, "out.xml.new." + pid, "out.xml.tmp" + pid + "-0"})
        fs::create_symlink(At("victim"), At(name));
    ASSERT_FALSE(ReplaceFile(At("out.xml"), "new", 3));
    OutputFile byPath(At("out.xml"));
    // Here the caller writes the temporary file by its path. The stream closes with the statement,
    // so all bytes are out before Commit puts the file in place.
    std::ofstream(byPath.WritePath(), std::ios::binary | std::ios::trunc) << "by path";
    ASSERT_TRUE(byPath.Commit());
    ScratchFile scratch(At("out.xml"), ".rvx");
    ASSERT_FALSE(scratch.Path().empty());
    EXPECT_FALSE(fs::is_symlink(scratch.Path()));
    // Had any of the three writers gone through a planted link, the bytes would have landed here.
    EXPECT_EQ(Read(At("victim")), "victim");
    EXPECT_EQ(Read(At("out.xml")), "by path");
}

TEST_F(SafeFiles, ANewFileTakesTheMasksModeAndAReplacedOneKeepsItsOwn)
{
    const struct {
        mode_t mask;
        int oldMode;  // -1: no file before
        // A new file gets 0666 without the mask's bits: mask 022 gives 0644 and 0277 gives 0400. A
        // replaced file keeps its mode even where the mask would cut it, as 0664 does under 077.
        mode_t expected;
    } cases[] = {
        {022, -1, 0644}, {077, -1, 0600}, {002, -1, 0664}, {0277, -1, 0400},
        {077, 0664, 0664}, {022, 0640, 0640}, {0, 0444, 0444},
    };
    // The mask belongs to the whole process, so it is saved here, set for the one call under test
    // in each case, and put back at the end.
    const mode_t saved = ::umask(022);
    int n = 0;
    for (const auto& c : cases) {
        const std::string target = At("out" + std::to_string(n++) + ".xml");
        if (c.oldMode >= 0) {
            std::ofstream(target) << "old";
            ::chmod(target.c_str(), mode_t(c.oldMode));
        }
        ::umask(c.mask);
        const FileFault fault = ReplaceFile(target, "new", 3);
        ::umask(022);
        SCOPED_TRACE(target);
        EXPECT_FALSE(fault) << fault.Text();
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // Keeps the permission bits and drops the file type that st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, c.expected);
    }
    ::umask(saved);
}

// Of two writers making a missing file at once the first one's stays.
TEST_F(SafeFiles, KeepingAnExistingFileLeavesItAndMakesAMissingOne)
{
    std::ofstream(At("first")) << "first";
    for (const char* name : {"first", "second"}) {
        OutputFile out(At(name));
        ASSERT_TRUE(out.Write("second", 6));
        // Commit succeeds in both cases, although for "first" the new bytes are dropped. The list
        // of names below shows that their temporary file goes too.
        EXPECT_TRUE(out.Commit(OutputFile::Placement::kKeepExisting));
    }
    EXPECT_EQ(Read(At("first")), "first");
    EXPECT_EQ(Read(At("second")), "second");
    EXPECT_EQ(Names(folder), (std::set<std::string>{"first", "second"}));
}

TEST_F(SafeFiles, AKilledWriterLeavesNothingAndOldLeftoversGo)
{
    std::ofstream(At("out.xml")) << "old";
    // Named as a temporary file of out.xml whose writer has ended; the second one has a scratch
    // file's suffix as well.
    const std::string left = At("out.xml.tmp" + std::to_string(DeadPid()) + "-00ff");
    const std::string leftScratch = At("out.xml.tmp" + std::to_string(DeadPid()) + "-0a.rvx");
    std::ofstream(left) << "left by a kill";
    std::ofstream(leftScratch) << "left by a kill";
    // The child reports through this pipe once its files are made, so the kill cannot come too
    // early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    if (writer == 0) {
        OutputFile out(At("out.xml"));
        // The child stops between Write and a Commit that it never reaches. SIGKILL runs no
        // destructors, so both of its temporary files stay behind.
        const std::string block(1 << 20, 'x');
        out.Write(block.data(), block.size());
        ScratchFile scratch(At("out.xml"), ".rvx");
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Waits until the child has made its files.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // The target changes only on Commit, so a writer killed before it leaves the old content
    // whole.
    EXPECT_EQ(Read(At("out.xml")), "old");
    // The next write of the same output removes what killed writers left.
    ASSERT_FALSE(ReplaceFile(At("out.xml"), "new", 3));
    // The child was waited for, so its process ID is as dead as those of the two older leftovers,
    // and the files of all of them are gone.
    EXPECT_EQ(Names(folder), std::set<std::string>{"out.xml"});
    EXPECT_EQ(Read(At("out.xml")), "new");
}

TEST_F(SafeFiles, InputsAreRegularFilesAndAPipeNeverBlocks)
{
    ASSERT_EQ(::mkfifo(At("pipe").c_str(), 0600), 0);
    fs::create_directory(At("dir"));
    std::ofstream(At("file")) << "bytes";
    fs::create_symlink(At("file"), At("link"));
    const struct {
        std::string name;
        InputFile::Links links;
        unsigned mode;  // the refused file's kind
        bool missing;
        const char* bytes;  // nullptr: not read
    } cases[] = {
        {"file", InputFile::Links::kFollow, 0, false, "bytes"},
        {"link", InputFile::Links::kFollow, 0, false, "bytes"},
        {"link", InputFile::Links::kRefuse, 0, true, nullptr},
        {"pipe", InputFile::Links::kFollow, S_IFIFO, false, nullptr},
        {"dir", InputFile::Links::kFollow, S_IFDIR, false, nullptr},
        {"none", InputFile::Links::kFollow, 0, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pipe has no writer, and a plain open for reading would wait for one. It has to come
        // back at once with the kind it found.
        InputFile in(At(c.name), c.links);
        EXPECT_EQ(in.Fault().mode, c.mode);
        EXPECT_EQ(in.Missing(), c.missing);
        EXPECT_EQ(in.IsOpen(), c.bytes != nullptr);
        const auto bytes = in.ReadAll();
        EXPECT_EQ(bytes.has_value(), c.bytes != nullptr);
        if (bytes && c.bytes) {
            EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes);
        }
        // ReadWholeFile has no choice about links, so only the rows that follow them apply to it.
        // The limit of 5 is exactly the file's length and is still accepted; 4 is refused below.
        if (c.links == InputFile::Links::kFollow) {
            FileFault fault;
            EXPECT_EQ(ReadWholeFile(At(c.name), 5, &fault).has_value(), c.bytes != nullptr);
            EXPECT_EQ(fault.mode, c.mode);
        }
    }
    // A file larger than the caller takes is refused as too large.
    FileFault fault;
    EXPECT_FALSE(ReadWholeFile(At("file"), 4, &fault));
    EXPECT_EQ(fault.error, EFBIG);
}

TEST(TemporaryNames, TellTheWriterOfATemporaryFile)
{
    const struct {
        const char* entry;
        // After ".tmp" comes a process ID above zero that fits its type. A hyphen must be followed
        // by hex digits, as in "42-00ff", and a suffix such as ".rvx" may come after those. The
        // name in front must match in full, so "xplan.kvt" is not taken.
        pid_t writer;  // 0: not a temporary file of plan.kvt
    } cases[] = {
        {"plan.kvt.tmp42-00ff", 42},       {"plan.kvt.tmp42", 42},      {"plan.kvt.tmp7.0badf00d.kvtmp", 7},
        {"plan.kvt.tmp42-00ff.rvx", 42},   {"plan.kvt.tmp", 0},         {"plan.kvt.tmp-1", 0},
        {"plan.kvt.tmp42-", 0},            {"plan.kvt.tmp42-xyz", 0},   {"plan.kvt.tmp42.kvtmp", 0},
        {"plan.kvt.tmp0", 0},              {"plan.kvt.tmp99999999999999", 0},
        {"plan.kvt", 0},                   {"xplan.kvt.tmp42", 0},      {"plan.kvt.tmp42-.rvx", 0},
    };
    for (const auto& c : cases) {
        const auto writer = TemporaryWriter(c.entry, "plan.kvt");
        // No process ID is 0, so it can stand for an answer without a value.
        EXPECT_EQ(writer.value_or(0), c.writer) << c.entry;
    }
}

}  // namespace
}  // namespace common::test
