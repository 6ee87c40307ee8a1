// What the type designer shows of the calendar view types: the tree of the
// root "Календарь", the folder "Виды форм" and one node per type, the
// descriptions of the types of a data form, and the paste of a copied type.
#pragma once

#include "model/CalViewTypes.h"

#include "kit/DesignerTree.h"

#include <string>
#include <vector>

namespace orvane {

// Element kinds the designer passes back.
inline constexpr GUID kCalRootKind = kv::MakeGuid("BFB41799-AA5F-4801-81AD-6BB14D81929B");
inline constexpr GUID kCalFolderKind = kv::MakeGuid("B787A1C3-9651-4416-9D46-698A04FB0119");
inline constexpr GUID kCalViewTypeKind = kv::MakeGuid("7E52101E-CF53-4FB4-AADE-2904405B7EBB");

inline constexpr const char16_t* kCalRootText = u"Календарь";
inline constexpr const char16_t* kCalFolderText = u"Виды форм";

using SCalTreeNode = tavrin::kit::DesignerNode;

// The root, the folder, a node per type in list order, and the terminator
// (node ID -1, everything else empty).
std::vector<SCalTreeNode> CalViewTypeTree(const CCalViewTypeList& list);

using SCalViewDesc = tavrin::kit::FormViewDesc;
// Every type for the zero GUID, else the types of that data form type.
std::vector<SCalViewDesc> CalViewDescs(const CCalViewTypeList& list, const GUID& dataFormTypeID);

// Pastes a copied record (the clipboard's block) as a new type: the copied
// name and properties under a new TypeID, appended to the list. A block that
// cannot be read adds nothing and answers null.
CalViewTypePtr PasteCalViewType(CCalViewTypeList& list, const uint8_t* block, size_t size);

}  // namespace orvane
