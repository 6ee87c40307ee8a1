// The shared support of data objects lives in common/ (DataObject.h, ByteIO.h,
// UndoSlot.h, Guarded.h); this header keeps the old names for the code that
// still includes it from here.
#pragma once

#include "common/DataObject.h"

namespace kvdata {

using common::DataClassObject;
using common::DataSite;
using common::DataTypeFactory;
using common::Guarded;
using common::kMaxBlockSize;
using common::Out;
using common::ReadBlock;
using common::ReadExact;
using common::ReadLE32;
using common::UndoSlot;
using common::WriteBlock;
using common::WriteExact;
using common::WriteLE32;

}  // namespace kvdata
