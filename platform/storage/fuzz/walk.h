// Opens a compound-file image from memory and walks the whole tree: every
// storage is opened, every stream read to its end, every element's Stat
// taken. Shared by the fuzz target and the corpus test.
#pragma once

#include <kvstorage/storage.h>

#include <cstddef>
#include <cstdint>

namespace kv::storage_fuzz {

struct WalkResult {
    HRESULT open = S_OK;  // result of the open
    HRESULT walk = S_OK;  // first failure met while walking, else S_OK
    size_t storages = 0;
    size_t streams = 0;
    uint64_t bytes = 0;
};

WalkResult WalkImage(const uint8_t* data, size_t size) noexcept;
// The same bytes opened as a file image the storage keeps (StgOpenStorageOnImage).
WalkResult WalkOwnedImage(const uint8_t* data, size_t size) noexcept;
// The same bytes in a file opened where they lie (StgOpenStorageOnFile, on
// a file in memory).
WalkResult WalkFileImage(const uint8_t* data, size_t size) noexcept;
// True when two walks met the same tree and the same failures.
bool SameWalk(const WalkResult& a, const WalkResult& b) noexcept;

}  // namespace kv::storage_fuzz
