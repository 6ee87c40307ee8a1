// Resource tables of the libraries, strings, cursors, icons and modules.
#include "datafile.h"
#include "state.h"

#include <kvcom/text.h>
#include <kvwin/paint.h>
#include <kvwin/resource.h>

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Answers the Win32 resource, string, cursor, icon and library calls from a process-wide list of
// resource tables. Registration adds or replaces a module's table, Find searches the list, and
// FindResourceW hands out the address of the matching entry as the handle that LoadResource,
// SizeofResource and IconBytes work from. LoadLibraryExW opens a library, registers the table it
// exports and notes the load in DataLibraries; FreeLibrary undoes one load and drops the table
// with the last. Because handles point into the registered arrays, an array must stay in place
// while its handles are in use.
struct ModuleTable {
    HINSTANCE module;
    const KvResource* resources;
    size_t count;
};

std::vector<ModuleTable>& Tables()
{
    // Allocated once and not deleted, so a module that unregisters from a static destructor at
    // exit still finds a live vector.
    static auto* t = new std::vector<ModuleTable>();
    return *t;
}

bool SameName(LPCWSTR a, LPCWSTR b)
{
    // An integer ID is carried in the pointer value itself. It must be compared as a value, since
    // reading it as text would dereference a small number; an integer name therefore never equals
    // a text name.
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b))
        return a == b;
    return kv::EqualsNoCase(a, b);
}

const KvResource* Find(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    for (auto& t : Tables()) {
        // A null module searches the tables in registration order and the first match wins: if two
        // modules both have string 5, the one registered earlier answers.
        if (module && t.module != module)
            continue;
        for (size_t i = 0; i < t.count; ++i) {
            const KvResource& r = t.resources[i];
            if (SameName(r.type, type) && SameName(r.name, name))
                return &r;
        }
    }
    return nullptr;
}

// System cursors and icons are stable tokens; the drawing layer maps them.
char g_systemCursors[32];
char g_systemIcons[8];

// One entry per successful load of a library as code, so a library loaded twice has two entries.
// dl is what dlclose needs, module is what the caller holds; the two are equal when the library
// exports no resource table.
struct DataLibrary {
    void* dl;
    HMODULE module;
};
std::vector<DataLibrary>& DataLibraries()
{
    static auto* v = new std::vector<DataLibrary>();
    return *v;
}

}  // namespace

namespace kvw {

bool IconBytes(HICON icon, const void** bytes, DWORD* size) noexcept
{
    // Only an entry of a registered table is read: any other handle (a system
    // icon's token, a bitmap given as an icon) is never dereferenced.
    for (const ModuleTable& t : Tables()) {
        for (size_t i = 0; i < t.count; ++i) {
            const KvResource& r = t.resources[i];
            if (static_cast<const void*>(&r) != static_cast<const void*>(icon))
                continue;
            // LoadIconW may return an entry of either icon type, so both pass; a cursor entry from
            // the same tables is refused. The outputs stay untouched on failure.
            if ((r.type != RT_ICON && r.type != RT_GROUP_ICON) || !r.data || !r.size)
                return false;
            *bytes = r.data;
            *size = r.size;
            return true;
        }
    }
    return false;
}

}  // namespace kvw

extern "C" {

void KvRegisterResources(HINSTANCE module, const KvResource* resources, size_t count) noexcept
{
    try {
        auto& t = Tables();
        // A module registered again gets its table replaced, which keeps one entry per module when
        // a library is loaded twice. The array is not copied and stays the property of the caller.
        for (auto& e : t)
            if (e.module == module) {
                e.resources = resources;
                e.count = count;
                return;
            }
        t.push_back(ModuleTable{module, resources, count});
    } catch (...) {
    }
}

void KvUnregisterResources(HINSTANCE module) noexcept
{
    auto& t = Tables();
    t.erase(std::remove_if(t.begin(), t.end(), [&](const ModuleTable& e) { return e.module == module; }), t.end());
}

HINSTANCE KvModuleInstance(const void* anchor) noexcept
{
    // dladdr maps an address inside a loaded object to that object's load address, so a function
    // or variable of a library can serve as its anchor.
    Dl_info info{};
    if (!anchor || !dladdr(anchor, &info))
        return nullptr;
    return info.dli_fbase;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) noexcept
{
    const KvResource* r = Find(module, name, type);
    if (!r)
        SetLastError(1814 /*ERROR_RESOURCE_NAME_NOT_FOUND*/);
    // The handle is the table entry itself: nothing is allocated, and IconBytes can recognise it
    // later by comparing addresses.
    return const_cast<KvResource*>(r);
}

HGLOBAL LoadResource(HMODULE, HRSRC res) noexcept
{
    return res ? const_cast<void*>(static_cast<const KvResource*>(res)->data) : nullptr;
}

LPVOID LockResource(HGLOBAL res) noexcept { return res; }

DWORD SizeofResource(HMODULE, HRSRC res) noexcept { return res ? static_cast<const KvResource*>(res)->size : 0; }

// The data belongs to the registered table, so there is nothing to release; zero is the Win32
// answer for success.
BOOL FreeResource(HGLOBAL) noexcept { return FALSE; }

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int maxCount) noexcept
{
    // Each string is a resource of its own under its ID, not a member of a block of sixteen as in
    // Windows resource files.
    const KvResource* r = Find(instance, MAKEINTRESOURCEW(id), RT_STRING);
    if (!r || !buffer)
        return 0;
    auto text = static_cast<const char16_t*>(r->data);
    // The length comes from the size in bytes, not from a terminator: 10 bytes are 5 characters.
    size_t len = r->size / sizeof(char16_t);
    if (maxCount == 0) {
        // Windows hands out a read-only pointer to the text itself.
        *reinterpret_cast<const char16_t**>(buffer) = text;
        return (int)len;
    }
    return kvw::CopyOut(std::u16string_view(text, len), buffer, maxCount);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int maxCount) noexcept
{
    const KvResource* r = Find(instance, MAKEINTRESOURCEW(id), RT_STRING);
    if (!r || !buffer || maxCount <= 0)
        return 0;
    try {
        std::string a = kvw::ToAnsi(std::u16string_view(static_cast<const char16_t*>(r->data), r->size / 2));
        // One byte is kept for the terminator: with maxCount 4, a text of 6 bytes is cut to 3 and
        // the answer is 3.
        int n = std::min<int>((int)a.size(), maxCount - 1);
        std::memcpy(buffer, a.data(), (size_t)n);
        buffer[n] = 0;
        return n;
    } catch (...) {
        return 0;
    }
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) noexcept
{
    // A null instance with an integer name asks for a system cursor. The tables are not searched
    // then, so an ID outside the range gives null.
    if (!instance && IS_INTRESOURCE(name)) {
        UINT id = (UINT)(ULONG_PTR)name;
        if (id >= 32512 && id <= 32651)
            return reinterpret_cast<HCURSOR>(&g_systemCursors[(id - 32512) % 32]);
        return nullptr;
    }
    HRSRC r = FindResourceW(instance, name, RT_GROUP_CURSOR);
    if (!r)
        r = FindResourceW(instance, name, RT_CURSOR);
    return reinterpret_cast<HCURSOR>(r);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) noexcept
{
    if (!instance && IS_INTRESOURCE(name)) {
        UINT id = (UINT)(ULONG_PTR)name;
        // The seven IDs map to slots 0 to 6, so 32515 gives slot 3. Only the slot's address has a
        // meaning, not its contents.
        if (id >= 32512 && id <= 32518)
            return reinterpret_cast<HICON>(&g_systemIcons[id - 32512]);
        return nullptr;
    }
    HRSRC r = FindResourceW(instance, name, RT_GROUP_ICON);
    if (!r)
        r = FindResourceW(instance, name, RT_ICON);
    return reinterpret_cast<HICON>(r);
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) noexcept
{
    // Bitmaps become drawing objects only through the drawing layer; without
    // it callers read the bits with FindResource.
    const KvPaintDriver* d = kvw::PaintDriver();
    if (!d || !d->loadImage)
        return nullptr;
    return static_cast<HBITMAP>(d->loadImage(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) noexcept
{
    // Cursors and icons go to their own loaders, so the wanted size and the flags have no effect
    // on them.
    if (type == IMAGE_CURSOR)
        return LoadCursorW(instance, name);
    if (type == IMAGE_ICON)
        return LoadIconW(instance, name);
    if (type != IMAGE_BITMAP)
        return nullptr;
    const KvPaintDriver* d = kvw::PaintDriver();
    if (!d || !d->loadImage)
        return nullptr;
    return d->loadImage(instance, name, type, cx, cy, flags);
}

BOOL DestroyIcon(HICON) noexcept { return TRUE; }
BOOL DestroyCursor(HCURSOR) noexcept { return TRUE; }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD flags) noexcept
{
    if (!fileName)
        return nullptr;
    try {
        std::string path = kv::ToUtf8(fileName);
        // A relative name would send the dynamic loader through its search
        // path and the current folder; only a library named in full is loaded.
        if (path.empty() || path[0] != '/') {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        // A data file is read as a resource container; it is never loaded as code.
        if (flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE))
            return kvw::OpenDataContainer(path);
        // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL
        // keeps the library's symbols out of the lookups of others.
        void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!dl) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        auto get = reinterpret_cast<KvGetResourcesProc>(dlsym(dl, KV_RESOURCES_ENTRY));
        // With an exported table the handle is the library's load address, the same value the
        // library gets by passing an address of its own to KvModuleInstance.
        HMODULE module = get ? KvModuleInstance(reinterpret_cast<const void*>(get)) : dl;
        if (get) {
            const KvResourceTable* t = get();
            if (t)
                KvRegisterResources(module, t->resources, t->count);
        }
        DataLibraries().push_back(DataLibrary{dl, module});
        return module;
    } catch (...) {
        return nullptr;
    }
}

HMODULE LoadLibraryW(LPCWSTR fileName) noexcept { return LoadLibraryExW(fileName, nullptr, 0); }

BOOL FreeLibrary(HMODULE module) noexcept
{
    if (kvw::CloseDataContainer(module))
        return TRUE;
    auto& v = DataLibraries();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (it->module == module) {
            void* dl = it->dl;
            v.erase(it);
            // Counted after the erase: of two loads, the first FreeLibrary leaves one entry and
            // the table stays, the second removes it.
            bool last = std::none_of(v.begin(), v.end(), [&](const DataLibrary& d) { return d.module == module; });
            if (last)
                KvUnregisterResources(module);
            // Closing comes last, because the registered table may lie in the library's memory,
            // which can be unmapped here.
            dlclose(dl);
            return TRUE;
        }
    return FALSE;
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) noexcept
{
    if (!moduleName)
        return KvModuleInstance(reinterpret_cast<const void*>(&GetModuleHandleW));
    return nullptr;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) noexcept
{
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    try {
        std::string path;
        if (!module) {
            // The host program's own file.
            std::vector<char> buffer(4096);
            // readlink writes no terminator, so the path is built from the count it returns.
            ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
            if (n <= 0) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
            path.assign(buffer.data(), size_t(n));
        } else {
            // A library's handle is its load address (which dladdr maps to its
            // file) or, for one loaded here without a resource table, the loader's handle.
            Dl_info info{};
            auto& loaded = DataLibraries();
            auto it = std::find_if(loaded.begin(), loaded.end(), [&](const DataLibrary& d) { return d.module == module; });
            link_map* map = nullptr;
            // The loader's handle is no address inside the library, so dladdr cannot map it and
            // dlinfo is asked. Comparing dl with module keeps load addresses away from dlinfo.
            if (it != loaded.end() && it->dl == module && dlinfo(it->dl, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
                path = map->l_name;
            else if (dladdr(reinterpret_cast<const void*>(module), &info) && info.dli_fname && info.dli_fbase == module)
                path = info.dli_fname;
            if (path.empty()) {
                SetLastError(ERROR_MOD_NOT_FOUND);
                return 0;
            }
        }
        std::u16string wide = kv::FromUtf8(path);
        // As on Windows: a cut, terminated name and the size as the answer when it does not fit.
        DWORD copied = DWORD(std::min<size_t>(wide.size(), size - 1));
        std::memcpy(fileName, wide.data(), copied * sizeof(char16_t));
        fileName[copied] = 0;
        // With size 5, a name of 9 characters gives 4 characters, a terminator and the answer 5; a
        // name of 4 fits and answers 4.
        if (copied < wide.size()) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return size;
        }
        return copied;
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
