// What a stream still holds after its position, for readers that check a
// stored count or length against it before they allocate.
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

}  // namespace common
