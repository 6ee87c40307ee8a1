// CLockedPages: a converted blob in pages of its own, kept in physical memory
// while a filter copies into or out of them.
#pragma once

#include <cstddef>

namespace dbfilters {

// An owning holder {address, length} of anonymous pages mapped at exactly the blob's length. Locking is a wish:
// a lock refused by the process's limit (RLIMIT_MEMLOCK) leaves the pages usable. The filters keep a block in
// their control block between calls: the holder fills it at open and gives it up unlocked (Detach); later calls
// lock only the pages they copy from (LockRange) and close frees the block (Free).
class CLockedPages {
public:
    CLockedPages() noexcept = default;
    CLockedPages(const CLockedPages&) = delete;
    CLockedPages& operator=(const CLockedPages&) = delete;
    ~CLockedPages() { Release(); }

    // Maps `length` bytes (none for 0) and holds them locked; false when the pages cannot be had.
    bool Allocate(std::size_t length) noexcept;
    // Unlocks and releases the block held, then holds and locks `address` and `length`.
    void Attach(void* address, std::size_t length) noexcept;
    // Hands the block over unlocked; the holder is empty afterwards.
    void* Detach() noexcept;
    // Unlocks and releases the block held.
    void Release() noexcept;

    unsigned char* Address() const noexcept { return static_cast<unsigned char*>(m_address); }
    std::size_t Length() const noexcept { return m_length; }

    // Locks or unlocks the pages that hold `count` bytes from `address`.
    static void LockRange(void* address, std::size_t count) noexcept;
    static void UnlockRange(void* address, std::size_t count) noexcept;
    // Unlocks and releases a block that Detach handed over.
    static void Free(void* address, std::size_t length) noexcept;

private:
    void* m_address = nullptr;
    std::size_t m_length = 0;
};

}  // namespace dbfilters
