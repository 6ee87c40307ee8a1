// CCellNameScope: the cell IDs that cell names stand for, kept per line type
// while a recalculation step runs on the thread, or for good for the line
// types whose cells every plan numbers alike.
#pragma once

#include <kvcom/guid.h>

namespace osgard {

// Every line of one type in a plan has the same cells, so the ID a line
// gives for a name serves every line of its type; but another plan may
// number the same type's cells otherwise. While a scope lives on the thread
// (a scope opened inside another uses the outer one's IDs) the reads and
// writes by name find the cell by the ID kept for its line type, and the
// IDs go with the outer scope. The IDs of a type whose cells are the same in
// every plan (the job line's) are kept for good, scope or none.
class CCellNameScope {
public:
    CCellNameScope();
    ~CCellNameScope();
    CCellNameScope(const CCellNameScope&) = delete;
    CCellNameScope& operator=(const CCellNameScope&) = delete;

    // The ID kept for the name on lines of the type: false when none is kept
    // (or only by a scope, and none lives); `id` -1 when lines of the type
    // have no such cell. `forGood`, when given, tells whether the ID was kept
    // by KeepForGood.
    static bool Find(const GUID& lineType, const char16_t* name, int& id, bool* forGood = nullptr) noexcept;
    // Keeps what a line of the type answered (nothing without a scope).
    static void Keep(const GUID& lineType, const char16_t* name, int id) noexcept;
    // Keeps it for the life of the thread.
    static void KeepForGood(const GUID& lineType, const char16_t* name, int id) noexcept;
};

}  // namespace osgard
