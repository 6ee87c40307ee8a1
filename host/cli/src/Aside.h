// Aside: work run on a thread of its own while the command goes on.
#pragma once

#include <functional>
#include <system_error>
#include <thread>
#include <utility>

namespace korvelt {

// Runs `work` on a thread of its own until the object is done with it (Wait,
// or its end); on the caller's thread when no thread can be made.
class Aside {
public:
    explicit Aside(std::function<void()> work) : m_work(std::move(work))
    {
        try {
            m_thread = std::thread(m_work);
        } catch (const std::system_error&) {
            m_work();
        }
    }
    ~Aside() { Wait(); }
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;
    void Wait()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::function<void()> m_work;
    std::thread m_thread;
};

}  // namespace korvelt
