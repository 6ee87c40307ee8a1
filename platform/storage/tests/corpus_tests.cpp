// Files written by other programs and damaged files: the valid ones open and
// read back whole, the damaged ones end in an error or a partial tree and
// never in a crash, a hang or an allocation sized by the file.
#include "helpers.h"
#include "walk.h"

#include <algorithm>
#include <cstdlib>

using namespace kvtest;
using kv::storage_fuzz::WalkImage;
using kv::storage_fuzz::WalkResult;

namespace {

// Runs the storage reader over a folder of compound files and checks the outcome against what each
// file's name promises. The folder comes from KV_TEST_DATA or a fixed default. One test walks
// every listed file through three ways of opening it, the other pairs named damaged files with
// exact error codes. Both skip when the listing is empty, so a machine without the corpus does not
// fail.
std::filesystem::path CorpusDir()
{
    const char* data = std::getenv("KV_TEST_DATA");
    return std::filesystem::path(data ? data : "/work/shared/testdata") / "compound-files";
}

std::vector<std::filesystem::path> CorpusFiles()
{
    std::vector<std::filesystem::path> files;
    // With an error code passed in, a folder that cannot be opened gives an empty range instead of
    // an exception, which the tests turn into a skip.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(CorpusDir(), ec))
        if (e.is_regular_file() && e.path().filename() != "README.md" && e.path().filename() != "LICENSE.txt")
            files.push_back(e.path());
    // Directory iteration has no defined order; sorting keeps failure output comparable between
    // runs.
    std::sort(files.begin(), files.end());
    return files;
}

bool IsValidSample(const std::string& name)
{
    // rfind with position 0 can match only at the start, so this is a prefix test: "sample1.dat"
    // passes, "my_sample.dat" does not.
    return name.rfind("sample", 0) == 0 || name.rfind("example", 0) == 0 || name == "clean.dat" ||
           name.rfind("strange_", 0) == 0;
}

TEST(Corpus, EveryFileOpensOrFailsCleanly)
{
    auto files = CorpusFiles();
    if (files.empty())
        GTEST_SKIP() << "no corpus at " << CorpusDir();
    // Taken before the first walk, so an object leaked by any file shows up in the comparison
    // after the loop.
    long live = kv::LiveObjectCount();
    for (const auto& f : files) {
        std::string name = f.filename().string();
        auto bytes = FileBytes(f.string());
        WalkResult r = WalkImage(bytes.data(), bytes.size());
        EXPECT_TRUE(kv::storage_fuzz::SameWalk(r, kv::storage_fuzz::WalkOwnedImage(bytes.data(), bytes.size())))
            << name << ": opened as an image the storage keeps, the file reads otherwise";
        EXPECT_TRUE(kv::storage_fuzz::SameWalk(r, kv::storage_fuzz::WalkFileImage(bytes.data(), bytes.size())))
            << name << ": read where it lies in a file, the file reads otherwise";
        if (IsValidSample(name)) {
            EXPECT_EQ(r.open, S_OK) << name;
            EXPECT_EQ(r.walk, S_OK) << name;
            EXPECT_GT(r.streams, 0u) << name;
        }
        // Whatever the file, nothing read can exceed the file's own size.
        EXPECT_LE(r.bytes, bytes.size()) << name;
    }
    EXPECT_EQ(kv::LiveObjectCount(), live);
}

struct DamageCase {
    const char* file;
    HRESULT expected;
};

TEST(Corpus, DamageIsReportedWithTheMatchingError)
{
    const DamageCase cases[] = {
        {"invalid_magic.dat", STG_E_FILEALREADYEXISTS},
        {"invalid_bom.dat", STG_E_INVALIDHEADER},
        {"invalid_big_endian_bom.dat", STG_E_INVALIDHEADER},
        {"invalid_sector_size.dat", STG_E_INVALIDHEADER},
        {"invalid_fat_loop.dat", STG_E_DOCFILECORRUPT},
        {"invalid_dir_loop.dat", STG_E_DOCFILECORRUPT},
        {"invalid_root_type.dat", STG_E_DOCFILECORRUPT},
        {"invalid_truncated.dat", STG_E_DOCFILECORRUPT},
        {"invalid_mini_free.dat", STG_E_DOCFILECORRUPT},
    };
    if (CorpusFiles().empty())
        GTEST_SKIP() << "no corpus at " << CorpusDir();
    for (const auto& c : cases) {
        auto bytes = FileBytes((CorpusDir() / c.file).string());
        // FileBytes answers an empty vector for a file it cannot open, so a missing sample stops
        // here under its own name rather than as a wrong error code.
        ASSERT_FALSE(bytes.empty()) << c.file;
        EXPECT_EQ(WalkImage(bytes.data(), bytes.size()).open, c.expected) << c.file;
    }
}

}  // namespace
