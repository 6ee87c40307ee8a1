// CGrowthTable: the figures of every case at every size of one benchmark run,
// and the summary printed at its end: the time of each case beside the bare
// array pass over the same network, their ratio, and the growth exponent from
// the smallest to the largest size (time ~ jobs^exponent).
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

    // The exponent from the smallest recorded size of the case to this one; 0 before a second size.
    double Exponent(const std::string& caseName, long jobs) const;

    void Print(std::FILE* out) const;

private:
    struct Figure {
        double value = 0;
        double bareSeconds = 0;
    };
    std::vector<std::string> m_order;  // cases in the order first seen
    std::map<std::string, std::map<long, Figure>> m_figures;
};

// The one table of the process, filled by the benchmarks as they run.
CGrowthTable& Growth();

}  // namespace scalebench
