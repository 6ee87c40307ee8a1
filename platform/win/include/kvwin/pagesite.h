// The site a property frame gives each of its pages. Frame is the frame's
// state: it holds `dlg` (the frame's dialog, null before it opens) and
// answers `PageDirtyFlag(index)` with the page's own dirty flag; the frame's
// `UpdateApply(frame)` (found beside Frame) enables Apply. A page may keep
// its site after the frame closes: the frame then clears `frame` and every
// call answers E_UNEXPECTED.
#pragma once

#include <kvcom/object.h>
#include <kvwin/olectl.h>

#include <cstddef>

namespace kv::win {

template <class Frame>
class PropertyPageSite : public kv::ComImpl<PropertyPageSite<Frame>, IPropertyPageSite> {
public:
    Frame* frame = nullptr;
    size_t index = 0;
    LCID lcid = 0;

    HRESULT OnStatusChange(DWORD flags) noexcept override
    {
        if (!frame)
            return E_UNEXPECTED;
        bool& dirty = frame->PageDirtyFlag(index);
        if (flags & PROPPAGESTATUS_DIRTY)
            dirty = true;
        else if (flags & PROPPAGESTATUS_CLEAN)
            dirty = false;
        if (frame->dlg)
            UpdateApply(*frame);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) noexcept override
    {
        if (!locale)
            return E_POINTER;
        *locale = lcid;
        return S_OK;
    }
    HRESULT GetPageContainer(IUnknown** container) noexcept override
    {
        if (container)
            *container = nullptr;
        return E_NOTIMPL;
    }
    HRESULT TranslateAccelerator(MSG*) noexcept override { return frame ? S_FALSE : E_UNEXPECTED; }

protected:
    ~PropertyPageSite() override = default;
};

}  // namespace kv::win
