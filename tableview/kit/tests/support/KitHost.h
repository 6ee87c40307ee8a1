// The host around a view in the kit's tests: a registry file of the test's
// own, the host's event service and outer-objects collection served in
// process (so that the notices they show can be caught), and the status texts
// shown while the fixture lives.
#pragma once

#include <gtest/gtest.h>

#include <kvcom/unknown.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin::test {

class KitHost : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Serves the host's event service and outer objects from this process.
    void ServeHostObjects();
    // Writes ProgID -> CLSID into the test's registry.
    void RegisterProgId(const char16_t* progId, const GUID& clsid);
    // Serves one more class from this process (revoked at the end).
    void Serve(const GUID& clsid, IUnknown* classObject);

    // The notices shown (kind, text).
    static std::vector<std::pair<int, std::u16string>>& Notices();

private:
    std::string m_savedRegistry;
    std::string m_dir;
    std::vector<DWORD> m_cookies;
    long m_liveBefore = 0;
};

}  // namespace tavrin::test
