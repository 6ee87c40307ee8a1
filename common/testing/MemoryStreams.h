// Memory streams for the tests, made by CreateStreamOnHGlobal as any code
// would make one: a stream holding given bytes, and the bytes a stream holds;
// and a new compound file kept in memory.
#pragma once

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <vector>

namespace common::testing {

// A new memory stream holding `bytes`, positioned at its start.
kv::ComPtr<IStream> StreamOf(const std::vector<uint8_t>& bytes);
// The bytes from the stream's position to its end; the position moves there.
std::vector<uint8_t> Rest(IStream* stream);
// Every byte of the stream; its position is left at the end.
std::vector<uint8_t> AllBytes(IStream* stream);
// Moves the position to the start.
void Rewind(IStream* stream);
// The position from the start.
uint64_t Position(IStream* stream);
// Every byte of the stream; its position is kept.
std::vector<uint8_t> Contents(IStream* stream);

// A new, empty compound file over memory bytes, open for reading and writing.
kv::ComPtr<IStorage> NewMemoryStorage();

}  // namespace common::testing
