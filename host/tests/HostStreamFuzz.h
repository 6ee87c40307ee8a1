// The fuzz entry over the host's stream readers: the print engine's settings
// block and the stream compressor's reading side, both over the same bytes.
// Whatever either accepts must write and read back the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvhost::test {

int FuzzHostStreams(const uint8_t* data, size_t size);

}  // namespace kvhost::test
