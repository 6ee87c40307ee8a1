#include "ProcessKept.h"

#include <atomic>
#include <new>

namespace ostrel {
namespace {

struct SProcessKept {
    const void* object;
    SProcessKept* next;
};

// Only ever added to: each thread adds a link the first time it makes one
// of its caches.
std::atomic<SProcessKept*> g_processKept{nullptr};

}  // namespace

void KeepForProcess(const void* object) noexcept
{
    if (!object)
        return;
    auto* link = new (std::nothrow) SProcessKept{object, g_processKept.load(std::memory_order_relaxed)};
    if (!link)
        return;
    while (!g_processKept.compare_exchange_weak(link->next, link, std::memory_order_release,
                                                std::memory_order_relaxed)) {
    }
}

}  // namespace ostrel
