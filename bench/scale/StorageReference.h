// The storage layer alone, beside the full plan load and save: our compound
// file library opening the plan file and reading every stream of it, and
// writing the same streams into a new compound file image.
#pragma once

#include <kvcom/ptr.h>
#include <kvstorage/image.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scalebench {

// kvstorage opens the plan file where it lies and reads every stream of it
// whole, as GsfReadSeconds reads it. Throws std::runtime_error when the file
// does not open or a stream cannot be read.
void StorageReadAll(const std::string& planPath);

// The storages and streams of a compound file, read once.
struct StorageTree {
    struct Element {
        std::u16string name;
        std::vector<uint8_t> bytes;         // a stream's
        std::unique_ptr<StorageTree> below;  // a storage's
    };
    CLSID clsid{};
    std::vector<Element> elements;
};
std::unique_ptr<StorageTree> ReadStorageTree(const std::string& planPath);

// A compound file built in memory and its image in runs.
struct StorageImage {
    kv::ComPtr<IStorage> root;
    std::vector<uint8_t> head;
    std::vector<kv::ImageRun> runs;
};
// kvstorage builds a new compound file in memory with every storage and
// stream of `tree` (each stream written whole), commits it and lays out its
// file image in runs: the storage's part of a plan's save before the runs are
// written to the file.
std::unique_ptr<StorageImage> WriteStorageImage(const StorageTree& tree);

// The file system's part of any save: `bytes` written into a new file at
// `path` (which must not exist) in pieces of 64 KB, as a save writes a plan's
// image, and the file closed (no sync). Throws std::runtime_error when the
// file cannot be made or written.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// The whole file at `path`, read once.
std::vector<uint8_t> ReadFileBytes(const std::string& path);

}  // namespace scalebench
