/*
 * Keeps one figure or one reason per case and size, and derives growth exponents from pairs of
 * sizes. Both exponent methods only choose the smaller size and leave the arithmetic and the
 * checks to the static Growth, where 0 means nothing to compare. The sizes sit in a map sorted by
 * job count, and both searches rely on that order.
 */
#include "GrowthTable.h"

#include <algorithm>
#include <cmath>

namespace scalebench {

void CGrowthTable::Record(const std::string& caseName, long jobs, double value, double bareSeconds)
{
    // This check must precede the operator[] below, which creates the entry; otherwise the case
    // would never enter m_order. Recording the same size again replaces the figure.
    if (!m_figures.count(caseName))
        m_order.push_back(caseName);
    m_figures[caseName][jobs] = Figure{value, bareSeconds, {}};
}

void CGrowthTable::Note(const std::string& caseName, long jobs, const std::string& reason)
{
    if (!m_figures.count(caseName))
        m_order.push_back(caseName);
    // An empty note marks a valid figure, so an empty reason needs a substitute text.
    m_figures[caseName][jobs] = Figure{0, 0, reason.empty() ? std::string("no figure") : reason};
}

double CGrowthTable::Growth(const Sizes& sizes, Sizes::const_iterator from, Sizes::const_iterator to)
{
    // Equal sizes are turned away too: the logarithm of their ratio is 0 and would be the divisor.
    if (from == sizes.end() || to == sizes.end() || from->first >= to->first)
        return 0;
    const Figure& small = from->second;
    const Figure& large = to->second;
    if (!small.note.empty() || !large.note.empty() || small.value <= 0 || large.value <= 0)
        return 0;
    // From 2 ms at 1000 jobs to 200 ms at 10000 this is log 100 / log 10 = 2, quadratic growth; 20
    // ms would give 1, linear.
    return std::log(large.value / small.value) / std::log(double(to->first) / double(from->first));
}

double CGrowthTable::Exponent(const std::string& caseName, long jobs) const
{
    const auto c = m_figures.find(caseName);
    if (c == m_figures.end())
        return 0;
    const Sizes& sizes = c->second;
    const auto smallest = std::find_if(sizes.begin(), sizes.end(),
                                       [](const auto& size) { return size.second.note.empty(); });
    return Growth(sizes, smallest, sizes.find(jobs));
}

double CGrowthTable::StepExponent(const std::string& caseName, long jobs) const
{
    const auto c = m_figures.find(caseName);
    if (c == m_figures.end())
        return 0;
    const Sizes& sizes = c->second;
    const auto to = sizes.find(jobs);
    if (to == sizes.end())
        return 0;
    // The last size before this one without a note wins; if there is none, end() stays and Growth
    // returns 0.
    auto from = sizes.end();
    for (auto at = sizes.begin(); at != to; ++at)
        if (at->second.note.empty())
            from = at;
    return Growth(sizes, from, to);
}

void CGrowthTable::Print(std::FILE* out) const
{
    std::fprintf(out, "\n%-22s %10s %14s %12s %10s %10s %10s\n", "case", "jobs", "median", "bare pass", "ratio",
                 "exponent", "from prev");
    for (const std::string& name : m_order) {
        const Sizes& sizes = m_figures.at(name);
        const bool memory = name.find("Memory") != std::string::npos;
        for (const auto& [jobs, f] : sizes) {
            if (!f.note.empty()) {
                std::fprintf(out, "%-22s %10ld   %s\n", name.c_str(), jobs, f.note.c_str());
                continue;
            }
            char value[32], bare[32], ratio[32], exponent[32] = "", step[32] = "";
            if (memory)
                std::snprintf(value, sizeof value, "%.2f KB/job", f.value);
            else
                std::snprintf(value, sizeof value, "%.3f ms", f.value * 1e3);
            // Without a bare time the format is a plain dash and the extra argument is ignored.
            std::snprintf(bare, sizeof bare, f.bareSeconds > 0 ? "%.3f ms" : "-", f.bareSeconds * 1e3);
            std::snprintf(ratio, sizeof ratio, f.bareSeconds > 0 && !memory ? "%.1f" : "-",
                          f.bareSeconds > 0 ? f.value / f.bareSeconds : 0);
            // An exponent of 0 leaves the column blank, as on the row of the smallest size.
            if (const double e = Exponent(name, jobs); e != 0)
                std::snprintf(exponent, sizeof exponent, "%.2f", e);
            if (const double e = StepExponent(name, jobs); e != 0)
                std::snprintf(step, sizeof step, "%.2f", e);
            std::fprintf(out, "%-22s %10ld %14s %12s %10s %10s %10s\n", name.c_str(), jobs, value, bare, ratio,
                         exponent, step);
        }
    }
    std::fprintf(out, "ratio: the case over the bare array pass in the same run; exponent: growth from the smallest "
                      "size, time ~ jobs^exponent; from prev: the same from the size before\n");
}

CGrowthTable& Growth()
{
    // One per process: the benchmarks record into it and main prints it.
    static CGrowthTable table;
    return table;
}

}  // namespace scalebench
