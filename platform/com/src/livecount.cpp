// The count of live objects (kv::LiveObjectCount), which tests read to find
// leaks. Objects are made and dropped by the million in a recalculation, so
// each thread counts its own without a locked instruction; the counts are
// summed only when asked for. kvLiveObjectCount(0) answers the count; a
// change (+1 or -1) answers 0.
#include <kvcom/object.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// One thread's count: written by its thread alone, read by the sum.
struct LiveThreadCount {
    std::atomic<long> count{0};
};

struct LiveCounts {
    std::mutex lock;
    std::vector<LiveThreadCount*> running;
    long ended = 0;  // what threads that ended left behind, and changes made after their end
};

LiveCounts& AllLiveCounts()
{
    static LiveCounts* counts = new LiveCounts;  // lives as long as the process: objects outlive static teardown
    return *counts;
}

// The thread's own count (null until its first change and after its end);
// initial-exec keeps the access to a plain load.
[[gnu::tls_model("initial-exec")]] thread_local LiveThreadCount* t_liveCount = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_liveEnded = false;

// At the thread's end its count joins the ended threads' sum.
struct LiveCountRetirer {
    ~LiveCountRetirer()
    {
        LiveThreadCount* mine = t_liveCount;
        t_liveCount = nullptr;
        t_liveEnded = true;
        if (!mine)
            return;
        LiveCounts& all = AllLiveCounts();
        std::lock_guard<std::mutex> hold(all.lock);
        all.ended += mine->count.load(std::memory_order_relaxed);
        std::erase(all.running, mine);
        delete mine;
    }
};

// The first change of a thread, and every change after the thread's end
// (out of line, so the common change needs no frame).
[[gnu::noinline]] void ChangeLiveCountSlowly(int delta) noexcept
{
    LiveCounts& all = AllLiveCounts();
    std::lock_guard<std::mutex> hold(all.lock);
    if (!t_liveEnded) {
        try {
            auto mine = std::make_unique<LiveThreadCount>();
            all.running.push_back(mine.get());
            static thread_local LiveCountRetirer retirer;
            (void)retirer;
            mine->count.store(delta, std::memory_order_relaxed);
            t_liveCount = mine.release();
            return;
        } catch (...) {
        }
    }
    all.ended += delta;
}

[[gnu::noinline]] long SumOfLiveCounts() noexcept
{
    LiveCounts& all = AllLiveCounts();
    std::lock_guard<std::mutex> hold(all.lock);
    long sum = all.ended;
    for (const LiveThreadCount* c : all.running)
        sum += c->count.load(std::memory_order_relaxed);
    return sum;
}

}  // namespace

extern "C" {

KV_EXPORT long kvLiveObjectCount(int delta) noexcept
{
    if (!delta)
        return SumOfLiveCounts();
    if (LiveThreadCount* mine = t_liveCount)
        mine->count.store(mine->count.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    else
        ChangeLiveCountSlowly(delta);
    return 0;
}

}  // extern "C"
