// Loading libraries by name: only a library named by its full path is loaded.
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace kv::win::test {
namespace {

TEST(LoadLibraryTest, RelativeNamesAreRefusedAsModulesNotFound)
{
    // Each of these names a library the dynamic loader would find through its
    // search path or the current folder.
    const char16_t* names[] = {u"libc.so.6", u"./libc.so.6", u"libkvstorage.so", u"lib/libc.so.6", u""};
    for (const char16_t* name : names) {
        SCOPED_TRACE(kv::ToUtf8(name));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(name, nullptr, 0), nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
    }
}

TEST(LoadLibraryTest, AbsolutePathLoadsAndFrees)
{
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&StgIsStorageFile), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    ASSERT_EQ(info.dli_fname[0], '/') << info.dli_fname;
    HMODULE module = LoadLibraryExW(kv::FromUtf8(info.dli_fname).c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
}  // namespace kv::win::test
