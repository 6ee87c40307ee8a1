// libFuzzer entry: any byte string opened as a compound file and walked.
#include "walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    (void)kv::storage_fuzz::WalkImage(data, size);
    return 0;
}
