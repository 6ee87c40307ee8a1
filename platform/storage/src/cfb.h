// The compound-file format engine: the in-memory tree of storages and
// streams, the reader that turns a file image into that tree and the writer
// that turns a tree back into a file image. No COM here; the objects in
// storage.cpp work on this tree.
#pragma once

#include <kvcom/guid.h>
#include <kvstorage/image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::cfb {

constexpr size_t kMaxNameChars = 31;  // 32 UTF-16 units with the terminator

struct Node;
using NodePtr = std::shared_ptr<Node>;

// The bytes of a whole file, shared by every stream read from it: either
// held in memory (read once; nothing changes them while anyone holds them)
// or read from the open file where they lie, as each read asks for them.
class Image {
public:
    virtual ~Image() = default;
    uint64_t size() const noexcept { return m_size; }
    // The bytes when they lie in memory; null when they are read from the file.
    const uint8_t* data() const noexcept { return m_data; }
    // Copies `count` bytes from `offset` (offset + count <= size()); false
    // when the file no longer holds what it held when it was opened.
    virtual bool ReadAt(uint64_t offset, uint8_t* out, size_t count) const noexcept;

protected:
    Image(const uint8_t* data, uint64_t size) noexcept : m_data(data), m_size(size) {}

private:
    const uint8_t* m_data;
    uint64_t m_size;
};
using ImagePtr = std::shared_ptr<const Image>;

// An image over bytes in memory that others may hold too.
ImagePtr MemoryImage(SharedImage bytes);
// An image read from an open regular file, which it keeps open: it takes
// `fd` (closed here when the answer is null: fstat failed or the file is no
// regular one). Small reads are served from a few blocks it keeps. A read
// that finds the file's size or modification time other than they were here
// (the file was written in place, cut short or grown) fails, as does every
// read after it, so no mix of old and new bytes is ever read. Throws
// std::bad_alloc (the file closed).
ImagePtr FileImage(int fd);

// A run of a stream's bytes in an image: `length` bytes from stream position
// `position` lie at image offset `offset`.
struct Extent {
    uint64_t position = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The bytes of one stream. A stream read from a file stays in the file's
// image (its sectors, in order) until it is changed; bytes of its own are
// shared between copies of the content until one of them changes. Copies
// are cheap, so copying a tree never copies the streams' bytes. Positions
// of a stream that no extent covers, and extents past the end of a cut-short
// image, read as zero.
class Content {
public:
    Content() = default;
    Content(ImagePtr image, std::vector<Extent> extents, uint64_t size);

    uint64_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    // True when every byte lies in memory (the content's own, or an image
    // held in memory): Run answers for it.
    bool Resident() const noexcept { return !m_placed && (m_bytes || !m_image || m_image->data()); }
    // The bytes from `position` of a resident content that lie together in
    // memory: their address and count (at most `most`), or null with the
    // count of zero bytes that follow there. `position` is below size().
    const uint8_t* Run(uint64_t position, uint64_t most, uint64_t& count) const noexcept;
    // Copies `count` bytes from `position`; position + count <= size().
    // False when they lie in a file that has changed since it was opened.
    bool Read(uint64_t position, uint8_t* out, uint64_t count) const noexcept;
    // Makes a content that is read from a file resident (its bytes its own,
    // one copy); false as Read, throws std::bad_alloc.
    bool Pin();

    // Changes make the bytes the content's own first (one copy); they throw
    // std::bad_alloc, and ReadFault when the bytes to copy lie in a file
    // that has changed.
    void Write(uint64_t position, const uint8_t* bytes, size_t count);
    // Room in the content's own bytes at `position` for at least `want`
    // bytes, `count` of them there, to be written in place and then taken
    // (Took); it stays valid until the content is next changed. Null (and
    // nothing changed) for a position past the end or a content written
    // into a file, which take Write. Throws as Write.
    uint8_t* Room(uint64_t position, size_t want, size_t& count);
    // The first `count` bytes of the room at `position` are written.
    void Took(uint64_t position, size_t count) noexcept;
    void Resize(uint64_t size);
    void Clear() noexcept;

    // True while the bytes are still those of the image the stream was read from.
    bool InImage() const noexcept { return m_image != nullptr; }
    // Where the bytes lie in the image when they lie there in one run.
    bool ImageOffset(uint64_t& offset) const noexcept;

    // Makes the content empty and its bytes written from now on straight into
    // the open file `fd` from `offset`, at most `room` of them (the file is
    // the caller's). A change beyond the room or that the file refuses, and
    // one of a content shared with a copy, makes the bytes the content's own
    // in memory first.
    void Place(int fd, uint64_t offset, uint64_t room);
    bool InFile() const noexcept { return m_placed != nullptr; }
    int FileFd() const noexcept { return m_placed ? m_placed->fd : -1; }
    uint64_t FileOffset() const noexcept { return m_placed ? m_placed->offset : 0; }

private:
    // Bytes of the content's own. A small block grows with realloc; from
    // kMappedFrom bytes on the block is a private mapping of its own, which
    // grows by remapping its pages: never copied, never touched again, even
    // where the allocator would have put the block on its heap. The mapping
    // starts on a large page, takes whole ones and asks for them; a mapping
    // that cannot grow where it lies moves its pages to a larger one.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(const Bytes&) = delete;
        Bytes& operator=(const Bytes&) = delete;
        ~Bytes();
        uint8_t* data() const noexcept { return m_data; }
        size_t size() const noexcept { return m_size; }
        // New bytes read as zero; throws std::bad_alloc.
        void Resize(size_t size);
        // Room for `size` bytes, the new ones left as they are.
        void Grow(size_t size);
        // Room for `capacity` bytes in all, the size kept.
        void Reserve(size_t capacity);
        size_t capacity() const noexcept { return m_capacity; }
        // The size grown to `size` within the room, the new bytes written already.
        void Extend(size_t size) noexcept { m_size = std::max(m_size, size); }

    private:
        static constexpr size_t kMappedFrom = size_t(1) << 20;
        uint8_t* m_data = nullptr;
        size_t m_size = 0;
        size_t m_capacity = 0;
        bool m_mapped = false;
    };

    // Where the bytes at `position` lie: in the image at `offset` (true), or
    // nowhere, reading as zero (false); `count` of them, at most `most`.
    // Only for a content without bytes of its own.
    bool Locate(uint64_t position, uint64_t most, uint64_t& count, uint64_t& offset) const noexcept;
    Bytes& Own();

    struct Placed {
        int fd;
        uint64_t offset;
        uint64_t room;
    };
    // Writes into the placed file; false when it refuses.
    bool PutPlaced(uint64_t position, const uint8_t* bytes, size_t count) noexcept;
    bool ZeroPlaced(uint64_t from, uint64_t to) noexcept;

    ImagePtr m_image;
    std::shared_ptr<const std::vector<Extent>> m_extents;
    std::shared_ptr<Bytes> m_bytes;
    std::shared_ptr<const Placed> m_placed;  // the bytes lie in a file being written
    uint64_t m_size = 0;
};

// Thrown by a change of a content whose bytes could not be read (see Content).
struct ReadFault {};

// One element. A storage holds children, a stream holds bytes.
struct Node {
    std::u16string name;
    bool isStorage = false;
    CLSID clsid{};
    uint32_t stateBits = 0;
    FILETIME ctime{};
    FILETIME mtime{};
    Content data;
    std::vector<NodePtr> children;

    // Bookkeeping of the objects working on this node, not part of the file.
    int openCount = 0;   // objects that opened this element (exclusive opens)
    bool dead = false;   // destroyed or reverted: objects on it answer STG_E_REVERTED
    // Where the last image written of a tree made in memory put the stream's
    // first byte, when it got sectors of its own there (0: it did not).
    uint64_t laidAt = 0;

    NodePtr Find(std::u16string_view childName) const;
    // Marks this node and everything below it as gone.
    void MarkDead();
};

// A copy of the content (not the bookkeeping) of a subtree: new elements
// whose streams share their bytes with the originals until either changes.
NodePtr DeepCopy(const Node& n);
// Replaces the content of target by a copy of the content of source.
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
// damaged tables or directory, STG_E_READFAULT when a file image's file
// changed under the read, E_OUTOFMEMORY. Every sector is checked to
// belong to one chain at most, but the streams' bytes stay in the image,
// which their contents keep alive.
HRESULT Read(ImagePtr image, NodePtr& root) noexcept;

// Writes a version 3 file image of the tree. Streams still read from a file
// are made resident first (STG_E_READFAULT when the file has changed).
HRESULT Write(Node& root, std::vector<uint8_t>& out) noexcept;
// The same image as runs in file order: the header, tables, directory and
// mini stream in `head`, the large streams' bytes where the tree keeps them
// (valid while the tree is held unchanged).
HRESULT Write(Node& root, std::vector<uint8_t>& head, std::vector<ImageRun>& runs) noexcept;

}  // namespace kv::cfb
