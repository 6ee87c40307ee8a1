// CCellNameScope: the cell IDs that cell names stand for, kept per line type
// while a recalculation step runs on the thread.
#pragma once

#include <kvcom/guid.h>

namespace osgard {

// Every line of one type in a plan has the same cells, so the ID a line
// gives for a name serves every line of its type; but another plan may
// number the same type's cells otherwise. While a scope lives on the thread
// (a scope opened inside another uses the outer one's IDs) the reads and
// writes by name find the cell by the ID kept for its line type, and the
// IDs go with the outer scope.
class CCellNameScope {
public:
    CCellNameScope();
    ~CCellNameScope();
    CCellNameScope(const CCellNameScope&) = delete;
    CCellNameScope& operator=(const CCellNameScope&) = delete;

    // The ID kept for the name on lines of the type: false when no scope
    // lives or none is kept; `id` -1 when lines of the type have no such cell.
    static bool Find(const GUID& lineType, const char16_t* name, int& id) noexcept;
    // Keeps what a line of the type answered (nothing without a scope).
    static void Keep(const GUID& lineType, const char16_t* name, int id) noexcept;
};

}  // namespace osgard
