#include "GraphAnalysis.h"

#include <algorithm>
#include <climits>

namespace math {

namespace {

// Machine states; the numbers are the ones callers see through State().
enum : int {
    kUntested = 0,
    kChecked = 1,
    kFailed = 2,  // preparation under way or found a cycle
    kForward = 3,
    kForwardAnswer = 4,
    kForwardReRequest = 5,
    kForwardReAnswer = 6,
    kBackward = 7,
    kBackwardAnswer = 8,
    kBackwardReRequest = 9,
    kBackwardReAnswer = 10,
    kFinal = 11,
    kFinalAnswer = 12,
    kFinalReRequest = 13,
    kFinalReAnswer = 14,
};

constexpr int kLeaveAsComputed = -1;

// "End at q" is sent as -q; an answer of INT_MIN must not overflow it.
int Negate(int x) noexcept
{
    return x == INT_MIN ? INT_MAX : -x;
}

}  // namespace

void DGStateNetwork::Build(int stateCount, const std::vector<DGPrecedence>& edges, bool withPredecessors)
{
    succStart.assign(size_t(stateCount) + 1, 0);
    predStart.assign(size_t(stateCount) + 1, 0);
    for (const DGPrecedence& e : edges) {
        ++succStart[size_t(e.from) + 1];
        ++predStart[size_t(e.to) + 1];
    }
    for (int s = 0; s < stateCount; ++s) {
        succStart[size_t(s) + 1] += succStart[size_t(s)];
        predStart[size_t(s) + 1] += predStart[size_t(s)];
    }
    // Filling in edge order keeps every list in the order of `edges`; each
    // start[s] advances to the start of s + 1 and is moved back afterwards.
    succ.resize(edges.size());
    for (const DGPrecedence& e : edges)
        succ[size_t(succStart[size_t(e.from)]++)] = (e.to << 2) | (e.type & 3);
    for (int s = stateCount - 1; s > 0; --s)
        succStart[size_t(s)] = succStart[size_t(s) - 1];
    succStart[0] = 0;

    pred.clear();
    if (!withPredecessors)
        return;
    pred.resize(edges.size());
    for (const DGPrecedence& e : edges)
        pred[size_t(predStart[size_t(e.to)]++)] = (e.from << 2) | (e.type & 3);
    for (int s = stateCount - 1; s > 0; --s)
        predStart[size_t(s)] = predStart[size_t(s) - 1];
    predStart[0] = 0;
}

void DGTimings::Reset(int stateCount)
{
    for (std::vector<int>* field : {&earlyBegin, &earlyEnd, &lateBegin, &lateEnd, &begin, &end})
        field->assign(size_t(stateCount), -1);
    isLink.assign(size_t(stateCount), 0);
    side.assign(size_t(stateCount), 1);
}

bool SortTopologically(const DGStateNetwork& net, std::vector<int>& order, std::vector<int>& scratch)
{
    const int count = net.StateCount();
    std::vector<int>& remaining = scratch;
    remaining.resize(size_t(count));
    order.clear();
    order.reserve(size_t(count));
    for (int s = 0; s < count; ++s) {
        remaining[size_t(s)] = net.predStart[size_t(s) + 1] - net.predStart[size_t(s)];
        if (remaining[size_t(s)] == 0)
            order.push_back(s);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        const int s = order[k];
        const int* p = net.succ.data() + net.succStart[size_t(s)];
        const int* pe = net.succ.data() + net.succStart[size_t(s) + 1];
        for (; p != pe; ++p) {
            if (--remaining[size_t(*p >> 2)] == 0)
                order.push_back(*p >> 2);
        }
    }
    if (int(order.size()) != count) {
        order.clear();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Preparation

HRESULT CGraphAnalysis::CheckCorrectness()
{
    if ((m_state == kUntested || m_state == kFailed) && !Prepare())
        return S_FALSE;
    return m_state == kChecked ? S_OK : E_UNEXPECTED;
}

bool CGraphAnalysis::Prepare()
{
    m_state = kFailed;
    m_order.clear();
    m_orderCopy.clear();

    const std::vector<DGVertexWeight>& weights = m_store.Weights();
    const int n = int(weights.size());
    m_vertexCount = n;
    int groups = 0;
    for (const DGVertexWeight& w : weights)
        groups += w.group ? 1 : 0;

    // States 0..n-1 are the vertices, then one end state per group (in the
    // order of the groups, so state n is the root's end), then one begin
    // shadow per group.
    const int stateCount = n + 2 * groups;
    m_timings.Reset(stateCount);
    m_twin.assign(size_t(stateCount), -1);
    m_shadow.assign(size_t(stateCount), -1);
    for (int i = 0, k = 0; i < n; ++i) {
        const DGVertexWeight& w = weights[size_t(i)];
        m_timings.isLink[size_t(i)] = w.isLink ? 1 : 0;
        m_timings.side[size_t(i)] = w.side;
        if (w.group) {
            m_twin[size_t(i)] = n + k;
            m_twin[size_t(n + k)] = i;
            m_shadow[size_t(i)] = n + groups + k;
            m_shadow[size_t(n + groups + k)] = i;
            ++k;
        }
    }

    BuildBaseEdges();
    // The backward pass reads only successors, the sort only the counts.
    m_statesCopy.Build(n + groups, m_edges, false);
    if (!SortTopologically(m_statesCopy, m_orderCopy, m_scratch))
        return false;

    MoveGroupBeginsToShadows();
    m_states.Build(stateCount, m_edges, true);
    if (!SortTopologically(m_states, m_order, m_scratch))
        return false;

    m_state = kChecked;
    return true;
}

void CGraphAnalysis::BuildBaseEdges()
{
    const std::vector<DGVertexWeight>& weights = m_store.Weights();
    const std::vector<DGEdge>& links = m_store.Edges();
    const int n = m_vertexCount;
    m_edges.clear();
    m_edges.reserve(size_t(2 * n) + links.size() + size_t(n));

    // A child starts after the begin of its group; the group ends after the
    // end of each child.
    for (int j = 0; j < n; ++j) {
        const int p = weights[size_t(j)].parent;
        if (p < 0 || p >= n)
            continue;
        const int groupEnd = m_twin[size_t(p)];
        if (groupEnd < 0)
            continue;
        m_edges.push_back({p, j, LT_EB});
        const int x = IsGroupVertex(j) ? m_twin[size_t(j)] : j;
        m_edges.push_back({x, groupEnd, LT_EB});
    }
    // A link that leaves or enters the end of a group uses its end state.
    for (const DGEdge& e : links) {
        if (e.from == e.to)
            continue;
        int a = e.from;
        int b = e.to;
        if ((e.type & 2) && IsGroupVertex(a))
            a = m_twin[size_t(a)];
        if ((e.type & 1) && IsGroupVertex(b))
            b = m_twin[size_t(b)];
        m_edges.push_back({a, b, e.type});
    }
}

void CGraphAnalysis::MoveGroupBeginsToShadows()
{
    const std::vector<DGVertexWeight>& weights = m_store.Weights();
    const int n = m_vertexCount;
    // Links that leave a group's begin start at its shadow, which follows the
    // begins of all its children. (No such link can end at a group end state:
    // the graph refuses links into the end of a group.)
    for (DGPrecedence& e : m_edges) {
        if (IsGroupVertex(e.from) && !(e.type & 2))
            e.from = m_shadow[size_t(e.from)];
    }
    for (int i = 0; i < n; ++i) {
        const int p = weights[size_t(i)].parent;
        if (p < 0 || p >= n || m_shadow[size_t(p)] < 0)
            continue;
        const int from = IsGroupVertex(i) ? m_shadow[size_t(i)] : i;
        m_edges.push_back({from, m_shadow[size_t(p)], LT_BB});
    }
}

// ---------------------------------------------------------------------------
// Rules

void CGraphAnalysis::ForwardRule(int s, DGDatePair d) noexcept
{
    int begin = 0;
    int end = 0;
    const int* p = m_states.pred.data() + m_states.predStart[size_t(s)];
    const int* pe = m_states.pred.data() + m_states.predStart[size_t(s) + 1];
    for (; p != pe; ++p) {
        const int q = *p >> 2;
        const int v = (*p & 2) ? d.end[q] : d.begin[q];
        if (*p & 1)
            end = std::max(end, v);
        else
            begin = std::max(begin, v);
    }
    d.begin[s] = begin;
    d.end[s] = std::max(end, begin);
}

// A begin shadow stands for the earliest begin among a group's children, so
// links from the group's begin hold their targets back from there.
void CGraphAnalysis::ShadowRule(int s, DGDatePair d) noexcept
{
    const int* p = m_states.pred.data() + m_states.predStart[size_t(s)];
    const int* pe = m_states.pred.data() + m_states.predStart[size_t(s) + 1];
    int begin = p == pe ? 0 : INT_MAX;
    for (; p != pe; ++p) {
        const int q = *p >> 2;
        begin = std::min(begin, (*p & 2) ? d.end[q] : d.begin[q]);
    }
    d.begin[s] = begin;
    d.end[s] = begin;
}

void CGraphAnalysis::BackwardRule(int s) noexcept
{
    int* lateBegin = m_timings.lateBegin.data();
    int* lateEnd = m_timings.lateEnd.data();
    // The project's early finish: the root's group end state.
    int end = m_timings.earlyEnd[size_t(m_vertexCount)];
    int begin = end;
    const int* p = m_states.succ.data() + m_states.succStart[size_t(s)];
    const int* pe = m_states.succ.data() + m_states.succStart[size_t(s) + 1];
    for (; p != pe; ++p) {
        const int q = *p >> 2;
        const int v = (*p & 1) ? lateEnd[q] : lateBegin[q];
        if (*p & 2)
            end = std::min(end, v);
        else
            begin = std::min(begin, v);
    }
    lateEnd[s] = end;
    lateBegin[s] = std::min(begin, end);
}

void CGraphAnalysis::AdvanceOverExtraStates(DGDatePair d) noexcept
{
    const int size = int(m_order.size());
    while (m_cursor < size && IsExtra(m_order[size_t(m_cursor)])) {
        const int s = m_order[size_t(m_cursor)];
        if (m_twin[size_t(s)] >= 0)
            ForwardRule(s, d);
        else
            ShadowRule(s, d);
        ++m_cursor;
    }
}

// ---------------------------------------------------------------------------
// Requests and answers

HRESULT CGraphAnalysis::Issue(int position, bool checkConflict, int nextState, GUID* pguidID, LONG* pIsLink,
                              int* piPosition, LONG* pbCheckConflict) noexcept
{
    // The request names the vertex by the GUID of its record, read by index
    // from the store's array of record GUIDs.
    const size_t v = size_t(RequestVertex(m_order[size_t(m_cursor)]));
    *pguidID = m_store.Ids()[v];
    *pIsLink = m_timings.isLink[v] ? 1 : 0;
    *piPosition = position;
    *pbCheckConflict = checkConflict ? 1 : 0;
    m_state = nextState;
    return S_OK;
}

HRESULT CGraphAnalysis::GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict)
{
    if (!pguidID || !pIsLink || !piPosition || !pbCheckConflict)
        return E_POINTER;
    *pbCheckConflict = 0;
    for (;;) {
        switch (m_state) {
        case kUntested:
            if (!Prepare())
                return S_FALSE;
            [[fallthrough]];
        case kChecked:
            m_cursor = 0;
            m_state = kForward;
            break;

        case kForward: {
            if (m_cursor >= int(m_order.size())) {
                std::swap(m_states, m_statesCopy);
                std::swap(m_order, m_orderCopy);
                m_cursor = int(m_order.size()) - 1;
                m_state = kBackward;
                break;
            }
            const int s = m_order[size_t(m_cursor)];
            if (IsExtra(s)) {
                AdvanceOverExtraStates(Early());
                break;
            }
            ForwardRule(s, Early());
            return Issue(m_timings.earlyBegin[size_t(s)], false, kForwardAnswer, pguidID, pIsLink,
                         piPosition, pbCheckConflict);
        }
        case kForwardReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(Negate(m_timings.earlyEnd[size_t(s)]), false, kForwardReAnswer, pguidID, pIsLink,
                         piPosition, pbCheckConflict);
        }

        case kBackward: {
            if (m_cursor < 0) {
                m_cursor = 0;
                std::swap(m_states, m_statesCopy);
                std::swap(m_order, m_orderCopy);
                m_state = kFinal;
                break;
            }
            const int s = m_order[size_t(m_cursor)];
            if (IsGroupVertex(s)) {
                // Groups are not asked in this pass; their end states are.
                while (m_cursor >= 0 && IsGroupVertex(m_order[size_t(m_cursor)])) {
                    BackwardRule(m_order[size_t(m_cursor)]);
                    --m_cursor;
                }
                break;
            }
            BackwardRule(s);
            return Issue(Negate(m_timings.lateEnd[size_t(s)]), false, kBackwardAnswer, pguidID,
                         pIsLink, piPosition, pbCheckConflict);
        }
        case kBackwardReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(m_timings.lateBegin[size_t(s)], false, kBackwardReAnswer, pguidID,
                         pIsLink, piPosition, pbCheckConflict);
        }

        case kFinal: {
            if (m_cursor >= int(m_order.size())) {
                Finish();
                m_state = kUntested;
                return S_FALSE;
            }
            const int s = m_order[size_t(m_cursor)];
            if (IsExtra(s)) {
                AdvanceOverExtraStates(Final());
                break;
            }
            if (m_timings.side[size_t(s)] == JS_LATER) {
                m_timings.begin[size_t(s)] = m_timings.lateBegin[size_t(s)];
                m_timings.end[size_t(s)] = m_timings.lateEnd[size_t(s)];
                ++m_cursor;
                break;
            }
            ForwardRule(s, Final());
            return Issue(m_timings.begin[size_t(s)], true, kFinalAnswer, pguidID, pIsLink, piPosition, pbCheckConflict);
        }
        case kFinalReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(Negate(m_timings.end[size_t(s)]), true, kFinalReAnswer, pguidID, pIsLink, piPosition,
                         pbCheckConflict);
        }

        default:  // an answer is awaited, or the last check found a cycle
            return E_UNEXPECTED;
        }
    }
}

// The first answer of the forward and final passes. An end earlier than the
// predecessors require (links into the end of the job) makes the job be asked
// again, backward from that end.
void CGraphAnalysis::AnswerForward(int iBegin, int iEnd, DGDatePair d, int advanceState, int reRequestState) noexcept
{
    m_state = advanceState;
    const int s = m_order[size_t(m_cursor)];
    if (iBegin == kLeaveAsComputed) {
        ++m_cursor;
        return;
    }
    d.begin[s] = iBegin;
    if (m_timings.isLink[size_t(s)] || iEnd >= d.end[s]) {
        d.end[s] = iEnd;
        ++m_cursor;
    } else {
        m_state = reRequestState;
    }
}

HRESULT CGraphAnalysis::AnsRequest(int iBegin, int iEnd)
{
    switch (m_state) {
    case kForwardAnswer:
        AnswerForward(iBegin, iEnd, Early(), kForward, kForwardReRequest);
        return S_OK;
    case kForwardReAnswer:
        m_timings.earlyBegin[size_t(m_order[size_t(m_cursor)])] = iBegin;
        ++m_cursor;
        m_state = kForward;
        return S_OK;

    case kBackwardAnswer: {
        // A begin later than the successors allow makes the job be asked
        // again, forward from the begin they allow.
        m_state = kBackward;
        const size_t s = size_t(m_order[size_t(m_cursor)]);
        if (iEnd != kLeaveAsComputed) {
            m_timings.lateEnd[s] = iEnd;
            if (!m_timings.isLink[s] && m_timings.lateBegin[s] < iBegin)
                m_state = kBackwardReRequest;
            else
                m_timings.lateBegin[s] = iBegin;
        }
        if (m_state != kBackwardReRequest)
            --m_cursor;
        return S_OK;
    }
    case kBackwardReAnswer:
        m_timings.lateEnd[size_t(m_order[size_t(m_cursor)])] = iEnd;
        --m_cursor;
        m_state = kBackward;
        return S_OK;

    case kFinalAnswer:
        AnswerForward(iBegin, iEnd, Final(), kFinal, kFinalReRequest);
        return S_OK;
    case kFinalReAnswer: {
        const size_t s = size_t(m_order[size_t(m_cursor)]);
        m_timings.begin[s] = iBegin;
        m_timings.end[s] = iEnd;
        ++m_cursor;
        m_state = kFinal;
        return S_OK;
    }

    default:
        return E_UNEXPECTED;
    }
}

// ---------------------------------------------------------------------------
// Results

void CGraphAnalysis::Finish()
{
    std::vector<DGVertexWeight>& weights = m_store.Weights();
    const int n = m_vertexCount;

    // A group begins with the earliest of the jobs and link vertices below it.
    // Ancestors never hold a larger value than their descendants, so a walk
    // up stops at the first parent that is already early enough.
    for (std::vector<int>* field : {&m_timings.earlyBegin, &m_timings.begin}) {
        std::vector<int>& value = *field;
        for (int i = 0; i < n; ++i) {
            if (weights[size_t(i)].group)
                value[size_t(i)] = INT_MAX;
        }
        for (int i = 0; i < n; ++i) {
            if (weights[size_t(i)].group)
                continue;
            const int v = value[size_t(i)];
            for (int p = weights[size_t(i)].parent; p >= 0 && value[size_t(p)] > v; p = weights[size_t(p)].parent)
                value[size_t(p)] = v;
        }
    }

    for (int i = 0; i < n; ++i) {
        DGVertexWeight& w = weights[size_t(i)];
        const size_t own = size_t(i);
        const size_t ends = size_t(IsGroupVertex(i) ? m_twin[own] : i);
        w.beginEarly = m_timings.earlyBegin[own];
        w.begin = m_timings.begin[own];
        w.beginLate = m_timings.lateBegin[own];
        w.endEarly = m_timings.earlyEnd[ends];
        w.endLate = m_timings.lateEnd[ends];
        w.end = m_timings.end[ends];
        // Exact comparison: a negative slack counts as critical too.
        w.critical = !(w.beginEarly < w.beginLate || w.endEarly < w.endLate);
    }
    for (DGEdge& e : m_store.Edges())
        e.critical = weights[size_t(e.from)].critical && weights[size_t(e.to)].critical;
}

}  // namespace math
