// libFuzzer entry: any byte string opened as a compound file and walked,
// from a byte array, as a file image the storage keeps and as a file read
// where it lies; all must meet the same tree.
#include "walk.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto onBytes = kv::storage_fuzz::WalkImage(data, size);
    const auto onImage = kv::storage_fuzz::WalkOwnedImage(data, size);
    if (!kv::storage_fuzz::SameWalk(onBytes, onImage) ||
        !kv::storage_fuzz::SameWalk(onBytes, kv::storage_fuzz::WalkFileImage(data, size)))
        std::abort();
    return 0;
}
