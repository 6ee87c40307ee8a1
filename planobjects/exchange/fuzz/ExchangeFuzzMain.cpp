// libFuzzer entry of the exchange fuzz targets: the input goes through the
// function KV_EXCHANGE_FUZZ names (ExchangeFuzz.h).
#include "ExchangeFuzz.h"

#include <kvgdi/gdi.h>

#include <unistd.h>

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    KvGdiInstall();
    std::atexit([] { ::unlink(osgard::test::ExchangeFuzzFile().c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return osgard::test::KV_EXCHANGE_FUZZ(data, size);
}
