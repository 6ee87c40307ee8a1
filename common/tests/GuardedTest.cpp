#include "common/Guarded.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace common::test {

// What a method's work answers through either form of the guard: its own
// result when nothing is thrown; what is thrown as the guard's answer.
TEST(Guarded, AnswersTheWorksResultOrTheFailureThrown)
{
    struct Case {
        const char* name;
        std::function<HRESULT()> work;
        HRESULT plain;     // Guarded(work)
        HRESULT oneAnswer; // Guarded(work, E_ABORT)
    } cases[] = {
        {"success", [] { return S_FALSE; }, S_FALSE, S_FALSE},
        {"failure returned", [] { return E_INVALIDARG; }, E_INVALIDARG, E_INVALIDARG},
        {"out of memory", []() -> HRESULT { throw std::bad_alloc(); }, E_OUTOFMEMORY, E_ABORT},
        {"other exception", []() -> HRESULT { throw std::runtime_error("x"); }, E_FAIL, E_ABORT},
        {"anything thrown", []() -> HRESULT { throw 7; }, E_FAIL, E_ABORT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Guarded(c.work), c.plain) << c.name;
        EXPECT_EQ(Guarded(c.work, E_ABORT), c.oneAnswer) << c.name;
    }
}

}  // namespace common::test
