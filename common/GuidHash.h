// A hash of GUIDs, for unordered sets and maps of line and class IDs.
#pragma once

#include <kvcom/guid.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace common {

struct GuidHash {
    size_t operator()(const GUID& g) const noexcept
    {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, &g, 8);
        std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
        return size_t(a * 0x9E3779B97F4A7C15ull ^ b);
    }
};

}  // namespace common
