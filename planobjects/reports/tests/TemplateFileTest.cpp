// The template file on disk: created with the built-in templates when
// missing (and readable by independent compound-file readers), loaded and
// saved whole, and left untouched when it is damaged.
#include "TemplateFile.h"

#include "model/TemplateStream.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace reports::test {

namespace {

namespace fs = std::filesystem;

// LoadMessages compares this text with the logged one in full, so a reworded message in the
// program drops its counts to zero.
constexpr char16_t kLoadFailed[] = u"Ошибка при загрузке файла шаблонов.";

// A path that cannot be opened gives an empty vector, not an error. Only the bytes are compared,
// so text translation is kept off with the binary flag.
std::vector<char> FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns what the command printed to standard output and drops its exit status. Callers append
// 2>&1, so an error message lands in the compared text; a pipe that cannot be opened gives an
// empty string.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        // fread returns 0 at the end of the output and ends the loop. The buffer has no
        // terminating zero, hence the append of exactly n bytes.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// A compound file whose template stream holds the given bytes.
void WriteStreamFile(const std::u16string& path, const std::vector<uint8_t>& bytes)
{
    // Declared before the stream so that it is released after it. Both are gone on return, which
    // lets the callers read the finished file from disk.
    kv::ComPtr<IStorage> storage;
    // STGM_CREATE replaces the file an earlier case left at this path. Without STGM_TRANSACTED the
    // storage is in direct mode, so no Commit is needed. ASSERT_EQ works only in a function
    // returning void.
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    kv::ComPtr<IStream> stream;
    ASSERT_EQ(storage->CreateStream(kTemplateStreamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                    &stream),
              S_OK);
    ULONG written = 0;
    ASSERT_EQ(stream->Write(bytes.data(), ULONG(bytes.size()), &written), S_OK);
}

// The bytes SaveTemplateList produces, taken from a memory stream: a four-byte record count, then
// the records. It returns a value, so it checks with EXPECT_EQ instead of ASSERT_EQ.
std::vector<uint8_t> ListBytes(const std::vector<CReportTemplate>& list)
{
    kv::ComPtr<IStream> stream;
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    EXPECT_EQ(SaveTemplateList(stream, list), S_OK);
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here; only the
    // size is wanted.
    stream->Stat(&stat, STATFLAG_NONAME);
    std::vector<uint8_t> bytes(size_t(stat.cbSize.QuadPart));
    // Saving leaves the position at the end of the stream. Without going back to the start, the
    // read would get nothing and the vector would keep its zeros.
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    return bytes;
}

// Counts the load errors shown since the last ResetUser. Text and caption must both match; other
// messages do not count.
size_t LoadMessages()
{
    size_t n = 0;
    for (const kv::win::MessageBoxRecord& r : kv::win::MessageBoxLog())
        n += r.text == kLoadFailed && r.caption == u"Korvelt";
    return n;
}

// Gives each test a folder name of its own and deletes the folder before and after. SetUp does not
// create it: tests that need it call EnsureFolderPath or create_directories, and others rely on
// its absence.
class TemplateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        // The process id keeps parallel runs apart, the test name keeps the tests of one run
        // apart.
        m_folder = fs::temp_directory_path() /
                   ("kv-reports-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
    }
    void TearDown() override
    {
        fs::remove_all(m_folder);
        kv::win::ResetUser();
    }
    std::u16string Folder() const { return kv::FromUtf8(m_folder.string()); }

    fs::path m_folder;
};

}  // namespace

TEST_F(TemplateFileTest, MissingFileIsCreatedWithTheBuiltInTemplates)
{
    // Neither "a" nor "b" exists yet, so EnsureFolderPath has to make the whole chain.
    // ChooseTemplateFolder then returns the existing folder unchanged.
    const std::u16string folder = ChooseTemplateFolder(EnsureFolderPath(Folder() + u"/a/b"));
    EXPECT_EQ(folder, Folder() + u"/a/b");
    ASSERT_TRUE(fs::is_directory(m_folder / "a" / "b"));
    const std::u16string path = TemplateFilePath(folder);

    std::vector<CReportTemplate> list;
    // The load itself creates the missing file. It counts as a success, so no message may appear.
    ASSERT_EQ(LoadTemplateFile(path, list), S_OK);
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
    const std::vector<CReportTemplate> builtIn = BuiltInTemplates();
    ASSERT_EQ(list.size(), 9u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(list[i] == builtIn[i]) << i;

    const std::string file = kv::ToUtf8(path);
    // The stream starts with the record count as four little-endian bytes, read here as 9. The
    // listing also shows that the file holds this one stream and nothing else.
    const std::string olefile = RunCommand("/usr/bin/python3 -c \"import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); "
                                    "print(f.listdir()); d=f.openstream('ReportsTemplate').read(4); "
                                    "print(int.from_bytes(d,'little'))\" '" + file + "' 2>&1");
    EXPECT_EQ(olefile, "[['ReportsTemplate']]\n9\n");
    const std::string gsf = RunCommand("gsf list '" + file + "' 2>&1");
    EXPECT_NE(gsf.find("ReportsTemplate"), std::string::npos) << gsf;
}

// Several programs opening the report templates at once, the file missing:
// each finds the nine built-in templates, none reads a half-written file, and
// no scratch file stays beside it.
TEST_F(TemplateFileTest, ProgramsMakingTheMissingFileAtOnceAllReadIt)
{
    fs::create_directories(m_folder);
    const std::u16string path = TemplateFilePath(Folder());
    // Nobody writes to this pipe. A child's read returns only at end of file, which comes when the
    // last copy of the write end is closed.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < 6; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child inherited a copy of the write end. Left open, it would keep the child's
            // own read waiting forever.
            close(gate[1]);
            char go;
            (void)!read(gate[0], &go, 1);  // all start when the gate closes
            std::vector<CReportTemplate> list;
            // _exit leaves at once, so the child neither flushes buffers copied from the parent
            // nor reaches TearDown, which would delete the folder the others are using.
            _exit(LoadTemplateFile(path, list) == S_OK && list.size() == 9 ? 0 : 1);
        }
        children.push_back(child);
    }
    close(gate[0]);
    // This is the starting signal: with the parent's copy gone too, the waiting reads return.
    close(gate[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    size_t entries = 0;
    for ([[maybe_unused]] const fs::directory_entry& e : fs::directory_iterator(m_folder))
        ++entries;
    // The one entry is the template file itself; a leftover scratch file would make it two.
    EXPECT_EQ(entries, 1u);
}

TEST_F(TemplateFileTest, AFolderThatIsMissingGivesWayToTheProgramFolder)
{
    // Unlike EnsureFolderPath, choosing a folder does not create the one asked for. An empty name
    // takes the same fallback.
    EXPECT_EQ(ChooseTemplateFolder(Folder() + u"/missing"), GetProgramFolder() + u"Templates");
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_EQ(ChooseTemplateFolder(u""), GetProgramFolder() + u"Templates");
    EXPECT_TRUE(fs::is_directory(kv::ToUtf8(GetProgramFolder() + u"Templates")));
}

TEST_F(TemplateFileTest, SavedListLoadsBackAndReplacesTheFile)
{
    const std::u16string path = TemplateFilePath(EnsureFolderPath(Folder()));
    std::vector<CReportTemplate> list = BuiltInTemplates();
    list.resize(2);
    list[1].Name = kv::ToAnsi(u"Мой отчёт");
    ASSERT_EQ(SaveTemplateFile(path, list), S_OK);
    // The second save is shorter than the first and goes onto an existing file, so loading exactly
    // one record shows that the old content was replaced.
    list.pop_back();
    ASSERT_EQ(SaveTemplateFile(path, list), S_OK);
    EXPECT_FALSE(fs::exists(kv::ToUtf8(path) + ".new"));

    std::vector<CReportTemplate> loaded;
    ASSERT_EQ(LoadTemplateFile(path, loaded), S_OK);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_TRUE(loaded[0] == list[0]);
}

// A damaged file is reported once and never written back: the keeper that
// failed to load it leaves every byte as it was.
TEST_F(TemplateFileTest, DamagedFilesAreReportedAndKept)
{
    const std::vector<uint8_t> two = ListBytes({CReportTemplate{}, CReportTemplate{}});
    // Overwrites the leading record count and leaves the records alone, so count and content
    // disagree.
    auto withCount = [&](int32_t count) {
        std::vector<uint8_t> b = two;
        std::memcpy(b.data(), &count, 4);
        return b;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The cut removes 7 of the last record's 9 closing bytes (name length 4, column count 4, row
    // totals 1), so the load ends inside the name length. The last case is an empty stream without
    // even a count.
    std::vector<Case> cases = {
        {"count 3 over two records", withCount(3)},
        {"negative count", withCount(-2)},
        {"cut off", std::vector<uint8_t>(two.begin(), two.end() - 7)},
        {"nothing", {}},
    };
    const std::u16string path = TemplateFilePath(EnsureFolderPath(Folder()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteStreamFile(path, c.bytes);
        const std::vector<char> before = FileBytes(kv::ToUtf8(path));
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        {
            CTemplateKeeper keeper(path);
            EXPECT_FALSE(keeper.Loaded());
            // Even a touched list must not reach the file after a failed load. The keeper saves
            // when it is destroyed, so the checks stand after the block.
            keeper.Templates().clear();
        }
        EXPECT_EQ(LoadMessages(), 1u);
        EXPECT_EQ(FileBytes(kv::ToUtf8(path)), before);
    }

    // A file that is not a compound file at all.
    { std::ofstream(kv::ToUtf8(path), std::ios::binary | std::ios::trunc) << "not a template file"; }
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    { CTemplateKeeper keeper(path); }
    EXPECT_EQ(LoadMessages(), 1u);
    EXPECT_EQ(FileBytes(kv::ToUtf8(path)).size(), 19u);
}

TEST_F(TemplateFileTest, KeeperWritesBackWhatItLoaded)
{
    const std::u16string path = TemplateFilePath(EnsureFolderPath(Folder()));
    {
        CTemplateKeeper keeper(path);
        ASSERT_TRUE(keeper.Loaded());
        // There is no save call: leaving the block writes the list. The keeper started from a
        // missing file and so from nine built-in templates, which leaves eight.
        keeper.Templates().erase(keeper.Templates().begin());
    }
    std::vector<CReportTemplate> loaded;
    ASSERT_EQ(LoadTemplateFile(path, loaded), S_OK);
    EXPECT_EQ(loaded.size(), 8u);
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
}

// The keeper writes the file only when its list changed, never through a
// link (planted at a name the writer once used, or at the file's own name),
// and a pipe at the file's name is refused instead of waited on.
TEST_F(TemplateFileTest, TheFileIsWrittenOnlyWhenChangedAndNeverThroughALink)
{
    ::alarm(60);  // a read that waits on the pipe fails the test instead of hanging it
    const std::u16string path = TemplateFilePath(EnsureFolderPath(Folder()));
    const std::string file = kv::ToUtf8(path);
    { CTemplateKeeper made(path); }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    { CTemplateKeeper unchanged(path); }
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A new inode would betray a file swapped in by renaming, a new modification time a write in
    // place. The nanosecond part differs even within one second.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // A template file elsewhere, reached through links at the names.
    const fs::path outside = m_folder / "outside.kvr";
    fs::copy_file(file, outside);
    const std::vector<char> outsideBytes = FileBytes(outside);
    const std::string pid = std::to_string(::getpid());
    // The keeper runs in this process, so names built from its process id can be planted in
    // advance.
    for (const std::string& name : {file + ".new." + pid, file + ".tmp" + pid})
        fs::create_symlink(outside, name);
    fs::remove(file);
    fs::create_symlink(outside, file);
    {
        CTemplateKeeper keeper(path);
        // Reading through the link is allowed; only writing through it is not. The removal below
        // makes the list differ, so the keeper has to write.
        ASSERT_TRUE(keeper.Loaded());
        keeper.Templates().pop_back();
    }
    EXPECT_EQ(FileBytes(outside), outsideBytes);
    // The save replaced the link itself with a regular file, and the link's target kept its bytes.
    EXPECT_FALSE(fs::is_symlink(file));
    std::vector<CReportTemplate> loaded;
    ASSERT_EQ(LoadTemplateFile(path, loaded), S_OK);
    EXPECT_EQ(loaded.size(), 8u);

    fs::remove(file);
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    kv::win::ResetUser();
    kv::win::SetMessageBoxEcho(false);
    {
        CTemplateKeeper keeper(path);
        EXPECT_FALSE(keeper.Loaded());
    }
    EXPECT_EQ(LoadMessages(), 1u);
    EXPECT_TRUE(fs::is_fifo(file));
    ::alarm(0);
}

}  // namespace reports::test
