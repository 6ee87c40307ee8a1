// The library's frame: it loads with its entry points, and its class table
// answers no class that has not joined it.
#include "idl/QMCalendarFormViewLibrary.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

TEST(OrvaneFrame, LoadsWithItsEntryPoints)
{
    void* lib = dlopen(KV_ORVANE_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer", "DllUnregisterServer",
                             "DllInstall"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(dlsym(lib, "DllGetClassObject"));
    ASSERT_NE(getClassObject, nullptr);
    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_QMCalendarFormView, IUnknown::iid, &factory), S_OK);
    ASSERT_NE(factory, nullptr);
    static_cast<IUnknown*>(factory)->Release();
    dlclose(lib);
}

}  // namespace
