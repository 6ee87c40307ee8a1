// The library's frame: its registration through DllInstall in a registry file
// of the test's own, and the host's document types finding the manager
// through the category.
#include "ManagerSupport.h"

#include "ClassScripts.h"
#include "TypeManager.h"  // host/src's document type manager

#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace nodrel::test {
namespace {

using InstallFn = HRESULT (*)(BOOL, const char16_t*);

// Checks what installing the library writes to the registry and that the host can then create its
// manager. The two tests that write keys first point the registry at a file in a temporary
// directory, run the install and the uninstall, and put the former file back before the directory
// goes. Values are read through Read, which answers <missing> when there is none, so an absent
// value is told apart from an empty one. The last test goes through the host's type manager
// instead of looking at keys.
std::u16string Read(HKEY root, const std::u16string& key, const std::u16string& name)
{
    std::u16string value;
    return kv::RegReadString(root, key, name, value) ? value : u"<missing>";
}

TEST(NodrelFrame, InstallWritesTheManagerUnderItsClassKeyOnly)
{
    const std::string saved = kv::RegistryFile();
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    const fs::path dir = fs::temp_directory_path() / ("nodrel-" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Has to come before DllInstall is called, or the keys would go to the registry file in use
    // until now.
    kv::RegistrySetFile((dir / "registry.txt").string());
    // RTLD_NOW resolves the functions at load time, so a missing one fails here with a message
    // from dlerror and not in the middle of the install.
    void* lib = dlopen(KV_NODREL_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto install = reinterpret_cast<InstallFn>(dlsym(lib, "DllInstall"));
    ASSERT_NE(install, nullptr);
    ASSERT_EQ(install(TRUE, u""), S_OK);

    const std::u16string key = u"CLSID\\{B6643729-0F17-4A50-BBBF-BEC675876DAA}";
    struct Case {
        std::u16string key, name, value;
    };
    // An empty name reads the default value of the key. The ProgIDs and the type library are
    // expected as values of the class key itself, not as subkeys.
    const Case cases[] = {
        {key, u"", u"NetFormViewTypeManager Object"},
        {key, u"ProgID", u"Stavel4.NetFormViewTypeManager.1"},
        {key, u"VersionIndependentProgID", u"Stavel4.NetFormViewTypeManager"},
        {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {key, u"TypeLib", u"{BA3F59C5-3A57-4609-A149-D156C9C439B1}"},
        {u"Component Categories\\{65C6E3C7-9B07-42E8-B594-6A7490D415FF}", u"400", u"QM Form View Types"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::ToUtf8(Read(HKEY_CLASSES_ROOT, c.key, c.name)), kv::ToUtf8(c.value)) << kv::ToUtf8(c.key);
    // The directory depends on where the library was built, so only the file name is compared.
    EXPECT_EQ(fs::path(kv::ToUtf8(Read(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u""))).filename(), "Nodrel.so");
    EXPECT_TRUE(kv::ClassImplements(CLSID_QMNetFormViewTypeManager, CATID_QMFormViewTypes));
    // The ProgIDs exist only as the values checked above and must have no keys of their own under
    // the classes root.
    for (const char16_t* absent : {u"Stavel4.NetFormViewTypeManager", u"Stavel4.NetFormViewTypeManager.1",
                                   u"CLSID\\{00D3244D-AB9E-4C45-A11F-EB28DD9366F4}"})
        EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, absent)) << kv::ToUtf8(absent);

    ASSERT_EQ(install(FALSE, u""), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, key));
    // The function pointer in install is of no use after this, so the library is closed only once
    // the uninstall has run.
    dlclose(lib);
    kv::RegistrySetFile(saved);
    kv::RegistryReload();
    fs::remove_all(dir);
}

TEST(NodrelFrame, PageScriptWritesTheThreePagesWithoutProgIDOrTypeLibrary)
{
    const std::string saved = kv::RegistryFile();
    const fs::path dir = fs::temp_directory_path() / ("nodrel-pages-" + std::to_string(getpid()));
    fs::create_directories(dir);
    kv::RegistrySetFile((dir / "registry.txt").string());
    // The script's MODULE placeholder is replaced by this path, which serves as plain text for the
    // keys.
    const std::vector<kv::ScriptReplacement> module{{u"MODULE", u"/lib/Nodrel.so"}};
    // The second argument chooses the direction: true writes the keys here, false removes them at
    // the end of the test.
    ASSERT_EQ(kv::RegistrarRun(kNetTypePagesScript, true, module, false), S_OK);
    struct Case {
        const char16_t* clsid;
        const char16_t* description;
    };
    const Case cases[] = {
        {u"{65F5FF17-446E-4317-97E3-4E0DC9217226}", u"FormNetViewTypeInfoPropPage Object"},
        {u"{1FDE4D98-7D80-45AA-8203-CC49F5441F27}", u"ObjectNetViewTypeInfoPropPage Object"},
        {u"{7AE91358-8F97-4940-BA59-36D5FDECEB20}", u"LinkNetViewTypeInfoPropPage Object"},
    };
    for (const Case& c : cases) {
        const std::u16string key = std::u16string(u"CLSID\\") + c.clsid;
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u""), c.description) << kv::ToUtf8(c.clsid);
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
        // The page classes carry neither value, unlike the manager's class in the test above.
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"ProgID"), u"<missing>");
        EXPECT_EQ(Read(HKEY_CLASSES_ROOT, key, u"TypeLib"), u"<missing>");
    }
    ASSERT_EQ(kv::RegistrarRun(kNetTypePagesScript, false, module, false), S_OK);
    kv::RegistrySetFile(saved);
    kv::RegistryReload();
    fs::remove_all(dir);
}

TEST(NodrelFrame, DocumentTypesFindTheManagerThroughTheCategory)
{
    kvhost::CTypeManager* made = nullptr;
    ASSERT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<ITypeManager2> types(made);
    // The smart pointer holds a reference of its own by now, so the one from creation is given
    // back. Releasing it earlier could destroy the object before types has it.
    made->Release();
    kv::ComPtr<IUnknown> unknown;
    ASSERT_EQ(types->GetFormViewTypeManager(CLSID_QMNetFormViewTypeManager, &unknown), S_OK);
    auto net = As<INetFormViewTypeManager>(unknown.Get());
    ASSERT_TRUE(net);
    // Making a link type shows that the object found is a working manager and not merely one that
    // answers for the interface.
    EXPECT_EQ(net->CreateLinkViewType(nullptr), S_OK);
}

}  // namespace
}  // namespace nodrel::test
