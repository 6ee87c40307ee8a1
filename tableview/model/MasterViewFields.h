// The fields of a master view that its stored state ("MasterViewData") and
// its undo record share, written and read in one place: the version byte,
// the type ID, the master view ID, the master's ID, the lines property and
// the flags (FORMATS.md).
#pragma once

#include "model/MasterView.h"

#include "common/ByteIO.h"

namespace tavrin::model {

inline void WriteMasterViewFields(common::ByteWriter& out, const CMasterView& view, uint8_t version) noexcept
{
    out.U8(version);
    out.Guid(view.typeId);
    out.I32(view.masterViewId);
    out.Guid(view.masterId);
    out.Guid(view.linesPropertyId);
    out.I32(view.flags);
}

// Each field read is kept even when a later one fails.
inline void ReadMasterViewFields(common::ByteReader& in, CMasterView& view) noexcept
{
    uint8_t version = 0;
    GUID guid{};
    int32_t value = 0;
    in.U8(version);
    if (in.Guid(guid))
        view.typeId = guid;
    if (in.I32(value))
        view.masterViewId = value;
    if (in.Guid(guid))
        view.masterId = guid;
    if (in.Guid(guid))
        view.linesPropertyId = guid;
    if (in.I32(value))
        view.flags = value;
}

}  // namespace tavrin::model
