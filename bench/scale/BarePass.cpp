/*
 * Computes earliest and latest dates with flat int arrays indexed by node number. Run rebuilds the
 * link arrays, orders the nodes so that predecessors come first, goes forward for the earliest
 * dates and the length, then backward from that length for the latest. Results stay in the
 * members, so CriticalJobs answers for the last Run. The network is held by reference and must
 * outlive the object.
 */
#include "BarePass.h"

#include "ThreadClock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <climits>

namespace scalebench {

CBarePass::CBarePass(const korvelt::GeneratedNetwork& net) : m_net(net)
{
    for (const korvelt::GeneratedNode& n : net.nodes) {
        // Groups get zero days because Run later replaces their dates with the span of their
        // members.
        m_duration.push_back(n.group ? 0 : n.days);
        m_parent.push_back(n.parent);
    }
}

int CBarePass::Run()
{
    const auto& links = m_net.links;
    const size_t n = m_duration.size();
    // Counts go one slot to the right so that the running sum turns them into start offsets. Nodes
    // with 2, 0 and 1 outgoing links give 0,2,0,1 and then 0,2,2,3; node i owns the entries from
    // start[i] up to start[i + 1].
    m_succStart.assign(n + 1, 0);
    m_predStart.assign(n + 1, 0);
    for (const auto& l : links) {
        ++m_succStart[size_t(l.from) + 1];
        ++m_predStart[size_t(l.to) + 1];
    }
    for (size_t i = 0; i < n; ++i) {
        m_succStart[i + 1] += m_succStart[i];
        m_predStart[i + 1] += m_predStart[i];
    }
    // Each entry is a link index; the links carry type and lag.
    m_succ.resize(links.size());
    m_pred.resize(links.size());
    // These are write cursors; advancing the start arrays themselves would destroy the ranges read
    // below.
    m_succFill.assign(m_succStart.begin(), m_succStart.end() - 1);
    m_predFill.assign(m_predStart.begin(), m_predStart.end() - 1);
    for (size_t k = 0; k < links.size(); ++k) {
        m_succ[size_t(m_succFill[size_t(links[k].from)]++)] = int(k);
        m_pred[size_t(m_predFill[size_t(links[k].to)]++)] = int(k);
    }

    m_order.clear();
    m_remaining.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_remaining[i] = m_predStart[i + 1] - m_predStart[i];
        if (m_remaining[i] == 0)
            m_order.push_back(int(i));
    }
    // The order doubles as the queue and grows during the walk, hence the index instead of an
    // iterator. Nodes on a cycle never reach zero and stay out of both passes.
    for (size_t k = 0; k < m_order.size(); ++k) {
        const size_t i = size_t(m_order[k]);
        for (int e = m_succStart[i]; e < m_succStart[i + 1]; ++e) {
            const int to = links[size_t(m_succ[size_t(e)])].to;
            if (--m_remaining[size_t(to)] == 0)
                m_order.push_back(to);
        }
    }

    m_es.assign(n, 0);
    m_ef.assign(n, 0);
    m_ls.assign(n, 0);
    m_lf.assign(n, 0);
    int length = 0;
    for (int j : m_order) {
        int begin = 0, end = 0;
        for (int e = m_predStart[size_t(j)]; e < m_predStart[size_t(j) + 1]; ++e) {
            const auto& l = links[size_t(m_pred[size_t(e)])];
            const int type = int(l.kind);
            // Bit value 2 picks the predecessor's finish over its start; bit value 1 makes the
            // link bound this node's finish. Kind 2 with lag 3 after a finish at 5 gives begin 8.
            const int v = ((type & 2) ? m_ef[size_t(l.from)] : m_es[size_t(l.from)]) + l.lagDays;
            if (type & 1)
                end = std::max(end, v);
            else
                begin = std::max(begin, v);
        }
        const int d = m_duration[size_t(j)];
        // A later finish bound shifts the whole job: begin 2, 3 days and end 10 give 7 to 10.
        if (begin + d < end)
            begin = end - d;
        m_es[size_t(j)] = begin;
        m_ef[size_t(j)] = begin + d;
        length = std::max(length, begin + d);
    }
    for (auto it = m_order.rbegin(); it != m_order.rend(); ++it) {
        const int j = *it;
        int begin = length, end = length;
        for (int e = m_succStart[size_t(j)]; e < m_succStart[size_t(j) + 1]; ++e) {
            const auto& l = links[size_t(m_succ[size_t(e)])];
            const int type = int(l.kind);
            const int v = ((type & 1) ? m_lf[size_t(l.to)] : m_ls[size_t(l.to)]) - l.lagDays;
            if (type & 2)
                end = std::min(end, v);
            else
                begin = std::min(begin, v);
        }
        const int d = m_duration[size_t(j)];
        // The tighter bound wins: end 10, 3 days and begin 5 give 5 to 8.
        if (end - d > begin)
            end = begin + d;
        m_lf[size_t(j)] = end;
        m_ls[size_t(j)] = end - d;
    }

    // Groups span their members; members come after their group.
    for (size_t i = 0; i < n; ++i) {
        if (m_net.nodes[i].group) {
            m_es[i] = m_ls[i] = INT_MAX;
            m_ef[i] = m_lf[i] = INT_MIN;
        }
    }
    // Going from the last node up completes each group before it is merged into its own parent.
    for (size_t i = n; i-- > 0;) {
        const int p = m_parent[i];
        if (p < 0)
            continue;
        m_es[size_t(p)] = std::min(m_es[size_t(p)], m_es[i]);
        m_ls[size_t(p)] = std::min(m_ls[size_t(p)], m_ls[i]);
        m_ef[size_t(p)] = std::max(m_ef[size_t(p)], m_ef[i]);
        m_lf[size_t(p)] = std::max(m_lf[size_t(p)], m_lf[i]);
    }
    m_critical.resize(n);
    for (size_t i = 0; i < n; ++i)
        m_critical[i] = !(m_es[i] < m_ls[i] || m_ef[i] < m_lf[i]);
    return length;
}

double CBarePass::Seconds()
{
    // The first run allocates the arrays; the median of the runs after it
    // is the figure, as the cases report their medians.
    constexpr int kRuns = 7;
    benchmark::DoNotOptimize(Run());
    std::vector<double> seconds;
    for (int r = 0; r < kRuns; ++r) {
        const double t0 = ThreadSeconds();
        benchmark::DoNotOptimize(Run());
        seconds.push_back(ThreadSeconds() - t0);
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[kRuns / 2];
}

int CBarePass::CriticalJobs() const noexcept
{
    int count = 0;
    for (size_t i = 0; i < m_critical.size(); ++i)
        count += !m_net.nodes[i].group && m_critical[i] ? 1 : 0;
    return count;
}

}  // namespace scalebench
