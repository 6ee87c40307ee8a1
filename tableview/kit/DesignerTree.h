// What a form view type manager shows the host's type designer, before it
// goes into task memory: the nodes of the tree and the entries of the form
// view list. Plain records, so that a view's COM-free type model can make
// them (TypeManagerBase.h hands them out).
#pragma once

#include <kvcom/types.h>

#include <optional>
#include <string>

namespace tavrin::kit {

// A text that may be missing (handed out as a null BSTR).
using DesignerText = std::optional<std::u16string>;

// One node of the designer's tree; the end record has node ID -1 and no text.
struct DesignerNode {
    int nodeID = -1;
    int parentID = 0;
    DesignerText text;
    bool bold = false;
    GUID kind{};
    GUID id{};
};

// One entry of the form view list.
struct FormViewDesc {
    GUID typeID{};
    DesignerText name;
};

}  // namespace tavrin::kit
