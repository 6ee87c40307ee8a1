// Walks over a line's sub-lines: listed, visited without a list (through the
// root's ISubLineWalk when it offers one), or tested for one of a type. The
// processors, the reports and the exchanges walk the plan's lines with them.
#pragma once

#include "idl/Host.h"
#include "idl/SubLineWalk.h"

#include <kvcom/ptr.h>

#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

namespace osgard {

// The job lines (or any type) below a root at every depth, as ILine pointers;
// nothing when the walk or the list fails. `out` may keep its room from an
// earlier list.
HRESULT ListSubLines(ILine* root, const GUID& type, int onlyFirstLevel, std::vector<kv::ComPtr<ILine>>& out);

// Visits the lines ListSubLines lists, in its order, without the list: through
// the root's ISubLineWalk when it offers one (each line lent for the call),
// else through ILine::GetSubLines (an element that is no line visited as
// null). S_OK when every line was visited, S_FALSE when a visit ended the
// walk, else the failure of the walk or the list; a walk below the first
// level may fail after some lines were visited.
HRESULT VisitSubLines(ILine* root, const GUID& type, int onlyFirstLevel, PFN_VISIT_SUBLINE visit,
                      void* context) noexcept;

// The same walks of one root, its ISubLineWalk asked once for all of them:
// for a line whose sub-lines are walked type by type.
class CSubLineWalks {
public:
    explicit CSubLineWalks(ILine* root) noexcept;
    CSubLineWalks(const CSubLineWalks&) = delete;
    CSubLineWalks& operator=(const CSubLineWalks&) = delete;

    // Whether the root offers a walk of its own (ISubLineWalk).
    bool Offered() const noexcept { return m_pWalk != nullptr; }
    // As VisitSubLines(root, ...).
    HRESULT Visit(const GUID& type, int onlyFirstLevel, PFN_VISIT_SUBLINE visit, void* context) noexcept;
    template <class F>
    HRESULT Visit(const GUID& type, int onlyFirstLevel, F&& visit) noexcept
    {
        using V = std::remove_reference_t<F>;
        return Visit(
            type, onlyFirstLevel,
            [](void* context, ILine* line) noexcept { return bool((*static_cast<V*>(context))(line)); },
            const_cast<void*>(static_cast<const void*>(&visit)));
    }

private:
    ILine* m_pRoot;
    kv::ComPtr<ISubLineWalk> m_pWalk;
};

// The same with `visit(ILine*)`, which answers false to end the walk and must
// not throw.
template <class Visit>
HRESULT VisitSubLines(ILine* root, const GUID& type, int onlyFirstLevel, Visit&& visit) noexcept
{
    return CSubLineWalks(root).Visit(type, onlyFirstLevel, std::forward<Visit>(visit));
}

// True when a line of `type` (any type for GUID_NULL) lies below `root` at
// any depth: what a whole-tree GetSubLineCount above 0 tells, with the walk
// ended at the first such line.
bool HoldsSubLineOfType(ILine* root, const GUID& type) noexcept;

// ListSubLines through `walks`, the walks of `root`.
HRESULT ListSubLines(ILine* root, CSubLineWalks& walks, const GUID& type, int onlyFirstLevel,
                     std::vector<kv::ComPtr<ILine>>& out);

// Hands each line the walk visits (an element that is no line left out) to
// `visit(ILine*)`, which may throw: an exception ends the walk and is thrown
// on after it. The walk lends each line for the call.
template <class Visit>
HRESULT ForEachSubLine(CSubLineWalks& walks, const GUID& type, int onlyFirstLevel, Visit&& visit)
{
    std::exception_ptr failure;
    const HRESULT hr = walks.Visit(type, onlyFirstLevel, [&](ILine* line) noexcept {
        if (!line)
            return true;
        try {
            visit(line);
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
        return true;
    });
    if (failure)
        std::rethrow_exception(failure);
    return hr;
}
template <class Visit>
HRESULT ForEachSubLine(ILine* root, const GUID& type, int onlyFirstLevel, Visit&& visit)
{
    CSubLineWalks walks(root);
    return ForEachSubLine(walks, type, onlyFirstLevel, std::forward<Visit>(visit));
}

}  // namespace osgard
