// Every object the tests made, here and in the libraries they loaded, must be
// gone when they end.
#include <kvcom/errorinfo.h>
#include <kvcom/object.h>

#include <gtest/gtest.h>

namespace {

class NoLiveObjects : public ::testing::Environment {
public:
    void TearDown() override
    {
        kv::ClearError();  // the thread's last error object is kept until asked for
        EXPECT_EQ(kv::LiveObjectCount(), 0);
    }
};

const auto* const kNoLiveObjects = ::testing::AddGlobalTestEnvironment(new NoLiveObjects);

}  // namespace
