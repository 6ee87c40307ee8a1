// The template folder as the settings store names it, over a copy of the
// build registry so that the value written here stays in this test.
#include "TemplateFile.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>
#include <kvcom/text.h>
#include <kvwin/user.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace reports::test {

namespace fs = std::filesystem;

// Points the process at a private copy of the registry file in a temporary folder and puts the
// original back afterwards, so the build's settings are never written to.
class TemplateFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* build = std::getenv("KORVELT_REGISTRY");
        ASSERT_TRUE(build);
        m_build = build;
        // The process id keeps test processes running at the same time out of each other's folder.
        m_root = fs::path(::testing::TempDir()) / ("kv-report-folder-" + std::to_string(::getpid()));
        // Clears what an interrupted run with the same id may have left, since copy_file fails
        // when its target exists.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "templates");
        fs::copy_file(m_build, m_root / "registry.txt");
        kv::RegistrySetFile((m_root / "registry.txt").string());
        ASSERT_EQ(kv::RegistryReload(), S_OK);
        kv::win::ResetUser();
        kv::win::SetMessageBoxEcho(false);
        // Created only after the reload, so that the settings come from the copy.
        ASSERT_EQ(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                   m_settings.PutVoid()),
                  S_OK);
    }
    void TearDown() override
    {
        m_settings = nullptr;
        kv::RegistrySetFile(m_build);
        kv::RegistryReload();
        fs::remove_all(m_root);
        kv::win::ResetUser();
    }
    void SetFolder(const fs::path& folder)
    {
        ASSERT_EQ(m_settings->WriteString(u"MainWindow", u"ShablonPatch", kv::FromUtf8(folder.string()).c_str()), S_OK);
    }

    std::string m_build;
    fs::path m_root;
    kv::ComPtr<IAppRegistry> m_settings;
};

// The folder starts empty, so loading has to create the file there and supply the nine templates
// without showing a message.
TEST_F(TemplateFolder, TheNamedFolderReceivesANewTemplateFile)
{
    SetFolder(m_root / "templates");
    EXPECT_EQ(GetTemplateFolder(), kv::FromUtf8((m_root / "templates").string()));
    std::vector<CReportTemplate> list;
    ASSERT_EQ(LoadTemplates(list), S_OK);
    EXPECT_EQ(list.size(), 9u);
    EXPECT_TRUE(fs::is_regular_file(m_root / "templates" / "ReportTemplate.kvr"));
    EXPECT_TRUE(kv::win::MessageBoxLog().empty());
}

// A folder that does not exist is passed over, and asking for it must not create it.
TEST_F(TemplateFolder, AMissingNamedFolderFallsBackToTheProgramFolder)
{
    SetFolder(m_root / "missing");
    EXPECT_EQ(GetTemplateFolder(), GetProgramFolder() + u"Templates");
    EXPECT_FALSE(fs::exists(m_root / "missing"));
}

}  // namespace reports::test
