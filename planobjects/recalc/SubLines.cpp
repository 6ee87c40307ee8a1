/*
 * Walks a line's sub-lines by one of two routes: the root's own ISubLineWalk, or an array from
 * GetSubLines whose elements are released here. Visit chooses the route, and the other functions
 * are built on it with their own visitors. A visitor that answers false ends the walk, which then
 * reports S_FALSE, still a success code.
 */
#include "recalc/SubLines.h"

#include <kvcom/module.h>

#include <new>

namespace osgard {

HRESULT VisitSubLines(ILine* root, const GUID& type, int onlyFirstLevel, PFN_VISIT_SUBLINE visit,
                      void* context) noexcept
{
    return CSubLineWalks(root).Visit(type, onlyFirstLevel, visit, context);
}

// The root is kept as a bare pointer without a reference, so it must outlive this object.
CSubLineWalks::CSubLineWalks(ILine* root) noexcept : m_pRoot(root)
{
    if (root && (root->QueryInterface(IID_ISubLineWalk, m_pWalk.PutVoid()) != S_OK || !m_pWalk))
        m_pWalk = nullptr;
}

HRESULT CSubLineWalks::Visit(const GUID& type, int onlyFirstLevel, PFN_VISIT_SUBLINE visit, void* context) noexcept
{
    ILine* const root = m_pRoot;
    if (!root || !visit)
        return E_POINTER;
    if (m_pWalk)
        return m_pWalk->WalkSubLines(type, onlyFirstLevel, visit, context);
    tagCAUNK lines{};
    const HRESULT hr = root->GetSubLines(type, &lines, onlyFirstLevel);
    if (FAILED(hr))
        return hr;
    bool going = true;
    ULONG i = 0;
    for (; i < lines.cElems && going; ++i) {
        IUnknown* element = lines.pElems[i];
        kv::ComPtr<ILine> line;
        if (element)
            element->QueryInterface(ILine::iid, line.PutVoid());
        going = visit(context, line.Get());
        if (element)
            element->Release();
    }
    // A stopped walk still owns the unvisited elements: if the second of five ends it, `i` is 2
    // here and the last three are released.
    for (; i < lines.cElems; ++i)
        if (lines.pElems[i])
            lines.pElems[i]->Release();
    CoTaskMemFree(lines.pElems);
    // S_FALSE also when the visit that refused was the last one.
    return going ? S_OK : S_FALSE;
}

bool HoldsSubLineOfType(ILine* root, const GUID& type) noexcept
{
    bool found = false;
    VisitSubLines(root, type, 0, [&](ILine*) noexcept {
        found = true;
        return false;
    });
    // A failed walk or a null root reads as false too.
    return found;
}

HRESULT ListSubLines(ILine* root, CSubLineWalks& walks, const GUID& type, int onlyFirstLevel,
                     std::vector<kv::ComPtr<ILine>>& out)
{
    out.clear();
    if (!root)
        return E_POINTER;
    // Room for a line's own sub-lines, which it counts without a walk; a list
    // that kept its room from an earlier use grows by the walk alone.
    int count = 0;
    // A failed count only costs the reservation; the walk decides what is listed.
    if (onlyFirstLevel && out.capacity() == 0 && SUCCEEDED(root->GetSubLineCount(type, &count, onlyFirstLevel)) && count > 0)
        out.reserve(size_t(count));
    bool outOfMemory = false;
    HRESULT hr = walks.Visit(type, onlyFirstLevel, [&](ILine* line) noexcept {
        try {
            out.emplace_back(line);
        } catch (const std::bad_alloc&) {
            // The visitor is noexcept, so the exception becomes a flag and the walk is ended.
            outOfMemory = true;
            return false;
        }
        return true;
    });
    // Needed because the ended walk may answer S_FALSE, which would pass a partial list off as
    // whole.
    if (outOfMemory)
        hr = E_OUTOFMEMORY;
    if (FAILED(hr))
        out.clear();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ListSubLines(ILine* root, const GUID& type, int onlyFirstLevel, std::vector<kv::ComPtr<ILine>>& out)
{
    CSubLineWalks walks(root);
    return ListSubLines(root, walks, type, onlyFirstLevel, out);
}

}  // namespace osgard
