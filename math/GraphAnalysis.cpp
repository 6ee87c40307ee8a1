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

// Issue's word that the request was answered as kept: the requests go on.
constexpr HRESULT kAnsweredAsKept = 2;

// "End at q" is sent as -q; an answer of INT_MIN must not overflow it.
int Negate(int x) noexcept
{
    return x == INT_MIN ? INT_MAX : -x;
}

}  // namespace

void DGTimings::Reset(int stateCount)
{
    // Every date is computed by a rule before anything reads it, so the
    // dates of the last run may stay where they are.
    for (std::vector<DGDates>* pass : {&early, &late, &placed})
        pass->resize(size_t(stateCount));
    flags.resize(size_t(stateCount));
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
    // The orders keep their size from the last preparation: the sorts
    // overwrite them whole (no cycle) or empty them.
    m_state = kFailed;

    const int n = int(m_store.Weights().size());
    const int groups = m_store.GroupCount();
    m_vertexCount = n;
    m_groupCount = groups;

    const int stateCount = n + 2 * groups;
    m_timings.Reset(stateCount);
    m_twin.resize(size_t(stateCount));
    m_shadow.resize(size_t(stateCount));
    BuildTree();
    BuildLinkEdges();
    // The predecessors of each state: its group above it (a vertex), its
    // children (a group end state or shadow) and its links.
    m_inDegree.resize(size_t(stateCount));
    for (int s = 0; s < stateCount; ++s) {
        const int tree = s < n ? (m_parentGroup[size_t(s)] >= 0 ? 1 : 0)
                               : m_children.Count(IsShadow(s) ? m_shadow[size_t(s)] : m_twin[size_t(s)]);
        m_inDegree[size_t(s)] = tree + m_linkPred.Count(s);
    }
    if (m_linkSucc.start[size_t(n + groups)] == m_linkSucc.start[size_t(stateCount)]) {
        // No link leaves the begin of a group: the shadows lead only to one
        // another, so without them the order is the same with them taken
        // out, and no cycle can be in it that is not in the other.
        if (!SortWithShadows())
            return false;
        m_orderCopy.resize(size_t(n + groups));
        int* copy = m_orderCopy.data();
        for (int s : m_order) {
            if (!IsShadow(s))
                *copy++ = s;
        }
    } else if (!SortWithoutShadows() || !SortWithShadows()) {
        return false;
    }
    m_state = kChecked;
    return true;
}

// Fills a compressed list from counts already in start[s] (start[count] is
// 0): turns each into the end of its entries, then `fill` places every entry
// from the last to the first, which moves each start[s] back to its start;
// placing an entry gives its place in the list.
template <class Fill>
static void FillAdjacency(DGAdjacency& list, int count, Fill fill)
{
    int* start = list.start.data();
    for (int s = 1; s <= count; ++s)
        start[s] += start[s - 1];
    list.entries.resize(size_t(start[count]));
    int* entries = list.entries.data();
    fill([start, entries](int s, int entry) {
        const int at = --start[s];
        entries[at] = entry;
        return at;
    });
}

void CGraphAnalysis::BuildTree()
{
    const DGVertexWeight* weights = m_store.Weights().data();
    const int n = m_vertexCount;
    const int groups = m_groupCount;
    m_parent.resize(size_t(n));
    m_parentGroup.resize(size_t(n));
    m_children.start.assign(size_t(n) + 1, 0);
    // Raw pointers: the stores through them cannot move the arrays.
    unsigned char* flags = m_timings.flags.data();
    int* twin = m_twin.data();
    int* shadow = m_shadow.data();
    int* parent = m_parent.data();
    int* parentGroup = m_parentGroup.data();
    int* childCount = m_children.start.data();
    // The k-th group's end state is n + k and its shadow n + groups + k.
    int k = 0;
    for (int j = 0; j < n; ++j) {
        const DGVertexWeight& w = weights[j];
        unsigned char f = (w.isLink ? DGTimings::kLinkVertex : 0) | (w.side == JS_LATER ? DGTimings::kLater : 0);
        twin[j] = -1;
        if (w.group && k < groups) {
            f |= DGTimings::kGroupVertex;
            twin[j] = n + k;
            twin[n + k] = j;
            shadow[j] = n + groups + k;
            shadow[n + groups + k] = j;
            twin[n + groups + k] = -1;
            ++k;
        }
        flags[j] = f;
        const int p = w.parent;
        parent[j] = p;
        const int group = p >= 0 && p < n && weights[p].group ? p : -1;
        parentGroup[j] = group;
        if (group >= 0)
            ++childCount[group];
    }
    std::fill(flags + n, flags + n + 2 * groups, 0);
    // Beside each child, what the rules read of it: the state of its end
    // (the end state of a group) and of its begin (the shadow of a group).
    FillAdjacency(m_children, n, [&](auto place) {
        m_childEnd.resize(m_children.entries.size());
        m_childBegin.resize(m_children.entries.size());
        int* childEnd = m_childEnd.data();
        int* childBegin = m_childBegin.data();
        for (int j = n - 1; j >= 0; --j) {
            if (parentGroup[j] < 0)
                continue;
            const int at = place(parentGroup[j], j);
            const bool group = flags[j] & DGTimings::kGroupVertex;
            childEnd[at] = group ? twin[j] : j;
            childBegin[at] = group ? shadow[j] : j;
        }
    });
}

void CGraphAnalysis::BuildLinkEdges()
{
    const std::vector<DGEdge>& links = m_store.Edges();
    const int stateCount = int(m_twin.size());
    const unsigned char* flags = m_timings.flags.data();
    const int* twin = m_twin.data();
    const int* shadow = m_shadow.data();

    // The ends of every link edge as states, in the store's order; -1 for
    // an edge from a vertex to itself, which the network leaves out. A link
    // that leaves the end of a group leaves its end state, one that leaves
    // its begin leaves its shadow, which follows the begins of all its
    // children; a link into the end of a group arrives at its end state.
    m_linkFrom.resize(links.size());
    m_linkTo.resize(links.size());
    m_linkSucc.start.assign(size_t(stateCount) + 1, 0);
    m_linkPred.start.assign(size_t(stateCount) + 1, 0);
    int* linkFrom = m_linkFrom.data();
    int* linkTo = m_linkTo.data();
    int* succCount = m_linkSucc.start.data();
    int* predCount = m_linkPred.start.data();
    for (size_t k = 0; k < links.size(); ++k) {
        const DGEdge& e = links[k];
        if (e.from == e.to) {
            linkFrom[k] = -1;
            continue;
        }
        int a = e.from;
        if (flags[a] & DGTimings::kGroupVertex)
            a = (e.type & 2) ? twin[a] : shadow[a];
        int b = e.to;
        if ((e.type & 1) && (flags[b] & DGTimings::kGroupVertex))
            b = twin[b];
        linkFrom[k] = a;
        linkTo[k] = b;
        ++succCount[a];
        ++predCount[b];
    }
    // Both lists in one walk over the edges.
    FillAdjacency(m_linkSucc, stateCount, [&](auto placeSucc) {
        FillAdjacency(m_linkPred, stateCount, [&](auto placePred) {
            for (size_t k = links.size(); k-- > 0;) {
                const int a = linkFrom[k];
                if (a < 0)
                    continue;
                const int b = linkTo[k];
                const int type = links[k].type & 3;
                placeSucc(a, (b << 2) | type);
                placePred(b, (a << 2) | type);
            }
        });
    });
}

namespace {

// Kahn's order of `count` states written in place into `order`: the states
// without predecessors first, then each state's successors, handed to
// `release` by `successors(s, release)`, as their last predecessor is taken.
// False (and an empty order) when a cycle leaves states unordered.
template <class Successors>
bool KahnOrder(std::vector<int>& order, std::vector<int>& remainingStore, const std::vector<int>& inDegree, int count,
               Successors successors)
{
    remainingStore.resize(size_t(count));
    order.resize(size_t(count));
    int* out = order.data();
    int tail = 0;
    for (int s = 0; s < count; ++s) {
        remainingStore[size_t(s)] = inDegree[size_t(s)];
        if (remainingStore[size_t(s)] == 0)
            out[tail++] = s;
    }
    int* remaining = remainingStore.data();
    auto release = [&](int t) {
        if (--remaining[t] == 0)
            out[tail++] = t;
    };
    for (int k = 0; k < tail; ++k)
        successors(out[k], release);
    if (tail != count) {
        order.clear();
        return false;
    }
    return true;
}

}  // namespace

bool CGraphAnalysis::SortWithoutShadows()
{
    // The shadows have no edges into the states before them.
    return KahnOrder(m_orderCopy, m_remaining, m_inDegree, m_vertexCount + m_groupCount, [&](int s, auto& release) {
        auto releaseLinks = [&](int from) {
            for (const int *p = m_linkSucc.Begin(from), *pe = m_linkSucc.End(from); p != pe; ++p)
                release(*p >> 2);
        };
        if (IsGroupVertex(s)) {
            for (const int *c = m_children.Begin(s), *ce = m_children.End(s); c != ce; ++c)
                release(*c);
            releaseLinks(s);
            releaseLinks(m_shadow[size_t(s)]);
            return;
        }
        const int p = m_parentGroup[size_t(RequestVertex(s))];
        if (p >= 0)
            release(m_twin[size_t(p)]);
        releaseLinks(s);
    });
}

bool CGraphAnalysis::SortWithShadows()
{
    const int n = m_vertexCount;
    return KahnOrder(m_order, m_remaining, m_inDegree, int(m_twin.size()), [&](int s, auto& release) {
        if (IsGroupVertex(s)) {
            for (const int *c = m_children.Begin(s), *ce = m_children.End(s); c != ce; ++c)
                release(*c);
            for (const int *p = m_linkSucc.Begin(s), *pe = m_linkSucc.End(s); p != pe; ++p)
                release(*p >> 2);
            return;
        }
        // Up the tree to the group's end state, the links, up the tree to
        // the group's shadow; a group's end state and its shadow lead to
        // those of the enclosing group.
        const bool shadow = IsShadow(s);
        const int p = m_parentGroup[size_t(shadow ? m_shadow[size_t(s)] : RequestVertex(s))];
        if (p >= 0 && !shadow)
            release(m_twin[size_t(p)]);
        for (const int *q = m_linkSucc.Begin(s), *qe = m_linkSucc.End(s); q != qe; ++q)
            release(*q >> 2);
        if (p >= 0 && (shadow || s < n))
            release(m_shadow[size_t(p)]);
    });
}

// ---------------------------------------------------------------------------
// Rules

void CGraphAnalysis::ForwardRule(int s, DGDates* d) noexcept
{
    int begin = 0;
    int end = 0;
    if (s < m_vertexCount) {
        // A child starts after the begin of its group: the end of the group's vertex.
        const int p = m_parentGroup[size_t(s)];
        if (p >= 0)
            begin = std::max(begin, d[p].end);
    } else {
        // A group ends after the end of each child.
        const int g = m_twin[size_t(s)];
        const int* c = m_childEnd.data() + m_children.start[size_t(g)];
        const int* ce = m_childEnd.data() + m_children.start[size_t(g) + 1];
        for (; c != ce; ++c)
            begin = std::max(begin, d[*c].end);
    }
    for (const int *p = m_linkPred.Begin(s), *pe = m_linkPred.End(s); p != pe; ++p) {
        const int q = *p >> 2;
        const int v = (*p & 2) ? d[q].end : d[q].begin;
        if (*p & 1)
            end = std::max(end, v);
        else
            begin = std::max(begin, v);
    }
    d[s].begin = begin;
    d[s].end = std::max(end, begin);
}

// A begin shadow stands for the earliest begin among a group's children, so
// links from the group's begin hold their targets back from there.
void CGraphAnalysis::ShadowRule(int s, DGDates* d) noexcept
{
    const int g = m_shadow[size_t(s)];
    const int* c = m_childBegin.data() + m_children.start[size_t(g)];
    const int* ce = m_childBegin.data() + m_children.start[size_t(g) + 1];
    const int* p = m_linkPred.Begin(s);
    const int* pe = m_linkPred.End(s);
    int begin = c == ce && p == pe ? 0 : INT_MAX;
    for (; c != ce; ++c)
        begin = std::min(begin, d[*c].begin);
    for (; p != pe; ++p) {
        const int q = *p >> 2;
        begin = std::min(begin, (*p & 2) ? d[q].end : d[q].begin);
    }
    d[s].begin = begin;
    d[s].end = begin;
}

// Over the network without the shadows: a group's vertex leads to its
// children and to the targets of the links that leave its begin.
void CGraphAnalysis::BackwardRule(int s) noexcept
{
    DGDates* late = m_timings.late.data();
    // The project's early finish: the root's group end state.
    int end = m_timings.early[size_t(m_vertexCount)].end;
    int begin = end;
    auto links = [&](int from) {
        for (const int *p = m_linkSucc.Begin(from), *pe = m_linkSucc.End(from); p != pe; ++p) {
            const int q = *p >> 2;
            const int v = (*p & 1) ? late[q].end : late[q].begin;
            if (*p & 2)
                end = std::min(end, v);
            else
                begin = std::min(begin, v);
        }
    };
    if (IsGroupVertex(s)) {
        for (const int *c = m_children.Begin(s), *ce = m_children.End(s); c != ce; ++c)
            end = std::min(end, late[*c].begin);
        links(s);
        links(m_shadow[size_t(s)]);
    } else {
        const int p = m_parentGroup[size_t(RequestVertex(s))];
        if (p >= 0)
            end = std::min(end, late[m_twin[size_t(p)]].begin);
        links(s);
    }
    late[s].end = end;
    late[s].begin = std::min(begin, end);
}

void CGraphAnalysis::AdvanceOverExtraStates(DGDates* d) noexcept
{
    const int size = int(m_order.size());
    while (m_cursor < size && IsExtra(m_order[size_t(m_cursor)])) {
        const int s = m_order[size_t(m_cursor)];
        if (IsShadow(s))
            ShadowRule(s, d);
        else
            ForwardRule(s, d);
        ++m_cursor;
    }
}

// ---------------------------------------------------------------------------
// Requests and answers

void CGraphAnalysis::StartRun()
{
    const size_t states = m_twin.size();
    m_askedCount = 0;
    m_pendingKind = -1;
    if (!m_keepAnswers) {
        m_askAgain.clear();
        return;
    }
    for (std::vector<SKeptAnswer>& answers : m_answers)
        answers.resize(states);
    if (!m_answersKept) {
        m_answerKept.assign(states, 0);
    } else {
        m_answerKept.resize(states);
        for (int v : m_askAgain) {
            if (v < 0 || v >= m_vertexCount)
                continue;
            m_answerKept[size_t(v)] = 0;
            if (IsGroupVertex(v))
                m_answerKept[size_t(m_twin[size_t(v)])] = 0;
        }
    }
    m_askAgain.clear();
    // Kept again as the run answers; a run that does not finish leaves none.
    m_answersKept = false;
}

bool CGraphAnalysis::AnsweredAsKept(int answerState, int position) noexcept
{
    m_pendingKind = -1;
    if (!m_keepAnswers)
        return false;
    const int kind = (answerState - kForwardAnswer) / 2;
    const size_t s = size_t(m_order[size_t(m_cursor)]);
    const SKeptAnswer& kept = m_answers[kind][s];
    if (((m_answerKept[s] >> kind) & 1) && kept.position == position) {
        m_state = answerState;
        AnsRequest(kept.begin, kept.end);
        return true;
    }
    m_pendingKind = kind;
    m_pendingPosition = position;
    return false;
}

HRESULT CGraphAnalysis::Issue(int v, int position, bool checkConflict, int nextState, GUID* pguidID, LONG* pIsLink,
                              int* piPosition, LONG* pbCheckConflict) noexcept
{
    if (AnsweredAsKept(nextState, position))
        return kAnsweredAsKept;
    ++m_askedCount;
    m_requestVertex = v;
    // The request names the vertex by the GUID of its record, read by index
    // from the store's array of record GUIDs.
    *pguidID = m_store.Ids()[size_t(v)];
    *pIsLink = IsLinkVertex(v) ? 1 : 0;
    *piPosition = position;
    *pbCheckConflict = checkConflict ? 1 : 0;
    m_state = nextState;
    return S_OK;
}

HRESULT CGraphAnalysis::GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict)
{
    if (!pguidID || !pIsLink || !piPosition || !pbCheckConflict)
        return E_POINTER;
    // The requests answered as kept are passed over here.
    HRESULT hr = kAnsweredAsKept;
    while (hr == kAnsweredAsKept)
        hr = NextRequest(pguidID, pIsLink, piPosition, pbCheckConflict);
    return hr;
}

HRESULT CGraphAnalysis::NextRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict)
{
    *pbCheckConflict = 0;
    for (;;) {
        switch (m_state) {
        case kUntested:
            if (!Prepare())
                return S_FALSE;
            [[fallthrough]];
        case kChecked:
            StartRun();
            m_cursor = 0;
            m_state = kForward;
            break;

        case kForward: {
            if (m_cursor >= int(m_order.size())) {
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
            return Issue(s, m_timings.early[size_t(s)].begin, false, kForwardAnswer, pguidID, pIsLink,
                         piPosition, pbCheckConflict);
        }
        case kForwardReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(s, Negate(m_timings.early[size_t(s)].end), false, kForwardReAnswer, pguidID, pIsLink,
                         piPosition, pbCheckConflict);
        }

        case kBackward: {
            if (m_cursor < 0) {
                m_cursor = 0;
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
            return Issue(RequestVertex(s), Negate(m_timings.late[size_t(s)].end), false, kBackwardAnswer, pguidID,
                         pIsLink, piPosition, pbCheckConflict);
        }
        case kBackwardReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(RequestVertex(s), m_timings.late[size_t(s)].begin, false, kBackwardReAnswer, pguidID,
                         pIsLink, piPosition, pbCheckConflict);
        }

        case kFinal: {
            if (m_cursor >= int(m_order.size())) {
                Finish();
                // A run that keeps its answers keeps the network too: the
                // next one prepares it again only after a change of the graph.
                m_state = m_keepAnswers ? kChecked : kUntested;
                return S_FALSE;
            }
            const int s = m_order[size_t(m_cursor)];
            if (IsExtra(s)) {
                AdvanceOverExtraStates(Final());
                break;
            }
            if (m_timings.flags[size_t(s)] & DGTimings::kLater) {
                m_timings.placed[size_t(s)] = m_timings.late[size_t(s)];
                ++m_cursor;
                break;
            }
            ForwardRule(s, Final());
            return Issue(s, m_timings.placed[size_t(s)].begin, true, kFinalAnswer, pguidID, pIsLink, piPosition,
                         pbCheckConflict);
        }
        case kFinalReRequest: {
            const int s = m_order[size_t(m_cursor)];
            return Issue(s, Negate(m_timings.placed[size_t(s)].end), true, kFinalReAnswer, pguidID, pIsLink, piPosition,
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
void CGraphAnalysis::AnswerForward(int iBegin, int iEnd, DGDates* d, int advanceState, int reRequestState) noexcept
{
    m_state = advanceState;
    const int s = m_order[size_t(m_cursor)];
    if (iBegin == kLeaveAsComputed) {
        ++m_cursor;
        return;
    }
    d[s].begin = iBegin;
    if (IsLinkVertex(s) || iEnd >= d[s].end) {
        d[s].end = iEnd;
        ++m_cursor;
    } else {
        m_state = reRequestState;
    }
}

HRESULT CGraphAnalysis::AnsRequest(int iBegin, int iEnd)
{
    // An answer awaited as the request asked it (the answer states are even,
    // two for each pass) is kept for the next run.
    if (m_pendingKind >= 0 && (m_state & 1) == 0 && (m_state - kForwardAnswer) / 2 == m_pendingKind) {
        const size_t s = size_t(m_order[size_t(m_cursor)]);
        m_answers[m_pendingKind][s] = SKeptAnswer{m_pendingPosition, iBegin, iEnd};
        m_answerKept[s] |= (unsigned char)(1u << m_pendingKind);
    }
    m_pendingKind = -1;
    switch (m_state) {
    case kForwardAnswer:
        AnswerForward(iBegin, iEnd, Early(), kForward, kForwardReRequest);
        return S_OK;
    case kForwardReAnswer:
        m_timings.early[size_t(m_order[size_t(m_cursor)])].begin = iBegin;
        ++m_cursor;
        m_state = kForward;
        return S_OK;

    case kBackwardAnswer: {
        // A begin later than the successors allow makes the job be asked
        // again, forward from the begin they allow.
        m_state = kBackward;
        const size_t s = size_t(m_order[size_t(m_cursor)]);
        if (iEnd != kLeaveAsComputed) {
            DGDates& late = m_timings.late[s];
            late.end = iEnd;
            if (!IsLinkVertex(int(s)) && late.begin < iBegin)
                m_state = kBackwardReRequest;
            else
                late.begin = iBegin;
        }
        if (m_state != kBackwardReRequest)
            --m_cursor;
        return S_OK;
    }
    case kBackwardReAnswer:
        m_timings.late[size_t(m_order[size_t(m_cursor)])].end = iEnd;
        --m_cursor;
        m_state = kBackward;
        return S_OK;

    case kFinalAnswer:
        AnswerForward(iBegin, iEnd, Final(), kFinal, kFinalReRequest);
        return S_OK;
    case kFinalReAnswer: {
        const size_t s = size_t(m_order[size_t(m_cursor)]);
        m_timings.placed[s] = DGDates{iBegin, iEnd};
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
    DGDates* early = m_timings.early.data();
    DGDates* placed = m_timings.placed.data();
    const DGDates* late = m_timings.late.data();
    const int* parent = m_parent.data();
    for (int i = 0; i < n; ++i) {
        if (IsGroupVertex(i))
            early[i].begin = placed[i].begin = INT_MAX;
    }
    for (int i = 0; i < n; ++i) {
        if (IsGroupVertex(i))
            continue;
        const int earlyBegin = early[i].begin;
        for (int p = parent[i]; p >= 0 && early[p].begin > earlyBegin; p = parent[p])
            early[p].begin = earlyBegin;
        const int placedBegin = placed[i].begin;
        for (int p = parent[i]; p >= 0 && placed[p].begin > placedBegin; p = parent[p])
            placed[p].begin = placedBegin;
    }

    m_moved.clear();
    for (int i = 0; i < n; ++i) {
        DGVertexWeight& w = weights[size_t(i)];
        const DGVertexWeight was = w;
        const size_t own = size_t(i);
        const size_t ends = size_t(IsGroupVertex(i) ? m_twin[own] : i);
        w.beginEarly = early[own].begin;
        w.begin = placed[own].begin;
        w.beginLate = late[own].begin;
        w.endEarly = early[ends].end;
        w.endLate = late[ends].end;
        w.end = placed[ends].end;
        // Exact comparison: a negative slack counts as critical too.
        w.critical = !(w.beginEarly < w.beginLate || w.endEarly < w.endLate);
        if (!w.isLink && (w.begin != was.begin || w.end != was.end || w.beginEarly != was.beginEarly ||
                          w.endEarly != was.endEarly || w.beginLate != was.beginLate ||
                          w.endLate != was.endLate || w.critical != was.critical))
            m_moved.push_back(i);
    }
    m_answersKept = m_keepAnswers;
    for (DGEdge& e : m_store.Edges())
        e.critical = weights[size_t(e.from)].critical && weights[size_t(e.to)].critical;
}

}  // namespace math
