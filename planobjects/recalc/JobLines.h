// Small functions over job lines that several processors share: GUID lists
// without duplicates and the climb from a line to the job that holds it.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <vector>

struct IPlanJobLine;

namespace osgard {

// Appends the GUID unless an equal one is already there (the order of first
// insertion is kept).
void AddUniqueGuid(std::vector<GUID>& list, const GUID& id);

// The nearest job above the line, never the line itself: the line's host,
// then the host's host, and so on, up to the first host that answers
// IPlanJobLine (*job holds a reference to it). The root line of a data set
// (a line whose host is no line) is a job line too but owns no job, so the
// climb ends with false when it reaches it, as it does at a host that is no
// line. False at once, with nothing written, for a null `job`; otherwise
// *job is null whenever the answer is false.
bool FindOwnerJob(ILine* line, IPlanJobLine** job);

}  // namespace osgard
