// Automatic placement of the network view: the column of every shown job as
// the longest path over a weighted placement graph (start and finish vertices
// of groups, hierarchy edges and links, only end-to-begin links weigh one
// column), then the rows group by group, members in a block below their group
// and each successor on the row band of its earliest-ranked predecessor.
#pragma once

#include "model/DiagramModel.h"

#include <cstdint>

namespace nodrel {

// One vertex of the placement graph.
struct Placement {
    int32_t partner = INT32_MAX;  // the other vertex of a group's pair; an ordinary job's own vertex
    int32_t level = -1;           // the column of the longest-path pass
    int32_t order = 0;            // rank inside the group's rows; INT32_MAX: not yet ranked
};

// Writes the column and row of every visible member of every expanded group
// reached from the root and nothing else. Raises CNetViewError (E_FAIL) for a
// vertex without a node or a link without its record, and the graph
// library's not-a-DAG error ("The graph must be a DAG.") when the placement
// graph has a cycle, before any cell is written.
void AutoPlace(CDiagramModel& model);

// True when a comes before b: the smaller order, then the smaller sibling index.
bool ComparePlacementOrder(const JobNode& a, int32_t orderA, const JobNode& b, int32_t orderB) noexcept;

}  // namespace nodrel
