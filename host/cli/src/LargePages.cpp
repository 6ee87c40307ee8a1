/*
 * Adds the large-page tunable to the environment and runs the same program over itself; the test
 * for the tunable's name keeps the second start from doing it again.
 */
#include "LargePages.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KORVELT_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KORVELT_SANITIZED_HEAP 1
#endif

namespace korvelt {

namespace {

constexpr char kGlibcTunablesVariable[] = "GLIBC_TUNABLES";
constexpr char kLargePagesTunable[] = "glibc.malloc.hugetlb=1";

}  // namespace

void RestartWithLargePages(char** argv) noexcept
{
#ifdef KORVELT_SANITIZED_HEAP
    (void)argv;
#else
    if (!argv || !argv[0])
        return;
    const char* tunables = std::getenv(kGlibcTunablesVariable);
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb"))
        return;
    try {
        // Tunables are separated by colons: "a=1" becomes "a=1:glibc.malloc.hugetlb=1", while an
        // unset or empty variable gets the tunable alone.
        const std::string value = tunables && *tunables ? std::string(tunables) + ":" + kLargePagesTunable : kLargePagesTunable;
        if (::setenv(kGlibcTunablesVariable, value.c_str(), 1) != 0)
            return;
    } catch (...) {
        // Building the string may throw, which must not leave a noexcept function.
        return;
    }
    // The same program, its arguments and process ID; open files stay open.
    ::execv("/proc/self/exe", argv);
#endif
}

}  // namespace korvelt
