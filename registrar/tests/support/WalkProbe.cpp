// A library for kvt's walk: each entry appends "<entry> <file name>" to the
// file that KVT_WALK_MARKER names.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace {

void Mark(const char* entry)
{
    const char* marker = std::getenv("KVT_WALK_MARKER");
    Dl_info info{};
    if (!marker || !::dladdr(reinterpret_cast<const void*>(&Mark), &info) || !info.dli_fname)
        return;
    const char* name = std::strrchr(info.dli_fname, '/');
    if (std::FILE* f = std::fopen(marker, "a")) {
        std::fprintf(f, "%s %s\n", entry, name ? name + 1 : info.dli_fname);
        std::fclose(f);
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int DllRegisterServer()
{
    Mark("register");
    return 0;
}

extern "C" __attribute__((visibility("default"))) int DllUnregisterServer()
{
    Mark("unregister");
    return 0;
}
