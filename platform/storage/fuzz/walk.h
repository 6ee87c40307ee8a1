// Opens a compound-file image from memory and walks the whole tree: every
// storage is opened, every stream read to its end, every element's Stat
// taken. Shared by the fuzz target and the corpus test.
#pragma once

#include <kvstorage/storage.h>

#include <cstddef>
#include <cstdint>

namespace kv::storage_fuzz {

struct WalkResult {
    HRESULT open = S_OK;  // result of StgOpenStorageOnILockBytes
    HRESULT walk = S_OK;  // first failure met while walking, else S_OK
    size_t storages = 0;
    size_t streams = 0;
    uint64_t bytes = 0;
};

WalkResult WalkImage(const uint8_t* data, size_t size) noexcept;

}  // namespace kv::storage_fuzz
