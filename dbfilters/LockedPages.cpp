/*
 * Maps anonymous memory for one converted blob and asks the system to keep it in physical memory.
 * Allocate maps the block and passes it to Attach, which locks it; the block then leaves either
 * through Release or through Detach, after which the caller must call Free with the same length.
 */
#include "LockedPages.h"

#include <sys/mman.h>

namespace dbfilters {

bool CLockedPages::Allocate(std::size_t length) noexcept
{
    // mmap refuses a length of 0, so an empty blob is held as no block at all.
    if (length == 0) {
        Release();
        return true;
    }
    void* address = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return false;
    Attach(address, length);
    return true;
}

void CLockedPages::Attach(void* address, std::size_t length) noexcept
{
    Release();
    if (address == nullptr || length == 0)
        return;
    m_address = address;
    m_length = length;
    LockRange(m_address, m_length);
}

void* CLockedPages::Detach() noexcept
{
    UnlockRange(m_address, m_length);
    void* address = m_address;
    m_address = nullptr;
    m_length = 0;
    return address;
}

void CLockedPages::Release() noexcept
{
    Free(m_address, m_length);
    m_address = nullptr;
    m_length = 0;
}

void CLockedPages::LockRange(void* address, std::size_t count) noexcept
{
    if (address != nullptr && count != 0)
        mlock(address, count);  // a refused lock leaves the pages usable
}

void CLockedPages::UnlockRange(void* address, std::size_t count) noexcept
{
    if (address != nullptr && count != 0)
        munlock(address, count);
}

void CLockedPages::Free(void* address, std::size_t length) noexcept
{
    if (address == nullptr || length == 0)
        return;
    munlock(address, length);
    munmap(address, length);
}

}  // namespace dbfilters
