// Activation (CoCreateInstance & co.) and the frame of a component library:
// its class table, type libraries and the five exported entry points.
//
// A component library describes itself once:
//
//   static const kv::ClassEntry kClasses[] = {
//       kv::ClassEntryOf<CThing>(CLSID_Thing, kThingScript),
//   };
//   static const kv::TypeLibEntry kTypeLibs[] = {{LIBID_ThingLibrary, 1, 0, u"Thing 1.0 Type Library"}};
//   KV_COMPONENT_MODULE(kClasses, kTypeLibs)
//
// and gets DllCanUnloadNow, DllGetClassObject, DllRegisterServer,
// DllUnregisterServer and DllInstall, the only symbols its .so exports.
#pragma once

#include <kvcom/object.h>

#include <string>
#include <vector>

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER)

#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_MULTITHREADED 0x0

#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1

extern "C" {
KV_EXPORT HRESULT CoInitialize(void* pvReserved) noexcept;
KV_EXPORT HRESULT CoInitializeEx(void* pvReserved, DWORD dwCoInit) noexcept;
KV_EXPORT void CoUninitialize() noexcept;
KV_EXPORT HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid,
                                   void** ppv) noexcept;
KV_EXPORT HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void* pvReserved, REFIID riid,
                                   void** ppv) noexcept;
KV_EXPORT HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) noexcept;
KV_EXPORT HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) noexcept;
KV_EXPORT HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD dwClsContext, DWORD flags,
                                        DWORD* lpdwRegister) noexcept;
KV_EXPORT HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept;
KV_EXPORT void CoFreeUnusedLibraries() noexcept;
}

namespace kv {

// One class of a component library.
struct ClassEntry {
    const CLSID* clsid;
    HRESULT (*getClassObject)(REFIID riid, void** ppv);  // the class factory
    const char* registryScript;                          // registry script text, or null
};

template <class T>
constexpr ClassEntry ClassEntryOf(const CLSID& clsid, const char* script)
{
    return ClassEntry{&clsid, &ClassObjectOf<T>, script};
}

// A type library the component registers under HKCR\TypeLib (no binary
// type library exists: LIBID, version, help string and the module path).
struct TypeLibEntry {
    GUID libid;
    WORD major;
    WORD minor;
    const char16_t* helpString;
};

struct ScriptReplacementPair {
    const char16_t* name;
    const char16_t* value;
};

struct ModuleDescription {
    const ClassEntry* classes;
    size_t classCount;
    const TypeLibEntry* typeLibs;
    size_t typeLibCount;
    // Extra '%NAME%' replacements of the scripts besides MODULE.
    const ScriptReplacementPair* replacements = nullptr;
    size_t replacementCount = 0;
    // DllCanUnloadNow writes the trace line "Locks <count>" first.
    bool traceLocks = false;
};

// Implementations of the entry points; `anchor` is any address inside the
// calling library (it gives the module path).
KV_EXPORT HRESULT ModuleCanUnloadNow(const ModuleDescription& d, const ModuleState& state) noexcept;
KV_EXPORT HRESULT ModuleGetClassObject(const ModuleDescription& d, REFCLSID clsid, REFIID riid,
                                       void** ppv) noexcept;
KV_EXPORT HRESULT ModuleRegister(const ModuleDescription& d, const void* anchor, bool perUser) noexcept;
KV_EXPORT HRESULT ModuleUnregister(const ModuleDescription& d, const void* anchor, bool perUser) noexcept;
// The path of the shared object that holds `anchor`.
KV_EXPORT std::string ModulePath(const void* anchor);
// DllInstall: "user" (letter case ignored) switches per-user registration on
// first; a failed install unregisters again.
KV_EXPORT HRESULT ModuleInstall(const ModuleDescription& d, const void* anchor, ModuleState& state, BOOL install,
                                const char16_t* cmdLine) noexcept;

// Type-library registration records.
KV_EXPORT HRESULT RegisterTypeLibEntry(const TypeLibEntry& t, const std::string& modulePath, bool perUser) noexcept;
KV_EXPORT HRESULT UnregisterTypeLibEntry(const TypeLibEntry& t, bool perUser) noexcept;

// Creates an object by ProgID ("KVT.Line") or by the text form of a class ID.
KV_EXPORT HRESULT CreateByProgId(std::u16string_view progId, REFIID riid, void** ppv) noexcept;

// Where the activation records what went wrong last on this thread (the
// library path and the loader's message), for error messages.
KV_EXPORT std::string LastActivationError();

}  // namespace kv

#define KV_COMPONENT_MODULE_DESC(desc)                                                                       \
    extern "C" KV_EXPORT HRESULT DllCanUnloadNow() noexcept                                                  \
    {                                                                                                        \
        return ::kv::ModuleCanUnloadNow(desc, ::kv::Module());                                               \
    }                                                                                                        \
    extern "C" KV_EXPORT HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) noexcept        \
    {                                                                                                        \
        return ::kv::ModuleGetClassObject(desc, rclsid, riid, ppv);                                          \
    }                                                                                                        \
    extern "C" KV_EXPORT HRESULT DllRegisterServer() noexcept                                                \
    {                                                                                                        \
        return ::kv::ModuleRegister(desc, reinterpret_cast<const void*>(&DllCanUnloadNow),                   \
                                    ::kv::Module().perUser);                                                 \
    }                                                                                                        \
    extern "C" KV_EXPORT HRESULT DllUnregisterServer() noexcept                                              \
    {                                                                                                        \
        return ::kv::ModuleUnregister(desc, reinterpret_cast<const void*>(&DllCanUnloadNow),                 \
                                      ::kv::Module().perUser);                                               \
    }                                                                                                        \
    extern "C" KV_EXPORT HRESULT DllInstall(BOOL bInstall, const char16_t* pszCmdLine) noexcept              \
    {                                                                                                        \
        return ::kv::ModuleInstall(desc, reinterpret_cast<const void*>(&DllCanUnloadNow), ::kv::Module(),    \
                                   bInstall, pszCmdLine);                                                    \
    }

#define KV_COMPONENT_MODULE(classes, typeLibs)                                                               \
    static const ::kv::ModuleDescription kvModuleDescription_{classes, sizeof(classes) / sizeof(classes[0]), \
                                                             typeLibs, sizeof(typeLibs) / sizeof(typeLibs[0])}; \
    KV_COMPONENT_MODULE_DESC(kvModuleDescription_)
