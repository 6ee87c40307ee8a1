// What a type hands its objects: the property pages are kept once each, in
// the type's order, whatever the case of their ProgIDs' letters.
#include "common/TypeContents.h"

#include <kvcom/object.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace common::test {
namespace {

class CFakePage : public kv::ComImpl<CFakePage, IPropertyPageInfo> {
public:
    explicit CFakePage(std::u16string progId) : m_progId(std::move(progId)) {}
    HRESULT GetProgID(BSTR* progID) noexcept override
    {
        *progID = SysAllocString(m_progId.c_str());
        return *progID ? S_OK : E_OUTOFMEMORY;
    }

protected:
    ~CFakePage() override = default;

private:
    std::u16string m_progId;
};

// The page half of a type information interface; the readers need no more.
struct FakeType {
    std::vector<std::u16string> pages;
    HRESULT GetPropPageCount(int* count) noexcept
    {
        *count = int(pages.size());
        return S_OK;
    }
    HRESULT GetPropPageInfoByIndex(int index, IPropertyPageInfo** info) noexcept
    {
        return kv::CreateInstance<CFakePage>(IPropertyPageInfo::iid, reinterpret_cast<void**>(info),
                                             pages[size_t(index)]);
    }
};

std::vector<std::u16string> Texts(const std::vector<kv::Bstr>& pages)
{
    std::vector<std::u16string> out;
    for (const kv::Bstr& p : pages)
        out.emplace_back(p.View());
    return out;
}

TEST(TypeContents, PagesDifferingOnlyInLetterCaseAreOnePage)
{
    struct Case {
        const char* name;
        std::vector<std::u16string> pages;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {"latin", {u"Korvelt.JobPage", u"KORVELT.jobpage", u"Korvelt.Other"}, {u"Korvelt.JobPage", u"Korvelt.Other"}},
        {"cyrillic", {u"Стр.Работа", u"стр.РАБОТА"}, {u"Стр.Работа"}},
        {"mixed", {u"Page.Смета", u"PAGE.смета", u"Page.Смета2"}, {u"Page.Смета", u"Page.Смета2"}},
        {"distinct", {u"A", u"Б"}, {u"A", u"Б"}},
    };
    for (const Case& c : cases) {
        FakeType type{c.pages};
        EXPECT_EQ(Texts(ReadTypePages(&type)), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace common::test
