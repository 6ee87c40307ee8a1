// kvregsvr: registers one component library in a registry file, the job
// regsvr32 does on Windows. The build runs it after linking each component:
//
//   KORVELT_REGISTRY=<build>/registry.txt kvregsvr <lib.so>
//
//   kvregsvr [/u] [/user] [--registry FILE] LIBRARY.so
//     /u          unregister (DllUnregisterServer)
//     /user       per-user: DllInstall(install, "user") instead
//     --registry  the registry file (else KORVELT_REGISTRY, else the user's)
//
// Options may start with '/' or '-' and ignore letter case. Exit code 0 on
// success; 1 with the reason on standard error otherwise.
#include <kvcom/registry.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <strings.h>

namespace {

using RegisterFn = HRESULT (*)() noexcept;
using InstallFn = HRESULT (*)(BOOL, const char16_t*) noexcept;

constexpr const char* kUsage = "usage: kvregsvr [/u] [/user] [--registry FILE] LIBRARY.so\n";

int Fail(const std::string& message)
{
    std::fprintf(stderr, "kvregsvr: %s\n", message.c_str());
    return 1;
}

bool IsOption(std::string_view arg, const char* name)
{
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-'))
        return false;
    arg.remove_prefix(arg[1] == '-' && arg[0] == '-' ? 2 : 1);
    return arg.size() == std::strlen(name) && strncasecmp(arg.data(), name, arg.size()) == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool unregister = false;
    bool perUser = false;
    std::string registry;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (IsOption(arg, "u")) {
            unregister = true;
        } else if (IsOption(arg, "user")) {
            perUser = true;
        } else if (IsOption(arg, "registry")) {
            if (++i == argc)
                return Fail(std::string("--registry needs a file name\n") + kUsage);
            registry = argv[i];
        } else if (IsOption(arg, "help") || IsOption(arg, "h") || IsOption(arg, "?")) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!library.empty() || (arg.size() > 1 && arg[0] == '-')) {
            return Fail("unexpected argument '" + std::string(arg) + "'\n" + kUsage);
        } else {
            library = arg;
        }
    }
    if (library.empty())
        return Fail(std::string("no library given\n") + kUsage);

    if (!registry.empty())
        kv::RegistrySetFile(registry);
    std::string problem;
    if (FAILED(kv::RegistryReload(&problem)))
        return Fail(problem);

    // The library records the path it was loaded by as its InprocServer32:
    // it must be absolute to serve from any other folder. (A bare name would
    // also send dlopen to the library search path instead of the file named.)
    std::error_code ec;
    if (std::filesystem::exists(library, ec)) {
        auto absolute = std::filesystem::absolute(library, ec);
        if (!ec)
            library = absolute.lexically_normal().string();
    }
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return Fail(std::string("cannot load ") + library + ": " + ::dlerror());

    const char* entry = perUser ? "DllInstall" : unregister ? "DllUnregisterServer" : "DllRegisterServer";
    void* symbol = ::dlsym(handle, entry);
    if (!symbol)
        return Fail(library + " has no entry point " + entry);

    HRESULT hr = perUser ? reinterpret_cast<InstallFn>(symbol)(unregister ? FALSE : TRUE, u"user")
                         : reinterpret_cast<RegisterFn>(symbol)();
    if (FAILED(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
        std::string message = std::string(entry) + " of " + library + " failed with " + code + " (registry " +
                              kv::RegistryFile() + ")";
        if (FAILED(kv::RegistryReload(&problem)))
            message += ": " + problem;
        return Fail(message);
    }
    return 0;
}
