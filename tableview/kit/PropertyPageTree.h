// PropertyPageTree: the page nodes a view hands the host's property frame.
// The view owns what the nodes point to (captions, object arrays) and frees it
// when the frame has returned.
#pragma once

#include "idl/FormView.h"
#include "kit/ViewUtilities.h"

#include <kvcom/ole.h>

#include <string>
#include <vector>

namespace tavrin::kit {

// The page nodes handed to the frame; the view owns what they point to and
// frees it when the frame returns.
class PropertyPageTree {
public:
    PropertyPageTree() = default;
    PropertyPageTree(const PropertyPageTree&) = delete;
    PropertyPageTree& operator=(const PropertyPageTree&) = delete;
    ~PropertyPageTree()
    {
        for (SPropertyPageNode& node : m_nodes) {
            SysFreeString(node.caption);
            SCountedUnknowns objects{node.objectCount, node.objects};
            FreeCountedUnknowns(&objects);
        }
    }

    // Adds the pages an object offers: one page as a root node with the
    // caption, several under a root group of that caption.
    void AddPages(ISpecifyPropertyPages* pages, IUnknown* object, const std::u16string& caption,
                  bool groupAlways)
    {
        CAUUID ids{};
        if (FAILED(pages->GetPages(&ids)))
            return;
        try {
            if (ids.cElems == 1 && !groupAlways) {
                Add(-1, caption.c_str(), ids.pElems[0], object, false);
            } else if (ids.cElems > 0) {
                const int group = Add(-1, caption.c_str(), GUID_NULL, nullptr, true);
                for (ULONG i = 0; i < ids.cElems; ++i)
                    Add(group, nullptr, ids.pElems[i], object, false);
            }
        } catch (...) {
        }
        CoTaskMemFree(ids.pElems);
    }

    std::vector<SPropertyPageNode>& Nodes() noexcept { return m_nodes; }

private:
    int Add(int parent, const char16_t* caption, const GUID& page, IUnknown* object, bool group)
    {
        m_nodes.reserve(m_nodes.size() + 1);
        SPropertyPageNode node{};
        node.id = int(m_nodes.size());
        node.parent = parent;
        node.page = page;
        node.group = group ? 1 : 0;
        if (object) {
            const SCountedUnknowns objects = MakeCountedUnknowns({object});
            node.objectCount = objects.count;
            node.objects = objects.items;
        }
        node.caption = caption ? SysAllocString(caption) : nullptr;
        m_nodes.push_back(node);
        return node.id;
    }

    std::vector<SPropertyPageNode> m_nodes;
};

}  // namespace tavrin::kit
