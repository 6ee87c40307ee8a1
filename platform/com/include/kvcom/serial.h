// Serials that every module of the process shares: each component links its
// own copy of the static libraries, so a count kept in one of them would be
// one count per module. A serial only grows; code that keeps something worked
// out of what a serial watches keeps the serial beside it, and trusts it
// while the serial still reads the same.
#pragma once

#include <kvcom/types.h>

#include <cstdint>

namespace kv {

enum class SharedSerial : unsigned {
    // Moved by every change of a tree of lines: a sub-line list's lines,
    // their order or their types (a line inserted, removed or moved, a list
    // replaced by a load, an undo or a release, its types read again), a
    // line's ID or its site (its host). A walk of a tree, a line found by its
    // ID and a line's host give the same answers while it reads the same.
    LineTrees,
    // The stamps of lines' cells: a line takes a new one after any change of
    // the values it holds itself (ILine's ICellValues::ReadCellStamps), so a
    // stamp is never given twice, nor to a line made where a freed one lay.
    LineCells,
    kCount
};

KV_EXPORT uint64_t ReadSerial(SharedSerial which) noexcept;
KV_EXPORT void AdvanceSerial(SharedSerial which) noexcept;
// Advances the serial and answers the value it now reads (never 0).
KV_EXPORT uint64_t TakeSerial(SharedSerial which) noexcept;

}  // namespace kv
