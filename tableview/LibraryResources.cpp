// The resources of the table view library.
#include "LibraryResources.h"

#include "designer/DesignerResources.h"

#include <vector>

namespace tavrin {

const KvResource* LibraryResources(size_t* count) noexcept
{
    // Built on first use and kept for the life of the process: the window
    // layer keeps pointers into it while the library is loaded.
    static const std::vector<KvResource> table = [] {
        size_t designerCount = 0;
        const KvResource* designer = designer::DesignerResources(&designerCount);
        std::vector<KvResource> all(designer, designer + designerCount);
        const std::string_view profile = TableViewProfileText();
        all.push_back(KvResource{u"XMLDATA", MAKEINTRESOURCEW(kProfileResourceId), profile.data(), DWORD(profile.size())});
        return all;
    }();
    *count = table.size();
    return table.data();
}

}  // namespace tavrin
