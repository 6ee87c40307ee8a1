#include "NetViewGuarded.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace nodrel::test {

// The view's own error answers the HRESULT it carries through either form;
// everything else answers as common::Guarded does.
TEST(NetViewGuarded, AnswersTheViewErrorsResultOrWhatGuardedAnswers)
{
    struct Case {
        const char* name;
        std::function<HRESULT()> work;
        HRESULT plain;     // NetViewGuarded(work)
        HRESULT oneAnswer; // NetViewGuarded(work, E_ABORT)
    } cases[] = {
        {"success", [] { return S_FALSE; }, S_FALSE, S_FALSE},
        {"failure returned", [] { return E_INVALIDARG; }, E_INVALIDARG, E_INVALIDARG},
        {"view error", []() -> HRESULT { throw CNetViewError(E_POINTER, "no node"); }, E_POINTER, E_POINTER},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, E_ABORT},
        {"other exception", []() -> HRESULT { throw std::runtime_error("x"); }, E_FAIL, E_ABORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NetViewGuarded(c.work), c.plain) << c.name;
        EXPECT_EQ(NetViewGuarded(c.work, E_ABORT), c.oneAnswer) << c.name;
    }
}

}  // namespace nodrel::test
