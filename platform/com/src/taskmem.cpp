// The task allocator: one heap for every module of the process, so a buffer
// allocated by one library may be freed by another.
#include <kvcom/variant.h>

#include <cstdlib>

extern "C" {

KV_EXPORT void* CoTaskMemAlloc(SIZE_T cb) noexcept
{
    // A zero-byte request still answers a distinct block, as callers test
    // the pointer for success.
    return std::malloc(cb ? cb : 1);
}

KV_EXPORT void* CoTaskMemRealloc(void* pv, SIZE_T cb) noexcept
{
    if (!pv)
        return CoTaskMemAlloc(cb);
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

KV_EXPORT void CoTaskMemFree(void* pv) noexcept { std::free(pv); }

}  // extern "C"
