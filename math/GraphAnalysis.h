// The precedence network built from the graph store, its cycle check and the
// request passes that place every vertex through the caller.
#pragma once

#include "GraphStore.h"

#include <vector>

namespace math {

// The begin and end of a state as one pass computes them, side by side: a
// rule that reads a predecessor's end or writes a state's dates touches one
// cache line.
struct DGDates {
    int begin;
    int end;
};

// What the passes know of every state, one array per pass and one of flags,
// so that a pass walks only what it reads (a plan of 100,000 jobs keeps each
// in the cache).
struct DGTimings {
    enum : unsigned char {
        kGroupVertex = 1,  // a group's own vertex
        kLinkVertex = 2,   // a delayed link
        kLater = 4,        // a job placed as late as it may be
    };
    std::vector<DGDates> early;
    std::vector<DGDates> late;
    std::vector<DGDates> placed;
    std::vector<unsigned char> flags;

    void Reset(int stateCount);
};

// Entries of a compressed adjacency list: those of state s are
// [start[s], start[s + 1]), each packed as (state << 2) | type bits, where bit
// 1 of the type says that the edge leaves the end of its source and bit 0
// that it arrives at the end of its target.
struct DGAdjacency {
    std::vector<int> start;
    std::vector<int> entries;

    const int* Begin(int s) const noexcept { return entries.data() + start[size_t(s)]; }
    const int* End(int s) const noexcept { return entries.data() + start[size_t(s) + 1]; }
    int Count(int s) const noexcept { return start[size_t(s) + 1] - start[size_t(s)]; }
};

// The network of states. States 0..n-1 are the vertices, then one end state
// per group (in the order of the groups, so state n is the root's end), then
// one begin shadow per group. Its edges are of two kinds:
//
// - the group edges, implied by the tree: a child starts after its group's
//   begin (an edge from the group's vertex, type end-to-begin), the group's
//   end state follows the end of each child (from the child, or from the end
//   state of a child group), and the group's shadow follows the begin of
//   each child (from the child, or from the shadow of a child group);
// - the link edges of the store, a link that leaves the end of a group
//   starting at its end state and one that leaves its begin at its shadow,
//   and one that enters the end of a group arriving at its end state.
//
// The successors of a state come in a fixed order, which fixes the
// topological order and so the order of requests: its edge up the tree to
// the group's end state, its link edges in the order the store holds them,
// its edge to the group's shadow. A group's vertex has its children, in
// index order, as its successors.
//
// The backward pass walks the network without the shadows: a shadow's link
// edges leave the group's vertex there, after its children.
class CGraphAnalysis {
public:
    explicit CGraphAnalysis(CGraphStore& store) noexcept : m_store(store) {}

    // The graph changed: the next check or run prepares the network again,
    // and asks every vertex (its states may have other numbers).
    void Reset() noexcept
    {
        m_state = 0;
        m_answersKept = false;
    }

    // Kept answers (see IDirectionalGraphAnswers): a request of a state in a
    // pass at the position it was asked at in the last run, of a vertex not
    // named since, takes the answer it was given then.
    void KeepAnswers(bool keep) noexcept
    {
        m_keepAnswers = keep;
        if (!keep)
            m_answersKept = false;
    }
    bool AnswersKept() const noexcept { return m_keepAnswers && m_answersKept; }
    // The vertex is asked in every pass of the next run. Throws std::bad_alloc.
    void AskAgain(int vertex) { m_askAgain.push_back(vertex); }
    void AskAllAgain() noexcept { m_answersKept = false; }
    // The job and group vertices whose results the last run changed.
    const std::vector<int>& Moved() const noexcept { return m_moved; }
    int AskedCount() const noexcept { return m_askedCount; }
    // The vertex of the request last issued; -1 before any.
    int LastRequestVertex() const noexcept { return m_requestVertex; }

    HRESULT CheckCorrectness();
    HRESULT GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict);
    HRESULT AnsRequest(int iBegin, int iEnd);

    int State() const noexcept { return m_state; }

private:
    bool Prepare();
    void BuildTree();
    void BuildLinkEdges();
    // Kahn's order: states without predecessors in ascending index, then each
    // state's successors in list order. False (and an empty order) on a cycle.
    bool SortWithShadows();
    bool SortWithoutShadows();

    bool IsGroupVertex(int s) const noexcept { return m_timings.flags[size_t(s)] & DGTimings::kGroupVertex; }
    bool IsLinkVertex(int s) const noexcept { return m_timings.flags[size_t(s)] & DGTimings::kLinkVertex; }
    bool IsExtra(int s) const noexcept { return s >= m_vertexCount; }
    bool IsShadow(int s) const noexcept { return s >= m_vertexCount + m_groupCount; }
    // The vertex a state is asked under: a group end state answers for its group.
    int RequestVertex(int s) const noexcept { return IsExtra(s) ? m_twin[size_t(s)] : s; }

    DGDates* Early() noexcept { return m_timings.early.data(); }
    DGDates* Final() noexcept { return m_timings.placed.data(); }

    void ForwardRule(int s, DGDates* d) noexcept;
    void ShadowRule(int s, DGDates* d) noexcept;
    void BackwardRule(int s) noexcept;
    // Runs the rules over the extra states that follow the cursor.
    void AdvanceOverExtraStates(DGDates* d) noexcept;
    void Finish();

    // Issues the request for vertex v: the state at the cursor, or the group
    // whose end state it is.
    HRESULT Issue(int v, int position, bool checkConflict, int nextState, GUID* pguidID, LONG* pIsLink,
                  int* piPosition, LONG* pbCheckConflict) noexcept;
    void AnswerForward(int iBegin, int iEnd, DGDates* d, int advanceState, int reRequestState) noexcept;

    // The next request, or kAnsweredAsKept when one was answered as kept.
    HRESULT NextRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict);
    // The first request of a run: the kept answers that may be taken.
    void StartRun();
    // Whether the request about to be issued for the state at the cursor
    // (the answer it awaits: `answerState`) is answered as kept; if not, the
    // answer it gets is kept.
    bool AnsweredAsKept(int answerState, int position) noexcept;

    CGraphStore& m_store;
    int m_state = 0;
    int m_cursor = 0;
    int m_vertexCount = 0;
    int m_groupCount = 0;

    std::vector<int> m_order;      // the network with the shadows
    std::vector<int> m_orderCopy;  // without them, for the backward pass
    DGTimings m_timings;
    std::vector<int> m_twin;         // group vertex <-> its group end state
    std::vector<int> m_shadow;       // group vertex <-> its begin shadow
    std::vector<int> m_parent;       // per vertex: its parent's vertex, -1 for the root
    std::vector<int> m_parentGroup;  // per vertex: its group's vertex, -1 when its parent is no group
    DGAdjacency m_children;          // per group vertex: the vertices of its children in index order
    std::vector<int> m_childEnd;     // beside each child: the state of its end
    std::vector<int> m_childBegin;   // and of its begin
    std::vector<int> m_inDegree;     // per state: its number of predecessors
    std::vector<int> m_linkFrom;     // per link edge of the store: its source state, -1 when left out
    std::vector<int> m_linkTo;       // and its target state
    DGAdjacency m_linkSucc;          // link edges by source state
    DGAdjacency m_linkPred;          // link edges by target state
    std::vector<int> m_remaining;

    // The answers of the last run, one array per kind of request (the first
    // request and the request again, in each of the three passes), by state;
    // beside each state, a bit per kind whose answer may be taken.
    struct SKeptAnswer {
        int position;
        int begin;
        int end;
    };
    static constexpr int kAnswerKinds = 6;
    std::vector<SKeptAnswer> m_answers[kAnswerKinds];
    std::vector<unsigned char> m_answerKept;
    std::vector<int> m_askAgain;  // vertices named since the last run
    std::vector<int> m_moved;
    bool m_keepAnswers = false;
    bool m_answersKept = false;
    int m_pendingKind = -1;  // the kind of answer awaited, to be kept; -1: none
    int m_pendingPosition = 0;
    int m_askedCount = 0;
    int m_requestVertex = -1;
};

}  // namespace math
