// The designer's view of the calendar view types.
#include "model/CalViewTypeTree.h"

#include <kvcom/guid.h>

namespace orvane {

std::vector<SCalTreeNode> CalViewTypeTree(const CCalViewTypeList& list)
{
    std::vector<SCalTreeNode> nodes;
    nodes.reserve(list.Types().size() + 3);
    nodes.push_back({0, -1, kCalRootText, true, kCalRootKind, GUID{}});
    nodes.push_back({1, 0, kCalFolderText, true, kCalFolderKind, GUID{}});
    // Types are numbered from 2 in list order, under folder 1: two types give the IDs 0, 1, 2, 3
    // and the closing -1. The IDs are positions, so they shift when the list changes.
    int id = 2;
    for (const CalViewTypePtr& t : list.Types())
        nodes.push_back({id++, 1, t->name, false, kCalViewTypeKind, t->typeID});
    nodes.push_back({-1, 0, u"", false, GUID{}, GUID{}});
    return nodes;
}

std::vector<SCalViewDesc> CalViewDescs(const CCalViewTypeList& list, const GUID& dataFormTypeID)
{
    std::vector<SCalViewDesc> descs;
    const bool every = dataFormTypeID == GUID{};
    for (const CalViewTypePtr& t : list.Types())
        if (every || t->dataFormTypeID == dataFormTypeID)
            descs.push_back({t->typeID, t->name});
    return descs;
}

CalViewTypePtr PasteCalViewType(CCalViewTypeList& list, const uint8_t* block, size_t size)
{
    // Read into a local record first, so a bad block fails before the list is touched.
    SCalViewType copied;
    if (FAILED(ReadCalViewType(block, size, copied)))
        return {};
    CalViewTypePtr pasted = list.Create();
    // Moving the copied record in overwrites the new type's ID as well, so it is saved here and
    // restored afterwards; the modified flag is set after the move for the same reason.
    const GUID newID = pasted->typeID;
    *pasted = std::move(copied);
    pasted->typeID = newID;
    pasted->modified = true;
    return pasted;
}

}  // namespace orvane
