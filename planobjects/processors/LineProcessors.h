// The eight line processors the engine drives. Their own line calculations
// grow here; what the engine relies on (results and the engine members they
// raise) is in place for every one of them.
#pragma once

#include "recalc/MasterObject.h"
#include "filter/FilterLineProc.h"
#include "jobproc/CostDistrib.h"
#include "jobproc/JobLineProc.h"
#include "resproc/ResourceProcessors.h"

#include <kvcom/ptr.h>

struct IForm;

namespace osgard {

using filter::CFilterLineProc;
using jobproc::CCostDistribProc;
using jobproc::CJobLineProc;
using resproc::CLabourLineProc;
using resproc::CLinkLineProc;
using resproc::CMachineLineProc;
using resproc::CMaterialLineProc;
using resproc::CUsersCostLineProc;

// The operation shared by processors whose step has nothing to do.
inline int EmptyStep() { return 0; }

}  // namespace osgard
