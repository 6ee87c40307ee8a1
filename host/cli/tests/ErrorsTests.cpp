// How a failed call of a component is told to the user.
#include "Errors.h"

#include <kvcom/errorinfo.h>
#include <kvcom/types.h>

#include <gtest/gtest.h>

namespace korvelt {
namespace {

TEST(FailureText, SaysWhyInRussianWordsAndTheCodeAfterThem)
{
    const struct {
        HRESULT hr;
        const char16_t* description;  // the error information the component left; null: none
        const char* expected;
    } cases[] = {
        {E_FAIL, u"У работы нет календаря.", "У работы нет календаря (0x80004005)"},
        // An English description is for automation callers: the code's words serve.
        {E_OUTOFMEMORY, u"Out of memory", "недостаточно памяти (0x8007000E)"},
        {E_INVALIDARG, nullptr, "недопустимое значение (0x80070057)"},
        {STG_E_DOCFILECORRUPT, nullptr, "нарушена структура составного файла (0x80030109)"},
        {HR(0x80041234), nullptr, "ошибка компонента (0x80041234)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        kv::ClearError();
        if (c.description)
            kv::SetError(c.hr, IID_IUnknown, c.description);
        EXPECT_EQ(FailureText(c.hr), c.expected);
        // The error information is taken: it is never told twice.
        EXPECT_EQ(kv::TakeErrorDescription(), u"");
    }
}

}  // namespace
}  // namespace korvelt
