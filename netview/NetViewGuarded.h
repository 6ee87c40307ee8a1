// The edge of the network view's interface methods: common::Guarded, with the
// view's own error (CNetViewError) answering the HRESULT it carries.
#pragma once

#include "common/Guarded.h"
#include "model/NetViewError.h"

namespace nodrel {

// f, with a CNetViewError answering the HRESULT it carries.
template <class F>
auto AnsweringViewError(F& f) noexcept
{
    return [&f]() -> HRESULT {
        try {
            return f();
        } catch (const CNetViewError& e) {
            return e.Result();
        }
    };
}

// Runs f; a CNetViewError answers its HRESULT, anything else thrown answers
// as common::Guarded(f) does.
template <class F>
HRESULT NetViewGuarded(F&& f) noexcept
{
    return common::Guarded(AnsweringViewError(f));
}

// Runs f; a CNetViewError answers its HRESULT, anything else thrown answers
// failed.
template <class F>
HRESULT NetViewGuarded(F&& f, HRESULT failed) noexcept
{
    return common::Guarded(AnsweringViewError(f), failed);
}

}  // namespace nodrel
