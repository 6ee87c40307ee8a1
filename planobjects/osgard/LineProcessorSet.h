// CLineProcessorSet: the line processors a plan's recalculation drives, made
// and owned by the recalc module and handed to its engine in list order. A
// new processor is added here, in the order its steps run among the others.
#pragma once

#include "processors/filter/FilterLineProc.h"
#include "processors/job/CostDistrib.h"
#include "processors/job/JobLineProc.h"
#include "recalc/MasterObject.h"
#include "processors/resource/ResourceProcessors.h"

#include <vector>

namespace osgard {

class CLineProcessorSet {
public:
    // The processors in the order the engine runs their steps.
    std::vector<CMasterObject*> List()
    {
        return {&m_UsersCostProc, &m_JobProc,    &m_LinkProc,   &m_MachineProc,
                &m_MaterialProc,  &m_LabourProc, &m_FilterProc, &m_CostDistribProc};
    }

    resproc::CUsersCostLineProc m_UsersCostProc;
    jobproc::CJobLineProc m_JobProc;
    resproc::CLinkLineProc m_LinkProc;
    resproc::CMachineLineProc m_MachineProc;
    resproc::CMaterialLineProc m_MaterialProc;
    resproc::CLabourLineProc m_LabourProc;
    filter::CFilterLineProc m_FilterProc;
    jobproc::CCostDistribProc m_CostDistribProc;
};

}  // namespace osgard
