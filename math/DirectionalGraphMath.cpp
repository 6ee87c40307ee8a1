#include "DirectionalGraphMath.h"

#include <algorithm>

namespace math {

// ---------------------------------------------------------------------------
// Building the graph

HRESULT CDirectionalGraphMath::DoAddNode(const DGNode* pNode)
{
    if (!pNode)
        return E_INVALIDARG;
    // Groups come before their children; an all-zero parent finds the root.
    const int parent = m_store.Lookup(pNode->guidParentID);
    if (parent < 0)
        return E_INVALIDARG;
    m_store.AppendNode(*pNode, parent);
    m_analysis.Reset();
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoAddLink(const DGLink* pLink)
{
    if (!pLink)
        return E_INVALIDARG;
    const int begin = m_store.Lookup(pLink->guidBeginNode);
    if (begin < 0)
        return E_INVALIDARG;
    // S_FALSE tells the loader that the graph refuses the link (it deletes
    // the link line); the key stays taken even when the end job is missing.
    if (!m_store.InsertLinkKey(pLink->guidBeginNode, pLink->guidEndNode, pLink->iType))
        return S_FALSE;
    const int end = m_store.Lookup(pLink->guidEndNode);
    if (end < 0)
        return E_INVALIDARG;
    // A group's end follows its children only; nothing else may end it.
    if (m_store.Weights()[size_t(end)].group && (pLink->iType & 1))
        return S_FALSE;

    if (pLink->bDelayed)
        m_store.AppendLinkVertex(*pLink, begin, end);
    else
        m_store.AppendEdge(begin, end, pLink->iType);
    m_analysis.Reset();
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoDelLink(const DGLink* pLink)
{
    if (!pLink)
        return E_INVALIDARG;
    const int begin = m_store.Lookup(pLink->guidBeginNode);
    if (begin < 0)
        return E_INVALIDARG;
    m_store.EraseLinkKey(pLink->guidBeginNode, pLink->guidEndNode, pLink->iType);
    const int end = m_store.Lookup(pLink->guidEndNode);
    if (end < 0)
        return E_INVALIDARG;
    m_analysis.Reset();

    const int edge = m_store.FindEdge(begin, end, pLink->iType);
    if (edge >= 0) {
        m_store.EraseEdge(edge);
        return S_OK;
    }
    // A delayed link is a vertex of its own. The caller deletes the link that
    // closes a cycle; leaving its vertex in place would keep the cycle and
    // fail every following run.
    const int linkVertex = m_store.FindLinkVertex(pLink->guidBeginNode, pLink->guidEndNode, pLink->iType);
    if (linkVertex >= 0) {
        m_store.EraseLinkVertex(linkVertex);
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CDirectionalGraphMath::DoRemoveAll()
{
    m_store.Clear();
    m_analysis.Reset();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Check and schedule run

HRESULT CDirectionalGraphMath::DoCheckCorrectness()
{
    return m_analysis.CheckCorrectness();
}

HRESULT CDirectionalGraphMath::DoGetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict)
{
    return m_analysis.GetRequest(pguidID, pIsLink, piPosition, pbCheckConflict);
}

HRESULT CDirectionalGraphMath::DoAnsRequest(int iBegin, int iEnd)
{
    return m_analysis.AnsRequest(iBegin, iEnd);
}

// ---------------------------------------------------------------------------
// Results of the last completed run

HRESULT CDirectionalGraphMath::DoGetNode(DGNodeWeight* pData)
{
    if (!pData)
        return E_POINTER;
    const int v = m_store.Lookup(pData->guidID);
    if (v < 0)
        return E_INVALIDARG;
    return NodeWeight(v, pData);
}

HRESULT CDirectionalGraphMath::NodeWeight(int v, DGNodeWeight* pData) const
{
    const DGNode* found = m_store.Vertices()[size_t(v)].Node();
    if (!found)
        return E_INVALIDARG;
    const DGNode& node = *found;
    pData->guidID = node.guidID;
    pData->guidParentID = node.guidParentID;
    pData->bGroup = node.bGroup;
    pData->iSide = node.iSide;
    const DGVertexWeight& w = m_store.Weights()[size_t(v)];
    pData->iBegin = w.begin;
    pData->iEnd = w.end;
    pData->iBeginEarly = w.beginEarly;
    pData->iEndEarly = w.endEarly;
    pData->iBeginLate = w.beginLate;
    pData->iEndLate = w.endLate;
    pData->iCritPath = w.critical ? 1 : 0;
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoGetLink(DGLinkWeight* pData)
{
    if (!pData)
        return E_POINTER;
    const int edge = m_store.FindEdge(pData->guidBeginNode, pData->guidEndNode, pData->iType);
    if (edge >= 0) {
        pData->iCritPath = m_store.Edges()[size_t(edge)].critical ? 1 : 0;
        return S_OK;
    }
    // Both jobs must be in the graph for a delayed link to be found.
    if (m_store.Lookup(pData->guidBeginNode) < 0 || m_store.Lookup(pData->guidEndNode) < 0)
        return E_INVALIDARG;
    const int linkVertex = m_store.FindLinkVertex(pData->guidBeginNode, pData->guidEndNode, pData->iType);
    if (linkVertex >= 0) {
        pData->iCritPath = m_store.Weights()[size_t(linkVertex)].critical ? 1 : 0;
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CDirectionalGraphMath::DoKeepAnswers(LONG bKeep)
{
    m_analysis.KeepAnswers(bKeep != 0);
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoAnswersKept()
{
    return m_analysis.AnswersKept() ? S_OK : S_FALSE;
}

HRESULT CDirectionalGraphMath::DoAskAgain(const GUID* pguidID)
{
    if (!pguidID)
        return E_POINTER;
    const int v = m_store.Lookup(*pguidID);
    if (v < 0)
        return S_FALSE;  // not in the graph: nothing kept of it
    m_analysis.AskAgain(v);
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoAskAllAgain()
{
    m_analysis.AskAllAgain();
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoGetMovedCount(int* piCount)
{
    if (!piCount)
        return E_POINTER;
    *piCount = int(m_analysis.Moved().size());
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoGetMovedNode(int iIndex, DGNodeWeight* pData)
{
    if (!pData)
        return E_POINTER;
    const std::vector<int>& moved = m_analysis.Moved();
    if (iIndex < 0 || size_t(iIndex) >= moved.size())
        return E_INVALIDARG;
    return NodeWeight(moved[size_t(iIndex)], pData);
}

HRESULT CDirectionalGraphMath::DoGetAskedCount(int* piCount)
{
    if (!piCount)
        return E_POINTER;
    *piCount = m_analysis.AskedCount();
    return S_OK;
}

// Vertex 0 is the root; the vertices added follow it.
HRESULT CDirectionalGraphMath::DoGetRequestPlace(int* piPlace)
{
    if (!piPlace)
        return E_POINTER;
    *piPlace = std::max(m_analysis.LastRequestVertex(), 0) - 1;
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoGetMovedPlace(int iIndex, int* piPlace)
{
    if (!piPlace)
        return E_POINTER;
    const std::vector<int>& moved = m_analysis.Moved();
    if (iIndex < 0 || size_t(iIndex) >= moved.size())
        return E_INVALIDARG;
    *piPlace = moved[size_t(iIndex)] - 1;
    return S_OK;
}

HRESULT CDirectionalGraphMath::DoGetLen(int* piLen)
{
    if (!piLen)
        return E_POINTER;
    if (m_store.Weights().empty())
        return E_FAIL;
    // The root's early end: the project's early finish.
    *piLen = m_store.Weights()[0].endEarly;
    return S_OK;
}

}  // namespace math
