// One fuzz input through the network view type readers: each record from a
// stream, and "NetViewFrm".
#pragma once

#include <cstddef>
#include <cstdint>

namespace nodrel::test {

int FuzzNetViewTypes(const uint8_t* data, size_t size);

}  // namespace nodrel::test
