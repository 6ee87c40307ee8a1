// The calendar view's picture export: the whole year, header and legend
// included, as one JPEG picture of the view's scroll size.
#include "CalFormView.h"

#include "common/Guarded.h"
#include "draw/CalViewDecorator.h"
#include "kit/PictureExport.h"

namespace orvane {

HRESULT CCalFormView::SaveImage() noexcept
{
    const POINT previous = m_window.ScrollOffset();
    bool scrolled = false;
    tavrin::kit::SPictureExport request;
    KV_TRY(common::Guarded([&] {
        request.owner = m_window.m_hWnd;
        request.prepare = [this](SIZE& size) {
            // Without a calendar there is nothing to draw and nothing is written.
            kv::ComPtr<ICalendarSettings> calendar;
            if (FAILED(GetCalendarSettings(&calendar)) || !calendar)
                return S_FALSE;
            if (const int mode = GetHeaderMode(); mode != m_headerMode) {
                m_headerMode = mode;
                m_modified = 1;
                UpdateContentSize();
            }
            size = m_window.ScrollSize();
            return size.cx > 0 && size.cy > 0 ? S_OK : S_FALSE;
        };
        request.draw = [this, &scrolled](HDC dc, SIZE size) {
            RECT all{0, 0, size.cx, size.cy};
            HBRUSH back = CreateSolidBrush(m_colors[size_t(ECalColor::Background)]);
            FillRect(dc, &all, back);
            DeleteObject(back);
            // The layouts draw at the scroll position: the picture starts at the top left.
            m_window.SetScrollOffset(0, 0, false);
            scrolled = true;
            auto chain = MakeCalViewChain(m_headerMode, this, Layout());
            SIZE drawn{0, 0};
            if (chain)
                chain->Draw(&drawn, dc, 0, 0);
        };
        return S_OK;
    }, E_OUTOFMEMORY));
    const HRESULT hr = tavrin::kit::ExportPictureAsJpeg(request);
    if (scrolled)
        m_window.SetScrollOffset(previous.x, previous.y);
    return hr;
}

}  // namespace orvane
