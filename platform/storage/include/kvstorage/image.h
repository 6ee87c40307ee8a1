// Compound files held whole in memory as one byte vector, or read where they
// lie in an open file: a file read into memory opens without a further copy
// of its bytes, and a storage built in memory gives its file image in one
// pass that writes each stream once.
#pragma once

#include <kvstorage/storage.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kv {

// True when the bytes begin a compound file (a whole header with the
// signature), as StgIsStorageILockBytes would answer S_OK for them.
KV_EXPORT bool StgIsStorageImage(const std::vector<uint8_t>& bytes) noexcept;

// A file image that several owners read at once; nobody changes it while
// anyone holds it.
using SharedImage = std::shared_ptr<const std::vector<uint8_t>>;

// Opens a file image for reading; the storage keeps the vector itself (moved
// in) and its streams read from it in place. Answers what
// StgOpenStorageOnILockBytes answers for the same bytes; a writable mode is
// STG_E_INVALIDFLAG.
KV_EXPORT HRESULT StgOpenStorageOnImage(std::vector<uint8_t>&& image, DWORD grfMode, SNB snbExclude,
                                        IStorage** ppstgOpen) noexcept;
// The same for bytes that others keep too: the storage holds one more
// reference to them, never a copy. E_INVALIDARG for a null image.
KV_EXPORT HRESULT StgOpenStorageOnImage(SharedImage image, DWORD grfMode, SNB snbExclude,
                                        IStorage** ppstgOpen) noexcept;

// The same for the regular file open at `fd`, read where it lies: the
// storage keeps a descriptor of the file of its own (`fd` stays the
// caller's), and each read takes the sectors it needs from the file, so the
// file's bytes are never held whole in memory. The file must not change
// while the storage is open: a read that finds its size or modification time
// moved since this open (written in place, cut short, grown) fails with
// STG_E_READFAULT, as every read after it, so old and new bytes are never
// mixed; a file replaced by a rename is no change (the storage reads the
// file it opened). STG_E_ACCESSDENIED when `fd` is no regular file,
// E_INVALIDARG for a negative one.
KV_EXPORT HRESULT StgOpenStorageOnFile(int fd, DWORD grfMode, SNB snbExclude, IStorage** ppstgOpen) noexcept;

// `size` bytes at `data`: a piece of a file image or of any file's content.
struct ImageRun {
    const uint8_t* data;
    size_t size;
};

// The runs' bytes in one vector, in order; throws std::bad_alloc.
KV_EXPORT std::vector<uint8_t> JoinRuns(const std::vector<ImageRun>& runs);

// A new, empty storage that lives in memory only: its Commit keeps the
// content, and StgWriteImage writes the committed content as a file image.
KV_EXPORT HRESULT StgCreateDocfileInMemory(DWORD grfMode, IStorage** ppstgOpen) noexcept;
// The file image of the content last committed to a root storage of this
// library (E_INVALIDARG for any other storage).
KV_EXPORT HRESULT StgWriteImage(IStorage* root, std::vector<uint8_t>& out) noexcept;
// The same image without a copy of the large streams: `runs` lists it in file
// order, pointing into `head` (the header, tables, directory and small
// streams) and into the streams' bytes as the storage keeps them, valid while
// the caller holds the root and changes nothing in it.
KV_EXPORT HRESULT StgWriteImageRuns(IStorage* root, std::vector<uint8_t>& head,
                                    std::vector<ImageRun>& runs) noexcept;

}  // namespace kv
