// What scripts and external modules read of the network view through its
// dispatch interface (the selected links, the read-only flag), and the view
// settings as its property page reads and writes them through INetFormView.
#include "NetFormView.h"

#include "NetViewState.h"

#include <kvcom/dispatch.h>

#include <iterator>

namespace nodrel {

// Answers callers with the selected links, the read-only flag and the view's settings. A link is
// found in two steps: its index picks an edge from the model's selection, and the edge's line ID
// then picks the line in the plan's link set. The settings getters copy out of m_settings, while
// the setters store there, send a change notice and repaint. A getter checks its pointers before
// it writes, so a refused call leaves the caller's variables as they were.
std::span<const kv::DispMember> CNetFormView::DispTable()
{
    // The table is static because the returned span only points at it. Callers may keep the
    // numbers 5 to 8 instead of the names, so a member's number has to stay the same.
    static const kv::DispMember table[] = {
        kv::DispGet<CNetFormView, &CNetFormView::get_CountLine>(5, u"CountLine"),
        kv::DispMethodRet<CNetFormView, &CNetFormView::ItemLine>(6, u"ItemLine"),
        kv::DispMethod<CNetFormView, &CNetFormView::ClearLine>(7, u"ClearLine"),
        kv::DispGet<CNetFormView, &CNetFormView::get_ReadOnly>(8, u"ReadOnly"),
    };
    return table;
}

// ---- _INetFormView ---------------------------------------------------------------------

HRESULT CNetFormView::get_CountLine(int32_t* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = int32_t(m_state->model.selectedLinks.size());
    return S_OK;
}

// On success the caller receives its own reference and must release it. The result is cleared
// before the first step that can fail, so a failing call leaves null there.
HRESULT CNetFormView::ItemLine(int32_t index, _ILine** line) noexcept
{
    if (!line)
        return E_POINTER;
    *line = nullptr;
    const auto& links = m_state->model.selectedLinks;
    // With three links selected the indexes 0 to 2 are accepted, while 3 and -1 answer
    // E_INVALIDARG. An empty selection refuses every index.
    if (index < 0 || size_t(index) >= links.size())
        return E_INVALIDARG;
    const DiagramEdge* edge = *std::next(links.begin(), index);
    kv::ComPtr<ILine> linkSet;
    HRESULT hr = GetLinkSetLine(&linkSet);
    if (FAILED(hr))
        return hr;
    if (!linkSet)
        return E_FAIL;
    kv::ComPtr<ILine> found;
    hr = linkSet->GetSubLine(edge->lineID, &found);
    if (FAILED(hr))
        return hr;
    // A lookup that succeeds without giving a line is turned into a failure, so success is not
    // reported with an empty result.
    if (!found)
        return E_FAIL;
    return found->QueryInterface(_ILine::iid, reinterpret_cast<void**>(line));
}

HRESULT CNetFormView::ClearLine() noexcept { return S_OK; }

HRESULT CNetFormView::get_ReadOnly(int32_t* readOnly) noexcept
{
    if (!readOnly)
        return E_POINTER;
    *readOnly = m_readOnly ? 1 : 0;
    return S_OK;
}

// ---- INetFormView --------------------------------------------------------------------------

HRESULT CNetFormView::GetBackgroundColors(int* background, int* boxColor) noexcept
{
    if (!background || !boxColor)
        return E_INVALIDARG;
    *background = int(m_settings.backgroundColor);
    *boxColor = int(m_settings.boxColor);
    return S_OK;
}

HRESULT CNetFormView::SetBackgroundColors(int background, int boxColor) noexcept
{
    // Each colour that really changes sends its own notice: two new colours send two, two equal
    // ones none. The repaint follows in either case.
    ChangeSetting(m_settings.backgroundColor, COLORREF(background));
    ChangeSetting(m_settings.boxColor, COLORREF(boxColor));
    RepaintAll();
    return S_OK;
}

// All five parameters have the same type, so the compiler cannot catch a swapped pair; the order
// must match SetLinkColors and its callers.
HRESULT CNetFormView::GetLinkColors(int* critical, int* cyclic, int* redundant, int* isolated, int* normal) noexcept
{
    if (!critical || !cyclic || !redundant || !isolated || !normal)
        return E_INVALIDARG;
    *critical = int(m_settings.criticalLinkColor);
    *cyclic = int(m_settings.cyclicLinkColor);
    *redundant = int(m_settings.redundantLinkColor);
    *isolated = int(m_settings.isolatedLinkColor);
    *normal = int(m_settings.linkColor);
    return S_OK;
}

HRESULT CNetFormView::SetLinkColors(int critical, int cyclic, int redundant, int isolated, int normal) noexcept
{
    ChangeSetting(m_settings.criticalLinkColor, COLORREF(critical));
    ChangeSetting(m_settings.cyclicLinkColor, COLORREF(cyclic));
    ChangeSetting(m_settings.redundantLinkColor, COLORREF(redundant));
    ChangeSetting(m_settings.isolatedLinkColor, COLORREF(isolated));
    ChangeSetting(m_settings.linkColor, COLORREF(normal));
    RepaintAll();
    return S_OK;
}

HRESULT CNetFormView::GetFont(LOGFONTA* font) noexcept
{
    if (!font)
        return E_INVALIDARG;
    *font = m_settings.font;
    return S_OK;
}

HRESULT CNetFormView::SetFont(const LOGFONTA* font) noexcept
{
    if (!font)
        return E_INVALIDARG;
    // ApplyFont sends the notice and invalidates the window itself, so no RepaintAll follows here.
    ApplyFont(*font);
    return S_OK;
}

HRESULT CNetFormView::GetTextColor(int* color) noexcept
{
    if (!color)
        return E_INVALIDARG;
    *color = int(m_settings.textColor);
    return S_OK;
}

HRESULT CNetFormView::SetTextColor(int color) noexcept
{
    ChangeSetting(m_settings.textColor, COLORREF(color));
    RepaintAll();
    return S_OK;
}

HRESULT CNetFormView::GetGrid(int* grid) noexcept
{
    if (!grid)
        return E_INVALIDARG;
    *grid = m_settings.grid ? 1 : 0;
    return S_OK;
}

HRESULT CNetFormView::SetGrid(int grid) noexcept
{
    // Only 1 turns the grid on; 0, 2 and -1 all turn it off.
    const bool shown = grid == 1;
    if (shown != m_settings.grid) {
        m_settings.grid = shown;
        NotifySettingsChanged();
    }
    RepaintAll();
    return S_OK;
}

}  // namespace nodrel
