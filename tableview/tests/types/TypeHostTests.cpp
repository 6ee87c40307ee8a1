// The type manager as the host meets it: created through the category by
// the host's document type manager from the registered library, saved with
// the document's types, read by an independent reader and loaded back.
#include "ManagerFixture.h"

#include "TypeManager.h"
#include "UndoDriver.h"

#include <unistd.h>
#include <kvcom/guid.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <cstdio>
#include <memory>
#include <string>

namespace tavrin::types::test {
namespace {

// Reaches the type manager through a host document type manager instead of building it directly.
// NewDocumentTypes makes a fresh host manager, and TableTypes asks it for the table category by
// class ID. One test carries generated IDs from creation through a file on disk to a Python
// listing and a second host manager. The other registers the host manager as the undo root while
// changing the table manager inside it.
kv::ComPtr<ITypeManager2> NewDocumentTypes()
{
    kvhost::CTypeManager* made = nullptr;
    EXPECT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<ITypeManager2> types(made);
    // types keeps its own reference, so the one that came with made is given back here.
    made->Release();
    return types;
}

kv::ComPtr<ITableFormViewTypeManager> TableTypes(ITypeManager2* types)
{
    kv::ComPtr<IUnknown> unknown;
    EXPECT_EQ(types->GetFormViewTypeManager(CLSID_QMTableFormViewTypeManager, &unknown), S_OK);
    // A null result lets the callers' ASSERT_TRUE stop the test before the missing manager is
    // used.
    if (!unknown)
        return nullptr;
    return As<ITableFormViewTypeManager>(unknown.Get());
}

std::string Output(const std::string& command)
{
    std::string out;
    // The deleter closes the pipe on leaving the function. If popen fails the pipe is null, the
    // loop is skipped and the result is empty.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

TEST(TypeHost, SavedWithTheDocumentTypesAndReadByAnotherReader)
{
    // The process ID in the name keeps parallel test runs from sharing one file.
    const std::string path = ::testing::TempDir() + "view-types-" + std::to_string(::getpid()) + ".kvt";
    const std::u16string file = kv::FromUtf8(path);
    // These outlive the block below, whose end releases the first manager and the exclusively
    // opened root storage.
    GUID masterID{}, lineID{};
    {
        auto types = NewDocumentTypes();
        auto table = TableTypes(types);
        ASSERT_TRUE(table);
        kv::ComPtr<IMasterTblViewTypeInfo> master;
        ASSERT_EQ(table->CreateMasterViewType(&master), S_OK);
        master->GetTypeID(&masterID);
        kv::ComPtr<ILineTblViewTypeInfo> line;
        ASSERT_EQ(master->CreateLineViewType(&line), S_OK);
        line->GetTypeID(&lineID);
        ASSERT_EQ(table->CreateFormViewType(nullptr), S_OK);

        kv::ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root), S_OK);
        ASSERT_EQ(As<IPersistStorage>(types.Get())->Save(root, FALSE), S_OK);
        ASSERT_EQ(root->Commit(0), S_OK);
    }
    // Joining the error output to the listing puts a Python traceback into the failure messages
    // below.
    const std::string listed = Output("/usr/bin/python3 " TAVRIN_TEST_TYPES "/list_types.py " + path + " 2>&1");
    EXPECT_NE(listed.find("stream FormViewTypes0/TblViewMst"), std::string::npos) << listed;
    EXPECT_NE(listed.find("stream FormViewTypes0/TblViewFrm"), std::string::npos) << listed;
    EXPECT_NE(listed.find("master " + kv::ToUtf8(kv::GuidToString(masterID)) + " Вид расчета новый"),
              std::string::npos)
        << listed;
    EXPECT_NE(listed.find("line " + kv::ToUtf8(kv::GuidToString(lineID)) + " Вид строки новый"), std::string::npos)
        << listed;
    // The form view was created with a null out-pointer, so its ID is unknown and the name has to
    // identify it.
    EXPECT_NE(listed.find(" Вид формы табличный"), std::string::npos) << listed;

    kv::ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(file.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root), S_OK);
    kv::ComPtr<IStorage> own;
    ASSERT_EQ(root->OpenStorage(u"FormViewTypes0", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &own), S_OK);
    STATSTG stat{};
    ASSERT_EQ(own->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.clsid, CLSID_QMTableFormViewTypeManager);
    own.Reset();  // opened exclusively: the host opens it next

    // This manager shares nothing with the first one, so a line found under both old IDs must have
    // come from the file.
    auto reopened = NewDocumentTypes();
    ASSERT_EQ(As<IPersistStorage>(reopened.Get())->Load(root), S_OK);
    auto table = TableTypes(reopened);
    ASSERT_TRUE(table);
    kv::ComPtr<ILineTblViewTypeInfo> line;
    EXPECT_EQ(table->GetLineViewTypeInfo(masterID, lineID, &line), S_OK);
    std::remove(path.c_str());
}

TEST(TypeHost, UndoPassesThroughTheDocumentTypes)
{
    auto types = NewDocumentTypes();
    auto table = TableTypes(types);
    ASSERT_TRUE(table);
    kvhost::CUndoDriver* made = nullptr;
    ASSERT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<IUndoDriver> driver(made);
    made->Release();
    ASSERT_EQ(driver->AddRoot(types), S_OK);
    kv::ComPtr<IMasterTblViewTypeInfo> master;
    ASSERT_EQ(table->CreateMasterViewType(&master), S_OK);
    GUID masterID{};
    master->GetTypeID(&masterID);
    // With its own pointer dropped, the test holds nothing of the master across the deletion, and
    // the lookup after Undo starts from an empty pointer.
    master.Reset();
    ASSERT_EQ(driver->Checkpoint(u"master"), S_OK);
    ASSERT_EQ(table->DeleteMasterViewType(masterID), S_OK);
    ASSERT_EQ(driver->Checkpoint(u"delete"), S_OK);
    ASSERT_EQ(driver->Undo(), S_OK);
    EXPECT_EQ(table->GetMasterViewTypeInfo(masterID, &master), S_OK) << "the deleted master view type is back";
    master.Reset();
    driver->RemoveRoot(types);
}

}  // namespace
}  // namespace tavrin::types::test
