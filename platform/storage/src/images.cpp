// The images a compound file is read from: bytes in memory, or the open file
// itself, read where its sectors lie.
#include "cfb.h"

#include "common/files/SafeFile.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace kv::cfb {

bool Image::ReadAt(uint64_t offset, uint8_t* out, size_t count) const noexcept
{
    if (offset > m_size || count > m_size - offset)
        return false;
    if (count)
        std::memcpy(out, m_data + offset, count);
    return true;
}

namespace {

class CBytesImage final : public Image {
public:
    explicit CBytesImage(SharedImage bytes) noexcept
        : Image(bytes->data(), bytes->size()), m_bytes(std::move(bytes))
    {
    }

private:
    SharedImage m_bytes;
};

bool SameTime(const timespec& a, const timespec& b) noexcept
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Reads of a few hundred bytes (a table's sector, a small stream's fields)
// come from blocks of the file kept here; reads of a block or more (a line
// reader's buffer) go to the file at once.
class CFileImage final : public Image {
public:
    CFileImage(int fd, const struct stat& st) noexcept
        : Image(nullptr, uint64_t(st.st_size)), m_fd(fd), m_modified(st.st_mtim)
    {
    }
    ~CFileImage() override { ::close(m_fd); }

    bool ReadAt(uint64_t offset, uint8_t* out, size_t count) const noexcept override
    {
        if (offset > size() || count > size() - offset)
            return false;
        if (count >= kBlockBytes)
            return Fetch(offset, out, count);
        std::lock_guard lock(m_mutex);
        while (count) {
            const uint64_t index = offset / kBlockBytes;
            const Block* block = Cached(index);
            if (!block)
                return false;
            const size_t into = size_t(offset - index * kBlockBytes);
            const size_t n = std::min(count, block->size - into);
            std::memcpy(out, block->bytes.get() + into, n);
            out += n;
            offset += n;
            count -= n;
        }
        return true;
    }

private:
    static constexpr size_t kBlockBytes = 64 * 1024;
    static constexpr size_t kBlocks = 4;

    struct Block {
        uint64_t index = UINT64_MAX;
        size_t size = 0;
        uint64_t used = 0;  // the read that last took from it
        std::unique_ptr<uint8_t[]> bytes;
    };

    // The block of the file at `index`, read now unless it is kept; null
    // when the file changed or cannot give it.
    const Block* Cached(uint64_t index) const noexcept
    {
        ++m_reads;
        Block* oldest = &m_blocks[0];
        for (Block& b : m_blocks) {
            if (b.index == index) {
                b.used = m_reads;
                return &b;
            }
            if (b.used < oldest->used)
                oldest = &b;
        }
        if (!oldest->bytes) {
            oldest->bytes.reset(new (std::nothrow) uint8_t[kBlockBytes]);
            if (!oldest->bytes)
                return nullptr;
        }
        const uint64_t at = index * kBlockBytes;
        const size_t n = size_t(std::min<uint64_t>(kBlockBytes, size() - at));
        oldest->index = UINT64_MAX;
        if (!Fetch(at, oldest->bytes.get(), n))
            return nullptr;
        oldest->index = index;
        oldest->size = n;
        oldest->used = m_reads;
        return oldest;
    }

    // Reads from the file, then makes sure that it is still the file it was:
    // a write moves the modification time (to the file system clock's step)
    // before its bytes land, so a read that took bytes of a write finds the
    // time moved.
    bool Fetch(uint64_t offset, uint8_t* out, size_t count) const noexcept
    {
        if (m_changed.load(std::memory_order_relaxed))
            return false;
        int error = 0;
        if (!common::ReadFullyAt(m_fd, offset, out, count, error))
            return Fail();
        struct stat st{};
        if (::fstat(m_fd, &st) != 0 || uint64_t(st.st_size) != size() || !SameTime(st.st_mtim, m_modified))
            return Fail();
        return true;
    }

    bool Fail() const noexcept
    {
        m_changed.store(true, std::memory_order_relaxed);
        return false;
    }

    int m_fd;
    timespec m_modified;
    mutable std::atomic<bool> m_changed{false};
    mutable std::mutex m_mutex;  // the blocks
    mutable std::array<Block, kBlocks> m_blocks;
    mutable uint64_t m_reads = 0;
};

}  // namespace

ImagePtr MemoryImage(SharedImage bytes) { return std::make_shared<const CBytesImage>(std::move(bytes)); }

ImagePtr FileImage(int fd)
{
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    try {
        return std::make_shared<const CFileImage>(fd, st);
    } catch (...) {
        ::close(fd);
        throw;
    }
}

}  // namespace kv::cfb
