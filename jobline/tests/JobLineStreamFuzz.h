// Loads a job line from arbitrary bytes and checks that whatever loads saves
// and loads again. Used by the libFuzzer target and by the damaged-stream tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brask::test {
int FuzzJobLineStreamLoad(const uint8_t* data, size_t size);
}
