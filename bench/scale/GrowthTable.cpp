#include "GrowthTable.h"

#include <algorithm>
#include <cmath>

namespace scalebench {

void CGrowthTable::Record(const std::string& caseName, long jobs, double value, double bareSeconds)
{
    if (!m_figures.count(caseName))
        m_order.push_back(caseName);
    m_figures[caseName][jobs] = Figure{value, bareSeconds};
}

double CGrowthTable::Exponent(const std::string& caseName, long jobs) const
{
    const auto c = m_figures.find(caseName);
    if (c == m_figures.end() || c->second.size() < 2)
        return 0;
    const auto& [smallJobs, small] = *c->second.begin();
    const auto large = c->second.find(jobs);
    if (large == c->second.end() || large->first == smallJobs || small.value <= 0 || large->second.value <= 0)
        return 0;
    return std::log(large->second.value / small.value) / std::log(double(large->first) / double(smallJobs));
}

void CGrowthTable::Print(std::FILE* out) const
{
    std::fprintf(out, "\n%-22s %10s %14s %12s %10s %10s\n", "case", "jobs", "median", "bare pass", "ratio", "exponent");
    for (const std::string& name : m_order) {
        const auto& sizes = m_figures.at(name);
        const bool memory = name.find("Memory") != std::string::npos;
        for (const auto& [jobs, f] : sizes) {
            char value[32], bare[32], ratio[32], exponent[32] = "";
            if (memory)
                std::snprintf(value, sizeof value, "%.2f KB/job", f.value);
            else
                std::snprintf(value, sizeof value, "%.3f ms", f.value * 1e3);
            std::snprintf(bare, sizeof bare, f.bareSeconds > 0 ? "%.3f ms" : "-", f.bareSeconds * 1e3);
            std::snprintf(ratio, sizeof ratio, f.bareSeconds > 0 && !memory ? "%.1f" : "-",
                          f.bareSeconds > 0 ? f.value / f.bareSeconds : 0);
            if (jobs != sizes.begin()->first)
                std::snprintf(exponent, sizeof exponent, "%.2f", Exponent(name, jobs));
            std::fprintf(out, "%-22s %10ld %14s %12s %10s %10s\n", name.c_str(), jobs, value, bare, ratio, exponent);
        }
    }
    std::fprintf(out, "ratio: the case over the bare array pass in the same run; exponent: growth from the smallest "
                      "size, time ~ jobs^exponent\n");
}

CGrowthTable& Growth()
{
    // One per process: the benchmarks record into it and main prints it.
    static CGrowthTable table;
    return table;
}

}  // namespace scalebench
