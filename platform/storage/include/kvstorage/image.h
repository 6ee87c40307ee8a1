// Compound files held whole in memory as one byte vector, or read where they
// lie in an open file: a file read into memory opens without a further copy
// of its bytes, and a storage built in memory gives its file image in one
// pass that writes each stream once.
#pragma once

#include <kvstorage/storage.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
// A run without data lies in the open file `fd` from `offset` instead: a
// stream placed there (StgPlaceStreams) while it was written.
struct ImageRun {
    const uint8_t* data;
    size_t size;
    int fd = -1;
    uint64_t offset = 0;
};

// Copies `n` bytes of a run from `at` (at + n <= run.size); false when its
// file cannot give them.
KV_EXPORT bool ReadRun(const ImageRun& run, uint64_t at, uint8_t* out, size_t n) noexcept;

// The runs' bytes in one vector, in order; throws std::bad_alloc, and
// std::runtime_error when a run's file cannot give its bytes.
KV_EXPORT std::vector<uint8_t> JoinRuns(const std::vector<ImageRun>& runs);

// A stream by its path below the root (storage names, then its own) and the
// place of its first byte in a file image.
struct StreamPlace {
    std::vector<std::u16string> path;
    uint64_t offset = 0;
};

// The streams of at least `least` bytes of a root read from a file image
// whose sectors lie in one run, and where that run starts; for a root made
// by StgCreateDocfileInMemory, where the image last written of it
// (StgWriteImageRuns, StgWriteImage) put them.
KV_EXPORT HRESULT StgListStreamPlaces(IStorage* root, uint64_t least, std::vector<StreamPlace>& out) noexcept;

// Asks a root made by StgCreateDocfileInMemory to write each of these
// streams, when it is created, straight into the file open at `fd` (which
// the caller keeps open and writes the image to) from its place there,
// instead of into memory; a stream has room up to the next place and goes
// to memory when it outgrows it. StgWriteImageRuns then answers a stream
// that lies at its place in the image as a run in that file; any other is
// read back and answered as usual. E_INVALIDARG for another root or a
// negative `fd`.
KV_EXPORT HRESULT StgPlaceStreams(IStorage* root, int fd, std::vector<StreamPlace> places) noexcept;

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
