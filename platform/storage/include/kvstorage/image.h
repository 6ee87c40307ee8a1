// Compound files held whole in memory as one byte vector: a file read into
// memory opens without a further copy of its bytes, and a storage built in
// memory gives its file image in one pass that writes each stream once.
#pragma once

#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace kv {

// True when the bytes begin a compound file (a whole header with the
// signature), as StgIsStorageILockBytes would answer S_OK for them.
KV_EXPORT bool StgIsStorageImage(const std::vector<uint8_t>& bytes) noexcept;

// Opens a file image for reading; the storage keeps the vector itself (moved
// in) and its streams read from it in place. Answers what
// StgOpenStorageOnILockBytes answers for the same bytes; a writable mode is
// STG_E_INVALIDFLAG.
KV_EXPORT HRESULT StgOpenStorageOnImage(std::vector<uint8_t>&& image, DWORD grfMode, SNB snbExclude,
                                        IStorage** ppstgOpen) noexcept;

// A new, empty storage that lives in memory only: its Commit keeps the
// content, and StgWriteImage writes the committed content as a file image.
KV_EXPORT HRESULT StgCreateDocfileInMemory(DWORD grfMode, IStorage** ppstgOpen) noexcept;
// The file image of the content last committed to a root storage of this
// library (E_INVALIDARG for any other storage).
KV_EXPORT HRESULT StgWriteImage(IStorage* root, std::vector<uint8_t>& out) noexcept;

}  // namespace kv
