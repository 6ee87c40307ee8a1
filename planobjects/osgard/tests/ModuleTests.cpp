// The library's entry points, as the registrar and COM call them, on a
// registry of the test's own.
#include "idl/QMPlanningObjectsLibrary.h"

#include <gtest/gtest.h>
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using InstallFn = HRESULT (*)(BOOL, const char16_t*);
using UnloadFn = HRESULT (*)();
using ClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);

// The path leaves out its root, so that one constant serves both for HKEY_CLASSES_ROOT and, behind
// Software\Classes, for the user and machine hives.
constexpr const char16_t* kModuleClsidKey = u"CLSID\\{F10EBB97-108D-495A-9EFB-1C5B4CC6BDF9}\\InprocServer32";
// This class registers through a script written out in full, the one above through a macro, so
// checking both keys covers both kinds of script.
constexpr const char16_t* kTimeDivisionClsidKey = u"CLSID\\{95A04D3D-8796-4867-8C63-C30EC0907154}\\InprocServer32";

// Each test gets its own registry file and a newly opened library, whose exports are found by name
// as a COM client would find them.
class OsgardModule : public ::testing::Test {
protected:
    // A fatal failure in here skips the test body, but TearDown still runs and must cope with
    // members left null.
    void SetUp() override
    {
        // The process ID and the test's name keep runs side by side from sharing a folder, as in
        // osgard-4711-ClassesRefuseAggregation.
        dir = fs::temp_directory_path() / ("osgard-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        // Set before the library is opened, so that its registrations land in the test's file and
        // not in a shared one.
        kv::RegistrySetFile((dir / "registry.txt").string());
        // The drawing library the module loads keeps caches that it frees only at process exit;
        // unloaded with the module after each test, they would show as leaks. Keep it loaded.
        static void* const drawing = dlopen("libcairo.so.2", RTLD_NOW | RTLD_NODELETE);
        (void)drawing;
        // RTLD_NOW makes a missing symbol fail here, with a message from dlerror, and not in the
        // middle of a test.
        lib = dlopen(KV_OSGARD_MODULE, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib, nullptr) << dlerror();
        install = reinterpret_cast<InstallFn>(dlsym(lib, "DllInstall"));
        canUnload = reinterpret_cast<UnloadFn>(dlsym(lib, "DllCanUnloadNow"));
        classObject = reinterpret_cast<ClassObjectFn>(dlsym(lib, "DllGetClassObject"));
        ASSERT_TRUE(install && canUnload && classObject);
    }
    void TearDown() override
    {
        // COM pointers are locals of the test bodies and are gone by now; one released after
        // dlclose would call into unmapped code.
        if (lib)
            dlclose(lib);
        fs::remove_all(dir);
    }

    fs::path dir;
    void* lib = nullptr;
    InstallFn install = nullptr;
    UnloadFn canUnload = nullptr;
    ClassObjectFn classObject = nullptr;
};

}  // namespace

// Only the whole word "user", in either case, chooses the user's hive: "users" and an empty
// command line register for the machine.
TEST_F(OsgardModule, InstallForTheUserOnlyWithTheWordUser)
{
    struct Case {
        const char16_t* commandLine;
        bool perUser;
    };
    // The switch, once on, stays on for the loaded library: machine cases first.
    const Case cases[] = {{u"users", false}, {u"", false}, {u"USER", true}, {u"user", true}};
    for (const Case& c : cases) {
        // Removing the file and reloading gives each case an empty registry, so a key found later
        // was written by that case.
        fs::remove(dir / "registry.txt");
        kv::RegistryReload();
        ASSERT_EQ(install(TRUE, c.commandLine), S_OK) << kv::ToUtf8(c.commandLine);
        for (const char16_t* key : {kModuleClsidKey, kTimeDivisionClsidKey}) {
            const std::u16string userKey = std::u16string(u"Software\\Classes\\") + key;
            // The two checks are opposites: a key must be in the expected hive and also be absent
            // from the other.
            EXPECT_EQ(kv::RegKeyExists(HKEY_CURRENT_USER, userKey), c.perUser) << kv::ToUtf8(c.commandLine);
            EXPECT_EQ(kv::RegKeyExists(HKEY_LOCAL_MACHINE, userKey), !c.perUser) << kv::ToUtf8(c.commandLine);
        }
        ASSERT_EQ(install(FALSE, c.commandLine), S_OK) << kv::ToUtf8(c.commandLine);
        // HKEY_CLASSES_ROOT shows the user and machine classes merged, so one look covers both
        // kinds of install.
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, kModuleClsidKey)) << kv::ToUtf8(c.commandLine);
    }
}

TEST_F(OsgardModule, StaysLoadedWhileAnObjectLives)
{
    EXPECT_EQ(canUnload(), S_OK);
    kv::ComPtr<IClassFactory> factory;
    ASSERT_EQ(classObject(CLSID_QMPlanMasterRecalcModule, IID_IClassFactory, factory.PutVoid()), S_OK);
    kv::ComPtr<_IRecalcModule> module;
    ASSERT_EQ(factory->CreateInstance(nullptr, _IRecalcModule::iid, module.PutVoid()), S_OK);
    // The factory goes first, so that the S_FALSE below is owed to the module object alone.
    factory = nullptr;
    EXPECT_EQ(canUnload(), S_FALSE);
    module = nullptr;
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(OsgardModule, ClassesRefuseAggregation)
{
    // The first two classes have getter functions of their own in the class table, the last two
    // are made by kv::ClassEntryOf; both kinds must refuse.
    for (const CLSID* clsid : {&CLSID_QMPlanMasterRecalcModule, &CLSID_QMTimeDivisionData,
                               &CLSID_QMJobLineJobLenPropPage, &CLSID_JobLinePerfTabPropPage}) {
        kv::ComPtr<IClassFactory> factory;
        ASSERT_EQ(classObject(*clsid, IID_IClassFactory, factory.PutVoid()), S_OK);
        kv::ComPtr<IUnknown> object;
        // Any non-null outer will do, as creation is refused; the factory is just a live object at
        // hand.
        IUnknown* outer = reinterpret_cast<IUnknown*>(factory.Get());
        EXPECT_EQ(factory->CreateInstance(outer, IUnknown::iid, object.PutVoid()), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->CreateInstance(nullptr, IUnknown::iid, nullptr), E_POINTER);
    }
}

TEST_F(OsgardModule, PropertyPagesRegisterTheirProgIDs)
{
    ASSERT_EQ(install(TRUE, u""), S_OK);
    struct Case {
        const char16_t* progId;
        const char16_t* clsid;
        const CLSID* id;
    } cases[] = {
        {u"KVT.PlanObj.JobLineJobLenPropPage", u"{3B11C00A-55A7-4ADB-A784-0D9C9E56E14F}", &CLSID_QMJobLineJobLenPropPage},
        {u"KVT.PlanObj.JobLinePerfTabPropPage", u"{1821930D-6630-4ABE-B303-869F48587D83}", &CLSID_JobLinePerfTabPropPage},
    };
    for (const Case& c : cases) {
        const std::u16string progId = c.progId;
        EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, progId + u"\\CurVer")) << kv::ToUtf8(c.progId);
        EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, progId + u".1\\CLSID")) << kv::ToUtf8(c.progId);
        // Zeroed because EXPECT_EQ does not stop the test: after a failed lookup the comparison
        // below still reads it.
        CLSID byName{};
        EXPECT_EQ(CLSIDFromProgID(c.progId, &byName), S_OK);
        // Ties the registered text to the binary constant, which the string checks around it
        // cannot do.
        EXPECT_EQ(byName, *c.id);
        EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, std::u16string(u"CLSID\\") + c.clsid + u"\\InprocServer32"));
    }
    // The performance page's second script is not the class's registration.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"KVT.PlanObj.JobLinePerfTab"));
    ASSERT_EQ(install(FALSE, u""), S_OK);
}
