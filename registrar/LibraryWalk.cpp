// The library walk of kvt.
#include "LibraryWalk.h"

#include <kvcom/types.h>

#include <algorithm>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <strings.h>

namespace registrar {
namespace {

namespace fs = std::filesystem;

// Calls one named entry in the shared libraries of a folder tree. WalkLibraries lists and sorts a
// folder, descends into its real subfolders, and passes files with a matching name to CallEntry,
// which keeps a library loaded only for the call.
constexpr std::string_view kLibrarySuffix = ".so";

bool IsLibraryName(const std::string& name)
{
    return name.size() > kLibrarySuffix.size() &&
           ::strcasecmp(name.c_str() + name.size() - kLibrarySuffix.size(), kLibrarySuffix.data()) == 0;
}

void CallEntry(const fs::path& library, const char* entryName)
{
    // RTLD_NOW resolves function symbols at load time, so a missing one fails here and not in the
    // middle of the entry.
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    using EntryFn = HRESULT (*)();
    if (void* entry = ::dlsym(handle, entryName))
        reinterpret_cast<EntryFn>(entry)();
    ::dlclose(handle);
}

}  // namespace

void WalkLibraries(const fs::path& folder, const char* entryName)
{
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // The error_code forms do not throw on an unreadable folder: the listing just ends, and
    // entries gathered so far are still visited.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });

    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const bool isLink = entry.is_symlink(ec);
        const bool isFolder = entry.is_directory(ec);
        if (isFolder) {
            if (!isLink && name[0] != '.')
                WalkLibraries(entry.path(), entryName);
        } else if (IsLibraryName(name)) {
            CallEntry(entry.path(), entryName);
        }
    }
}

}  // namespace registrar
