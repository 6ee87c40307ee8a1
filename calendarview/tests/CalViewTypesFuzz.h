// One fuzz input through the calendar view type readers: a single record
// from a block in memory and from a stream, and a "FormViews" stream.
#pragma once

#include <cstddef>
#include <cstdint>

namespace caltest {

int FuzzCalViewTypes(const uint8_t* data, size_t size);

}  // namespace caltest
