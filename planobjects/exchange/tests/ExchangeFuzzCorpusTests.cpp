// The exchange fuzz targets' regression corpus through both of their paths:
// no input may crash, leak or leave a plan that does not save and load; the
// readable documents make lines, the broken one and the one that declares an
// entity (refused whole by the XML layer) none.
#include "ExchangeFuzz.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <kvgdi/gdi.h>
#include <kvwin/user.h>

#include <unistd.h>

namespace osgard::test {

TEST(ExchangeFuzzCorpus, EverySeedGoesThroughTheReaderAndTheImports)
{
    KvGdiInstall();
    kv::win::SetMessageBoxEcho(false);
    const std::string seeds = std::string(KV_SOURCE_DIR) + "/planobjects/exchange/fuzz/seeds/";
    struct Seed {
        const char* name;
        bool makesLines;
    } cases[] = {{"estimate.rvx", true}, {"act.rvx", true},    {"resources.rvx", true},
                 {"cp1251.rvx", true},   {"entity.rvx", false}, {"broken.rvx", false}};
    for (const Seed& seed : cases) {
        SCOPED_TRACE(seed.name);
        const std::string bytes = ReadAll(seeds + seed.name);
        ASSERT_FALSE(bytes.empty());
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        int read = -1, imported = -1;
        EXPECT_EQ(FuzzExchangeReader(data, bytes.size(), &read), 0);
        EXPECT_EQ(FuzzExchangeImports(data, bytes.size(), &imported), 0);
        EXPECT_EQ(read > 0, seed.makesLines) << read;
        EXPECT_EQ(imported > 0, seed.makesLines) << imported;
    }
    ::unlink(ExchangeFuzzFile().c_str());
    kv::win::ResetUser();
    kv::win::ResetWindowManager();
}

}  // namespace osgard::test
