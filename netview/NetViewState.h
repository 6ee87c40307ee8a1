// The network view's model behind its pointer: the diagram model, the group
// hierarchy with the manual placement's cell index, the grid geometry and the
// visible-cell cache. Included by the view's sources only (it brings the
// graph library).
#pragma once

#include "model/AutoPlacement.h"
#include "model/DiagramModel.h"
#include "model/GridGeometry.h"
#include "model/GroupHierarchy.h"
#include "model/NetViewError.h"

namespace nodrel {

struct NetViewState {
    CDiagramModel model;
    CGroupHierarchy groups{model};
    CGridGeometry geometry;
    CVisibleCellCache cache;
};

}  // namespace nodrel
