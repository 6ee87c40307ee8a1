/*
 * Runs the work-order dialogs, building fresh data from the held form for each call, so ticks and
 * period do not pass from one run to the next.
 */
#include "exchange/PerformerInfo.h"

#include "exchange/PerformerData.h"
#include "exchange/dialogs/LoadPerformerInfoDlg.h"
#include "exchange/dialogs/SavePerformerInfoDlg.h"

namespace osgard {

HRESULT CPerformerInfo::Save()
{
    CSavePerformerInfo dialog{PerformerData(m_form.Get())};
    dialog.DoModal(m_owner);
    return S_OK;
}

HRESULT CPerformerInfo::Load()
{
    CLoadPerformerInfo dialog{PerformerData(m_form.Get())};
    dialog.DoModal(m_owner);
    return S_OK;
}

}  // namespace osgard
