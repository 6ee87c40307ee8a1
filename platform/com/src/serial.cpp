// The serials that every module of the process shares (kvcom/serial.h).
#include <kvcom/serial.h>

#include <atomic>

namespace kv {

namespace {

std::atomic<uint64_t> g_serials[size_t(SharedSerial::kCount)];

}  // namespace

uint64_t ReadSerial(SharedSerial which) noexcept
{
    return g_serials[size_t(which)].load(std::memory_order_acquire);
}

void AdvanceSerial(SharedSerial which) noexcept
{
    g_serials[size_t(which)].fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace kv
