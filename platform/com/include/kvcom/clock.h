// A clock that tests can stop: while fixed, GetSystemTime and GetLocalTime
// answer the fixed moment.
#pragma once

#include <kvcom/types.h>

extern "C" {
// Fixes the moment (given in UTC); null lets the clock run again.
KV_EXPORT void KvFixClock(const SYSTEMTIME* utc) noexcept;
}
