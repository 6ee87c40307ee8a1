// CDirectionalGraphMath: the one class of the mathematics library. The plan
// recalculation fills it with jobs and links, checks it and answers its
// placement requests; it keeps no notion of calendars or dates.
#pragma once

#include "GraphAnalysis.h"
#include "GraphStore.h"

#include "common/Guarded.h"

#include <kvcom/object.h>

namespace math {

// Every call that crosses the module boundary ends in common::Guarded: nothing
// thrown inside may escape, and running out of memory is an HRESULT like any other.
using common::Guarded;

// One base per interface, each forwarding its methods in slot order to the
// class's own virtual methods.
class IDirectionalGraphFormWrapper : public IDirectionalGraphForm {
public:
    HRESULT AddNode(DGNode* pNode) noexcept final { return Guarded([&] { return DoAddNode(pNode); }); }
    HRESULT AddLink(DGLink* pLink) noexcept final { return Guarded([&] { return DoAddLink(pLink); }); }
    HRESULT DelLink(DGLink* pLink) noexcept final { return Guarded([&] { return DoDelLink(pLink); }); }
    HRESULT RemoveAll() noexcept final { return Guarded([&] { return DoRemoveAll(); }); }

protected:
    virtual HRESULT DoAddNode(const DGNode* pNode) = 0;
    // In iType the bit of value 2 makes the link leave the end of its begin job, and the bit of
    // value 1 makes it arrive at the end of its end job; a clear bit means the begin. Type 2 thus
    // holds a job's begin back to its predecessor's end.
    virtual HRESULT DoAddLink(const DGLink* pLink) = 0;
    virtual HRESULT DoDelLink(const DGLink* pLink) = 0;
    virtual HRESULT DoRemoveAll() = 0;
    ~IDirectionalGraphFormWrapper() = default;
};

class IDirectionalGraphCheckWrapper : public IDirectionalGraphCheck {
public:
    HRESULT CheckCorrectness() noexcept final { return Guarded([&] { return DoCheckCorrectness(); }); }

protected:
    // Gives S_FALSE on a cycle and E_UNEXPECTED while a run is in progress. A graph already
    // checked is not prepared again.
    virtual HRESULT DoCheckCorrectness() = 0;
    ~IDirectionalGraphCheckWrapper() = default;
};

class IDirectionalGraphWeightWrapper : public IDirectionalGraphWeight {
public:
    HRESULT GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict) noexcept final
    {
        return Guarded([&] { return DoGetRequest(pguidID, pIsLink, piPosition, pbCheckConflict); });
    }
    HRESULT AnsRequest(int iBegin, int iEnd) noexcept final
    {
        return Guarded([&] { return DoAnsRequest(iBegin, iEnd); });
    }
    HRESULT GetNode(DGNodeWeight* pData) noexcept final { return Guarded([&] { return DoGetNode(pData); }); }
    HRESULT GetLink(DGLinkWeight* pData) noexcept final { return Guarded([&] { return DoGetLink(pData); }); }
    HRESULT GetLen(int* piLen) noexcept final { return Guarded([&] { return DoGetLen(piLen); }); }

protected:
    // A begin is asked for as its position and an end as the negated position, so a late end of 40
    // goes out as -40. Each S_OK needs its AnsRequest before the next call, which otherwise gives
    // E_UNEXPECTED. S_FALSE means the run is complete or its preparation found a cycle.
    virtual HRESULT DoGetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict) = 0;
    // An end earlier than the links require makes the same job come up again: if the rules gave
    // begin 5 and end 20 and the forward answer is 5 to 12, the next request is -20, and only the
    // begin of its answer is taken. In a first answer, an iBegin of -1 keeps the computed dates in
    // the forward and final passes, an iEnd of -1 in the backward pass.
    virtual HRESULT DoAnsRequest(int iBegin, int iEnd) = 0;
    virtual HRESULT DoGetNode(DGNodeWeight* pData) = 0;
    virtual HRESULT DoGetLink(DGLinkWeight* pData) = 0;
    virtual HRESULT DoGetLen(int* piLen) = 0;
    ~IDirectionalGraphWeightWrapper() = default;
};

class IDirectionalGraphAnswersWrapper : public IDirectionalGraphAnswers {
public:
    HRESULT KeepAnswers(LONG bKeep) noexcept final { return Guarded([&] { return DoKeepAnswers(bKeep); }); }
    HRESULT AnswersKept() noexcept final { return Guarded([&] { return DoAnswersKept(); }); }
    HRESULT AskAgain(const GUID* pguidID) noexcept final { return Guarded([&] { return DoAskAgain(pguidID); }); }
    HRESULT AskAllAgain() noexcept final { return Guarded([&] { return DoAskAllAgain(); }); }
    HRESULT GetMovedCount(int* piCount) noexcept final { return Guarded([&] { return DoGetMovedCount(piCount); }); }
    HRESULT GetMovedNode(int iIndex, DGNodeWeight* pData) noexcept final
    {
        return Guarded([&] { return DoGetMovedNode(iIndex, pData); });
    }
    HRESULT GetAskedCount(int* piCount) noexcept final { return Guarded([&] { return DoGetAskedCount(piCount); }); }
    HRESULT GetRequestPlace(int* piPlace) noexcept final { return Guarded([&] { return DoGetRequestPlace(piPlace); }); }
    HRESULT GetMovedPlace(int iIndex, int* piPlace) noexcept final
    {
        return Guarded([&] { return DoGetMovedPlace(iIndex, piPlace); });
    }

protected:
    // While answers are kept, a request repeated for the same vertex, pass and position is
    // answered from the earlier run: after an answer kept for position 5, a request at 5 is passed
    // over and one at 6 reaches the caller.
    virtual HRESULT DoKeepAnswers(LONG bKeep) = 0;
    // Both results are success codes, so callers must compare with S_OK. A run that keeps answers
    // clears the mark at its start and sets it again only on finishing.
    virtual HRESULT DoAnswersKept() = 0;
    virtual HRESULT DoAskAgain(const GUID* pguidID) = 0;
    virtual HRESULT DoAskAllAgain() = 0;
    // A job is listed when a placed, early or late date or its critical flag changed in the
    // finished run, so its placed dates may be the same as before. Link vertices are left out.
    virtual HRESULT DoGetMovedCount(int* piCount) = 0;
    virtual HRESULT DoGetMovedNode(int iIndex, DGNodeWeight* pData) = 0;
    virtual HRESULT DoGetAskedCount(int* piCount) = 0;
    // Vertex 7 gives place 6; the root gives -1.
    virtual HRESULT DoGetRequestPlace(int* piPlace) = 0;
    virtual HRESULT DoGetMovedPlace(int iIndex, int* piPlace) = 0;
    ~IDirectionalGraphAnswersWrapper() = default;
};

class CDirectionalGraphMath
    : public kv::ComImpl<CDirectionalGraphMath, IDirectionalGraphFormWrapper, IDirectionalGraphCheckWrapper,
                         IDirectionalGraphWeightWrapper, IDirectionalGraphAnswersWrapper> {
public:
    CDirectionalGraphMath() = default;

    // The machine state of the analysis (0 untested, 1 checked, 2 cycle,
    // 3..14 a run in progress), for tests.
    int AnalysisState() const noexcept { return m_analysis.State(); }

protected:
    ~CDirectionalGraphMath() override = default;

    HRESULT DoAddNode(const DGNode* pNode) override;
    HRESULT DoAddLink(const DGLink* pLink) override;
    HRESULT DoDelLink(const DGLink* pLink) override;
    HRESULT DoRemoveAll() override;
    HRESULT DoCheckCorrectness() override;
    HRESULT DoGetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict) override;
    HRESULT DoAnsRequest(int iBegin, int iEnd) override;
    HRESULT DoGetNode(DGNodeWeight* pData) override;
    HRESULT DoGetLink(DGLinkWeight* pData) override;
    HRESULT DoGetLen(int* piLen) override;
    HRESULT DoKeepAnswers(LONG bKeep) override;
    HRESULT DoAnswersKept() override;
    HRESULT DoAskAgain(const GUID* pguidID) override;
    HRESULT DoAskAllAgain() override;
    HRESULT DoGetMovedCount(int* piCount) override;
    HRESULT DoGetMovedNode(int iIndex, DGNodeWeight* pData) override;
    HRESULT DoGetAskedCount(int* piCount) override;
    HRESULT DoGetRequestPlace(int* piPlace) override;
    HRESULT DoGetMovedPlace(int iIndex, int* piPlace) override;

private:
    // The results of vertex v of the last completed run.
    HRESULT NodeWeight(int v, DGNodeWeight* pData) const;

    CGraphStore m_store;
    // Must stay declared after m_store, because members are constructed in declaration order and
    // this one is built from the store. Both work on the same store: a finished run writes its
    // dates there, and DoGetNode and DoGetLink read them back.
    CGraphAnalysis m_analysis{m_store};
};

}  // namespace math
