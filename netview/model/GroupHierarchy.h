// Groups of the network view and the manual placement: expanding and
// collapsing groups, the level commands, the cell index whose cells hold
// stacks of boxes (0 on top), and the manual-mode passes of the view's
// refresh that keep each member's cell relative to its group. In the
// automatic mode showing and hiding only set the visible flag and the cell
// index stays empty.
#pragma once

#include "model/DiagramModel.h"

#include <set>

namespace nodrel {

// Row, then column, then stack index, each as a signed 32-bit integer.
struct CellOrder {
    bool operator()(const JobNode* a, const JobNode* b) const noexcept;
};
using CellIndex = std::set<JobNode*, CellOrder>;

class CGroupHierarchy {
public:
    explicit CGroupHierarchy(CDiagramModel& model) noexcept : m_model(model) {}

    bool Manual() const noexcept { return m_manual; }
    void SetManual(bool manual) noexcept { m_manual = manual; }
    const CellIndex& Index() const noexcept { return m_index; }
    void ClearIndex() noexcept { m_index.clear(); }

    // A shown node goes on top of its cell; a hidden one leaves its stack,
    // the boxes below it moving up.
    void ShowNode(JobNode& node);
    void HideNode(JobNode& node);
    // Shows a collapsed group's members around the group's cell (their cells
    // relative to it), on top of what lies there; members that are expanded
    // groups show theirs too.
    void ExpandGroup(DiagramVertex v);
    // Hides a group's members; with collapseThis the group itself collapses
    // (inner expanded groups stay expanded for the next expansion).
    void CollapseGroup(DiagramVertex v, bool collapseThis);
    int ExpandedDepth(DiagramVertex v) const;
    void SetExpandedDepth(DiagramVertex v, int depth);
    // The level commands, then the hierarchy pass (the view adds placement,
    // scroll extents and the repaint).
    void LevelDown();
    void LevelUp();

    // The manual-mode passes of a refresh, in this order around the
    // synchronisation: SyncRelativePositions (only when the jobs changed,
    // before SyncJobs), then after SyncJobs, UpdateHierarchy and SyncLinks:
    // ComputeGroupExtents, PlaceUnplacedMembers, ResolvePositions,
    // RebuildCellIndex, IndexNewlyPlaced.
    void SyncRelativePositions(DiagramVertex g);
    void ComputeGroupExtents(DiagramVertex g);
    void PlaceUnplacedMembers(DiagramVertex g);
    void ResolvePositions(DiagramVertex g);
    void RebuildCellIndex();
    void IndexNewlyPlaced(DiagramVertex g);
    // All of them after a synchronisation.
    void RefreshManual();

private:
    JobNode& Node(DiagramVertex v) const { return *m_model.Graph()[v].node; }
    void ShowMembers(DiagramVertex g, CellIndex& shown);
    void SaveStackIndices(DiagramVertex g);

    CDiagramModel& m_model;
    CellIndex m_index;
    bool m_manual = false;
};

}  // namespace nodrel
