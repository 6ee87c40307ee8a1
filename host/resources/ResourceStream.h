// Byte formats of the resource data types: a little-endian payload built and
// parsed in memory with the shared ByteWriter and ByteReader. The holder's
// stream carries it after a version byte as one length-prefixed block, an
// undo record as that block alone (ResourceDataBase.h).
#pragma once

#include "common/ByteIO.h"

#include <cstdint>

namespace kvres {

inline constexpr uint8_t kEnvelopeVersion = 1;

using common::ByteReader;
using common::ByteWriter;

}  // namespace kvres
