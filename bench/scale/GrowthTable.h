// CGrowthTable: the figures of every case at every size of one benchmark run,
// and the summary printed at its end: the time of each case beside the bare
// array pass over the same network, their ratio, and the growth exponents
// (time ~ jobs^exponent) from the smallest size and from the size before.
// A case that cannot run at a size holds the reason in place of its figure.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace scalebench {

class CGrowthTable {
public:
    // A case's median seconds (or another figure, such as KB per job) at a size,
    // and the bare pass's seconds over the same network (0: none).
    void Record(const std::string& caseName, long jobs, double value, double bareSeconds);
    // Why the case has no figure at this size; printed in the figure's place.
    void Note(const std::string& caseName, long jobs, const std::string& reason);

    // The exponent from the smallest size of the case with a figure to this
    // one; 0 when there is none to compare.
    double Exponent(const std::string& caseName, long jobs) const;
    // The same from the nearest smaller size with a figure.
    double StepExponent(const std::string& caseName, long jobs) const;

    void Print(std::FILE* out) const;

private:
    struct Figure {
        double value = 0;
        double bareSeconds = 0;
        std::string note;  // not empty: no figure, and why
    };
    using Sizes = std::map<long, Figure>;
    static double Growth(const Sizes& sizes, Sizes::const_iterator from, Sizes::const_iterator to);
    std::vector<std::string> m_order;  // cases in the order first seen
    std::map<std::string, Sizes> m_figures;
};

// The one table of the process, filled by the benchmarks as they run.
CGrowthTable& Growth();

}  // namespace scalebench
