// The data form type that the view-type tests give their view types.
#pragma once

#include <kvcom/guid.h>

namespace caltest {

inline constexpr GUID kForm = kv::MakeGuid("11111111-2222-3333-4444-555555555555");

}  // namespace caltest
