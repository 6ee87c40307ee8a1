// Setting the thread's error information from a failing method, so that
// automation callers get a description with the HRESULT.
#pragma once

#include <kvcom/unknown.h>

#include <string_view>

namespace kv {

// Sets the thread's error information (interface, source, description) and
// returns hr, so a method can end with `return kv::SetError(...)`.
KV_EXPORT HRESULT SetError(HRESULT hr, REFIID iid, std::u16string_view description,
                           std::u16string_view source = {}) noexcept;
// Clears the thread's error information (a successful call leaves none behind).
KV_EXPORT void ClearError() noexcept;
// The description of the thread's current error information, taking it.
KV_EXPORT std::u16string TakeErrorDescription();

}  // namespace kv
