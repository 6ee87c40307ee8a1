// SChange: what the engine found out about the event item of a recalculation
// call, read by the line processors through CPlanRecalcEngine::Change().
// A plain value: the removed line it holds lives no longer than the call.
#pragma once

#include "idl/QMDataSetLibrary.h"

#include <kvcom/ptr.h>

#include <cstdint>

namespace osgard {

// The data set a changed line belongs to.
enum class DataSet : int { None = 0, Jobs = 1, Links = 2, Materials = 3, Machines = 4, BasePlan = 9 };
// The type of a changed line.
enum class LineKind : int {
    None = 0, Job = 1, Link = 2, Material = 3, Machine = 4, Cost = 5, ExtraCost = 8, BaseJob = 9
};

// What the classification of an event item comes to. RecalcResultOf gives
// the answer the recalculation call returns for it.
enum class ChangeOutcome {
    Process,              // the processors see the change
    Skip,                 // nothing for the processors to do
    UnreadableStartDate,  // the project start's date cell could not be read
    NoItem,               // no event item was given
    NotInCall,            // no recalculation call is under way
};

inline HRESULT RecalcResultOf(ChangeOutcome outcome)
{
    switch (outcome) {
    case ChangeOutcome::Process:
        return S_OK;
    case ChangeOutcome::Skip:
        return S_FALSE;
    case ChangeOutcome::UnreadableStartDate:
        return E_FAIL;
    case ChangeOutcome::NoItem:
        return E_INVALIDARG;
    case ChangeOutcome::NotInCall:
        return E_UNEXPECTED;
    }
    return E_UNEXPECTED;
}

struct SChange {
    int kind = 0;                // the item's event kind (EK_...)
    DataSet dataSet = DataSet::None;     // the data-set property the line belongs to
    LineKind lineKind = LineKind::None;  // the changed line's type
    GUID line{};                 // the changed (or removed) line's ID
    int cell = 0;                // the changed cell's index, for a changed cell
    kv::ComPtr<ILine> removedLine;  // the removed line, for a removed line
    GUID removedFrom{};          // the line it was removed from, for a removed line
    int32_t lineData[8] = {};    // the payload of a changed line (a move)
};

}  // namespace osgard
