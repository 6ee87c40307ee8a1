// The compound-file format engine: the in-memory tree of storages and
// streams, the reader that turns a file image into that tree and the writer
// that turns a tree back into a file image. No COM here; the objects in
// storage.cpp work on this tree.
#pragma once

#include <kvcom/guid.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::cfb {

constexpr size_t kMaxNameChars = 31;  // 32 UTF-16 units with the terminator

struct Node;
using NodePtr = std::shared_ptr<Node>;

// One element. A storage holds children, a stream holds bytes. The tree is
// the whole file: plan files are small, and reading is bounded by the real
// file size, so nothing is read lazily.
struct Node {
    std::u16string name;
    bool isStorage = false;
    CLSID clsid{};
    uint32_t stateBits = 0;
    FILETIME ctime{};
    FILETIME mtime{};
    std::vector<uint8_t> data;
    std::vector<NodePtr> children;

    // Bookkeeping of the objects working on this node, not part of the file.
    int openCount = 0;   // objects that opened this element (exclusive opens)
    bool dead = false;   // destroyed or reverted: objects on it answer STG_E_REVERTED

    NodePtr Find(std::u16string_view childName) const;
    // Marks this node and everything below it as gone.
    void MarkDead();
};

// A deep copy of the content (not the bookkeeping) of a subtree.
NodePtr DeepCopy(const Node& n);
// Replaces the content of target by a deep copy of the content of source.
void AssignContent(Node& target, const Node& source);

// Name order of the format: shorter first, then by upper-cased UTF-16 units.
int CompareNames(std::u16string_view a, std::u16string_view b) noexcept;
// A name that may be stored: 1..31 units, none of '/', '\\', ':', '!'.
bool IsValidName(std::u16string_view name) noexcept;

FILETIME Now() noexcept;

// True when the bytes begin with the compound-file signature.
bool HasSignature(const uint8_t* p, size_t n) noexcept;

// Reads a file image; answers S_OK with the root (its name "Root Entry"),
// STG_E_FILEALREADYEXISTS when the image is not a compound file,
// STG_E_INVALIDHEADER for an unusable header, STG_E_DOCFILECORRUPT for
// damaged tables or directory, E_OUTOFMEMORY.
HRESULT Read(const uint8_t* p, size_t n, NodePtr& root) noexcept;

// Writes a version 3 file image of the tree.
HRESULT Write(const Node& root, std::vector<uint8_t>& out) noexcept;

}  // namespace kv::cfb
