/*
 * Turns a bar's integer position into a percentage and reports it to its parent site, which may be
 * another bar. A nested bar's 0 to 100 percent is squeezed into the stretch between this bar's
 * position and its next step, so reports travel up the chain and are rescaled at each bar.
 */
#include "status/ProgressBar.h"

#include <algorithm>

namespace dwnd {

double ProgressPercent(int position, int lower, int upper) noexcept
{
    if (upper == lower)
        return 0;
    // Both operands become double before the subtraction, so even a range from the lowest to the
    // highest int does not overflow.
    return (double(position) - lower) / (double(upper) - lower) * 100;
}

void CProgressBarWrap::FinalRelease() noexcept
{
    // The next bar nests in the parent again once this one is gone.
    if (m_parent)
        m_parent->SetActiveSite(m_parent);
    m_parent = nullptr;
}

HRESULT CProgressBarWrap::SetRange(int lower, int upper) noexcept
{
    m_lower = std::min(lower, upper);
    m_upper = std::max(lower, upper);
    m_position = m_lower;
    return S_OK;
}

HRESULT CProgressBarWrap::SetPos(int position) noexcept
{
    m_position = position;
    return Report();
}

HRESULT CProgressBarWrap::SetStep(int step) noexcept
{
    m_step = std::max(step, 0);
    return S_OK;
}

HRESULT CProgressBarWrap::StepIt() noexcept
{
    // The sum is taken in 64 bits, so a large step stops at the upper end instead of overflowing.
    m_position = int(std::min<long long>((long long)m_position + m_step, m_upper));
    return Report();
}

HRESULT CProgressBarWrap::Report() noexcept
{
    return m_parent ? m_parent->SetPosition(ProgressPercent(m_position, m_lower, m_upper)) : E_FAIL;
}

HRESULT CProgressBarWrap::GetRange(double* from, double* to) noexcept
{
    int segmentEnd = int(std::min<long long>((long long)m_position + m_step, m_upper));
    if (from)
        *from = ProgressPercent(m_position, m_lower, m_upper);
    if (to)
        *to = ProgressPercent(segmentEnd, m_lower, m_upper);
    return S_OK;
}

HRESULT CProgressBarWrap::SetPosition(double percent) noexcept
{
    if (!m_parent)
        return E_FAIL;
    double from = 0, to = 0;
    GetRange(&from, &to);
    // With range 0 to 200, position 50 and step 20, the stretch is 25 to 35 percent, so a nested
    // bar at 50 percent reports 30.
    return m_parent->SetPosition(from + (to - from) * percent / 100);
}

HRESULT CProgressBarWrap::SetActiveSite(IGUIProgressSite* site) noexcept
{
    return m_parent ? m_parent->SetActiveSite(site) : E_FAIL;
}

}  // namespace dwnd
