// The block LZW codec of Vessora's estimate documents: byte buffers in
// memory packed into codes of their own width, chunk by chunk (FORMATS.md,
// "Block LZW"). Both directions write only into the output they are given and
// fail instead of writing past it; the decoder checks every code it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace pellix {

// Input bytes coded with one dictionary; the packed header counts the full
// chunks.
inline constexpr size_t kLzwChunkSize = 30000;

// Packs `input` into `output`. Answers the packed length, or nothing when the
// packed form does not fit into `output`.
std::optional<size_t> LzwCompress(std::span<const uint8_t> input, std::span<uint8_t> output);

// Unpacks `packed` into `output`. Answers the unpacked length, or nothing
// when the data would unpack beyond `output`, a code names an entry that the
// dictionary does not hold yet, or the bits end before the last chunk does.
// Bytes after the last chunk are not looked at.
std::optional<size_t> LzwDecompress(std::span<const uint8_t> packed, std::span<uint8_t> output);

}  // namespace pellix
