// libFuzzer entry: any byte string opened as a compound file and walked,
// once from a byte array and once as a file image the storage keeps; both
// must meet the same tree.
#include "walk.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto onBytes = kv::storage_fuzz::WalkImage(data, size);
    const auto onImage = kv::storage_fuzz::WalkOwnedImage(data, size);
    if (!kv::storage_fuzz::SameWalk(onBytes, onImage))
        std::abort();
    return 0;
}
