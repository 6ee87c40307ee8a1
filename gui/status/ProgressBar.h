// dwnd::CProgressBarWrap: one progress bar, whose whole range maps into the
// current step of the bar (or the status bar) that was active when it was made.
#pragma once

#include "idl/QMGUILibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

namespace dwnd {

// The share of [lower, upper] that position has reached, in percent; an
// empty range (lower equal to upper) reports 0.
double ProgressPercent(int position, int lower, int upper) noexcept;

class CProgressBarWrap : public kv::ComImpl<CProgressBarWrap, IGUIProgressBar, IGUIProgressSite> {
public:
    explicit CProgressBarWrap(IGUIProgressSite* parent) noexcept : m_parent(parent) {}
    void FinalRelease() noexcept;

    // IGUIProgressBar
    HRESULT SetRange(int lower, int upper) noexcept override;
    HRESULT SetPos(int position) noexcept override;
    HRESULT SetStep(int step) noexcept override;
    HRESULT StepIt() noexcept override;
    // IGUIProgressSite, for a bar nested in this one
    HRESULT GetRange(double* from, double* to) noexcept override;
    HRESULT SetPosition(double percent) noexcept override;
    HRESULT SetActiveSite(IGUIProgressSite* site) noexcept override;

protected:
    ~CProgressBarWrap() override = default;

private:
    HRESULT Report() noexcept;

    int m_lower = 0;
    int m_upper = 100;
    int m_position = 0;
    int m_step = 1;
    kv::ComPtr<IGUIProgressSite> m_parent;
};

}  // namespace dwnd
