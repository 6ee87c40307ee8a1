// Activation: class objects from the registry's InprocServer32 entries.
// A library is loaded once per process and only from a path that
// registration wrote under HKCR\CLSID; nothing else names code to load.
//
// What a class or ProgID resolved to is remembered together with the
// registry generation it was read from. Within kCheckInterval of the last
// look at the registry file, an answer is given from memory while the held
// generation stays the same, so creating many objects costs no look at the
// file at all; a change made in this process, a reload and a change of the
// registry file forget everything at once, and a change by another process
// is seen by the first activation after the interval.
#include "registry_store.h"

#include <kvcom/batch.h>
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

typedef HRESULT (*GetClassObjectFn)(REFCLSID, REFIID, void**);
typedef HRESULT (*CanUnloadNowFn)();

struct LoadedLibrary {
    void* handle = nullptr;
    GetClassObjectFn getClassObject = nullptr;
    CanUnloadNowFn canUnloadNow = nullptr;
};

struct RegisteredObject {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
};

struct ActivationState {
    std::recursive_mutex lock;
    std::map<std::string, LoadedLibrary> libraries;
    std::vector<RegisteredObject> classObjects;
    DWORD nextCookie = 1;
};

ActivationState& State()
{
    static ActivationState* s = new ActivationState;  // lives as long as the libraries it loaded
    return *s;
}

thread_local std::string t_lastError;
thread_local int t_initCount = 0;

std::u16string ClsidKey(REFCLSID clsid) { return u"CLSID\\" + kv::GuidToString(clsid); }

// Registry answers activation has used, valid for one registry generation.
struct ClassLookups {
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kMostEntries = 4096;  // beyond that, start over rather than grow
    // How long answers are given without a look at the registry file's stamp.
    static constexpr Clock::duration kCheckInterval = std::chrono::seconds(1);

    std::mutex mutex;
    uint64_t generation = 0;
    Clock::time_point checkedAt{};  // the last look at the file; the epoch: never
    std::map<CLSID, std::optional<std::string>> servers;  // the InprocServer32 path; none: not registered
    std::map<std::u16string, std::optional<CLSID>, std::less<>> progIds;  // none: CO_E_CLASSSTRING

    // Forgets every answer when the registry is no longer the one they came from.
    void Follow(uint64_t current)
    {
        checkedAt = Clock::now();
        if (generation == current && servers.size() + progIds.size() < kMostEntries)
            return;
        servers.clear();
        progIds.clear();
        generation = current;
    }

    // True when answers may be given without a look at the file: one was
    // taken recently and nothing in this process changed the registry since.
    bool Trusted(uint64_t heldGeneration) const
    {
        return generation == heldGeneration && checkedAt != Clock::time_point{} &&
               Clock::now() - checkedAt < kCheckInterval;
    }
};

ClassLookups& Lookups()
{
    static ClassLookups* l = new ClassLookups;
    return *l;
}

// A text value of HKEY_CLASSES_ROOT\<path>, read as kv::RegReadString would.
const std::u16string* ClassesText(const kv::reg::Tree& tree, std::u16string_view path, std::u16string_view name)
{
    kv::reg::Path names;
    if (!kv::reg::SplitPath(path, names))
        return nullptr;
    const kv::RegValue* v = kv::reg::ClassesValue(tree, names, name);
    return v && (v->type == REG_SZ || v->type == REG_EXPAND_SZ) ? &v->text : nullptr;
}

// The library registered as the class's InprocServer32 (UTF-8); false when
// the class has none or the registry cannot be read.
bool RegisteredServer(REFCLSID clsid, std::string& path)
{
    {
        const uint64_t held = kv::reg::HeldGeneration();  // before our lock: the store's lock comes first
        auto& l = Lookups();
        std::lock_guard g(l.mutex);
        if (l.Trusted(held)) {
            if (auto it = l.servers.find(clsid); it != l.servers.end()) {
                if (!it->second)
                    return false;
                path = *it->second;
                return true;
            }
        }
    }
    bool found = false;
    kv::reg::ReadStoreVersioned([&](const kv::reg::Tree& tree, uint64_t generation) -> LSTATUS {
        auto& l = Lookups();
        std::lock_guard g(l.mutex);
        l.Follow(generation);
        auto it = l.servers.find(clsid);
        if (it == l.servers.end()) {
            std::optional<std::string> server;
            if (const std::u16string* text = ClassesText(tree, ClsidKey(clsid) + u"\\InprocServer32", u""))
                server = kv::ToUtf8(*text);
            it = l.servers.emplace(clsid, std::move(server)).first;
        }
        if (it->second) {
            path = *it->second;
            found = true;
        }
        return ERROR_SUCCESS;
    });
    return found;
}

// A version-independent ProgID names its current version through CurVer.
std::optional<CLSID> ResolveProgId(const kv::reg::Tree& tree, std::u16string progId)
{
    for (int depth = 0; depth < 8; ++depth) {
        if (const std::u16string* text = ClassesText(tree, progId + u"\\CLSID", u"")) {
            CLSID clsid;
            if (!kv::GuidFromString(*text, clsid))
                return std::nullopt;
            return clsid;
        }
        const std::u16string* curVer = ClassesText(tree, progId + u"\\CurVer", u"");
        if (!curVer || *curVer == progId)
            break;
        progId = *curVer;
    }
    return std::nullopt;
}

HRESULT LoadLibraryFor(const std::string& path, LoadedLibrary*& out)
{
    auto& st = State();
    auto it = st.libraries.find(path);
    if (it != st.libraries.end()) {
        out = &it->second;
        return S_OK;
    }
    if (path.empty() || path[0] != '/') {
        t_lastError = "the registered library path is not absolute: '" + path + "'";
        return CO_E_DLLNOTFOUND;
    }
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) {
        t_lastError = "the registered library is missing: " + path;
        return CO_E_DLLNOTFOUND;
    }
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        t_lastError = std::string("cannot load ") + path + ": " + (e ? e : "unknown error");
        return CO_E_ERRORINDLL;
    }
    LoadedLibrary lib;
    lib.handle = h;
    lib.getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(h, "DllGetClassObject"));
    lib.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(dlsym(h, "DllCanUnloadNow"));
    if (!lib.getClassObject) {
        dlclose(h);
        t_lastError = path + " has no DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    out = &st.libraries.emplace(path, lib).first->second;
    return S_OK;
}

}  // namespace

extern "C" {

HRESULT CoInitialize(void*) noexcept { return CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }

HRESULT CoInitializeEx(void*, DWORD) noexcept { return t_initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() noexcept
{
    if (t_initCount > 0)
        --t_initCount;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, void*, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_INVALIDARG;
    *ppv = nullptr;
    try {
        auto& st = State();
        std::lock_guard<std::recursive_mutex> g(st.lock);
        for (auto& r : st.classObjects)
            if (r.clsid == rclsid)
                return r.object->QueryInterface(riid, ppv);
        if (!(dwClsContext & CLSCTX_INPROC_SERVER))
            return REGDB_E_CLASSNOTREG;
        std::string path;
        if (!RegisteredServer(rclsid, path)) {
            t_lastError = "class " + kv::GuidToUtf8(rclsid) + " is not registered";
            return REGDB_E_CLASSNOTREG;
        }
        LoadedLibrary* lib = nullptr;
        HRESULT hr = LoadLibraryFor(path, lib);
        if (FAILED(hr))
            return hr;
        hr = lib->getClassObject(rclsid, riid, ppv);
        if (FAILED(hr))
            t_lastError = "the library of class " + kv::GuidToUtf8(rclsid) + " refused its class object";
        return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT CoCreateInstance(REFCLSID rclsid, IUnknown* pUnkOuter, DWORD dwClsContext, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    kv::ComPtr<IClassFactory> factory;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IClassFactory::iid, factory.PutVoid());
    if (FAILED(hr))
        return hr;
    return factory->CreateInstance(pUnkOuter, riid, ppv);
}

HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) noexcept
{
    if (!lpszProgID || !lpclsid)
        return E_INVALIDARG;
    *lpclsid = GUID_NULL;
    try {
        std::u16string_view progId(lpszProgID);
        if (!progId.empty() && progId[0] == u'{')
            return kv::GuidFromString(progId, *lpclsid) ? S_OK : CO_E_CLASSSTRING;
        std::optional<CLSID> found;
        {
            const uint64_t held = kv::reg::HeldGeneration();
            auto& l = Lookups();
            std::lock_guard g(l.mutex);
            if (l.Trusted(held)) {
                if (auto it = l.progIds.find(progId); it != l.progIds.end()) {
                    if (!it->second)
                        return CO_E_CLASSSTRING;
                    *lpclsid = *it->second;
                    return S_OK;
                }
            }
        }
        kv::reg::ReadStoreVersioned([&](const kv::reg::Tree& tree, uint64_t generation) -> LSTATUS {
            auto& l = Lookups();
            std::lock_guard g(l.mutex);
            l.Follow(generation);
            auto it = l.progIds.find(progId);
            if (it == l.progIds.end())
                it = l.progIds.emplace(std::u16string(progId), ResolveProgId(tree, std::u16string(progId))).first;
            found = it->second;
            return ERROR_SUCCESS;
        });
        if (!found)
            return CO_E_CLASSSTRING;
        *lpclsid = *found;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* lplpszProgID) noexcept
{
    if (!lplpszProgID)
        return E_INVALIDARG;
    *lplpszProgID = nullptr;
    try {
        std::u16string text;
        if (!kv::RegReadString(HKEY_CLASSES_ROOT, ClsidKey(clsid) + u"\\ProgID", u"", text))
            return REGDB_E_CLASSNOTREG;
        auto* p = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
        if (!p)
            return E_OUTOFMEMORY;
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = 0;
        *lplpszProgID = p;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CoRegisterClassObject(REFCLSID rclsid, IUnknown* pUnk, DWORD, DWORD, DWORD* lpdwRegister) noexcept
{
    if (!pUnk || !lpdwRegister)
        return E_INVALIDARG;
    try {
        auto& st = State();
        std::lock_guard<std::recursive_mutex> g(st.lock);
        pUnk->AddRef();
        *lpdwRegister = st.nextCookie++;
        st.classObjects.push_back({*lpdwRegister, rclsid, pUnk});
        return S_OK;
    } catch (...) {
        pUnk->Release();
        return E_OUTOFMEMORY;
    }
}

HRESULT CoRevokeClassObject(DWORD dwRegister) noexcept
{
    auto& st = State();
    IUnknown* obj = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(st.lock);
        for (auto it = st.classObjects.begin(); it != st.classObjects.end(); ++it)
            if (it->cookie == dwRegister) {
                obj = it->object;
                st.classObjects.erase(it);
                break;
            }
    }
    if (!obj)
        return OLE_E_NOTRUNNING;
    obj->Release();
    return S_OK;
}

void CoFreeUnusedLibraries() noexcept
{
    auto& st = State();
    std::lock_guard<std::recursive_mutex> g(st.lock);
    for (auto it = st.libraries.begin(); it != st.libraries.end();) {
        if (it->second.canUnloadNow && it->second.canUnloadNow() == S_OK) {
            dlclose(it->second.handle);
            it = st.libraries.erase(it);
        } else {
            ++it;
        }
    }
}

}  // extern "C"

namespace kv {

HRESULT CreateByProgId(std::u16string_view progId, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    CLSID clsid;
    try {
        std::u16string text(progId);
        HRESULT hr = CLSIDFromProgID(text.c_str(), &clsid);
        if (FAILED(hr))
            return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, ppv);
}

std::string LastActivationError() { return t_lastError; }

namespace {

// The class objects the thread's running batch asked for, by class ID; a
// batch names a handful of classes.
struct BatchState {
    int depth = 0;
    std::vector<std::pair<CLSID, kv::ComPtr<IClassFactory>>> factories;
};
thread_local BatchState t_batch;

}  // namespace

ClassObjectBatch::ClassObjectBatch() noexcept { ++t_batch.depth; }

ClassObjectBatch::~ClassObjectBatch()
{
    // The outermost batch gives back the class objects it kept.
    if (--t_batch.depth != 0 || t_batch.factories.empty())
        return;
    auto held = std::move(t_batch.factories);
    t_batch.factories.clear();
}

int ClassObjectBatch::Depth() noexcept { return t_batch.depth; }

HRESULT CreateInBatch(REFCLSID clsid, REFIID riid, void** ppv) noexcept
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (t_batch.depth <= 0)
        return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, riid, ppv);
    auto& held = t_batch.factories;
    for (auto& [id, f] : held)
        if (id == clsid)
            return f->CreateInstance(nullptr, riid, ppv);
    kv::ComPtr<IClassFactory> made;
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IClassFactory::iid, made.PutVoid());
    if (FAILED(hr))
        return hr;
    if (!made)
        return E_FAIL;
    try {
        held.emplace_back(clsid, made);
    } catch (const std::bad_alloc&) {
    }
    return made->CreateInstance(nullptr, riid, ppv);
}

}  // namespace kv
