// The edges of an interface method: Guarded runs the work so that nothing
// thrown escapes (every interface method that uses exceptions inside ends in
// it), Out answers through an out-pointer, and KV_TRY leaves a function with
// the first failing HRESULT.
#pragma once

#include <kvcom/unknown.h>

#include <new>

// Evaluates expr (an HRESULT) once and returns it from the enclosing function
// when it failed.
#define KV_TRY(expr)                   \
    do {                               \
        const HRESULT kvTryHr_ = (expr); \
        if (FAILED(kvTryHr_))          \
            return kvTryHr_;           \
    } while (0)

namespace common {

// Runs f; nothing thrown escapes, running out of memory is E_OUTOFMEMORY.
template <class F>
HRESULT Guarded(F&& f) noexcept
{
    try {
        return f();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// Runs f; nothing thrown escapes, and whatever is thrown answers failed: for
// a method whose every failure has one answer, such as a message left
// unhandled (0) or a step that only allocates (E_OUTOFMEMORY).
template <class F>
HRESULT Guarded(F&& f, HRESULT failed) noexcept
{
    try {
        return f();
    } catch (...) {
        return failed;
    }
}

// *out = value; E_INVALIDARG for a null out-pointer.
template <class T, class V>
HRESULT Out(T* out, const V& value) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = value;
    return S_OK;
}

}  // namespace common
