// The precedence network built from the graph store, its cycle check and the
// request passes that place every vertex through the caller.
#pragma once

#include "GraphStore.h"

#include <vector>

namespace math {

// The dates of every state of the network, one array per field, so that a
// pass walks only the fields it reads (a plan of 100,000 jobs keeps each in
// the cache). Both networks share them.
struct DGTimings {
    std::vector<int> earlyBegin;
    std::vector<int> earlyEnd;
    std::vector<int> lateBegin;
    std::vector<int> lateEnd;
    std::vector<int> begin;
    std::vector<int> end;
    std::vector<char> isLink;
    std::vector<int> side;

    void Reset(int stateCount);
};

// The begin and end fields that one pass computes.
struct DGDatePair {
    int* begin;
    int* end;
};

// A precedence edge as the network is built: bit 1 of the type says that it
// leaves the end of `from`, bit 0 that it arrives at the end of `to`.
struct DGPrecedence {
    int from;
    int to;
    int type;
};

// The successor and predecessor lists of every state in compressed form: the
// entries of state s are [start[s], start[s + 1]), each packed as
// (state << 2) | type bits. Successors keep the order in which the edges were
// added, which fixes the topological order and so the order of requests.
// Without predecessors only their counts (predStart) are kept.
struct DGStateNetwork {
    std::vector<int> succStart;
    std::vector<int> succ;
    std::vector<int> predStart;
    std::vector<int> pred;

    void Build(int stateCount, const std::vector<DGPrecedence>& edges, bool withPredecessors);
    int StateCount() const noexcept { return int(succStart.size()) - 1; }
};

// Kahn's order: states without predecessors in ascending index, then each
// state's successors in list order. False (and an empty order) on a cycle.
bool SortTopologically(const DGStateNetwork& net, std::vector<int>& order, std::vector<int>& scratch);

class CGraphAnalysis {
public:
    explicit CGraphAnalysis(CGraphStore& store) noexcept : m_store(store) {}

    // The graph changed: the next check or run prepares the network again.
    void Reset() noexcept { m_state = 0; }

    HRESULT CheckCorrectness();
    HRESULT GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict);
    HRESULT AnsRequest(int iBegin, int iEnd);

    int State() const noexcept { return m_state; }

private:
    bool Prepare();
    void BuildBaseEdges();
    void MoveGroupBeginsToShadows();

    bool IsGroupVertex(int s) const noexcept { return s < m_vertexCount && m_twin[s] != -1; }
    bool IsExtra(int s) const noexcept { return s >= m_vertexCount; }
    // The vertex a state is asked under: a group end state answers for its group.
    int RequestVertex(int s) const noexcept { return IsExtra(s) ? m_twin[s] : s; }

    DGDatePair Early() noexcept { return {m_timings.earlyBegin.data(), m_timings.earlyEnd.data()}; }
    DGDatePair Final() noexcept { return {m_timings.begin.data(), m_timings.end.data()}; }

    void ForwardRule(int s, DGDatePair d) noexcept;
    void ShadowRule(int s, DGDatePair d) noexcept;
    void BackwardRule(int s) noexcept;
    // Runs the rules over the extra states that follow the cursor.
    void AdvanceOverExtraStates(DGDatePair d) noexcept;
    void Finish();

    // Issues the request for the state at the cursor.
    HRESULT Issue(int position, bool checkConflict, int nextState, GUID* pguidID, LONG* pIsLink,
                  int* piPosition, LONG* pbCheckConflict) noexcept;
    void AnswerForward(int iBegin, int iEnd, DGDatePair d, int advanceState, int reRequestState) noexcept;

    CGraphStore& m_store;
    int m_state = 0;
    int m_cursor = 0;
    int m_vertexCount = 0;

    DGStateNetwork m_states;      // the working network, with the begin shadows
    DGStateNetwork m_statesCopy;  // the network before the shadows were added
    std::vector<int> m_order;
    std::vector<int> m_orderCopy;
    DGTimings m_timings;
    std::vector<int> m_twin;          // group vertex <-> its group end state
    std::vector<int> m_shadow;        // group vertex <-> its begin shadow
    std::vector<DGPrecedence> m_edges;
    std::vector<int> m_scratch;
};

}  // namespace math
