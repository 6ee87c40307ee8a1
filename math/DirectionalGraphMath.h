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
    virtual HRESULT DoAddLink(const DGLink* pLink) = 0;
    virtual HRESULT DoDelLink(const DGLink* pLink) = 0;
    virtual HRESULT DoRemoveAll() = 0;
    ~IDirectionalGraphFormWrapper() = default;
};

class IDirectionalGraphCheckWrapper : public IDirectionalGraphCheck {
public:
    HRESULT CheckCorrectness() noexcept final { return Guarded([&] { return DoCheckCorrectness(); }); }

protected:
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
    virtual HRESULT DoGetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict) = 0;
    virtual HRESULT DoAnsRequest(int iBegin, int iEnd) = 0;
    virtual HRESULT DoGetNode(DGNodeWeight* pData) = 0;
    virtual HRESULT DoGetLink(DGLinkWeight* pData) = 0;
    virtual HRESULT DoGetLen(int* piLen) = 0;
    ~IDirectionalGraphWeightWrapper() = default;
};

class CDirectionalGraphMath
    : public kv::ComImpl<CDirectionalGraphMath, IDirectionalGraphFormWrapper, IDirectionalGraphCheckWrapper,
                         IDirectionalGraphWeightWrapper> {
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

private:
    CGraphStore m_store;
    CGraphAnalysis m_analysis{m_store};
};

}  // namespace math
