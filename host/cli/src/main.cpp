#include "Commands.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// A large plan is some hundred megabytes of small objects made at once, and
// on virtual machines the first touch of each fresh 4 KB page costs more than
// the object built in it. The heap therefore grows in one step of a
// gigabyte of address space (pages are only taken when touched), is never
// trimmed below that step, also serves requests of up to 32 MB,
// and asks the kernel for large pages, so the plan's objects take a page
// fault per 2 MB instead of per 4 KB.
void PrepareHeap() noexcept
{
    constexpr int kStep = 1 << 30;
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, kStep) || !mallopt(M_TOP_PAD, kStep))
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(sbrk(0));
    // The first request the heap's top cannot serve grows it by the whole step.
    void* volatile grown = malloc(1 << 20);
    free(grown);
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t from = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (start != uintptr_t(-1) && end > from)
        (void)madvise(reinterpret_cast<void*>(from), end - from, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv)
{
    PrepareHeap();
    return korvelt::RunCommandLine(argc, argv);
}
