// Loads a line from arbitrary bytes, with or without a data cache, and checks
// that whatever loads saves and loads again. Used by the libFuzzer target and
// by the damaged-stream tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel::test {
int FuzzLineStreamLoad(const uint8_t* data, size_t size);
}
