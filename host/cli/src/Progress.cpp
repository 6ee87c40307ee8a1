/*
 * Keeps one terminal line up to date for the running stage, rewriting it with carriage returns
 * until End closes it with a newline. Begin resets the clocks and flags that Step and End read,
 * and both do nothing while no stage is active. Once Announce or Step has printed, End reports the
 * time even for a short stage.
 */
#include "Progress.h"

namespace korvelt {

namespace {
constexpr auto kQuiet = std::chrono::milliseconds(700);
constexpr auto kInterval = std::chrono::milliseconds(250);
}  // namespace

void Progress::Begin(const std::string& stage, long total)
{
    if (m_active)
        End();
    m_active = true;
    m_shown = false;
    m_stage = stage;
    m_total = total;
    m_start = m_last = Clock::now();
}

void Progress::Announce(const std::string& stage)
{
    Begin(stage);
    if (!m_enabled)
        return;
    m_shown = true;
    std::fprintf(m_out, "%s...", stage.c_str());
    std::fflush(m_out);
}

void Progress::Step(long done)
{
    if (!m_enabled || !m_active)
        return;
    const auto now = Clock::now();
    // With steps at 700, 900 and 950 ms, the one at 900 is dropped: only 200 ms have passed since
    // the last print.
    if (now - m_start < kQuiet || now - m_last < kInterval)
        return;
    m_last = now;
    m_shown = true;
    if (m_total > 0)
        std::fprintf(m_out, "\r%s: %ld из %ld (%ld%%)   ", m_stage.c_str(), done, m_total,
                     done * 100 / m_total);
    else
        std::fprintf(m_out, "\r%s: %ld   ", m_stage.c_str(), done);
    std::fflush(m_out);
}

void Progress::End()
{
    if (!m_active)
        return;
    m_active = false;
    const double seconds = std::chrono::duration<double>(Clock::now() - m_start).count();
    if (m_enabled && (m_shown || std::chrono::duration<double>(kQuiet).count() <= seconds)) {
        std::fprintf(m_out, "\r%s: готово за %.1f с          \n", m_stage.c_str(), seconds);
        std::fflush(m_out);
    }
}

}  // namespace korvelt
