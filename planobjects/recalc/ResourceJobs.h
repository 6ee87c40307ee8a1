// The jobs a resource line of "Материалы" or "Машины" serves: its "JobsGUID"
// pairs (job, the job's resource sub-line) and the quantity summed over them.
#pragma once

#include "idl/ResourceData.h"

namespace osgard {

class CPlanRecalcEngine;

// The "JobsGUID" pair list of a resource line (one reference for the caller
// in *out); false for a null line or a cell without such data.
bool GetResourceJobsGuid(ILine* resourceLine, IJobLinkPairs** out);

// The quantity of a resource line over the jobs that use it: the totals of
// the sub-lines whose "Price", "Name", "Code" and "Unit" match the line's.
double SumResourceQuantity(ILine* resourceLine, CPlanRecalcEngine* engine);

}  // namespace osgard
