// ConvertWithZlib: one whole blob through zlib's deflate or inflate.
#pragma once

#include <cstddef>
#include <vector>

namespace dbfilters {

enum class ZlibDirection {
    Deflate,  // into a zlib stream at the default level
    Inflate,  // out of a zlib stream
};

// Converts all of `input` at once, appending to `output` in windows of 65,535 bytes. False when zlib fails, when
// the input is not one complete zlib stream (inflating), or when the output would pass `maxOutput` bytes; the
// output is then of no use.
bool ConvertWithZlib(ZlibDirection direction, const std::vector<unsigned char>& input, std::size_t maxOutput,
                     std::vector<unsigned char>& output);

}  // namespace dbfilters
