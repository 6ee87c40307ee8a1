// CBarePass: the critical-path computation over a generated network written
// as plainly as it can be: compressed successor and predecessor arrays, Kahn's
// order, a forward and a backward pass over every link type and lag, group
// spans and critical flags. It is the yardstick the benchmarks print beside
// every case; one Run does all of it, the arrays included.
#pragma once

#include "DemoPlan.h"

#include <vector>

namespace scalebench {

class CBarePass {
public:
    explicit CBarePass(const korvelt::GeneratedNetwork& net);

    // The project length in working days.
    int Run();
    // The median time of one Run over a few runs.
    double Seconds();

    int CriticalJobs() const noexcept;

private:
    const korvelt::GeneratedNetwork& m_net;
    std::vector<int> m_duration, m_parent;
    std::vector<int> m_succStart, m_predStart, m_succ, m_pred, m_succFill, m_predFill, m_remaining, m_order;
    std::vector<int> m_es, m_ef, m_ls, m_lf;
    std::vector<char> m_critical;
};

}  // namespace scalebench
