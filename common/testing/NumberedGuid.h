// GUIDs told apart by a number, for tests that fill indices and sets with
// many distinct IDs: the number scattered over Data1 (so that hashes and
// byte orders differ from one to the next) and kept in Data2.
#pragma once

#include <kvcom/guid.h>

#include <cstdint>

namespace common::testing {

inline GUID NumberedGuid(uint32_t n) noexcept
{
    GUID id{};
    id.Data1 = n * 2654435761u;
    id.Data2 = uint16_t(n);
    return id;
}

}  // namespace common::testing
