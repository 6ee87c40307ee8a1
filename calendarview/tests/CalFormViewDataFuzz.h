// One fuzz input as the calendar view's stream "FormViewData", loaded by a
// view with a print engine of its own block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace caltest {

int FuzzCalFormViewData(const uint8_t* data, size_t size);

}  // namespace caltest
