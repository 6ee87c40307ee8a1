// A bare library with the registration entry points, for the tests of
// kvregsvr: it registers one script naming itself. KV_FIXTURE_NAME picks the
// key (so parallel runs write different keys); KV_FIXTURE_FAIL makes every
// entry point fail.
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include <dlfcn.h>

namespace {

const char kScript[] = R"(HKCR
{
    NoRemove CLSID
    {
        ForceRemove 'Fixture.%NAME%' = s 'Registration fixture'
        {
            InprocServer32 = s '%MODULE%'
            {
                val ThreadingModel = s 'Apartment'
            }
        }
    }
}
)";

HRESULT Run(bool registering, bool perUser)
{
    if (std::getenv("KV_FIXTURE_FAIL"))
        return E_FAIL;
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&Run), &info) || !info.dli_fname)
        return E_UNEXPECTED;
    const char* name = std::getenv("KV_FIXTURE_NAME");
    std::vector<kv::ScriptReplacement> values = {
        {u"MODULE", kv::FromUtf8(info.dli_fname)},
        {u"NAME", kv::FromUtf8(name ? name : "Default")},
    };
    return kv::RegistrarRun(kScript, registering, values, perUser);
}

}  // namespace

extern "C" KV_EXPORT HRESULT DllRegisterServer() noexcept { return Run(true, false); }
extern "C" KV_EXPORT HRESULT DllUnregisterServer() noexcept { return Run(false, false); }
extern "C" KV_EXPORT HRESULT DllInstall(BOOL install, const char16_t* cmdLine) noexcept
{
    bool perUser = cmdLine && kv::EqualsNoCase(cmdLine, u"user");
    return Run(install != FALSE, perUser);
}
