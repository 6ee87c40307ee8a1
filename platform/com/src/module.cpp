// The frame every component library shares: class objects from its class
// table, registration of its scripts and type libraries, DllInstall.
#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <dlfcn.h>

#include <cstdio>

namespace kv {

// Asks the loader which file holds the address anchor, so anchor must lie in the library whose
// path is wanted. The answer is empty when no loaded file matches.
std::string ModulePath(const void* anchor)
{
    Dl_info info{};
    if (!dladdr(anchor, &info) || !info.dli_fname)
        return {};
    char resolved[4096];
    // Links and relative parts are resolved where possible; otherwise the loader's own name for
    // the file is used.
    if (realpath(info.dli_fname, resolved))
        return resolved;
    return info.dli_fname;
}

// Searches the class table in order and takes the first match. *ppv is set to null beforehand, so
// it stays null for an unknown class.
HRESULT ModuleGetClassObject(const ModuleDescription& d, REFCLSID clsid, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (size_t i = 0; i < d.classCount; ++i)
        if (*d.classes[i].clsid == clsid)
            return d.classes[i].getClassObject(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

namespace {

// Builds the values that scripts can refer to by name: MODULE with the library's path first, then
// the module's own entries.
std::vector<ScriptReplacement> Replacements(const ModuleDescription& d, const std::string& path)
{
    std::vector<ScriptReplacement> r;
    r.push_back({u"MODULE", FromUtf8(path)});
    for (size_t i = 0; i < d.replacementCount; ++i)
        r.push_back({d.replacements[i].name, d.replacements[i].value});
    return r;
}

// Both version parts are written in hexadecimal without leading zeros, so major 1 and minor 10
// give the key part 1.a.
std::u16string TypeLibKey(const TypeLibEntry& t)
{
    char version[32];
    std::snprintf(version, sizeof version, "%x.%x", unsigned(t.major), unsigned(t.minor));
    return u"TypeLib\\" + GuidToString(t.libid) + u"\\" + FromUtf8(version);
}

// Goes together with ClassesPrefix: the per-user root needs the prefix to reach its classes, while
// HKEY_CLASSES_ROOT takes the key as it is. Both must get the same perUser.
HKEY ClassesRoot(bool perUser) { return perUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT; }
std::u16string ClassesPrefix(bool perUser) { return perUser ? u"Software\\Classes\\" : u""; }

HRESULT RunScripts(const ModuleDescription& d, const std::string& path, bool registering, bool perUser)
{
    auto repl = Replacements(d, path);
    HRESULT result = S_OK;
    for (size_t i = 0; i < d.classCount; ++i) {
        const char* script = d.classes[i].registryScript;
        if (!script)
            continue;
        std::string error;
        HRESULT hr = RegistrarRun(script, registering, repl, perUser, &error);
        if (FAILED(hr)) {
            std::fprintf(stderr, "registration of %s in %s failed: %s\n",
                         GuidToUtf8(*d.classes[i].clsid).c_str(), path.c_str(), error.c_str());
            // Registering stops at the first failure, since ModuleInstall then takes everything
            // back. Unregistering goes on, so that one bad script does not leave the other classes
            // behind, and reports the failure at the end.
            if (registering)
                return SELFREG_E_CLASS;
            result = SELFREG_E_CLASS;
        }
    }
    return result;
}

}  // namespace

// Writes the version key with its help text, library path, flags and help directory. The chain
// stops at the first write that fails, and earlier writes are not undone here.
HRESULT RegisterTypeLibEntry(const TypeLibEntry& t, const std::string& modulePath, bool perUser) noexcept
{
    try {
        HKEY root = ClassesRoot(perUser);
        std::u16string key = ClassesPrefix(perUser) + TypeLibKey(t);
        std::u16string path = FromUtf8(modulePath);
        // The help directory is the path up to its last slash, so /opt/app/lib.so gives /opt/app;
        // a path without a slash gives an empty one.
        std::u16string dir = path.substr(0, path.find_last_of(u'/') == std::u16string::npos
                                                ? 0
                                                : path.find_last_of(u'/'));
        bool ok = RegWriteString(root, key, u"", t.helpString ? t.helpString : u"") &&
                  RegWriteString(root, key + u"\\0\\win32", u"", path) &&
                  RegWriteString(root, key + u"\\FLAGS", u"", u"0") &&
                  RegWriteString(root, key + u"\\HELPDIR", u"", dir);
        return ok ? S_OK : SELFREG_E_TYPELIB;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// Takes the version key out first, then the library's key if no other version is left under it. A
// version that was not registered is no error.
HRESULT UnregisterTypeLibEntry(const TypeLibEntry& t, bool perUser) noexcept
{
    try {
        HKEY root = ClassesRoot(perUser);
        std::u16string lib = ClassesPrefix(perUser) + u"TypeLib\\" + GuidToString(t.libid);
        std::u16string key = ClassesPrefix(perUser) + TypeLibKey(t);
        std::u16string k16(key);
        RegDeleteTreeW(root, k16.c_str());
        if (RegKeyExists(root, lib) && RegSubKeys(root, lib).empty()) {
            std::u16string l16(lib);
            RegDeleteTreeW(root, l16.c_str());
        }
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ModuleRegister(const ModuleDescription& d, const void* anchor, bool perUser) noexcept
{
    try {
        std::string path = ModulePath(anchor);
        // The batch is opened before the first write and committed only after every step has
        // succeeded; the early returns leave without calling Commit.
        RegistryBatch batch;
        for (size_t i = 0; i < d.typeLibCount; ++i) {
            HRESULT hr = RegisterTypeLibEntry(d.typeLibs[i], path, perUser);
            if (FAILED(hr))
                return hr;
        }
        HRESULT hr = RunScripts(d, path, true, perUser);
        if (FAILED(hr))
            return hr;
        return batch.Commit();
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ModuleUnregister(const ModuleDescription& d, const void* anchor, bool perUser) noexcept
{
    try {
        std::string path = ModulePath(anchor);
        RegistryBatch batch;
        HRESULT result = RunScripts(d, path, false, perUser);
        // Type libraries are removed even after a script has failed. The caller gets the script
        // failure first and the commit's result otherwise.
        for (size_t i = 0; i < d.typeLibCount; ++i)
            UnregisterTypeLibEntry(d.typeLibs[i], perUser);
        HRESULT hr = batch.Commit();
        return FAILED(result) ? result : hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ModuleCanUnloadNow(const ModuleDescription& d, const ModuleState& state) noexcept
{
    // The count is read once, so the traced number and the answer agree even if it changes
    // meanwhile.
    const long locks = state.lockCount;
    if (d.traceLocks) {
        // Building the trace text may throw; that is swallowed because tracing must not alter the
        // answer.
        try {
            const std::string text = "Locks " + std::to_string(locks);
            Trace(std::u16string(text.begin(), text.end()));
        } catch (...) {
        }
    }
    return locks == 0 ? S_OK : S_FALSE;
}

HRESULT ModuleInstall(const ModuleDescription& d, const void* anchor, ModuleState& state, BOOL install,
                      const char16_t* cmdLine) noexcept
{
    // The choice is kept in state: once "user" has been given, later calls with the same state
    // stay per-user even without a command line.
    if (cmdLine && EqualsNoCase(cmdLine, u"user"))
        state.perUser = true;
    bool perUser = state.perUser;
    if (!install)
        return ModuleUnregister(d, anchor, perUser);
    HRESULT hr = ModuleRegister(d, anchor, perUser);
    // A failed registration is taken back, and the caller gets the first error and not the outcome
    // of the clean-up.
    if (FAILED(hr))
        ModuleUnregister(d, anchor, perUser);
    return hr;
}

}  // namespace kv
