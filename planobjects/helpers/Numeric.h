// The numeric helpers live in common/Numeric.h; this header keeps their names
// in this namespace for the code that still includes it from here.
#pragma once

#include "common/Numeric.h"

namespace osgard {

using common::IsNearlyEqual;
using common::IsOneOf;
using common::RoundTo;
using common::RoundUpToInt;

}  // namespace osgard
