// The kit tests' host.
#include "support/KitHost.h"

#include <kvcom/guid.h>
#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/registry.h>

#include "EventService.h"
#include "Services.h"
#include "idl/Host.h"

#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace tavrin::test {

std::vector<std::pair<int, std::u16string>>& KitHost::Notices()
{
    // Static because the notice writer set in SetUp is a lambda without captures and can reach no
    // fixture object; SetUp empties the list, so a test starts without the notices of the one
    // before.
    static std::vector<std::pair<int, std::u16string>> notices;
    return notices;
}

void KitHost::SetUp()
{
    // Counted before the fixture sets anything up, so that TearDown can compare against it.
    m_liveBefore = kv::LiveObjectCount();
    m_savedRegistry = kv::RegistryFile();
    // The process id and the test name keep tests that run at the same time in separate processes
    // off each other's registry file.
    m_dir = (fs::temp_directory_path() / ("tavrin-kit-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name()))
                .string();
    fs::create_directories(m_dir);
    kv::RegistrySetFile(m_dir + "/registry.txt");
    Notices().clear();
    kvhost::SetNoticeWriter([](int kind, std::u16string_view text) { Notices().emplace_back(kind, text); });
}

void KitHost::TearDown()
{
    // A registration holds a reference to its class object, so all are revoked before the live
    // objects are counted below.
    for (DWORD cookie : m_cookies)
        CoRevokeClassObject(cookie);
    m_cookies.clear();
    kvhost::SetNoticeWriter(nullptr);
    // The earlier registry path comes back before the folder with the test's own file is deleted.
    kv::RegistrySetFile(m_savedRegistry);
    fs::remove_all(m_dir);
    EXPECT_EQ(kv::LiveObjectCount(), m_liveBefore) << "objects left alive";
}

void KitHost::Serve(const GUID& clsid, IUnknown* classObject)
{
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(clsid, classObject, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // Reached only when the registration worked, so each cookie kept is one that TearDown can
    // revoke.
    m_cookies.push_back(cookie);
}

void KitHost::ServeHostObjects()
{
    kv::ComPtr<IUnknown> events, outer;
    ASSERT_EQ(kv::ClassObjectOf<kvhost::CEventService>(IUnknown::iid, events.PutVoid()), S_OK);
    ASSERT_EQ(kv::ClassObjectOf<kvhost::COuterObjects>(IUnknown::iid, outer.PutVoid()), S_OK);
    Serve(CLSID_EventService, events);
    Serve(CLSID_OuterObjects, outer);
}

void KitHost::RegisterProgId(const char16_t* progId, const GUID& clsid)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, std::u16string(progId) + u"\\CLSID", u"",
                                   kv::GuidToString(clsid)));
}

}  // namespace tavrin::test
