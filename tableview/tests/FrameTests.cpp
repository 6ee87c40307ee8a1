// The library's frame: its registration through DllInstall in a registry
// file of the test's own, the class scripts, and the clipboard formats it
// registers when it is loaded.
#include <gtest/gtest.h>

#include <kvcom/guid.h>
#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include "idl/QMTableFormViewLibrary.h"

#include "ClassScripts.h"
#include "Tavrin.h"

#include <dlfcn.h>
#include <cstdio>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace tavrin::test {
namespace {

using InstallFn = HRESULT (*)(BOOL, const char16_t*);

// The path is relative to a classes root, so it serves for HKEY_CLASSES_ROOT directly and, behind
// Software\Classes, for the user and the machine.
const std::u16string kTypeLibKey = u"TypeLib\\{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}\\1.0";

// Points the registry at a file in a directory of the test's own, and puts the former file back
// afterwards, so that tests neither see each other's keys nor touch the registry used before.
class TavrinFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = kv::RegistryFile();
        // The process number and the test name together keep the directories apart when several
        // test processes run at once.
        dir = fs::temp_directory_path() / ("tavrin-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        kv::RegistrySetFile((dir / "registry.txt").string());
    }
    void TearDown() override
    {
        // The library is unloaded while the test's registry file is still the current one. The
        // directory goes last, because that file lies in it.
        if (lib)
            dlclose(lib);
        kv::RegistrySetFile(m_saved);
        fs::remove_all(dir);
    }
    // Loads the library and keeps its handle in lib for TearDown. Call it once per test, as a
    // second call would overwrite the handle. It returns null if the library or the function is
    // not found, which callers check.
    InstallFn Install()
    {
        lib = dlopen(KV_TAVRIN_MODULE, RTLD_NOW | RTLD_LOCAL);
        // An ASSERT cannot be used in a function that returns a value, so the failure is only
        // recorded here and the null goes back to the caller.
        EXPECT_NE(lib, nullptr) << dlerror();
        return lib ? reinterpret_cast<InstallFn>(dlsym(lib, "DllInstall")) : nullptr;
    }
    // An empty name reads the key's default value. The answer "<missing>" keeps an absent value
    // apart from one that is present but empty.
    std::u16string Read(HKEY root, const std::u16string& key, const std::u16string& name)
    {
        std::u16string value;
        return kv::RegReadString(root, key, name, value) ? value : u"<missing>";
    }

    fs::path dir;
    void* lib = nullptr;
    std::string m_saved;
};

TEST_F(TavrinFrame, InstallsForTheUserOnlyWithTheWordUser)
{
    InstallFn install = Install();
    ASSERT_NE(install, nullptr);
    struct Case {
        // "users" shows that the whole word must match and not just its beginning; "uSeR" shows
        // that case does not matter.
        const char16_t* commandLine;
        bool perUser;
    };
    // The switch, once on, stays on for the loaded library: machine cases first.
    const Case cases[] = {{u"users", false}, {u"", false}, {u"USER", true}, {u"uSeR", true}};
    for (const Case& c : cases) {
        // Each case begins with an empty store: the file is removed, and the reload drops what the
        // registry still held from it.
        fs::remove(dir / "registry.txt");
        kv::RegistryReload();
        const std::string label = kv::ToUtf8(c.commandLine);
        ASSERT_EQ(install(TRUE, c.commandLine), S_OK) << label;
        const std::u16string userKey = u"Software\\Classes\\" + kTypeLibKey;
        // The same path is looked up under both roots, and exactly one of them must have it.
        // HKEY_CLASSES_ROOT below shows the key in either case.
        EXPECT_EQ(kv::RegKeyExists(HKEY_CURRENT_USER, userKey), c.perUser) << label;
        EXPECT_EQ(kv::RegKeyExists(HKEY_LOCAL_MACHINE, userKey), !c.perUser) << label;
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, kTypeLibKey, u""), u"Table Form View 1.0 Type Library") << label;
        // No ProgID key at the root of the classes.
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"Stavel4.TableView")) << label;
        // Removal gets the same command line as the install, so it looks under the same root.
        ASSERT_EQ(install(FALSE, c.commandLine), S_OK) << label;
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, kTypeLibKey)) << label;
    }
}

// A registry that refuses the change fails the install, which answers the
// failure and leaves the store as it was.
TEST_F(TavrinFrame, FailedInstallAnswersTheFailureAndWritesNothing)
{
    // Loaded before the file is spoiled, so that the failure comes from the install and not from
    // loading the library.
    InstallFn install = Install();
    ASSERT_NE(install, nullptr);
    const std::string broken = "[HKLM\\a]\nbroken\n";
    {
        std::FILE* f = std::fopen((dir / "registry.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(broken.c_str(), f);
        std::fclose(f);
    }
    // The text went straight into the file, so the registry has to read it again before the
    // install meets it.
    kv::RegistryReload();
    EXPECT_TRUE(FAILED(install(TRUE, u"")));
    std::FILE* f = std::fopen((dir / "registry.txt").c_str(), "r");
    ASSERT_NE(f, nullptr);
    // One byte less than the buffer is read, so the zeroed array always ends the string. The
    // expected text has 16 characters; anything added to the file would make the comparison fail.
    char text[64] = {};
    std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(text), broken);
}

// Each class script writes below its class key only, and its removal takes
// the class key with it.
TEST_F(TavrinFrame, ClassScriptsWriteBelowTheirClassKeyOnly)
{
    struct Case {
        const char* script;
        const char16_t* clsid;
        const char16_t* description;
        const char16_t* progId;  // null: none
        bool typeLib;
    };
    // The first two classes have a ProgID and a type library; the three property pages have
    // neither, and their scripts must not write such values.
    const Case cases[] = {
        {kTableFormViewScript, u"{0F77B102-AAE6-11D5-ADD1-EF7A7548090C}", u"TableViewWindow Object",
         u"Stavel4.TableView", true},
        {kTableFormViewTypeManagerScript, u"{0910BB17-E4BE-4D11-BCD1-2BF079582954}",
         u"TableFormViewTypeManager Object", u"Stavel4.TableFormViewTypeManager", true},
        {kLineViewTypeInfoPageScript, u"{49196F55-ABE3-4F9B-88F8-78CD77CCCD69}",
         u"LineTblViewTypeInfoPropPage Object", nullptr, false},
        {kMasterViewTypeInfoPageScript, u"{F58A74BC-B012-4B23-96B3-B66F4D222A61}",
         u"MasterTblViewTypeInfoPropPage Object", nullptr, false},
        {kFormViewTypeInfoPageScript, u"{D0606FB7-9B46-4D4F-A8C6-755ACC81B80A}",
         u"FormTblViewTypeInfoPropPage Object", nullptr, false},
    };
    // The path replaces MODULE in the scripts. It is only compared as text, so no file needs to
    // exist there.
    const std::vector<kv::ScriptReplacement> module{{u"MODULE", u"/lib/Tavrin.so"}};
    for (const Case& c : cases) {
        const std::u16string key = std::u16string(u"CLSID\\") + c.clsid;
        const std::string label = kv::ToUtf8(c.description);
        std::string error;
        ASSERT_EQ(kv::RegistrarRun(c.script, true, module, false, &error), S_OK) << label << error;
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u""), c.description) << label;
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u""), u"/lib/Tavrin.so") << label;
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment") << label;
        if (c.progId) {
            // ProgID carries the version and VersionIndependentProgID does not:
            // "Stavel4.TableView.1" against "Stavel4.TableView". Both are values inside the class
            // key, which is why no key of either name may appear at the root.
            EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"ProgID"), std::u16string(c.progId) + u".1") << label;
            EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"VersionIndependentProgID"), c.progId) << label;
            EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, c.progId)) << label;
            EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, std::u16string(c.progId) + u".1")) << label;
        } else {
            EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"ProgID"), u"<missing>") << label;
        }
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"TypeLib"),
                  c.typeLib ? u"{C4B1C243-5E3D-4A91-ACE0-38575B820F2D}" : u"<missing>")
            << label;
        // The same script run with false removes what it wrote.
        ASSERT_EQ(kv::RegistrarRun(c.script, false, module, false, &error), S_OK) << label << error;
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, key)) << label;
    }
}

// The host finds the view kinds through the category: the type manager's
// script lists it and describes it under "400" itself.
TEST_F(TavrinFrame, TypeManagerScriptNamesTheViewTypesCategory)
{
    const std::vector<kv::ScriptReplacement> module{{u"MODULE", u"/lib/Tavrin.so"}};
    ASSERT_EQ(kv::RegistrarRun(kTableFormViewTypeManagerScript, true, module, false), S_OK);
    EXPECT_TRUE(kv::ClassImplements(CLSID_QMTableFormViewTypeManager, CATID_QMFormViewTypes));
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"Component Categories\\{65C6E3C7-9B07-42E8-B594-6A7490D415FF}", u"400"),
              u"QM Form View Types");
    ASSERT_EQ(kv::RegistrarRun(kTableFormViewTypeManagerScript, false, module, false), S_OK);
    // Removal has to take the class out of the category as well, or a search by category would
    // still find it.
    EXPECT_FALSE(kv::ClassImplements(CLSID_QMTableFormViewTypeManager, CATID_QMFormViewTypes));
}

TEST(TavrinClipboard, FormatsAreRegisteredByNameWhenTheLibraryLoads)
{
    // Called directly, without loading the library, to fill what Formats() returns.
    OnProcessAttach(nullptr);
    const ClipboardFormats& f = Formats();
    struct Case {
        const char* name;
        UINT held;
    };
    const Case cases[] = {{"CF_QM_DATA_CELLS", f.dataCells},         {"CF_QM_DATA_LINES", f.dataLines},
                          {"CF_QM_TFV_CELL_VIEWS", f.cellViews},     {"CF_QM_TFV_LINE_VIEWS", f.lineViews},
                          {"TCCF_TABLE_LINE_VIEW", f.lineViewType},  {"TCCF_TABLE_MASTER_VIEW", f.masterViewType},
                          {"TCCF_TABLE_FORM_VIEW", f.formViewType}};
    std::vector<UINT> seen;
    for (const Case& c : cases) {
        EXPECT_NE(c.held, 0u) << c.name;
        // Registering a name a second time gives back the number it already has, so equality
        // proves that the format is held under exactly this name.
        EXPECT_EQ(RegisterClipboardFormatA(c.name), c.held) << c.name;
        // Compares with the numbers of the earlier cases: two formats sharing one number would
        // mean that one name was registered for both.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c.held), 0) << c.name;
        seen.push_back(c.held);
    }
}

}  // namespace
}  // namespace tavrin::test
