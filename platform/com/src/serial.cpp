// The serials that every module of the process shares (kvcom/serial.h).
#include <kvcom/serial.h>

#include <atomic>

namespace kv {

namespace {

// The process's serials: one array in this library for every module.
std::atomic<uint64_t>* Serials() noexcept
{
    static std::atomic<uint64_t> serials[size_t(SharedSerial::kCount)];
    return serials;
}

}  // namespace

uint64_t ReadSerial(SharedSerial which) noexcept
{
    return Serials()[size_t(which)].load(std::memory_order_acquire);
}

void AdvanceSerial(SharedSerial which) noexcept
{
    Serials()[size_t(which)].fetch_add(1, std::memory_order_acq_rel);
}

uint64_t TakeSerial(SharedSerial which) noexcept
{
    return Serials()[size_t(which)].fetch_add(1, std::memory_order_acq_rel) + 1;
}

}  // namespace kv
