// Progress of long operations on the terminal (standard error): a stage
// name, a count that moves, and the time taken when the stage ends. Short
// stages stay silent.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace korvelt {

class Progress {
public:
    explicit Progress(std::FILE* out = stderr, bool enabled = true) : m_out(out), m_enabled(enabled) {}

    void Begin(const std::string& stage, long total = 0);
    // For a stage known to be long before it starts: names it at once.
    void Announce(const std::string& stage);
    // Shown at most a few times a second, and only once the stage has run a while.
    void Step(long done);
    void End();

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* m_out;
    bool m_enabled;
    bool m_active = false;
    bool m_shown = false;
    std::string m_stage;
    long m_total = 0;
    Clock::time_point m_start{};
    Clock::time_point m_last{};
};

}  // namespace korvelt
