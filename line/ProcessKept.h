// Objects of one thread that live as long as the process: the caches whose
// entries cells and lines go on pointing to after the thread is done with
// them. Each is chained from a list in static storage as well as from the
// thread's own variable, so whatever looks at exit for memory still held (a
// leak check) finds it, and all it holds, at once: the thread variables of a
// loaded module lie in storage of the loader, which such a look reaches late
// or not at all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

namespace ostrel {

// Chains `object` from the process's list (nothing when null or when there
// is no memory for the link: the object is kept all the same).
void KeepForProcess(const void* object) noexcept;

// `object`, chained: for the thread variable that is set to it.
template <class T>
T* KeptForProcess(T* object) noexcept
{
    KeepForProcess(object);
    return object;
}

// Room taken piece after piece from runs of memory that are never let go:
// what a thread keeps for the process lies one piece after another in a few
// pages rather than among what is read beside it, so that the probes that
// compare with it find it near the last piece.
class CKeptRuns {
public:
    explicit constexpr CKeptRuns(size_t runBytes) noexcept : m_runBytes(runBytes) {}

    // Room for `bytes` at a multiple of `align` (a power of two no greater
    // than new's own); a piece larger than a run has a run of its own. Null
    // without memory.
    void* Take(size_t bytes, size_t align) noexcept
    {
        bytes = (bytes + align - 1) & ~(align - 1);
        if (m_left < bytes) {
            const size_t size = std::max(m_runBytes, bytes);
            auto* run = static_cast<uint8_t*>(::operator new(size, std::nothrow));
            if (!run)
                return nullptr;
            m_run = run;
            m_left = size;
        }
        void* room = m_run;
        m_run += bytes;
        m_left -= bytes;
        return room;
    }

private:
    size_t m_runBytes;
    uint8_t* m_run = nullptr;  // the free room of the current run
    size_t m_left = 0;
};

}  // namespace ostrel
