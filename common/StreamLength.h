// What a stream still holds after its position, for readers that check a
// stored count or length against it before they allocate; where a stream
// over bytes in memory seeks to.
#pragma once

#include <kvstorage/storage.h>

#include <cstdint>
#include <optional>

namespace common {

// Nothing when the stream cannot tell (it answers neither Seek nor Stat).
inline std::optional<uint64_t> BytesLeft(IStream* s) noexcept
{
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{};
    STATSTG st{};
    if (!s || FAILED(s->Seek(zero, STREAM_SEEK_CUR, &at)) || FAILED(s->Stat(&st, STATFLAG_NONAME)))
        return std::nullopt;
    return st.cbSize.QuadPart > at.QuadPart ? st.cbSize.QuadPart - at.QuadPart : 0;
}

// The position a memory stream of `size` bytes at `pos` seeks to (IStream::Seek):
// false for an unknown origin or a place before the start; past the end is a place.
inline bool SeekInMemory(uint64_t pos, uint64_t size, LARGE_INTEGER move, DWORD origin, uint64_t& to) noexcept
{
    if (origin > STREAM_SEEK_END)
        return false;
    const int64_t base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? int64_t(pos) : int64_t(size);
    const int64_t p = base + move.QuadPart;
    if (p < 0)
        return false;
    to = uint64_t(p);
    return true;
}

}  // namespace common
