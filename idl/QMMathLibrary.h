// Type library QMMathLibrary: the directed graph of jobs, groups and links,
// its cycle check and the placement-request passes that give early, late and
// final positions, the project length and the critical flags.
//
// The object never sees dates or calendars: vertices are GUIDs, positions are
// plain ints on the caller's time axis (a position p >= 0 asks "begin at p",
// -q asks "end at q"), and durations enter only through the caller's answers.
#pragma once

// JobSide and ConflictType are declared identically by the job line's type
// library; one C++ definition serves both.
#include "idl/QMJobLineLibrary.h"

#include <kvcom/module.h>
#include <kvcom/unknown.h>

#include <cstddef>

#ifndef KV_ENUM_LINKTYPE_DEFINED
#define KV_ENUM_LINKTYPE_DEFINED
// Bit 1: the link leaves the END of its begin job; bit 0: it arrives at the
// END of its end job.
enum LinkType : int32_t {
    LT_BB = 0,
    LT_BE = 1,
    LT_EB = 2,
    LT_EE = 3,
};
#endif

static_assert(sizeof(JobSide) == 4 && sizeof(LinkType) == 4 && sizeof(ConflictType) == 4,
              "enumerations travel as 32-bit values");

// A job or a group of jobs.
struct DGNode {
    GUID guidID;        // the job line
    GUID guidParentID;  // the enclosing group; all zero at the top level
    LONG bGroup;        // non-zero: a summary of its children
    JobSide iSide;      // constraint of the job, carried for the caller
};

// A link between two jobs; a delayed link (one with a lag of its own) becomes
// a vertex of the graph.
struct DGLink {
    GUID guidID;
    GUID guidBeginNode;
    GUID guidEndNode;
    LinkType iType;
    LONG bDelayed;
};

// DGNode followed by the results of a schedule run.
struct DGNodeWeight {
    GUID guidID;
    GUID guidParentID;
    LONG bGroup;
    JobSide iSide;
    int iBegin;
    int iEnd;
    int iBeginEarly;
    int iEndEarly;
    int iBeginLate;
    int iEndLate;
    int iCritPath;
};

// DGLink followed by the critical flag of the link.
struct DGLinkWeight {
    GUID guidID;
    GUID guidBeginNode;
    GUID guidEndNode;
    LinkType iType;
    LONG bDelayed;
    int iCritPath;
};

static_assert(sizeof(DGNode) == 40 && offsetof(DGNode, bGroup) == 32 && offsetof(DGNode, iSide) == 36);
static_assert(sizeof(DGLink) == 56 && offsetof(DGLink, iType) == 48 && offsetof(DGLink, bDelayed) == 52);
static_assert(sizeof(DGNodeWeight) == 68 && offsetof(DGNodeWeight, iBegin) == 40 &&
              offsetof(DGNodeWeight, iCritPath) == 64);
static_assert(sizeof(DGLinkWeight) == 60 && offsetof(DGLinkWeight, iCritPath) == 56);

// "Интерфейс формы направленного графа"
struct IDirectionalGraphForm : IUnknown {
    KV_INTERFACE_ID(IUnknown, "53A27FA6-2B75-4053-B199-15FA1C3F4AD3");
    virtual HRESULT AddNode(DGNode* pNode) noexcept = 0;
    virtual HRESULT AddLink(DGLink* pLink) noexcept = 0;
    virtual HRESULT DelLink(DGLink* pLink) noexcept = 0;
    virtual HRESULT RemoveAll() noexcept = 0;
};

// "Алгоритм проверки направленного графа на ошибки"
struct IDirectionalGraphCheck : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7E84629D-A100-4A03-9C13-ABFA3F4C8512");
    virtual HRESULT CheckCorrectness() noexcept = 0;
};

// "Алгоритм расчета резервов, крит. пути графа с использованием веса вершин"
struct IDirectionalGraphWeight : IUnknown {
    KV_INTERFACE_ID(IUnknown, "45D0D6B6-4B39-408C-A9A8-0FB36428406E");
    virtual HRESULT GetRequest(GUID* pguidID, LONG* pIsLink, int* piPosition, LONG* pbCheckConflict) noexcept = 0;
    virtual HRESULT AnsRequest(int iBegin, int iEnd) noexcept = 0;
    virtual HRESULT GetNode(DGNodeWeight* pData) noexcept = 0;
    virtual HRESULT GetLink(DGLinkWeight* pData) noexcept = 0;
    virtual HRESULT GetLen(int* piLen) noexcept = 0;
};

// The answers of a schedule run kept for the next one: a vertex whose own
// inputs did not change and that is asked at the same position as in the
// last run takes the answer it was given then, without a request. The caller
// names the jobs whose answers it cannot vouch for; a change of the graph
// (a node or link added or removed) forgets every answer.
struct IDirectionalGraphAnswers : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3C0E1A57-8B2D-4F61-9A4E-5D7B2C19E604");
    // Non-zero: each run keeps its answers for the next; zero forgets them.
    virtual HRESULT KeepAnswers(LONG bKeep) noexcept = 0;
    // S_OK when the next run has the last run's answers to take, S_FALSE
    // when it asks every vertex (none kept, or the graph changed since).
    virtual HRESULT AnswersKept() noexcept = 0;
    // The job or group of this ID is asked in every pass of the next run.
    virtual HRESULT AskAgain(const GUID* pguidID) noexcept = 0;
    virtual HRESULT AskAllAgain() noexcept = 0;
    // The jobs and groups whose results the last run changed, in the order
    // they were added.
    virtual HRESULT GetMovedCount(int* piCount) noexcept = 0;
    virtual HRESULT GetMovedNode(int iIndex, DGNodeWeight* pData) noexcept = 0;
    // The requests the last run issued (the others were answered as kept).
    virtual HRESULT GetAskedCount(int* piCount) noexcept = 0;
    // The place of a vertex among those added (jobs, groups and delayed
    // links; 0 for the first one added): of the request last issued, and of
    // the moved vertex `iIndex`. A caller that added its jobs from a list,
    // in its order, finds a job's place there without a lookup by its ID.
    // -1 for the root, or before any request.
    virtual HRESULT GetRequestPlace(int* piPlace) noexcept = 0;
    virtual HRESULT GetMovedPlace(int iIndex, int* piPlace) noexcept = 0;
};

inline constexpr IID IID_IDirectionalGraphForm = IDirectionalGraphForm::iid;
inline constexpr IID IID_IDirectionalGraphCheck = IDirectionalGraphCheck::iid;
inline constexpr IID IID_IDirectionalGraphWeight = IDirectionalGraphWeight::iid;
inline constexpr IID IID_IDirectionalGraphAnswers = IDirectionalGraphAnswers::iid;

// Coclass QMDirectionalGraphMath, registered as "Mathematics Library" without
// a ProgID; IDirectionalGraphForm is its default interface.
inline constexpr CLSID CLSID_QMDirectionalGraphMath = kv::MakeGuid("F01C891C-C129-44DB-8EC9-139E076B78A9");

inline constexpr kv::TypeLibEntry LIBID_QMMathLibrary{
    kv::MakeGuid("86A9BC30-B3EA-4D8D-A671-93FD276F5DDF"), 1, 0,
    u"QMMath 1.0 Type Library. Математическая библиотека."};
