// Resource containers opened as data only, and the files of modules.
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/resource.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace kv::win::test {
namespace {

// The process id keeps test runs that go on at the same time out of each other's files.
std::string TempPath(const char* name) { return "/tmp/kvwin_" + std::to_string(getpid()) + "_" + name; }

std::vector<char> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before OpenData reads it. An empty vector leaves an empty file.
void WriteAll(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

HMODULE OpenData(const std::string& path)
{
    return LoadLibraryExW(kv::FromUtf8(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
}

// sizeof counts the terminator, so this resource is 12 bytes long, not 11.
const char kStrip[] = "strip bytes";
const char kNumbered[] = "numbered";
// One resource named by text, one by number and one without data. The damage test writes just the
// first two and patches the first, so the order and the length of its name matter.
const KvResource kResources[] = {
    {RT_BITMAP, u"StdBtn", kStrip, sizeof kStrip},
    {RT_RCDATA, MAKEINTRESOURCEW(243), kNumbered, sizeof kNumbered},
    {RT_RCDATA, u"Empty", nullptr, 0},
};

TEST(ResourceContainer, WrittenResourcesAreFoundByTypeAndName)
{
    std::string path = TempPath("good.dll");
    ASSERT_TRUE(KvWriteResourceContainer(path.c_str(), kResources, 3));
    HMODULE module = OpenData(path);
    ASSERT_NE(module, nullptr);
    // The name was written as StdBtn; names are matched without regard to case.
    HRSRC strip = FindResourceW(module, u"stdbtn", RT_BITMAP);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(SizeofResource(module, strip), sizeof kStrip);
    EXPECT_EQ(std::memcmp(LockResource(LoadResource(module, strip)), kStrip, sizeof kStrip), 0);
    HRSRC numbered = FindResourceW(module, MAKEINTRESOURCEW(243), RT_RCDATA);
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(SizeofResource(module, numbered), sizeof kNumbered);
    // The type is part of the key: the same name under another type is not found.
    EXPECT_EQ(FindResourceW(module, u"StdBtn", RT_RCDATA), nullptr);
    EXPECT_NE(FindResourceW(module, u"Empty", RT_RCDATA), nullptr);
    EXPECT_TRUE(FreeLibrary(module));
    // The handle is closed by now; the lookup must answer null instead of reading the released
    // container.
    EXPECT_EQ(FindResourceW(module, u"StdBtn", RT_BITMAP), nullptr);
    unlink(path.c_str());
}

TEST(ResourceContainer, DamagedFilesAreRefused)
{
    std::string good = TempPath("model.dll");
    ASSERT_TRUE(KvWriteResourceContainer(good.c_str(), kResources, 2));
    const std::vector<char> bytes = ReadAll(good);
    // Overwrites bytes in a copy and leaves the length as it was. The caller must keep the patch
    // inside the file.
    auto patched = [&](size_t at, std::vector<char> with) {
        std::vector<char> b = bytes;
        std::copy(with.begin(), with.end(), b.begin() + long(at));
        return b;
    };
    // Directory: magic 8, count 4, then type (2+2), name (2 + 12), offset 4, size 4.
    const size_t firstOffset = 8 + 4 + 4 + 14;
    // By that layout the count is at 8, the type at 12, the name length at 16, the first offset at
    // 30 and its size at 34. StdBtn is 6 characters of 2 bytes, hence 12. Cutting at 20 leaves one
    // character of the name. A size of FFFFFFFF would make a 32-bit sum of offset and size wrap
    // around, so it has to be caught as well.
    struct Case {
        const char* name;
        std::vector<char> bytes;
    } cases[] = {
        {"empty", {}},
        {"magic only", std::vector<char>(bytes.begin(), bytes.begin() + 8)},
        {"truncated in the directory", std::vector<char>(bytes.begin(), bytes.begin() + 20)},
        {"cut at the end", std::vector<char>(bytes.begin(), bytes.end() - 1)},
        {"wrong magic", patched(0, {'M', 'Z'})},
        {"count too large", patched(8, {'\xff', '\xff', '\xff', '\x7f'})},
        {"name longer than the file", patched(16, {'\xff', '\x00'})},
        {"offset past the end", patched(firstOffset, {'\xff', '\xff', '\xff', '\x00'})},
        {"offset inside the directory", patched(firstOffset, {'\x01', '\x00', '\x00', '\x00'})},
        {"size past the end", patched(firstOffset + 4, {'\xff', '\xff', '\xff', '\xff'})},
        {"zero number", patched(12, {'\x00', '\x00', '\x00', '\x00'})},
    };
    std::string path = TempPath("bad.dll");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll(path, c.bytes);
        // Cleared so that an error left by the case before cannot satisfy the check below.
        SetLastError(0);
        HMODULE module = OpenData(path);
        EXPECT_EQ(module, nullptr);
        if (module)
            FreeLibrary(module);
        else
            EXPECT_EQ(GetLastError(), DWORD(11));
    }
    EXPECT_EQ(OpenData(TempPath("missing.dll")), nullptr);
    unlink(path.c_str());
    unlink(good.c_str());
}

TEST(ResourceContainer, ASharedLibraryIsNotLoadedAsData)
{
    // A library and a program are refused before anything of them is mapped.
    Dl_info info{};
    // dladdr turns the address of a library function into the path of the library that holds it.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&StgIsStorageFile), &info), 0);
    EXPECT_EQ(OpenData(info.dli_fname), nullptr);
    std::string self(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", self.data(), self.size());
    ASSERT_GT(n, 0);
    // readlink writes no terminator; the string is cut to the length it reported.
    self.resize(size_t(n));
    EXPECT_EQ(OpenData(self), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(11));
}

TEST(ModuleFileName, TheProgramAndALibraryByItsHandle)
{
    char16_t buffer[4096];
    DWORD n = GetModuleFileNameW(nullptr, buffer, 4096);
    ASSERT_GT(n, 0u);
    std::string program = kv::ToUtf8(std::u16string_view(buffer, n));
    EXPECT_NE(program.find("kvwin_tests"), std::string::npos) << program;

    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&StgIsStorageFile), &info), 0);
    // Without the data flag this is a normal load, so the handle stands for the library itself.
    HMODULE module = LoadLibraryExW(kv::FromUtf8(info.dli_fname).c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    n = GetModuleFileNameW(module, buffer, 4096);
    EXPECT_EQ(kv::ToUtf8(std::u16string_view(buffer, n)), std::string(info.dli_fname));
    // Too small a buffer: cut and terminated, the size as the answer.
    char16_t small[5];
    // Four characters and the terminator fill the buffer; the answer is the buffer size 5, not the
    // length of the text.
    EXPECT_EQ(GetModuleFileNameW(module, small, 5), 5u);
    EXPECT_EQ(small[4], 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    FreeLibrary(module);
}

}  // namespace
}  // namespace kv::win::test
